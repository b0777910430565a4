#include "colour/Farb3x3.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "colour/FarbHilfen.h"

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

// Which channel pair picks the matrix in the two-matrix variants.
enum class Wahl { RG, BG, RB };

int ZweiMatrizen(Wahl wahl, int max, const double* m1, const double* m2, int columns, int rows,
                 ushort* r, ushort* g, ushort* b) {
    const Festkomma f1(m1), f2(m2);
    const int64_t n = PixelCount(columns, rows);
    for (int64_t i = 0; i < n; ++i) {
        const int R = Begrenzt(r[i], max);
        const int G = Begrenzt(g[i], max);
        const int B = Begrenzt(b[i], max);
        bool erste = false;
        switch (wahl) {
            case Wahl::RG: erste = R < G; break;
            case Wahl::BG: erste = B < G; break;
            case Wahl::RB: erste = R < B; break;
        }
        FestPixel(erste ? f1 : f2, max, R, G, B, r[i], g[i], b[i]);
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
    const Festkomma f(m);
    const int64_t n = PixelCount(columns, rows);
    for (int64_t i = 0; i < n; ++i)
        FestPixel(f, max, Begrenzt(r[i], max), Begrenzt(g[i], max), Begrenzt(b[i], max), r[i], g[i], b[i]);
    return 0;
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
    return ZweiMatrizen(Wahl::RG, max, m1, m2, columns, rows, r, g, b);
}

int FarbTransformationIntBG_3x3(int max, double* m1, double* m2, int columns, int rows, ushort* r, ushort* g, ushort* b) {
    return ZweiMatrizen(Wahl::BG, max, m1, m2, columns, rows, r, g, b);
}

int FarbTransformationIntRB_3x3(int max, double* m1, double* m2, int columns, int rows, ushort* r, ushort* g, ushort* b) {
    return ZweiMatrizen(Wahl::RB, max, m1, m2, columns, rows, r, g, b);
}
