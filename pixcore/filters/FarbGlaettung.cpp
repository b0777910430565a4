/*
 * Smooths false colour by working on the red and blue shares of R + G + B. Glaettung puts the
 * shares into redOut and blueOut, has peaks removed on the even half of a checkerboard, estimates
 * the odd half anew from it and rebuilds red and blue with the unchanged green. The output planes
 * double as work space, with marks in greenOut and proposals in odd-set pixels, so the order of
 * the steps is fixed.
 */
#include "filters/FarbGlaettung.h"


#include "pixcore/Ablauf.h"
#include "core/BildFunktionen.h"
#include "core/Numerik.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using I64 = int64_t;

constexpr auto& Abs = pixcore::Abs<I64>;

// Chromaticity at x from its four neighbours: each axis weighted by green's
// steps along it, the two axes by their curvature. One formula for the float
// and the integer routine; `s3` is three rows.
template <class T>
T Farbton(const uint16_t* x, const uint16_t* g, std::ptrdiff_t s, std::ptrdiff_t s3) {
    auto abs = [](T v) { return v < T(0) ? -v : v; };
    const T zero = 0, two = 2, four = 4;
    const T G = g[0];
    const T gu = abs(G - g[-s]), gd = abs(G - g[s]), gl = abs(G - g[-1]), gr = abs(G - g[1]);
    const T U = x[-s], D = x[s], L = x[-1], R = x[1];
    const T U3 = x[-s3], D3 = x[s3], L3 = x[-3], R3 = x[3];
    // The weights are crossed so that the neighbour with the smaller green step counts more: gu =
    // 30, gd = 10, U = 100 and D = 200 give (30 x 200 + 10 x 100) / 40 = 175. Flat green would
    // divide by zero, so the plain mean is used.
    const T Xv = gu + gd == zero ? (U + D) / two : (gu * D + gd * U) / (gu + gd);
    const T Xh = gl + gr == zero ? (L + R) / two : (gl * R + gr * L) / (gl + gr);
    // These costs rise with uneven chromaticity along an axis. Each axis is then multiplied by the
    // other's cost, so the smoother one dominates.
    const T cV = abs(U + D - two * Xv) + abs(U - D) + (abs(U3 - U) + abs(D - D3)) / four;
    const T cH = abs(L + R - two * Xh) + abs(R - L) + (abs(R3 - R) + abs(L - L3)) / four;
    // cV x Xh passes 2^31 on strong chromaticity edges: 64-bit products.
    return cV + cH == zero ? (Xh + Xv) / two : (cV * Xh + cH * Xv) / (cV + cH);
}

} // namespace

// ---------------------------------------------------------------- FarbGlaettung000

FarbGlaettung000::FarbGlaettung000()
    : FilterRahmen(kEigen), rows(0), columns(0), offset2(0), offset3(0), offset4(0), chromaScale(32767),
      maxGrey(16383) {}

FarbGlaettung000::~FarbGlaettung000() = default;

void FarbGlaettung000::Masse(int& a, int& b) const {
    a = rows;
    b = columns;
}

int FarbGlaettung000::Glaettung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                CI2Matrix* gOut, CI2Matrix* bOut) {
    // Planes of other sizes would be read and written past their ends.
    if (!filterrahmen::Ebenen(*this, rIn, gIn, bIn, rOut, gOut, bOut)) return 8;
    return filterrahmen::Fehlercode([this] {
        Laufbeginn(kSchritt, true);
        UpdateZeitTabelle("Start Glaettung");
        ParameterInitUndCheck();
        FarbtonBerechnung();
        Schritt("FarbtonBerechnung ");
        Spitzenentfernung();
        // The peak removal keeps its marks in greenOut and FarbBerechnung reads green from it, so
        // the copy has to stand between the two.
        SchnelleBildCopy(greenIn, greenOut);
        Schritt("SchnelleBildCopy ");
        FarbtonInterpolation();
        Schritt("FarbtonInterpolation ");
        FarbBerechnung();
        Schritt("FarbBerechnung ");
    });
}

void FarbGlaettung000::Spitzenentfernung() {}

int FarbGlaettung000::ParameterInitUndCheck() {
    rows = redIn->rows;
    columns = redIn->columns;
    offset2 = 2 * columns;
    offset3 = 3 * columns;
    offset4 = 4 * columns;
    return 0;
}

// The shares stay at or below 32767, which leaves the top bit free for the diagonal flag of the
// peak removal. R = 1000, G = 2000, B = 1000 gives 1000 x 32767 / 4000 = 8191 for red and blue; a
// black pixel gets 0.
int FarbGlaettung000::FarbtonBerechnung() {
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(rows) * columns;
    const I64 scale = chromaScale;
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        const I64 R = redIn->data[k], G = greenIn->data[k], B = blueIn->data[k];
        const I64 S = R + G + B;
        redOut->data[k] = static_cast<uint16_t>(S > 0 ? R * scale / S : 0);
        blueOut->data[k] = static_cast<uint16_t>(S > 0 ? B * scale / S : 0);
    }
    return 0;
}

template <class F>
void FarbGlaettung000::Schachbrett(bool oddSet, F f) {
    // The margin of four keeps reads three pixels away inside the plane. The even set starts at
    // column 4 in row 4 and at column 5 in row 5, the odd set the other way round.
    for (int row = 4; row <= rows - 5; ++row) {
        const int shift = (row - 4) & 1;
        const int first = oddSet ? 5 - shift : 4 + shift;
        for (int c = first; c <= columns - 5; c += 2) f(static_cast<std::ptrdiff_t>(row) * columns + c, row, c);
    }
}

int FarbGlaettung000::FarbtonInterpolation() {
    // Estimates read chromaticities of the even set alone, so the odd set can be written in place
    // in any order.
    Schachbrett(true, [this](std::ptrdiff_t k, int, int) {
        FarbtonInterpolationFloat(redOut->data + k, greenIn->data + k);
        FarbtonInterpolationFloat(blueOut->data + k, greenIn->data + k);
    });
    return 0;
}

int FarbGlaettung000::FarbtonInterpolationFloat(uint16_t* x, const uint16_t* g) {
    x[0] = static_cast<uint16_t>(static_cast<int>(Farbton<float>(x, g, columns, offset3)));
    return 0;
}

int FarbGlaettung000::FarbtonInterpolationInt(uint16_t* x, const uint16_t* g) {
    x[0] = static_cast<uint16_t>(Farbton<I64>(x, g, columns, offset3));
    return 0;
}

int FarbGlaettung000::FarbBerechnung() {
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(rows) * columns;
    const I64 scale = chromaScale, top = maxGrey;
    auto limit = [top](I64 v) { return v < 0 ? 0 : (v > top ? top : v); };
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        I64 r = redOut->data[k], b = blueOut->data[k];
        const I64 G = greenOut->data[k];
        I64 g;
        // Separately estimated shares can use up the whole scale. They are then reduced to fill it
        // and green's share becomes 1, which keeps the divisor below from being zero.
        if (r + b < scale) {
            g = scale - r - b;
        } else {
            const I64 sum = r + b;
            r = r * scale / sum;
            b = b * scale / sum;
            g = 1;
        }
        // G = 2000 with r = b = 8191 has g = 16385, S = 3999 and red 8191 x 3999 / 32767 = 999;
        // truncation costs one step against the original 1000. The cap bounds S when g is tiny.
        I64 S = G * scale / g;
        if (S > 2 * scale + G) S = 2 * scale + G;
        // r x S reaches 2^32 when green is large: 64-bit products.
        redOut->data[k] = static_cast<uint16_t>(S <= 0 ? 0 : limit(r * S / scale));
        blueOut->data[k] = static_cast<uint16_t>(S <= 0 ? 0 : limit(b * S / scale));
    }
    return 0;
}

int FarbGlaettung000::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 4; }

int FarbGlaettung000::SetParameter(int*, double*) { return 1; }
int FarbGlaettung000::GetParameter(int*, double*) { return 1; }

// ---------------------------------------------------------------- FarbGlaettung001

FarbGlaettung001::FarbGlaettung001() : antiDiagonal(0), mainDiagonal(0), iterations(2), threshold(100) {}

int FarbGlaettung001::ParameterInitUndCheck() {
    FarbGlaettung000::ParameterInitUndCheck();
    antiDiagonal = columns - 1;
    mainDiagonal = columns + 1;
    // The fields are public, so the limits of SetParameter are applied again here. A threshold of
    // 0 or more also keeps a + m positive where FarbtonGlaettungM divides by it.
    iterations = iterations < 0 ? 0 : (iterations > 10 ? 10 : iterations);
    if (threshold < 0) threshold = 0;
    return 0;
}

int FarbGlaettung001::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 2 * iterations + 4; }

int FarbGlaettung001::SetParameter(int* ints, double*) {
    iterations = ints[4] < 0 ? 0 : (ints[4] > 10 ? 10 : ints[4]);
    threshold = ints[6] < 0 ? 0 : ints[6];
    return 1;
}

int FarbGlaettung001::GetParameter(int* ints, double*) {
    ints[4] = iterations;
    ints[6] = threshold;
    return 1;
}

void FarbGlaettung001::Spitzenentfernung() {
    if (iterations <= 0) return;
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(rows) * columns;
    for (std::ptrdiff_t k = 0; k < count; ++k) greenOut->data[k] = 257;  // every mark set
    // The proposal of an even-set pixel in the area's last column lands in
    // column C - 4, which the interpolation does not reach: keep that
    // column's chromaticities aside so they come back unchanged.
    std::vector<uint16_t> saved;
    const int edge = columns - 4;
    if (rows >= 9 && columns >= 9)
        for (int row = 4; row <= rows - 5; ++row) {
            saved.push_back(redOut->data[static_cast<std::ptrdiff_t>(row) * columns + edge]);
            saved.push_back(blueOut->data[static_cast<std::ptrdiff_t>(row) * columns + edge]);
        }
    // Each round computes its proposals from unchanged even-set values and applies them in a
    // second pass, so the visiting order has no influence.
    for (int i = 0; i < iterations; ++i) {
        GlaettungsMarkierung();
        Schritt("GlaettungsMarkierung ");
        GlaettungsIteration();
        Schritt("GlaettungsIteration ");
    }
    std::size_t n = 0;
    if (rows >= 9 && columns >= 9)
        for (int row = 4; row <= rows - 5; ++row) {
            redOut->data[static_cast<std::ptrdiff_t>(row) * columns + edge] = saved[n++];
            blueOut->data[static_cast<std::ptrdiff_t>(row) * columns + edge] = saved[n++];
        }
}

int FarbGlaettung001::GlaettungsMarkierung() {
    Schachbrett(false, [this](std::ptrdiff_t k, int row, int) {
        // The k-th even-set pixel of a row owns the marks at 4 + 2k (red)
        // and 5 + 2k (blue), whatever the row's parity.
        const std::ptrdiff_t redMark = k - ((row - 4) & 1);
        uint16_t* marks = greenOut->data;
        // The proposal is parked in the odd-set pixel to the right. Where the mark is 0, that
        // pixel still holds the 0 written when the mark was cleared, so the second pass skips it
        // too.
        if (marks[redMark] != 0)
            redOut->data[k + 1] = static_cast<uint16_t>(FarbtonGlaettungM(redOut->data + k, greenIn->data + k, marks + redMark));
        if (marks[redMark + 1] != 0)
            blueOut->data[k + 1] =
                static_cast<uint16_t>(FarbtonGlaettungM(blueOut->data + k, greenIn->data + k, marks + redMark + 1));
    });
    return 0;
}

int FarbGlaettung001::GlaettungsIteration() {
    Schachbrett(false, [this](std::ptrdiff_t k, int row, int) {
        const std::ptrdiff_t redMark = k - ((row - 4) & 1);
        uint16_t* marks = greenOut->data;
        if (redOut->data[k + 1] != 0) FarbtonGlaettung1M(redOut->data + k + 1, redOut->data + k, marks + redMark);
        if (blueOut->data[k + 1] != 0)
            FarbtonGlaettung1M(blueOut->data + k + 1, blueOut->data + k, marks + redMark + 1);
    });
    return 0;
}

// Gives the height over the higher neighbour or the depth under the lower one: 500 between 300 and
// 420 gives 80. A value between its neighbours or equal to one of them gives 0.
int FarbGlaettung001::PikDetektion(const uint16_t* p, int offset) {
    const int v = p[0], minus = p[-offset], plus = p[offset];
    if (v > minus && v > plus) return v - (minus > plus ? minus : plus);
    if (v < minus && v < plus) return (minus < plus ? minus : plus) - v;
    return 0;
}

// Uses the crossed green weights of Farbton along one diagonal. The centre chromaticity takes no
// part, so a peak cannot influence its own replacement.
int FarbGlaettung001::FarbtonGlaettung(const uint16_t* x, const uint16_t* g, int offset) {
    const I64 dPlus = Abs(I64{g[0]} - g[offset]), dMinus = Abs(I64{g[0]} - g[-offset]);
    if (dPlus + dMinus == 0) return (x[-offset] + x[offset]) >> 1;
    return static_cast<int>((I64{x[-offset]} * dPlus + I64{x[offset]} * dMinus) / (dPlus + dMinus));
}

int FarbGlaettung001::FarbtonGlaettungM(uint16_t* x, const uint16_t* g, uint16_t* mark) {
    const I64 a = PikDetektion(x, antiDiagonal);
    const I64 m = PikDetektion(x, mainDiagonal);
    const I64 t = threshold;
    if (a <= t && m <= t) {
        *mark = 0;
        return 0;
    }
    if (a <= t) return FarbtonGlaettung(x, g, mainDiagonal) + 32768;
    if (m <= t) return FarbtonGlaettung(x, g, antiDiagonal);
    const I64 main = FarbtonGlaettung(x, g, mainDiagonal), anti = FarbtonGlaettung(x, g, antiDiagonal);
    // Each estimate is weighted by the peak height on its diagonal, and the flag names the
    // stronger diagonal; a tie goes to the anti-diagonal. a = 200, m = 600, main = 9000 and anti =
    // 8000 give 8750, stored as 41518.
    const I64 v = (m * main + a * anti) / (a + m);
    return static_cast<int>(a < m ? v + 32768 : v);
}

int FarbGlaettung001::FarbtonGlaettung1M(uint16_t* proposal, uint16_t* x, uint16_t* mark) {
    mark[mainDiagonal] = 1;
    mark[-mainDiagonal] = 1;
    mark[antiDiagonal] = 1;
    mark[-antiDiagonal] = 1;
    const bool main = *proposal >= 32768;
    const int value = main ? *proposal - 32768 : *proposal;
    const int offset = main ? mainDiagonal : antiDiagonal;
    // If a neighbour on the chosen diagonal has a proposal too, the values behind this one may
    // move in the same round, so the step is damped: 1000 with a proposal of 600 becomes (1000 +
    // 1800) / 4 = 700.
    if (proposal[offset] == 0 && proposal[-offset] == 0)
        *x = static_cast<uint16_t>(value);
    else
        *x = static_cast<uint16_t>((*x + 3 * value) >> 2);
    return 0;
}

// ---------------------------------------------------------------- FarbGlaettung002

int FarbGlaettung002::FarbtonInterpolation() {
    // The constructor's 16383 selects the integer formula; a maxGrey of 16384 or more falls back
    // to single precision.
    if (maxGrey < 16384) return FarbtonInterpolation1();
    return FarbGlaettung001::FarbtonInterpolation();
}

int FarbGlaettung002::FarbtonInterpolation1() {
    Schachbrett(true, [this](std::ptrdiff_t k, int, int) {
        FarbtonInterpolationInt(redOut->data + k, greenIn->data + k);
        FarbtonInterpolationInt(blueOut->data + k, greenIn->data + k);
    });
    return 0;
}
