#pragma once
// Pixel surfaces and rectangle regions, the ground every drawing stands on.
#include "ui/Types.h"

#include <cstdint>
#include <vector>

namespace pfui {
namespace detail {

// 24-bit colour kept as 0x00RRGGBB words, rows top-down.
struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> px;

    // Keeps the old content at the top-left corner; new pixels get `fill`.
    void resize(int32_t w, int32_t h, uint32_t fill);
    bool contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t& at(int32_t x, int32_t y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

inline uint32_t ToPixel(COLORREF c) { return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c); }
inline COLORREF ToColour(uint32_t p) { return RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)); }

// A set of pixels as non-overlapping rectangles.
class Region {
public:
    Region() = default;
    explicit Region(const RECT& r) { add(r); }

    bool empty() const { return rects_.empty(); }
    const std::vector<RECT>& rects() const { return rects_; }
    RECT bounds() const;
    bool contains(int32_t x, int32_t y) const;

    void clear() { rects_.clear(); }
    void add(const RECT& r);          // union
    void subtract(const RECT& r);
    void intersect(const RECT& r);
    void intersect(const Region& other);
    void offset(int32_t dx, int32_t dy);

private:
    std::vector<RECT> rects_;
};

} // namespace detail
} // namespace pfui
