/*
 * Covers the colour triples and the growable vectors that hold them. The triple tests check the
 * construction of chromaticities from XYZ, the Lab conversion in both directions and the colour
 * distance. The vector tests fix the storage rules: growth in steps of 250, element 0 as the
 * answer to a bad index, truncation when shrinking, and deep copies. The conversions between XYZ
 * and the two chromaticity forms are checked by going there and back.
 */
#include <gtest/gtest.h>

#include "pixcore/FarbTripel.h"

namespace {

CIE_XYZ D65() { return CIE_XYZ(95.047, 100.0, 108.883); }

TEST(FarbTripel, ChromaticityConstructors) {
    // A sum of 0 must give zeros rather than a division by zero.
    const CIE_xYy schwarz(0, 0, 0);
    EXPECT_EQ(schwarz.p1, 0);
    EXPECT_EQ(schwarz.p2, 0);
    EXPECT_EQ(schwarz.p3, 0);
    // The sum is 4, so the triple is x = 1/4, the sum itself, and y = 2/4, in that order.
    const CIE_xIy t(1, 2, 1);
    EXPECT_DOUBLE_EQ(t.p1, 0.25);
    EXPECT_DOUBLE_EQ(t.p2, 4);
    EXPECT_DOUBLE_EQ(t.p3, 0.5);
}

TEST(FarbTripel, LabOfKnownXyzAgainstD65) {
    // The sRGB red primary at full intensity.
    CIE_XYZ white = D65();
    CIE_Lab lab;
    EXPECT_EQ(lab.XYZInit(41.2456, 21.2673, 1.9334, &white), 1);
    EXPECT_NEAR(lab.p1, 53.24, 0.01);
    EXPECT_NEAR(lab.p2, 80.09, 0.01);
    EXPECT_NEAR(lab.p3, 67.20, 0.01);
}

TEST(FarbTripel, WhiteGivesL100AndNoColour) {
    // Any white will do: the ratios to it are all 1, so L = 116 - 16 = 100 and the differences
    // behind a and b vanish.
    CIE_XYZ white(80, 90, 70);
    CIE_Lab lab;
    lab.XYZInit(80, 90, 70, &white);
    EXPECT_DOUBLE_EQ(lab.p1, 100.0);
    EXPECT_DOUBLE_EQ(lab.p2, 0.0);
    EXPECT_DOUBLE_EQ(lab.p3, 0.0);
}

TEST(FarbTripel, DarkValuesUseLinearSegmentAndNegativesClampToZero) {
    CIE_XYZ white = D65();
    CIE_Lab lab;
    lab.XYZInit(-5, 0.5, 0.5, &white);
    // 0.005 lies below the threshold of 0.008856, where Lab uses a straight line instead of the
    // cube root; L is 903.3 x 0.005 = 4.5165.
    const double ty = 0.5 / 100.0;
    EXPECT_NEAR(lab.p1, 903.3 * ty, 1e-12);
    // X treated as 0: f(0) = 16/116.
    EXPECT_NEAR(lab.p2, 500.0 * (16.0 / 116.0 - (7.787 * ty + 16.0 / 116.0)), 1e-9);
    CIE_Lab same;
    same.XYZInit(0, 0.5, 0.5, &white);
    EXPECT_DOUBLE_EQ(lab.p2, same.p2);
}

TEST(FarbTripel, LabRoundTripAboveThreshold) {
    CIE_XYZ white = D65();
    CIE_Lab lab;
    // All three ratios to the white are well above the threshold, so only the cube-root branch and
    // its inverse take part.
    lab.XYZInit(30, 40, 50, &white);
    double X, Y, Z;
    // Success is 0 here, whereas XYZInit reports it with 1.
    EXPECT_EQ(lab.ConvertToXYZ(X, Y, Z, &white), 0);
    EXPECT_NEAR(X, 30, 1e-9);
    EXPECT_NEAR(Y, 40, 1e-9);
    EXPECT_NEAR(Z, 50, 1e-9);
}

TEST(FarbTripel, DistanceIsSymmetricAndZeroForEqual) {
    // The differences are 3, 4 and 0, which gives the distance 5.
    CIE_Lab p(50, 10, -20), q(53, 14, -20);
    EXPECT_DOUBLE_EQ(p.Abstand(&q), 5.0);
    EXPECT_DOUBLE_EQ(q.Abstand(&p), 5.0);
    EXPECT_DOUBLE_EQ(CIELab_Abstand(&p, &q), p.Abstand(&q));
    EXPECT_DOUBLE_EQ(p.Abstand(&p), 0.0);
}

TEST(FarbTripelVektor, GrowsBy250WhenFull) {
    Sensor_RGBVektor leer(0);
    EXPECT_EQ(leer.capacity, 0);
    // The return value is the new element count, not an index.
    EXPECT_EQ(leer.AddRGB(1, 2, 3), 1);
    EXPECT_EQ(leer.capacity, 250);

    Sensor_RGBVektor v(1);
    v.AddRGB(1, 1, 1);
    EXPECT_EQ(v.capacity, 1);
    v.AddRGB(2, 2, 2);
    EXPECT_EQ(v.capacity, 251);
    // These 249 additions bring the count to 251, exactly full; growth must wait for the next one.
    for (int i = 2; i < 251; ++i) v.AddRGB(i, i, i);
    EXPECT_EQ(v.capacity, 251);
    EXPECT_EQ(v.AddRGB(7, 8, 9), 252);
    EXPECT_EQ(v.capacity, 501);
    // Elements survive the growth.
    EXPECT_EQ(v.GetElement(1)->p1, 2);
    EXPECT_EQ(v.GetElement(251)->p3, 9);
}

TEST(FarbTripelVektor, BadIndexGivesFirstElement) {
    CIE_LabVektor v(4);
    v.AddLab(10, 20, 30);
    v.AddLab(40, 50, 60);
    EXPECT_EQ(v.GetElement(-1), v.GetElement(0));
    // Index 2 lies within the capacity of 4 but not within the 2 elements added, so the count is
    // the limit.
    EXPECT_EQ(v.GetElement(2), v.GetElement(0));
    EXPECT_EQ(&v[5], v.GetElement(0));
    EXPECT_EQ(v.GetElement(1)->p2, 50);
    // The element is a real Lab object: its virtual operations work.
    CIE_Lab other(10, 20, 30);
    EXPECT_DOUBLE_EQ(v.GetElement(0)->Abstand(&other), 0.0);
}

TEST(FarbTripelVektor, EmptyVectorStillAnswersElementZero) {
    CIE_XYZVektor v(0);
    // Even with capacity 0 there is an element 0 to point to, so the fallback for bad indices
    // never yields null.
    ASSERT_NE(v.GetElement(0), nullptr);
    EXPECT_EQ(v.GetElement(3)->p2, 0);
}

TEST(FarbTripelVektor, ShrinkingKeepsCountWithinStorage) {
    CIE_XYZVektor v(5);
    for (int i = 0; i < 5; ++i) v.AddXYZ(i, i, i);
    // Create keeps the leading elements and cuts the count from 5 to 2 along with the capacity.
    EXPECT_EQ(v.Create(2), 2);
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(v.GetElement(1)->p1, 1);
    EXPECT_EQ(v.GetElement(4)->p1, 0);  // outside: element 0
}

TEST(FarbTripelVektor, CopyIsDeep) {
    Sensor_RGBVektor a(2);
    a.AddRGB(1, 2, 3);
    Sensor_RGBVektor b(a);
    b.GetElement(0)->p1 = 99;
    EXPECT_EQ(a.GetElement(0)->p1, 1);
    Sensor_RGBVektor c;
    c = a;
    EXPECT_EQ(c.count, 1);
    // Assignment takes over the capacity too, not just the one element in use.
    EXPECT_EQ(c.capacity, 2);
    EXPECT_EQ(c.GetElement(0)->p3, 3);
}

TEST(FarbTripelVektor, AddxYyFromChromaticity) {
    CIE_XYZVektor v;
    // The arguments are x, Y, y. With Y = 100, X is 0.3127 x 100 / 0.329 = 95.0456 and Z is 0.3583
    // x 100 / 0.329 = 108.9058; Y = 0 gives black.
    v.AddxYy(0.3127, 0, 0.329);
    v.AddxYy(0.3127, 100, 0.329);
    EXPECT_EQ(v.GetElement(0)->p1, 0);
    EXPECT_EQ(v.GetElement(0)->p3, 0);
    EXPECT_NEAR(v.GetElement(1)->p1, 95.0456, 1e-4);
    EXPECT_EQ(v.GetElement(1)->p2, 100);
    EXPECT_NEAR(v.GetElement(1)->p3, 108.9058, 1e-4);
}

TEST(FarbTripelVektor, ConversionsRoundTrip) {
    CIE_XYZVektor xyz;
    xyz.AddXYZ(1, 2, 1);
    xyz.AddXYZ(20, 30, 50);
    CIE_xIyVektor xiy;
    EXPECT_EQ(ConvertCIEXYZToCIExIy(&xyz, &xiy), 1);
    EXPECT_DOUBLE_EQ(xiy.GetElement(0)->p1, 0.25);
    EXPECT_DOUBLE_EQ(xiy.GetElement(0)->p2, 4);
    CIE_XYZVektor back;
    EXPECT_EQ(ConvertCIExIyToCIEXYZ(&xiy, &back), 1);
    ASSERT_EQ(back.count, 2);
    EXPECT_DOUBLE_EQ(back.GetElement(0)->p1, 1);
    EXPECT_DOUBLE_EQ(back.GetElement(0)->p2, 2);
    EXPECT_DOUBLE_EQ(back.GetElement(0)->p3, 1);

    CIE_xYyVektor xyy;
    EXPECT_EQ(ConvertCIEXYZToCIExYy(&xyz, &xyy), 1);
    CIE_XYZVektor back2;
    EXPECT_EQ(ConvertCIExYyToCIEXYZ(&xyy, &back2), 1);
    // (20, 30, 50) has x = 0.2 and y = 0.3, so X returns as 0.2 x 30 / 0.3 = 20, up to rounding.
    EXPECT_NEAR(back2.GetElement(1)->p1, 20, 1e-12);
    EXPECT_NEAR(back2.GetElement(1)->p2, 30, 1e-12);
    EXPECT_NEAR(back2.GetElement(1)->p3, 50, 1e-12);
}

}  // namespace
