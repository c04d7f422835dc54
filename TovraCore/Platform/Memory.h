#pragma once

#include <cstddef>

/// How the process takes memory from the system and gives it back. Process-wide; thread-safe.
namespace tovra::Memory {

/// Sets the allocator's policy: a block of 128 KiB or more that the heap can't place in free space has pages of its
/// own, whatever the process freed before, so that an array that grows moves its pages and leaves no copy behind.
/// Call once at start, before any thread begins; each program calls it, and so do the benchmarks of the programs.
void useAllocationPolicy();

/// Gives the pages of the heap's free blocks back to the system. A long change that grows a few large arrays step by
/// step leaves a freed copy at each step wherever the heap had room for it; calling this between the steps returns
/// those copies. Takes well under a millisecond, so call it between slices of long work, not in a loop.
void giveBackFreePages();

/// Gives the pages within the range back to the system a megabyte at a time, losing what they hold: unmapping a long
/// block at once holds up for as long each mapping that another thread asks for meanwhile, and a step holds it up for
/// a moment only. For memory about to be freed, from a worker.
void dropPagesGradually(const void *start, size_t length);

/// Asks the system to back the whole large pages within the range with large pages, where it can: an array of tens of
/// megabytes written through once then costs a fraction of the page faults. A hint only; any range may be given.
void preferLargePages(const void *start, size_t length);

/// Backs the whole large pages within the range with large pages now, copying what they hold, where the system can: a
/// move across memory that was written already then costs about half. Blocks for about two milliseconds per
/// megabyte, so call it from a worker. A hint only, which changes no byte: any range may be given, also one freed
/// meanwhile.
void collapseIntoLargePages(const void *start, size_t length);

} // namespace tovra::Memory
