#include "demosaic/BMFarbinterpolationD030bisD032.h"

#include "demosaic/DSerieKerne.h"
#include "core/Vektorpfad.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <typeinfo>

using dserie::TruncClamp;
using dserie::Nach;
using dserie::Vor;

namespace {
const long long kOff = BMFarbinterpolationD030::kDifferenzOffset;
// Sites per block of the row loops.
constexpr int kZeilenBlock = 256;

// Sites per vector of the widest copy (512 bits of 16-bit samples); the
// narrower copies' widths divide it.
constexpr int kVektorStellen = 32;

// Runs block(start, k) over a row of `zellen` sites in blocks of
// kZeilenBlock; the last, shorter one is lengthened to whole vectors and
// laid back to end at the row's end, over a few sites of the one before,
// so that the row never ends in the scalar remainder of a vector loop.
// Only for passes whose sites read no sample the pass writes: a site formed
// twice then gets the same value both times.
template <class F>
inline void Bloecke(int zellen, F&& block) {
    for (int start = 0; start < zellen; start += kZeilenBlock) {
        const int rest = zellen - start;
        if (rest >= kZeilenBlock) {
            block(start, kZeilenBlock);
        } else {
            const int k = std::min(zellen, (rest + kVektorStellen - 1) / kVektorStellen * kVektorStellen);
            block(zellen - k, k);
        }
    }
}

// Weighted mean (x1 y1 + x2 y2) / b of two whole numbers, for |xk| < 2^16,
// 0 <= yk < 2^17 and b = y1 + y2 >= 1, truncated toward zero as the
// integer division does (gegenNull 1) or rounded down (gegenNull 0), with
// anteil = y1 x (1 / b) in float. Eight lanes of float and int32 per AVX2
// vector instead of four of double.
// The mean is x2 + t with t = (x1 - x2) y1 / b, |t| <= |x1 - x2| < 2^17. In
// float, (x1 - x2) x anteil is t within three roundings of 2^-24 of |t|,
// so within 0.024; moved up by 2^18 - 1/2 (a rounding of at most 2^-6,
// the sum lying below 2^19) it is positive and within 0.04 of t + 2^18 -
// 1/2, so its truncation less 2^18 is floor(t) or one below. The remainder
// (x1 - x2) y1 - c b = b (t - c) of that whole number c then lies in
// 0 .. 2b - 1 < 2^19: formed modulo 2^32 in unsigned arithmetic it is
// exact in int32 and sets c to floor(t), and x2 + floor(t) is the mean
// rounded down, with the same remainder. Any contraction of the float
// steps only narrows the estimate.
PIXCORE_KERN inline int32_t Mittel(int32_t x1, int32_t x2, int32_t y1, int32_t b, float anteil, int32_t gegenNull) {
    constexpr int32_t kHub = 1 << 18;
    const int32_t d = x1 - x2;
    const int32_t c =
        static_cast<int32_t>(static_cast<float>(d) * anteil + (static_cast<float>(kHub) - 0.5f)) - kHub;
    const int32_t rest = static_cast<int32_t>(static_cast<uint32_t>(d) * static_cast<uint32_t>(y1) -
                                              static_cast<uint32_t>(c) * static_cast<uint32_t>(b));
    // To the floor quotient, whose remainder is rest, less b where c was one
    // below, then toward zero.
    const int32_t ueber = rest >= b;
    const int32_t q = x2 + c + ueber;
    return q + ((q < 0) & (rest != (b & -ueber)) & gegenNull);
}

// The weights (u, v) of a mean as Mittel takes them: the first weight, the
// divisor and the share u / (u + v). Where both are 0 the mean of the two
// values is meant, which the weights 1 and 1 give (rounded as Mittel is
// told to); `leer` marks it.
struct Gewicht {
    int32_t y, teiler, leer;
    float anteil;
};
PIXCORE_KERN inline Gewicht Gewichtung(int32_t u, int32_t v) {
    const int32_t leer = (u | v) == 0;
    const int32_t y = u | leer, t = y + (v | leer);
    return {y, t, leer, static_cast<float>(y) * (1.0f / static_cast<float>(t))};
}

// Stored difference: d + offset held in 0 .. 0xffff, as Gespeichert does.
PIXCORE_KERN inline int32_t GespeichertZeile(int32_t d) {
    return std::min(std::max(d + static_cast<int32_t>(kOff), 0), 0xffff);
}

// D032's interpolation of the differences at n sites two samples apart
// (neighbours at steps si and sj): DifferenzAus<2> with Gewichte, as loops
// without branches over restrict-qualified planes, once per instruction
// set. The sites of a pass read only sites of the other kind, so computing
// a row apart from storing it changes nothing.
//
// Ranges: greens and stored differences are 16-bit, the differences minus
// the offset lie in [-16383, 49152], distances below 2^16, activities below
// 2^17 and their sums below 2^18; every quotient is a weighted mean of two
// differences (Mittel's ranges).
//
// What the green gives a block of sites is formed once, in GewichteZeile,
// for both colours: a single loop over both holds more values than the
// vector registers and spills them on every site, while split every loop
// keeps its values in registers and is of 32-bit lanes only. Per mean the
// weight y1, the divisor and the share y1 / b (one float division per
// divisor), and whether the mean is truncated toward zero. Where both
// weights of a mean are 0 the mean of the two values is taken instead: the
// weights 1 and 1 give it, rounded down for the directions, as the
// arithmetic shift does, and toward zero for the last mean, as / 2 does.
struct GruenBlock {
    int32_t yI[kZeilenBlock], bI[kZeilenBlock], nI[kZeilenBlock];
    int32_t yJ[kZeilenBlock], bJ[kZeilenBlock], nJ[kZeilenBlock];
    int32_t yA[kZeilenBlock], bA[kZeilenBlock];
    float fI[kZeilenBlock], fJ[kZeilenBlock], fA[kZeilenBlock];
};

// The weights of the green at n sites two samples apart, into b.
PIXCORE_KERN inline void GewichteZeile(const uint16_t* __restrict g, GruenBlock* __restrict b, int n, long si,
                                       long sj) {
    auto eins = [](int32_t v) PIXCORE_KERN { return std::max(v, 1); };
    for (int j = 0; j < n; ++j) {
        const uint16_t* const gx = g + 2L * j;
        const int32_t g0 = Vor(gx, 0);
        const int32_t im = eins(Vor(gx, si)), ip = eins(Nach(gx, si)), jm = eins(Vor(gx, sj)), jp = eins(Nach(gx, sj));
        // The directions weight the value beyond the nearer neighbour with
        // the distance to the other one.
        const Gewicht kI = Gewichtung(std::abs(im - g0), std::abs(ip - g0));
        const Gewicht kJ = Gewichtung(std::abs(jm - g0), std::abs(jp - g0));
        const int32_t aI = std::abs(ip - im) + (std::abs(im + ip - 2 * g0) >> 1);
        const int32_t aJ = std::abs(jp - jm) + (std::abs(jm + jp - 2 * g0) >> 1);
        const Gewicht kA = Gewichtung(aJ, aI);
        b->yI[j] = kI.y;
        b->bI[j] = kI.teiler;
        b->nI[j] = 1 - kI.leer;
        b->fI[j] = kI.anteil;
        b->yJ[j] = kJ.y;
        b->bJ[j] = kJ.teiler;
        b->nJ[j] = 1 - kJ.leer;
        b->fJ[j] = kJ.anteil;
        b->yA[j] = kA.y;
        b->bA[j] = kA.teiler;
        b->fA[j] = kA.anteil;
    }
}

// The interpolated stored difference of plane d at the n sites of b, to
// neu[j].
PIXCORE_KERN inline void DifferenzenZeile(const uint16_t* __restrict d, const GruenBlock* __restrict b,
                                         int32_t* __restrict neu, int n, long si, long sj) {
    const int32_t off = static_cast<int32_t>(kOff);
    for (int j = 0; j < n; ++j) {
        const uint16_t* const dx = d + 2L * j;
        const int32_t mI = Vor(dx, si) - off, pI = Nach(dx, si) - off;
        const int32_t mJ = Vor(dx, sj) - off, pJ = Nach(dx, sj) - off;
        const int32_t ei = Mittel(pI, mI, b->yI[j], b->bI[j], b->fI[j], b->nI[j]);
        const int32_t ej = Mittel(pJ, mJ, b->yJ[j], b->bJ[j], b->fJ[j], b->nJ[j]);
        const int32_t e = Mittel(ei, ej, b->yA[j], b->bA[j], b->fA[j], 1);
        neu[j] = GespeichertZeile(e);
    }
}

// Stores k values to every second sample from z[0] on, as the plain loop
// z[2j] = neu[j] does. Each value goes in together with the other sample
// of its cell (after it when vorn, before it otherwise), which keeps its
// value: that sample is never one of the k, so the pair store changes
// nothing else, and unlike the plain loop it vectorises, as a 32-bit word
// without gaps (see dserie::Vor). Values held as int32 (0 .. 0xffff) keep
// the loop in 32-bit lanes.
template <bool kVorn>
PIXCORE_KERN inline void JedesZweiteZeile(const int32_t* __restrict neu, uint16_t* __restrict z, int k) {
    uint16_t* const p = kVorn ? z : z - 1;
    for (int j = 0; j < k; ++j) {
        uint32_t paar;
        std::memcpy(&paar, p + 2L * j, sizeof paar);
        const uint32_t v = static_cast<uint32_t>(neu[j]);
        paar = kVorn ? (paar & 0xffff0000u) | v : (paar & 0xffffu) | (v << 16);
        std::memcpy(p + 2L * j, &paar, sizeof paar);
    }
}

// The same for a site at an even (vorn) or odd column of its cell.
PIXCORE_KERN inline void JedesZweite(const int32_t* neu, uint16_t* z, int k, bool vorn) {
    if (vorn)
        JedesZweiteZeile<true>(neu, z, k);
    else
        JedesZweiteZeile<false>(neu, z, k);
}

// (x1 y1 + x2 y2) / (y1 + y2) as the integer division gives it, and
// (x1 + x2) / 2 where both weights are 0.
PIXCORE_KERN inline int32_t MittelZeile(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const Gewicht k = Gewichtung(y1, y2);
    return Mittel(x1, x2, k.y, k.teiler, k.anteil, 1);
}

// AnpassungsWert at k sites two samples apart: mosaic m (stride sm) and
// green g (stride sg) at the site, the stored difference to out[j].
// Ranges: samples are 16-bit, so o and w lie below 2^16, u and a below
// 2^16, so their means are Mittel's.
PIXCORE_KERN inline void AnpassungZeile(const uint16_t* __restrict m, const uint16_t* __restrict g,
                                        int32_t* __restrict out, long sm, long sg, int k) {
    for (int j = 0; j < k; ++j) {
        const uint16_t *const mx = m + 2L * j, *const gx = g + 2L * j;
        const int32_t c0 = Vor(mx, 0), g0 = Vor(gx, 0);
        const int32_t gl = Vor(gx, 1), gr = Nach(gx, 1), gu = Vor(gx, sg), gd = Nach(gx, sg);
        const int32_t o = std::abs(gl + gr - Vor(mx, 1) - Nach(mx, 1)) >> 1;
        const int32_t w = std::abs(gu + gd - Vor(mx, sm) - Nach(mx, sm)) >> 1;
        const int32_t u = std::abs(gl + gr - 2 * g0) >> 1;
        const int32_t a = std::abs(gu + gd - 2 * g0) >> 1;
        const int32_t D = MittelZeile(o, a, w, u);
        const int32_t d = c0 - g0;
        out[j] = GespeichertZeile(d >= 0 ? std::max(d - D, 0) : std::min(d + D, 0));
    }
}

// ReduktionsWert at k sites two samples apart (neighbours at 2 and sv).
// Differences minus the offset lie in [-16383, 49152], the weights below
// 2^16, within Mittel's ranges.
PIXCORE_KERN inline void ReduktionZeile(const uint16_t* __restrict v, int32_t* __restrict out, long sv, int k) {
    const int32_t off = static_cast<int32_t>(kOff);
    for (int j = 0; j < k; ++j) {
        const uint16_t* const vx = v + 2L * j;
        const int32_t c = Vor(vx, 0) - off, l = Vor(vx, 2) - off, r = Nach(vx, 2) - off;
        const int32_t u = Vor(vx, sv) - off, b = Nach(vx, sv) - off;
        const int32_t H = MittelZeile(r, std::abs(l - c), l, std::abs(r - c));
        const int32_t V = MittelZeile(b, std::abs(u - c), u, std::abs(b - c));
        const int32_t aH = std::abs(l + r - 2 * c) / 2, aV = std::abs(u + b - 2 * c) / 2;
        out[j] = GespeichertZeile(MittelZeile(H, aV, V, aH));
    }
}

}  // namespace

BMFarbinterpolationD030::BMFarbinterpolationD030() {
    for (int i = 0; i < kMaxDurchlaeufe; ++i) {
        border[i] = 2;
        pixelsPerStep[i] = 10000;
    }
    glaettungen = 1;
}

BMFarbinterpolationD030::~BMFarbinterpolationD030() = default;

int BMFarbinterpolationD030::DurchlaufZahl() {
    if (glaettungen > 10) glaettungen = 10;
    return Verfeinerungen() + 8 + (glaettungen > 0 ? 2 * glaettungen : 0);
}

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

inline uint16_t BMFarbinterpolationD030::ReduktionsWert(const uint16_t* v, long sh,
                                                        long sv) const {
    const long long c = v[0] - kOff, l = v[-sh] - kOff, r = v[sh] - kOff;
    const long long u = v[-sv] - kOff, b = v[sv] - kOff;
    const long long wl = std::llabs(l - c), wr = std::llabs(r - c);
    const long long H = wl + wr != 0 ? (r * wl + l * wr) / (wl + wr) : (l + r) / 2;
    const long long wu = std::llabs(u - c), wb = std::llabs(b - c);
    const long long V = wu + wb != 0 ? (b * wu + u * wb) / (wu + wb) : (u + b) / 2;
    const long long aH = std::llabs(l + r - 2 * c) / 2;
    const long long aV = std::llabs(u + b - 2 * c) / 2;
    return Gespeichert(aH + aV != 0 ? (H * aV + V * aH) / (aH + aV) : (H + V) / 2);
}

int BMFarbinterpolationD030::FarbDifferenzKruemmungsreduktion(const uint16_t* v, uint16_t* out,
                                                              int sh, int sv) {
    *out = ReduktionsWert(v, sh, sv);
    return 0;
}

template <>
inline uint16_t BMFarbinterpolationD030::InterpolationsWert<0>(const uint16_t* d, const uint16_t* g,
                                                        long si, long sj) const {
    const long long g0 = g[0];
    const Nachbarn n = GruenNachbarn(g, static_cast<int>(si), static_cast<int>(sj));
    auto richtung = [&](long s, long long gm, long long gp, float* e, long long* akt) {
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
    const long long Ai = TruncClamp<int>(static_cast<float>(g0) * ei);
    const long long Aj = TruncClamp<int>(static_cast<float>(g0) * ej);
    return Gespeichert(ai + aj != 0 ? TabellenMittel(Ai * aj + ai * Aj, ai + aj) : (Ai + Aj) / 2);
}

inline BMFarbinterpolationD030::GruenGewichte BMFarbinterpolationD030::Gewichte(
    const uint16_t* g, long si, long sj) {
    const long long g0 = g[0];
    const Nachbarn n = GruenNachbarn(g, static_cast<int>(si), static_cast<int>(sj));
    auto akt = [g0](long long gm, long long gp) {
        return std::llabs(gp - gm) + (std::llabs(gm + gp - 2 * g0) >> 1);
    };
    return {std::llabs(n.im - g0), std::llabs(n.ip - g0), std::llabs(n.jm - g0),
            std::llabs(n.jp - g0), akt(n.im, n.ip),        akt(n.jm, n.jp)};
}

// The differences themselves, weighted means through the table (1) or by
// integer division (2).
template <int Art>
inline uint16_t BMFarbinterpolationD030::DifferenzAus(const uint16_t* d, const GruenGewichte& k,
                                                      long si, long sj) const {
    static_assert(Art == 1 || Art == 2, "ratio form above");
    auto mittel = [this](long long zaehler, long long summe) -> long long {
        return Art == 1 ? TabellenMittel(zaehler, summe) : zaehler / summe;
    };
    auto richtung = [&](long s, long long dm, long long dp) -> long long {
        const long long vm = d[-s] - kOff, vp = d[s] - kOff;
        return dm + dp != 0 ? mittel(vp * dm + vm * dp, dm + dp)
                            : (static_cast<long long>(d[s]) + d[-s] - 32766) >> 1;
    };
    const long long ei = richtung(si, k.dmI, k.dpI);
    const long long ej = richtung(sj, k.dmJ, k.dpJ);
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

inline uint16_t BMFarbinterpolationD030::Summe(const uint16_t* c, const uint16_t* g) const {
    // Unlike the other final steps the lower bound is 0.
    const long long s = static_cast<long long>(c[0]) + g[0] - kOff;
    return static_cast<uint16_t>(s < 0 ? 0 : (s > obergrenze ? obergrenze : s));
}

int BMFarbinterpolationD030::FarbAddition(uint16_t* c, const uint16_t* g) {
    c[0] = Summe(c, g);
    return 0;
}

template <int Art>
void BMFarbinterpolationD030::DifferenzStufen() {
    const long w = outColumns;
    const int n = einSpalten;
    const uint16_t* const e = ein;
    uint16_t* const r = pR;
    const uint16_t* const g = pG;
    uint16_t* const bl = pBl;
    // The adjustment reads the mosaic and the green and writes the red and
    // blue planes; with the four apart a block may be formed before it is
    // stored. Interpolate refuses planes that share memory; a plane handed
    // twice on another way in gets the cell walk.
    const std::size_t ebene = static_cast<std::size_t>(outRows) * static_cast<std::size_t>(w) * sizeof(uint16_t);
    const std::size_t mosaik =
        static_cast<std::size_t>(bayerRows) * static_cast<std::size_t>(n) * sizeof(uint16_t);
    const bool getrennt = !pixcore::Ueberlappen(r, ebene, g, ebene) && !pixcore::Ueberlappen(bl, ebene, g, ebene) &&
                          !pixcore::Ueberlappen(r, ebene, e, mosaik) && !pixcore::Ueberlappen(bl, ebene, e, mosaik);
    if (Art >= 0 && getrennt) {
        ZeilenDurchlauf([w, n, e, r, g, bl](long m, long o, int zellen) {
            int32_t neu[2][kZeilenBlock];
            Bloecke(zellen, [&](int start, int k) {
                const long mx = m + 2L * start, ox = o + 2L * start;
                pixcore::Vektorisiert([=, &neu]() PIXCORE_KERN {
                    AnpassungZeile(e + mx, g + ox, neu[0], n, w, k);
                    AnpassungZeile(e + mx + n + 1, g + ox + w + 1, neu[1], n, w, k);
                    JedesZweite(neu[0], r + ox + 1, k, false);
                    JedesZweite(neu[1], bl + ox + w + 2, k, true);
                });
            });
        });
    } else {
        Durchlauf([this, w, n, e, r, g, bl](long m, long o) {
            const long ob = o + w + 1;
            if constexpr (Art < 0) {
                r[o + 1] = static_cast<uint16_t>(FarbDifferenzAnpassung(e + m, g + o, n, outColumns));
                bl[ob + 1] = static_cast<uint16_t>(
                    FarbDifferenzAnpassung(e + m + n + 1, g + ob, n, outColumns));
            } else {
                r[o + 1] = AnpassungsWert(e + m, g + o, n, w);
                bl[ob + 1] = AnpassungsWert(e + m + n + 1, g + ob, n, w);
            }
        });
    }
    UpdateZeitTabelle("FarbDifferenzAnpassung...");
    if constexpr (Art >= 0) {
        // A site's value goes to the sample left of the one it reads
        // around: written samples (even row and column of a cell, and odd
        // and odd) are never read by this pass, whatever planes coincide,
        // so a block may be formed before it is stored.
        ZeilenDurchlauf([w, r, bl](long, long o, int zellen) {
            int32_t neu[2][kZeilenBlock];
            Bloecke(zellen, [&](int start, int k) {
                const long ox = o + 2L * start;
                pixcore::Vektorisiert([=, &neu]() PIXCORE_KERN {
                    ReduktionZeile(r + ox + 1, neu[0], 2 * w, k);
                    ReduktionZeile(bl + ox + w + 2, neu[1], 2 * w, k);
                    JedesZweite(neu[0], r + ox, k, true);
                    JedesZweite(neu[1], bl + ox + w + 1, k, false);
                });
            });
        });
    } else {
        Durchlauf([this, w, r, bl](long, long o) {
            const long ob = o + w + 1;
            FarbDifferenzKruemmungsreduktion(r + o + 1, r + o, 2, static_cast<int>(2 * w));
            FarbDifferenzKruemmungsreduktion(bl + ob + 1, bl + ob, 2, static_cast<int>(2 * w));
        });
    }
    UpdateZeitTabelle("FarbDifferenzKruemmungsreduktion...");
    auto interpoliere = [this](uint16_t* d, const uint16_t* gr, long si, long sj) {
        if constexpr (Art < 0)
            FarbDifferenzInterpolation(d, gr, static_cast<int>(si), static_cast<int>(sj));
        else
            *d = InterpolationsWert<Art>(d, gr, si, sj);
    };
    if constexpr (Art == 2) {
        // Red at the blue sites, blue at the red sites, from their diagonal
        // neighbours: sites of the other colour, which this pass does not
        // write.
        ZeilenDurchlauf([w, r, g, bl](long, long o, int zellen) {
            GruenBlock gewichte;
            int32_t neu[kZeilenBlock];
            for (uint16_t* ebene : {r, bl}) {
                const long d = ebene == r ? w + 1 : 0;
                Bloecke(zellen, [&](int start, int k) {
                    const long x0 = o + d + 2L * start;
                    pixcore::Vektorisiert([=, &gewichte, &neu]() PIXCORE_KERN {
                        GewichteZeile(g + x0, &gewichte, k, w - 1, w + 1);
                        DifferenzenZeile(ebene + x0, &gewichte, neu, k, w - 1, w + 1);
                        JedesZweite(neu, ebene + x0, k, d == 0);
                    });
                });
            }
        });
    } else {
        Durchlauf([w, r, g, bl, &interpoliere](long, long o) {
            const long ob = o + w + 1;
            interpoliere(r + ob, g + ob, w - 1, w + 1);
            interpoliere(bl + o, g + o, w - 1, w + 1);
        });
    }
    UpdateZeitTabelle("FarbDifferenzInterpolation...");
    // Both differences at two sites of each cell from their four
    // neighbours along the row and the column. Each colour reads only its
    // own plane, so the two may share what they take from the green.
    auto beide = [&, r, g, bl](long x, long w) {
        if constexpr (Art == 1 || Art == 2) {
            const GruenGewichte k = Gewichte(g + x, 1, w);
            r[x] = DifferenzAus<Art>(r + x, k, 1, w);
            bl[x] = DifferenzAus<Art>(bl + x, k, 1, w);
        } else {
            interpoliere(r + x, g + x, 1, w);
            interpoliere(bl + x, g + x, 1, w);
        }
    };
    auto anStellen = [&, w](const char* label, long d1, long d2) {
        if constexpr (Art == 2) {
            ZeilenDurchlauf([w, r, g, bl, d1, d2](long, long o, int zellen) {
                // Both sites of the pass along the row pair; each reads only
                // sites of the other kind, so a site's new values may go in
                // before the next site is computed.
                GruenBlock gewichte;
                int32_t rNeu[kZeilenBlock], blNeu[kZeilenBlock];
                for (long d : {d1, d2})
                    Bloecke(zellen, [&](int start, int k) {
                        const long x0 = o + d + 2L * start;
                        pixcore::Vektorisiert([=, &gewichte, &rNeu, &blNeu]() PIXCORE_KERN {
                            GewichteZeile(g + x0, &gewichte, k, 1, w);
                            DifferenzenZeile(r + x0, &gewichte, rNeu, k, 1, w);
                            DifferenzenZeile(bl + x0, &gewichte, blNeu, k, 1, w);
                            JedesZweite(rNeu, r + x0, k, d == 0 || d == w);
                            JedesZweite(blNeu, bl + x0, k, d == 0 || d == w);
                        });
                    });
            });
        } else {
            Durchlauf([w, d1, d2, &beide](long, long o) {
                beide(o + d1, w);
                beide(o + d2, w);
            });
        }
        UpdateZeitTabelle(label);
    };
    anStellen("FarbDifferenzInterpolation Gruen...", w, 1);
    for (int i = 0; i < glaettungen; ++i) {
        anStellen("FarbDifferenzInterpolation Farbe...", 0, w + 1);
        anStellen("FarbDifferenzInterpolation Gruen...", w, 1);
    }
    if constexpr (Art >= 0) {
        // Each sample's sum reads only that sample of the three planes, and
        // the red one goes in before the blue one is formed, as in the cell
        // walk, so whole rows give the same values whatever planes coincide.
        const int32_t oben = obergrenze;
        ZeilenDurchlauf([w, r, g, bl, oben](long, long o, int zellen) {
            for (long zeile : {o, o + w})
                pixcore::Vektorisiert([=]() PIXCORE_KERN {
                    const int32_t off = static_cast<int32_t>(kOff);
                    for (uint16_t* c : {r + zeile, bl + zeile}) {
                        const uint16_t* gz = g + zeile;
                        for (int x = 0; x < 2 * zellen; ++x) {
                            const int32_t v = c[x] + gz[x] - off;
                            c[x] = static_cast<uint16_t>(v < 0 ? 0 : (v > oben ? oben : v));
                        }
                    }
                });
        });
    } else {
        Durchlauf([this, w, r, g, bl](long, long o) {
            for (long x : {o, o + 1, o + w, o + w + 1}) {
                FarbAddition(r + x, g + x);
                FarbAddition(bl + x, g + x);
            }
        });
    }
    UpdateZeitTabelle("FarbAddition...");
}

int BMFarbinterpolationD030::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                         CI2Matrix* g, CI2Matrix* b) {
    return Lauf(rg, bay, r, g, b, [this] {
        GruenTeil(Verfeinerungen(), pBl);
        // Only an object of exactly one of the three classes has the steps
        // written here; any other may have replaced one.
        const std::type_info& t = typeid(*this);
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
