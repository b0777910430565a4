/*
 * Repairs pairs of adjacent damaged columns row by row in three colour planes. For each row, green
 * is estimated along three lines through the pair; each line yields an estimate and a quality,
 * where a larger quality number means a worse fit, and RichtungsMittelung blends them. The same
 * call leaves the best step in bestStep, which the first and third planes then use for their ratio
 * to the repaired green. Interpolation, quality and blending pass their results through members,
 * so their order within a row is fixed. The second class replaces just these three steps and
 * inherits the rest.
 */
#include "defects/RGBBlemishDSKorrektur.h"

#include "defects/BlemishKorrekturHilfen.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using namespace blemishkorrektur;

namespace {

// Widened before the multiplication; the step is negative for the line that rises to the right.
inline double S(const unsigned short* p, int step, int k) { return p[static_cast<std::ptrdiff_t>(k) * step]; }

inline double Nenner(double g) { return g == 0 ? 1.0 : g; }

} // namespace

// ---------------------------------------------------------------- 000

RGBBlemishDSKorrektur000::RGBBlemishDSKorrektur000()
    : BlemishBildFelder(9), map(nullptr), firstPlane(nullptr), greenPlane(nullptr), thirdPlane(nullptr),
      firstData(nullptr), thirdData(nullptr), doubleColumnCount(0), doubleColumns(nullptr), minimum(1),
      maximum(16383), estimateA(0), estimateB(0), quality(1.0), lines{{0, 1.0}, {0, 1.0}, {0, 1.0}}, bestStep(1),
      lineSteps_{1, 1, 1} {}

RGBBlemishDSKorrektur000::~RGBBlemishDSKorrektur000() = default;

// Answers 1 once the list has been walked, even if single pairs were skipped.
int RGBBlemishDSKorrektur000::Korrektur(CI2Matrix* first, CI2Matrix* green, CI2Matrix* third, CBlemishPixel2* m) {
    if (m == nullptr || !UsablePlanes(first, green, third)) return -1;
    firstPlane = first;
    greenPlane = green;
    thirdPlane = third;
    map = m;
    ParameterInitUndCheck();
    InitPointer();
    for (int i = 0; i < doubleColumnCount; ++i) DoppelSpaltendefektKorrektur(i);
    return 1;
}

int RGBBlemishDSKorrektur000::ParameterInitUndCheck() {
    image = greenPlane;
    TakeGeometry(9);
    const bool has = pixels != nullptr;
    firstData = has ? firstPlane->data : nullptr;
    thirdData = has ? thirdPlane->data : nullptr;
    doubleColumns = map ? map->doubleColumns : nullptr;
    // Bounded by both the map's and the list's count, with a negative count taken as 0.
    doubleColumnCount = doubleColumns ? std::max(0, std::min(map->doubleColumnCount, doubleColumns->count)) : 0;
    return 1;
}

int RGBBlemishDSKorrektur000::InitPointer() { return ResetPointer(); }

// The samples lie in the two columns left and the two right of the pair, not in the pair itself,
// so rows repaired earlier do not influence later ones.
int RGBBlemishDSKorrektur000::DoppelSpaltendefektKorrektur(int index) {
    if (doubleColumns == nullptr || pixels == nullptr || index < 0 || index >= doubleColumnCount) return 0;
    int c = 0, first = 0, last = -1;
    if (!PlatziereDoppelSpalte(doubleColumns->data[index], rowOffset, columnOffset, rows, columns, borderColumns, c,
                               first, last))
        return 0;

    const int C = columns;
    // Row, diagonal down to the right and diagonal up to the right. With 100 columns the steps are
    // 1, 101 and -99; each moves exactly one column to the right.
    lineSteps_[0] = 1;
    lineSteps_[1] = C + 1;
    lineSteps_[2] = 1 - C;
    for (int r = first; r <= last; ++r) {
        const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(r) * C + c;
        unsigned short* o = pixels + i;
        for (int k = 0; k < 3; ++k) {
            GruenRtgInterpolation(o, lineSteps_[k]);
            // Must follow the interpolation, as it judges the estimates just left in estimateA and
            // estimateB.
            GruenRtgGuete(o, lineSteps_[k]);
            lines[k] = {estimateA, quality};
        }
        // Green has to be written before the two colour calls, which multiply by it.
        o[0] = static_cast<unsigned short>(RichtungsMittelung());
        int s = bestStep;
        // Uneven distances step over the damaged partner: from the left pixel one step back and
        // two forward, from the right pixel the reverse, so both read the same outer columns.
        thirdData[i] = static_cast<uint16_t>(FarbRtgInterpolation(o, thirdData + i, s, 2 * s));
        firstData[i] = static_cast<uint16_t>(FarbRtgInterpolation(o, firstData + i, s, 2 * s));
        // The right pixel's diagonals start in the left column one row up
        // and one row down, so they cross the pair at the right pixel.
        unsigned short* origins[3] = {o, o - C, o + C};
        for (int k = 0; k < 3; ++k) {
            GruenRtgInterpolation(origins[k], lineSteps_[k]);
            GruenRtgGuete(origins[k], lineSteps_[k]);
            lines[k] = {estimateB, quality};
        }
        o[1] = static_cast<unsigned short>(RichtungsMittelung());
        // The blend for the right pixel has set bestStep anew, so it is read again.
        s = bestStep;
        thirdData[i + 1] = static_cast<uint16_t>(FarbRtgInterpolation(o + 1, thirdData + i + 1, 2 * s, s));
        firstData[i + 1] = static_cast<uint16_t>(FarbRtgInterpolation(o + 1, firstData + i + 1, 2 * s, s));
    }
    return 1;
}

// Least-squares solution that keeps the four second differences across the gap small: 6A - 4B = U
// and 6B - 4A = T. The samples 10, 20, gap, gap, 50, 60 give U = 20 and T = 120, hence A = 30 and
// B = 40.
int RGBBlemishDSKorrektur000::GruenRtgInterpolation(unsigned short* g, int step) {
    auto G = [g, step](int k) { return S(g, step, k); };
    const double T = 4 * G(2) - G(-1) - G(3);
    const double U = 4 * G(-1) - G(-2) - G(2);
    estimateA = (4 * T + 6 * U) / 20;
    estimateB = (6 * T + 4 * U) / 20;
    return 1;
}

int RGBBlemishDSKorrektur000::GruenRtgGuete(unsigned short* g, int step) {
    auto G = [g, step](int k) { return S(g, step, k); };
    const double A = estimateA, B = estimateB;
    const double t1 = std::fabs(G(-2) + A - 2 * G(-1)) + std::fabs(G(-2) - A);
    const double t2 = std::fabs(G(-1) + B - 2 * A) + std::fabs(G(-1) - B);
    const double t3 = std::fabs(G(2) + A - 2 * B) + std::fabs(A - G(2));
    const double t4 = std::fabs(G(3) + B - 2 * G(2)) + std::fabs(B - G(3));
    // The worst of the four terms counts. The floor of 1 keeps the weight sum in the blend above 0
    // on a perfectly flat line.
    quality = std::max({t1, t2, t3, t4, 1.0});
    return 1;
}

// Green 100 between green 80 and 120, with colour 40 and 60 there, gives 100 x 100 / 200 = 50.
int RGBBlemishDSKorrektur000::FarbRtgInterpolation(unsigned short* g, unsigned short* plane, int back,
                                                   int forward) {
    const double v = S(g, 1, 0) * (S(plane, -back, 1) + S(plane, forward, 1)) /
                     (Nenner(S(g, -back, 1)) + Nenner(S(g, forward, 1)));
    return KlemmeDouble(v, minimum, maximum);
}

void RGBBlemishDSKorrektur000::BesteRichtung(const double weights[3]) {
    int best = 0;
    if (weights[1] > weights[0]) best = 1;
    if (weights[2] > weights[best]) best = 2;
    bestStep = lineSteps_[best];
}

int RGBBlemishDSKorrektur000::RichtungsMittelung() {
    const double e1 = lines[0].estimate, e2 = lines[1].estimate, e3 = lines[2].estimate;
    const double q1 = lines[0].quality, q2 = lines[1].quality, q3 = lines[2].quality;
    // Products of the other two qualities are inverse qualities without a division: qualities 1,
    // 2, 4 give weights 8, 4, 2.
    const double w[3] = {q2 * q3, q1 * q3, q1 * q2};
    BesteRichtung(w);
    return KlemmeDouble((w[0] * e1 + w[1] * e2 + w[2] * e3) / (w[0] + w[1] + w[2]), minimum, maximum);
}

int RGBBlemishDSKorrektur000::SetParameter(int* ints, double*) { return StoreOffsets(ints); }

int RGBBlemishDSKorrektur000::GetParameter(int* ints, double*) { return ReadOffsets(ints); }

// ---------------------------------------------------------------- 003

RGBBlemishDSKorrektur003::RGBBlemishDSKorrektur003() : differenceWeight(0.25), cutOff(0.2) {}
RGBBlemishDSKorrektur003::~RGBBlemishDSKorrektur003() = default;

// The first differences add 2w to the diagonal of the equations, so k replaces 6 and k x k - 16
// replaces 20; w = 0 gives the base solution. At w = 0.25 the divisor is 26.25, and a straight
// ramp is still met exactly.
int RGBBlemishDSKorrektur003::GruenRtgInterpolation(unsigned short* g, int step) {
    auto G = [g, step](int k) { return S(g, step, k); };
    const double w = differenceWeight, k = 2 * w + 6;
    const double U = 4 * G(-1) - (1 - w) * (G(2) + G(-2));
    const double T = 4 * G(2) - (1 - w) * (G(-1) + G(3));
    estimateA = (k * U + 4 * T) / (k * k - 16);
    estimateB = (k * T + 4 * U) / (k * k - 16);
    return 1;
}

int RGBBlemishDSKorrektur003::GruenRtgGuete(unsigned short* g, int step) {
    auto G = [g, step](int k) { return S(g, step, k); };
    auto Q = [](double v) { return v * v; };
    const double A = estimateA, B = estimateB, w = differenceWeight;
    // The same weighted sum of squares that the interpolation minimises, so it tells how well the
    // line fits at its best.
    const double q = w * (Q(G(-1) - B) + Q(G(-2) - A) + Q(A - G(2)) + Q(B - G(3))) + Q(G(-1) + B - 2 * A) +
                     Q(G(-2) + A - 2 * G(-1)) + Q(G(2) + A - 2 * B) + Q(G(3) + B - 2 * G(2));
    quality = std::max(q, 1.0);
    return 1;
}

int RGBBlemishDSKorrektur003::RichtungsMittelung() {
    const double q1 = lines[0].quality, q2 = lines[1].quality, q3 = lines[2].quality;
    const double sum = q2 * q3 + q1 * q3 + q1 * q2;
    const double g[3] = {q2 * q3 / sum, q1 * q3 / sum, q1 * q2 / sum};
    BesteRichtung(g);
    double zaehler = 0, nenner = 0;
    for (int k = 0; k < 3; ++k) {
        // Qualities 10, 10 and 100 give weights of about 0.48, 0.48 and 0.05; the third line is
        // dropped and the other two share the result equally.
        if (!(g[k] > cutOff)) continue;
        zaehler += g[k] * lines[k].estimate;
        nenner += g[k];
    }
    // The weights add up to 1, so one of them is above 0.2; a cut-off
    // changed to 1/3 or more could leave none, and then all three count.
    if (nenner == 0) {
        for (int k = 0; k < 3; ++k) zaehler += g[k] * lines[k].estimate;
        nenner = 1;
    }
    return KlemmeDouble(zaehler / nenner, minimum, maximum);
}
