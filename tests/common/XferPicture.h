#pragma once
// The generated picture the engine's transfer tests queue: every sample
// differs by row, column and channel, so a flipped row order, a swapped
// channel or a shifted strip shows. Rows are counted from the top.
#include "common/Dib.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace xfertest {

// 300 dots per inch.
constexpr int32_t kPelsPerMeter = 11811;

inline uint8_t Sample(uint32_t x, uint32_t y, uint32_t channel) {
    return static_cast<uint8_t>(x * 7 + y * 13 + channel * 61 + 1);
}

// A new image of 8 bits per sample with one (grey ramp) or three samples
// per pixel, bottom-up or with `topDown` top down (a negative height); null
// when its memory cannot be had.
inline CDIB* MakePicture(uint32_t width, uint32_t height, uint32_t samples, bool topDown = false) {
    const uint16_t bits = static_cast<uint16_t>(samples * 8);
    pfbase::GlobalHandle block =
        AllocateDIB(pfui::SIZE{static_cast<int32_t>(width), static_cast<int32_t>(height)}, bits, kPelsPerMeter);
    if (!block) return nullptr;
    if (samples == 1) SetDIBGrayPalette(block);
    if (topDown) {
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
        if (header) header->biHeight = -header->biHeight;
        pfbase::GlobalUnlock(block);
    }
    auto* image = new CDIB;
    uint8_t* rows = image->Attach(block, samples, 1);
    if (!rows) {
        delete image;
        pfbase::GlobalFree(block);
        return nullptr;
    }
    const uint32_t stride = DIBBytesPerLine(width, bits);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rows + std::size_t(topDown ? y : height - 1 - y) * stride;
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < samples; ++c) row[x * samples + c] = Sample(x, y, c);
    }
    return image;
}

// The picture's rows top first, each padded to the DIB's row size: what a
// memory transfer delivers.
inline std::vector<uint8_t> TopDownRows(uint32_t width, uint32_t height, uint32_t samples) {
    const uint32_t stride = DIBBytesPerLine(width, static_cast<uint16_t>(samples * 8));
    std::vector<uint8_t> rows(std::size_t(stride) * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < samples; ++c) rows[std::size_t(y) * stride + x * samples + c] = Sample(x, y, c);
    return rows;
}

} // namespace xfertest
