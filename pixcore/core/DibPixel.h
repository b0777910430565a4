#pragma once
// The 24-bit pixel store of bitmap rows (blue, green, red in bytes 0..2 of
// each pixel word), shared by the control core's DIB passes and the data
// source's capture conversion, so that every 24-bit row of the system is
// written by one routine. Header only: the loops that use it are folded
// into their vector copies (core/Vektorpfad.h).
//
// Thread rules: none; it writes only the bytes it is given.
#include <cstdint>
#include <cstring>

namespace pixcore {

// Four pixels (blue | green << 8 | red << 16 each) as the 12 bytes of a DIB
// row, in two stores instead of twelve: the byte stores, which may alias
// anything, bound the DIB passes otherwise. The four words are computed
// before anything is stored, so a row converted in place may read up to
// the bytes this store writes.
inline void StoreFourDibPixels(uint8_t* out, uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
    const uint64_t lo = uint64_t(p0) | uint64_t(p1) << 24 | uint64_t(p2) << 48;
    const uint32_t hi = (p2 >> 16) | p3 << 8;
    std::memcpy(out, &lo, 8);
    std::memcpy(out + 8, &hi, 4);
}

// `n` DIB pixels from `pixel(i)` (blue, green, red in bytes 0..2; byte 3
// must be 0) from `out` on, four at a time, then the rest one by one; gives
// back the end.
template <class Pixel>
inline uint8_t* StoreDibPixels(uint8_t* out, int n, Pixel pixel) {
    int i = 0;
    for (; i + 4 <= n; i += 4, out += 12) {
        const uint32_t p0 = pixel(i), p1 = pixel(i + 1), p2 = pixel(i + 2), p3 = pixel(i + 3);
        StoreFourDibPixels(out, p0, p1, p2, p3);
    }
    for (; i < n; ++i, out += 3) {
        const uint32_t v = pixel(i);
        out[0] = uint8_t(v);
        out[1] = uint8_t(v >> 8);
        out[2] = uint8_t(v >> 16);
    }
    return out;
}

}  // namespace pixcore
