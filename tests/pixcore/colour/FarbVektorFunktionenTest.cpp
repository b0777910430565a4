/*
 * Tests functions that take a whole colour vector and fill another vector. One drops elements by
 * range or mask, one marks colours that are dark or proportional to an earlier one, and a group
 * gives the change of Lab values when X, Y or Z moves by one unit. The outputs are resized or
 * reset by the functions themselves.
 */
#include <gtest/gtest.h>

#include "pixcore/FarbTripel.h"
#include "colour/FarbVektorFunktionen.h"
#include "pixcore/DMatrix.h"

namespace {

TEST(RGBBereichsAusblendung, DropsARangeOrMaskedElements) {
    Sensor_RGBVektor in(5);
    for (int i = 0; i < 5; ++i) in.AddRGB(i, 10 * i, 100 * i);
    Sensor_RGBVektor out;
    // The range is half open: elements 1 and 2 go, while 0, 3 and 4 stay.
    EXPECT_EQ(RGBBereichsAusblendung(&in, &out, 1, 3), 1);
    ASSERT_EQ(out.count, 3);
    EXPECT_EQ(out.GetElement(0)->p1, 0);
    EXPECT_EQ(out.GetElement(1)->p1, 3);
    EXPECT_EQ(out.GetElement(2)->p3, 400);

    IVektor mask(4);  // shorter than the input: element 4 is not considered
    // A non-zero entry drops the element at its index.
    const int m[4] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i) mask.data[i] = m[i];
    Sensor_RGBVektor out2;
    out2.AddRGB(9, 9, 9);  // an old count is reset
    EXPECT_EQ(RGBBereichsAusblendung(&in, &out2, &mask), 1);
    ASSERT_EQ(out2.count, 2);
    EXPECT_EQ(out2.GetElement(0)->p1, 0);
    EXPECT_EQ(out2.GetElement(1)->p1, 2);
}

TEST(RGBVektorKorrelation, MarksProportionalAndDarkColours) {
    Sensor_RGBVektor v;
    v.AddRGB(1, 2, 3);
    v.AddRGB(2, 4, 6);
    IVektor marks;
    // The return value counts the entries marked 0, the colours that are kept as independent; 1
    // marks a multiple of another colour.
    EXPECT_EQ(RGBVektorKorrelation(&v, 0, &marks), 1);
    ASSERT_EQ(marks.n, 2);
    EXPECT_EQ(marks.data[0], 0);
    EXPECT_EQ(marks.data[1], 1);

    // With the limit at 10 both colours count as dark: they get -1 and are not counted.
    EXPECT_EQ(RGBVektorKorrelation(&v, 10, &marks), 0);
    EXPECT_EQ(marks.data[0], -1);
    EXPECT_EQ(marks.data[1], -1);

    Sensor_RGBVektor w;
    w.AddRGB(10, 20, 30);
    w.AddRGB(30, 20, 10);
    w.AddRGB(0, 0, 0);
    w.AddRGB(20, 40, 60.5);  // within 2 % of the first
    // The last colour is twice the first except for 60.5 against 60, under 1 % off, so three of
    // the four remain.
    EXPECT_EQ(RGBVektorKorrelation(&w, 0, &marks), 3);
    EXPECT_EQ(marks.data[3], 1);
    EXPECT_EQ(marks.data[2], 0);  // black: never proportional
}

TEST(LabAbleitung, CentralDifferencesNotHalved) {
    CIE_XYZVektor v;
    v.AddXYZ(30, 40, 50);
    CIE_XYZ white(95.047, 100, 108.883);
    // Computes the expected values directly, so each derivative is compared with the Lab value one
    // unit up minus the one a unit down.
    auto lab = [&white](double X, double Y, double Z) {
        CIE_Lab l;
        l.XYZInit(X, Y, Z, &white);
        return l;
    };
    DVektor out;
    EXPECT_EQ(CreateCIE_LabAbleitung_LY(&v, &white, &out), 1);
    ASSERT_EQ(out.n, 1);
    EXPECT_DOUBLE_EQ(out.data[0], lab(30, 41, 50).p1 - lab(30, 39, 50).p1);
    CreateCIE_LabAbleitung_aX(&v, &white, &out);
    EXPECT_DOUBLE_EQ(out.data[0], lab(31, 40, 50).p2 - lab(29, 40, 50).p2);
    CreateCIE_LabAbleitung_aY(&v, &white, &out);
    EXPECT_DOUBLE_EQ(out.data[0], lab(30, 41, 50).p2 - lab(30, 39, 50).p2);
    CreateCIE_LabAbleitung_bY(&v, &white, &out);
    EXPECT_DOUBLE_EQ(out.data[0], lab(30, 41, 50).p3 - lab(30, 39, 50).p3);
    CreateCIE_LabAbleitung_bZ(&v, &white, &out);
    EXPECT_DOUBLE_EQ(out.data[0], lab(30, 40, 51).p3 - lab(30, 40, 49).p3);
    EXPECT_LT(out.data[0], 0);  // more Z, less yellow
}

}  // namespace
