/*
 * Turns a finished green plane and the mosaic into red and blue by way of colour differences.
 * Interpolate first runs the green part, then DifferenzStufen works in place on the red and blue
 * planes, and each of its passes relies on the sites the pass before it filled. The formulas for
 * one site sit in inline functions, and the virtual steps are thin wrappers around the same
 * formulas. The exact type of the object decides whether the passes use the inline functions or
 * the virtual steps. The three classes differ only in how a difference is interpolated.
 */
#include "demosaic/BMFarbinterpolationD032.h"

#include "demosaic/DSerieKerne.h"

#include <cstdlib>
#include <initializer_list>
#include <typeinfo>

using dserie::TruncClamp;

namespace {
// A stored 16383 means no difference. For 14-bit data the differences -16383 to 16383 are stored
// as 0 to 32766, so they fit the unsigned planes without being limited.
const long long kOff = BMFarbinterpolationD030::kDifferenzOffset;
}  // namespace

BMFarbinterpolationD030::BMFarbinterpolationD030() {
    // Every pass gets the same border and step size. With glaettungen at 1 the colour sites and
    // then the green sites are interpolated once more after the first fill.
    for (int i = 0; i < kMaxDurchlaeufe; ++i) {
        border[i] = 2;
        pixelsPerStep[i] = 10000;
    }
    glaettungen = 1;
}

BMFarbinterpolationD030::~BMFarbinterpolationD030() = default;

// Limits glaettungen as a side effect, so the loop in DifferenzStufen sees the limited value too.
// That function makes 5 + 2 x glaettungen passes itself; a change in its number of passes has to
// be matched here. A negative glaettungen adds nothing, just as the loop then does not run.
int BMFarbinterpolationD030::DurchlaufZahl() {
    if (glaettungen > 10) glaettungen = 10;
    return Verfeinerungen() + 8 + (glaettungen > 0 ? 2 * glaettungen : 0);
}

// The mosaic and the green plane have different row lengths, hence sm for m and sg for g. The
// green changes o (row) and w (column) are each weighted with the curvature of the other
// direction, so the straighter direction counts more. With o = 10, w = 30, u = 2 and a = 6, D is
// (10 x 6 + 30 x 2) / 8 = 15. A difference of 100 then becomes 85, and one of -10 becomes 0.
inline uint16_t BMFarbinterpolationD030::AnpassungsWert(const uint16_t* m, const uint16_t* g,
                                                        long sm, long sg) const {
    const long long c0 = m[0], g0 = g[0];
    // Refined minus measured green of the two neighbours, per direction,
    // and the curvature of the green.
    const long long o = std::llabs(g[-1] + g[1] - m[-1] - m[1]) >> 1;
    const long long w = std::llabs(g[-sg] + g[sg] - m[-sm] - m[sm]) >> 1;
    const long long u = std::llabs(g[-1] + g[1] - 2 * g0) >> 1;
    const long long a = std::llabs(g[-sg] + g[sg] - 2 * g0) >> 1;
    const long long D =
        a + u != 0 ? std::llabs((o * a + w * u) / (a + u)) : std::llabs((w + o) / 2);
    const long long d = c0 - g0;
    // Toward 0, never across it.
    const long long r = d >= 0 ? (d - D > 0 ? d - D : 0) : (d + D < 0 ? d + D : 0);
    return Gespeichert(r);
}

int BMFarbinterpolationD030::FarbDifferenzAnpassung(const uint16_t* m, const uint16_t* g, int sm,
                                                    int sg) {
    return AnpassungsWert(m, g, sm, sg);
}

// The centre value only sets the weights and does not enter the means itself. Within a direction
// the neighbour closer to the centre gets the larger weight: for c = 10, l = 12 and r = 18, H is
// (18 x 2 + 12 x 8) / 10 = 13. If both neighbours equal the centre the weights are 0, and the
// plain mean avoids the division by zero.
inline uint16_t BMFarbinterpolationD030::ReduktionsWert(const uint16_t* v, long sh,
                                                        long sv) const {
    const long long c = v[0] - kOff, l = v[-sh] - kOff, r = v[sh] - kOff;
    const long long u = v[-sv] - kOff, b = v[sv] - kOff;
    const long long wl = std::llabs(l - c), wr = std::llabs(r - c);
    const long long H = wl + wr != 0 ? (r * wl + l * wr) / (wl + wr) : (l + r) / 2;
    const long long wu = std::llabs(u - c), wb = std::llabs(b - c);
    const long long V = wu + wb != 0 ? (b * wu + u * wb) / (wu + wb) : (u + b) / 2;
    // Each direction is weighted with the curvature of the other. In the example aH is 5; with u =
    // b = 10 the column is straight, aV is 0 and the result is V = 10 alone.
    const long long aH = std::llabs(l + r - 2 * c) / 2;
    const long long aV = std::llabs(u + b - 2 * c) / 2;
    return Gespeichert(aH + aV != 0 ? (H * aV + V * aH) / (aH + aV) : (H + V) / 2);
}

int BMFarbinterpolationD030::FarbDifferenzKruemmungsreduktion(const uint16_t* v, uint16_t* out,
                                                              int sh, int sv) {
    *out = ReduktionsWert(v, sh, sv);
    return 0;
}

// The specialisation has to stand before the first use of InterpolationsWert<0>, which is in
// FarbDifferenzInterpolation below. Differences are divided by the green at their own site and
// scaled back with the centre green, so they follow the brightness.
template <>
inline uint16_t BMFarbinterpolationD030::InterpolationsWert<0>(const uint16_t* d, const uint16_t* g,
                                                        long si, long sj) const {
    const long long g0 = g[0];
    const Nachbarn n = GruenNachbarn(g, static_cast<int>(si), static_cast<int>(sj));
    auto richtung = [&](long s, long long gm, long long gp, float* e, long long* akt) {
        // The distances are used crosswise: the neighbour whose green is closer to the centre gets
        // the larger weight. With g0 = 100, gm = 100 and gp = 120, dm is 0 and only the value at
        // -s counts.
        const long long dm = std::llabs(gm - g0), dp = std::llabs(gp - g0);
        const float rp = static_cast<float>(d[s] - kOff) * Kehrwert(gp);
        const float rm = static_cast<float>(d[-s] - kOff) * Kehrwert(gm);
        *e = dm + dp != 0
                 ? (rp * static_cast<float>(dm) + rm * static_cast<float>(dp)) * Kehrwert(dm + dp)
                 : (rp + rm) * 0.5f;
        *akt = std::llabs(gp - gm) + (std::llabs(gm + gp - 2 * g0) >> 1);
    };
    float ei, ej;
    long long ai, aj;
    richtung(si, n.im, n.ip, &ei, &ai);
    richtung(sj, n.jm, n.jp, &ej, &aj);
    // Each direction is cut to an integer before the two are mixed, again with the activity of the
    // other direction as weight. Without any activity the plain mean is taken.
    const long long Ai = TruncClamp<int>(static_cast<float>(g0) * ei);
    const long long Aj = TruncClamp<int>(static_cast<float>(g0) * ej);
    return Gespeichert(ai + aj != 0 ? TabellenMittel(Ai * aj + ai * Aj, ai + aj) : (Ai + Aj) / 2);
}

// Reads only the green plane, so one result serves red and blue at the same site, provided both
// use the same steps si and sj.
inline BMFarbinterpolationD030::GruenGewichte BMFarbinterpolationD030::Gewichte(
    const uint16_t* g, long si, long sj) {
    const long long g0 = g[0];
    const Nachbarn n = GruenNachbarn(g, static_cast<int>(si), static_cast<int>(sj));
    auto akt = [g0](long long gm, long long gp) {
        return std::llabs(gp - gm) + (std::llabs(gm + gp - 2 * g0) >> 1);
    };
    // Filled by position: the order must match the members of GruenGewichte, since a swap would
    // still compile.
    return {std::llabs(n.im - g0), std::llabs(n.ip - g0), std::llabs(n.jm - g0),
            std::llabs(n.jp - g0), akt(n.im, n.ip),        akt(n.jm, n.jp)};
}

// The differences themselves, weighted means through the table (1) or by
// integer division (2).
template <int Art>
inline uint16_t BMFarbinterpolationD030::DifferenzAus(const uint16_t* d, const GruenGewichte& k,
                                                      long si, long sj) const {
    static_assert(Art == 1 || Art == 2, "ratio form above");
    // Must not be called with a sum of 0; both uses below test for that first. The integer
    // division cuts toward 0.
    auto mittel = [this](long long zaehler, long long summe) -> long long {
        return Art == 1 ? TabellenMittel(zaehler, summe) : zaehler / summe;
    };
    auto richtung = [&](long s, long long dm, long long dp) -> long long {
        // Traced with integer division: vm = 100, vp = 200, dm = 10 and dp = 30 give (200 x 10 +
        // 100 x 30) / 40 = 125. For equal greens the mean is taken from the stored values, where
        // 32766 is twice the offset. The shift rounds down, so a sum of -1 gives -1, while / 2
        // would give 0.
        const long long vm = d[-s] - kOff, vp = d[s] - kOff;
        return dm + dp != 0 ? mittel(vp * dm + vm * dp, dm + dp)
                            : (static_cast<long long>(d[s]) + d[-s] - 32766) >> 1;
    };
    const long long ei = richtung(si, k.dmI, k.dpI);
    const long long ej = richtung(sj, k.dmJ, k.dpJ);
    // The calmer direction gets the larger weight: ei = 125 with aI = 40 and ej = 60 with aJ = 10
    // give (125 x 10 + 40 x 60) / 50 = 73.
    return Gespeichert(k.aI + k.aJ != 0 ? mittel(ei * k.aJ + k.aI * ej, k.aI + k.aJ)
                                        : (ei + ej) / 2);
}

template <int Art>
inline uint16_t BMFarbinterpolationD030::InterpolationsWert(const uint16_t* d, const uint16_t* g,
                                                            long si, long sj) const {
    return DifferenzAus<Art>(d, Gewichte(g, si, sj), si, sj);
}

int BMFarbinterpolationD030::FarbDifferenzInterpolation(uint16_t* d, const uint16_t* g, int si,
                                                        int sj) {
    *d = InterpolationsWert<0>(d, g, si, sj);
    return 0;
}

int BMFarbinterpolationD030::DifferenzenDirekt(uint16_t* d, const uint16_t* g, int si, int sj,
                                               bool tabelle) {
    *d = tabelle ? InterpolationsWert<1>(d, g, si, sj) : InterpolationsWert<2>(d, g, si, sj);
    return 0;
}

// The offset is taken out once, as only c carries it: a stored 16393 on a green of 500 gives 510.
inline uint16_t BMFarbinterpolationD030::Summe(const uint16_t* c, const uint16_t* g) const {
    // Unlike the other final steps the lower bound is 0.
    const long long s = static_cast<long long>(c[0]) + g[0] - kOff;
    return static_cast<uint16_t>(s < 0 ? 0 : (s > obergrenze ? obergrenze : s));
}

int BMFarbinterpolationD030::FarbAddition(uint16_t* c, const uint16_t* g) {
    c[0] = Summe(c, g);
    return 0;
}

// In each cell o is the red site, o + w + 1 the blue site, and o + 1 and o + w are the green
// sites. The order of the passes is fixed, because each one reads differences that an earlier one
// wrote. The planes and sizes are copied once at the start, so they must be set before the call
// and stay unchanged during it.
template <int Art>
void BMFarbinterpolationD030::DifferenzStufen() {
    const long w = outColumns;
    const int n = einSpalten;
    const uint16_t* const e = ein;
    uint16_t* const r = pR;
    const uint16_t* const g = pG;
    uint16_t* const bl = pBl;
    Durchlauf([this, w, n, e, r, g, bl](long m, long o) {
        const long ob = o + w + 1;
        if constexpr (Art < 0) {
            r[o + 1] = static_cast<uint16_t>(FarbDifferenzAnpassung(e + m, g + o, n, outColumns));
            bl[ob + 1] = static_cast<uint16_t>(
                FarbDifferenzAnpassung(e + m + n + 1, g + ob, n, outColumns));
        } else {
            // The difference belongs to site o but is parked one column to the right. That leaves
            // o free for the smoothed value of the next pass.
            r[o + 1] = AnpassungsWert(e + m, g + o, n, w);
            bl[ob + 1] = AnpassungsWert(e + m + n + 1, g + ob, n, w);
        }
    });
    UpdateZeitTabelle("FarbDifferenzAnpassung...");
    Durchlauf([this, w, r, bl](long, long o) {
        const long ob = o + w + 1;
        if constexpr (Art < 0) {
            FarbDifferenzKruemmungsreduktion(r + o + 1, r + o, 2, static_cast<int>(2 * w));
            FarbDifferenzKruemmungsreduktion(bl + ob + 1, bl + ob, 2, static_cast<int>(2 * w));
        } else {
            // Reads the parked values in steps of two columns and two rows and writes one column
            // to the left. No input is overwritten, so every site is smoothed from unsmoothed
            // neighbours. Writing back to o + 1 would mix smoothed and unsmoothed values.
            r[o] = ReduktionsWert(r + o + 1, 2, 2 * w);
            bl[ob] = ReduktionsWert(bl + ob + 1, 2, 2 * w);
        }
    });
    UpdateZeitTabelle("FarbDifferenzKruemmungsreduktion...");
    auto interpoliere = [this](uint16_t* d, const uint16_t* gr, long si, long sj) {
        if constexpr (Art < 0)
            FarbDifferenzInterpolation(d, gr, static_cast<int>(si), static_cast<int>(sj));
        else
            *d = InterpolationsWert<Art>(d, gr, si, sj);
    };
    Durchlauf([w, r, g, bl, &interpoliere](long, long o) {
        const long ob = o + w + 1;
        // The steps w - 1 and w + 1 are the two diagonals. The four diagonal neighbours of a blue
        // site are red sites, and the other way round, so all inputs come from the smoothing pass.
        interpoliere(r + ob, g + ob, w - 1, w + 1);
        interpoliere(bl + o, g + o, w - 1, w + 1);
    });
    UpdateZeitTabelle("FarbDifferenzInterpolation...");
    // Both differences at two sites of each cell from their four
    // neighbours along the row and the column. Each colour reads only its
    // own plane, so the two may share what they take from the green.
    auto beide = [this, r, g, bl, &interpoliere](long x, long w) {
        // Only the forms on the differences themselves can share the green weights; the ratio form
        // and the virtual route do each colour separately.
        if constexpr (Art == 1 || Art == 2) {
            const GruenGewichte k = Gewichte(g + x, 1, w);
            r[x] = DifferenzAus<Art>(r + x, k, 1, w);
            bl[x] = DifferenzAus<Art>(bl + x, k, 1, w);
        } else {
            interpoliere(r + x, g + x, 1, w);
            interpoliere(bl + x, g + x, 1, w);
        }
    };
    auto anStellen = [this, w, &beide](const char* label, long d1, long d2) {
        Durchlauf([w, d1, d2, &beide](long, long o) {
            beide(o + d1, w);
            beide(o + d2, w);
        });
        UpdateZeitTabelle(label);
    };
    // The neighbours of a green site along row and column are red and blue sites, where both
    // differences are now present. This also replaces the parked values, which lie on green sites.
    anStellen("FarbDifferenzInterpolation Gruen...", w, 1);
    for (int i = 0; i < glaettungen; ++i) {
        // Replaces the differences at the red and blue sites, the measured ones included, by
        // values from the four green sites around them. Each pass writes one half of the
        // checkerboard and reads the other, so working in place is sound.
        anStellen("FarbDifferenzInterpolation Farbe...", 0, w + 1);
        anStellen("FarbDifferenzInterpolation Gruen...", w, 1);
    }
    // Must come last and run once per site: afterwards the planes hold colours without the offset,
    // which no difference step could read.
    Durchlauf([this, w, r, g, bl](long, long o) {
        for (long x : {o, o + 1, o + w, o + w + 1}) {
            if constexpr (Art < 0) {
                FarbAddition(r + x, g + x);
                FarbAddition(bl + x, g + x);
            } else {
                r[x] = Summe(r + x, g + x);
                bl[x] = Summe(bl + x, g + x);
            }
        }
    });
    UpdateZeitTabelle("FarbAddition...");
}

int BMFarbinterpolationD030::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        // The green part has to be complete first, since every difference is formed against pG and
        // later weighted with it.
        GruenTeil(Verfeinerungen(), pBl);
        // Only an object of exactly one of the three classes has the steps
        // written here; any other may have replaced one.
        const std::type_info& t = typeid(*this);
        // typeid gives the dynamic type here. A class derived from D032 therefore does not match
        // and takes the virtual route, so its overridden steps are called.
        if (t == typeid(BMFarbinterpolationD032))
            DifferenzStufen<2>();
        else if (t == typeid(BMFarbinterpolationD031))
            DifferenzStufen<1>();
        else if (t == typeid(BMFarbinterpolationD030))
            DifferenzStufen<0>();
        else
            DifferenzStufen<-1>();
    });
}

// ---------------------------------------------------------------------------

BMFarbinterpolationD031::BMFarbinterpolationD031() = default;
BMFarbinterpolationD031::~BMFarbinterpolationD031() = default;

int BMFarbinterpolationD031::FarbDifferenzInterpolation(uint16_t* d, const uint16_t* g, int si,
                                                        int sj) {
    return DifferenzenDirekt(d, g, si, sj, true);
}

// ---------------------------------------------------------------------------

BMFarbinterpolationD032::BMFarbinterpolationD032() = default;
BMFarbinterpolationD032::~BMFarbinterpolationD032() = default;

int BMFarbinterpolationD032::FarbDifferenzInterpolation(uint16_t* d, const uint16_t* g, int si,
                                                        int sj) {
    return DifferenzenDirekt(d, g, si, sj, false);
}
