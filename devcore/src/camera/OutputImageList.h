#pragma once
// The images of the running acquisition that frames are delivered into, in
// the order the caller gave them. A cyclic list is reused in a circle (its
// index moves on and wraps); otherwise each delivered image leaves the list.
//
// Threads: every operation takes the list's own lock, so the client may
// append images (ContinueOnline) while the frame worker delivers.
#include "base/Sync.h"

#include <devcore/DvcRecords.h>

#include <cstdint>
#include <vector>

namespace devcore {

class COutputImageList {
public:
    static constexpr int32_t kGrowth = 20;

    COutputImageList();
    COutputImageList(const COutputImageList&) = delete;
    COutputImageList& operator=(const COutputImageList&) = delete;

    // Forgets every image; the capacity stays.
    void Clear();
    // Appends `count` images in order, growing the capacity by steps of 20.
    // 0; 2 for a negative count, a null array with images to append, or
    // without memory (the list is then as it was).
    int32_t Append(DvcImage* const* images, int32_t count);
    void SetCyclic(bool cyclic);

    // The image the next frame goes into; null when the list is empty.
    DvcImage* Current() const;
    // After a delivery: a cyclic list moves its index on (wrapping to 0),
    // any other list drops its first image.
    void Advance();

    int32_t Count() const;
    int32_t Capacity() const;
    int32_t Index() const;
    bool Cyclic() const;
    DvcImage* At(int32_t i) const;

private:
    mutable pfbase::CriticalSection lock_;
    std::vector<DvcImage*> images_;   // size = count; capacity kept in steps of 20
    int32_t capacity_ = 0;
    int32_t index_ = 0;
    bool cyclic_ = false;
};

} // namespace devcore
