#include "core/FarbDifferenzen.h"

#include "core/FarbRegion.h"
#include "core/Numerik.h"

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

} // namespace

int FarbDifferenzen(CBereich_Offset* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                    int max) {
    return ForEachPixel(region, red, green, blue, [max](int& R, int& G, int& B) {
        R = R + (max + 1) - G;
        B = B + (max + 1) - G;
    });
}

int FarbSummenMitGrenze(CBereich_Offset* region, CI2Matrix* red, CI2Matrix* green,
                        CI2Matrix* blue, int max) {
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
