/*
 * Interpolates the three colour planes cell by cell, passing interpolated values through a lookup
 * table that limits them to the grey range. ParameterInitUndCheck brings the table up to date
 * before the cell steps rely on it. A cell sets its own greens first, then red at three sites up
 * and to the left and blue at three of its own, using greens that cells above and to the left have
 * left in the plane.
 */
#include "demosaic/BMFarbinterpolation041.h"

#include "core/Numerik.h"

#include <cstdlib>
#include <cstring>

BMFarbinterpolation043::BMFarbinterpolation043()
    : tabelleNull(tabelle + kTabelleHalb), tabelleMin(0), tabelleMax(0) {
    FillTable();
}

BMFarbinterpolation043::~BMFarbinterpolation043() = default;

// tabelleNull is set to this object's own array; a copied pointer would still lead into the other
// object's table.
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
    // The index may be negative because tabelleNull points into the middle of the array; with a
    // range of 0 to 16383, index -5 holds 0 and 20000 holds 16383.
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
    // One unsigned comparison checks both ends: k = -16385 gives -1, which wraps to a huge value
    // and fails.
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
    // The shift floors, so differences adding up to -15 contribute -8, where a division would give
    // -7.
    R[-1] = static_cast<uint16_t>(Limit(p[-1] + ((dRl + dR0) >> 1)));
    R[-W] = static_cast<uint16_t>(Limit(p[-C] + ((dRu + dR0) >> 1)));
    R[-W - 1] = static_cast<uint16_t>(Limit(G[-W - 1] + ((dRul + dRu + dRl + dR0) >> 2)));

    const int dB0 = b - mB;
    const int dBu = p[-C + 1] - G[-W + 1];
    const int dBl = p[C - 1] - G[W - 1];
    const int dBul = p[-C - 1] - G[-W - 1];
    B[1] = static_cast<uint16_t>(Limit(g1 + ((dBu + dB0) >> 1)));
    B[W] = static_cast<uint16_t>(Limit(g2 + ((dBl + dB0) >> 1)));
    // Blue at the red site builds on the unlimited mean mR, not on the limited G[0].
    B[0] = static_cast<uint16_t>(Limit(mR + ((dBul + dBl + dBu + dB0) >> 2)));
    return 1;
}
