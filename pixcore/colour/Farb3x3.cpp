#include "colour/Farb3x3.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "colour/FarbHilfen.h"
#include "core/Vektorpfad.h"

using pixcore::PixelCount;
using pixcore::TruncClamp;

namespace {

using ushort = unsigned short;

inline int Begrenzt(int v, int max) { return v > max ? max : v; }

// Shared by the double and float paths: only the coefficients differ.
void Transformiere(const double* m, int max, int64_t n, ushort* r, ushort* g, ushort* b) {
    for (int64_t i = 0; i < n; ++i) {
        const double R = Begrenzt(r[i], max);
        const double G = Begrenzt(g[i], max);
        const double B = Begrenzt(b[i], max);
        r[i] = static_cast<ushort>(TruncClamp(m[0] * R + m[1] * G + m[2] * B, 0, max));
        g[i] = static_cast<ushort>(TruncClamp(m[3] * R + m[4] * G + m[5] * B, 0, max));
        b[i] = static_cast<ushort>(TruncClamp(m[6] * R + m[7] * G + m[8] * B, 0, max));
    }
}

// A coefficient held here keeps every sum of three products with 16-bit
// samples far inside 64 bits.
constexpr int64_t kKoeffizientGrenze = INT64_C(9000000000000000);

// Fixed-point coefficients, trunc(1024 m). Held in 64 bits: a coefficient
// times a 16-bit sample, summed three times, can pass 32 bits.
struct Festkomma {
    int64_t k[9];
    explicit Festkomma(const double* m) {
        for (int i = 0; i < 9; ++i) {
            const double v = 1024.0 * m[i];
            k[i] = TruncClamp<int64_t>(v, -kKoeffizientGrenze, kKoeffizientGrenze);
        }
    }
};

inline ushort FestAus(int64_t s, int max) {
    if (s < 0) return 0;
    if (s > int64_t{max} * 1024) return static_cast<ushort>(max);
    return static_cast<ushort>(s >> 10);
}

inline void FestPixel(const Festkomma& f, int max, int R, int G, int B, ushort& r, ushort& g, ushort& b) {
    const int64_t* k = f.k;
    r = FestAus(k[0] * R + k[1] * G + k[2] * B, max);
    g = FestAus(k[3] * R + k[4] * G + k[5] * B, max);
    b = FestAus(k[6] * R + k[7] * G + k[8] * B, max);
}

// Which channel pair picks the matrix in the two-matrix variants; Keine:
// one matrix.
enum class Wahl { Keine, RG, BG, RB };

inline bool ErsteMatrix(Wahl wahl, int R, int G, int B) {
    switch (wahl) {
        case Wahl::RG: return R < G;
        case Wahl::BG: return B < G;
        case Wahl::RB: return R < B;
        default: return true;
    }
}

// The transforms run on every developed frame. Where the planes are three
// separate buffers and every sum fits 32 bits, a loop over restrict-qualified
// planes in 32-bit lanes gives the 64-bit results exactly; it is compiled
// once per instruction set.
//
// 32 bits suffice when 0 <= max <= 65535 and, for each output, the sum of
// |k| x max over its three coefficients stays below 2^31: every partial sum
// of products with inputs held to 0..max is then bounded by it. (With both
// matrices of a two-matrix form checked, either choice fits.)
bool Passt32(const Festkomma& f, int max) {
    if (max < 0 || max > 0xffff) return false;
    for (int zeile = 0; zeile < 3; ++zeile) {
        int64_t summe = 0;
        for (int i = 0; i < 3; ++i) {
            const int64_t k = f.k[3 * zeile + i];
            const int64_t betrag = k < 0 ? -k : k;
            if (betrag > INT32_MAX) return false;
            summe += betrag * max;
        }
        if (summe > INT32_MAX) return false;
    }
    return true;
}

bool GetrennteEbenen(int64_t n, const ushort* r, const ushort* g, const ushort* b) {
    const size_t bytes = static_cast<size_t>(n) * sizeof(ushort);
    return !pixcore::Ueberlappen(r, bytes, g, bytes) && !pixcore::Ueberlappen(r, bytes, b, bytes) &&
           !pixcore::Ueberlappen(g, bytes, b, bytes);
}

// FestAus in 32 bits: clamping s to 0 .. max x 1024 before the shift gives 0
// below, max above, and s >> 10 between.
template <Wahl kWahl>
PIXCORE_KERN inline void Festkomma32(const int32_t* k1, const int32_t* k2, int max, int64_t n, ushort* __restrict r,
                                     ushort* __restrict g, ushort* __restrict b) {
    const int32_t oben = max * 1024;
    auto aus = [oben](int32_t s) { return static_cast<ushort>(std::min(std::max(s, 0), oben) >> 10); };
    const int32_t a0 = k1[0], a1 = k1[1], a2 = k1[2], a3 = k1[3], a4 = k1[4], a5 = k1[5], a6 = k1[6], a7 = k1[7],
                  a8 = k1[8];
    const int32_t b0 = k2[0], b1 = k2[1], b2 = k2[2], b3 = k2[3], b4 = k2[4], b5 = k2[5], b6 = k2[6], b7 = k2[7],
                  b8 = k2[8];
    for (int64_t i = 0; i < n; ++i) {
        const int32_t R = std::min<int32_t>(r[i], max);
        const int32_t G = std::min<int32_t>(g[i], max);
        const int32_t B = std::min<int32_t>(b[i], max);
        const bool erste = ErsteMatrix(kWahl, R, G, B);
        const int32_t s0 = (erste ? a0 : b0) * R + (erste ? a1 : b1) * G + (erste ? a2 : b2) * B;
        const int32_t s1 = (erste ? a3 : b3) * R + (erste ? a4 : b4) * G + (erste ? a5 : b5) * B;
        const int32_t s2 = (erste ? a6 : b6) * R + (erste ? a7 : b7) * G + (erste ? a8 : b8) * B;
        r[i] = aus(s0);
        g[i] = aus(s1);
        b[i] = aus(s2);
    }
}

template <Wahl kWahl>
void Schnell(const Festkomma& f1, const Festkomma& f2, int max, int64_t n, ushort* r, ushort* g, ushort* b) {
    int32_t k1[9], k2[9];
    for (int i = 0; i < 9; ++i) {
        k1[i] = static_cast<int32_t>(f1.k[i]);
        k2[i] = static_cast<int32_t>(f2.k[i]);
    }
    pixcore::Vektorisiert([=]() PIXCORE_KERN { Festkomma32<kWahl>(k1, k2, max, n, r, g, b); });
}

// Planes that share memory, or sums that need 64 bits: pixel by pixel.
int FestkommaLauf(Wahl wahl, int max, const double* m1, const double* m2, int columns, int rows, ushort* r,
                  ushort* g, ushort* b) {
    const Festkomma f1(m1), f2(m2);
    const int64_t n = PixelCount(columns, rows);
    if (GetrennteEbenen(n, r, g, b) && Passt32(f1, max) && (wahl == Wahl::Keine || Passt32(f2, max))) {
        switch (wahl) {
            case Wahl::Keine: Schnell<Wahl::Keine>(f1, f1, max, n, r, g, b); break;
            case Wahl::RG: Schnell<Wahl::RG>(f1, f2, max, n, r, g, b); break;
            case Wahl::BG: Schnell<Wahl::BG>(f1, f2, max, n, r, g, b); break;
            case Wahl::RB: Schnell<Wahl::RB>(f1, f2, max, n, r, g, b); break;
        }
        return 0;
    }
    for (int64_t i = 0; i < n; ++i) {
        const int R = Begrenzt(r[i], max);
        const int G = Begrenzt(g[i], max);
        const int B = Begrenzt(b[i], max);
        FestPixel(ErsteMatrix(wahl, R, G, B) ? f1 : f2, max, R, G, B, r[i], g[i], b[i]);
    }
    return 0;
}

}  // namespace

int FarbTransformationDouble_3x3(int max, double* m, int columns, int rows, ushort* r, ushort* g, ushort* b) {
    Transformiere(m, max, PixelCount(columns, rows), r, g, b);
    return 0;
}

int FarbTransformationFloat_3x3(int max, double* m, int columns, int rows, ushort* r, ushort* g, ushort* b) {
    double f[9];
    for (int i = 0; i < 9; ++i) f[i] = static_cast<float>(m[i]);
    Transformiere(f, max, PixelCount(columns, rows), r, g, b);
    return 0;
}

int FarbTransformationInt_3x3(int max, double* m, int columns, int rows, ushort* r, ushort* g, ushort* b) {
    return FestkommaLauf(Wahl::Keine, max, m, m, columns, rows, r, g, b);
}

int FarbTransformationEinfach_3x3(int max, double* m, int columns, int rows, ushort* r, ushort* g, ushort* b) {
    // A negative max would index the tables below zero.
    if (max < 0 || max + 10 > 65535) return -1;
    const int laenge = max + 10;
    std::vector<double> t;
    try {
        t.resize(static_cast<size_t>(9) * laenge);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int i = 0; i < 9; ++i)
        for (int v = 0; v < laenge; ++v) t[static_cast<size_t>(i) * laenge + v] = m[i] * v;
    const double* T[9];
    for (int i = 0; i < 9; ++i) T[i] = t.data() + static_cast<size_t>(i) * laenge;

    const int64_t n = PixelCount(columns, rows);
    for (int64_t i = 0; i < n; ++i) {
        const int R = Begrenzt(r[i], max);
        const int G = Begrenzt(g[i], max);
        const int B = Begrenzt(b[i], max);
        r[i] = static_cast<ushort>(TruncClamp(T[0][R] + T[1][G] + T[2][B], 0, max));
        g[i] = static_cast<ushort>(TruncClamp(T[3][R] + T[4][G] + T[5][B], 0, max));
        b[i] = static_cast<ushort>(TruncClamp(T[6][R] + T[7][G] + T[8][B], 0, max));
    }
    return 0;
}

int FarbTransformationIntRG_3x3(int max, double* m1, double* m2, int columns, int rows, ushort* r, ushort* g, ushort* b) {
    return FestkommaLauf(Wahl::RG, max, m1, m2, columns, rows, r, g, b);
}

int FarbTransformationIntBG_3x3(int max, double* m1, double* m2, int columns, int rows, ushort* r, ushort* g, ushort* b) {
    return FestkommaLauf(Wahl::BG, max, m1, m2, columns, rows, r, g, b);
}

int FarbTransformationIntRB_3x3(int max, double* m1, double* m2, int columns, int rows, ushort* r, ushort* g, ushort* b) {
    return FestkommaLauf(Wahl::RB, max, m1, m2, columns, rows, r, g, b);
}
