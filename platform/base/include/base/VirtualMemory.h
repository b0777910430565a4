#pragma once
// Committed read-write memory taken from the system apart from the heap, for
// large blocks that are kept a long time (frame buffers). A block is zero
// filled and goes back only through ReleaseMemory.
#include <cstddef>

namespace pfbase {

// nullptr when the system refuses, or when the allocation-failure hook
// (base/Alloc.h) says this allocation must fail.
void* CommitMemory(std::size_t bytes);
// false for a null block or when the system refuses.
bool ReleaseMemory(void* block, std::size_t bytes);

} // namespace pfbase
