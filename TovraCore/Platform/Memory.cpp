#include "TovraCore/Platform/Memory.h"

#include <algorithm>
#include <cstdint>
#include <malloc.h>
#include <sys/mman.h>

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

namespace {

/// Gives the whole large pages within the range that advice.
void adviseLargePages(const void *start, size_t length, int advice)
{
    constexpr uintptr_t largePage = 2 * 1024 * 1024;
    const auto from = (reinterpret_cast<uintptr_t>(start) + largePage - 1) & ~(largePage - 1);
    const auto to = (reinterpret_cast<uintptr_t>(start) + length) & ~(largePage - 1);
    if (from < to)
        madvise(reinterpret_cast<void *>(from), to - from, advice);
}

} // namespace

void dropPagesGradually(const void *start, size_t length)
{
    constexpr uintptr_t page = 4096, step = 1024 * 1024;
    auto from = (reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<uintptr_t>(start) + length) & ~(page - 1);
    for (; from < to; from += step)
        madvise(reinterpret_cast<void *>(from), std::min(step, to - from), MADV_DONTNEED);
}

void preferLargePages(const void *start, size_t length)
{
    adviseLargePages(start, length, MADV_HUGEPAGE);
}

void collapseIntoLargePages(const void *start, size_t length)
{
    // The C library's headers may not name it yet; a system that doesn't know it refuses it.
    constexpr int collapse = 25;
    adviseLargePages(start, length, collapse);
}

} // namespace tovra::Memory
