#include "demosaic/BMFarbinterpolation041bis043.h"

#include "core/Numerik.h"

#include <cstdlib>
#include <cstring>

using pixcore::Clamp;

// In the steps below, p is the mosaic at the cell's red site (stride C) and
// R, G, B the planes at the same cell (stride W). x >> n floors, x / n
// truncates toward zero: both occur and are not interchangeable.

BMFarbinterpolation041::BMFarbinterpolation041() {
    border[0] = 4;
    marginTop = marginLeft = marginBottom = marginRight = 4;
    // Each cell finishes the cell up and to the left, so the last cell row
    // and column of the pass get no red and blue (and their outer greens no
    // value) from the walk: the final mirroring replaces two samples there.
    mirrorRing = 2;
}

BMFarbinterpolation041::~BMFarbinterpolation041() = default;

int BMFarbinterpolation041::ParameterInitUndCheck() {
    const int rc = BMFarbinterpolation017::ParameterInitUndCheck();
    if (rc != 0) return rc;
    // Preset the band of the set-up area above and left of the pass area in
    // all three planes with the mosaic's samples.
    const int b = border[0];
    const long C = bayerColumns, W = outColumns;
    for (int rr = 0; rr < rows; ++rr) {
        const int n = rr < b ? columns : b;
        const uint16_t* src = bayer->data + (firstRow + rr) * C + firstColumn;
        const long o = (outFirstRow + rr) * W + outFirstColumn;
        for (int c = 0; c < n; ++c) red->data[o + c] = green->data[o + c] = blue->data[o + c] = src[c];
    }
    return 0;
}

void BMFarbinterpolation041::GruenMittelUndVerfeinerung() {
    const uint16_t* p = bayerCell;
    uint16_t* G = green00;
    const int C = bayerColumns, W = outColumns;
    G[0] = static_cast<uint16_t>((p[-C] + p[C] + p[-1] + p[1]) >> 2);
    G[W + 1] = static_cast<uint16_t>((p[1] + p[2 * C + 1] + p[C] + p[C + 2]) >> 2);

    // Green site in the red row, left of the cell.
    int dH = 2 * p[-1] - p[-3] - p[1];
    int dV = 2 * p[-1] - p[-2 * C - 1] - p[2 * C - 1];
    int g = std::abs(dH) < std::abs(dV) ? ((G[-2] + G[0]) >> 1) + dH / 4
                                        : ((G[-W - 1] + G[W - 1]) >> 1) + dV / 4;
    G[-1] = static_cast<uint16_t>(Clamp(g, minGrey, maxGrey));

    // Green site in the blue row, above the cell.
    dH = 2 * p[-C] - p[-C - 2] - p[-C + 2];
    dV = 2 * p[-C] - p[-3 * C] - p[C];
    g = std::abs(dH) < std::abs(dV) ? ((G[-W - 1] + G[-W + 1]) >> 1) + dH / 4
                                    : ((G[-2 * W] + G[0]) >> 1) + dV / 4;
    G[-W] = static_cast<uint16_t>(Clamp(g, minGrey, maxGrey));
}

int BMFarbinterpolation041::BayermaskenInterpolation() {
    GruenMittelUndVerfeinerung();
    const uint16_t* p = bayerCell;
    const uint16_t* G = green00;
    uint16_t* R = red00;
    uint16_t* B = blue00;
    const int C = bayerColumns, W = outColumns, lo = minGrey, hi = maxGrey;

    // Cell up and to the left: red from the red sites around it.
    R[-2 * W - 2] = p[-2 * C - 2];
    const int d1 = p[-2 * C - 2] - G[-2 * W - 2];
    const int d2 = p[-2 * C] - G[-2 * W];
    const int d3 = p[-2] - G[-2];
    const int d4 = p[0] - G[0];
    R[-2 * W - 1] = static_cast<uint16_t>(Clamp(G[-2 * W - 1] + (d1 + d2) / 2, lo, hi));
    R[-W - 2] = static_cast<uint16_t>(Clamp(G[-W - 2] + (d1 + d3) / 2, lo, hi));
    R[-W - 1] = static_cast<uint16_t>(Clamp(G[-W - 1] + (d1 + d2 + d3 + d4) / 4, lo, hi));

    // Same cell: blue from the blue sites around it.
    B[-W - 1] = p[-C - 1];
    const int e1 = p[-C - 1] - G[-W - 1];
    const int e2 = p[-3 * C - 1] - G[-3 * W - 1];
    const int e3 = p[-C - 3] - G[-W - 3];
    const int e4 = p[-3 * C - 3] - G[-3 * W - 3];
    B[-2 * W - 1] = static_cast<uint16_t>(Clamp(G[-2 * W - 1] + (e1 + e2) / 2, lo, hi));
    B[-W - 2] = static_cast<uint16_t>(Clamp(G[-W - 2] + (e1 + e3) / 2, lo, hi));
    B[-2 * W - 2] = static_cast<uint16_t>(Clamp(G[-2 * W - 2] + (e1 + e2 + e3 + e4) / 4, lo, hi));
    return 1;
}

BMFarbinterpolation042::BMFarbinterpolation042() = default;
BMFarbinterpolation042::~BMFarbinterpolation042() = default;

int BMFarbinterpolation042::BayermaskenInterpolation() {
    const uint16_t* p = bayerCell;
    uint16_t* R = red00;
    uint16_t* G = green00;
    uint16_t* B = blue00;
    const int C = bayerColumns, W = outColumns, lo = minGrey, hi = maxGrey;

    // Diagonal means: blue at the red site, red at the blue site. They stay.
    B[0] = static_cast<uint16_t>((p[-C - 1] + p[-C + 1] + p[C - 1] + p[C + 1]) >> 2);
    R[W + 1] = static_cast<uint16_t>((p[0] + p[2] + p[2 * C] + p[2 * C + 2]) >> 2);
    GruenMittelUndVerfeinerung();

    // Cell up and to the left: blue from the differences at the red sites.
    const int e1 = B[-2 * W - 2] - G[-2 * W - 2];
    const int e2 = B[-2 * W] - G[-2 * W];
    const int e3 = B[-2] - G[-2];
    const int e4 = B[0] - G[0];
    B[-2 * W - 1] = static_cast<uint16_t>(Clamp(G[-2 * W - 1] + (e1 + e2) / 2, lo, hi));
    B[-W - 2] = static_cast<uint16_t>(Clamp(G[-W - 2] + (e1 + e3) / 2, lo, hi));
    B[-W - 1] = static_cast<uint16_t>(Clamp(G[-W - 1] + (e1 + e2 + e3 + e4) / 4, lo, hi));

    // Same cell: red from the differences at the blue sites.
    const int d1 = R[-W - 1] - G[-W - 1];
    const int d2 = R[-3 * W - 1] - G[-3 * W - 1];
    const int d3 = R[-W - 3] - G[-W - 3];
    const int d4 = R[-3 * W - 3] - G[-3 * W - 3];
    R[-2 * W - 1] = static_cast<uint16_t>(Clamp(G[-2 * W - 1] + (d1 + d2) / 2, lo, hi));
    R[-W - 2] = static_cast<uint16_t>(Clamp(G[-W - 2] + (d1 + d3) / 2, lo, hi));
    R[-2 * W - 2] = static_cast<uint16_t>(Clamp(G[-2 * W - 2] + (d1 + d2 + d3 + d4) / 4, lo, hi));
    return 1;
}

// ---------------------------------------------------------------------------
// 043

BMFarbinterpolation043::BMFarbinterpolation043()
    : tabelleNull(tabelle + kTabelleHalb), tabelleMin(0), tabelleMax(0) {
    FillTable();
}

BMFarbinterpolation043::~BMFarbinterpolation043() = default;

BMFarbinterpolation043::BMFarbinterpolation043(const BMFarbinterpolation043& other)
    : BMFarbinterpolation017(other), tabelleNull(tabelle + kTabelleHalb),
      tabelleMin(other.tabelleMin), tabelleMax(other.tabelleMax) {
    std::memcpy(tabelle, other.tabelle, sizeof tabelle);
}

BMFarbinterpolation043& BMFarbinterpolation043::operator=(const BMFarbinterpolation043& other) {
    if (this == &other) return *this;
    BMFarbinterpolation017::operator=(other);
    std::memcpy(tabelle, other.tabelle, sizeof tabelle);
    tabelleNull = tabelle + kTabelleHalb;
    tabelleMin = other.tabelleMin;
    tabelleMax = other.tabelleMax;
    return *this;
}

void BMFarbinterpolation043::FillTable() {
    tabelleMin = minGrey;
    tabelleMax = maxGrey;
    for (int k = -kTabelleHalb; k < kTabelleLaenge - kTabelleHalb; ++k) {
        tabelleNull[k] = static_cast<uint16_t>(pixcore::Clamp(k, minGrey, maxGrey));
    }
}

int BMFarbinterpolation043::ParameterInitUndCheck() {
    const int rc = BMFarbinterpolation017::ParameterInitUndCheck();
    if (rc != 0) return rc;
    // The owner may change the grey range after construction; the limits
    // must be those in force now.
    if (tabelleMin != minGrey || tabelleMax != maxGrey) FillTable();
    return 0;
}

// Samples wider than 14 bits give indices beyond the table: limit those
// directly rather than read outside it.
inline int BMFarbinterpolation043::Limit(int k) const {
    if (static_cast<unsigned>(k + kTabelleHalb) < static_cast<unsigned>(kTabelleLaenge))
        return tabelleNull[k];
    return k < tabelleMin ? tabelleMin : (k > tabelleMax ? tabelleMax : k);
}

int BMFarbinterpolation043::BayermaskenInterpolation() {
    const uint16_t* p = bayerCell;
    uint16_t* R = red00;
    uint16_t* G = green00;
    uint16_t* B = blue00;
    const int C = bayerColumns, W = outColumns;
    const int r = p[0], g1 = p[1], g2 = p[C], b = p[C + 1];
    R[0] = static_cast<uint16_t>(r);
    G[1] = static_cast<uint16_t>(g1);
    G[W] = static_cast<uint16_t>(g2);
    B[W + 1] = static_cast<uint16_t>(b);

    // Plain directional means; ties take the vertical one.
    const int hR = std::abs(2 * r - p[2] - p[-2]);
    const int vR = std::abs(2 * r - p[2 * C] - p[-2 * C]);
    const int mR = hR < vR ? (p[-1] + g1) >> 1 : (p[-C] + g2) >> 1;
    G[0] = static_cast<uint16_t>(Limit(mR));
    const int hB = std::abs(2 * b - p[C + 3] - p[C - 1]);
    const int vB = std::abs(2 * b - p[3 * C + 1] - p[-C + 1]);
    const int mB = hB < vB ? (g2 + p[C + 2]) >> 1 : (g1 + p[2 * C + 1]) >> 1;
    G[W + 1] = static_cast<uint16_t>(Limit(mB));

    // Differences at the current site against the unlimited means.
    const int dR0 = r - mR;
    const int dRl = p[-2] - G[-2];
    const int dRu = p[-2 * C] - G[-2 * W];
    const int dRul = p[-2 * C - 2] - G[-2 * W - 2];
    R[-1] = static_cast<uint16_t>(Limit(p[-1] + ((dRl + dR0) >> 1)));
    R[-W] = static_cast<uint16_t>(Limit(p[-C] + ((dRu + dR0) >> 1)));
    R[-W - 1] = static_cast<uint16_t>(Limit(G[-W - 1] + ((dRul + dRu + dRl + dR0) >> 2)));

    const int dB0 = b - mB;
    const int dBu = p[-C + 1] - G[-W + 1];
    const int dBl = p[C - 1] - G[W - 1];
    const int dBul = p[-C - 1] - G[-W - 1];
    B[1] = static_cast<uint16_t>(Limit(g1 + ((dBu + dB0) >> 1)));
    B[W] = static_cast<uint16_t>(Limit(g2 + ((dBl + dB0) >> 1)));
    B[0] = static_cast<uint16_t>(Limit(mR + ((dBul + dBl + dBu + dB0) >> 2)));
    return 1;
}
