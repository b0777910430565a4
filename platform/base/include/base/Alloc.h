#pragma once
// Allocation with a failure hook. Code that defines an "allocation failed"
// result allocates through here, so a test can make exactly the n-th
// allocation fail and reach that path.
#include <cstddef>
#include <new>

namespace pfbase {

void* Malloc(std::size_t bytes);
void* Calloc(std::size_t count, std::size_t size);
void Free(void* p);

// Make the allocation `n` calls from now fail (1 = the next one). 0 disarms.
void FailAllocationAfter(int n);
// Make every allocation fail from the `n`-th on, until disarmed.
void FailAllocationsFrom(int n);
void DisarmAllocationFailure();
// True when the hook says this allocation must fail (counts the call).
bool AllocationShouldFail();

// operator new[] behind the same hook: throws std::bad_alloc when told to.
template <class T>
T* NewArray(std::size_t n) {
    if (AllocationShouldFail()) throw std::bad_alloc();
    return new T[n];
}

// Disarms the hook when a test scope ends.
struct AllocationFailureScope {
    explicit AllocationFailureScope(int n, bool sticky = false) {
        if (sticky) FailAllocationsFrom(n); else FailAllocationAfter(n);
    }
    ~AllocationFailureScope() { DisarmAllocationFailure(); }
};

} // namespace pfbase
