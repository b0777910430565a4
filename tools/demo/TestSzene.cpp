/*
 * Computes the demo's test picture once, in the constructor, as three 14-bit colour planes. Mosaik
 * reads them as a colour filter would see them, and Psnr measures a developed bitmap against them.
 * The planes run from the top row down while the bitmap runs from the bottom up, so Psnr flips the
 * rows.
 */
#include "TestSzene.h"

#include <algorithm>
#include <cmath>

namespace {

const int kMax = 16383;

}  // namespace

// green and blue take their size from red, which relies on red being declared before them.
TestSzene::TestSzene(int r, int c)
    : rows(r), columns(c), red(static_cast<size_t>(r) * c), green(red.size()), blue(red.size()) {
    // Bars at 75 % level: white, yellow, cyan, green, magenta, red, blue, black.
    static const int bars[8][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                   {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    const int level = kMax * 3 / 4;
    // With 1000 rows the bars fill rows 0 to 399, the ramp 400 to 599 and the plate 600 to 999,
    // centred on row 800.
    barsEnd = rows * 2 / 5;
    rampEnd = rows * 3 / 5;
    const double cy = (rampEnd + rows) / 2.0, cx = columns / 2.0;
    // Phase k r^2 / 2 has the local frequency k r; it reaches 0.8 of the
    // sampling limit (pi per sample) in the plate's corners, well above what
    // the red and blue lattices of the mosaic can carry.
    const double corner = std::sqrt(cx * cx + (rows - cy) * (rows - cy));
    const double k = 0.8 * M_PI / corner;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const size_t i = static_cast<size_t>(y) * columns + x;
            int rgb[3];
            if (y < barsEnd) {
                // With 1400 columns each bar is 175 wide: x = 174 still gives bar 0, 175 gives bar
                // 1 and 1399 gives bar 7.
                const int* bar = bars[x * 8 / columns];
                for (int ch = 0; ch < 3; ++ch) rgb[ch] = bar[ch] ? level : 1;
            } else if (y < rampEnd) {
                // Runs from 1 in the first column to exactly 16383 in the last.
                const int v = 1 + static_cast<int>(static_cast<long>(x) * (kMax - 1) / (columns - 1));
                rgb[0] = rgb[1] = rgb[2] = v;
            } else {
                const double dy = y - cy, dx = x - cx;
                const double r2 = dx * dx + dy * dy;
                // Swings between 1192 and 15192, so it stays inside 14 bits without clipping.
                const double v = 8192.0 + 7000.0 * std::cos(k * r2 / 2.0);
                rgb[0] = rgb[1] = rgb[2] = static_cast<int>(v + 0.5);
            }
            red[i] = static_cast<uint16_t>(rgb[0]);
            green[i] = static_cast<uint16_t>(rgb[1]);
            blue[i] = static_cast<uint16_t>(rgb[2]);
        }
}

void TestSzene::Mosaik(CI2Matrix* bayer) const {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const size_t i = static_cast<size_t>(y) * columns + x;
            const bool redRow = (y & 1) == 0, redColumn = (x & 1) == 0;
            // Even rows alternate red and green, odd rows green and blue. The matrix must already
            // have room for rows * columns values.
            bayer->data[i] = redRow && redColumn ? red[i] : (!redRow && !redColumn ? blue[i] : green[i]);
        }
}

double Psnr(const TestSzene& s, const uint8_t* dib, int breite, int hoehe, int von, int bis) {
    // Rounds the row up to a multiple of 4 bytes: 5 pixels take 15 bytes and occupy 16.
    const size_t stride = (static_cast<size_t>(breite) * 3 + 3) & ~size_t(3);
    double summe = 0.0;
    size_t n = 0;
    for (int y = std::max(von, 0); y < bis && y < hoehe; ++y) {
        const uint8_t* zeile = dib + static_cast<size_t>(hoehe - 1 - y) * stride;
        for (int x = 0; x < breite && x < s.columns; ++x) {
            const size_t i = static_cast<size_t>(y) * s.columns + x;
            // Blue first, as the bitmap stores it. The target is not rounded, so a bar level of
            // 12287 becomes about 191.25 and even a stored 191 counts a small error.
            const double soll[3] = {s.blue[i] / 16383.0 * 255.0, s.green[i] / 16383.0 * 255.0,
                                    s.red[i] / 16383.0 * 255.0};
            for (int k = 0; k < 3; ++k) {
                const double d = zeile[3 * x + k] - soll[k];
                summe += d * d;
            }
            n += 3;
        }
    }
    // No pixel compared gives 0 dB, and an exact match gives infinity; both avoid a division by
    // zero.
    if (n == 0) return 0.0;
    const double mse = summe / double(n);
    return mse == 0.0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}
