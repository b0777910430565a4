/*
 * Damps small colour deviations pixel by pixel with lookup tables that map a deviation to a
 * smaller or equal one. Each filter derives a knee and a range from its noise levels, has
 * MakeTable build the table, and hands ForEachPixel a function that tests the pixel against the
 * range and changes its colours. The tables stay at or below the identity, so a colour moves
 * towards its reference and not past it; this is what keeps results inside the 16-bit range when
 * they are stored.
 */
#include "core/FarbDifferenzDaempfung.h"

#include "core/FarbRegion.h"
#include "core/Numerik.h"
#include "core/ToneCurves.h"

#include <cmath>
#include <vector>

namespace pixcore {

void BuildDaempfungsTabelle(int n, int knee, int end, double midFactor, double startSlope,
                            double kneeSlope, bool variant001, unsigned short* table) {
    // Starting from the identity means that entries above end, and the whole table if knee is
    // negative, leave a deviation as it is.
    for (int i = 0; i <= n; ++i) table[i] = static_cast<uint16_t>(i);
    // A range beyond the table would write past it; the table ends at n.
    if (end > n) end = n;
    if (knee > n) knee = n;
    if (knee < 0) return;
    // With knee = 40 and midFactor = 0.5 the table reaches 20 at entry 40, so a deviation of 40 is
    // halved there.
    const int mid = static_cast<int>(TruncToInt64(knee * midFactor));
    const float s0 = static_cast<float>(startSlope);
    const float s1 = static_cast<float>(kneeSlope);
    if (variant001) {
        CreateKubischeBezierKurve001(0, mid, s0, s1, knee + 1, table);
        // The second segment starts on the first one's last entry, with the same value mid and the
        // same slope s1, so the curve has no step or kink at the knee. Its final slope of 1 joins
        // the identity that follows after end.
        CreateKubischeBezierKurve001(mid, end, s1, 1.0f, end - knee + 1, table + knee);
    } else {
        CreateKubischeBezierKurve000(0, mid, s0, s1, knee + 1, table);
        CreateKubischeBezierKurve000(mid, end, s1, 1.0f, end - knee + 1, table + knee);
    }
    // A curve can rise above the identity, depending on the slopes; capping it prevents a
    // deviation from being amplified.
    for (int i = 0; i <= n; ++i)
        if (table[i] > i) table[i] = static_cast<uint16_t>(i);
}

} // namespace pixcore

namespace {

using pixcore::Ausschnitt;

// Rounds to nearest for values from 0 up, halves upwards: 2.5 becomes 3. Negative values are cut
// towards zero after the addition, so -2.7 becomes -2.
int Floor05(double v) { return static_cast<int>(pixcore::TruncToInt64(v + 0.5)); }

using pixcore::Abs;
inline int Max3(int a, int b, int c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
// Halves go away from zero, so deviations of equal size and opposite sign stay symmetric.
inline int Round(float v) { return static_cast<int>(std::lround(v)); }

// A table of n + 1 entries for one level; `end` comes back limited to n.
struct Tabelle {
    std::vector<uint16_t> t;
    int n = 0;
    int end = 0;
    // Index clamped to the table: a deviation can exceed the range the
    // table was built for (samples above the maximum, or a colour far below
    // two bright ones).
    int operator()(int i) const { return t[i > n ? n : i]; }
};

// A negative n gives a table with the single entry 0. A negative end is kept, and the callers'
// tests of the form "value < end" then reject every pixel.
Tabelle MakeTable(int n, int knee, int end, double midFactor, double startSlope,
                  double kneeSlope, bool variant001) {
    Tabelle tab;
    tab.n = n < 0 ? 0 : n;
    tab.end = end > tab.n ? tab.n : end;
    tab.t.resize(static_cast<size_t>(tab.n) + 1);
    pixcore::BuildDaempfungsTabelle(tab.n, knee, end, midFactor, startSlope, kneeSlope,
                                    variant001, tab.t.data());
    return tab;
}

template <class F>
void ForEachPixel(const CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                  F f) {
    // The region is clipped to the red plane only and red's column count serves as the stride for
    // all three, so green and blue must have red's dimensions.
    const Ausschnitt a = pixcore::ClipToPlane(region, red);
    if (a.Empty()) return;
    const long stride = red->columns;
    for (int r = a.row0; r < a.row0 + a.rows; ++r) {
        for (int c = a.col0; c < a.col0 + a.columns; ++c) {
            const long k = r * stride + c;
            int R = red->data[k], G = green->data[k], B = blue->data[k];
            // f works on int copies; when it returns false, nothing is stored and the pixel keeps
            // its values.
            if (f(R, G, B)) {
                red->data[k] = static_cast<uint16_t>(R);
                green->data[k] = static_cast<uint16_t>(G);
                blue->data[k] = static_cast<uint16_t>(B);
            }
        }
    }
}

// Pull one colour towards green through the table, keeping the sign.
inline int TowardsGreen(int x, int g, const Tabelle& t) {
    const int d = x - g;
    // With x = 100, g = 110 and t(10) = 4 the result is 106. The table value lies between 0 and
    // the deviation, so the result lies between g and x.
    return d >= 0 ? g + t(d) : g - t(-d);
}

// 000 and 001: tables over the red-green and blue-green deviation.
int GreenVariant(bool together, CBereich* region, int count, double lR, double lG, double lB,
                 double kneeF, double rangeF, double midF, double s0, double s1,
                 CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    const double l1 = lR + lG, l2 = lG + lB;
    // The knee is l1 * kneeF without the range factor, unlike in the filters around the mean,
    // where kneeF is a fraction of the range. Levels 3 and 2 with rangeF = 4 give a range of 20.
    const Tabelle t1 =
        MakeTable(count, Floor05(l1 * kneeF), Floor05(l1 * rangeF), midF, s0, s1, false);
    const Tabelle t2 =
        MakeTable(count, Floor05(l2 * kneeF), Floor05(l2 * rangeF), midF, s0, s1, false);
    ForEachPixel(region, red, green, blue, [&](int& R, int& G, int& B) {
        const bool redIn = Abs(R - G) < t1.end;
        const bool blueIn = Abs(B - G) < t2.end;
        if (together) {
            // One deviation outside its range is enough to leave the whole pixel alone; in the
            // other mode red and blue are decided separately.
            if (!(redIn && blueIn)) return false;
            R = TowardsGreen(R, G, t1);
            B = TowardsGreen(B, G, t2);
            return true;
        }
        if (redIn) R = TowardsGreen(R, G, t1);
        if (blueIn) B = TowardsGreen(B, G, t2);
        return redIn || blueIn;
    });
    return 0;
}

// Equals 1 - (1 - a)(1 - b): for factors in 0..1 the result is at least the larger of the two, and
// 1 as soon as either is 1. Two halves give 0.75.
inline float Blend(float a, float b) { return a + b - a * b; }

// The pixel's reference (mean of its colours) and largest deviation from it.
inline void MeanAndSpread(int R, int G, int B, int& p, int& q) {
    // The mean is cut to an integer: 10, 20, 31 give p = 20 and q = 11. q is 0 only when all three
    // colours are equal.
    p = (R + G + B) / 3;
    q = Max3(Abs(R - p), Abs(G - p), Abs(B - p));
}

// Each colour becomes p + k (X - p), the product rounded to nearest.
inline void ScaleTowardsMean(int p, float k, int& R, int& G, int& B) {
    // p is passed by value and k is shared by the three colours, which keeps the proportions of
    // their deviations up to rounding. k must lie in 0..1 for the results to stay between p and
    // the old values.
    R = p + Round(static_cast<float>(R - p) * k);
    G = p + Round(static_cast<float>(G - p) * k);
    B = p + Round(static_cast<float>(B - p) * k);
}

// 002 and 003: deviations from the mean, scaled in integers by T(Q) / Q.
int MeanVariant(bool variant001, CBereich* region, int count, double lR, double lG, double lB,
                double kneeF, double rangeF, double midF, double s0, double s1, CI2Matrix* red,
                CI2Matrix* green, CI2Matrix* blue) {
    const double l = (lR + lG + lB) / 3;
    const Tabelle t = MakeTable(count, Floor05(l * kneeF * rangeF), Floor05(l * rangeF), midF,
                                s0, s1, variant001);
    // These limits come from sums of two levels and decide which pixels are touched; the table's
    // own end is not tested here.
    const int limitRG = Floor05(rangeF * (lR + lG));
    const int limitBG = Floor05(rangeF * (lG + lB));
    ForEachPixel(region, red, green, blue, [&](int& R, int& G, int& B) {
        if (!(Abs(R - G) < limitRG && Abs(B - G) < limitBG)) return false;
        int p, q;
        MeanAndSpread(R, G, B, p, q);
        // A grey pixel has nothing to damp, and q is the divisor below.
        if (q <= 0) return false;
        const int tq = t(q);
        // The product is formed before the division, since tq / q alone would be 0 whenever tq <
        // q. For 110, 100, 90 with tq = 4 and q = 10 the result is 104, 100, 96; fractions are cut
        // towards zero.
        R = p + (R - p) * tq / q;
        G = p + (G - p) * tq / q;
        B = p + (B - p) * tq / q;
        return true;
    });
    return 0;
}

} // namespace

// Red and blue are damped independently of each other.
int FarbDifferenzDaempfung000(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    return GreenVariant(false, region, count, levelRed, levelGreen, levelBlue, kneeFactor,
                        rangeFactor, midFactor, startSlope, kneeSlope, red, green, blue);
}

// Red and blue are damped only if both lie within their ranges.
int FarbDifferenzDaempfung001(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    return GreenVariant(true, region, count, levelRed, levelGreen, levelBlue, kneeFactor,
                        rangeFactor, midFactor, startSlope, kneeSlope, red, green, blue);
}

// Builds its table with curve 000; 003 differs only in using curve 001.
int FarbDifferenzDaempfung002(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    return MeanVariant(false, region, count, levelRed, levelGreen, levelBlue, kneeFactor,
                       rangeFactor, midFactor, startSlope, kneeSlope, red, green, blue);
}

int FarbDifferenzDaempfung003(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    return MeanVariant(true, region, count, levelRed, levelGreen, levelBlue, kneeFactor,
                       rangeFactor, midFactor, startSlope, kneeSlope, red, green, blue);
}

int FarbDifferenzDaempfung004(CBereich* region, int count, double levelRed, double levelGreen,
                              double levelBlue, double kneeFactor, double rangeFactor,
                              double midFactor, double startSlope, double kneeSlope,
                              CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    const double l = (levelRed + levelGreen + levelBlue) / 3;
    const Tabelle t = MakeTable(count, Floor05(l * kneeFactor * rangeFactor),
                                Floor05(l * rangeFactor), midFactor, startSlope, kneeSlope, true);
    ForEachPixel(region, red, green, blue, [&](int& R, int& G, int& B) {
        const int m = Max3(R, G, B);
        // Passing this test means t.end is at least 1, so the division by it below is defined. It
        // also bounds q, which cannot exceed m.
        if (!(m < t.end)) return false;
        int p, q;
        MeanAndSpread(R, G, B, p, q);
        if (q <= 0) return false;
        // The weight a grows linearly with brightness, so damping fades out towards t.end. With
        // t.end = 40, m = 20, q = 10 and t(10) = 4, a is 0.5, b is 0.4 and k is 0.7.
        const float a = static_cast<float>(m) / static_cast<float>(t.end);
        const float b = static_cast<float>(t(q)) / static_cast<float>(q);
        const float k = Blend(a, b);
        ScaleTowardsMean(p, k, R, G, B);
        return true;
    });
    return 0;
}

int FarbDifferenzDaempfung005(CBereich* region, int /*count*/, double levelRed,
                              double levelGreen, double levelBlue, double kneeFactor,
                              double rangeFactor, double midFactor, double startSlope,
                              double kneeSlope, CI2Matrix* red, CI2Matrix* green,
                              CI2Matrix* blue) {
    const double levels[3] = {levelRed, levelGreen, levelBlue};
    Tabelle t[3];
    for (int c = 0; c < 3; ++c) {
        const int end = Floor05(rangeFactor * levels[c]);
        const int knee = Floor05(rangeFactor * kneeFactor * levels[c]);
        // Each colour's table is sized by its own range, which is why count is not needed.
        t[c] = MakeTable(end, knee, end, midFactor, startSlope, kneeSlope, true);
    }
    ForEachPixel(region, red, green, blue, [&](int& R, int& G, int& B) {
        // All three colours must lie below their own range; a range of 0 or less therefore
        // switches the filter off before any division by end.
        if (!(R < t[0].end && G < t[1].end && B < t[2].end)) return false;
        const int p = (R + G + B) / 3;
        const int x[3] = {R, G, B};
        float k = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const int i = Abs(x[c] - p);
            float f = 1.0f;
            if (i >= 1) {
                // A deviation beyond this colour's table (a colour far below
                // two bright ones) counts as the table's end: factor 1, the
                // colour kept. Unclamped, a would exceed 1 and push the
                // colour past the mean into negative values.
                const int inTable = i < t[c].end ? i : t[c].end;
                const float a = static_cast<float>(inTable) / static_cast<float>(t[c].end);
                const float b = static_cast<float>(t[c](inTable)) / static_cast<float>(i);
                f = Blend(a, b);
            }
            // The largest factor, meaning the weakest damping, applies to the whole pixel. A
            // colour equal to the mean contributes 1, so 110, 100, 90 stays unchanged.
            if (c == 0 || f > k) k = f;
        }
        ScaleTowardsMean(p, k, R, G, B);
        return true;
    });
    return 0;
}

int FarbDifferenzDaempfung006(CBereich* region, int threshold, double level, double kneeFactor,
                              double rangeFactor, double midFactor, double startSlope,
                              double kneeSlope, CI2Matrix* red, CI2Matrix* green,
                              CI2Matrix* blue) {
    const int end = Floor05(rangeFactor * level);
    const Tabelle t = MakeTable(end, Floor05(kneeFactor * rangeFactor * level), end, midFactor,
                                startSlope, kneeSlope, true);
    ForEachPixel(region, red, green, blue, [&](int& R, int& G, int& B) {
        if (!(Max3(R, G, B) < threshold)) return false;
        int p, q;
        MeanAndSpread(R, G, B, p, q);
        // Unlike in 004, brightness only gates the pixel here and does not weaken the damping.
        // Deviations from t.end upwards are kept, and q > 0 protects the division.
        if (!(q > 0 && q < t.end)) return false;
        const float k = static_cast<float>(t(q)) / static_cast<float>(q);
        ScaleTowardsMean(p, k, R, G, B);
        return true;
    });
    return 0;
}

int FarbDifferenzDaempfung007(CBereich* region, int threshold, double level, double kneeFactor,
                              double rangeFactor, double midFactor, double startSlope,
                              double kneeSlope, CI2Matrix* red, CI2Matrix* green,
                              CI2Matrix* blue) {
    const int end1 = Floor05(rangeFactor * level);
    const Tabelle t1 = MakeTable(end1, Floor05(kneeFactor * rangeFactor * level), end1,
                                 midFactor, startSlope, kneeSlope, true);
    // Brightness table: bright pixels keep more of their colour.
    const Tabelle t2 = MakeTable(threshold, Floor05(threshold * kneeFactor), threshold,
                                 midFactor, startSlope, kneeSlope, true);
    ForEachPixel(region, red, green, blue, [&](int& R, int& G, int& B) {
        const int m = Max3(R, G, B);
        if (!(m < threshold)) return false;
        int p, q;
        MeanAndSpread(R, G, B, p, q);
        if (!(m > 0 && q > 0 && q < t1.end)) return false;
        const float a = static_cast<float>(t1(q)) / static_cast<float>(q);
        const float b = static_cast<float>(t2(m)) / static_cast<float>(m);
        // If t1 gives a = 0.4 and t2(80) = 60 gives b = 0.75, k is 0.85: the brightness part
        // weakens the damping that a alone would apply.
        const float k = Blend(a, b);
        ScaleTowardsMean(p, k, R, G, B);
        return true;
    });
    return 0;
}
