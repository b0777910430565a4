/*
 * Gathers per-channel extremes of a Bayer frame lazily, behind the stale flag that the maximum
 * query also goes through, and provides the plain float arithmetic for points and rectangles.
 */
#include "filters/RGGBBitmap.h"

#include <cstddef>

TRGGBBitmap::TRGGBBitmap(uint16_t* d, uint32_t w, uint32_t h)
    : width(w), height(h), data(d), stale(true), maxima{0, 0, 0, 0}, minima{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF} {}

uint16_t* TRGGBBitmap::GetPixelPtr(uint16_t* buffer, int x, int y) const {
    // Widening y before the multiplication keeps a negative row negative where ptrdiff_t is 64
    // bits; unsigned 32-bit arithmetic would wrap.
    return buffer + x + static_cast<std::ptrdiff_t>(y) * width;
}

int TRGGBBitmap::UpdateMinMax() {
    if (!stale) return 1;
    // The scan only widens the extremes, so without this reset values from earlier pixels would
    // survive.
    for (int i = 0; i < 4; ++i) {
        maxima[i] = 0;
        minima[i] = 0xFFFF;
    }
    auto nimm = [this](int i, uint16_t v) {
        // Two independent tests, because the first value of a channel usually has to replace both
        // start values.
        if (v < minima[i]) minima[i] = v;
        if (v > maxima[i]) maxima[i] = v;
    };
    // Row by row over whole cells; for even sizes this is every pixel once.
    // A view without pixels reads nothing, whatever size it announces.
    for (uint32_t r = 0; data != nullptr && r + 1 < height; r += 2) {
        const uint16_t* oben = data + static_cast<size_t>(r) * width;
        const uint16_t* unten = oben + width;
        for (uint32_t c = 0; c + 1 < width; c += 2) {
            nimm(0, oben[c]);
            nimm(1, oben[c + 1]);
            nimm(2, unten[c]);
            nimm(3, unten[c + 1]);
        }
    }
    // Also cleared when no cell was read; the maxima then stay 0 and the minima 0xFFFF, and
    // GetMaxValue returns 0.
    stale = false;
    return 0;
}

uint16_t TRGGBBitmap::GetMaxValue() {
    UpdateMinMax();
    uint16_t m = maxima[0];
    for (int i = 1; i < 4; ++i)
        if (maxima[i] > m) m = maxima[i];
    return m;
}

TPointF::TPointF(float px, float py) : x(px), y(py) {}

int TPointF::Set(int px, int py) {
    x = static_cast<float>(px);
    y = static_cast<float>(py);
    return 0;
}

TRectF::TRectF(float px, float py, float w, float h) : x(px), y(py), width(w), height(h) {}

int TRectF::Set(int px, int py, int w, int h) {
    x = static_cast<float>(px);
    y = static_cast<float>(py);
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    return 0;
}

float TRectF::Right() const { return x + width; }
float TRectF::Bottom() const { return y + height; }

int TRectF::RoundToPixels() {
    // Both edges are taken before x and y change: x 10.5 with width 5 has its right edge at 15.5
    // and becomes x 10, width 5.5.
    const float right = Right();
    const float bottom = Bottom();
    x = static_cast<float>(static_cast<int>(x));
    y = static_cast<float>(static_cast<int>(y));
    width = right - x;
    height = bottom - y;
    return 0;
}
