#include "demosaic/BMFarbinterpolation017.h"

#include "core/Numerik.h"

#include <cstdlib>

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
