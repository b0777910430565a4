/*
 * Estimates a pixel from the four samples on each side of it by solving two linear equations for E
 * and F, then takes the sum of squared residuals as the quality. The results go into the same
 * fields as in the base class, so the inherited point, column and row code uses them as they are.
 */
#include "defects/BlemishKorrektur007.h"

#include "defects/BlemishKorrekturHilfen.h"

#include <algorithm>

using namespace blemishkorrektur;

BlemishKorrektur007::BlemishKorrektur007() = default;

BlemishKorrektur007::~BlemishKorrektur007() = default;

int BlemishKorrektur007::RichtungsKorrektur(unsigned short* pixel, int step) {
    if (pixels == nullptr || pixel < pixels || pixel >= pixelsEnd)
        return BlemishKorrektur003::RichtungsKorrektur(pixel, step);
    const std::ptrdiff_t at = pixel - pixels;
    const int r = static_cast<int>(at / columns);
    const int c = static_cast<int>(at % columns);
    const Richtung d = ZerlegeSchritt(step, columns);
    if (!Innen(r, c, d, -4, rows, columns) || !Innen(r, c, d, 4, rows, columns))
        return BlemishKorrektur003::RichtungsKorrektur(pixel, step);

    long long v[9];
    // The centre is copied too, but no formula below reads P(0), so the defective value has no
    // influence. The 64-bit type matters because the product of two 16-bit samples can exceed a
    // 32-bit int.
    for (int k = -4; k <= 4; ++k) v[k + 4] = pixel[static_cast<std::ptrdiff_t>(k) * step];
    auto P = [&v](int k) -> long long { return v[k + 4]; };

    // Normal equations from integer products; each square of a sum is halved
    // by integer division before it joins the double sums.
    const double S = static_cast<double>(2 * P(-1) * P(-1) + 2 * P(1) * P(1) + (P(-1) + P(1)) * (P(-1) + P(1)) / 2 +
                                         (P(-3) + P(-1)) * (P(-3) + P(-1)) / 2 + (P(3) + P(1)) * (P(3) + P(1)) / 2 +
                                         2 * P(-3) * P(-3) + 2 * P(3) * P(3));
    const double T = static_cast<double>(P(-1) * P(-2) + P(1) * P(2) + (P(-3) + P(-1)) * P(-2) +
                                         (P(3) + P(1)) * P(2) + (P(-4) + P(-2)) * P(-3) + (P(4) + P(2)) * P(3));
    const double f = static_cast<double>(2 * (P(-1) + P(1)));
    const double l = 1.5 * static_cast<double>(P(2) + P(-2));
    // Determinant of the system 7E - fF = l, -fE + SF = T. With 100 for the pixel's own colour and
    // 50 for the other, S = 35000, T = 50000, f = 200, l = 300 and D = 205000, so E = 100 and F =
    // 2.
    const double D = 7 * S - f * f;
    // D is an exact integer here; it is zero only when every sample of the
    // other colour is zero, and then the ratio F has nothing to rest on.
    if (!(D > 0)) return BlemishKorrektur003::RichtungsKorrektur(pixel, step);

    const double E = (S * l + T * f) / D;
    const double F = (f * l + 7 * T) / D;

    const double p = static_cast<double>(P(-1)), n = static_cast<double>(P(1));
    // Residuals of the model own colour = F times other colour. Where a position lacks one of the
    // colours, the mean of its two neighbours stands in; r8 and r9 compare E with the nearest
    // samples of its own colour.
    const double r1 = E - F * (p + n) / 2;
    const double r2 = F * p - (static_cast<double>(P(-2)) + E) / 2;
    const double r3 = F * n - (static_cast<double>(P(2)) + E) / 2;
    const double r4 = static_cast<double>(P(2)) - F * static_cast<double>(P(1) + P(3)) / 2;
    const double r5 = static_cast<double>(P(-2)) - F * static_cast<double>(P(-3) + P(-1)) / 2;
    const double r6 = F * static_cast<double>(P(3)) - static_cast<double>((P(2) + P(4)) / 2);
    const double r7 = F * static_cast<double>(P(-3)) - static_cast<double>((P(-4) + P(-2)) / 2);
    const double r8 = E - static_cast<double>(P(2));
    const double r9 = E - static_cast<double>(P(-2));
    const double q = r1 * r1 + r2 * r2 + r3 * r3 + r4 * r4 + r5 * r5 + r6 * r6 + r7 * r7 + r8 * r8 + r9 * r9;

    lastEstimate = KappeDouble(E);
    lastQuality = std::max(q, 1.0);
    lastUsable_ = true;
    return lastEstimate;
}
