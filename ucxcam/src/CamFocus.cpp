// The focus measure of the 1394 cameras: the sharpness of every preview
// frame in a rectangle, from the strongest one percent of its level
// differences relative to its level range, reported with every delivered
// image.
#include "CamFocus.h"

#include "TKTimer.h"

#include <algorithm>
#include <cstring>

namespace ucx {
namespace {

// One plane (or one colour byte of a DIB image) as 8-bit levels.
struct Plane {
    const void* data;
    size_t pixelStride;   // in samples
    size_t rowStride;     // in samples
    bool bytes;
    uint32_t shift;       // 16-bit samples: divided by 2^shift
    bool bottomUp;
    int32_t height;
    // Row 0 is the top of the picture in either memory order. The limit of 255 keeps samples above
    // the nominal depth inside the histograms: 65535 shifted by 4 is 4095 and counts as 255.
    uint32_t At(int32_t x, int32_t y) const {
        const size_t row = size_t(bottomUp ? height - 1 - y : y);
        const size_t i = row * rowStride + size_t(x) * pixelStride;
        const uint32_t v = bytes ? static_cast<const uint8_t*>(data)[i] : static_cast<const uint16_t*>(data)[i] >> shift;
        return std::min<uint32_t>(v, 255);
    }
};

int32_t MeasurePlane(const Plane& p, const int32_t r[4], FocusHistograms& h) {
    std::memset(&h, 0, sizeof h);
    if (r[2] - r[0] < 2 || r[3] - r[1] < 2) return -1;
    for (int32_t y = r[1]; y + 1 < r[3]; ++y)
        for (int32_t x = r[0]; x + 1 < r[2]; ++x) {
            const int32_t v = int32_t(p.At(x, y));
            ++h.level[v];
            // Differences of -255 to 255 land in bins 1 to 511, with 256 for no difference: 10
            // beside 20 gives 246. The subtraction is unsigned, and its wrap cancels out when 256
            // is added.
            ++h.gradient[p.At(x + 1, y) - v + 256];
            ++h.gradient[p.At(x, y + 1) - v + 256];
        }
    // One percent of the compared pixels: a 101 x 101 rectangle gives 100. With fewer than 100
    // such pixels n is 0, no difference is taken and the result is -1.
    const uint64_t n = uint64_t(r[2] - r[0] - 1) * uint64_t(r[3] - r[1] - 1) / 100;
    // low and high are the levels at which n pixels have been counted from either end, so a few
    // outliers do not widen the range.
    int32_t low = 0, high = 255;
    uint64_t c = 0;
    for (low = 0; low < 255; ++low)
        if ((c += h.level[low]) >= n) break;
    c = 0;
    for (high = 255; high > 0; --high)
        if ((c += h.level[high]) >= n) break;
    int64_t range = high - low;
    // Dividing by the small range of a nearly flat region would blow up its noise; the full range
    // is used instead.
    if (range < 24) range = 255;
    uint64_t sum = 0, counts = 0;
    // The strongest differences of each sign, n counts each.
    uint64_t left = n;
    for (int32_t bin = 0; bin < 512 && left; ++bin) {
        const uint64_t take = std::min<uint64_t>(h.gradient[bin], left);
        const uint64_t distance = uint64_t(256 - bin);
        sum += distance * distance * take;
        counts += take;
        left -= take;
        if (bin == 255) break;   // no further negative differences
    }
    left = n;
    // Bin 256 is taken on this side alone, where unchanged pixels fill up the count at distance
    // zero and lower the mean.
    for (int32_t bin = 511; bin >= 256 && left; --bin) {
        const uint64_t take = std::min<uint64_t>(h.gradient[bin], left);
        const uint64_t distance = uint64_t(bin - 256);
        sum += distance * distance * take;
        counts += take;
        left -= take;
    }
    if (counts == 0) return -1;
    // The mean squared difference over the squared range, scaled by 255: a mean of 400 at range
    // 100 gives 400 * 255 / 10000 = 10.
    return int32_t(std::min<uint64_t>(0x7FFFFFFF, sum / counts * 255 / uint64_t(range * range)));
}

} // namespace

int32_t FocusMeasure(const DvcImage& image, const int32_t rect[4], const int32_t channels[3], int32_t k,
                     bool monochrome, FocusHistograms& work) {
    const int32_t w = image.width, h = image.height;
    if (!(0 <= rect[0] && rect[0] <= rect[2] && rect[2] <= w && 0 <= rect[1] && rect[1] <= rect[3] && rect[3] <= h))
        return -1;
    // The sharpest of the measured planes decides; -1 stays when none could be measured. Each
    // plane overwrites `work`.
    int32_t best = -1;
    if (image.format == DVC_FORMAT_DIB) {
        if (!image.data) return -1;
        // DIB rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16.
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        for (int c = 0; c < (monochrome ? 1 : 3); ++c) {
            if (!monochrome && !channels[c]) continue;
            const Plane p{static_cast<const uint8_t*>(image.data) + c, 3, stride, true, 0, true, h};
            best = std::max(best, MeasurePlane(p, rect, work));
        }
        return best;
    }
    bool bytes = false;
    uint32_t shift = 0;
    const bool planar = image.format == DVC_FORMAT_PLANES;
    // The shift brings samples down to 8 bits: 4095 at depth 12 is shifted by 4 to 255, 1023 at
    // depth 10 by 2.
    switch (image.bitDepth) {
    case 8: bytes = k == 4; break;
    case 10:
        if (!planar) return -1;
        shift = 2;
        break;
    case 12: shift = 4; break;
    default: shift = k == 2 ? 0 : 6; break;
    }
    if (planar) {
        for (int c = 0; c < 3; ++c) {
            if (!channels[c] || !image.plane[c]) continue;
            const Plane p{image.plane[c], 1, size_t(w), bytes, shift, false, h};
            best = std::max(best, MeasurePlane(p, rect, work));
        }
        return best;
    }
    if (!image.data) return -1;
    const Plane p{image.data, 1, size_t(w), bytes, shift, false, h};
    return MeasurePlane(p, rect, work);
}

int32_t CamFocus::SetFocusCallback(const UcxFocusSetup* setup, uintptr_t user) {
    TKCriticalSectionAutoBlock hold(&lock_);
    if (!setup) {
        procedure_ = nullptr;
        user_ = 0;
        return UCX_ERR_PARAMETER;
    }
    procedure_ = setup->pFocusProc;
    user_ = user;
    std::copy(setup->rect, setup->rect + 4, rect_);
    std::copy(setup->channelEnable, setup->channelEnable + 3, channels_);
    if (procedure_ && (rect_[0] >= rect_[2] || rect_[1] >= rect_[3])) return UCX_ERR_FOCUS_RECT;
    return UCX_OK;
}

void CamFocus::ClearFocus() {
    TKCriticalSectionAutoBlock hold(&lock_);
    procedure_ = nullptr;
    user_ = 0;
}

void CamFocus::OnPreview(const DvcImage& image, bool aborting) {
    TKCriticalSectionAutoBlock hold(&lock_);
    if (aborting || !procedure_) {
        value_ = -2;
        return;
    }
    // The lock is held through the measurement, so the rectangle and channels stay those of one
    // setup for the whole frame; a client changing them waits that long.
    value_ = FocusMeasure(image, rect_, channels_, port_.transferCode.load(), port_.summary.ColorCode == 0, work_);
}

void CamFocus::Report() {
    UcxFocusProc procedure;
    uintptr_t user;
    {
        // Only copies are taken under the lock. The client's procedure runs outside it, so a slow
        // one does not hold up OnPreview.
        TKCriticalSectionAutoBlock hold(&lock_);
        procedure = procedure_;
        user = user_;
    }
    if (procedure) procedure(value_, user);
}

} // namespace ucx
