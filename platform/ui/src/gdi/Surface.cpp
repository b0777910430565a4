/*
 * Provides rounded integer scaling, pixel storage that can change size, and the set arithmetic
 * behind clipping. A Region is a list of rectangles that must not overlap: add uses subtract to
 * trim a new rectangle before appending what is left. Subtract and both intersects build a new
 * list and swap it in at the end, so the old one stays readable meanwhile.
 */
#include "gdi/Surface.h"

#include <algorithm>
#include <cstddef>

namespace pfui {

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return -1;
    int64_t p = int64_t(a) * int64_t(b);
    // Half away from zero, as the platform rounds.
    int64_t half = (c < 0 ? -int64_t(c) : int64_t(c)) / 2;
    bool negative = (p < 0) != (c < 0);
    // Divides magnitudes and puts the sign back afterwards. For -7 * 1 / 2, half is 1 and (7 + 1)
    // / 2 is 4, giving -4.
    int64_t q = ((p < 0 ? -p : p) + half) / (c < 0 ? -int64_t(c) : int64_t(c));
    return int32_t(negative ? -q : q);
}

namespace detail {

void Surface::resize(int32_t w, int32_t h, uint32_t fill) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    // With an unchanged size the pixels stay as they are and fill is not used.
    if (w == width && h == height) return;
    std::vector<uint32_t> next(size_t(w) * size_t(h), fill);
    for (int32_t y = 0; y < std::min(h, height); ++y)
        std::copy_n(px.begin() + std::ptrdiff_t(size_t(y) * size_t(width)), std::min(w, width),
                    next.begin() + std::ptrdiff_t(size_t(y) * size_t(w)));
    px.swap(next);
    width = w;
    height = h;
}

RECT Region::bounds() const {
    RECT b{0, 0, 0, 0};
    // UnionRect ignores empty rectangles, so the zero start does not pull the box towards (0, 0).
    for (const RECT& r : rects_) UnionRect(&b, b, r);
    return b;
}

bool Region::contains(int32_t x, int32_t y) const {
    for (const RECT& r : rects_)
        if (PtInRect(r, POINT{x, y})) return true;
    return false;
}

void Region::add(const RECT& r) {
    if (IsRectEmpty(r)) return;
    // Keep the pieces disjoint: add only what the new rectangle has beyond
    // the existing ones.
    std::vector<RECT> pieces{r};
    for (const RECT& have : rects_) {
        std::vector<RECT> next;
        for (const RECT& p : pieces) {
            Region cut(p);
            cut.subtract(have);
            next.insert(next.end(), cut.rects_.begin(), cut.rects_.end());
        }
        pieces.swap(next);
        if (pieces.empty()) return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void Region::subtract(const RECT& s) {
    if (IsRectEmpty(s)) return;
    std::vector<RECT> out;
    // Taking 2, 3, 5, 6 out of 0, 0, 10, 10 leaves 0, 0, 10, 3 above, 0, 6, 10, 10 below, 0, 3, 2,
    // 6 left and 5, 3, 10, 6 right.
    for (const RECT& r : rects_) {
        RECT i;
        if (!IntersectRect(&i, r, s)) {
            out.push_back(r);
            continue;
        }
        // Up to four pieces around the hole: above, below, left, right.
        if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
    }
    rects_.swap(out);
}

void Region::intersect(const RECT& c) {
    std::vector<RECT> out;
    for (const RECT& r : rects_) {
        RECT i;
        if (IntersectRect(&i, r, c)) out.push_back(i);
    }
    rects_.swap(out);
}

void Region::intersect(const Region& other) {
    std::vector<RECT> out;
    // Both lists are free of overlaps, so the pairwise intersections are too.
    for (const RECT& r : rects_)
        for (const RECT& o : other.rects_) {
            RECT i;
            if (IntersectRect(&i, r, o)) out.push_back(i);
        }
    rects_.swap(out);
}

void Region::offset(int32_t dx, int32_t dy) {
    for (RECT& r : rects_) OffsetRect(&r, dx, dy);
}

} // namespace detail
} // namespace pfui
