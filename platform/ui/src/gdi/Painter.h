#pragma once
// Pixel access of one drawing call: the context's surface, origin and clip,
// and the raster operations that mix a colour into what is there.
#include "gdi/Objects.h"

namespace pfui {
namespace detail {

// Binary raster operation (R2_*) of pen p and destination d, bitwise.
inline uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d) {
    uint32_t t = uint32_t(rop2 - 1) & 0xF;
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & 0xFFFFFF;
}

// Ternary raster operation of pattern p, source s and destination d: bit
// (4p + 2s + d) of the operation's index byte gives the result bit.
inline uint32_t ApplyRop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
    const uint32_t index = (rop >> 16) & 0xFF;
    switch (index) {
    case 0xCC: return s & 0xFFFFFF;
    case 0xF0: return p & 0xFFFFFF;
    case 0x66: return (s ^ d) & 0xFFFFFF;
    default: break;
    }
    uint32_t r = 0;
    for (uint32_t i = 0; i < 8; ++i)
        if ((index >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r & 0xFFFFFF;
}

inline bool RopUsesSource(uint32_t rop) {
    uint32_t i = (rop >> 16) & 0xFF;
    return ((i >> 2) & 0x33) != (i & 0x33);
}

class Painter {
public:
    explicit Painter(HDC hdc) : dc_(FindDc(hdc)) {
        if (!dc_ || !dc_->surface) return;
        dc_->drawn = true;
        surface_ = dc_->surface.get();
        clip_ = dc_->effectiveClip();
        origin_ = dc_->origin();
    }
    bool ok() const { return surface_ != nullptr; }
    DcData& dc() { return *dc_; }
    Surface& surface() { return *surface_; }
    const Region& clip() const { return clip_; }
    POINT origin() const { return origin_; }

    // Logical coordinates; nothing outside the clip is touched.
    bool visible(int32_t x, int32_t y) const {
        int32_t sx = x + origin_.x, sy = y + origin_.y;
        return surface_->contains(sx, sy) && clip_.contains(sx, sy);
    }
    void plot(int32_t x, int32_t y, uint32_t pixel, int rop2) {
        int32_t sx = x + origin_.x, sy = y + origin_.y;
        if (!surface_->contains(sx, sy) || !clip_.contains(sx, sy)) return;
        uint32_t& d = surface_->at(sx, sy);
        d = rop2 == R2_COPYPEN ? pixel : ApplyRop2(rop2, pixel, d);
    }
    uint32_t read(int32_t x, int32_t y) const {
        int32_t sx = x + origin_.x, sy = y + origin_.y;
        return surface_->contains(sx, sy) ? surface_->at(sx, sy) : 0;
    }
    // Fills a logical rectangle through the clip.
    void fill(const RECT& r, uint32_t pixel, int rop2) {
        RECT s = r;
        OffsetRect(&s, origin_.x, origin_.y);
        for (const RECT& c : clip_.rects()) {
            RECT i;
            if (!IntersectRect(&i, s, c)) continue;
            for (int32_t y = i.top; y < i.bottom; ++y)
                for (int32_t x = i.left; x < i.right; ++x) {
                    uint32_t& d = surface_->at(x, y);
                    d = rop2 == R2_COPYPEN ? pixel : ApplyRop2(rop2, pixel, d);
                }
        }
    }

    // Calls f(pixel, dx, dy) for every surface pixel of a logical rectangle
    // that lies inside the clip, row by row; dx, dy count from the
    // rectangle's top-left corner.
    template <class F>
    void forEach(const RECT& r, F f) {
        RECT s = r;
        OffsetRect(&s, origin_.x, origin_.y);
        for (const RECT& c : clip_.rects()) {
            RECT i;
            if (!IntersectRect(&i, s, c) || !IntersectRect(&i, i, RECT{0, 0, surface_->width, surface_->height}))
                continue;
            for (int32_t y = i.top; y < i.bottom; ++y) {
                uint32_t* row = &surface_->at(0, y);
                for (int32_t x = i.left; x < i.right; ++x) f(row[x], x - s.left, y - s.top);
            }
        }
    }

private:
    DcPtr dc_;
    Surface* surface_ = nullptr;
    Region clip_;
    POINT origin_{0, 0};
};

} // namespace detail
} // namespace pfui
