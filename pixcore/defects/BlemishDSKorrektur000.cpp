/*
 * Korrektur rebuilds pairs of defective columns in place, pair by pair and row by row. For either
 * pixel of a pair, RichtungsKorrektur fits the colour ratios on a line and solves for both missing
 * samples, RichtungsGuete rates the result, and RichtungsMittelung blends the three entries of
 * lines into one value. The steps hand their results on through members (alphaLeft, alphaRight,
 * estimateA, estimateB, quality, lines), so they must run in this order, and one object can work
 * on only one image at a time.
 */
#include "defects/BlemishDSKorrektur000.h"

#include "pixcore/Matrizen.h"
#include "defects/BlemishKorrekturHilfen.h"
#include "pixcore/BlemishPixel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

using namespace blemishkorrektur;

namespace {

// Sample k steps from p, as a double.
inline double S(const unsigned short* p, int step, int k) { return p[static_cast<std::ptrdiff_t>(k) * step]; }

} // namespace

BlemishDSKorrektur000::BlemishDSKorrektur000()
    : BlemishBildFelder(9), map(nullptr), doubleColumnCount(0), doubleColumns(nullptr), minimum(1), maximum(16383), alphaLeft(1.0), alphaRight(1.0),
      estimateA(0), estimateB(0), quality(1.0), lines{{0, 1.0}, {0, 1.0}, {0, 1.0}} {}

BlemishDSKorrektur000::~BlemishDSKorrektur000() = default;

double BlemishDSKorrektur000::Verhaeltnis(double numerator, double denominator) {
    if (denominator == 0) return 1.0;
    const double a = numerator / denominator;
    // A zero ratio would divide the right-hand estimate by zero.
    if (!(a > 0) || !std::isfinite(a)) return 1.0;
    return a;
}

int BlemishDSKorrektur000::Korrektur(CI2Matrix* im, CBlemishPixel2* m) {
    if (!Usable(im) || m == nullptr) return -1;
    image = im;
    map = m;
    // Reads map, so map must be stored before this call; it also sets the pair count for the loop
    // below.
    ParameterInitUndCheck();
    InitPointer();
    for (int i = 0; i < doubleColumnCount; ++i) DoppelSpaltendefektKorrektur(i);
    return 1;
}

int BlemishDSKorrektur000::ParameterInitUndCheck() {
    TakeGeometry(9);
    doubleColumns = map ? map->doubleColumns : nullptr;
    doubleColumnCount = doubleColumns ? std::max(0, std::min(map->doubleColumnCount, doubleColumns->count)) : 0;
    return 1;
}

int BlemishDSKorrektur000::InitPointer() { return ResetPointer(); }

int BlemishDSKorrektur000::DoppelSpaltendefektKorrektur(int index) {
    if (doubleColumns == nullptr || index < 0 || index >= doubleColumnCount || index >= doubleColumns->count)
        return 0;
    int c = 0, first = 0, last = -1;
    if (!PlatziereDoppelSpalte(doubleColumns->data[index], rowOffset, columnOffset, rows, columns, borderColumns, c,
                               first, last))
        return 0;

    const int C = columns;
    // Along the row, down-right and up-right: each step moves one column to the right, so k = 0
    // lies in the left column of the pair and k = 1 in the right one.
    const int steps[3] = {1, C + 1, 1 - C};
    for (int r = first; r <= last; ++r) {
        unsigned short* o = pixels + static_cast<std::ptrdiff_t>(r) * C + c;
        for (int i = 0; i < 3; ++i) {
            RichtungsKorrektur(o, steps[i]);
            RichtungsGuete(o, steps[i]);
            lines[i] = {estimateA, quality};
        }
        // Storing this before the right pixel's pass does not influence that pass: the line steps
        // read k = -7 to -1 and 2 to 8, not the pair itself.
        o[0] = static_cast<unsigned short>(RichtungsMittelung());
        // The right pixel's diagonals start in the left column one row up
        // and one row down, so they cross the pair at the right pixel.
        unsigned short* origins[3] = {o, o - C, o + C};
        for (int i = 0; i < 3; ++i) {
            RichtungsKorrektur(origins[i], steps[i]);
            RichtungsGuete(origins[i], steps[i]);
            lines[i] = {estimateB, quality};
        }
        o[1] = static_cast<unsigned short>(RichtungsMittelung());
    }
    return 1;
}

// Least-squares ratio that scales the samples at even offsets to the colour at odd offsets, so
// that five neighbouring second differences come out as small as possible. With 100 at even and
// 200 at odd offsets, num is 400000 and den 200000, which gives 2.
int BlemishDSKorrektur000::AlfaLinksBerechnung(unsigned short* centre, int step) {
    auto Q = [centre, step](int k) { return S(centre, step, k); };
    const double num = 2 * Q(0) * (Q(-1) + Q(1)) + 2 * Q(-1) * (Q(0) + Q(-2)) + 2 * Q(-2) * (Q(-1) + Q(-3)) +
                       2 * Q(1) * (Q(0) + Q(2)) + 2 * Q(2) * (Q(1) + Q(3));
    const double den = (Q(0) + Q(-2)) * (Q(0) + Q(-2)) + 4 * Q(0) * Q(0) + (Q(0) + Q(2)) * (Q(0) + Q(2)) +
                       4 * Q(-2) * Q(-2) + 4 * Q(2) * Q(2);
    alphaLeft = Verhaeltnis(num, den);
    return 1;
}

// The counterpart fit: here the odd offsets are scaled to the even ones.
int BlemishDSKorrektur000::AlfaRechtsBerechnung(unsigned short* centre, int step) {
    auto Q = [centre, step](int k) { return S(centre, step, k); };
    const double num = 2 * Q(-1) * (Q(0) + Q(-2)) + 2 * Q(0) * (Q(1) + Q(-1)) + 2 * Q(1) * (Q(0) + Q(2)) +
                       2 * Q(-2) * (Q(-3) + Q(-1)) + 2 * Q(2) * (Q(3) + Q(1));
    const double den = (Q(1) + Q(-1)) * (Q(1) + Q(-1)) + 4 * Q(-1) * Q(-1) + (Q(-3) + Q(-1)) * (Q(-3) + Q(-1)) +
                       4 * Q(1) * Q(1) + (Q(3) + Q(1)) * (Q(3) + Q(1));
    alphaRight = Verhaeltnis(num, den);
    return 1;
}

int BlemishDSKorrektur000::RichtungsKorrektur(unsigned short* pixel, int step) {
    auto P = [pixel, step](int k) { return S(pixel, step, k); };
    // Each fit is centred on its own side of the pair; the exchange leaves
    // the left side's ratio in alphaLeft, the right side's in alphaRight.
    AlfaRechtsBerechnung(pixel - 4 * static_cast<std::ptrdiff_t>(step), step);
    // Offset -4 has the left pixel's colour and offset 5 the right pixel's, so the two sides need
    // different fits to get the same kind of ratio: right colour scaled to left colour.
    AlfaLinksBerechnung(pixel + 5 * static_cast<std::ptrdiff_t>(step), step);
    std::swap(alphaLeft, alphaRight);
    const double a1 = alphaLeft, a2 = alphaRight;
    // T and U are the right-hand sides of 6A - 4·a2·B = U and 6·a2·B - 4A = T, the minimum of the
    // squared second differences across the gap; the determinant is 36 - 16 = 20. With 200 and 100
    // alternating and both ratios 2, T = U = 400, so A = 200 and B = 100.
    const double T = 4 * P(2) - a1 * P(-1) - a2 * P(3);
    const double U = 4 * a1 * P(-1) - P(-2) - P(2);
    estimateA = (4 * a2 * T + 6 * a2 * U) / (20 * a2);
    estimateB = (6 * T + 4 * U) / (20 * a2);
    return 1;
}

int BlemishDSKorrektur000::RichtungsGuete(unsigned short* pixel, int step) {
    auto P = [pixel, step](int k) { return S(pixel, step, k); };
    const double a1 = alphaLeft, a2 = alphaRight, A = estimateA, B = estimateB;
    const double t1 = std::fabs(A + P(-2) - 2 * a1 * P(-1)) + std::fabs(P(-2) - A);
    const double t2 = std::fabs(a2 * B + a1 * P(-1) - 2 * A) + std::fabs(a1 * P(-1) - a2 * B);
    const double t3 = std::fabs(A + P(2) - 2 * a2 * B) + std::fabs(A - P(2));
    const double t4 = std::fabs(a2 * P(3) + a2 * B - 2 * P(2)) + std::fabs(a2 * B - a2 * P(3));
    // A larger value means a worse line. The floor of 1.0 keeps the denominator of the blend above
    // zero when a line fits perfectly.
    quality = std::max({t1, t2, t3, t4, 1.0});
    return 1;
}

int BlemishDSKorrektur000::RichtungsMittelung() {
    const double e1 = lines[0].estimate, e2 = lines[1].estimate, e3 = lines[2].estimate;
    const double q1 = lines[0].quality, q2 = lines[1].quality, q3 = lines[2].quality;
    // Weights of 1/q, multiplied through by q1·q2·q3. Qualities 1, 2, 4 with estimates 100, 110,
    // 130 give (800 + 440 + 260) / 14, about 107.
    const double v = (q2 * q3 * e1 + q1 * q3 * e2 + q1 * q2 * e3) / (q2 * q3 + q1 * q3 + q1 * q2);
    return KlemmeDouble(v, minimum, maximum);
}

int BlemishDSKorrektur000::SetParameter(int* ints, double*) { return StoreOffsets(ints); }

int BlemishDSKorrektur000::GetParameter(int* ints, double*) { return ReadOffsets(ints); }
