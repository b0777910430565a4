/*
 * The tests drive the colour-transformation interface from outside: set one 3 x n matrix or a
 * pair, send single colours or 16-bit planes through it, and compare the results with values
 * worked out here. Single colours come back as doubles, while the plane calls overwrite their
 * input, so tests that need the original pixels build new planes from kBild. The type argument and
 * the current model together decide which plane routine runs, and the time table is read after the
 * call to see which one did. The later tests cover the same matrices as parameter blocks of ints
 * and doubles, first handed over directly and then stored in a list under an id and a set number.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pixcore/TestFarbEbenen.h"
#include "pixcore/PavetFarbtransformationsInterface.h"
#include "pixcore/DMatrix.h"
#include "core/ProzessPrm.h"

using pixtest::Ebenen;
using pixtest::Pixel;

namespace {

using Ifc = std::unique_ptr<PavetFarbtransformationsInterface>;

// Each test owns its own object, so a matrix or model set in one test cannot reach another. The
// smart pointer deletes it through the interface type.
Ifc Neu() { return Ifc(CreatePavetFarbtransformationsInterface(0)); }

// Values are given row by row: element (z, s) is at z * columns + s. The list must hold at least
// rows * columns values, as nothing here checks its length.
void Fuelle(DMatrix& m, int rows, int columns, const std::vector<double>& werte) {
    m.Create(rows, columns);
    for (int i = 0; i < rows * columns; ++i) m.data[i] = werte[static_cast<size_t>(i)];
}

// Copies the matrix out in the same row order that Fuelle uses, so whole matrices can be compared
// with == and the copy outlives later changes to m.
std::vector<double> Werte(const DMatrix& m) { return std::vector<double>(m.data, m.data + m.rows * m.columns); }

const std::vector<double> kEins = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Each row adds up to 1, for example 1.2 - 0.15 - 0.05, so equal channels stay equal. The negative
// coefficients can push saturated colours out of range.
const std::vector<double> kKamera = {1.2, -0.15, -0.05, -0.1, 1.3, -0.2, 0.02, -0.4, 1.38};

// The outputs start at -1 so that a call which writes nothing shows up in the comparison. A caller
// that leaves out res does not see a failure code, only the colour.
std::array<double, 3> Farbe(PavetFarbtransformationsInterface& f, double R, double G, double B, int* res = nullptr) {
    std::array<double, 3> o = {-1, -1, -1};
    const int r = f.Transformation(R, G, B, &o[0], &o[1], &o[2], 0);
    if (res) *res = r;
    return o;
}

// The pixels include black, a grey and strongly saturated colours. With kKamera, {16383, 100, 5}
// gives about 19644 in red and about -1509 in green, so both ends of the range 0 to 16383 are
// passed.
const std::vector<Pixel> kBild = {{0, 0, 0},       {1000, 2000, 3000}, {16383, 100, 5},
                                  {4000, 4000, 4000}, {123, 8000, 15000}, {9000, 300, 2}};

TEST(Farbtransformationsinterface, TransformsWithTheIdentityBeforeAnyModelIsSet) {
    auto f = Neu();
    ASSERT_TRUE(f);
    // -9 is only a starting value, so the 0 expected below must have been written by Farbe.
    int res = -9;
    EXPECT_EQ(Farbe(*f, 10, 20, 30, &res), (std::array<double, 3>{10, 20, 30}));
    EXPECT_EQ(res, 0);
    double o[3];
    EXPECT_EQ(f->TransformationRG(10, 20, 30, &o[0], &o[1], &o[2], 0), 0);
    EXPECT_EQ(o[2], 30);
    Ebenen e(kBild);
    // The per-pixel path (type 7) runs through the start expansion.
    EXPECT_EQ(f->Transformation(&e.mr, &e.mg, &e.mb, 16383, 7), 0);
    EXPECT_EQ(e.Pixels(), kBild);
    // The pair variant works on the planes left by the call before. Type 0 can be exact here
    // because a coefficient of 1 is a whole number of 1/1024 steps.
    EXPECT_EQ(f->TransformationBG(&e.mr, &e.mg, &e.mb, 16383, 0), 0);
    EXPECT_EQ(e.Pixels(), kBild);
}

// A linear matrix and an expanded one that is zero beyond the first three terms must give the same
// colour. This also fixes the term order: the plain channels come first, and each row holds all
// six coefficients before the next row starts.
TEST(Farbtransformationsinterface, LinearAndExpandedModelsAgreeOnASingleColour) {
    auto f = Neu();
    DMatrix m;
    Fuelle(m, 3, 3, kEins);
    ASSERT_EQ(f->SetFarbTransformation(1, &m), 0);
    EXPECT_EQ(Farbe(*f, 10, 20, 30), (std::array<double, 3>{10, 20, 30}));
    // Model 3 has six terms; identity on the first three, 0 on the rest.
    Fuelle(m, 3, 6, {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    ASSERT_EQ(f->SetFarbTransformation(3, &m), 0);
    EXPECT_EQ(Farbe(*f, 10, 20, 30), (std::array<double, 3>{10, 20, 30}));
}

TEST(Farbtransformationsinterface, AMatrixThatDoesNotFitTheModelIsRefusedAndChangesNothing) {
    auto f = Neu();
    DMatrix m;
    // A doubling matrix rather than the identity, so that a refused call that fell back to a
    // default would be noticed: (1, 2, 3) must still give (2, 4, 6) at the end.
    Fuelle(m, 3, 3, {2, 0, 0, 0, 2, 0, 0, 0, 2});
    ASSERT_EQ(f->SetFarbTransformation(1, &m), 0);
    // Model 3 needs 3 x 6: the 3 x 3 would be read past its end per pixel.
    EXPECT_EQ(f->SetFarbTransformation(3, &m), kFtFehlerArgument);
    EXPECT_EQ(f->SetFarbTransformation(1, nullptr), kFtFehlerArgument);
    DMatrix zwei;
    Fuelle(zwei, 2, 3, {1, 0, 0, 0, 1, 0});
    EXPECT_EQ(f->SetFarbTransformation(1, &zwei), kFtFehlerArgument);
    EXPECT_EQ(f->SetPCSMatrix(1, &zwei), kFtFehlerArgument);
    EXPECT_EQ(f->SetMonitorMatrix(0, &zwei), kFtFehlerArgument);
    EXPECT_EQ(Farbe(*f, 1, 2, 3), (std::array<double, 3>{2, 4, 6}));
    int model = -1;
    DMatrix aus;
    // The model must still be 1 after the refused switch to 3. A new model number next to the old
    // 3 x 3 matrix would make later calls read six terms from rows of three.
    f->GetPCSMatrix(&model, &aus);
    EXPECT_EQ(model, 1);
}

// A model takes a matrix of exactly 3 rows and its own number of columns. Model 12, for example,
// accepts 3 x 20 with 60 coefficients and refuses 3 x 21 with 63. The coefficients are all zero
// because only the size matters.
TEST(Farbtransformationsinterface, EachModelIndexSelectsItsTermCount) {
    struct Fall {
        int model, terme;
    };
    // Neighbouring entries pin down where the term count changes, such as 53 with 3 terms and 54
    // with 6, or 59, 60 and 61 with 6, 3 and 6. The entry -4 shows that a negative index is
    // accepted too and counts as three terms.
    const Fall faelle[] = {{0, 3},   {2, 3},   {3, 6},   {6, 9},   {9, 16},  {12, 20}, {15, 6},
                           {18, 11}, {21, 6},  {24, 9},  {27, 12}, {30, 9},  {33, 12}, {35, 12},
                           {36, 3},  {53, 3},  {54, 6},  {57, 6},  {59, 6},  {60, 3},  {61, 6},
                           {64, 20}, {71, 12}, {72, 3},  {76, 3},  {77, 6},  {78, 6},  {79, 3}, {-4, 3}};
    for (const Fall& fall : faelle) {
        auto f = Neu();
        DMatrix passt, zuBreit;
        Fuelle(passt, 3, fall.terme, std::vector<double>(3 * fall.terme, 0.0));
        Fuelle(zuBreit, 3, fall.terme + 1, std::vector<double>(3 * fall.terme + 3, 0.0));
        EXPECT_EQ(f->SetFarbTransformation(fall.model, &passt), 0) << fall.model;
        EXPECT_EQ(f->SetFarbTransformation(fall.model, &zuBreit), kFtFehlerArgument) << fall.model;
    }
}

TEST(Farbtransformationsinterface, EveryPlanePathAgreesWithTheDoublePathWithinRounding) {
    auto f = Neu();
    DMatrix m;
    Fuelle(m, 3, 3, kKamera);
    ASSERT_EQ(f->SetFarbTransformation(1, &m), 0);
    // Type 2, the double routine, is the yardstick for the others. Its result is copied into soll
    // before the model is changed further down.
    Ebenen referenz(kBild);
    ASSERT_EQ(f->Transformation(&referenz.mr, &referenz.mg, &referenz.mb, 16383, 2), 0);
    const auto soll = referenz.Pixels();

    // fest: the integer path truncates each coefficient to 1/1024, which
    // costs up to (R + G + B) / 1024 besides the final truncation.
    auto vergleiche = [&](const std::vector<Pixel>& ist, bool fest, const std::string& was) {
        for (size_t i = 0; i < soll.size(); ++i) {
            // The division is by whole numbers. For {123, 8000, 15000} the sum is 23123, which
            // gives 22 and a tolerance of 23 on the integer path; the other paths may differ by 1.
            const int toleranz = 1 + (fest ? (kBild[i][0] + kBild[i][1] + kBild[i][2]) / 1024 : 0);
            for (int k = 0; k < 3; ++k)
                EXPECT_LE(std::abs(ist[i][k] - soll[i][k]), toleranz) << was << " pixel " << i << " channel " << k;
        }
    };
    for (int type : {0, 1, 3, 9}) {
        Ebenen e(kBild);
        EXPECT_EQ(f->Transformation(&e.mr, &e.mg, &e.mb, 16383, type), 0);
        vergleiche(e.Pixels(), type == 0, "type " + std::to_string(type));
    }
    // The same matrix under model 60 goes pixel by pixel.
    ASSERT_EQ(f->SetFarbTransformation(60, &m), 0);
    Ebenen e(kBild);
    EXPECT_EQ(f->Transformation(&e.mr, &e.mg, &e.mb, 16383, 2), 0);
    EXPECT_STREQ(f->GetTimeTable()->texts[1], "Transformation00");
    vergleiche(e.Pixels(), false, "model 60");
    // The single-colour path gives the unrounded values.
    const auto o = Farbe(*f, 1000, 2000, 3000);
    // Worked by hand: red 1200 - 300 - 150 = 750, green -100 + 2600 - 600 = 1900, blue 20 - 800 +
    // 4140 = 3360.
    EXPECT_NEAR(o[0], 750, 1e-9);
    EXPECT_NEAR(o[1], 1900, 1e-9);
    EXPECT_NEAR(o[2], 3360, 1e-9);
}

TEST(Farbtransformationsinterface, TheTimeTableNamesTheRoutineOfEachType) {
    auto f = Neu();
    const char* const namen[] = {"FarbTransformationInt_3x3", "FarbTransformationEinfach_3x3",
                                 "FarbTransformationDouble_3x3", "FarbTransformationFloat_3x3", "Transformation00"};
    for (int type = 0; type < 5; ++type) {
        Ebenen e(kBild);
        f->Transformation(&e.mr, &e.mg, &e.mb, 16383, type);
        const CTimeTable* t = f->GetTimeTable();
        // Two entries on each pass of the loop mean that a call starts the table afresh instead of
        // adding to it, so it describes the latest call only.
        ASSERT_EQ(t->count, 2);
        EXPECT_STREQ(t->texts[0], "Start");
        EXPECT_STREQ(t->texts[1], namen[type]);
    }
}

// Type 1 refuses a maximum from 65526 up and accepts 65525. One set of planes goes through all
// three refused calls, so the pixel comparison after them shows that none had written anything
// before giving up.
TEST(Farbtransformationsinterface, TheTablePathPassesItsRefusalOnAndLeavesThePlanes) {
    auto f = Neu();
    DMatrix m;
    Fuelle(m, 3, 3, kKamera);
    f->SetFarbTransformation(1, &m);
    const double weiss[3] = {1, 1, 1};
    for (int max : {65526, 65535}) {
        Ebenen e(kBild);
        EXPECT_EQ(f->Transformation(&e.mr, &e.mg, &e.mb, max, 1), kFtFehlerTabelle);
        EXPECT_EQ(f->TransformationMitWeiss(&e.mr, &e.mg, &e.mb, max, const_cast<double*>(weiss), 1),
                  kFtFehlerTabelle);
        EXPECT_EQ(f->InversTransformation(&e.mr, &e.mg, &e.mb, max, 1), kFtFehlerTabelle);
        EXPECT_EQ(e.Pixels(), kBild);
    }
    Ebenen e(kBild);
    EXPECT_EQ(f->Transformation(&e.mr, &e.mg, &e.mb, 65525, 1), 0);
}

// The two-pixel plane stands in for green, blue and red in turn, so a check that compared only two
// of the planes would fail here. No call may write, which is why one set of planes serves all
// types.
TEST(Farbtransformationsinterface, PlanesOfDifferentSizesAreRefusedUntouched) {
    auto f = Neu();
    Ebenen e(kBild);
    std::vector<uint16_t> kurz(2, 7);
    CI2Matrix k;
    k.Init(1, 2, kurz.data());
    const double weiss[3] = {1, 1, 1};
    for (int type : {0, 1, 2, 3, 9}) {
        EXPECT_EQ(f->Transformation(&e.mr, &k, &e.mb, 16383, type), kFtFehlerArgument);
        EXPECT_EQ(f->InversTransformation(&e.mr, &e.mg, &k, 16383, type), kFtFehlerArgument);
        EXPECT_EQ(f->TransformationMitWeiss(&k, &e.mg, &e.mb, 16383, const_cast<double*>(weiss), type),
                  kFtFehlerArgument);
    }
    // A null plane and a null white are refused with the same code as a wrong size.
    EXPECT_EQ(f->TransformationRB(&e.mr, nullptr, &e.mb, 16383, 0), kFtFehlerArgument);
    EXPECT_EQ(f->TransformationMitWeiss(&e.mr, &e.mg, &e.mb, 16383, nullptr, 2), kFtFehlerArgument);
    EXPECT_EQ(e.Pixels(), kBild);
    EXPECT_EQ(kurz, std::vector<uint16_t>(2, 7));
}

// Each matrix column is divided by its channel's white value, so a white of 0.5 doubles the red
// column. The expected result comes from setting the scaled matrix by hand and running the same
// double routine.
TEST(Farbtransformationsinterface, TheWhiteScalesTheMatrixColumnsBeforeTheRoutine) {
    auto f = Neu();
    DMatrix m;
    Fuelle(m, 3, 3, kKamera);
    f->SetFarbTransformation(1, &m);
    double weiss[3] = {0.5, 1, 0.25};
    Ebenen e(kBild);
    ASSERT_EQ(f->TransformationMitWeiss(&e.mr, &e.mg, &e.mb, 16383, weiss, 2), 0);
    EXPECT_STREQ(f->GetTimeTable()->texts[1], "FarbTransformationDouble_3x3");
    // Red column x 2, green x 1, blue x 4.
    std::vector<double> skaliert = kKamera;
    // In row order, column 0 sits at 3 * z and column 2 at 3 * z + 2. The first row {1.2, -0.15,
    // -0.05} becomes {2.4, -0.15, -0.2}. Factors of 2 and 4 are exact in binary, so the pixels can
    // be compared without a tolerance.
    for (int z = 0; z < 3; ++z) {
        skaliert[3 * z] *= 2;
        skaliert[3 * z + 2] *= 4;
    }
    Fuelle(m, 3, 3, skaliert);
    f->SetFarbTransformation(1, &m);
    Ebenen soll(kBild);
    f->Transformation(&soll.mr, &soll.mg, &soll.mb, 16383, 2);
    EXPECT_EQ(e.Pixels(), soll.Pixels());
}

TEST(Farbtransformationsinterface, TheInverseUndoesTheTransform) {
    auto f = Neu();
    DMatrix m;
    // No coefficient is negative and each row adds up to 1, so every result is a weighted mean of
    // the inputs and stays in range. {1000, 2000, 3000} becomes {1100, 2000, 2800}. With kKamera
    // some pixels would leave the range, and the inverse could not recover them.
    Fuelle(m, 3, 3, {0.9, 0.1, 0.0, 0.05, 0.9, 0.05, 0.0, 0.2, 0.8});
    f->SetFarbTransformation(1, &m);
    const std::vector<Pixel> bild = {{1000, 2000, 3000}, {8000, 8000, 8000}, {5000, 200, 12000}};
    Ebenen e(bild);
    ASSERT_EQ(f->Transformation(&e.mr, &e.mg, &e.mb, 16383, 2), 0);
    ASSERT_EQ(f->InversTransformation(&e.mr, &e.mg, &e.mb, 16383, 2), 0);
    const auto zurueck = e.Pixels();
    // The planes hold whole numbers between the two calls, and the inverse enlarges that rounding
    // error, hence the allowance of 4.
    for (size_t i = 0; i < bild.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(zurueck[i][k] - bild[i][k]), 4) << i << " " << k;
}

// White scaling and inversion apply to linear models only. With model 3 both calls return 0 and
// leave the pixels alone, so the return value does not tell a caller that the work was skipped.
// The time table does: it holds one entry and no routine. The doubling matrix would make any
// change visible.
TEST(Farbtransformationsinterface, ExpandedModelsSkipTheLinearOnlyOperations) {
    auto f = Neu();
    DMatrix m;
    Fuelle(m, 3, 6, {2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    ASSERT_EQ(f->SetFarbTransformation(3, &m), 0);
    double weiss[3] = {1, 1, 1};
    Ebenen e(kBild);
    EXPECT_EQ(f->TransformationMitWeiss(&e.mr, &e.mg, &e.mb, 16383, weiss, 2), 0);
    EXPECT_EQ(f->InversTransformation(&e.mr, &e.mg, &e.mb, 16383, 2), 0);
    EXPECT_EQ(e.Pixels(), kBild);
    EXPECT_EQ(f->GetTimeTable()->count, 1);
}

TEST(Farbtransformationsinterface, PairBlendingAveragesTheSharedColumn) {
    auto f = Neu();
    DMatrix m1, m2, a1, a2;
    Fuelle(m1, 3, 3, {1, 0, 0.4, 0, 1, 0, 0, 0, 1});
    Fuelle(m2, 3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    ASSERT_EQ(f->SetFarbTransformationRG(1, &m1, &m2, 1), 0);
    f->GetFarbTransformationRG(&a1, &a2);
    // RG shares column 2. In row 0 its values 0.4 and 0 are averaged to 0.2, and each matrix
    // spreads its own change over the other two columns: the first gains 0.1 in each, the second
    // loses 0.1 in each. The row sums stay at 1.4 and 1.0, so the result for equal channels is
    // kept.
    const std::vector<double> e1 = {1.1, 0.1, 0.2}, e2 = {0.9, -0.1, 0.2};
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(a1.data[j], e1[static_cast<size_t>(j)], 1e-12);
        EXPECT_NEAR(a2.data[j], e2[static_cast<size_t>(j)], 1e-12);
    }
    // Blend 0 keeps both.
    ASSERT_EQ(f->SetFarbTransformationRG(1, &m1, &m2, 0), 0);
    f->GetFarbTransformationRG(&a1, &a2);
    EXPECT_EQ(Werte(a1), Werte(m1));
    EXPECT_EQ(Werte(a2), Werte(m2));
    // A stored pair block is always blended, whatever its blend int says;
    // BG shares column 0.
    std::vector<double> block(18);
    std::vector<double> b1 = {0.4, 0, 1, 0, 1, 0, 0, 0, 1}, b2 = {0, 0, 1, 0, 1, 0, 0, 0, 1};
    std::copy(b1.begin(), b1.end(), block.begin());
    std::copy(b2.begin(), b2.end(), block.begin() + 9);
    // The ints are columns, rows, model and blend. The doubles hold the first matrix complete,
    // then the second, so the second starts at 9 for a 3 x 3 model.
    int ints[4] = {3, 3, 1, 0};
    ASSERT_EQ(f->SetParameter(4000, ints, block.data()), 0);
    f->GetFarbTransformationBG(&a1, &a2);
    // Row 0 of the first matrix goes from {0.4, 0, 1} to {0.2, 0.1, 1.1}, and the last value of
    // the second from 1 to 0.9.
    EXPECT_NEAR(a1.data[0], 0.2, 1e-12);
    EXPECT_NEAR(a1.data[1], 0.1, 1e-12);
    EXPECT_NEAR(a1.data[2], 1.1, 1e-12);
    EXPECT_NEAR(a2.data[2], 0.9, 1e-12);
    // The given matrices stay unblended.
    int model = 0;
    f->GetPCSMatrixBG(&model, &a1, &a2);
    EXPECT_EQ(Werte(a1), b1);
    EXPECT_EQ(Werte(a2), b2);
}

// The pair is chosen by comparing its two named channels: the first matrix below equality, the
// second above it. Only the tie differs between the paths, so the matrices are the identity and
// its double to show which one was used.
TEST(Farbtransformationsinterface, EqualChannelsPickTheFirstMatrixForColoursAndTheSecondForPlanes) {
    auto f = Neu();
    DMatrix m1, m2;
    Fuelle(m1, 3, 3, kEins);
    Fuelle(m2, 3, 3, {2, 0, 0, 0, 2, 0, 0, 0, 2});
    ASSERT_EQ(f->SetFarbTransformationRG(1, &m1, &m2, 0), 0);
    double o[3];
    f->TransformationRG(100, 100, 50, &o[0], &o[1], &o[2], 0);
    EXPECT_EQ(o[0], 100);
    f->TransformationRG(101, 100, 50, &o[0], &o[1], &o[2], 0);
    EXPECT_EQ(o[0], 202);
    // Red equals green in the first pixel, which the integer plane routine doubles. In the second,
    // red is smaller and the pixel stays as it is.
    Ebenen e({{100, 100, 50}, {99, 100, 50}});
    ASSERT_EQ(f->TransformationRG(&e.mr, &e.mg, &e.mb, 16383, 0), 0);
    EXPECT_EQ(e.Pixels()[0], (Pixel{200, 200, 100}));
    EXPECT_EQ(e.Pixels()[1], (Pixel{99, 100, 50}));
    EXPECT_STREQ(f->GetTimeTable()->texts[1], "FarbTransformationIntRG_3x3");
    // An expanded pair model goes pixel by pixel with the colour rule.
    DMatrix n1, n2;
    Fuelle(n1, 3, 6, {1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    Fuelle(n2, 3, 6, {2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0});
    ASSERT_EQ(f->SetFarbTransformationRB(4, &n1, &n2, 0), 0);
    // For RB the comparison is red against blue, and green plays no part. 100 against 100 takes
    // the first matrix, 101 against 100 the second, which gives {202, 14, 200}.
    Ebenen p({{100, 7, 100}, {101, 7, 100}});
    ASSERT_EQ(f->TransformationRB(&p.mr, &p.mg, &p.mb, 16383, 0), 0);
    EXPECT_EQ(p.Pixels()[0], (Pixel{100, 7, 100}));
    EXPECT_EQ(p.Pixels()[1], (Pixel{202, 14, 200}));
    EXPECT_STREQ(f->GetTimeTable()->texts[1], "Transformation00RB");
}

TEST(Farbtransformationsinterface, PCSMatricesAreTakenThroughTheMonitorMatrixWhenSet) {
    auto f = Neu();
    DMatrix monitor, pcs, aus;
    Fuelle(monitor, 3, 3, {2, 0, 0, 0, 1, 0, 0, 0, 1});
    Fuelle(pcs, 3, 3, {1, 1, 0, 0, 1, 0, 0, 0, 3});
    ASSERT_EQ(f->SetMonitorMatrix(0, &monitor), 0);
    // Nothing recomputed yet.
    EXPECT_EQ(Farbe(*f, 1, 2, 3), (std::array<double, 3>{1, 2, 3}));
    ASSERT_EQ(f->SetPCSMatrix(1, &pcs), 0);
    // The effective matrix is monitor times PCS, so its first row is {2, 2, 0} and red is 2 * 1 +
    // 2 * 2 = 6. The other order would give {2, 1, 0} and a red of 4.
    EXPECT_EQ(Farbe(*f, 1, 2, 3), (std::array<double, 3>{6, 2, 9}));
    int model = -1;
    f->GetPCSMatrix(&model, &aus);
    // The PCS matrix is kept as it was given, beside the product used for the transformation.
    // Reading it back and setting it again therefore does not apply the monitor matrix twice.
    EXPECT_EQ(Werte(aus), Werte(pcs));
    f->GetFarbTransformation(&aus);
    EXPECT_EQ(Werte(aus), (std::vector<double>{2, 2, 0, 0, 1, 0, 0, 0, 3}));
    f->GetMonitorMatrix(&model, &aus);
    EXPECT_EQ(Werte(aus), Werte(monitor));
    EXPECT_EQ(model, 1);
}

TEST(Farbtransformationsinterface, ParameterBlocksRoundTripAndForeignIdsAreIgnored) {
    auto f = Neu();
    // PCS block of model 3 (3 x 6).
    std::vector<double> pcs(18);
    for (int i = 0; i < 18; ++i) pcs[static_cast<size_t>(i)] = 0.5 * i;
    // The ints are columns, rows and model: six terms, three rows, model 3. A single block uses
    // only three of them, as the length query below confirms; pair blocks have the blend as a
    // fourth.
    int ints[4] = {6, 3, 3, 0};
    ASSERT_EQ(f->SetParameter(2000, ints, pcs.data()), 0);
    int li = 0, ld = 0;
    f->GetParameterLen(2000, li, ld);
    EXPECT_EQ(li, 3);
    EXPECT_EQ(ld, 18);
    int iaus[4] = {0, 0, 0, 0};
    std::vector<double> daus(18);
    f->GetParameter(2000, iaus, daus.data());
    EXPECT_EQ(iaus[0], 6);
    EXPECT_EQ(iaus[1], 3);
    EXPECT_EQ(iaus[2], 3);
    EXPECT_EQ(daus, pcs);
    // No pair has been set, so its block reports 18 doubles, two matrices of 3 x 3. The PCS model
    // set above does not change the pair's size.
    f->GetParameterLen(3000, li, ld);
    EXPECT_EQ(li, 4);
    EXPECT_EQ(ld, 18);
    // An id that is not known still gets a length: four ints and 36 doubles, enough for two 3 x 6
    // matrices.
    f->GetParameterLen(2500, li, ld);
    EXPECT_EQ(li, 4);
    EXPECT_EQ(ld, 2 * 6 * 3);

    // A block whose size does not fit its model is refused before reading.
    int schlecht[3] = {3, 2, 1};
    EXPECT_EQ(f->SetParameter(2000, schlecht, pcs.data()), kFtFehlerArgument);
    EXPECT_EQ(f->SetParameter(1000, schlecht, pcs.data()), kFtFehlerArgument);
    EXPECT_EQ(f->SetParameter(2000, nullptr, pcs.data()), kFtFehlerArgument);
    // A foreign id returns 0 even with null pointers, so the id is looked at before the pointers.
    // A known id with null ints is an error.
    EXPECT_EQ(f->SetParameter(777, nullptr, nullptr), 0);
    f->GetParameter(2000, iaus, daus.data());
    EXPECT_EQ(daus, pcs);

    struct Name {
        int id;
        const char* name;
    };
    const Name namen[] = {{1000, "ID_MONITOR_PRM"}, {2000, "ID_PCS_PRM"},    {3000, "ID_PCS_RG_PRM"},
                          {4000, "ID_PCS_BG_PRM"},  {5000, "ID_PCS_RB_PRM"}, {2500, "ID_UNBEKANNT_PRM"}};
    for (const Name& n : namen) {
        char text[64] = {};
        EXPECT_EQ(f->GetParameterName(n.id, text), 0);
        EXPECT_STREQ(text, n.name);
    }
    int a = 0, b = 0, c = 0;
    f->GetVersion(&a, &b, &c);
    EXPECT_EQ(a * 100 + b * 10 + c, 120);
    EXPECT_EQ(f->GetLastError(), 0);
}

}  // namespace

namespace {

using Liste = std::unique_ptr<ProzessPrmListe>;

TEST(FarbtransformationsinterfaceListe, AllBlocksTravelThroughAListToAnotherInterface) {
    auto quelle = Neu();
    DMatrix monitor, pcs, p1, p2;
    Fuelle(monitor, 3, 3, {1, 0.1, 0, 0, 1, 0, 0, 0.2, 1});
    std::vector<double> werte(18);
    for (int i = 0; i < 18; ++i) werte[static_cast<size_t>(i)] = 0.1 * i;
    Fuelle(pcs, 3, 6, werte);
    Fuelle(p1, 3, 3, kKamera);
    Fuelle(p2, 3, 3, kEins);
    // The monitor matrix is set first because SetPCSMatrix multiplies by the one in force at that
    // moment. Set afterwards, it would not be in the source's effective matrices.
    quelle->SetMonitorMatrix(0, &monitor);
    ASSERT_EQ(quelle->SetPCSMatrix(4, &pcs), 0);
    ASSERT_EQ(quelle->SetPCSMatrixRB(1, &p1, &p2, 0), 0);
    Liste liste(CreateProzessPrmListe());
    ASSERT_EQ(quelle->SetAlleParameterInPrmListe(liste.get(), 7), 0);
    // One record for each of the five ids: monitor, PCS, RG, BG and RB. RG and BG are stored too,
    // although only the other three were set here.
    EXPECT_EQ(liste->count, 5);
    // Storing again replaces, it does not add.
    ASSERT_EQ(quelle->SetAlleParameterInPrmListe(liste.get(), 7), 0);
    EXPECT_EQ(liste->count, 5);

    auto ziel = Neu();
    ASSERT_EQ(ziel->GetAlleParameterAusPrmListe(liste.get(), 7), 0);
    DMatrix a, b;
    int model = 0;
    ziel->GetPCSMatrix(&model, &a);
    EXPECT_EQ(model, 4);
    EXPECT_EQ(Werte(a), werte);
    ziel->GetMonitorMatrix(&model, &a);
    EXPECT_EQ(Werte(a), Werte(monitor));
    // Same effective matrices, so the same colours.
    EXPECT_EQ(Farbe(*ziel, 100, 200, 300), Farbe(*quelle, 100, 200, 300));
    ziel->GetPCSMatrixRB(&model, &a, &b);
    EXPECT_EQ(Werte(a), kKamera);
    // A set that is not in the list changes nothing.
    auto leer = Neu();
    // Asking for a set that is not there returns 0, so success does not mean that anything was
    // loaded.
    EXPECT_EQ(leer->GetAlleParameterAusPrmListe(liste.get(), 8), 0);
    EXPECT_EQ(Farbe(*leer, 1, 2, 3), (std::array<double, 3>{1, 2, 3}));
}

TEST(FarbtransformationsinterfaceListe, SetNumbersAreListedDeletedAndShortRecordsRefused) {
    auto f = Neu();
    Liste liste(CreateProzessPrmListe());
    for (int set : {1, 5, 9}) ASSERT_EQ(f->SetParameterInPrmListe(2000, set, liste.get()), 0);
    // A record under another id, which must not turn up when the sets of id 2000 are listed.
    f->SetParameterInPrmListe(1000, 3, liste.get());
    int anzahl = -1, saetze[8] = {};
    ASSERT_EQ(f->GetParameterIdsAusPrmListe(2000, 8, &anzahl, saetze, liste.get()), 0);
    EXPECT_EQ(anzahl, 3);
    // The set numbers come back with the latest stored first.
    EXPECT_EQ(std::vector<int>(saetze, saetze + 3), (std::vector<int>{9, 5, 1}));
    f->GetParameterIdsAusPrmListe(2000, 2, &anzahl, saetze, liste.get());
    // The second argument is the room in the array and also limits the count. A count equal to
    // that room can therefore mean that there are more sets.
    EXPECT_EQ(anzahl, 2);
    ASSERT_EQ(f->DelParameterInPrmListe(2000, 5, liste.get()), 0);
    f->GetParameterIdsAusPrmListe(2000, 8, &anzahl, saetze, liste.get());
    EXPECT_EQ(anzahl, 2);

    // A record whose ints announce more doubles than it holds.
    const int key[3] = {1, 2000, 4};
    const int ints[3] = {3, 3, 1};
    const double doubles[4] = {9, 9, 9, 9};
    ProzessPrm kurz;
    kurz.Init(3, key, 3, ints, 4, doubles, "ID_PCS_PRM");
    liste->AddFirst(&kurz);
    EXPECT_EQ(f->GetParameterAusPrmListe(2000, 4, liste.get()), kFtFehlerArgument);
    EXPECT_EQ(Farbe(*f, 1, 2, 3), (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(f->SetParameterInPrmListe(2000, 1, nullptr), kFtFehlerArgument);
    EXPECT_EQ(f->GetParameterIdsAusPrmListe(2000, 8, nullptr, saetze, liste.get()), kFtFehlerArgument);
}

}  // namespace
