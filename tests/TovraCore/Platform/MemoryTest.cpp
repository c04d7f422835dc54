#include "TovraCore/Platform/Memory.h"

#include "tests/support/Test.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

using namespace tovra;

namespace {

constexpr size_t MiB = 1024 * 1024;

/// Memory that the process has in use, and that the compiler must not leave out.
char *touched(size_t size)
{
    auto *block = static_cast<char *>(malloc(size));
    memset(block, 1, size);
    return block;
}

double residentMiB()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.simplified().split(' ').value(1).toDouble() / 1024;
    }
    return 0;
}

/// Grows an array by doubling to 4 MiB, as a text document's arrays grow while a long text goes in, in a heap that
/// earlier work left with a room for each step, and gives back free pages after each step. Returns how far the
/// resident memory rose at its highest, per byte of the array.
double growthPerArray()
{
    constexpr size_t first = 128 * 1024, last = 4 * MiB, piece = 16 * 1024;
    std::vector<char *> rooms, walls;
    for (size_t size = first; size <= last; size *= 2) {
        for (size_t room = 0; room < size + piece; room += piece)
            rooms.push_back(touched(piece));
        walls.push_back(touched(piece));
    }
    for (char *block : rooms)
        free(block);
    malloc_trim(0);

    const double before = residentMiB();
    double highest = before;
    char *array = touched(first / 2);
    for (size_t size = first; size <= last; size *= 2) {
        array = static_cast<char *>(realloc(array, size));
        memset(array, 2, size);
        highest = std::max(highest, residentMiB());
        Memory::giveBackFreePages();
    }
    free(array);
    for (char *block : walls)
        free(block);
    return (highest - before) * MiB / last;
}

} // namespace

TEST(Memory, LargeBlockGetsPagesOfItsOwnAfterALargerOneWasFreed)
{
    Memory::useAllocationPolicy();
    // Left to itself, glibc would now serve blocks of up to 16 MiB from the heap.
    free(touched(16 * MiB));
    const size_t mapped = mallinfo2().hblkhd;
    char *const block = touched(4 * MiB);
    EXPECT_GE(mallinfo2().hblkhd, mapped + 4 * MiB);
    free(block);
}

TEST(Memory, ArrayGrowingInRoomsThatTheHeapHadLeavesNoCopiesResident)
{
    Memory::useAllocationPolicy();
    // Each step's old copy stays resident unless given back: twice the array, against the array and its last copy.
    EXPECT_LT(growthPerArray(), 1.75);
}

TEST(Memory, CollapseIntoLargePagesKeepsEveryByte)
{
    // Whole large pages inside a block that starts anywhere, a range shorter than one, and one of none.
    constexpr size_t size = 12 * MiB;
    auto *const block = static_cast<unsigned char *>(malloc(size));
    for (size_t i = 0; i < size; ++i)
        block[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    for (const auto &[from, length] : {std::pair<size_t, size_t>{0, size}, {4097, size - 8 * 1024}, {3, MiB}, {5, 0}})
        Memory::collapseIntoLargePages(block + from, length);
    size_t wrong = 0;
    for (size_t i = 0; i < size; ++i)
        wrong += block[i] != static_cast<unsigned char>(i * 7 + i / 4096);
    EXPECT_EQ(wrong, 0u);
    free(block);
}
