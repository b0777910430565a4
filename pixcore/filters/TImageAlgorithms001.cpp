/*
 * Computes single diffusion steps that pull a pixel towards its neighbours while limiting the
 * influence of large differences. The public steps are thin wrappers that choose arithmetic,
 * neighbourhood and horizontal spacing for a few shared workers. A worker checks the buffers,
 * falls back to a plain copy where no step is defined, and derives its thresholds; then Nachbarn
 * or NaechsteGruene walks the plane and passes centre and partner values to the worker's lambda.
 * The table steps take strength and threshold from a table, so InitADLUT has to fill it beforehand
 * with matching type, distance and scale. No state is kept between calls.
 */
#include "filters/TImageAlgorithms001.h"

#include "core/Numerik.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace TImageAlgorithms001 {
namespace {

constexpr int kTabelle = 65536;
constexpr int64_t kGrenze = 16383;
const double kWurzel2 = std::sqrt(2.0);

// Row rule near the top and bottom border: the partner stays in the
// pixel's own row (centre rule) or moves to row 0 / row H - 2 (clamp rule).
enum class Regel { Mitte, Klemme };

// l is the row pitch in elements, not bytes, and may exceed w; pixels are addressed as row * l +
// column.
struct Ebene {
    int w, h, l;
};

// A geometry the steps can work on: both images alike, rows long enough.
bool Passend(const TImage* s, const TImage* d) {
    return s && d && s->width == d->width && s->height == d->height && s->lineLength == d->lineLength &&
           s->lineLength >= static_cast<int>(s->width) && s->planes >= 1 && d->planes >= 1;
}

Ebene Von(const TImage* s) { return {static_cast<int>(s->width), static_cast<int>(s->height), s->lineLength}; }

// Partner offsets beyond the plane behave like offsets of the plane's size
// (every pixel is then near the border), so they are held there.
int Versatz(unsigned c, int faktor, const Ebene& e) {
    // The product is formed in 64 bits so that a huge c cannot wrap. In a 100 x 80 plane c = 500
    // is held at 101, which still sends every pixel to the border rule.
    const int64_t v = static_cast<int64_t>(c) * faktor;
    return static_cast<int>(std::min<int64_t>(v, std::max(e.w, e.h) + 1));
}

int Links(int j, int h) { return j < h ? 0 : j - h; }
// Near the right border the partner is column w - 2, which needs w >= 2. With w = 100 and h = 3,
// columns 97 to 99 use column 98, so column 98 is its own partner there and adds nothing.
int Rechts(int j, int h, int w) { return j >= w - h ? w - 2 : j + h; }
// Under Mitte the vertical partner near the border is the pixel itself, so its difference is 0,
// and the diagonal partners turn into horizontal ones in the same row.
int Oben(int i, int v, Regel r) { return i < v ? (r == Regel::Mitte ? i : 0) : i - v; }
int Unten(int i, int v, int hh, Regel r) { return i >= hh - v ? (r == Regel::Mitte ? i : hh - 2) : i + v; }

template <class T>
void Kopie(const T* q, T* z, const Ebene& e) {
    // Copies whole rows including the padding beyond w, whereas the pixel walks write just the
    // first w elements of a row.
    if (q && z && q != z) std::memcpy(z, q, static_cast<size_t>(e.l) * e.h * sizeof(T));
}

// The partners of every pixel: straight (left, right, up, down) at
// horizontal offset h and vertical offset v, diagonal combining one
// horizontal and one vertical offset; each axis replaced near the border on
// its own. `neu` gets the centre and the partner values and returns the new
// value.
template <class T, class F>
void Nachbarn(const T* q, T* z, const Ebene& e, int h, int v, Regel regel, F&& neu) {
    // Source and destination must not overlap: rows above i have already been written when row i
    // reads its upper partners, and the step would mix old and new values.
    for (int i = 0; i < e.h; ++i) {
        const int u = Oben(i, v, regel), d = Unten(i, v, e.h, regel);
        const T* zeile = q + static_cast<long>(i) * e.l;
        const T* oben = q + static_cast<long>(u) * e.l;
        const T* unten = q + static_cast<long>(d) * e.l;
        T* ziel = z + static_cast<long>(i) * e.l;
        for (int j = 0; j < e.w; ++j) {
            const int l = Links(j, h), r = Rechts(j, h, e.w);
            const T gerade[4] = {zeile[l], zeile[r], oben[j], unten[j]};
            const T diagonal[4] = {oben[l], oben[r], unten[l], unten[r]};
            ziel[j] = neu(zeile[j], gerade, diagonal);
        }
    }
}

// The four nearest greens in a packed green plane: left and right packed
// neighbours, and columns +-1 of the row above (greens of mosaic row 2m) or
// below (greens of row 2m+1). `geradeOben`: the even packed columns hold
// the greens of mosaic row 2m.
template <class T, class F>
void NaechsteGruene(const T* q, T* z, const Ebene& e, bool geradeOben, F&& neu) {
    for (int i = 0; i < e.h; ++i) {
        const T* zeile = q + static_cast<long>(i) * e.l;
        const T* oben = q + static_cast<long>(Oben(i, 1, Regel::Klemme)) * e.l;
        const T* unten = q + static_cast<long>(Unten(i, 1, e.h, Regel::Klemme)) * e.l;
        T* ziel = z + static_cast<long>(i) * e.l;
        for (int j = 0; j < e.w; ++j) {
            const int l = Links(j, 1), r = Rechts(j, 1, e.w);
            // The packed column's parity decides which mosaic row a green belongs to. With
            // geradeOben set, column 4 looks to the row above and column 5 to the row below. In
            // row 0 the upper row is replaced by row 0 itself, so left and right neighbours count
            // twice.
            const bool nachOben = ((j & 1) == 0) == geradeOben;
            const T* nachbar = nachOben ? oben : unten;
            const T partner[4] = {zeile[l], zeile[r], nachbar[l], nachbar[r]};
            ziel[j] = neu(zeile[j], partner);
        }
    }
}

enum class Art { Vier, Acht, Diagonal };

// ---- floating point ----

double Fluss(double d, double t, double innen, double K) {
    // Small differences pass in proportion; beyond t just the sign counts and the size is held at
    // K, so a strong edge has a bounded pull. With K = 20, t = 10 and innen = 1, a difference of 8
    // gives 8 and one of -300 gives -20.
    if (std::fabs(d) <= t) return innen * d;
    return d > 0 ? K : -K;
}

bool DoubleBereit(const TImage* s, const TImage* d) { return Passend(s, d) && s->twin && d->twin; }

// Nothing defined for this step: the source goes through unchanged.
bool Undefiniert(const Ebene& e, unsigned c, double K) { return e.w < 2 || e.h < 2 || c == 0 || !(K > 0); }

void DoubleSchritt(TImage* src, TImage* dst, double lambda, double K, unsigned c, Art art, int hFaktor) {
    if (!DoubleBereit(src, dst)) return;
    const Ebene e = Von(src);
    // Has to come before the thresholds, which divide by c. The test !(K > 0) also sends a NaN to
    // the copy.
    if (Undefiniert(e, c, K)) return Kopie(src->twin, dst->twin, e);
    // Thresholds shrink with the partner distance, and diagonal partners are sqrt(2) further away:
    // K = 20 and c = 2 give 5 straight and about 3.54 diagonal.
    const double ts = K / (2.0 * c);
    const double td = K / (2.0 * c * kWurzel2);
    // Packed green rows hold two greens per cell, so hFaktor 2 doubles the horizontal offset
    // alone: c = 3 gives h = 6 and v = 3.
    const int h = Versatz(c, hFaktor, e), v = Versatz(c, 1, e);
    const Regel regel = Regel::Mitte;
    switch (art) {
        case Art::Vier:
            Nachbarn(src->twin, dst->twin, e, h, v, regel, [&](double x, const double* g, const double*) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += Fluss(g[k] - x, ts, 1.0, K);
                return x + lambda * s;
            });
            break;
        case Art::Acht:
            Nachbarn(src->twin, dst->twin, e, h, v, hFaktor == 2 ? Regel::Klemme : regel,
                     [&](double x, const double* g, const double* d) {
                         double s = 0;
                         for (int k = 0; k < 4; ++k) s += Fluss(g[k] - x, ts, 1.0, K);
                         // The slope sqrt(2) cancels the smaller threshold: a difference of td
                         // yields K / (2c), the same flux as a straight difference of ts.
                         for (int k = 0; k < 4; ++k) s += Fluss(d[k] - x, td, kWurzel2, K);
                         // Eight partners contribute instead of four, hence half of lambda.
                         return x + lambda / 2 * s;
                     });
            break;
        case Art::Diagonal:
            Nachbarn(src->twin, dst->twin, e, h, v, regel, [&](double x, const double*, const double* d) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += Fluss(d[k] - x, td, 1.0, K);
                return x + lambda * s;
            });
            break;
    }
}

void DoubleGruen4(TImage* src, TImage* dst, double lambda, double K, bool geradeOben) {
    if (!DoubleBereit(src, dst)) return;
    const Ebene e = Von(src);
    if (Undefiniert(e, 1, K)) return Kopie(src->twin, dst->twin, e);
    // The nearest greens lie at half the diagonal distance of the c = 1 colour-plane step, so the
    // threshold is twice as large: about 14.1 for K = 20.
    const double t = K / kWurzel2;
    NaechsteGruene(src->twin, dst->twin, e, geradeOben, [&](double x, const double* p) {
        double s = 0;
        for (int k = 0; k < 4; ++k) s += Fluss(p[k] - x, t, 1.0, K);
        return x + lambda * s;
    });
}

// ---- integer and table ----

bool DatenBereit(const TImage* s, const TImage* d) { return Passend(s, d) && s->data && d->data; }

// Clamps in 64 bits before narrowing; otherwise a negative result would wrap to a large grey
// value.
uint16_t Neu(int64_t alt, int64_t zuwachs) { return static_cast<uint16_t>(pixcore::Clamp<int64_t>(alt + zuwachs, 0, kGrenze)); }

int Faktor(double lambda, double skala) { return pixcore::TruncClamp<int>(lambda * skala + 0.5); }

// Regel of the integer and table steps: the 4-straight and 4-diagonal steps
// clamp, the 8-neighbour colour-plane steps keep the centre row, the packed
// green steps clamp.
Regel IntRegel(Art art, int hFaktor) { return art == Art::Acht && hFaktor == 1 ? Regel::Mitte : Regel::Klemme; }

void IntSchritt(TImage* src, TImage* dst, double lambda, double K, unsigned c, Art art, int hFaktor) {
    if (!DatenBereit(src, dst)) return;
    const Ebene e = Von(src);
    if (Undefiniert(e, c, K)) return Kopie(src->data, dst->data, e);
    const double kc = K / c;
    const int64_t X = pixcore::TruncClamp<int>(kc * kc);
    // L8 is half of lambda on the same 256 scale, to balance the eight partners. Both are rounded:
    // lambda = 0.2 gives 51 and 26.
    const int64_t L4 = Faktor(lambda, 256), L8 = Faktor(lambda, 128);
    // Squares are compared to avoid a root: X / 4 stands for K / (2c), X / 8 for that divided by
    // sqrt(2). K = 20 and c = 1 give 100 and 50, so straight differences up to 10 and diagonal
    // ones up to 7 count; larger ones add nothing.
    const int64_t tGerade = X >> 2, tDiagonal = X >> 3;
    const int h = Versatz(c, hFaktor, e), v = Versatz(c, 1, e);
    auto innen = [](int64_t d, int64_t t) { return d * d <= t; };
    Nachbarn(src->data, dst->data, e, h, v, IntRegel(art, hFaktor),
             [&](uint16_t x, const uint16_t* g, const uint16_t* dg) {
                 int64_t s = 0;
                 if (art != Art::Diagonal)
                     for (int k = 0; k < 4; ++k) {
                         const int64_t d = int64_t{g[k]} - x;
                         if (innen(d, tGerade)) s += d;
                     }
                 if (art == Art::Acht)
                     for (int k = 0; k < 4; ++k) {
                         const int64_t d = int64_t{dg[k]} - x;
                         // 3/2 approximates sqrt(2). The shift rounds down, so 5 becomes 7 and -5
                         // becomes -8.
                         if (innen(d, tDiagonal)) s += (3 * d) >> 1;
                     }
                 if (art == Art::Diagonal)
                     for (int k = 0; k < 4; ++k) {
                         const int64_t d = int64_t{dg[k]} - x;
                         if (innen(d, tDiagonal)) s += d;
                     }
                 const int64_t L = art == Art::Acht ? L8 : L4;
                 // Adding 128 rounds to the nearest grey level, with halves going up: for L = 64 a
                 // sum of 10 gives 3 and a sum of -10 gives -2.
                 return Neu(x, (s * L + 128) >> 8);
             });
}

void IntGruen4(TImage* src, TImage* dst, double lambda, double K, bool geradeOben) {
    if (!DatenBereit(src, dst)) return;
    const Ebene e = Von(src);
    if (Undefiniert(e, 1, K)) return Kopie(src->data, dst->data, e);
    // Integer form of the K / sqrt(2) threshold in DoubleGruen4: K = 20 gives 200, so a difference
    // of 14 counts and 15 does not.
    const int64_t t = int64_t{pixcore::TruncClamp<int>(K * K)} >> 1;
    const int64_t L4 = Faktor(lambda, 256);
    NaechsteGruene(src->data, dst->data, e, geradeOben, [&](uint16_t x, const uint16_t* p) {
        int64_t s = 0;
        for (int k = 0; k < 4; ++k) {
            const int64_t d = int64_t{p[k]} - x;
            if (d * d <= t) s += d;
        }
        return Neu(x, (s * L4 + 128) >> 8);
    });
}

int Eintrag(const int* tabelle, uint16_t partner, uint16_t x) {
    // The cast maps a negative difference to the upper half of the table: 100 - 103 reads entry
    // 65533, which Tabelle filled for -3. Differences must fit into 16 signed bits, as those of
    // 14-bit data do; larger ones would read an entry of the opposite sign.
    return tabelle[static_cast<uint16_t>(partner - x)];
}

void TabellenSchritt(TImage* src, TImage* dst, const std::vector<int>* lut, unsigned c, Art art, int hFaktor) {
    if (!DatenBereit(src, dst)) return;
    const Ebene e = Von(src);
    // Eight neighbours need the straight table followed by the diagonal one. The other kinds read
    // a single table from the start, so a diagonal step relies on the caller having built it as
    // TNB4Diagonal.
    const size_t noetig = art == Art::Acht ? 2 * kTabelle : kTabelle;
    if (e.w < 2 || e.h < 2 || c == 0 || !lut || lut->size() < noetig) return Kopie(src->data, dst->data, e);
    const int* gerade = lut->data();
    const int* diagonal = lut->data() + (art == Art::Acht ? kTabelle : 0);
    const int h = Versatz(c, hFaktor, e), v = Versatz(c, 1, e);
    Nachbarn(src->data, dst->data, e, h, v, IntRegel(art, hFaktor),
             [&](uint16_t x, const uint16_t* g, const uint16_t* dg) {
                 int64_t s = 0;
                 if (art != Art::Diagonal)
                     for (int k = 0; k < 4; ++k) s += Eintrag(gerade, g[k], x);
                 if (art != Art::Vier)
                     for (int k = 0; k < 4; ++k) s += Eintrag(diagonal, dg[k], x);
                 // Entries count 65536 per grey level; half of that is added for rounding, so a
                 // sum of 98304 (1.5 levels) adds 2.
                 return Neu(x, (s + 32768) >> 16);
             });
}

void TabellenGruen4(TImage* src, TImage* dst, const std::vector<int>* lut, bool geradeOben) {
    if (!DatenBereit(src, dst)) return;
    const Ebene e = Von(src);
    if (e.w < 2 || e.h < 2 || !lut || lut->size() < static_cast<size_t>(kTabelle))
        return Kopie(src->data, dst->data, e);
    const int* t = lut->data();
    NaechsteGruene(src->data, dst->data, e, geradeOben, [&](uint16_t x, const uint16_t* p) {
        int64_t s = 0;
        for (int k = 0; k < 4; ++k) s += Eintrag(t, p[k], x);
        return Neu(x, (s + 32768) >> 16);
    });
}

// One 65536-entry table: entry (uint16)i for every difference i.
void Tabelle(int* ziel, double F, double K, int q) {
    for (int i = -32768; i <= 32767; ++i) {
        // Proportional up to q, constant beyond. With lambda = 0.25, K = 20 and s = 1, F is 16384
        // and q is 10: difference 5 gives 163840 (2.5 levels), and from 10 upwards the entry stays
        // at 327680 (5 levels).
        const double wert = std::abs(i) <= q ? 2 * F * i : F * K * (i > 0 ? 1 : (i < 0 ? -1 : 0));
        ziel[static_cast<uint16_t>(i)] = pixcore::TruncClamp<int>(wert + 0.5);
    }
}

}  // namespace

// ---- colour plane ----

void ADDenoiseStep_4NRBDouble(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    DoubleSchritt(s, d, lambda, K, c, Art::Vier, 1);
}
void ADDenoiseStep_8NRBDouble(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    DoubleSchritt(s, d, lambda, K, c, Art::Acht, 1);
}
void ADDenoiseStep_42NRBDouble(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    DoubleSchritt(s, d, lambda, K, c, Art::Diagonal, 1);
}
void ADDenoiseStep_4NRBOptStep(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    IntSchritt(s, d, lambda, K, c, Art::Vier, 1);
}
void ADDenoiseStep_8NRBOptStep(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    IntSchritt(s, d, lambda, K, c, Art::Acht, 1);
}
void ADDenoiseStep_42NRBOptStep(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    IntSchritt(s, d, lambda, K, c, Art::Diagonal, 1);
}
// The double is ignored, because strength and threshold are already contained in the table; c sets
// the partner distance and has to match the step the table was built for.
void ADDenoiseStep_4NRBOptStepLUT(TImage* s, TImage* d, double, std::vector<int>* lut, unsigned c) {
    TabellenSchritt(s, d, lut, c, Art::Vier, 1);
}
void ADDenoiseStep_8NRBOptStepLUT(TImage* s, TImage* d, double, std::vector<int>* lut, unsigned c) {
    TabellenSchritt(s, d, lut, c, Art::Acht, 1);
}
void ADDenoiseStep_42NRBOptStepLUT(TImage* s, TImage* d, double, std::vector<int>* lut, unsigned c) {
    TabellenSchritt(s, d, lut, c, Art::Diagonal, 1);
}

// ---- packed green plane ----

void ADDenoiseStep_8NGDouble(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    DoubleSchritt(s, d, lambda, K, c, Art::Acht, 2);
}
void ADDenoiseStep_8NGOptStep(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    IntSchritt(s, d, lambda, K, c, Art::Acht, 2);
}
void ADDenoiseStep_8NGOptStepLUT(TImage* s, TImage* d, double, std::vector<int>* lut, unsigned c) {
    TabellenSchritt(s, d, lut, c, Art::Acht, 2);
}
// The last argument is ignored, as the nearest greens have a fixed distance. Passing false makes
// even packed columns look down and odd ones look up.
void ADDenoiseStep_4NGDouble1(TImage* s, TImage* d, double lambda, double K, unsigned) {
    DoubleGruen4(s, d, lambda, K, false);
}
void ADDenoiseStep_4NGDouble2(TImage* s, TImage* d, double lambda, double K, unsigned) {
    DoubleGruen4(s, d, lambda, K, true);
}
void ADDenoiseStep_42NGOptStep1(TImage* s, TImage* d, double lambda, double K, unsigned) {
    IntGruen4(s, d, lambda, K, false);
}
void ADDenoiseStep_42NGOptStep2(TImage* s, TImage* d, double lambda, double K, unsigned) {
    IntGruen4(s, d, lambda, K, true);
}
void ADDenoiseStep_42NGOptStep1LUT(TImage* s, TImage* d, double, std::vector<int>* lut, unsigned) {
    TabellenGruen4(s, d, lut, false);
}
void ADDenoiseStep_42NGOptStep2LUT(TImage* s, TImage* d, double, std::vector<int>* lut, unsigned) {
    TabellenGruen4(s, d, lut, true);
}

// ---- full resolution ----

void ADDenoiseStep_4NDouble(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    // Doubling K doubles the threshold: K = 20 and c = 1 reach up to a difference of 20 instead of
    // 10.
    ADDenoiseStep_4NRBDouble(s, d, lambda, 2 * K, c);
}
void ADDenoiseStep_8NDouble(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    ADDenoiseStep_8NRBDouble(s, d, lambda, 2 * K, c);
}
void ADDenoiseStep_42NDouble(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    ADDenoiseStep_42NRBDouble(s, d, lambda, 2 * K, c);
}
void ADDenoiseStep_4NOptStep(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    ADDenoiseStep_4NRBOptStep(s, d, lambda, 2 * K, c);
}
void ADDenoiseStep_8NOptStep(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    ADDenoiseStep_8NRBOptStep(s, d, lambda, 2 * K, c);
}
void ADDenoiseStep_42NOptStep(TImage* s, TImage* d, double lambda, double K, unsigned c) {
    ADDenoiseStep_42NRBOptStep(s, d, lambda, 2 * K, c);
}
// K is passed on but has no effect, so the wider threshold must come from the table: a scale of
// 0.5 with step 1 gives q = 20 for K = 20.
void ADDenoiseStep_4NOptStepLUT(TImage* s, TImage* d, double K, std::vector<int>* lut, unsigned c) {
    ADDenoiseStep_4NRBOptStepLUT(s, d, K, lut, c);
}
void ADDenoiseStep_8NOptStepLUT(TImage* s, TImage* d, double K, std::vector<int>* lut, unsigned c) {
    ADDenoiseStep_8NRBOptStepLUT(s, d, K, lut, c);
}
void ADDenoiseStep_42NOptStepLUT(TImage* s, TImage* d, double K, std::vector<int>* lut, unsigned c) {
    ADDenoiseStep_42NRBOptStepLUT(s, d, K, lut, c);
}

// ---- tables ----

// Entries are placed by their difference directly: entry 0 is the flux of
// difference 0 whatever the other entries round to.
void InitADLUT(std::vector<int>* lut, double lambda, double K, TNBTyp type, int step, double scale) {
    if (!lut) return;
    double s = step * scale;
    size_t groesse = kTabelle;
    if (type == TNB8) {
        lambda /= 2;
        groesse = 2 * kTabelle;
    } else if (type == TNB4Diagonal) {
        s *= kWurzel2;
    }
    // Clears old entries and sets the size before the distance is tested, so for s <= 0 or NaN the
    // table is all zeros and a step using it adds nothing. The call may reallocate, which
    // invalidates pointers taken from the vector earlier.
    lut->assign(groesse, 0);
    if (!(s > 0)) return;
    const double l = lambda * 65536;
    Tabelle(lut->data(), l / s, K, pixcore::TruncClamp<int>(K / (2 * s) + 0.5));
    // The second half serves partners sqrt(2) further away, so both strength and threshold shrink:
    // for K = 20 and s = 1, q is 7 here against 10 in the straight table.
    if (type == TNB8)
        Tabelle(lut->data() + kTabelle, l / (kWurzel2 * s), K, pixcore::TruncClamp<int>(K / (2 * kWurzel2 * s) + 0.5));
}

}  // namespace TImageAlgorithms001
