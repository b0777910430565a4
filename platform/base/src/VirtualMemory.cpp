/*
 * Hands out zero-filled, readable and writable pages straight from mmap and returns them with
 * munmap, so the caller must keep each block's size for the release.
 */
#include "base/VirtualMemory.h"

#include "base/Alloc.h"

#include <sys/mman.h>

namespace pfbase {

void* CommitMemory(std::size_t bytes) {
    if (bytes == 0 || AllocationShouldFail()) return nullptr;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool ReleaseMemory(void* block, std::size_t bytes) {
    if (block == nullptr || bytes == 0) return false;
    return munmap(block, bytes) == 0;
}

} // namespace pfbase
