#include "core/FarbDifferenzen.h"

#include "core/FarbRegion.h"
#include "core/Numerik.h"
#include "core/Vektorpfad.h"

#include <algorithm>
#include <cstddef>

namespace {

using pixcore::Ausschnitt;
using pixcore::Clamp;

// Runs `f(R, G, B)` on every pixel of the clipped region; f writes the
// three new values back through its reference arguments.
template <class Region, class F>
int ForEachPixel(const Region* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, F f) {
    const Ausschnitt a = pixcore::ClipToPlane(region, red);
    if (a.Empty()) return 1;
    const long stride = red->columns;
    for (int r = a.row0; r < a.row0 + a.rows; ++r) {
        const long base = r * stride;
        for (int c = a.col0; c < a.col0 + a.columns; ++c) {
            const long k = base + c;
            int R = red->data[k], G = green->data[k], B = blue->data[k];
            f(R, G, B);
            red->data[k] = static_cast<uint16_t>(R);
            green->data[k] = static_cast<uint16_t>(G);
            blue->data[k] = static_cast<uint16_t>(B);
        }
    }
    return 1;
}

using pixcore::Abs;

// The pair that the noise and sharpening filters run on every frame, row by
// row over restrict-qualified planes, once per instruction set: `f(c, g)`
// gives the new red (blue) from the old one and green, and green stays.
// Only where the three planes share no memory (then writing green back
// unchanged, as ForEachPixel does, changes nothing); false otherwise, and
// nothing is written.
template <class Region, class F>
bool RotUndBlau(const Region* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, F f) {
    const pixcore::Ausschnitt a = pixcore::ClipToPlane(region, red);
    if (a.Empty()) return true;
    const std::size_t bytes =
        static_cast<std::size_t>(red->rows) * static_cast<std::size_t>(red->columns) * sizeof(uint16_t);
    if (pixcore::Ueberlappen(red->data, bytes, green->data, bytes) ||
        pixcore::Ueberlappen(red->data, bytes, blue->data, bytes) ||
        pixcore::Ueberlappen(green->data, bytes, blue->data, bytes))
        return false;
    const std::ptrdiff_t stride = red->columns;
    const std::ptrdiff_t start = a.row0 * stride + a.col0;
    uint16_t* r0 = red->data + start;
    const uint16_t* g0 = green->data + start;
    uint16_t* b0 = blue->data + start;
    const int rows = a.rows, columns = a.columns;
    pixcore::Vektorisiert([=]() PIXCORE_KERN {
        for (int i = 0; i < rows; ++i) {
            uint16_t* __restrict r = r0 + i * stride;
            const uint16_t* __restrict g = g0 + i * stride;
            uint16_t* __restrict b = b0 + i * stride;
            for (int c = 0; c < columns; ++c) {
                r[c] = f(r[c], g[c]);
                b[c] = f(b[c], g[c]);
            }
        }
    });
    return true;
}

} // namespace

int FarbDifferenzen(CBereich_Offset* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                    int max) {
    // The low 16 bits are what is stored; forming them in wrapping 32-bit
    // arithmetic keeps them defined for every max.
    const uint32_t versatz = static_cast<uint32_t>(max) + 1u;
    if (RotUndBlau(region, red, green, blue,
                   [versatz](uint32_t c, uint32_t g) { return static_cast<uint16_t>(c + versatz - g); }))
        return 1;
    return ForEachPixel(region, red, green, blue, [max](int& R, int& G, int& B) {
        R = R + (max + 1) - G;
        B = B + (max + 1) - G;
    });
}

int FarbSummenMitGrenze(CBereich_Offset* region, CI2Matrix* red, CI2Matrix* green,
                        CI2Matrix* blue, int max) {
    // With 0 <= max <= 65535 the sum stays inside int and the clamp is a
    // maximum and a minimum.
    if (max >= 0 && max <= 0xffff &&
        RotUndBlau(region, red, green, blue, [max](int c, int g) {
            return static_cast<uint16_t>(std::min(std::max(c + g - (max + 1), 0), max));
        }))
        return 1;
    return ForEachPixel(region, red, green, blue, [max](int& R, int& G, int& B) {
        R = Clamp(R + G - (max + 1), 0, max);
        B = Clamp(B + G - (max + 1), 0, max);
    });
}

int FarbDifferenzenHalb(CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                        int max) {
    const int half = (max + 1) / 2;
    return ForEachPixel(region, red, green, blue, [half](int& R, int& G, int& B) {
        R = half + (R - G) / 2;
        B = half + (B - G) / 2;
    });
}

int FarbDifferenzenInvers(CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                          int max) {
    const int half = (max + 1) / 2;
    return ForEachPixel(region, red, green, blue, [half, max](int& R, int& G, int& B) {
        R = Clamp(G + 2 * (R - half), 0, max);
        B = Clamp(G + 2 * (B - half), 0, max);
    });
}

int FarbDifferenzenPaarweise(CBereich* region, CI2Matrix* red, CI2Matrix* green,
                             CI2Matrix* blue, int max) {
    const int half = (max + 1) / 2;
    return ForEachPixel(region, red, green, blue, [half](int& R, int& G, int& B) {
        const int r = R, g = G, b = B;
        R = half + (r - g) / 2;
        G = half + (r - b) / 2;
        B = half + (b - g) / 2;
    });
}

int FarbAbweichungenVomMittel(CBereich* region, CI2Matrix* red, CI2Matrix* green,
                              CI2Matrix* blue, int max) {
    const int half = (max + 1) / 2;
    return ForEachPixel(region, red, green, blue, [half](int& R, int& G, int& B) {
        const int u = (R + G + B) / 3;
        R = half + (R - u) / 2;
        G = half + (G - u) / 2;
        B = half + (B - u) / 2;
    });
}

int FarbAbweichungsBetraege(CBereich* region, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue, int /*max*/) {
    return ForEachPixel(region, red, green, blue, [](int& R, int& G, int& B) {
        const int u = (R + G + B) / 3;
        R = Abs(R - u);
        G = Abs(G - u);
        B = Abs(B - u);
    });
}
