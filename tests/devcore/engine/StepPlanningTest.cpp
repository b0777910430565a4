/*
 * Checks how a caller's list of step codes becomes a plan of steps, step kinds and buffers, mostly
 * by running tables of short lists through the planning functions. A record starts with codes and
 * unit factors, gets step data attached if the case needs it, and goes to PlanSteps with a small
 * source and destination image. The functions that prepare, check and compare lists need no
 * images, and the buffer assignment takes kinds instead of codes.
 */
#include "engine/StepPlanning.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace devcore;

namespace {

// Codes not given stay 0, which ends the list, and the data pointers stay null until Attach is
// called. All factors are 1.0, so a test that sets one sees only its own scaling. The loop does
// not check its bound, so a list may hold at most as many codes as the steps array.
DvcProcessParams Record(std::initializer_list<int32_t> codes) {
    DvcProcessParams r{};
    int i = 0;
    for (int32_t c : codes) r.steps[i++] = c;
    for (double& f : r.rawFactors) f = 1.0;
    for (double& f : r.furtherFactors) f = 1.0;
    return r;
}

std::vector<int32_t> Steps(const StepPlan& p) { return {p.record.steps, p.record.steps + p.stepCount}; }
std::vector<int32_t> Kinds(const StepPlan& p) { return {p.kinds, p.kinds + p.stepCount}; }
// There is one entry more than there are steps, because step i reads entry i and writes entry i +
// 1. With {1, 3, 2, 2} the first step goes from 1 to 3, the second from 3 to 2, and the third
// works in place on 2, the destination.
std::vector<int32_t> Buffers(const StepPlan& p) { return {p.buffers, p.buffers + p.stepCount + 1}; }

// Step data every test list may refer to.
struct Data {
    uint16_t gain[4] = {4096, 4096, 4096, 4096};
    ShadingDescriptor shading{};
    DefectListDescriptor defects{};
    ColourTransformBlock transform{};
    ColourMatrixBlock matrix{{2, 0, 0, 0, 3, 0, 0, 0, 4}};
    double tables[4] = {0, 1, 2, 3};
    LinearityDescriptor linearity{1, 4, tables};
    int post11 = 0, post12 = 0, post13 = 0;
    Data() {
        shading.gainMap = gain;
        transform.count = 18;
        // Entries 0, 4 and 8 become 1.0 and the other fifteen 0.0, so folded factors can be read
        // straight off the diagonal.
        for (int i = 0; i < 18; ++i) transform.model[i] = (i % 4 == 0 && i < 9) ? 1.0 : 0.0;
    }
    // The record borrows these pointers, so the Data object must outlive its use. The data of step
    // 13 has a field of its own and is not in the stepData array.
    void Attach(DvcProcessParams& r) {
        r.stepData[kDataShading] = &shading;
        r.stepData[kDataDefects] = &defects;
        r.stepData[kDataColourTransform] = &transform;
        r.stepData[kDataColourMatrix] = &matrix;
        r.stepData[kDataStep11] = &post11;
        r.stepData[kDataStep12] = &post12;
        r.step13Data = &post13;
    }
};

struct Images {
    uint16_t a[16] = {}, b[16] = {};
    DvcImage source{}, destination{};
    explicit Images(int sourceFormat = DVC_FORMAT_SINGLE_PLANE, bool sameBuffer = false) {
        source.format = sourceFormat;
        source.data = a;
        source.plane[0] = source.plane[1] = source.plane[2] = a;
        source.width = source.height = 4;
        source.bitDepth = 14;
        destination = source;
        destination.format = sameBuffer ? DVC_FORMAT_SINGLE_PLANE : DVC_FORMAT_PLANES;
        destination.data = sameBuffer ? a : b;
    }
};

struct PlanCase {
    const char* name;
    std::vector<int32_t> list;
    int sourceFormat;
    bool sameBuffer;
    int32_t result;
    std::vector<int32_t> steps, kinds, buffers;
};

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, PlansCodesKindsAndBuffers) {
    const PlanCase& c = GetParam();
    DvcProcessParams caller = Record({});
    for (std::size_t i = 0; i < c.list.size(); ++i) caller.steps[i] = c.list[i];
    Data data;
    data.Attach(caller);
    Images img(c.sourceFormat, c.sameBuffer);
    StepPlan plan;
    plan.buffers[kPlanEntries - 1] = -7;  // the plan must never reach past entry n
    ASSERT_EQ(PlanSteps(img.source, img.destination, &data.linearity, caller, plan), c.result);
    if (c.result != kPlanOk) return;
    EXPECT_EQ(Steps(plan), c.steps);
    EXPECT_EQ(Kinds(plan), c.kinds);
    EXPECT_EQ(Buffers(plan), c.buffers);
    // A full list of kMaxSteps codes has no room for a closing 0, and its destination entry
    // rightly replaces the -7, so both checks hold only for shorter plans.
    if (plan.stepCount < kMaxSteps) {
        EXPECT_EQ(plan.record.steps[plan.stepCount], 0);
        EXPECT_EQ(plan.buffers[kPlanEntries - 1], -7);
    }
}

constexpr int kOne = DVC_FORMAT_SINGLE_PLANE;
constexpr int kThree = DVC_FORMAT_PLANES;

// Codes from 512 up belong to plans; a caller that passes 512 is refused. In {1, 7, 15, 10, 34}
// the white factors of 10 go into the matrix of 15, which then joins with 34 to give 515. In {1,
// 7, 10, 15, 34} the white comes first and stays a step, and just 15 and 34 join. An empty list,
// or one that begins with an end code such as 46, is planned as {1}.
INSTANTIATE_TEST_SUITE_P(
    Lists, PlanTable,
    ::testing::Values(
        PlanCase{"Empty", {}, kOne, false, 0, {1}, {3}, {1, 2}},
        PlanCase{"EndCodeFirst", {46, 7}, kOne, false, 0, {1}, {3}, {1, 2}},
        PlanCase{"RawInterpolateWhite", {1, 7, 10}, kOne, false, 0, {1, 7, 10}, {3, 4, 5}, {1, 3, 2, 2}},
        PlanCase{"MatrixThenWhiteThenDib", {1, 7, 15, 10, 34}, kOne, false, 0, {1, 7, 515}, {3, 4, 7}, {1, 3, 5, 2}},
        PlanCase{"WhiteThenMatrixThenDib", {1, 7, 10, 15, 34}, kOne, false, 0, {1, 7, 10, 515}, {3, 4, 5, 7},
                 {1, 3, 5, 5, 2}},
        PlanCase{"WhiteTwice", {1, 7, 10, 10}, kOne, false, 0, {1, 7, 10}, {3, 4, 5}, {1, 3, 2, 2}},
        PlanCase{"InterpolateThenDib", {1, 7, 34}, kOne, false, 0, {1, 7, 513}, {3, 4, 7}, {1, 3, 5, 2}},
        PlanCase{"RawThenDib", {1, 34}, kOne, false, 0, {1, 512}, {3, 6}, {1, 3, 2}},
        PlanCase{"DibAlone", {34}, kOne, false, 0, {512}, {6}, {1, 2}},
        PlanCase{"NoActionPostStepKeepsColourBuffer", {1, 7, 41, 10, 34}, kOne, false, 0, {1, 7, 41, 514},
                 {3, 4, 9, 7}, {1, 3, 5, 6, 2}},
        PlanCase{"DefectsInPlace", {1, 5, 7}, kOne, false, 0, {1, 5, 7}, {3, 1, 4}, {1, 3, 3, 2}},
        PlanCase{"NoActionSwitchesRawBuffer", {1, 35, 7}, kOne, false, 0, {1, 35, 7}, {3, 8, 4}, {1, 3, 4, 2}},
        PlanCase{"LinearityTakesRawFactors", {29, 2}, kOne, false, 0, {29}, {2}, {1, 2}},
        PlanCase{"ShadingTwoField", {4, 7}, kOne, false, 0, {4, 7}, {2, 4}, {1, 3, 2}},
        PlanCase{"EightBitOnePlane", {1, 49}, kOne, false, 0, {1, 516}, {3, 2}, {1, 2, 2}},
        PlanCase{"EightBitAloneOnePlane", {49}, kOne, false, 0, {516}, {2}, {1, 2}},
        PlanCase{"EightBitThreePlanes", {49}, kThree, false, 0, {517}, {9}, {1, 2}},
        PlanCase{"MatrixOnThreePlanes", {15}, kThree, false, 0, {15}, {5}, {2, 2}},
        PlanCase{"DibOnThreePlanes", {34}, kThree, false, 0, {513}, {7}, {1, 2}},
        PlanCase{"SameBufferTwoRawSteps", {1, 5}, kOne, true, 0, {1, 5}, {3, 1}, {1, 3, 2}},
        PlanCase{"SameBufferOneRawStep", {1}, kOne, true, 2, {}, {}, {}},
        PlanCase{"SameBufferEmpty", {}, kOne, true, 2, {}, {}, {}},
        PlanCase{"RawOnThreePlanes", {1}, kThree, false, 2, {}, {}, {}},
        PlanCase{"SecondInterpolation", {1, 7, 8}, kOne, false, 2, {}, {}, {}},
        PlanCase{"SecondLinearity", {28, 28}, kOne, false, 2, {}, {}, {}},
        PlanCase{"RawAfterInterpolation", {1, 7, 1}, kOne, false, 2, {}, {}, {}},
        PlanCase{"SecondDefectCorrection", {1, 5, 6}, kOne, false, 2, {}, {}, {}},
        PlanCase{"RawMatrixAfterInterpolation", {1, 7, 32}, kOne, false, 2, {}, {}, {}},
        PlanCase{"MatrixAfterRawMatrix", {1, 32, 7, 15}, kOne, false, 2, {}, {}, {}},
        PlanCase{"UnknownCode", {1, 9}, kOne, false, 2, {}, {}, {}},
        PlanCase{"ShorthandReachingPlanning", {101}, kOne, false, 2, {}, {}, {}},
        PlanCase{"InternalCodeFromCaller", {1, 512}, kOne, false, 2, {}, {}, {}},
        PlanCase{"DibAfterColourModel", {1, 7, 14, 34}, kOne, false, 2, {}, {}, {}},
        PlanCase{"DibAfterDib", {1, 34, 34}, kOne, false, 2, {}, {}, {}},
        // Twenty planned steps fill the plan's last entry with the destination.
        PlanCase{"TwentySteps",
                 {1, 7, 41, 42, 43, 41, 42, 43, 41, 42, 43, 41, 42, 43, 41, 42, 43, 41, 42, 43},
                 kOne, false, 0,
                 {1, 7, 41, 42, 43, 41, 42, 43, 41, 42, 43, 41, 42, 43, 41, 42, 43, 41, 42, 43},
                 {3, 4, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
                 {1, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 2}}),
    [](const ::testing::TestParamInfo<PlanCase>& i) { return std::string(i.param.name); });

// The white factors each scale one diagonal entry of the matrix: 0.5 x 2 = 1, 2 x 3 = 6 and 1.5 x
// 4 = 6. Both matrices are diagonal, so these values do not pin down the order of multiplication.
TEST(PlanSteps, FoldsWhiteFactorsIntoTheMatrixAndMultipliesRepeatedWhites) {
    Data data;
    Images img;
    DvcProcessParams caller = Record({1, 7, 15, 10, 34});
    data.Attach(caller);
    caller.furtherFactors[0] = 0.5;
    caller.furtherFactors[1] = 2.0;
    caller.furtherFactors[2] = 1.5;
    StepPlan plan;
    ASSERT_EQ(PlanSteps(img.source, img.destination, nullptr, caller, plan), 0);
    // diag(0.5, 2, 1.5) x diag(2, 3, 4)
    EXPECT_DOUBLE_EQ(plan.matrix.m[0], 1.0);
    EXPECT_DOUBLE_EQ(plan.matrix.m[4], 6.0);
    EXPECT_DOUBLE_EQ(plan.matrix.m[8], 6.0);
    EXPECT_DOUBLE_EQ(data.matrix.m[0], 2.0) << "the caller's block is not touched";
    EXPECT_EQ(plan.record.stepData[kDataColourMatrix], &plan.matrix);
    EXPECT_TRUE(plan.dibOutput);

    // The record has one set of white factors for both uses of code 10, so joining them squares
    // each: 2 becomes 4, 3 becomes 9 and 1 stays 1.
    DvcProcessParams twice = Record({1, 7, 10, 10});
    twice.furtherFactors[0] = 2.0;
    twice.furtherFactors[1] = 3.0;
    ASSERT_EQ(PlanSteps(img.source, img.destination, nullptr, twice, plan), 0);
    EXPECT_DOUBLE_EQ(plan.record.furtherFactors[0], 4.0);
    EXPECT_DOUBLE_EQ(plan.record.furtherFactors[1], 9.0);
    EXPECT_DOUBLE_EQ(plan.record.furtherFactors[2], 1.0);
}

// Both steps after the colour model disappear into it. The first diagonal entry is 1 x 0.5 x 2 =
// 1, so the two folds cancel there, while entry 4 shows the matrix factor alone.
TEST(PlanSteps, FoldsWhiteAndMatrixIntoTheColourModel) {
    Data data;
    Images img;
    DvcProcessParams caller = Record({1, 7, 14, 10, 15});
    data.Attach(caller);
    caller.furtherFactors[0] = 0.5;
    StepPlan plan;
    ASSERT_EQ(PlanSteps(img.source, img.destination, nullptr, caller, plan), 0);
    EXPECT_EQ(Steps(plan), (std::vector<int32_t>{1, 7, 14}));
    // identity model, then diag(0.5, 1, 1), then diag(2, 3, 4)
    EXPECT_DOUBLE_EQ(plan.transform.model[0], 1.0);
    EXPECT_DOUBLE_EQ(plan.transform.model[4], 3.0);
    EXPECT_DOUBLE_EQ(plan.transform.model[8], 4.0);
}

// Step 2 vanishes from the plan, as the table row for {29, 2} shows, but its factors stay in the
// record and firstRawStep still tells which raw step it was.
TEST(PlanSteps, LinearityCarriesTheCallersRawFactorsAndFirstRawType) {
    Data data;
    Images img;
    DvcProcessParams caller = Record({29, 2});
    caller.rawFactors[2] = 1.25;
    StepPlan plan;
    ASSERT_EQ(PlanSteps(img.source, img.destination, &data.linearity, caller, plan), 0);
    EXPECT_EQ(plan.firstRawStep, kRawFactorsType);
    EXPECT_DOUBLE_EQ(plan.record.rawFactors[2], 1.25);
    EXPECT_EQ(plan.linearity.tables, data.tables);

    LinearityDescriptor empty{1, 0, data.tables};
    EXPECT_EQ(PlanSteps(img.source, img.destination, &empty, caller, plan), kPlanRefused);
    EXPECT_EQ(PlanSteps(img.source, img.destination, nullptr, caller, plan), kPlanRefused);
}

TEST(PlanSteps, RefusesWorkTheSourceAlreadyShowsAsDone) {
    Data data;
    Images img;
    StepPlan plan;
    DvcProcessParams defects = Record({1, 5, 7});
    data.Attach(defects);
    img.source.defectsCorrected = 1;
    EXPECT_EQ(PlanSteps(img.source, img.destination, nullptr, defects, plan), kPlanRefused);
    img.source.defectsCorrected = 0;
    img.source.rawState = 2;
    EXPECT_EQ(PlanSteps(img.source, img.destination, nullptr, defects, plan), kPlanRefused);
}

TEST(PlanSteps, StepsWithoutTheirDataAreRefused) {
    Images img;
    StepPlan plan;
    // The last code in each list is the one that lacks data, which is why the failure message
    // prints it. The first element names its type because the plain braces after it give the
    // compiler nothing to deduce.
    for (auto list : {std::vector<int32_t>{3}, {1, 5}, {1, 7, 14}, {1, 7, 15}, {1, 32}, {1, 7, 11}, {1, 7, 12}}) {
        DvcProcessParams caller = Record({});
        for (std::size_t i = 0; i < list.size(); ++i) caller.steps[i] = list[i];
        EXPECT_EQ(PlanSteps(img.source, img.destination, nullptr, caller, plan), kPlanRefused) << list.back();
    }
}

TEST(PlanSteps, CopiesTheShadingDescriptorAndPointsAtTheCopy) {
    Data data;
    Images img;
    DvcProcessParams caller = Record({3, 7});
    data.Attach(caller);
    data.shading.mapWidth = 4;
    StepPlan plan;
    ASSERT_EQ(PlanSteps(img.source, img.destination, nullptr, caller, plan), 0);
    EXPECT_EQ(plan.record.stepData[kDataShading], &plan.shading);
    EXPECT_EQ(plan.shading.mapWidth, 4);
    EXPECT_EQ(plan.firstRawStep, kRawShadingType);
}

// In a list without a raw step of its own, mode 0 puts code 1 in front and mode 1 puts 2: {7}
// becomes {1, 7} or {2, 7}. A list that starts with linearity, {28, 7}, is left alone, and a
// shorthand such as 101 must be the only code, so {101, 10} is refused.
struct ShorthandCase {
    std::vector<int32_t> list;
    int32_t mode;
    int32_t result;
    std::vector<int32_t> expected;
};

class Shorthand : public ::testing::TestWithParam<ShorthandCase> {};

TEST_P(Shorthand, ExpandsAndInsertsTheRawStep) {
    const ShorthandCase& c = GetParam();
    DvcProcessParams r = Record({});
    for (std::size_t i = 0; i < c.list.size(); ++i) r.steps[i] = c.list[i];
    r.rawFactors[1] = 3.0;
    ASSERT_EQ(InsertDefaultRawStep(r, c.mode), c.result);
    if (c.result != 0) return;
    std::vector<int32_t> got;
    for (int32_t s : r.steps)
        if (s != 0) got.push_back(s);
        else break;
    EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lists, Shorthand,
                         ::testing::Values(ShorthandCase{{101, 0}, 0, 0, {1, 5, 7}},
                                           ShorthandCase{{101, 0}, 2, 0, {2, 5, 7}},
                                           ShorthandCase{{100}, 0, 0, {1, 5}},
                                           ShorthandCase{{103}, 2, 0, {4, 5, 7}},
                                           ShorthandCase{{102}, 1, 0, {3, 5}},
                                           ShorthandCase{{101, 10}, 0, 2, {}},
                                           ShorthandCase{{200}, 0, 0, {1}},
                                           ShorthandCase{{7}, 0, 0, {1, 7}},
                                           ShorthandCase{{7}, 1, 0, {2, 7}},
                                           ShorthandCase{{28, 7}, 1, 0, {28, 7}}));

// The list is full, so putting code 1 in front moves the old codes one place on and loses the last
// two. Slot 18 then holds what was in slot 17, 35 + 2 = 37, and slot 19 is cleared to end the
// list.
TEST(InsertDefaultRawStep, InsertionSetsUnitRawFactorsAndKeepsNineteenCodes) {
    DvcProcessParams r = Record({});
    for (int i = 0; i < kMaxSteps; ++i) r.steps[i] = 35 + (i % 3);
    r.rawFactors[0] = 2.0;
    ASSERT_EQ(InsertDefaultRawStep(r, 0), 0);
    EXPECT_EQ(r.steps[0], 1);
    EXPECT_EQ(r.steps[1], 35);
    EXPECT_EQ(r.steps[18], 35 + (17 % 3));
    EXPECT_EQ(r.steps[19], 0);
    EXPECT_DOUBLE_EQ(r.rawFactors[0], 1.0);

    // A list that already has a raw step gets nothing inserted, so the caller's factor of 2.0 must
    // survive.
    DvcProcessParams kept = Record({1, 7});
    kept.rawFactors[0] = 2.0;
    ASSERT_EQ(InsertDefaultRawStep(kept, 0), 0);
    EXPECT_DOUBLE_EQ(kept.rawFactors[0], 2.0);
}

// Codes 41 and 28 are in none of the counts: {1, 7, 41} and {28, 1, 7} both give one raw and one
// interpolation step. Code 49 counts as post after an interpolation and as raw without one. Code
// 101 counts as the steps it expands to, although the list is faulted with bit 1.
struct CheckCase {
    std::vector<int32_t> list;
    bool withData;
    int32_t bits;
    StepCounts counts;
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, GivesBitsAndCounts) {
    const CheckCase& c = GetParam();
    DvcProcessParams r = Record({});
    for (std::size_t i = 0; i < c.list.size(); ++i) r.steps[i] = c.list[i];
    Data data;
    if (c.withData) data.Attach(r);
    StepCounts counts;
    EXPECT_EQ(CheckProcessingSteps(r, counts, true), c.bits);
    EXPECT_EQ(counts.raw, c.counts.raw);
    EXPECT_EQ(counts.interpolation, c.counts.interpolation);
    EXPECT_EQ(counts.post, c.counts.post);
    EXPECT_EQ(counts.dib, c.counts.dib);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Check,
    ::testing::Values(CheckCase{{1, 5, 7, 10, 34}, true, 0, {2, 1, 1, 1}},
                      CheckCase{{1, 7, 34, 10}, true, 4, {1, 1, 1, 1}},
                      CheckCase{{1, 7, 1}, true, 1, {2, 1, 0, 0}},
                      CheckCase{{101}, true, 1, {2, 1, 0, 0}},
                      CheckCase{{1, 7, 10, 7}, true, 1, {1, 2, 1, 0}},
                      CheckCase{{1, 36, 38}, true, 1, {1, 0, 0, 0}},
                      CheckCase{{1, 41, 7}, true, 1, {1, 1, 0, 0}},
                      CheckCase{{1, 7, 41}, true, 0, {1, 1, 0, 0}},
                      CheckCase{{1, 32, 7, 15}, true, 2, {1, 1, 1, 0}},
                      CheckCase{{3, 5, 7, 14, 11, 12, 13}, false, 2, {2, 1, 4, 0}},
                      CheckCase{{1, 49}, true, 0, {2, 0, 0, 0}},
                      CheckCase{{1, 7, 49}, true, 0, {1, 1, 1, 0}},
                      CheckCase{{28, 1, 7}, true, 0, {1, 1, 0, 0}}));

// A descriptor that is attached but has none of its maps set counts as missing. The last argument
// turns the data check on, so the same record passes with false.
TEST(CheckProcessingSteps, ShadingDescriptorWithoutMapsIsMissingData) {
    Data data;
    DvcProcessParams r = Record({3, 7});
    data.Attach(r);
    data.shading.gainMap = nullptr;
    StepCounts counts;
    EXPECT_EQ(CheckProcessingSteps(r, counts, true), kCheckMissingData);
    EXPECT_EQ(CheckProcessingSteps(r, counts, false), 0);
}

// The output kind depends on interpolation and not on the DIB step: {1, 7} and {1, 7, 34} differ
// just in the DIB count. A list that fails the check gives kCompareBadList alone, whichever side
// it is on.
TEST(CompareProcessingSteps, ComparesOutputKindAndDibCount) {
    EXPECT_EQ(CompareProcessingSteps(Record({1}), Record({1, 7})), kCompareOutputKind);
    EXPECT_EQ(CompareProcessingSteps(Record({1, 7}), Record({1, 7, 10})), 0);
    EXPECT_EQ(CompareProcessingSteps(Record({1, 7}), Record({1, 7, 34})), kCompareDibCount);
    EXPECT_EQ(CompareProcessingSteps(Record({1, 34}), Record({1, 7})), kCompareOutputKind | kCompareDibCount);
    EXPECT_EQ(CompareProcessingSteps(Record({1, 7, 1}), Record({1})), kCompareBadList);
    EXPECT_EQ(CompareProcessingSteps(Record({1}), Record({3})), kCompareBadList) << "shading without data";
}

// These numbers are step kinds, where 4 is an interpolation, not codes. A count of 0 is refused
// here, while PlanSteps plans an empty list as a single step.
TEST(AssignStepBuffers, RefusesTwoInterpolationsAndBadCounts) {
    int32_t plan[kPlanEntries];
    const int32_t two[] = {3, 4, 4};
    EXPECT_EQ(AssignStepBuffers(two, 3, false, plan), kPlanNoBufferPlan);
    EXPECT_EQ(AssignStepBuffers(two, 0, false, plan), kPlanNoBufferPlan);
    EXPECT_EQ(AssignStepBuffers(two, kMaxSteps + 1, false, plan), kPlanNoBufferPlan);
}

} // namespace
