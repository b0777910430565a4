#include "demosaic/BMFarbinterpolation017.h"

#include "core/Numerik.h"
#include "core/Vektorpfad.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <typeinfo>

namespace {

using pixcore::Clamp;

using Gruen = BMGruenSchaetzung;

// One cell of 017 and its variants. p: mosaic at the red site, C its stride;
// R, G, B: planes at the same cell, W their stride. Shifts are arithmetic.
// Reads reach two samples up and left and three down and right in the
// mosaic, two up and left in the planes; the pass border of 2 keeps that
// inside the set-up area.
template <Gruen kMode>
inline void Zelle017(const uint16_t* p, uint16_t* R, uint16_t* G, uint16_t* B, int C, int W,
                     int lo, int hi) {
    const int r = p[0], g1 = p[1], g2 = p[C], b = p[C + 1];
    R[0] = static_cast<uint16_t>(r);
    G[1] = static_cast<uint16_t>(g1);
    G[W] = static_cast<uint16_t>(g2);
    B[W + 1] = static_cast<uint16_t>(b);

    const int h = 2 * r - p[-2] - p[2];
    const int v = 2 * r - p[-2 * C] - p[2 * C];
    int gr, gb;
    if (kMode == Gruen::Getrennt) {
        gr = std::abs(h) < std::abs(v) ? (h >> 2) + ((p[-1] + g1) >> 1)
                                       : (v >> 2) + ((p[-C] + g2) >> 1);
        gr = Clamp(gr, lo, hi);
        const uint16_t* q = p + C + 1;
        const int hb = 2 * b - q[-2] - q[2];
        const int vb = 2 * b - q[-2 * C] - q[2 * C];
        gb = std::abs(hb) < std::abs(vb) ? (hb >> 2) + ((g2 + q[1]) >> 1)
                                         : (vb >> 2) + ((g1 + q[C]) >> 1);
        gb = Clamp(gb, lo, hi);
    } else if (kMode == Gruen::GemeinsamKorrigiert) {
        if (std::abs(h) < std::abs(v)) {
            gr = (h >> 2) + ((p[-1] + g1) >> 1);
            gb = (h >> 2) + ((g2 + p[C + 2]) >> 1);
        } else {
            gr = (v >> 2) + ((p[-C] + g2) >> 1);
            gb = (v >> 2) + ((g1 + p[2 * C + 1]) >> 1);
        }
        gr = Clamp(gr, lo, hi);
        gb = Clamp(gb, lo, hi);
    } else {
        if (std::abs(h) < std::abs(v)) {
            gr = (p[-1] + g1) >> 1;
            gb = (g2 + p[C + 2]) >> 1;
        } else {
            gr = (p[-C] + g2) >> 1;
            gb = (g1 + p[2 * C + 1]) >> 1;
        }
    }
    G[0] = static_cast<uint16_t>(gr);
    G[W + 1] = static_cast<uint16_t>(gb);

    // Red left of, above and above-left of this red site.
    const int d0 = r - gr;
    const int dl = p[-2] - G[-2];
    const int du = p[-2 * C] - G[-2 * W];
    const int dul = p[-2 * C - 2] - G[-2 * W - 2];
    R[-1] = static_cast<uint16_t>(Clamp(p[-1] + ((dl + d0) >> 1), lo, hi));
    R[-W] = static_cast<uint16_t>(Clamp(p[-C] + ((du + d0) >> 1), lo, hi));
    R[-W - 1] = static_cast<uint16_t>(Clamp(G[-W - 1] + ((dul + du + dl + d0) >> 2), lo, hi));

    // Blue right of, below and at this red site.
    const int e0 = b - gb;
    const int eu = p[-C + 1] - G[-W + 1];
    const int el = p[C - 1] - G[W - 1];
    const int eul = p[-C - 1] - G[-W - 1];
    B[1] = static_cast<uint16_t>(Clamp(g1 + ((eu + e0) >> 1), lo, hi));
    B[W] = static_cast<uint16_t>(Clamp(g2 + ((el + e0) >> 1), lo, hi));
    B[0] = static_cast<uint16_t>(Clamp(gr + ((eul + el + eu + e0) >> 2), lo, hi));
}

// One cell row of 017 or a variant in two loops over its n cells: first
// the copies and the greens at the red and blue sites, then the red and
// blue completions. A completion reads the mosaic and greens of this cell
// row and the one above, all final once the first loop is through, and no
// cell writes what another reads (greens go to the green plane only, which
// nothing else writes), so with planes that share no memory the two loops
// give every value the cell-by-cell walk gives. Splitting the walk makes
// each loop free of carried dependences, so it vectorises. p: mosaic at the
// first red site, R, G, B: planes at the same cell; lo <= hi, so the clamps
// are a maximum and a minimum and every green fits its sample. The arithmetic is that of Zelle017: sums and
// second differences of 16-bit samples stay far inside int.
template <Gruen kMode>
PIXCORE_KERN inline void Zeile017(const uint16_t* __restrict p, uint16_t* __restrict R,
                                  uint16_t* __restrict G, uint16_t* __restrict B, std::ptrdiff_t C,
                                  std::ptrdiff_t W, int n, int lo, int hi) {
    auto klemme = [lo, hi](int v) { return std::min(std::max(v, lo), hi); };
    for (int j = 0; j < n; ++j) {
        const std::ptrdiff_t x = 2 * j;
        const int r = p[x], g1 = p[x + 1], g2 = p[x + C], b = p[x + C + 1];
        const int h = 2 * r - p[x - 2] - p[x + 2];
        const int v = 2 * r - p[x - 2 * C] - p[x + 2 * C];
        // Both candidates of every choice are formed before it, so the
        // choice is a select rather than a branch around loads.
        const int hMittel = (p[x - 1] + g1) >> 1, vMittel = (p[x - C] + g2) >> 1;
        int gr, gb;
        if (kMode == Gruen::Getrennt) {
            const std::ptrdiff_t q = x + C + 1;
            const int hb = 2 * b - p[q - 2] - p[q + 2];
            const int vb = 2 * b - p[q - 2 * C] - p[q + 2 * C];
            const int hbMittel = (g2 + p[q + 1]) >> 1, vbMittel = (g1 + p[q + C]) >> 1;
            gr = klemme(std::abs(h) < std::abs(v) ? (h >> 2) + hMittel : (v >> 2) + vMittel);
            gb = klemme(std::abs(hb) < std::abs(vb) ? (hb >> 2) + hbMittel : (vb >> 2) + vbMittel);
        } else {
            const int hbMittel = (g2 + p[x + C + 2]) >> 1, vbMittel = (g1 + p[x + 2 * C + 1]) >> 1;
            const bool waagrecht = std::abs(h) < std::abs(v);
            const int k = kMode == Gruen::GemeinsamKorrigiert ? (waagrecht ? h : v) >> 2 : 0;
            gr = k + (waagrecht ? hMittel : vMittel);
            gb = k + (waagrecht ? hbMittel : vbMittel);
            if (kMode == Gruen::GemeinsamKorrigiert) {
                gr = klemme(gr);
                gb = klemme(gb);
            }
        }
        R[x] = static_cast<uint16_t>(r);
        G[x] = static_cast<uint16_t>(gr);
        G[x + 1] = static_cast<uint16_t>(g1);
        G[x + W] = static_cast<uint16_t>(g2);
        G[x + W + 1] = static_cast<uint16_t>(gb);
        B[x + W + 1] = static_cast<uint16_t>(b);
    }
    for (int j = 0; j < n; ++j) {
        const std::ptrdiff_t x = 2 * j;
        const int gr = G[x], gb = G[x + W + 1];
        const int d0 = p[x] - gr;
        const int dl = p[x - 2] - G[x - 2];
        const int du = p[x - 2 * C] - G[x - 2 * W];
        const int dul = p[x - 2 * C - 2] - G[x - 2 * W - 2];
        R[x - 1] = static_cast<uint16_t>(klemme(p[x - 1] + ((dl + d0) >> 1)));
        R[x - W] = static_cast<uint16_t>(klemme(p[x - C] + ((du + d0) >> 1)));
        R[x - W - 1] = static_cast<uint16_t>(klemme(G[x - W - 1] + ((dul + du + dl + d0) >> 2)));
        const int e0 = p[x + C + 1] - gb;
        const int eu = p[x - C + 1] - G[x - W + 1];
        const int el = p[x + C - 1] - G[x + W - 1];
        const int eul = p[x - C - 1] - G[x - W - 1];
        B[x + 1] = static_cast<uint16_t>(klemme(p[x + 1] + ((eu + e0) >> 1)));
        B[x + W] = static_cast<uint16_t>(klemme(p[x + C] + ((el + e0) >> 1)));
        B[x] = static_cast<uint16_t>(klemme(gr + ((eul + el + eu + e0) >> 2)));
    }
}

// Whether the row loops may serve a run: mosaic and planes in four separate
// buffers (a caller may hand one plane twice, or the mosaic as a plane;
// the cell walk then defines what overlapping writes leave), and a grey
// range 0 <= lo <= hi <= 65535, so that a clamped green reads back from its
// plane as it was computed.
bool ZeilenTauglich(const BMZellenlauf& v, int lo, int hi) {
    if (lo < 0 || lo > hi || hi > 0xffff) return false;
    const CI2Matrix* m[4] = {v.bayer, v.red, v.green, v.blue};
    auto bytes = [](const CI2Matrix* a) {
        return static_cast<std::size_t>(a->rows) * static_cast<std::size_t>(a->columns) * sizeof(uint16_t);
    };
    for (int i = 0; i < 4; ++i)
        for (int k = i + 1; k < 4; ++k)
            if (pixcore::Ueberlappen(m[i]->data, bytes(m[i]), m[k]->data, bytes(m[k]))) return false;
    return true;
}

// The rows of one pass by the row loops; the cursors end where the cell
// walk leaves them. `zeilenanfang` is the row start of 017's stepping, which
// the variants do at the row end instead.
template <Gruen kMode, class V>
void ZeilenLauf(V& v, int rowSteps, int cells, int lo, int hi, bool zeilenanfang) {
    const std::ptrdiff_t C = v.bayerColumns, W = v.outColumns;
    for (int i = 0; i < rowSteps; ++i) {
        if (zeilenanfang) v.UpdatePointerUndWerteZeilenanfang();
        const uint16_t* p = v.bayerCell;
        uint16_t* R = v.red00;
        uint16_t* G = v.green00;
        uint16_t* B = v.blue00;
        pixcore::Vektorisiert([=]() PIXCORE_KERN { Zeile017<kMode>(p, R, G, B, C, W, cells, lo, hi); });
        v.bayerCell += 2 * cells;
        v.red00 += 2 * cells;
        v.green00 += 2 * cells;
        v.blue00 += 2 * cells;
        v.UpdatePixelCounter();
        v.UpdatePointerZeilenende();
    }
}

const int kFixMin = 1;
const int kFixMax = 16383;

// The run shared by 017 and the variants: store the arguments, set up, walk
// the one pass, mirror, release. An abort leaves the walk by a thrown int
// after the counter has released the run.
template <class V, class Walk>
int Lauf017(V& v, CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
            CI2Matrix* blue, Walk walk) {
    v.region = region;
    v.bayer = bayer;
    v.red = red;
    v.green = green;
    v.blue = blue;
    const int rc = v.ParameterInitUndCheck();
    if (rc != 0) {
        v.ParameterExit();
        return rc;
    }
    v.passIndex = 0;
    try {
        v.InitPointerBereich();
        walk(v.rows / 2, v.columns / 2);
    } catch (int code) {
        return code;
    }
    v.RandSpiegelung(1, 1, v.mirrorRing, v.mirrorRing);
    v.ParameterExit();
    return 0;
}

void Defaults017(BMArbeitsbereich& a) {
    a.passCount = 1;
    a.border[0] = 2;
    a.border[1] = 2;
    a.marginTop = a.marginLeft = a.marginBottom = a.marginRight = 2;
    a.passWeight[0] = 10000;
    a.passWeight[1] = 10000;
}

}  // namespace

// ---------------------------------------------------------------------------
// 017

BMFarbinterpolation017::BMFarbinterpolation017() { Defaults017(*this); }

BMFarbinterpolation017::~BMFarbinterpolation017() = default;

int BMFarbinterpolation017::GetMaxRand() { return 6; }

int BMFarbinterpolation017::BayermaskenInterpolation() {
    Zelle017<Gruen::Getrennt>(bayerCell, red00, green00, blue00, bayerColumns, outColumns, minGrey,
                              maxGrey);
    return 1;
}

int BMFarbinterpolation017::Interpolate(CBereich_Offset* rg, CI2Matrix* bay, CI2Matrix* r,
                                        CI2Matrix* g, CI2Matrix* b) {
    return Lauf017(*this, rg, bay, r, g, b, [this](int rowSteps, int cells) {
        // Only 017 itself has the steps written there; a derived class may
        // have replaced any of them.
        if (typeid(*this) == typeid(BMFarbinterpolation017) && ZeilenTauglich(*this, minGrey, maxGrey)) {
            ZeilenLauf<Gruen::Getrennt>(*this, rowSteps, cells, minGrey, maxGrey, true);
            return;
        }
        for (int i = 0; i < rowSteps; ++i) {
            UpdatePointerUndWerteZeilenanfang();
            for (int j = 0; j < cells; ++j) {
                BayermaskenInterpolation();
                UpdatePointerBayerzelle();
            }
            UpdatePixelCounter();
            UpdatePointerZeilenende();
        }
    });
}

// ---------------------------------------------------------------------------
// Line-buffer variants

template <BMGruenSchaetzung kSchaetzung>
BMFarbinterpolation017_ZBS<kSchaetzung>::BMFarbinterpolation017_ZBS() {
    Defaults017(*this);
}

template <BMGruenSchaetzung kSchaetzung>
BMFarbinterpolation017_ZBS<kSchaetzung>::~BMFarbinterpolation017_ZBS() = default;

template <BMGruenSchaetzung kSchaetzung>
int BMFarbinterpolation017_ZBS<kSchaetzung>::GetMaxRand() {
    return 6;
}

template <BMGruenSchaetzung kSchaetzung>
int BMFarbinterpolation017_ZBS<kSchaetzung>::BayermaskenInterpolation() {
    Zelle017<kSchaetzung>(bayerCell, red00, green00, blue00, bayerColumns, outColumns, kFixMin,
                          kFixMax);
    return 1;
}

// The stepping of the base written out, so that the cell step is a direct
// call; the row end also starts the next row.
template <BMGruenSchaetzung kSchaetzung>
int BMFarbinterpolation017_ZBS<kSchaetzung>::Interpolate(CBereich_Offset* rg, CI2Matrix* bay,
                                                         CI2Matrix* r, CI2Matrix* g,
                                                         CI2Matrix* b) {
    return Lauf017(*this, rg, bay, r, g, b, [this](int rowSteps, int cells) {
        // The cell step is not virtual here, so a derived class cannot
        // have replaced it.
        if (ZeilenTauglich(*this, kFixMin, kFixMax)) {
            ZeilenLauf<kSchaetzung>(*this, rowSteps, cells, kFixMin, kFixMax, false);
            return;
        }
        for (int i = 0; i < rowSteps; ++i) {
            for (int j = 0; j < cells; ++j) {
                BayermaskenInterpolation();
                bayerCell += 2;
                red00 += 2;
                green00 += 2;
                blue00 += 2;
            }
            UpdatePixelCounter();
            UpdatePointerZeilenende();
        }
    });
}

template class BMFarbinterpolation017_ZBS<BMGruenSchaetzung::GemeinsamMittel>;
template class BMFarbinterpolation017_ZBS<BMGruenSchaetzung::GemeinsamKorrigiert>;
template class BMFarbinterpolation017_ZBS<BMGruenSchaetzung::Getrennt>;
