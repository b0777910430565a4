#pragma once
// The plain types of the window layer: handles, points, rectangles, sizes
// and colours, with the published names callers written for the platform
// use. Every handle is pointer-width and opaque; a handle that names nothing
// (never made, or destroyed) is refused by every function that takes it.
#include "base/WindowMessage.h"

#include <algorithm>
#include <cstdint>

namespace pfui {

using HWND = pfbase::WindowHandle;

// Drawing objects. Distinct pointer types so that a pen cannot be passed
// where a brush is expected; HGDIOBJ takes any of them.
struct HdcTag;
struct HpenTag;
struct HbrushTag;
struct HfontTag;
struct HbitmapTag;
struct HpaletteTag;
struct HiconTag;
struct HmenuTag;
struct HimagelistTag;
struct HaccelTag;
struct HcursorTag;
using HDC = HdcTag*;
using HPEN = HpenTag*;
using HBRUSH = HbrushTag*;
using HFONT = HfontTag*;
using HBITMAP = HbitmapTag*;
using HPALETTE = HpaletteTag*;
using HICON = HiconTag*;
using HMENU = HmenuTag*;
using HIMAGELIST = HimagelistTag*;
using HACCEL = HaccelTag*;
using HCURSOR = HcursorTag*;
using HGDIOBJ = void*;

// Colours are 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t(c >> 16); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct POINT {
    int32_t x;
    int32_t y;
};

struct SIZE {
    int32_t cx;
    int32_t cy;
};

// WM_GETMINMAXINFO's record: the window answers the smallest size a person
// may size it to (ptMinTrackSize, the whole window) and the largest.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// Right and bottom are outside the rectangle.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator!=(const RECT& a, const RECT& b) { return !(a == b); }

inline int32_t Width(const RECT& r) { return r.right - r.left; }
inline int32_t Height(const RECT& r) { return r.bottom - r.top; }
inline RECT MakeRect(int32_t l, int32_t t, int32_t r, int32_t b) { return RECT{l, t, r, b}; }

inline bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline bool PtInRect(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline void SetRect(RECT* r, int32_t l, int32_t t, int32_t rr, int32_t b) { *r = RECT{l, t, rr, b}; }
inline void SetRectEmpty(RECT* r) { *r = RECT{0, 0, 0, 0}; }
inline void OffsetRect(RECT* r, int32_t dx, int32_t dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}
inline void InflateRect(RECT* r, int32_t dx, int32_t dy) {
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
}
// false, with an empty result, when the two do not overlap.
inline bool IntersectRect(RECT* out, const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (IsRectEmpty(r)) {
        SetRectEmpty(out);
        return false;
    }
    *out = r;
    return true;
}
// The smallest rectangle holding both; an empty one does not count.
inline bool UnionRect(RECT* out, const RECT& a, const RECT& b) {
    if (IsRectEmpty(a)) {
        *out = b;
    } else if (IsRectEmpty(b)) {
        *out = a;
    } else {
        *out = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
    }
    return !IsRectEmpty(*out);
}
// Left <= right and top <= bottom.
inline void NormalizeRect(RECT* r) {
    if (r->left > r->right) std::swap(r->left, r->right);
    if (r->top > r->bottom) std::swap(r->top, r->bottom);
}

// Message parameter packing: two signed 16-bit halves, as points and ranges
// travel in lParam.
constexpr intptr_t MAKELPARAM(int lo, int hi) {
    return intptr_t(int32_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16)));
}
constexpr uintptr_t MAKEWPARAM(int lo, int hi) {
    return uintptr_t(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16));
}
constexpr uint16_t LOWORD(uintptr_t v) { return uint16_t(v); }
constexpr uint16_t HIWORD(uintptr_t v) { return uint16_t(v >> 16); }
constexpr int32_t MAKELONG(int lo, int hi) { return int32_t(MAKELPARAM(lo, hi)); }
constexpr int GET_X_LPARAM(intptr_t lp) { return int16_t(uint16_t(lp)); }
constexpr int GET_Y_LPARAM(intptr_t lp) { return int16_t(uint16_t(uintptr_t(lp) >> 16)); }

// A resource id passed where a text pointer is expected: values below 0x10000
// are ids, not addresses.
inline const char* MAKEINTRESOURCE(uint32_t id) { return reinterpret_cast<const char*>(uintptr_t(uint16_t(id))); }
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// a * b / c rounded half away from zero in 64 bits; -1 for c == 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

} // namespace pfui
