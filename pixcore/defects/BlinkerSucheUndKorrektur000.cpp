/*
 * Repairs isolated outliers in a raw mosaic frame by two separate routes that share only the
 * limits set in the constructor. SucheUndKorrektur judges each inner pixel on unmodified input by
 * counting brighter-than-factor comparisons and writes a median. MusterSucheUndKorrektur builds a
 * factor table per direction and lets Pass work in place, where a single pixel or a pair of
 * same-colour neighbours is replaced by the mean of its surroundings. Because Pass writes into the
 * frame it reads, later pixels see earlier repairs, and the order of the passes matters.
 */
#include "defects/BlinkerSucheUndKorrektur000.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// An offset from the examined pixel, row first.
struct Pos {
    int dy;
    int dx;
};

// Same-colour neighbours.
constexpr Pos UL{-2, -2}, U{-2, 0}, UR{-2, 2}, L{0, -2}, R{0, 2}, DL{2, -2}, Dn{2, 0}, DR{2, 2};

struct Gruppe {
    const Pos* p;
    int n;
};

// The length is taken from the array type, so a group cannot disagree with its table. Only a
// pointer is kept, so the array must outlive the group; the tables here have static storage.
template <size_t N>
constexpr Gruppe G(const Pos (&a)[N]) {
    return {a, static_cast<int>(N)};
}

// Flatness groups of the single test.
constexpr Pos kE1[] = {{-1, -2}, {-1, 0}, {-1, 2}, {1, -2}, {1, 0}, {1, 2}};
// Within a group all offsets share the parity of row and column, so its pixels lie on the same
// kind of mosaic site and can be compared for flatness.
constexpr Pos kE2[] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
constexpr Pos kE3[] = {{-2, -1}, {-2, 1}, {0, -1}, {0, 1}, {2, -1}, {2, 1}};

// Partner UR.
constexpr Pos kUrU[] = {UL, U, L, R, DL, Dn, DR, {-4, 0}, {-4, 2}, {-4, 4}, {-2, 4}, {0, 4}};
constexpr Pos kUr1[] = {{-3, 0}, {-3, 2}, {-3, 4}, {-1, -2}, {-1, 0}, {-1, 2}, {-1, 4}, {1, -2}, {1, 0}, {1, 2}};
constexpr Pos kUr2[] = {{-3, 1}, {-3, 3}, {-1, -1}, {-1, 1}, {-1, 3}, {1, -1}, {1, 1}};
constexpr Pos kUr3[] = {{-4, 1}, {-4, 3}, {-2, -1}, {-2, 1}, {-2, 3}, {0, -1}, {0, 1}, {0, 3}, {2, -1}, {2, 1}};
// Partner R.
constexpr Pos kRU[] = {UL, U, UR, L, DL, Dn, DR, {-2, 4}, {0, 4}, {2, 4}};
constexpr Pos kR1[] = {{-1, -2}, {-1, 0}, {-1, 2}, {-1, 4}, {1, -2}, {1, 0}, {1, 2}, {1, 4}};
constexpr Pos kR2[] = {{-1, -1}, {-1, 1}, {-1, 3}, {1, -1}, {1, 1}, {1, 3}};
constexpr Pos kR3[] = {{-2, -1}, {-2, 1}, {-2, 3}, {0, -1}, {0, 1}, {0, 3}, {2, -1}, {2, 1}, {2, 3}};
// Partner DR.
constexpr Pos kDrU[] = {UL, U, UR, L, R, DL, Dn, {0, 4}, {2, 4}, {4, 0}, {4, 2}, {4, 4}};
constexpr Pos kDr1[] = {{-1, -2}, {-1, 0}, {-1, 2}, {1, -2}, {1, 0}, {1, 2}, {1, 4}, {3, 0}, {3, 2}, {3, 4}};
constexpr Pos kDr2[] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {1, 3}, {3, 1}, {3, 3}};
constexpr Pos kDr3[] = {{-2, -1}, {-2, 1}, {0, -1}, {0, 1}, {0, 3}, {2, -1}, {2, 1}, {2, 3}, {4, 1}, {4, 3}};
// Partner Dn.
constexpr Pos kDnU[] = {UL, U, UR, L, R, DL, DR, {4, -2}, {4, 0}, {4, 2}};
constexpr Pos kDn1[] = {{-1, -2}, {-1, 0}, {-1, 2}, {1, -2}, {1, 0}, {1, 2}, {3, -2}, {3, 0}, {3, 2}};
// Here the even-row group precedes the odd-row one, unlike the other partners. The order has no
// effect, since Pass requires all three groups to be flat.
constexpr Pos kDn2[] = {{-2, -1}, {-2, 1}, {0, -1}, {0, 1}, {2, -1}, {2, 1}, {4, -1}, {4, 1}};
constexpr Pos kDn3[] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {3, -1}, {3, 1}};

constexpr Pos kAlle[] = {UL, U, UR, L, R, DL, Dn, DR};
// These four are the mirror images of kRechts. A pair is therefore examined from only one of its
// pixels: a partner at DL is not accepted here, but from that pixel the current one lies at UR.
constexpr Pos kLinks[] = {UL, U, L, DL};
// The order must match kPaare, because the index found here selects the entry there.
constexpr Pos kRechts[] = {UR, R, DR, Dn};

// The surroundings hold the same-colour neighbours of both pixels without the pair itself, 12 for
// a diagonal partner and 10 for a straight one; the flat groups cover the other mosaic sites
// around the pair.
struct Paar {
    Gruppe umgebung;
    Gruppe flach[3];
};

const Paar kPaare[4] = {
    {G(kUrU), {G(kUr1), G(kUr2), G(kUr3)}},
    {G(kRU), {G(kR1), G(kR2), G(kR3)}},
    {G(kDrU), {G(kDr1), G(kDr2), G(kDr3)}},
    {G(kDnU), {G(kDn1), G(kDn2), G(kDn3)}},
};

// The limit is tested before the cast, since converting a double beyond the 16-bit range is
// undefined.
uint16_t Saettigen(double v) { return v >= 65535.0 ? 65535 : static_cast<uint16_t>(v); }

// The frame around one pixel: only positions inside the frame exist.
struct Umfeld {
    uint16_t* data;
    int columns;
    int rows;
    int y;
    int x;
    bool Da(const Pos& p) const {
        const int yy = y + p.dy;
        const int xx = x + p.dx;
        return yy >= 0 && yy < rows && xx >= 0 && xx < columns;
    }
    // Does no range check: call Da first for any offset other than {0, 0}. The reference is
    // writable, and Pass repairs through it.
    uint16_t& At(const Pos& p) const { return data[static_cast<size_t>(y + p.dy) * columns + (x + p.dx)]; }
};

}  // namespace

BlinkerSucheUndKorrektur000::BlinkerSucheUndKorrektur000(int bits) {
    // Clamping keeps M within 16 bits. For 12 bits M is 4095, half 2047, dunkel5 204 and hell95
    // 3890, all truncated.
    const int b = std::clamp(bits, 1, 16);
    const long m = (1L << b) - 1;
    maximum = static_cast<uint16_t>(m);
    half = static_cast<uint16_t>(m / 2);
    dunkel5 = static_cast<uint16_t>(0.05 * static_cast<double>(m));
    hell95 = static_cast<uint16_t>(0.95 * static_cast<double>(m));
}

BlinkerSucheUndKorrektur000::~BlinkerSucheUndKorrektur000() = default;

int BlinkerSucheUndKorrektur000::SucheUndKorrektur(uint16_t columns, uint16_t rows, const uint16_t* in,
                                                   uint16_t* out, uint16_t minCount, float f1, uint16_t maxCount,
                                                   float f2) {
    // Written as !(f > 0) so that NaN is refused as well.
    if (!(f1 > 0) || !(f2 > 0) || minCount > 8 || maxCount > 8 || !in || !out) return 3;
    std::vector<uint16_t> a1, a2;
    try {
        a1.resize(static_cast<size_t>(maximum) + 1);
        a2.resize(static_cast<size_t>(maximum) + 1);
    } catch (const std::bad_alloc&) {
        throw 2;
    }
    for (int v = 0; v <= maximum; ++v) {
        a1[v] = Saettigen(static_cast<double>(f1 * static_cast<float>(v)));
        a2[v] = Saettigen(static_cast<double>(f2 * static_cast<float>(v)));
    }
    const size_t n = static_cast<size_t>(columns) * rows;
    // The border (and a frame too small to examine) keeps the input.
    if (out != in) std::memmove(out, in, n * sizeof(uint16_t));
    if (rows < 7 || columns < 7) return 0;
    std::vector<uint16_t> quelle;
    const uint16_t* src = in;
    // In place, the search needs a snapshot; otherwise a repaired pixel would influence the tests
    // of the following ones. If this allocation fails, the frame is still unchanged.
    if (out == in) {
        try {
            quelle.assign(in, in + n);
        } catch (const std::bad_alloc&) {
            throw 2;
        }
        src = quelle.data();
    }
    const int c = columns;
    const uint16_t m = maximum;
    auto idx = [m](uint16_t v) { return v > m ? m : v; };
    // The margin of 3 is what the reach of the outer pixels in the second test requires.
    for (int y = 3; y <= rows - 4; ++y) {
        for (int x = 3; x <= c - 4; ++x) {
            const uint16_t* p = src + static_cast<size_t>(y) * c + x;
            const uint16_t X = *p;
            uint16_t nb[8];
            int k = 0;
            int c1 = 0;
            for (const Pos& q : kAlle) {
                nb[k] = p[q.dy * c + q.dx];
                // With f1 = 1.5 a neighbour of 200 gives 300, so X = 301 counts and X = 300 does
                // not. A minCount of 0 lets every inner pixel through this test.
                if (a1[idx(nb[k])] < X) ++c1;
                ++k;
            }
            if (c1 < minCount) continue;
            int c2 = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dy && !dx) continue;
                    // Compares the adjacent pixel with the one three steps out in the same
                    // direction. They are two steps apart per axis and so share a mosaic colour.
                    // Many such steps mean the surroundings are bright too, and the pixel is left
                    // alone; a maxCount of 8 disables the test.
                    if (a2[idx(p[3 * (dy * c + dx)])] < p[dy * c + dx]) ++c2;
                }
            if (c2 > maxCount) continue;
            std::sort(nb, nb + 8);
            // With eight values the median is the truncated mean of the fourth and fifth: 13 and
            // 16 give 14.
            out[static_cast<size_t>(y) * c + x] = static_cast<uint16_t>((nb[3] + nb[4]) / 2);
        }
    }
    return 0;
}

int BlinkerSucheUndKorrektur000::MusterSucheUndKorrektur(uint16_t columns, uint16_t rows, uint16_t* data, int mode,
                                                         float f) {
    if (!data || !(f > 0)) return 3;
    if (mode < 0 || mode > 2) return 0;
    std::vector<uint16_t> hell, dunkel;
    try {
        hell.resize(static_cast<size_t>(maximum) + 1);
        dunkel.resize(static_cast<size_t>(maximum) + 1);
    } catch (const std::bad_alloc&) {
        throw 2;
    }
    const float kehrwert = 1.0f / f;
    for (int v = 0; v <= maximum; ++v) {
        hell[v] = Saettigen(static_cast<double>(f * static_cast<float>(v)));
        // The bright table multiplies by f, the dark one divides by it. With f = 0.5, a bright
        // pixel of 1000 needs neighbours below 500, and a dark one of 100 needs neighbours above
        // 200.
        dunkel[v] = std::min<uint16_t>(maximum, Saettigen(static_cast<double>(static_cast<float>(v) * kehrwert)));
    }
    if (mode == 0 || mode == 2) Pass(columns, rows, data, true, hell.data());
    // In mode 2 the dark pass works on the frame the bright pass has already repaired.
    if (mode == 1 || mode == 2) Pass(columns, rows, data, false, dunkel.data());
    return 0;
}

bool BlinkerSucheUndKorrektur000::Pass(uint16_t columns, uint16_t rows, uint16_t* data, bool heller,
                                       const uint16_t* table) {
    const uint16_t m = maximum;
    auto T = [table, m](int v) { return static_cast<int>(table[v > m ? m : v]); };
    const uint16_t p5 = dunkel5;
    const uint16_t p95 = hell95;
    bool geaendert = false;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            Umfeld u{data, columns, rows, y, x};
            const int X = u.At({0, 0});
            const int level = T(X);
            // A neighbour passes when it lies strictly beyond the level derived from X. In the
            // bright pass X = 0 can never stand out, because no value is below 0.
            auto besteht = [&](const Pos& q) {
                const int v = u.At(q);
                return heller ? v < level : v > level;
            };
            // Positions outside the frame are ignored, so a corner pixel is judged by its three
            // existing neighbours.
            auto alleBestehen = [&](Gruppe g) {
                for (int i = 0; i < g.n; ++i)
                    if (u.Da(g.p[i]) && !besteht(g.p[i])) return false;
                return true;
            };
            // A group is flat when its spread stays within the factor, or when it lies wholly
            // below 5 % or above 95 % of M. In the bright pass with f = 0.5, values from 500 to
            // 900 are flat (450 < 500), from 500 to 1100 not. A group entirely outside the frame
            // counts as flat.
            auto flach = [&](Gruppe g) {
                int lo = 65536, hi = -1;
                for (int i = 0; i < g.n; ++i) {
                    if (!u.Da(g.p[i])) continue;
                    const int v = u.At(g.p[i]);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                if (hi < 0) return true;
                return T(hi) < lo || hi < p5 || lo > p95;
            };
            auto mittel = [&](Gruppe g, int& ergebnis) {
                long long s = 0;
                int n = 0;
                for (int i = 0; i < g.n; ++i)
                    if (u.Da(g.p[i])) {
                        s += u.At(g.p[i]);
                        ++n;
                    }
                // Avoids a division by zero; a frame of one pixel reaches this and stays
                // unchanged.
                if (n == 0) return false;
                ergebnis = static_cast<int>(s / n);
                return true;
            };
            if (!alleBestehen(G(kLinks))) continue;
            int partner = -1;
            // Only the first failing neighbour becomes the partner. A second one belongs to the
            // surroundings tested below and fails there, so larger clusters are not touched.
            for (int i = 0; i < 4; ++i)
                if (u.Da(kRechts[i]) && !besteht(kRechts[i])) {
                    partner = i;
                    break;
                }
            if (partner < 0) {
                const int flache = flach(G(kE1)) + flach(G(kE2)) + flach(G(kE3));
                int neu = 0;
                // For a single pixel two flat groups out of three suffice; a pair needs all three.
                if (flache >= 2 && mittel(G(kAlle), neu)) {
                    u.At({0, 0}) = static_cast<uint16_t>(neu);
                    geaendert = true;
                }
                continue;
            }
            const Pos pp = kRechts[partner];
            const int P = u.At(pp);
            // The partner must deviate more than X does. Since the table never decreases,
            // surroundings that pass against the level of X then pass against the partner's level
            // too, and one test covers both pixels.
            if (heller ? !(P > X) : !(P < X)) continue;
            const Paar& paar = kPaare[partner];
            if (!alleBestehen(paar.umgebung)) continue;
            if (!flach(paar.flach[0]) || !flach(paar.flach[1]) || !flach(paar.flach[2])) continue;
            int neu = 0;
            if (!mittel(paar.umgebung, neu)) continue;
            u.At({0, 0}) = static_cast<uint16_t>(neu);
            u.At(pp) = static_cast<uint16_t>(neu);
            geaendert = true;
        }
    }
    return geaendert;
}
