// The markings of the live display bitmap.
#include "live/LiveMarkup.h"

#include "common/Dib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

using pfbase::BITMAPINFOHEADER;
using pfui::COLORREF;
using pfui::RECT;

namespace livemarkup {

namespace {

// INT32_MIN has no positive counterpart in 32 bits, so callers go through IsMarkable first, which
// refuses that height.
int32_t AbsHeight(const BITMAPINFOHEADER* h) { return h->biHeight < 0 ? -h->biHeight : h->biHeight; }

// A 24-bit pixel lies in memory as blue, green, red. MarkZones also uses this on 4-byte palette
// entries, whose fourth byte stays as it was.
void Put24(uint8_t* p, COLORREF c) {
    p[0] = pfui::GetBValue(c);
    p[1] = pfui::GetGValue(c);
    p[2] = pfui::GetRValue(c);
}

} // namespace

// Neither coordinate is checked: a negative y would turn into a huge size_t offset, so callers
// clip first. A pixel takes 3 bytes at 24 bits and 1 byte at 8 bits.
uint8_t* DIBPixelAddress(BITMAPINFOHEADER* header, int32_t x, int32_t y) {
    return DIBBitsPointer(header) + size_t(y) * DIBBytesPerLine(uint32_t(header->biWidth), header->biBitCount) +
           size_t(x) * (header->biBitCount / 8u);
}

bool IsMarkable(const BITMAPINFOHEADER* header) {
    // Longer header variants pass, since biSize only has a lower limit. A negative height passes
    // too, which is why the callers work with AbsHeight.
    return header && header->biSize >= sizeof(BITMAPINFOHEADER) && header->biWidth > 0 && header->biHeight != 0 &&
           header->biHeight != INT32_MIN && (header->biBitCount == 8 || header->biBitCount == 24);
}

int32_t LineWidth(int32_t imageSize, int32_t displaySize) {
    if (displaySize <= 0) return 1;
    // With 1000 image pixels on 400 display pixels this gives trunc(2.5 + 1.0) = 3, which is still
    // 1.2 pixels after scaling down. An image smaller than its display gets 1.
    return int32_t(std::trunc(std::max(1.0, double(imageSize) / double(displaySize) + 1.0)));
}

void DrawFrame(BITMAPINFOHEADER* header, const RECT& rect, COLORREF colour, int32_t displayWidth) {
    if (!IsMarkable(header) || header->biBitCount != 24) return;
    const int32_t w = header->biWidth, h = AbsHeight(header);
    // Top-down image rows to bitmap rows, in 64 bits: the edges may come
    // from anywhere in the int32 range.
    int64_t left = int64_t(rect.left) - 2, right = int64_t(rect.right) + 2;
    // The flip swaps the edges: rect.bottom yields the lower row number. In 100 rows, a rectangle
    // from 10 to 20 becomes rows 78 to 92, margin included.
    int64_t top = int64_t(h) - rect.bottom - 2, bottom = int64_t(h) - rect.top + 2;
    // Clamping keeps every later pixel address inside the bitmap and makes the casts back to
    // int32_t lossless.
    left = std::clamp<int64_t>(left, 0, w - 1);
    right = std::clamp<int64_t>(right, 0, w - 1);
    top = std::clamp<int64_t>(top, 0, h - 1);
    bottom = std::clamp<int64_t>(bottom, 0, h - 1);
    const int32_t passes = LineWidth(w, displayWidth);
    // Each pass draws one ring and moves inwards. A small rectangle can close before the passes
    // are used up, and the edge tests then end the loop.
    for (int32_t pass = 0; pass < passes && left <= right && top <= bottom; ++pass) {
        // The row at top is left to the horizontal loop below, which covers both corners.
        for (int64_t y = top + 1; y <= bottom; ++y) {
            Put24(DIBPixelAddress(header, int32_t(left), int32_t(y)), colour);
            Put24(DIBPixelAddress(header, int32_t(right), int32_t(y)), colour);
        }
        for (int64_t x = left; x <= right; ++x) {
            Put24(DIBPixelAddress(header, int32_t(x), int32_t(top)), colour);
            Put24(DIBPixelAddress(header, int32_t(x), int32_t(bottom)), colour);
        }
        ++left;
        --right;
        ++top;
        --bottom;
    }
}

void DrawCrossBands(BITMAPINFOHEADER* header, COLORREF colour, uint8_t index, int32_t displayWidth,
                    int32_t displayHeight) {
    if (!IsMarkable(header)) return;
    const int32_t w = header->biWidth, h = AbsHeight(header);
    const int32_t tx = LineWidth(w, displayWidth), ty = LineWidth(h, displayHeight);
    auto put = [&](int32_t x, int32_t y) {
        uint8_t* p = DIBPixelAddress(header, x, y);
        if (header->biBitCount == 24) Put24(p, colour);
        else *p = index;
    };
    // The band grows to the right of the centre and stops at the bitmap's edge. With 1001 columns
    // on 400 display pixels it covers columns 500 to 502.
    for (int32_t x = w / 2; x < w && x < w / 2 + tx; ++x)
        for (int32_t y = 0; y < h; ++y) put(x, y);
    for (int32_t y = h / 2; y < h && y < h / 2 + ty; ++y)
        for (int32_t x = 0; x < w; ++x) put(x, y);
}

ExposureThresholds ExposureZoneThresholds(double gamma) {
    // Only one threshold moves, the other keeps its plain value. A gamma of 2.0 gives 12 and
    // trunc(231.56) = 231; a gamma of 0.5 gives trunc(55.3) = 55 and 243.
    if (gamma > 1.0) return ExposureThresholds{12, int32_t(std::trunc(255.0 * std::pow(243.0 / 255.0, gamma)))};
    return ExposureThresholds{int32_t(std::trunc(255.0 * std::pow(12.0 / 255.0, gamma))), 243};
}

void MarkZones(BITMAPINFOHEADER* header, const ExposureThresholds& t) {
    if (!IsMarkable(header)) return;
    if (header->biBitCount == 8) {
        if (header->biPlanes != 1) return;
        // The palette starts after biSize bytes, not after a fixed size, so longer headers work.
        // The pixels keep their indices; only the colours they refer to change.
        auto* palette = reinterpret_cast<uint8_t*>(header) + header->biSize;
        const int32_t entries = int32_t(std::min<uint32_t>(DIBColorCount(header), 256));
        for (int32_t i = 0; i < entries; ++i) {
            uint8_t* e = palette + size_t(i) * 4;
            if (i < t.low) Put24(e, pfui::RGB(0, 0, 255));
            else if (i >= t.high) Put24(e, pfui::RGB(255, 0, 0));
        }
        return;
    }
    const int32_t w = header->biWidth, h = AbsHeight(header);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = DIBPixelAddress(header, 0, y);
        for (int32_t x = 0; x < w; ++x, p += 3) {
            // Blue needs all three channels below the limit, while a single channel above the
            // upper one is enough for red.
            if (p[0] < t.low && p[1] < t.low && p[2] < t.low) Put24(p, pfui::RGB(0, 0, 255));
            else if (p[0] > t.high || p[1] > t.high || p[2] > t.high) Put24(p, pfui::RGB(255, 0, 0));
        }
    }
}

COLORREF MeanColour(BITMAPINFOHEADER* header, const RECT& rows) {
    if (!IsMarkable(header) || header->biBitCount != 24) return pfui::RGB(0, 0, 0);
    const int32_t left = std::max(rows.left, 0), right = std::min(rows.right, header->biWidth);
    const int32_t top = std::max(rows.top, 0), bottom = std::min(rows.bottom, AbsHeight(header));
    if (left >= right || top >= bottom) return pfui::RGB(0, 0, 0);
    // 64-bit sums, because 32 bits would overflow at about 16.8 million pixels of value 255.
    uint64_t sum[3] = {0, 0, 0};
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* p = DIBPixelAddress(header, left, y);
        for (int32_t x = left; x < right; ++x, p += 3) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
        }
    }
    // Not zero, as empty ranges have returned above.
    const uint64_t n = uint64_t(right - left) * uint64_t(bottom - top);
    // The sums are in memory order, blue first, so they are handed to RGB in reverse. The division
    // drops the fraction.
    return pfui::RGB(uint8_t(sum[2] / n), uint8_t(sum[1] / n), uint8_t(sum[0] / n));
}

} // namespace livemarkup
