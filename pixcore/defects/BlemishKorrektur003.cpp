/*
 * Predicts defective pixels along lines through them and writes the clamped result into the image.
 * Each RichtungsKorrektur call overwrites lastEstimate, lastQuality and lastUsable_, so callers
 * copy quality and flag before they ask for the next direction. The call is virtual: a derived
 * estimator changes points, columns and rows alike, as long as it sets all three fields.
 */
#include "defects/BlemishKorrektur003.h"

#include "defects/BlemishKorrekturHilfen.h"

#include <algorithm>

using namespace blemishkorrektur;

BlemishKorrektur003::BlemishKorrektur003() : lastEstimate(0), lastQuality(1.0), lastUsable_(false) {}

BlemishKorrektur003::~BlemishKorrektur003() = default;

int BlemishKorrektur003::RichtungsKorrektur(unsigned short* pixel, int step) {
    if (pixels == nullptr || pixel < pixels || pixel >= pixelsEnd) {
        lastEstimate = 0;
        lastQuality = 1.0;
        lastUsable_ = false;
        return lastEstimate;
    }
    const std::ptrdiff_t at = pixel - pixels;
    const int r = static_cast<int>(at / columns);
    const int c = static_cast<int>(at % columns);
    // The step is split into its row and column parts because a buffer index alone hides the
    // edges. With 100 columns, index 202 is row 2, column 2, and three steps left would be index
    // 199, the end of row 1.
    const Richtung d = ZerlegeSchritt(step, columns);
    auto P = [pixel, step](int k) -> long long { return pixel[static_cast<std::ptrdiff_t>(k) * step]; };
    auto H = [&P](int a, int b) -> long long { return (P(a) + P(b)) / 2; };

    long long e = 0;
    double q = 0;
    if (!Innen(r, c, d, -3, rows, columns)) {
        if (!Innen(r, c, d, 3, rows, columns)) {
            lastEstimate = *pixel;
            lastQuality = 1.0;
            lastUsable_ = false;
            return lastEstimate;
        }
        // The neighbour of the other colour plus the colour difference found two places away.
        // Samples 50, 100, 54 give H = 52, so e = 50 + 100 - 52 = 98 and q = 48.
        e = P(1) + P(2) - H(1, 3);
        q = static_cast<double>(Abs(P(2) - H(1, 3)));
    } else if (!Innen(r, c, d, 3, rows, columns)) {
        e = P(-1) + P(-2) - H(-1, -3);
        q = static_cast<double>(Abs(P(-2) - H(-1, -3)));
    } else {
        const long long L = P(-2) - H(-1, -3);
        const long long R = P(2) - H(1, 3);
        // Curvature of the other colour on each side weights the opposite
        // side's prediction.
        const long long cL = Abs(P(-1) - H(1, -3));
        const long long cR = Abs(P(1) - H(3, -1));
        // The side with the smaller curvature counts more: L = 40, R = 60, cL = 1, cR = 3 give
        // (120 + 60) / 4 = 45. If both curvatures are zero, the plain mean avoids a division by
        // zero.
        const long long k = cL + cR > 0 ? (cR * L + cL * R) / (cL + cR) : (L + R) / 2;
        e = H(1, -1) + k;
        q = static_cast<double>(Abs(e - H(2, -2)) + Abs(L - R) + Abs(P(-1) - P(1)) + Abs(e - P(2)) +
                                Abs(e - P(-2)));
    }
    // Not clamped here: a steep line can give a negative value, so callers clamp before they store
    // it in a pixel.
    lastEstimate = static_cast<int>(e);
    // The floor of 1 keeps the products and sums of qualities that Blend divides by above zero.
    lastQuality = std::max(q, 1.0);
    lastUsable_ = true;
    return lastEstimate;
}

int BlemishKorrektur003::PunktdefektKorrektur(int row, int column) {
    if (pixels == nullptr || row < 0 || row >= rows || column < 0 || column >= columns) return 0;
    uint16_t* p = At(row, column);
    const int eH = RichtungsKorrektur(p, 1);
    const double qH = lastQuality;
    const bool h = lastUsable_;
    const int eV = RichtungsKorrektur(p, columns);
    const double qV = lastQuality;
    const bool v = lastUsable_;
    if (!h && !v) return 0;
    // A tie keeps the horizontal estimate.
    const bool vertikal = !h || (v && qV < qH);
    *p = static_cast<uint16_t>(Klemme(vertikal ? eV : eH, minimum, maximum));
    return 1;
}

int BlemishKorrektur003::PunktdefektKorrektur(int index) {
    int r = 0, c = 0;
    if (!PlacePoint(index, r, c)) return 0;
    return PunktdefektKorrektur(r, c);
}

int BlemishKorrektur003::Blend(uint16_t* p, int step1, int step2, int step3) {
    const int steps[3] = {step1, step2, step3};
    double e[3], q[3];
    bool ok[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = RichtungsKorrektur(p, steps[i]);
        q[i] = lastQuality;
        ok[i] = lastUsable_;
    }
    // Each estimate weighs the product of the other usable qualities: with
    // three lines (e1 q2 q3 + e2 q1 q3 + e3 q1 q2) / (q2 q3 + q1 q3 + q1 q2),
    // a line without samples counting as one of infinite error.
    if (ok[0] && ok[1] && ok[2]) {
        // Estimates 100, 110, 130 with qualities 1, 2, 4 get the weights 8, 4, 2, which gives 1500
        // / 14, about 107.
        const double v = (e[0] * q[1] * q[2] + e[1] * q[0] * q[2] + e[2] * q[0] * q[1]) /
                         (q[1] * q[2] + q[0] * q[2] + q[0] * q[1]);
        *p = static_cast<uint16_t>(KlemmeDouble(v, minimum, maximum));
        return 1;
    }
    double sum = 0, weights = 0;
    for (int i = 0; i < 3; ++i) {
        if (!ok[i]) continue;
        // With two usable lines each weight is the other line's quality; a single usable line
        // keeps weight 1, so its estimate is taken whole. With none, weights stays 0 and the pixel
        // is left alone.
        double w = 1;
        for (int j = 0; j < 3; ++j)
            if (j != i && ok[j]) w *= q[j];
        sum += e[i] * w;
        weights += w;
    }
    if (!(weights > 0)) return 0;
    *p = static_cast<uint16_t>(KlemmeDouble(sum / weights, minimum, maximum));
    return 1;
}

int BlemishKorrektur003::SpaltendefektKorrektur(int index) {
    int c = 0, first = 0, last = 0;
    if (!PlaceColumn(index, c, first, last)) return 0;
    for (int r = first; r <= last; ++r) {
        // All three steps leave column c, so the defective column supplies no samples for its own
        // repair. The vertical step is left out for that reason.
        Blend(At(r, c), 1, columns + 1, columns - 1);
    }
    return 1;
}

int BlemishKorrektur003::ZeilendefektKorrektur(int index) {
    int r = 0, first = 0, last = 0;
    if (!PlaceRow(index, r, first, last)) return 0;
    for (int c = first; c <= last; ++c) {
        Blend(At(r, c), columns, columns + 1, columns - 1);
    }
    return 1;
}
