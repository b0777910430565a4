/*
 * Supplies other line steps for the pair loop inherited from the base class, which calls them in
 * the same order and through the same members. RichtungsKorrektur minimises the squared second
 * differences plus differenceWeight times the squared first differences, RichtungsGuete evaluates
 * that same sum at the solution, and RichtungsMittelung turns the three sums into weights and
 * ignores weak lines.
 */
#include "defects/BlemishDSKorrektur004.h"

#include "defects/BlemishKorrekturHilfen.h"

#include <algorithm>
#include <cstddef>

using namespace blemishkorrektur;

namespace {

inline double S(const unsigned short* p, int step, int k) { return p[static_cast<std::ptrdiff_t>(k) * step]; }

inline double Quadrat(double v) { return v * v; }

} // namespace

BlemishDSKorrektur004::BlemishDSKorrektur004() : differenceWeight(0.25), cutOff(0.2) {}

BlemishDSKorrektur004::~BlemishDSKorrektur004() = default;

// Scales even offsets to odd ones using three second differences over five samples;
// AlfaRechtsBerechnung does the reverse.
int BlemishDSKorrektur004::AlfaLinksBerechnung(unsigned short* centre, int step) {
    auto Q = [centre, step](int k) { return S(centre, step, k); };
    const double num = 2 * Q(-1) * (Q(-2) + Q(0)) + 2 * Q(0) * (Q(1) + Q(-1)) + 2 * Q(1) * (Q(2) + Q(0));
    const double den = Quadrat(Q(-2) + Q(0)) + 4 * Q(0) * Q(0) + Quadrat(Q(2) + Q(0));
    alphaLeft = Verhaeltnis(num, den);
    return 1;
}

int BlemishDSKorrektur004::AlfaRechtsBerechnung(unsigned short* centre, int step) {
    auto Q = [centre, step](int k) { return S(centre, step, k); };
    const double num = 2 * Q(0) * (Q(1) + Q(-1)) + 2 * Q(-1) * (Q(-2) + Q(0)) + 2 * Q(1) * (Q(0) + Q(2));
    const double den = Quadrat(Q(1) + Q(-1)) + 4 * Q(-1) * Q(-1) + 4 * Q(1) * Q(1);
    alphaRight = Verhaeltnis(num, den);
    return 1;
}

int BlemishDSKorrektur004::RichtungsKorrektur(unsigned short* pixel, int step) {
    auto P = [pixel, step](int k) { return S(pixel, step, k); };
    // Offset -3 has the right pixel's colour and offset 4 the left pixel's, so both fits already
    // scale right to left and no exchange is needed as in the base class. They read k = -5 to -1
    // and 2 to 6, clear of the pair.
    AlfaLinksBerechnung(pixel - 3 * static_cast<std::ptrdiff_t>(step), step);
    AlfaRechtsBerechnung(pixel + 4 * static_cast<std::ptrdiff_t>(step), step);
    const double a1 = alphaLeft, a2 = alphaRight, w = differenceWeight;
    // Solves k·A - 4·a2·B = U and k·a2·B - 4A = T. With w = 0.25, k is 6.5 and k·k - 16 is 26.25;
    // on a flat line of 100, U = T = 250 and A = 2625 / 26.25 = 100. With w = 0 this becomes the
    // base class's solution.
    const double k = 2 * w + 6;
    const double U = 4 * a1 * P(-1) - (1 - w) * (P(-2) + P(2));
    const double T = 4 * P(2) - (1 - w) * (a2 * P(3) + a1 * P(-1));
    const double n = a2 * k * k - 16 * a2;
    estimateA = (a2 * k * U + 4 * a2 * T) / n;
    estimateB = (4 * U + k * T) / n;
    return 1;
}

int BlemishDSKorrektur004::RichtungsGuete(unsigned short* pixel, int step) {
    auto P = [pixel, step](int k) { return S(pixel, step, k); };
    const double a1 = alphaLeft, a2 = alphaRight, A = estimateA, B = estimateB;
    const double krumm = Quadrat(A + P(-2) - 2 * a1 * P(-1)) + Quadrat(a1 * P(-1) + a2 * B - 2 * A) +
                         Quadrat(A + P(2) - 2 * a2 * B) + Quadrat(a2 * P(3) + a2 * B - 2 * P(2));
    const double schritt = Quadrat(P(-2) - A) + Quadrat(a1 * P(-1) - a2 * B) + Quadrat(A - P(2)) +
                           Quadrat(a2 * B - a2 * P(3));
    quality = std::max(krumm + differenceWeight * schritt, 1.0);
    return 1;
}

int BlemishDSKorrektur004::RichtungsMittelung() {
    // The diagonals span sqrt(2) times the distance of the row line.
    lines[1].quality /= 1.414;
    // The division changes lines itself, so lines must be refilled before each blend; a second
    // call on the same entries would divide again. A smaller value gives the diagonals more
    // weight.
    lines[2].quality /= 1.414;
    const double q1 = lines[0].quality, q2 = lines[1].quality, q3 = lines[2].quality;
    const double s = q2 * q3 + q1 * q3 + q1 * q2;
    // Normalised inverse qualities. For 1, 4, 8 they are 32/44, 8/44 and 4/44, or 0.73, 0.18 and
    // 0.09; with a cut-off of 0.2 only the first line counts, and dividing by weights restores its
    // full estimate.
    const double g[3] = {q2 * q3 / s, q1 * q3 / s, q1 * q2 / s};
    double sum = 0, weights = 0;
    for (int i = 0; i < 3; ++i)
        if (g[i] > cutOff) {
            sum += g[i] * lines[i].estimate;
            weights += g[i];
        }
    // The weights add up to 1, so with the fixed cut-off one line always
    // takes part; a cut-off raised by hand falls back to all three.
    if (!(weights > 0))
        for (int i = 0; i < 3; ++i) {
            sum += g[i] * lines[i].estimate;
            weights += g[i];
        }
    return KlemmeDouble(sum / weights, minimum, maximum);
}
