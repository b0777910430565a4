/*
 * Keeps pointers to the caller's images and tells which one the next frame goes into. Current
 * names the target and Advance, called after the delivery, moves on: a cyclic list steps its
 * index, any other list loses its first entry, so its target stays at the front. The images
 * themselves are neither owned nor freed here.
 */
#include "camera/OutputImageList.h"

#include <new>

namespace devcore {

COutputImageList::COutputImageList() {
    images_.reserve(kGrowth);
    capacity_ = kGrowth;
}

void COutputImageList::Clear() {
    pfbase::CriticalSection::Guard h(lock_);
    images_.clear();
    index_ = 0;
}

int32_t COutputImageList::Append(DvcImage* const* images, int32_t count) {
    if (count < 0 || (count > 0 && !images)) return DVC_BAD_ARGUMENT;
    pfbase::CriticalSection::Guard h(lock_);
    const int64_t need = int64_t(images_.size()) + count;
    // Leaves room for one growth step, so the rounding up below cannot overflow.
    if (need > INT32_MAX - kGrowth) return DVC_BAD_ARGUMENT;
    int32_t capacity = capacity_;
    while (capacity < need) capacity += kGrowth;
    try {
        // Reserving first keeps list and capacity unchanged on failure, and the insert then needs
        // no memory. With 15 images and 10 more, capacity goes from 20 to 40.
        images_.reserve(size_t(capacity));
    } catch (const std::bad_alloc&) {
        return DVC_BAD_ARGUMENT;
    } catch (const std::length_error&) {
        return DVC_BAD_ARGUMENT;
    }
    capacity_ = capacity;
    images_.insert(images_.end(), images, images + count);
    return DVC_SUCCESS;
}

void COutputImageList::SetCyclic(bool cyclic) {
    pfbase::CriticalSection::Guard h(lock_);
    cyclic_ = cyclic;
}

DvcImage* COutputImageList::Current() const {
    pfbase::CriticalSection::Guard h(lock_);
    if (images_.empty()) return nullptr;
    return images_[size_t(cyclic_ && index_ < int32_t(images_.size()) ? index_ : 0)];
}

void COutputImageList::Advance() {
    pfbase::CriticalSection::Guard h(lock_);
    if (images_.empty()) return;
    if (cyclic_) {
        index_ = index_ + 1 < int32_t(images_.size()) ? index_ + 1 : 0;
    } else {
        // Moves the remaining pointers down, so the next target is at position 0.
        images_.erase(images_.begin());
        index_ = 0;
    }
}

int32_t COutputImageList::Count() const {
    pfbase::CriticalSection::Guard h(lock_);
    return int32_t(images_.size());
}

int32_t COutputImageList::Capacity() const {
    pfbase::CriticalSection::Guard h(lock_);
    return capacity_;
}

int32_t COutputImageList::Index() const {
    pfbase::CriticalSection::Guard h(lock_);
    return index_;
}

bool COutputImageList::Cyclic() const {
    pfbase::CriticalSection::Guard h(lock_);
    return cyclic_;
}

DvcImage* COutputImageList::At(int32_t i) const {
    pfbase::CriticalSection::Guard h(lock_);
    return i >= 0 && i < int32_t(images_.size()) ? images_[size_t(i)] : nullptr;
}

} // namespace devcore
