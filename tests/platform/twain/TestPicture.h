#pragma once
// The picture the test sources deliver: small, odd-sized so that bitmap rows
// need padding, and different in every channel, row and column so that a
// swapped channel, a flipped row order or a shifted strip shows.
#include "base/Bitmap.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace twaintest {

constexpr int kPictureWidth = 37;
constexpr int kPictureHeight = 23;

struct Rgb {
    uint8_t r, g, b;
};

inline Rgb PicturePixel(int x, int y) {
    return Rgb{static_cast<uint8_t>(x * 6 + y), static_cast<uint8_t>(y * 11 + 3),
               static_cast<uint8_t>((x ^ y) * 5 + 1)};
}

inline uint8_t PictureGrey(int x, int y) {
    Rgb p = PicturePixel(x, y);
    return static_cast<uint8_t>((p.r + p.g + p.b) / 3);
}

inline uint32_t RowBytes(int width, int bitsPerPixel) {
    return static_cast<uint32_t>((width * bitsPerPixel + 31) / 32 * 4);
}

// The picture as a packed device-independent bitmap: header, colour table
// (a grey ramp for 8 bits), rows bottom-up in blue, green, red order.
inline std::vector<uint8_t> PictureDib(bool grey) {
    const int bits = grey ? 8 : 24;
    const uint32_t stride = RowBytes(kPictureWidth, bits);
    const uint32_t colours = grey ? 256 : 0;
    pfbase::BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = kPictureWidth;
    h.biHeight = kPictureHeight;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bits);
    h.biCompression = pfbase::BI_RGB;
    h.biSizeImage = stride * kPictureHeight;
    h.biClrUsed = colours;
    std::vector<uint8_t> dib(sizeof h + colours * 4 + h.biSizeImage, 0);
    std::memcpy(dib.data(), &h, sizeof h);
    uint8_t* table = dib.data() + sizeof h;
    for (uint32_t i = 0; i < colours; ++i) {
        table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = static_cast<uint8_t>(i);
    }
    uint8_t* rows = table + colours * 4;
    for (int y = 0; y < kPictureHeight; ++y) {
        uint8_t* row = rows + static_cast<size_t>(kPictureHeight - 1 - y) * stride;
        for (int x = 0; x < kPictureWidth; ++x) {
            if (grey) {
                row[x] = PictureGrey(x, y);
            } else {
                Rgb p = PicturePixel(x, y);
                row[x * 3] = p.b;
                row[x * 3 + 1] = p.g;
                row[x * 3 + 2] = p.r;
            }
        }
    }
    return dib;
}

} // namespace twaintest
