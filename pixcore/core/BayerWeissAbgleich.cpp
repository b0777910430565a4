#include "core/BayerWeissAbgleich.h"

#include "pixcore/Matrizen.h"
#include "core/Numerik.h"

#include <cstdint>

namespace {

// Gains in single precision; false when a white value is not positive (or
// missing), so nothing is written.
bool Gains(const double* white, float gains[3]) {
    if (white == nullptr) return false;
    float w[3];
    for (int c = 0; c < 3; ++c) {
        w[c] = static_cast<float>(white[c]);
        if (!(w[c] > 0.0f)) return false;
    }
    float top = w[0];
    if (w[1] > top) top = w[1];
    if (w[2] > top) top = w[2];
    for (int c = 0; c < 3; ++c) gains[c] = top / w[c];
    return true;
}

// Results are held in 0 .. max; a negative max holds them at 0.
inline uint16_t ApplyFloat(int v, float gain, int offset, int max) {
    const float x = gain * static_cast<float>(v) + (1.0f - gain) * static_cast<float>(offset);
    return static_cast<uint16_t>(pixcore::RoundClamp(x, 0, max < 0 ? 0 : max));
}

inline uint16_t ApplyFix(int v, int64_t g, int offset, int max) {
    // 64-bit: a large gain times a 16-bit sample exceeds 32 bits.
    const int64_t x = ((1024 - g) * offset + g * v) >> 10;
    return static_cast<uint16_t>(pixcore::Clamp<int64_t>(x, 0, max < 0 ? 0 : max));
}

// Gain index (0 red, 1 green, 2 blue) of the first and second pixel of a
// pair, for even rows [0] and odd rows [1].
void Layout(int type, int idx[2][2]) {
    static const int kLayouts[4][2][2] = {
        {{0, 1}, {1, 2}},  // R G / G B
        {{1, 0}, {2, 1}},  // G R / B G
        {{1, 2}, {0, 1}},  // G B / R G
        {{2, 1}, {1, 0}},  // B G / G R
    };
    const int t = (type >= 1 && type <= 3) ? type : 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) idx[r][c] = kLayouts[t][r][c];
}

template <class F>
void ForEachMosaicPixel(CI2Matrix* m, int type, F f) {
    int idx[2][2];
    Layout(type, idx);
    for (int r = 0; r < m->rows; ++r) {
        uint16_t* row = m->data + static_cast<long>(r) * m->columns;
        // An odd last pixel takes the first gain of its row.
        for (int c = 0; c < m->columns; ++c) row[c] = f(row[c], idx[r & 1][c & 1]);
    }
}

} // namespace

int WeissAbgleichBayermatrix(CI2Matrix* mosaic, int max, const double* white, int type,
                             int offset) {
    float gains[3];
    if (!Gains(white, gains)) return -1;
    ForEachMosaicPixel(mosaic, type, [&](int v, int colour) {
        return ApplyFloat(v, gains[colour], offset, max);
    });
    return 0;
}

int WeissAbgleichBayermatrixFix(CI2Matrix* mosaic, int max, const double* white, int type,
                                int offset) {
    float gains[3];
    if (!Gains(white, gains)) return -1;
    int64_t fix[3];
    for (int c = 0; c < 3; ++c) fix[c] = pixcore::TruncToInt64(gains[c] * 1024.0f);
    ForEachMosaicPixel(mosaic, type, [&](int v, int colour) {
        return ApplyFix(v, fix[colour], offset, max);
    });
    return 0;
}

int WeissAbgleichRGB(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int max,
                     const double* white, int offset) {
    float gains[3];
    if (!Gains(white, gains)) return -1;
    CI2Matrix* planes[3] = {red, green, blue};
    for (int p = 0; p < 3; ++p) {
        CI2Matrix* m = planes[p];
        const long n = static_cast<long>(m->rows) * m->columns;
        for (long k = 0; k < n; ++k) m->data[k] = ApplyFloat(m->data[k], gains[p], offset, max);
    }
    return 0;
}
