#include "core/ToneCurves.h"
#include "core/TonTabellen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Table = std::vector<uint16_t>;

// Expected entries below are the de Casteljau values of each curve worked
// out by hand (Bernstein form, 1000 (3t^2 - 2t^3) for a flat-ended 0..1000
// curve), then truncated (000) or rounded (001).
TEST(TablesBezier, Variant000TruncatesWithTOverCount) {
    Table t(11, 7777);
    EXPECT_EQ(CreateKubischeBezierKurve000(0, 1000, 0.0f, 0.0f, 11, t.data()), 0);
    // t = i / 11: i = 1 gives 23.29, i = 5 gives 432.006; the ends are a, b.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 23);
    EXPECT_EQ(t[5], 432);
    EXPECT_EQ(t[9], 912);
    EXPECT_EQ(t[10], 1000);
}

TEST(TablesBezier, Variant001RoundsWithTOverCountMinusOne) {
    Table t(11);
    EXPECT_EQ(CreateKubischeBezierKurve001(0, 1000, 0.0f, 0.0f, 11, t.data()), 0);
    // t = i / 10: 28.0, 104.0, 216.0, 500.0.
    const Table expected = {0, 28, 104, 216, 352, 500, 648, 784, 896, 972, 1000};
    EXPECT_EQ(t, expected);
}

TEST(TablesBezier, Variant001EvenlySpacedControlsGiveIdentity) {
    Table t(256);
    ASSERT_EQ(CreateKubischeBezierKurve001(0, 255, 1.0f, 1.0f, 256, t.data()), 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i) << i;
}

TEST(TablesBezier, Variant001RefusesFewerThanTwoEntries) {
    Table t(2, 99);
    EXPECT_EQ(CreateKubischeBezierKurve001(5, 6, 1.0f, 1.0f, 1, t.data()), -1);
    EXPECT_EQ(t, Table({99, 99}));
}

TEST(TablesBezier, Variant000WithoutEntriesWritesNothing) {
    Table t(2, 99);
    EXPECT_EQ(CreateKubischeBezierKurve000(5, 6, 1.0f, 1.0f, 0, t.data()), 0);
    EXPECT_EQ(t, Table({99, 99}));
    EXPECT_EQ(CreateKubischeBezierKurve000(5, 6, 1.0f, 1.0f, 1, t.data()), 0);
    EXPECT_EQ(t[0], 6);  // table[count - 1] = b is written last
}

TEST(TablesBezier, CurvesLeavingTheRangeClampNeverWrap) {
    // Start slope -10 puts P1 at -333.3: the first half of the curve lies
    // below 0 (t = 0.5 gives -75) and must read 0, not 65461.
    Table low(101);
    CreateKubischeBezierKurve001(0, 100, -10.0f, 0.0f, 101, low.data());
    EXPECT_EQ(low[1], 0);
    EXPECT_EQ(low[50], 0);
    EXPECT_EQ(low[80], 58);  // t = 0.8: -32 + 38.4 + 51.2 = 57.6
    EXPECT_EQ(low[100], 100);
    // P1 = 68333 lifts the middle above 65535.
    Table high(11);
    CreateKubischeBezierKurve001(65000, 65000, 1000.0f, -1000.0f, 11, high.data());
    EXPECT_EQ(high[0], 65000);
    EXPECT_EQ(high[5], 65535);
    EXPECT_EQ(high[10], 65000);
}

TEST(TablesPolygon, BreakPointAndSegments) {
    Table t(101);
    EXPECT_EQ(CreatePolygonKubischerBezierKurve000(0, 100, 2.0f, 0.5f, 101, t.data()), 0);
    // n = (100 - 50) / 1.5 + 0.5 = 33.83 -> 33.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[32], 64);
    EXPECT_EQ(t[33], 66);   // 100 - 0.5 * 67 = 66.5
    EXPECT_EQ(t[34], 67);
    EXPECT_EQ(t[100], 100);
}

TEST(TablesPolygon, EqualSlopesUseTheFirstLineThroughTheLastEntryButOne) {
    Table t(5);
    CreatePolygonKubischerBezierKurve000(10, 0, 3.0f, 3.0f, 5, t.data());
    EXPECT_EQ(t, Table({10, 13, 16, 19, 0}));
}

TEST(TablesPolygon, ValuesAreStoredAsLowSixteenBits) {
    Table t(3);
    CreatePolygonKubischerBezierKurve000(0, 0, -1.0f, -1.0f, 3, t.data());
    EXPECT_EQ(t, Table({0, 65535, 0}));
}

TEST(TablesTonTabellen, LookUpClampsToTheLastEntry) {
    Table lut(256);
    LinearLutErzeugen(255, lut.data());
    lut[255] = 4711;
    uint16_t plane[4] = {0, 17, 255, 1000};
    EXPECT_EQ(LookUpTransformationEbene(2, 2, plane, 255, lut.data()), 0);
    EXPECT_EQ(plane[0], 0);
    EXPECT_EQ(plane[1], 17);
    EXPECT_EQ(plane[2], 4711);
    EXPECT_EQ(plane[3], 4711);

    uint16_t a[2] = {3, 300}, b[2] = {300, 4}, c[2] = {5, 6};
    LookUpTransformationRGB(1, 2, a, b, c, 255, lut.data());
    EXPECT_EQ(a[1], 4711);
    EXPECT_EQ(b[0], 4711);
    EXPECT_EQ(b[1], 4);
    EXPECT_EQ(c[1], 6);
}

TEST(TablesTonTabellen, GeneratorEntries) {
    Table t(1001);
    PotenzLutErzeugen(100, t.data(), 2.0);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[50], 25);
    EXPECT_EQ(t[99], 98);  // 98.01 truncated
    EXPECT_EQ(t[100], 100);

    ExpLutErzeugen(1000, t.data());
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[500], 32);  // sqrt(1000) = 31.62
    EXPECT_EQ(t[1000], 1000);

    LogLutErzeugen(1000, t.data());
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[10], 333);  // 1000 / ln 1000 * ln 10 = 333.3
    EXPECT_EQ(t[1000], 1000);

    GaussLutErzeugen(10, t.data(), 1000.0, 2.0);
    EXPECT_EQ(t[0], 1000);
    EXPECT_EQ(t[2], 607);   // 1000 exp(-0.5) = 606.5
    EXPECT_EQ(t[10], 0);    // 1000 exp(-12.5) = 0.0037
}

TEST(TablesTonTabellen, DegenerateCountsStayFinite) {
    Table t(2, 99);
    LogLutErzeugen(1, t.data());  // ln(1) = 0 would divide by zero
    EXPECT_EQ(t, Table({0, 1}));
    GaussLutErzeugen(1, t.data(), 500.0, 0.0);
    EXPECT_EQ(t, Table({500, 0}));
    PotenzLutErzeugen(0, t.data(), 2.0);
    EXPECT_EQ(t[0], 0);
}

TEST(TablesTonTabellen, InverseFindsFirstReachingIndex) {
    const int count = 8;
    Table linear(count + 1), inverse(count + 1, 77);
    LinearLutErzeugen(count, linear.data());
    InverseLutErzeugen(count, linear.data(), linear.data(), inverse.data());
    EXPECT_EQ(inverse, linear);

    // Not monotone, and never reaching 8 below index count.
    const Table lut = {0, 0, 5, 3, 6, 6, 7, 7, 7};
    InverseLutErzeugen(count, lut.data(), linear.data(), inverse.data());
    EXPECT_EQ(inverse, Table({0, 2, 2, 2, 2, 2, 4, 6, 8}));

    const Table zeros(count + 1, 0);
    InverseLutErzeugen(count, zeros.data(), linear.data(), inverse.data());
    EXPECT_EQ(inverse, Table({0, 8, 8, 8, 8, 8, 8, 8, 8}));
}

TEST(TablesTonTabellen, BezierAndPolygonSegments) {
    const int count = 20, knee = 10;
    Table curve(count + 1, 0), poly(count + 1, 0);
    BezierLutErzeugen(count, knee, 1.0f, 1.0f, 1.0f, curve.data());
    // Evenly spaced controls: segment 1 spans 0..10 over indexes 0..9 and
    // segment 2 10..20 over 10..20.
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[9], 10);
    EXPECT_EQ(curve[10], 10);
    EXPECT_EQ(curve[15], 15);
    EXPECT_EQ(curve[20], 20);

    PolygonLutErzeugen(count, knee, 2.0f, 0.0f, 1.0f, poly.data());
    // Segment 1 (0 -> 10, slopes 2 and 0, M = 9): break (10 - 0) / 2 + 0.5 -> 5.
    EXPECT_EQ(poly[4], 8);
    EXPECT_EQ(poly[5], 10);
    EXPECT_EQ(poly[9], 10);
    // Segment 2 (10 -> 20, slopes 0 and 1, M = 10): break (10 - 10) / -1 -> 0.
    EXPECT_EQ(poly[10], 10);
    EXPECT_EQ(poly[14], 14);
}

TEST(TablesTonTabellen, SegmentsThatDoNotFitAreNotDrawn) {
    Table t(6, 50);
    BezierLutErzeugen(5, 9, 1.0f, 1.0f, 1.0f, t.data());   // knee beyond the table
    PolygonLutErzeugen(5, -3, 1.0f, 1.0f, 1.0f, t.data()); // knee before it
    EXPECT_EQ(t, Table(6, 50));
}

TEST(TablesTonTabellen, MischungBlendsAndLimitsByThePolygon) {
    const int count = 3;
    const Table poly = {0, 0, 10, 10};  // below i at 1; above i at 2, 3
    struct Case { float x; Table curve; Table expected; };
    const Case cases[] = {
        {0.0f, {4, 4, 4, 12}, {0, 4, 4, 10}},    // index 0: lowered to p; 1: raised-only
        {0.5f, {4, 4, 4, 4}, {0, 2, 7, 7}},
        {2.0f, {4, 4, 4, 4}, {0, 0, 10, 10}},    // limited to 1: copies the polygon
        {-1.0f, {4, 4, 4, 4}, {0, 8, 0, 0}},     // pushed below 0: saturates
    };
    for (const Case& c : cases) {
        Table curve = c.curve;
        LutMischung(count, curve.data(), poly.data(), c.x);
        EXPECT_EQ(curve, c.expected) << c.x;
    }
}

} // namespace
