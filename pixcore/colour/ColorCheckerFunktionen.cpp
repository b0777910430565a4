/*
 * Builds synthetic spectra in a table of 16-bit cells and corrects or masks lists of colour
 * patches. The public methods are thin: the inserts pass an Art to one of three helpers (bell,
 * cumulated bell, line), which check the block through Spektrum before they write the first cell.
 * The masks hand a rule to Maske, which applies it patch by patch and writes 1 where the rule
 * excludes. The class itself has no state, so results live only in the matrices and vectors passed
 * in. These are dereferenced without a null test, and the order of calls matters because Plus,
 * Minus and the red corrections build on the values already there.
 */
#include "colour/ColorCheckerFunktionen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Numerik.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/Matrizen.h"

ColorCheckerFunktionen001::~ColorCheckerFunktionen001() = default;

namespace {

constexpr int kEins = 10000;

// A block of a spectrum table and the walk over its cells.
class Spektrum {
public:
    Spektrum(CI2Matrix* M, int count, int b) : M(M), count(count), b(b) {}

    // Must have returned true before the other methods are used, since they index without checks.
    // Blocks start below the wavelength row: count 24 and b 1 cover rows 25 to 48, so the table
    // needs at least 49 rows. The product is formed in 64 bits so that a large count or b cannot
    // wrap into a valid row.
    bool Passt() const {
        if (!M || !M->data || M->columns < 1 || count < 1 || b < 0) return false;
        const int64_t letzte = static_cast<int64_t>(count) * b + count;
        return letzte < M->rows;
    }
    double Lambda(int j) const { return M->data[j] / 10.0; }
    // The guard avoids dividing by 0 for a block of one row. With a0 = 0.2, a1 = 1.0 and five
    // rows, row 2 gets 0.2 + 0.8 * 2 / 4 = 0.6.
    double Level(int i, double a0, double a1) const { return count > 1 ? a0 + (a1 - a0) * i / (count - 1) : a0; }
    int Spalten() const { return M->columns; }
    int Alt(int i, int j) const { return Zelle(i, j); }
    void Setze(int i, int j, int64_t v) {
        // Saturates before the cast, which would otherwise wrap: 70000 would be stored as 4464.
        Zelle(i, j) = static_cast<uint16_t>(std::min<int64_t>(65535, std::max<int64_t>(0, v)));
    }

private:
    uint16_t& Zelle(int i, int j) const {
        const int64_t zeile = static_cast<int64_t>(count) * b + 1 + i;
        return M->data[zeile * M->columns + j];
    }
    CI2Matrix* M;
    int count, b;
};

// Truncated toward zero into 64 bits (the values are far inside).
int64_t T(double v) { return pixcore::TruncToInt64(v); }

// Setzen replaces the cells, Plus adds to them and Minus subtracts from them.
enum class Art { Setzen, Plus, Minus };

int Gauss(CI2Matrix* M, int count, int b, double a0, double a1, double mu, double sigma, Art art) {
    Spektrum s(M, count, b);
    if (!s.Passt()) return 1;
    for (int i = 0; i < count; ++i) {
        const double L = s.Level(i, a0, a1);
        for (int j = 0; j < s.Spalten(); ++j) {
            const double z = (s.Lambda(j) - mu) / sigma;
            // At one sigma from mu with L = 0.5, 0.5 * 0.60653 * 10000 is cut to 3032.
            const int64_t wert = T(L * std::exp(-0.5 * z * z) * kEins);
            switch (art) {
                case Art::Setzen: s.Setze(i, j, std::min<int64_t>(kEins, wert)); break;
                // The limit applies to the sum, so 8000 + 3032 ends at 10000. The part cut off is
                // lost: a later Minus with the same bell gives 6968, not 8000.
                case Art::Plus: s.Setze(i, j, std::min<int64_t>(kEins, s.Alt(i, j) + wert)); break;
                case Art::Minus: s.Setze(i, j, std::max<int64_t>(0, s.Alt(i, j) - wert)); break;
            }
        }
    }
    return 0;
}

int GaussIntegral(CI2Matrix* M, int count, int b, double a0, double a1, double mu, double sigma, Art art) {
    Spektrum s(M, count, b);
    if (!s.Passt()) return 1;
    const int n = s.Spalten();
    // The bell does not depend on the row, so it is computed once and only scaled by each row's
    // level.
    std::vector<double> g(n);
    for (int j = 0; j < n; ++j) {
        const double z = (s.Lambda(j) - mu) / sigma;
        g[j] = std::exp(-0.5 * z * z);
    }
    // Setting sums the bell after rounding down to table steps, while Plus and Minus sum it
    // unrounded. The same parameters can therefore give slightly different edges in the two
    // branches.
    if (art == Art::Setzen) {
        // The edge follows the bell as quantised into the table.
        std::vector<int64_t> glocke(n);
        double C = 0;
        for (int j = 0; j < n; ++j) {
            glocke[j] = std::min<int64_t>(kEins, T(g[j] * kEins));
            C += glocke[j] / double(kEins);
        }
        for (int i = 0; i < count; ++i) {
            const double L = s.Level(i, a0, a1);
            // Adds the same terms in the same order as C, so it ends exactly at C and the last
            // column reaches the level, apart from truncation. Bell values 0.25, 0.5, 0.25 with L
            // = 0.8 give 2000, 6000, 8000.
            double summe = 0;
            for (int j = 0; j < n; ++j) {
                summe += glocke[j] / double(kEins);
                s.Setze(i, j, C > 0 ? std::min<int64_t>(kEins, T(kEins * (L / C) * summe)) : 0);
            }
        }
        return 0;
    }
    double gesamt = 0;
    for (double v : g) gesamt += v;
    for (int i = 0; i < count; ++i) {
        const double L = s.Level(i, a0, a1);
        double S = 0;
        for (int j = 0; j < n; ++j) {
            S += g[j];
            // A bell so far outside the table that all its values underflow to 0 has no sum to
            // divide by, and it then adds or subtracts nothing.
            const int64_t wert = gesamt > 0 ? T((L / gesamt) * S * kEins) : 0;
            if (art == Art::Plus)
                s.Setze(i, j, std::min<int64_t>(kEins, s.Alt(i, j) + wert));
            else
                s.Setze(i, j, std::max<int64_t>(0, s.Alt(i, j) - wert));
        }
    }
    return 0;
}

int Gerade(CI2Matrix* M, int count, int b, double a0, double a1, double d, Art art) {
    Spektrum s(M, count, b);
    if (!s.Passt()) return 1;
    const double erste = s.Lambda(0);
    const double spanne = s.Lambda(s.Spalten() - 1) - erste;
    // A table of one wavelength has no range to rise over: the line is flat.
    const double steigung = spanne != 0 ? d / spanne : 0.0;
    for (int i = 0; i < count; ++i) {
        const double L = s.Level(i, a0, a1);
        // Keeps the level at the upper end of the line: with wavelengths rising along the columns,
        // L = 0.9 and d = 0.3 run from 0.6 to 0.9, and d = -0.3 from 0.9 to 0.6. Testing the slope
        // instead of d leaves the line of a one-column table at L.
        const double basis = steigung > 0 ? L - d : L;
        for (int j = 0; j < s.Spalten(); ++j) {
            const int64_t wert = T(kEins * (basis + steigung * (s.Lambda(j) - erste)));
            int64_t neu = wert;
            if (art == Art::Plus) neu = s.Alt(i, j) + wert;
            if (art == Art::Minus) neu = s.Alt(i, j) - wert;
            // Limits the result, not the line itself, so a part of the line below 0 lowers the
            // cells in Plus and raises them in Minus.
            s.Setze(i, j, std::min<int64_t>(kEins, std::max<int64_t>(0, neu)));
        }
    }
    return 0;
}

// Two empty vectors match even when the mask has no storage, because nothing is written then.
bool Laenge(Sensor_RGBVektor* v, IVektor* m) { return m->n == v->count && (m->n == 0 || m->data); }

template <class Regel>
int Maske(Sensor_RGBVektor* v, IVektor* m, Regel ausschliessen) {
    // A mismatch returns before the first write. Otherwise each entry is overwritten, so masks
    // from several calls are not combined and need separate vectors.
    if (!Laenge(v, m)) return -1;
    for (int k = 0; k < v->count; ++k) {
        const Sensor_RGB* e = v->GetElement(k);
        m->data[k] = ausschliessen(e->p1, e->p2, e->p3) ? 1 : 0;
    }
    return 0;
}

// Excludes patches whose channel's lead over the smallest, relative to the
// largest, stays below t.
template <class Kanal>
int Dominanz(Sensor_RGBVektor* v, IVektor* m, double t, Kanal kanal) {
    return Maske(v, m, [&](double R, double G, double B) {
        const double hoch = std::max({R, G, B}), tief = std::min({R, G, B});
        // R, G, B = 200, 150, 100 gives 0.5 for red, 0.25 for green and 0 for blue; with t = 0.3
        // the red mask keeps the patch and the green one excludes it. A patch without a positive
        // channel counts as 0, which avoids dividing by 0.
        const double q = hoch <= 0 ? 0.0 : (kanal(R, G, B) - tief) / hoch;
        // Written as a negation so that a q that is not a number excludes the patch.
        return !(q >= t);
    });
}

}  // namespace

// Rows that dst has beyond src are filled with the last row of src: 25 rows copied into 49 repeat
// row 24 in rows 25 to 48. The two tables must not share storage.
int ColorCheckerFunktionen001::InitSpektrum(CI2Matrix* src, CI2Matrix* dst) {
    if (dst->rows < src->rows || dst->columns != src->columns || src->rows < 1 || !src->data || !dst->data) return 1;
    const int64_t w = src->columns;
    std::copy(src->data, src->data + src->rows * w, dst->data);
    for (int r = src->rows; r < dst->rows; ++r)
        std::copy(src->data + (src->rows - 1) * w, src->data + src->rows * w, dst->data + r * w);
    return 0;
}

// Both numbers are plain table rows, not spectra within a block, so to = 0 replaces the
// wavelengths.
int ColorCheckerFunktionen001::CopySpektrum(CI2Matrix* M, int from, int to) {
    if (!M->data || from < 0 || to < 0 || from >= M->rows || to >= M->rows) return 1;
    const int64_t w = M->columns;
    std::copy(M->data + from * w, M->data + (from + 1) * w, M->data + to * w);
    return 0;
}

// Copies row 0 alone and leaves the spectra of dst as they are. The column counts must agree, but
// the row counts may differ.
int ColorCheckerFunktionen001::InitSpektrumFrequenzen(CI2Matrix* src, CI2Matrix* dst) {
    if (src->columns != dst->columns || src->rows < 1 || dst->rows < 1 || !src->data || !dst->data) return 1;
    std::copy(src->data, src->data + src->columns, dst->data);
    return 0;
}

int ColorCheckerFunktionen001::InsertGaussSpalte(CI2Matrix* M, int count, int b, double a0, double a1, double mu,
                                                 double sigma) {
    return Gauss(M, count, b, a0, a1, mu, sigma, Art::Setzen);
}
int ColorCheckerFunktionen001::InsertGaussSpaltePlus(CI2Matrix* M, int count, int b, double a0, double a1,
                                                     double mu, double sigma) {
    return Gauss(M, count, b, a0, a1, mu, sigma, Art::Plus);
}
int ColorCheckerFunktionen001::InsertGaussSpalteMinus(CI2Matrix* M, int count, int b, double a0, double a1,
                                                      double mu, double sigma) {
    return Gauss(M, count, b, a0, a1, mu, sigma, Art::Minus);
}
int ColorCheckerFunktionen001::InsertGaussIntegralSpalte(CI2Matrix* M, int count, int b, double a0, double a1,
                                                         double mu, double sigma) {
    return GaussIntegral(M, count, b, a0, a1, mu, sigma, Art::Setzen);
}
int ColorCheckerFunktionen001::InsertGaussIntegralSpaltePlus(CI2Matrix* M, int count, int b, double a0, double a1,
                                                             double mu, double sigma) {
    return GaussIntegral(M, count, b, a0, a1, mu, sigma, Art::Plus);
}
int ColorCheckerFunktionen001::InsertGaussIntegralSpalteMinus(CI2Matrix* M, int count, int b, double a0, double a1,
                                                              double mu, double sigma) {
    return GaussIntegral(M, count, b, a0, a1, mu, sigma, Art::Minus);
}
int ColorCheckerFunktionen001::InsertGeradeSpalte(CI2Matrix* M, int count, int b, double a0, double a1, double d) {
    return Gerade(M, count, b, a0, a1, d, Art::Setzen);
}
int ColorCheckerFunktionen001::InsertGeradeSpaltePlus(CI2Matrix* M, int count, int b, double a0, double a1,
                                                      double d) {
    return Gerade(M, count, b, a0, a1, d, Art::Plus);
}
int ColorCheckerFunktionen001::InsertGeradeSpalteMinus(CI2Matrix* M, int count, int b, double a0, double a1,
                                                       double d) {
    return Gerade(M, count, b, a0, a1, d, Art::Minus);
}

// Patches have no leading wavelength row, so block b starts at count * b itself: count 24 and b 1
// address patches 24 to 47, of which a vector of 30 has 24 to 29. The values are changed in place,
// so a second call multiplies by x again.
int ColorCheckerFunktionen001::RGBVektorIRKorrektur(Sensor_RGBVektor* v, int count, int b, double x) {
    const int64_t erster = static_cast<int64_t>(count) * b;
    for (int64_t k = std::max<int64_t>(erster, 0); k < erster + count && k < v->count; ++k)
        v->GetElement(static_cast<int>(k))->p1 *= x;
    return 0;
}

// Factors of 0 or below, and those that are not a number, leave their patch unchanged.
int ColorCheckerFunktionen001::RGBVektorIRKorrektur(Sensor_RGBVektor* v, DVektor* f) {
    if (f->n != v->count) return -1;
    for (int k = 0; k < v->count; ++k)
        if (f->data[k] > 0) v->GetElement(k)->p1 *= f->data[k];
    return 0;
}

int ColorCheckerFunktionen001::XYZRGBVektorIRKorrektur(CIE_XYZVektor* xyz, Sensor_RGBVektor* rgb, int first, int end,
                                                       double x) {
    // Only the patches the vectors held before the call: the appended copies
    // are not copied again.
    const int grenze = std::min(xyz->count, rgb->count);
    for (int k = std::max(first, 0); k < end && k < grenze; ++k) {
        // Both patches are copied by value, so appending to the vectors cannot disturb what is
        // being read. A copied pair shares one index only if both vectors had the same length
        // before the call.
        const CIE_XYZ X = *xyz->GetElement(k);
        const Sensor_RGB R = *rgb->GetElement(k);
        xyz->AddXYZ(X.p1, X.p2, X.p3);
        rgb->AddRGB(R.p1 * x, R.p2, R.p3);
    }
    return 0;
}

int ColorCheckerFunktionen001::AVVektorRot(Sensor_RGBVektor* v, IVektor* m, double t) {
    return Dominanz(v, m, t, [](double R, double, double) { return R; });
}
int ColorCheckerFunktionen001::AVVektorGruen(Sensor_RGBVektor* v, IVektor* m, double t) {
    return Dominanz(v, m, t, [](double, double G, double) { return G; });
}
int ColorCheckerFunktionen001::AVVektorBlau(Sensor_RGBVektor* v, IVektor* m, double t) {
    return Dominanz(v, m, t, [](double, double, double B) { return B; });
}
// Despite the comparison in this name and the next, the two masks are not complements: a patch
// with B equal to G is kept by both.
int ColorCheckerFunktionen001::AVVektorBlauGEGruen(Sensor_RGBVektor* v, IVektor* m) {
    return Maske(v, m, [](double, double G, double B) { return B < G; });
}
int ColorCheckerFunktionen001::AVVektorGruenGEBlau(Sensor_RGBVektor* v, IVektor* m) {
    return Maske(v, m, [](double, double G, double B) { return B > G; });
}
// Together with the Minus form this keeps a slab around the plane through the origin. With n = (1,
// -1, 0) and t = 10, R = 120 and G = 100 give 20 and are excluded here, while the reverse gives
// -20 and is excluded there. n is not normalised, so t scales with its length.
int ColorCheckerFunktionen001::AVVektorEbenePlus(Sensor_RGBVektor* v, IVektor* m, Sensor_RGB* n, double t) {
    return Maske(v, m, [&](double R, double G, double B) { return n->p1 * R + n->p2 * G + n->p3 * B > t; });
}
int ColorCheckerFunktionen001::AVVektorEbeneMinus(Sensor_RGBVektor* v, IVektor* m, Sensor_RGB* n, double t) {
    return Maske(v, m, [&](double R, double G, double B) { return n->p1 * R + n->p2 * G + n->p3 * B < -t; });
}
int ColorCheckerFunktionen001::AVVektorSaettigung(Sensor_RGBVektor* v, IVektor* m, double lo, double hi) {
    return Maske(v, m, [&](double R, double G, double B) {
        const double hoch = std::max({R, G, B}), tief = std::min({R, G, B});
        // The equality test covers black patches, where the quotient would be 0 / 0; grey and
        // black both count as 0. For 200, 150, 100 the result is 0.5.
        const double s = hoch == tief ? 0.0 : (hoch - tief) / hoch;
        // Both limits belong to the accepted range, and a value that is not a number is excluded.
        return !(lo <= s && s <= hi);
    });
}
