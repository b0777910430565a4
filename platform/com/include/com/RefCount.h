#pragma once
// What every object of this layer and of its servers needs: an atomic
// reference count, because a reference may be released on another thread than
// the one that took it, and creation that answers null on allocation failure
// (the allocation-failure hook reaches it) instead of throwing.
#include "base/Alloc.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace pfcom {

class RefCount {
public:
    uint32_t AddRef() { return n_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count after the release; 0 means the caller ends the object. The
    // ordering makes every write of the other holders visible to the one that
    // ends it.
    uint32_t Release() { return n_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    uint32_t Count() const { return n_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> n_{0};
};

// A new T, or null when the allocation fails or its constructor throws
// std::bad_alloc.
template <class T, class... Args>
T* NewObject(Args&&... args) {
    if (pfbase::AllocationShouldFail()) return nullptr;
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace pfcom
