#pragma once
// Zeroed scratch buffer of the smoothing and smear filters. It goes through
// the platform allocator, so tests can make it fail, and reports exhaustion
// the way every run of this library does: as the thrown int 2. Freed on every
// way out of the scope, including an abort thrown by a monitor.
#include "base/Alloc.h"

#include <cstddef>

template <class T>
class FilterPuffer {
public:
    explicit FilterPuffer(std::size_t count)
        : data_(static_cast<T*>(pfbase::Calloc(count ? count : 1, sizeof(T)))) {
        if (!data_) throw 2;
    }
    ~FilterPuffer() { pfbase::Free(data_); }
    FilterPuffer(const FilterPuffer&) = delete;
    FilterPuffer& operator=(const FilterPuffer&) = delete;

    T* get() const { return data_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_;
};
