// Every Bayer defect corrector checked pixel for pixel against a slow
// reference written straight from its rules, in image coordinates with a
// plain row/column sample function, on random frames of several sizes with
// random maps and offsets. Frames are at least seven pixels each way; near
// the left and right edges the reference takes the one-sided forms (a line
// never continues into the neighbouring row).
#include "defects/BlemishClusterGlaettung2.h"
#include "defects/BlemishClusterKorrektur3.h"
#include "defects/BlemishDSKorrektur000.h"
#include "defects/BlemishDSKorrektur004.h"
#include "defects/BlemishKorrektur000.h"
#include "defects/BlemishKorrektur003.h"
#include "defects/BlemishKorrektur007.h"
#include "defects/BlemishKorrektur2.h"

#include "pixcore/KorrekturTestBild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace korrekturtest;

namespace {

// ---------------------------------------------------------------- frame

struct Ref {
    // Samples are held row by row and widened to 64 bits, so sums, products and negative
    // differences in the rules do not wrap as they would in 16 bits.
    int rows, columns;
    std::vector<long long> v;
    Ref(const Bild& b) : rows(b.rows()), columns(b.columns()), v(b.pixels.begin(), b.pixels.end()) {}
    bool in(long long r, long long c) const { return r >= 0 && r < rows && c >= 0 && c < columns; }
    // A read outside the frame records a test failure but does not stop the run. It yields a
    // scratch value that is reset to 0 on each such access, so a stray write cannot leak into a
    // later read.
    long long& at(long long r, long long c) {
        EXPECT_TRUE(in(r, c)) << "reference read outside at " << r << ", " << c;
        static long long dummy;
        return in(r, c) ? v[static_cast<size_t>(r * columns + c)] : dummy = 0;
    }
};

// Integer division truncates toward zero, so an odd sum loses its half in either sign: 2 and 3
// give 2, -2 and -3 give -2. Replacing it with a shift would change the negative cases.
long long half(long long a, long long b) { return (a + b) / 2; }
// The default lower limit is 1, so a corrected point or line sample never becomes 0. The cluster
// rules pass 0 explicitly.
long long cl(long long v, long long lo = 1, long long hi = 16383) { return v < lo ? lo : (v > hi ? hi : v); }
// The limits are tested before the cast, because converting a double that does not fit the integer
// type is undefined. 0.7 becomes 1 through the lower limit, while 16382.9 is cut to 16382.
long long cld(double v, long long lo = 1, long long hi = 16383) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return static_cast<long long>(v);  // truncation toward zero
}

// Defect maps use sensor coordinates. Subtracting the offset gives frame coordinates, which may be
// negative, so callers must clip or reject afterwards.
long long sensor(long long v, long long off) { return v - off; }

// ---------------------------------------------------------------- 000 and 2

// Along an axis: sample k steps away.
struct Axis {
    // Held by reference, so X sees every repair already written to the frame, not the frame as it
    // was at the start.
    Ref& f;
    int r, c, dr, dc;
    long long X(int k) { return f.at(r + k * dr, c + k * dc); }
};

// Makes one estimate along the row and one along the column, then keeps that of the calmer axis.
// In a Bayer row or column X(2) has the colour of the missing sample, X(1) and X(3) the other
// colour, so each d is a colour difference that is carried over to a neighbour.
long long PointRef000(Ref& f, int r, int c) {
    Axis h{f, r, c, 0, 1}, v{f, r, c, 1, 0};
    long long eH, aH, eV, aV;
    auto terms = [](Axis& a, int pos, int n, long long& e, long long& act) {
        // Fewer than three samples lie before the defect, so only the far side is used. With X(1)
        // = 100, X(2) = 210 and X(3) = 120, d is 210 - 110 = 100 and the estimate 200. As n is at
        // least 7, the reads end inside the frame.
        if (pos < 3) {
            const long long d = a.X(2) - half(a.X(1), a.X(3));
            e = a.X(1) + d;
            act = std::llabs(d);
        } else if (n - 1 - pos < 3) {
            const long long d = a.X(-2) - half(a.X(-1), a.X(-3));
            e = a.X(-1) + d;
            act = std::llabs(d);
        } else {
            // With both sides present the two colour differences are averaged, and the activity is
            // their disagreement, not their size. A strong but equal colour difference on both
            // sides therefore counts as calm.
            const long long dRr = a.X(2) - half(a.X(1), a.X(3));
            const long long dLl = a.X(-2) - half(a.X(-1), a.X(-3));
            e = (dRr + dLl) / 2 + half(a.X(1), a.X(-1));
            act = std::llabs(dLl - dRr);
        }
    };
    terms(h, c, f.columns, eH, aH);
    terms(v, r, f.rows, eV, aV);
    // The comparison is strict, so equal activities choose the column estimate.
    return cl(aH < aV ? eH : eV);
}

// Estimates a sample on a defect line from samples across it. Near an edge it takes the same
// one-sided form as the point rule. Elsewhere the caller picks the plain mean or the
// gradient-weighted blend.
long long LineRef(Axis a, int pos, int n, bool weighted) {
    if (pos < 3) return cl(a.X(1) + a.X(2) - half(a.X(1), a.X(3)));
    if (n - 1 - pos < 3) return cl(a.X(-1) + a.X(-2) - half(a.X(-1), a.X(-3)));
    const long long dR = a.X(2) - half(a.X(1), a.X(3));
    const long long dL = a.X(-2) - half(a.X(-1), a.X(-3));
    // The two halvings are truncated separately. Folding them into one division could change the
    // result by a grey value and break the exact comparison.
    if (!weighted) return cl(half(a.X(-1), a.X(1)) + (dL + dR) / 2);
    // The weights are crossed: the gradient of the left side multiplies the right estimate, so the
    // flatter side counts more. With gL = 30, gR = 10, a right estimate of 1000 and a left one of
    // 900, the result is (30000 + 9000) / 40 = 975.
    const long long gL = std::llabs(a.X(-1) - a.X(-3)), gR = std::llabs(a.X(1) - a.X(3));
    if (gL + gR > 0) return cl(((a.X(1) + dR) * gL + (a.X(-1) + dL) * gR) / (gL + gR));
    // Reached only when both gradients are zero, where the weighted form would divide by zero.
    return cl((dR + dL) / 2 + half(a.X(1), a.X(-1)));
}

// ---------------------------------------------------------------- 003 and 007

struct Est {
    // When ok is false the line had too few samples and e must not be used. The estimate e is not
    // yet clamped. A smaller q means a better line, and it is at least 1.
    bool ok;
    long long e;
    double q;
};

// Estimates the sample at (r, c) along one direction, which may be diagonal, and rates how well
// the line fits. The sample itself is never read, so its defective value has no influence.
Est Dir003(Ref& f, int r, int c, int dr, int dc) {
    auto P = [&](int k) { return f.at(r + k * dr, c + k * dc); };
    auto H = [&](int a, int b) { return half(P(a), P(b)); };
    // Both coordinates three steps away must be inside, so a diagonal can lose a side at a row
    // edge as well as at a column edge. Near some corners it loses both and is reported as
    // unusable.
    const bool lo = f.in(r - 3 * dr, c - 3 * dc), hi = f.in(r + 3 * dr, c + 3 * dc);
    if (!lo && !hi) return {false, 0, 1.0};
    long long e;
    double q;
    if (!lo) {
        // One-sided form. Its quality is the single colour difference, whereas the two-sided form
        // sums five terms.
        e = P(1) + P(2) - H(1, 3);
        q = static_cast<double>(std::llabs(P(2) - H(1, 3)));
    } else if (!hi) {
        e = P(-1) + P(-2) - H(-1, -3);
        q = static_cast<double>(std::llabs(P(-2) - H(-1, -3)));
    } else {
        // Each side's colour difference is weighted by the other side's deviation, so the side
        // whose near neighbour fits better dominates. With L = 40, R = 0, cL = 10 and cR = 30, k
        // is 1200 / 40 = 30. If both deviations are zero the plain mean avoids a division by zero.
        const long long L = P(-2) - H(-1, -3), R = P(2) - H(1, 3);
        const long long cL = std::llabs(P(-1) - H(1, -3)), cR = std::llabs(P(1) - H(3, -1));
        const long long k = cL + cR > 0 ? (cR * L + cL * R) / (cL + cR) : (L + R) / 2;
        e = H(1, -1) + k;
        q = static_cast<double>(std::llabs(e - H(2, -2)) + std::llabs(L - R) + std::llabs(P(-1) - P(1)) +
                                std::llabs(e - P(2)) + std::llabs(e - P(-2)));
    }
    // The floor of 1 keeps a perfect fit from giving quality 0, which would make the products and
    // sums in Blend003 vanish.
    return {true, e, std::max(q, 1.0)};
}

// Fits the missing value E and a colour ratio F by least squares over nine samples of the line. It
// needs four samples on both sides; nearer to an edge, Dir003 takes over with its own estimate and
// quality.
Est Dir007(Ref& f, int r, int c, int dr, int dc) {
    if (!f.in(r - 4 * dr, c - 4 * dc) || !f.in(r + 4 * dr, c + 4 * dc)) return Dir003(f, r, c, dr, dc);
    auto P = [&](int k) { return f.at(r + k * dr, c + k * dc); };
    // The square is halved as an integer, so an odd sum loses a half: 3 gives 9 / 2 = 4, not 4.5.
    // The fit depends on that cut, so the halving must stay before the conversion to double.
    auto sq2 = [](long long a) { return a * a / 2; };
    // S, T, fsum and l are the coefficients left when the derivatives of the squared residuals are
    // set to zero: 7 * E - fsum * F = l and S * F - fsum * E = T. Changing one residual in res
    // means deriving these sums anew.
    const double S = static_cast<double>(2 * P(-1) * P(-1)) + static_cast<double>(2 * P(1) * P(1)) +
                     static_cast<double>(sq2(P(-1) + P(1))) + static_cast<double>(sq2(P(-3) + P(-1))) +
                     static_cast<double>(sq2(P(3) + P(1))) + static_cast<double>(2 * P(-3) * P(-3)) +
                     static_cast<double>(2 * P(3) * P(3));
    const double T = static_cast<double>(P(-1) * P(-2)) + static_cast<double>(P(1) * P(2)) +
                     static_cast<double>((P(-3) + P(-1)) * P(-2)) + static_cast<double>((P(3) + P(1)) * P(2)) +
                     static_cast<double>((P(-4) + P(-2)) * P(-3)) + static_cast<double>((P(4) + P(2)) * P(3));
    const double fsum = 2.0 * static_cast<double>(P(-1) + P(1));
    const double l = 1.5 * static_cast<double>(P(2) + P(-2));
    // Determinant of the two equations. It is zero for a line of zeros, for example, where no
    // ratio can be fitted, so the simpler rule answers instead.
    const double D = 7 * S - fsum * fsum;
    if (D == 0) return Dir003(f, r, c, dr, dc);
    const double E = (S * l + T * fsum) / D;
    const double F = (fsum * l + 7 * T) / D;
    auto p = [&](int k) { return static_cast<double>(P(k)); };
    // The nine residuals whose squares the fit minimises. F scales the odd places to the colour of
    // the even ones. The two outermost terms halve their neighbours as integers, so they can
    // differ by 0.5 from an exact mean.
    const double res[9] = {E - F * (p(-1) + p(1)) / 2,
                           F * p(-1) - (p(-2) + E) / 2,
                           F * p(1) - (p(2) + E) / 2,
                           p(2) - F * (p(1) + p(3)) / 2,
                           p(-2) - F * (p(-3) + p(-1)) / 2,
                           F * p(3) - static_cast<double>(half(P(2), P(4))),
                           F * p(-3) - static_cast<double>(half(P(-4), P(-2))),
                           E - p(2),
                           E - p(-2)};
    double q = 0;
    for (double x : res) q += x * x;
    // The residuals above use the full E; only the returned estimate is truncated.
    return {true, static_cast<long long>(E), std::max(q, 1.0)};
}

using DirFn = Est (*)(Ref&, int, int, int, int);

// Takes the better of row and column without blending them. Since a frame is at least seven
// samples each way, both axes have three samples on at least one side, so the two ok tests are
// mere guards here. Equal qualities keep the row estimate.
long long Point003(Ref& f, int r, int c, DirFn dir) {
    const Est h = dir(f, r, c, 0, 1), v = dir(f, r, c, 1, 0);
    if (!h.ok) return cl(v.e);
    if (!v.ok) return cl(h.e);
    return cl(v.q < h.q ? v.e : h.e);
}

// Three directions blended by inverse quality; a line without samples on
// either side is left out.
bool Blend003(Ref& f, int r, int c, const int (&d)[3][2], DirFn dir, long long& out) {
    Est e[3];
    for (int i = 0; i < 3; ++i) e[i] = dir(f, r, c, d[i][0], d[i][1]);
    // The three-line case is written out because the order of the products matters: e1 * q2 * q3
    // can round differently from e1 * (q2 * q3) in the loop below, and the truncation in cld could
    // turn that into a whole grey value.
    if (e[0].ok && e[1].ok && e[2].ok) {
        const double e1 = static_cast<double>(e[0].e), e2 = static_cast<double>(e[1].e),
                     e3 = static_cast<double>(e[2].e), q1 = e[0].q, q2 = e[1].q, q3 = e[2].q;
        out = cld((e1 * q2 * q3 + e2 * q1 * q3 + e3 * q1 * q2) / (q2 * q3 + q1 * q3 + q1 * q2));
        return true;
    }
    double num = 0, den = 0;
    for (int i = 0; i < 3; ++i) {
        if (!e[i].ok) continue;
        // Each estimate is weighted by the product of the other usable qualities, which equals
        // weighting by inverse quality without dividing. Estimates 100 and 200 with qualities 1
        // and 3 get the weights 3 and 1, giving 500 / 4 = 125.
        double w = 1;
        for (int j = 0; j < 3; ++j)
            if (j != i && e[j].ok) w *= e[j].q;
        num += static_cast<double>(e[i].e) * w;
        den += w;
    }
    // Qualities are at least 1, so the sum is zero only if no line was usable. The output is then
    // left untouched, and the caller keeps the value it put there.
    if (den == 0) return false;
    out = cld(num / den);
    return true;
}

// ---------------------------------------------------------------- whole runs

enum Kind { k000, k003, k007, k2 };

// One placed column (vertical) or row defect: line position, first and
// last sample across it, already offset; clipped and corrected in order.
void LineDefectRef(Ref& f, long long line, long long first, long long last, bool vertical, Kind kind, DirFn dir) {
    const long long lines = vertical ? f.columns : f.rows, along = vertical ? f.rows : f.columns;
    // Rejects a defect that misses the frame entirely, before the range is clipped. A range with
    // first greater than last passes but leaves the loop empty.
    if (line < 0 || line >= lines || last < 0 || first >= along) return;
    first = std::max(first, 0LL);
    last = std::min(last, along - 1);
    // Repairs go straight into the frame. None of the directions used runs along the defect, so a
    // line never reads its own samples; only repairs of other defects influence it.
    for (long long k = first; k <= last; ++k) {
        const int r = static_cast<int>(vertical ? k : line), c = static_cast<int>(vertical ? line : k);
        long long v = f.at(r, c);
        if (kind == k003 || kind == k007) {
            // Across the line first, then the two diagonals.
            const int d[3][2] = {{vertical ? 0 : 1, vertical ? 1 : 0}, {1, 1}, {1, -1}};
            Blend003(f, r, c, d, dir, v);
        } else {
            const Axis a = vertical ? Axis{f, r, c, 0, 1} : Axis{f, r, c, 1, 0};
            // The weighted blend belongs to k000 alone; k2 uses the plain mean of both sides.
            v = LineRef(a, vertical ? c : r, static_cast<int>(lines), kind == k000);
        }
        f.at(r, c) = v;
    }
}

// Points come first, then columns, then rows, each group in map order. Every step reads the frame
// as repaired so far, so where defects lie close together this order is part of the expected
// result.
void RunLinesRef(Ref& f, const CBlemishPixel2& m, int ro, int co, Kind kind) {
    const DirFn dir = kind == k007 ? Dir007 : Dir003;
    for (int i = 0; i < m.pointCount; ++i) {
        const long long r = sensor(m.points->data[i].row, ro), c = sensor(m.points->data[i].column, co);
        if (!f.in(r, c)) continue;
        // k000 and k2 share the point rule and differ only in their line rule, so dir has no
        // effect for them.
        const long long v = (kind == k003 || kind == k007) ? Point003(f, static_cast<int>(r), static_cast<int>(c), dir)
                                                         : PointRef000(f, static_cast<int>(r), static_cast<int>(c));
        f.at(r, c) = v;
    }
    for (int i = 0; i < m.columnDefectCount; ++i) {
        const SpaltenDefekt& s = m.columnDefects->data[i];
        LineDefectRef(f, sensor(s.column, co), sensor(s.firstRow, ro), sensor(s.lastRow, ro), true, kind, dir);
    }
    for (int i = 0; i < m.rowDefectCount; ++i) {
        const ZeilenDefekt& z = m.rowDefects->data[i];
        LineDefectRef(f, sensor(z.row, ro), sensor(z.firstColumn, co), sensor(z.lastColumn, co), false, kind, dir);
    }
}

// ---------------------------------------------------------------- double columns

struct DSLine {
    // A is the estimate for the left column of the pair, B for the right one, and q rates the
    // whole line, so both share it.
    double A, B, q;
};

// One line of the pair with origin (r, c) moving (dr, 1) per sample.
DSLine DSLineRef(Ref& f, int r, int c, int dr, bool v004) {
    // Place 0 is the left defective sample and place 1 the right one. Neither is read by either
    // variant. Even places have the colour of A and odd places that of B along a row.
    auto P = [&](int k) { return static_cast<double>(f.at(r + k * dr, c + k)); };
    auto ratio = [](double n, double d) {
        // Ratios are used as factors and a2 also as a divisor, so both a zero denominator and a
        // zero ratio fall back to 1.
        if (d == 0) return 1.0;
        const double a = n / d;
        return a > 0 ? a : 1.0;  // a zero ratio counts as 1
    };
    double a1, a2;
    if (!v004) {
        // Fit of the odd-place colour centred at P(-4), of the even-place
        // colour centred at P(5); exchanged afterwards.
        auto Ql = [&](int k) { return P(-4 + k); };
        // The ratio is a least-squares estimate of even-place colour over odd-place colour on one
        // side of the pair. If all even places are 100 and all odd places 50, nR is 20 * 5000, dR
        // is 20 * 2500 and the ratio is 2.
        const double nR = 2 * Ql(-1) * (Ql(0) + Ql(-2)) + 2 * Ql(0) * (Ql(1) + Ql(-1)) + 2 * Ql(1) * (Ql(0) + Ql(2)) +
                          2 * Ql(-2) * (Ql(-3) + Ql(-1)) + 2 * Ql(2) * (Ql(3) + Ql(1));
        const double dR = (Ql(1) + Ql(-1)) * (Ql(1) + Ql(-1)) + 4 * Ql(-1) * Ql(-1) +
                          (Ql(-3) + Ql(-1)) * (Ql(-3) + Ql(-1)) + 4 * Ql(1) * Ql(1) + (Ql(3) + Ql(1)) * (Ql(3) + Ql(1));
        auto Qr = [&](int k) { return P(5 + k); };
        const double nL = 2 * Qr(0) * (Qr(-1) + Qr(1)) + 2 * Qr(-1) * (Qr(0) + Qr(-2)) +
                          2 * Qr(-2) * (Qr(-1) + Qr(-3)) + 2 * Qr(1) * (Qr(0) + Qr(2)) + 2 * Qr(2) * (Qr(1) + Qr(3));
        const double dL = (Qr(0) + Qr(-2)) * (Qr(0) + Qr(-2)) + 4 * Qr(0) * Qr(0) + (Qr(0) + Qr(2)) * (Qr(0) + Qr(2)) +
                          4 * Qr(-2) * Qr(-2) + 4 * Qr(2) * Qr(2);
        a1 = ratio(nR, dR);  // after the exchange: left side
        a2 = ratio(nL, dL);
        // A and a2 * B are chosen to minimise the squared second differences at places -1 to 2,
        // with odd places scaled by the ratios. For even places 100, odd places 50 and ratios of
        // 2, T and U are both 200, so A = 2000 / 20 = 100 and B = 2000 / 40 = 50.
        const double T = 4 * P(2) - a1 * P(-1) - a2 * P(3);
        const double U = 4 * a1 * P(-1) - P(-2) - P(2);
        const double A = (4 * a2 * T + 6 * a2 * U) / (20 * a2);
        const double B = (6 * T + 4 * U) / (20 * a2);
        // The worst of the four places decides, each rated by its second difference plus a first
        // difference, all on the scale of A. One sharp break is enough to lower the weight of the
        // line.
        const double q = std::max({std::fabs(A + P(-2) - 2 * a1 * P(-1)) + std::fabs(P(-2) - A),
                                   std::fabs(a2 * B + a1 * P(-1) - 2 * A) + std::fabs(a1 * P(-1) - a2 * B),
                                   std::fabs(A + P(2) - 2 * a2 * B) + std::fabs(A - P(2)),
                                   std::fabs(a2 * P(3) + a2 * B - 2 * P(2)) + std::fabs(a2 * B - a2 * P(3)), 1.0});
        return {A, B, q};
    }
    // Here the ratios come from five samples on each side, places -5 to -1 and 2 to 6, instead of
    // seven.
    auto Ql = [&](int k) { return P(-3 + k); };
    a1 = ratio(2 * Ql(-1) * (Ql(-2) + Ql(0)) + 2 * Ql(0) * (Ql(1) + Ql(-1)) + 2 * Ql(1) * (Ql(2) + Ql(0)),
               (Ql(-2) + Ql(0)) * (Ql(-2) + Ql(0)) + 4 * Ql(0) * Ql(0) + (Ql(2) + Ql(0)) * (Ql(2) + Ql(0)));
    auto Qr = [&](int k) { return P(4 + k); };
    a2 = ratio(2 * Qr(0) * (Qr(1) + Qr(-1)) + 2 * Qr(-1) * (Qr(-2) + Qr(0)) + 2 * Qr(1) * (Qr(0) + Qr(2)),
               (Qr(1) + Qr(-1)) * (Qr(1) + Qr(-1)) + 4 * Qr(-1) * Qr(-1) + 4 * Qr(1) * Qr(1));
    // The fit also penalises first differences, with weight w. That raises the diagonal of the two
    // equations from 6 to k = 6.5 and scales the neighbour terms by 1 - w. With w = 0 the
    // equations would be those of the other variant.
    const double w = 0.25, k = 2 * w + 6;
    const double U = 4 * a1 * P(-1) - (1 - w) * (P(-2) + P(2));
    const double T = 4 * P(2) - (1 - w) * (a2 * P(3) + a1 * P(-1));
    const double A = (a2 * k * U + 4 * a2 * T) / (a2 * k * k - 16 * a2);
    const double B = (4 * U + k * T) / (a2 * k * k - 16 * a2);
    auto s = [](double x) { return x * x; };
    // Quality is the very sum the fit minimises, squared rather than absolute, with the first
    // differences weighted by w.
    const double q = s(A + P(-2) - 2 * a1 * P(-1)) + s(a1 * P(-1) + a2 * B - 2 * A) + s(A + P(2) - 2 * a2 * B) +
                     s(a2 * P(3) + a2 * B - 2 * P(2)) +
                     w * (s(P(-2) - A) + s(a1 * P(-1) - a2 * B) + s(A - P(2)) + s(a2 * B - a2 * P(3)));
    return {A, B, std::max(q, 1.0)};
}

// Index 0 is the row line, 1 and 2 are the diagonals. For v004 the caller's q array is changed in
// place, so it must be refilled before the next call.
long long DSBlend(double e[3], double q[3], bool v004) {
    if (!v004) return cld((q[1] * q[2] * e[0] + q[0] * q[2] * e[1] + q[0] * q[1] * e[2]) /
                          (q[1] * q[2] + q[0] * q[2] + q[0] * q[1]));
    // Dividing lowers the diagonal qualities, and as a smaller quality means a larger weight, it
    // favours the diagonals.
    q[1] /= 1.414;
    q[2] /= 1.414;
    const double S = q[1] * q[2] + q[0] * q[2] + q[0] * q[1];
    // The shares add up to 1, so the largest is at least a third and always passes the 0.2 cut.
    // The divisor d therefore cannot be zero.
    const double g[3] = {q[1] * q[2] / S, q[0] * q[2] / S, q[0] * q[1] / S};
    double n = 0, d = 0;
    for (int i = 0; i < 3; ++i)
        if (g[i] > 0.2) {
            n += g[i] * e[i];
            d += g[i];
        }
    return cld(n / d);
}

void RunDSRef(Ref& f, const CBlemishPixel2& m, int ro, int co, bool v004) {
    // Lines reach from place -7 to place 8, and the shifted origins below add one row, so nine
    // samples of margin keep every read inside the frame.
    const int b = 9;
    for (int i = 0; i < m.doubleColumnCount; ++i) {
        const DoppelSpaltenDefekt& d = m.doubleColumns->data[i];
        const long long c = sensor(d.column, co);
        long long first = sensor(d.firstRow, ro), last = sensor(d.lastRow, ro);
        // A pair too near a side edge is skipped whole, while its row range is only clipped. The
        // start test is stricter than the clip: in a frame of 20 rows a range starting at row 10
        // is skipped, but one covering rows 9 to 15 is corrected in rows 9 and 10.
        if (c < b || c >= f.columns - b - 1 || last < b || first >= f.rows - b - 1) continue;
        first = std::max<long long>(first, b);
        last = std::min<long long>(last, f.rows - b - 1);
        const int C = static_cast<int>(c);
        for (int r = static_cast<int>(first); r <= last; ++r) {
            double e[3], q[3];
            const int drs[3] = {0, 1, -1};
            for (int k = 0; k < 3; ++k) {
                const DSLine l = DSLineRef(f, r, C, drs[k], v004);
                e[k] = l.A;
                q[k] = l.q;
            }
            // Writing the left column before estimating the right one is harmless, because no line
            // reads the two columns of the pair. For the same reason the order of the rows does
            // not matter.
            f.at(r, C) = DSBlend(e, q, v004);
            // The right sample is place 1 of its line, so each diagonal must start one row back
            // against its slope. With dr = 1 and origin r - 1, place 1 falls on row r.
            const int origin[3] = {r, r - 1, r + 1};
            for (int k = 0; k < 3; ++k) {
                const DSLine l = DSLineRef(f, origin[k], C, drs[k], v004);
                e[k] = l.B;
                q[k] = l.q;
            }
            f.at(r, C + 1) = DSBlend(e, q, v004);
        }
    }
}

// ---------------------------------------------------------------- clusters

bool PlaceClusterRef(const ClusterDefekt& k, int ro, int co, const Ref& f, int& r0, int& c0) {
    // A cluster is taken whole or not at all, since its box needs four good samples of margin on
    // each side. In a frame of 12 columns a box of width 4 fits only at column 4, where its last
    // column is 7 = 12 - 5.
    const long long c = sensor(k.column, co), r = sensor(k.row, ro);
    if (k.width < 1 || k.height < 1) return false;
    if (c < 4 || c + k.width - 1 > f.columns - 5 || r < 4 || r + k.height - 1 > f.rows - 5) return false;
    r0 = static_cast<int>(r);
    c0 = static_cast<int>(c);
    return true;
}

// Repairs each cluster from its border inwards in repeated passes, relaxing the acceptance limit
// when a pass gets nowhere.
void RunClusterRef(Ref& f, const CBlemishPixel2& m, int ro, int co) {
    for (int i = 0; i < m.clusterCount; ++i) {
        const ClusterDefekt& k = m.clusters->data[i];
        int r0, c0;
        if (!PlaceClusterRef(k, ro, co, f, r0, c0)) continue;
        // Marks over the whole frame: 0 good, 1 defective, 2 repaired now.
        std::vector<int> mark(static_cast<size_t>(f.rows) * f.columns, 0);
        auto M = [&](int r, int c) -> int& { return mark[static_cast<size_t>(r) * f.columns + c]; };
        int marked = 0;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                if (k.mask[y * k.width + x]) {
                    M(r0 + y, c0 + x) = 1;
                    ++marked;
                }
        double gain = 1.0;
        int threshold = 800;
        int guard = 0;
        // The first marked sample in row order always has four unmarked samples above it, so only
        // the threshold can stall a pass. The pass limit turns an endless loop into a test
        // failure.
        while (marked > 0 && ++guard < 10000) {
            const int before = marked;
            for (int y = 0; y < k.height; ++y)
                for (int x = 0; x < k.width; ++x) {
                    const int r = r0 + y, c = c0 + x;
                    if (M(r, c) != 1) continue;
                    const int dirs[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
                    bool any = false;
                    long long R = 0, G = 0, H = 0;
                    for (const auto& d : dirs) {
                        bool free = true;
                        // A direction counts only if its four nearest samples are all unmarked.
                        // Mark 2 blocks too, so a value repaired in this pass cannot support
                        // another one until the next pass.
                        for (int s = 1; s <= 4; ++s) free = free && M(r + s * d[0], c + s * d[1]) == 0;
                        if (!free) continue;
                        auto Q = [&](int s) { return f.at(r + s * d[0], c + s * d[1]); };
                        // rr is the nearest sample two steps away, g the slope from the fourth to
                        // the second, and h how far that slope differs from the slope of the
                        // samples between them.
                        const long long rr = Q(2), g = Q(2) - Q(4), h = (Q(2) - Q(4)) - (Q(1) - Q(3));
                        if (!any) {
                            R = rr, G = g, H = h, any = true;
                            continue;
                        }
                        // Weights are crossed, so the direction with the smaller slope difference
                        // counts more. With H = 10 and R = 100 so far, a new h = 30 and rr = 200
                        // give R = (2000 + 3000) / 40 = 125.
                        const long long wNew = std::llabs(H), wOld = std::llabs(h);
                        // With both differences zero the values found first stay and the new
                        // direction is dropped. As the blend runs step by step with truncation,
                        // the order of dirs affects the result.
                        if (wNew + wOld == 0) continue;
                        R = (rr * wNew + R * wOld) / (wNew + wOld);
                        G = (g * wNew + G * wOld) / (wNew + wOld);
                        H = (h * wNew + H * wOld) / (wNew + wOld);
                    }
                    // A sample without a free direction, or with too steep a slope, stays marked
                    // and is tried again in a later pass.
                    if (!any || std::llabs(G) >= threshold || std::llabs(H) >= threshold / 2) continue;
                    // Extends the slope to the defect, damped by gain. From 1000 two steps away
                    // and 900 four steps away, the first pass gives 1100 and the second 1050.
                    f.at(r, c) = cl(R + static_cast<long long>(static_cast<double>(G) * gain), 0, 16383);
                    M(r, c) = 2;
                    --marked;
                }
            // Halved after every pass, even one without repairs, so samples deeper in a cluster
            // follow the slope less and less.
            gain *= 0.5;
            for (int& x : mark)
                if (x == 2) x = 0;
            // Only a pass without any repair raises the limit; the limit on H rises with it, by
            // 500.
            if (marked == before) threshold += 1000;
        }
        ASSERT_LT(guard, 10000) << "reference cluster loop did not end";
    }
}

void RunGlaettungRef(Ref& f, const CBlemishPixel2& m, int ro, int co) {
    for (int i = 0; i < m.clusterCount; ++i) {
        const ClusterDefekt& k = m.clusters->data[i];
        int r0, c0;
        if (!PlaceClusterRef(k, ro, co, f, r0, c0)) continue;
        // Contrasts and means are read from a copy taken before this cluster, so smoothed samples
        // do not feed their neighbours. The copy is renewed per cluster, so a later cluster does
        // see earlier results.
        Ref vorher = f;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x) {
                if (k.mask[y * k.width + x] == 0) continue;
                const int r = r0 + y, c = c0 + x;
                // Row, column, diagonal down-left, diagonal down-right.
                const int dirs[4][2] = {{0, 1}, {1, 0}, {1, -1}, {1, 1}};
                long long best = -1, mean = 0;
                for (const auto& d : dirs) {
                    Ref& g = vorher;
                    auto P = [&](int s) { return g.at(r + s * d[0], c + s * d[1]); };
                    // Of the two nearest samples only P(-1) enters the contrast, so the sign of a
                    // direction matters. Turning {1, -1} into {-1, 1} would read another neighbour
                    // and change the choice.
                    const long long con = std::llabs(P(-1) - P(0)) + std::llabs(P(0) + P(-1) - P(2) - P(-2));
                    if (best < 0 || con < best) {
                        best = con;
                        mean = half(P(-2), P(2));
                    }
                }
                // Written, like every corrected value, inside the grey range.
                if (best > 400) f.at(r, c) = cl(mean, 0, 16383);
            }
    }
}

// ---------------------------------------------------------------- binning

void RunBinningRef(Ref& f, const SpaltenDefektVektor& v, int ro, int co, int fc, int fr) {
    for (int i = 0; i < v.count; ++i) {
        const SpaltenDefekt& s = v.data[i];
        const long long c = sensor(s.column, co);
        // Only columns whose frame coordinate is a multiple of fc are handled. Negative multiples
        // also pass here and are dropped by the test of bc below.
        if (c % fc != 0) continue;
        const long long bc = c / fc;
        // The range is converted to binned rows and then widened by one row at each end. With fr =
        // 4, rows 10 to 21 become 2 to 5, so rows 1 to 6 are corrected.
        const long long first = sensor(s.firstRow, ro) / fr, last = sensor(s.lastRow, ro) / fr;
        if (bc < 0 || bc >= f.columns || last + 1 < 0) continue;
        const long long end = std::min<long long>(last + 1, f.rows - 1);
        if (first - 1 >= f.rows) continue;
        const long long start = std::max<long long>(first - 1, 0);
        for (long long r = start; r <= end; ++r)
            f.at(r, bc) = LineRef(Axis{f, static_cast<int>(r), static_cast<int>(bc), 0, 1}, static_cast<int>(bc),
                                  f.columns, false);
    }
}

// ---------------------------------------------------------------- random material

struct Zufall {
    uint32_t s;
    int operator()(int n) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same sequence on every
        // platform. Adding or removing a draw changes all later rounds of a test.
        s = s * 1664525u + 1013904223u;
        // The low eight bits are dropped because they repeat with short periods in a generator
        // modulo a power of two. n must be positive.
        return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
    }
};

// A Bayer scene with slow ramps per colour, noise and a few outliers, so
// both the smooth and the steep branches of every rule are met. Round kinds:
// 0 smooth ramps, 1 ramps with noise, 2 a few coarse levels (so equal
// activities, qualities and contrasts, the ties of every rule, are common),
// 3 any 16-bit value (sums and products beyond the 14-bit range).
void Szene(Bild& b, Zufall& z, int art) {
    if (art == 3) {
        for (auto& v : b.pixels) v = static_cast<uint16_t>(z(65536));
        return;
    }
    const int base[4] = {2000 + z(8000), 2000 + z(8000), 2000 + z(8000), 2000 + z(8000)};
    // Without slopes the levels of kind 2 stay equal over the whole frame, which is what makes its
    // ties common.
    const int gr = art == 2 ? 0 : z(200) - 100, gc = art == 2 ? 0 : z(200) - 100;
    for (int r = 0; r < b.rows(); ++r)
        for (int c = 0; c < b.columns(); ++c) {
            long long v = base[(r & 1) * 2 + (c & 1)] + gr * r + gc * c;
            if (art == 1) v += z(250);
            if (art == 2) v += 100 * z(3);
            if (art != 2 && z(40) == 0) v = z(16384);
            // Limited before the cast, since a falling ramp can go below zero and would otherwise
            // wrap to a large value.
            b.at(r, c) = static_cast<uint16_t>(std::max(0LL, std::min(16383LL, v)));
        }
}

void ZufallsKarte(CBlemishPixel2& m, Zufall& z, int rows, int columns, int ro, int co) {
    // Positions run from three before the frame to two past its last row or column, so every map
    // can also hold defects that must be clipped or skipped.
    auto r = [&] { return z(rows + 6) - 3 + ro; };
    auto c = [&] { return z(columns + 6) - 3 + co; };
    for (int i = 0; i < 12; ++i) m.pointCount = m.points->AddPunktDefekt(r(), c());
    for (int i = 0; i < 3; ++i) {
        // The start is drawn once and reused, so the end is never before it.
        const int a = r();
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(c(), a, a + z(rows));
        const int b = c();
        m.rowDefectCount = m.rowDefects->AddZeilenDefekt(r(), b, b + z(columns));
        // Pairs may start up to nine rows above the frame, which exercises the clipping of the
        // first row.
        const int d = r() - 6;
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(c(), d, d + z(rows + 6));
        const int h = 1 + z(6), w = 1 + z(6);
        std::vector<uint8_t> maske(static_cast<size_t>(h * w));
        for (auto& x : maske) x = static_cast<uint8_t>(z(4) != 0);
        m.clusterCount = m.clusters->AddClusterDefekt(r(), c(), h, w, maske.data(), w);
    }
}

// Covered samples are set near white or near black, so a corrector that reads a defect it should
// avoid tends to miss the reference clearly.
void Pflanzen(Bild& b, const CBlemishPixel2& m, int ro, int co, Zufall& z) {
    const std::vector<uint8_t> a = Abdeckung(m, b.rows(), b.columns(), ro, co);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i]) b.pixels[i] = static_cast<uint16_t>(z(2) ? 16000 + z(300) : z(50));
}

void Vergleiche(const Bild& b, const Ref& f, const std::string& name, int runde) {
    // The assertion leaves only this helper at the first mismatch, so one wrong frame gives one
    // message and the test goes on with the next corrector.
    for (int r = 0; r < b.rows(); ++r)
        for (int c = 0; c < b.columns(); ++c)
            ASSERT_EQ(static_cast<long long>(b.at(r, c)), f.v[static_cast<size_t>(r) * f.columns + c])
                << name << " at " << r << ", " << c << " (round " << runde << ", " << b.rows() << " x "
                << b.columns() << ")";
}

template <class K>
int Lauf(Bild& b, CBlemishPixel2& m, int ro, int co) {
    K k;
    int ints[4] = {ro, co, 800, 400};
    double d[1] = {0.5};
    k.SetParameter(ints, d);
    return k.Korrektur(&b.m, &m);
}

} // namespace

TEST(KorrekturReferenz, PointColumnAndRowCorrectorsMatchTheirRules) {
    Zufall z{7};
    for (int runde = 0; runde < 60; ++runde) {
        // Seven is the smallest size for which the one-sided forms stay inside the frame. Offsets
        // run from -4 to 4, so both signs are covered.
        const int rows = 7 + z(20), columns = 7 + z(24), ro = z(9) - 4, co = z(9) - 4;
        CBlemishPixel2 m;
        ZufallsKarte(m, z, rows, columns, ro, co);
        Bild vorlage(rows, columns);
        Szene(vorlage, z, runde % 4);
        Pflanzen(vorlage, m, ro, co, z);
        const Kind kinds[4] = {k000, k003, k007, k2};
        const char* names[4] = {"K000", "K003", "K007", "K2"};
        for (int i = 0; i < 4; ++i) {
            // Every corrector starts from the same untouched scene, so no result depends on the
            // one before.
            Bild b = vorlage;
            Ref f(vorlage);
            RunLinesRef(f, m, ro, co, kinds[i]);
            int rc = 0;
            switch (kinds[i]) {
            case k000: rc = Lauf<BlemishKorrektur000>(b, m, ro, co); break;
            case k003: rc = Lauf<BlemishKorrektur003>(b, m, ro, co); break;
            case k007: rc = Lauf<BlemishKorrektur007>(b, m, ro, co); break;
            case k2: rc = Lauf<BlemishKorrektur2>(b, m, ro, co); break;
            }
            EXPECT_EQ(rc, 1);
            Vergleiche(b, f, names[i], runde);
        }
    }
}

TEST(KorrekturReferenz, DoubleColumnCorrectorsMatchTheirRules) {
    Zufall z{11};
    for (int runde = 0; runde < 40; ++runde) {
        // These sizes are the smallest that leave room for a correction: with 20 columns only
        // column 9 qualifies, and with 19 rows only row 9.
        const int rows = 19 + z(16), columns = 20 + z(20), ro = z(9) - 4, co = z(9) - 4;
        CBlemishPixel2 m;
        ZufallsKarte(m, z, rows, columns, ro, co);
        // One pair that always lies inside the nine-pixel margin.
        const int erste = z(rows) + ro;
        // The frame column lies between 9 and columns - 11, so it never fails the side test in
        // RunDSRef. The row range stays random and may still be clipped or skipped.
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(9 + co + z(columns - 19), erste, erste + z(rows));
        Bild vorlage(rows, columns);
        Szene(vorlage, z, runde % 4);
        Pflanzen(vorlage, m, ro, co, z);
        for (bool v004 : {false, true}) {
            Bild b = vorlage;
            Ref f(vorlage);
            RunDSRef(f, m, ro, co, v004);
            EXPECT_EQ(v004 ? Lauf<BlemishDSKorrektur004>(b, m, ro, co) : Lauf<BlemishDSKorrektur000>(b, m, ro, co), 1);
            Vergleiche(b, f, v004 ? "DS004" : "DS000", runde);
        }
    }
}

TEST(KorrekturReferenz, ClusterCorrectionAndSmoothingMatchTheirRules) {
    Zufall z{13};
    for (int runde = 0; runde < 80; ++runde) {
        const int rows = 12 + z(20), columns = 12 + z(24), ro = z(9) - 4, co = z(9) - 4;
        CBlemishPixel2 m;
        ZufallsKarte(m, z, rows, columns, ro, co);
        // Two clusters that always lie inside the four-pixel margin.
        for (int i = 0; i < 2; ++i) {
            const int h = 1 + z(std::min(6, rows - 8)), w = 1 + z(std::min(6, columns - 8));
            std::vector<uint8_t> maske(static_cast<size_t>(h * w));
            for (auto& x : maske) x = static_cast<uint8_t>(z(5) != 0);
            // The last row of the box is at most rows - 5, as PlaceClusterRef demands. With 12
            // rows and h = 4 the only draw is 0, which puts the box at row 4. Columns work the
            // same way.
            m.clusterCount = m.clusters->AddClusterDefekt(4 + ro + z(rows - 7 - h), 4 + co + z(columns - 7 - w), h, w,
                                                          maske.data(), w);
        }
        Bild vorlage(rows, columns);
        Szene(vorlage, z, runde % 4);
        Pflanzen(vorlage, m, ro, co, z);

        // The smoothing also runs on the unrepaired frame, so every contrast
        // branch is met.
        for (bool glatt : {false, true}) {
            Bild b = vorlage;
            Ref f(vorlage);
            int ints[4] = {ro, co, 800, 400};
            double d[1] = {0.5};
            int rc = 0;
            if (glatt) {
                RunGlaettungRef(f, m, ro, co);
                BlemishClusterGlaettung2 g;
                g.SetParameter(ints, d);
                rc = g.Glaettung(&b.m, &m);
            } else {
                RunClusterRef(f, m, ro, co);
                BlemishClusterKorrektur3 k;
                k.SetParameter(ints, d);
                rc = k.Korrektur(&b.m, &m);
            }
            EXPECT_EQ(rc, 1);
            Vergleiche(b, f, glatt ? "Glaettung2" : "Cluster3", runde);
        }
    }
}

TEST(KorrekturReferenz, BinnedColumnCorrectionMatchesItsRule) {
    Zufall z{17};
    for (int runde = 0; runde < 40; ++runde) {
        const int rows = 7 + z(16), columns = 7 + z(16), ro = z(9) - 4, co = z(9) - 4;
        const int fc = 1 + z(4), fr = 1 + z(4);
        SpaltenDefektVektor v;
        for (int i = 0; i < 8; ++i) {
            // Defects are placed in unbinned coordinates, hence the range of rows * fr.
            const int a = z(rows * fr + 8) - 4 + ro;
            v.AddSpaltenDefekt(z(columns * fc + 8) - 4 + co, a, a + z(rows * fr));
        }
        Bild vorlage(rows, columns);
        Szene(vorlage, z, runde % 4);
        Bild b = vorlage;
        Ref f(vorlage);
        RunBinningRef(f, v, ro, co, fc, fr);
        BlemishKorrektur2 k;
        int ints[2] = {ro, co};
        k.SetParameter(ints, nullptr);
        // In odd rounds with equal factors the overload with a single factor is used, so both
        // entry points are held to the same reference. Success is 0 here, unlike the 1 expected
        // from the other correctors.
        EXPECT_EQ(fc == fr && runde % 2 ? k.BinningKorrektur(&b.m, &v, fc) : k.BinningKorrektur(&b.m, &v, fc, fr), 0);
        Vergleiche(b, f, "Binning", runde);
    }
}

TEST(KorrekturReferenz, DirectionEstimatesAndQualitiesMatchOnRandomLines) {
    // Odd sums, so the halved squares of the fit lose their half.
    Zufall z{19};
    for (int runde = 0; runde < 300; ++runde) {
        // Nine is the smallest size with room for four steps on both sides, and then only from the
        // centre, so the fallback to Dir003 is met often.
        const int n = 9 + z(3);
        Bild b(n, n);
        for (auto& v : b.pixels) v = static_cast<uint16_t>(z(2) ? z(16384) : 4000 + z(301));
        Ref f(b);
        const int r = z(n), c = z(n);
        const int d[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
        const int i = z(4);
        // The correctors walk the pixel buffer with one linear step, so a direction becomes rows
        // times the width plus columns. In a frame of width 9 the down-left diagonal is 9 - 1 = 8.
        const int step = d[i][0] * n + d[i][1];
        BlemishKorrektur003 k3;
        BlemishKorrektur007 k7;
        k3.KorrekturBildInit(&b.m);
        k7.KorrekturBildInit(&b.m);
        const Est e3 = Dir003(f, r, c, d[i][0], d[i][1]), e7 = Dir007(f, r, c, d[i][0], d[i][1]);
        // A direction without three samples on either side has no defined estimate, so neither
        // corrector is called for it.
        if (!e3.ok) continue;
        EXPECT_EQ(k3.RichtungsKorrektur(&b.at(r, c), step), e3.e) << r << ", " << c << " step " << step;
        // Quality is read after the call that leaves it in the object, so the order of these
        // checks matters.
        EXPECT_DOUBLE_EQ(k3.lastQuality, e3.q);
        EXPECT_EQ(k7.RichtungsKorrektur(&b.at(r, c), step), e7.e) << r << ", " << c << " step " << step;
        EXPECT_DOUBLE_EQ(k7.lastQuality, e7.q);
    }
}

TEST(KorrekturReferenz, DoubleColumnLineOfWeightExactlyTheCutOffIsLeftOut) {
    // Diagonal qualities 1.414 become 1 after the division; the row line
    // with quality 2 gets the weight 1 / 5 = 0.2 exactly and drops out.
    BlemishDSKorrektur004 k;
    k.lines[0] = {10000, 2.0};
    k.lines[1] = {1000, 1.414};
    k.lines[2] = {1000, 1.414};
    // If the row line took part, the blend would be 0.2 * 10000 + 0.8 * 1000 = 2800, so 1000 shows
    // that it was left out.
    EXPECT_EQ(k.RichtungsMittelung(), 1000);
}

TEST(KorrekturReferenz, SmoothingKeepsTheFirstOfEqualContrasts) {
    // Around (4, 4) = 5000 every line has P(-1) = 1000. Row: P(-2) + P(2) =
    // 2000 (mean 1000), column: 10000 (mean 5000), both contrast 8000; the
    // diagonals 9000. The row comes first and the column is not strictly
    // quieter, so the row's mean is written. Lowering the column's contrast
    // by one makes it win.
    for (int quieter : {0, 1}) {
        Bild b(9, 9, 3000);
        b.at(4, 4) = 5000;
        b.at(4, 3) = b.at(3, 4) = b.at(3, 5) = b.at(3, 3) = 1000;
        b.at(4, 2) = 800, b.at(4, 6) = 1200;                               // row
        b.at(2, 4) = 4000, b.at(6, 4) = static_cast<uint16_t>(6000 - quieter);  // column
        b.at(2, 6) = 400, b.at(6, 2) = 600;                                // diagonal columns - 1
        b.at(2, 2) = 500, b.at(6, 6) = 500;                                // diagonal columns + 1
        CBlemishPixel2 m;
        // In a 9 x 9 frame (4, 4) is the only place where a one-sample cluster keeps four samples
        // of margin on all sides.
        m.clusterCount = m.clusters->AddClusterDefekt(4, 4, 1, 1);
        BlemishClusterGlaettung2 g;
        EXPECT_EQ(g.Glaettung(&b.m, &m), 1);
        // With the lowered value the column's mean is (4000 + 5999) / 2, which truncates to 4999.
        EXPECT_EQ(b.at(4, 4), quieter ? 4999 : 1000);
    }
}
