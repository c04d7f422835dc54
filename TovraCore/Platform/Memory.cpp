#include "TovraCore/Platform/Memory.h"

#include <malloc.h>

namespace tovra::Memory {

void useAllocationPolicy()
{
    // These are glibc's own starting values. Setting them keeps glibc from raising both whenever a large block is
    // freed, after which blocks of up to 32 MiB would grow inside the heap, each move leaving its old copy resident,
    // and up to 64 MiB of free heap would stay with the process.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

void giveBackFreePages()
{
    malloc_trim(0);
}

} // namespace tovra::Memory
