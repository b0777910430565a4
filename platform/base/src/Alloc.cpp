/*
 * Puts a shared failure countdown in front of the C heap, so that a chosen allocation can be made
 * to return null. Malloc and Calloc both ask AllocationShouldFail first, and each such call uses
 * up one step while the countdown is armed. Free leaves it alone.
 */
#include "base/Alloc.h"

#include <atomic>
#include <cstdlib>

namespace pfbase {
namespace {
// Countdown to the failing call; 0 = disarmed. `sticky` keeps failing after.
std::atomic<int> g_countdown{0};
std::atomic<bool> g_sticky{false};
std::atomic<bool> g_failing{false};
} // namespace

void FailAllocationAfter(int n) {
    g_failing = false;
    g_sticky = false;
    g_countdown = n > 0 ? n : 0;
}

void FailAllocationsFrom(int n) {
    g_failing = false;
    g_sticky = true;
    g_countdown = n > 0 ? n : 0;
}

void DisarmAllocationFailure() {
    g_countdown = 0;
    g_sticky = false;
    g_failing = false;
}

bool AllocationShouldFail() {
    if (g_failing.load()) return true;
    int c = g_countdown.load();
    while (c > 0) {
        // A failed exchange reloads c, so racing callers each take a different step. With n = 3,
        // the callers that take 3 and 2 succeed and the one that takes 1 fails.
        if (g_countdown.compare_exchange_weak(c, c - 1)) {
            if (c == 1) {
                if (g_sticky.load()) g_failing = true;
                return true;
            }
            return false;
        }
    }
    return false;
}

void* Malloc(std::size_t bytes) {
    if (AllocationShouldFail()) return nullptr;
    // malloc(0) may legally return null; callers treat null as failure.
    return std::malloc(bytes ? bytes : 1);
}

void* Calloc(std::size_t count, std::size_t size) {
    if (AllocationShouldFail()) return nullptr;
    if (count == 0 || size == 0) return std::calloc(1, 1);
    return std::calloc(count, size);
}

void Free(void* p) { std::free(p); }

} // namespace pfbase
