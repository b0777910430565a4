// The tables of the acquisition record builder and the step list it writes
// into the processing record.
#include "AcquisitionModes.h"
#include "RecordBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ucx;

// Reads the codes up to the first 0, which ends a list. Without a 0 the whole array comes back, so
// leftover filler shows up in the comparison.
std::vector<int32_t> Steps(const DvcProcessParams& p) {
    std::vector<int32_t> s;
    for (int32_t code : p.steps) {
        if (code == 0) break;
        s.push_back(code);
    }
    return s;
}

struct StepCase {
    const char* name;
    int32_t type;
    int32_t mode;        // the type's own mode index
    // For type 19, choice 2 puts 30 where choice 0 has 7. For type 5 in mode 4, choice 1 gives 8
    // but choice 2 stays at 7.
    int32_t choice;
    // The position of the set bits decides where the matrix step goes: for type 19 the value 1
    // adds 15 after step 7, while 0x10000 puts 33 before it.
    int32_t colours;     // correctColors
    // In the rows below, black turns the leading 1 into 3, defects adds 5 and extra appends 34 at
    // the end.
    bool black, defects, matrix, whiteBalance, extra;
    uint8_t bits;
    std::vector<int32_t> expected;
};

TEST(RecordBuilder, StepListsByTypeAndMode) {
    const StepCase cases[] = {
        {"vxc410 default", 19, 1, 0, 0, false, false, false, true, true, 0, {1, 7, 34}},
        {"vxc410 mode 2", 19, 2, 0, 0, false, false, false, true, true, 0, {1, 7, 34}},
        {"vxc410 black defects", 19, 1, 2, 0, true, true, false, true, true, 0, {3, 5, 30, 34}},
        {"vxc410 matrix low", 19, 1, 0, 1, false, false, true, true, false, 0, {1, 7, 15}},
        {"vxc410 matrix high", 19, 1, 0, 0x10000, false, false, true, true, false, 0, {1, 33, 7}},
        {"vxc410 raw", 19, 0, 0, 0, false, true, false, true, false, 0, {5}},
        {"type 0 mode 1", 0, 1, 0, 0, false, false, false, true, false, 0, {1, 7}},
        {"type 0 mid word", 0, 1, 0, 0x1000, false, false, true, true, false, 0, {1, 7, 33, 7}},
        {"type 0 high word", 0, 1, 0, 0x10001, true, false, true, true, false, 0, {3, 33, 7}},
        {"type 5 raw", 5, 0, 0, 0, false, false, false, true, true, 0, {34}},
        {"type 5 mode 4 choice 2", 5, 4, 2, 0, false, false, false, true, false, 0, {1, 7}},
        {"type 5 mode 4 choice 1", 5, 4, 1, 0, false, false, false, true, false, 0, {1, 8}},
        {"type 17 binned wb", 17, 2, 0, 0, false, false, false, true, false, 2, {7, 10, 42}},
        {"type 17 matrix", 17, 1, 0, 1, false, false, true, true, false, 0, {1, 7, 15}},
        {"type 18 bits", 18, 0, 0, 0, false, false, false, true, false, 1, {38}},
    };
    for (const StepCase& c : cases) {
        const int32_t g = ToGlobalAcquisitionMode(c.type, c.mode);
        UcxAcquisParams pars{};
        pars.mode = c.mode;
        StepInputs in;
        in.type = c.type;
        in.globalMode = g;
        in.modeCode = ModeCodeOf(c.type, g, pars);
        in.choice = c.choice;
        in.colourWord = c.colours;
        in.black = c.black;
        in.defects = c.defects;
        in.matrix = c.matrix;
        in.whiteBalance = c.whiteBalance;
        in.extraStep = c.extra;
        in.bitSelection = c.bits;
        in.q[0] = 2.0;
        in.q[1] = 3.0;
        in.q[2] = 5.0;
        in.q[3] = 7.0;
        DvcProcessParams p{};
        // Filling with 99 exposes a list that was not ended with 0, which a zeroed record would
        // hide.
        for (int32_t& s : p.steps) s = 99;
        for (double& f : p.furtherFactors) f = 1.0;
        WriteStepList(in, p);
        EXPECT_EQ(Steps(p), c.expected) << c.name;
        // The expected lists hold at most four codes, so a 0 this far back shows that clearing
        // goes well past the end of the list.
        EXPECT_EQ(p.steps[19], 0) << c.name;
        if (c.type == 17 && c.mode == 2) {
            // With q = 2, 3, 5, 7 the factors are q[1] = 3, the mean of q[0] and q[3], (2 + 7) / 2
            // = 4.5, and q[2] = 5. Four different inputs make a mix-up visible.
            EXPECT_EQ(p.furtherFactors[0], 3.0);
            EXPECT_EQ(p.furtherFactors[1], 4.5);
            EXPECT_EQ(p.furtherFactors[2], 5.0);
        }
    }
}

// A mode code with no list still has to clear old contents: steps[0] goes from 5 to 0, and
// extraStep does not add its 34.
TEST(RecordBuilder, ModeCodesWithoutAStepListWriteNone) {
    StepInputs in;
    in.modeCode = 300;
    in.globalMode = 1;
    in.extraStep = true;
    DvcProcessParams p{};
    p.steps[0] = 5;
    WriteStepList(in, p);
    EXPECT_EQ(p.steps[0], 0);
}

TEST(RecordBuilder, ModeCodeBinningAndKindTables) {
    UcxAcquisParams pars{};
    // Only the mode code depends on the type; the other tables take the global mode alone. In
    // these rows kind 0 goes with factors of 1, kind 1 mixes 1 with one larger factor, and kind 2
    // has four equal factors, such as 4 for global mode 19.
    struct Case {
        int32_t type, g, code, binningKind, outputBinning;
        int32_t factors[4];
    } cases[] = {
        {0, 1, 257, 0, 1, {1, 1, 1, 1}},  {2, 1, 273, 0, 1, {1, 1, 1, 1}},  {5, 0, 312, 0, 1, {1, 1, 1, 1}},
        {19, 0, 0, 0, 1, {1, 1, 1, 1}},   {19, 29, 0, 0, 2, {1, 1, 1, 1}},  {3, 14, 0, 0, 2, {1, 1, 1, 1}},
        {0, 6, 0, 1, 1, {3, 1, 1, 3}},    {3, 19, 0, 2, 1, {4, 4, 4, 4}},   {3, 25, 0, 2, 1, {8, 8, 8, 8}},
        {19, 33, 0, 1, 1, {5, 5, 1, 5}},  {4, 41, 0, 2, 1, {3, 3, 3, 3}},   {17, 52, 0, 1, 1, {1, 5, 5, 5}},
        {18, 60, 0, 1, 1, {6, 1, 6, 6}},  {19, 38, 2, 0, 1, {1, 1, 1, 1}},  {5, 45, 294, 0, 1, {1, 1, 1, 1}},
        {5, 43, 312, 0, 1, {1, 1, 1, 1}}, {2, 31, 278, 0, 1, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModeCodeOf(c.type, c.g, pars), c.code) << c.type << "/" << c.g;
        EXPECT_EQ(BinningKindOf(c.g), c.binningKind) << c.g;
        EXPECT_EQ(OutputBinningOf(c.g), c.outputBinning) << c.g;
        int32_t f[4];
        BinningFactorsOf(c.g, f);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], c.factors[i]) << c.g << " factor " << i;
    }
    // Types 17 and 18 read the fixed window in single shots of the modes that have one.
    pars.fixedResolution = 1;
    EXPECT_EQ(ModeCodeOf(17, 50, pars), 512);
    EXPECT_EQ(ModeCodeOf(18, 55, pars), 512);
    // The two checks above ran with runas 0. With runas 1 the code drops back to 0 although
    // fixedResolution is still set.
    pars.runas = 1;
    EXPECT_EQ(ModeCodeOf(17, 50, pars), 0);

    // Index 6 yields 7 again, the same step as index 0.
    const int32_t interpolation[] = {7, 8, 30, 31, 44, 45, 7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(InterpolationStep(i), interpolation[i]);

    // Runas 1, 5, 6 and 7 give three images and runKind 1. Runas 2 and 3 share state 2 and differ
    // in the image count; 4 and 8 match 0.
    struct Kind {
        int32_t runas, images, state, runKind;
    } kinds[] = {{0, 1, 0, 0}, {1, 3, 1, 1}, {2, 2, 2, 0}, {3, 1, 2, 0}, {4, 1, 0, 0},
                 {5, 3, 5, 1}, {6, 3, 6, 1}, {7, 3, 7, 1}, {8, 1, 0, 0}};
    for (const Kind& k : kinds) {
        const AcquisitionKind a = KindOfRunas(k.runas);
        EXPECT_EQ(a.images, k.images) << k.runas;
        EXPECT_EQ(int32_t(a.state), k.state) << k.runas;
        EXPECT_EQ(a.runKind, k.runKind) << k.runas;
    }
}

} // namespace
