// The colour interpolation of reduced-readout frames, the interpolation
// post-filter, the first-step stage and the test-image dumps of a camera
// frame's steps.
#include "EngineFixture.h"

#include "engine/pipeline/Stages.h"
#include "kernels/Demosaic.h"

#include <pixcore/Matrizen.h>
#include <pixcore/PavetInterpolationsInterface.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

using namespace devcore;
using namespace enginetest;
namespace fs = std::filesystem;

namespace {

// 120 divides evenly by each column step listed in the tests below (1, 2, 3, 4, 5, 6 and 8), so
// those divisions leave no remainder: mode 3 gives 120 / 8 = 15 columns.
constexpr int kW = 120;
constexpr int kH = 40;

using Operation = int (PavetInterpolationsInterface::*)(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*,
                                                         CI2Matrix*);

// The facade's own operation on the whole mosaic into planes of the given size.
Planes FacadeRun(const std::vector<uint16_t>& mosaic, int phase, int optionWord, Operation op, int id, int outWidth,
                 int outHeight, uint16_t fill = 0) {
    // mosaic is const, so raw is bound to a local copy. r, g and b are bound straight to the
    // planes of out, which is why out can be returned without copying anything back. The fill
    // value stays visible wherever the operation writes nothing.
    auto f = ConfiguredFacade(optionWord);
    std::vector<uint16_t> m = mosaic;
    Planes out(outWidth, outHeight, 14, fill);
    CI2Matrix raw, r, g, b;
    // Init takes the rows before the columns, while the region below takes its first column and
    // row and then its last ones, inclusively, hence kW - 1 and kH - 1. All of these are plain
    // ints, so the compiler does not notice a swapped pair.
    raw.Init(kH, kW, m.data());
    r.Init(outHeight, outWidth, out.p[0].data());
    g.Init(outHeight, outWidth, out.p[1].data());
    b.Init(outHeight, outWidth, out.p[2].data());
    CBereich_Offset region;
    region.Init(0, 0, kW - 1, kH - 1);
    region.flag = 0;
    region.redPhase = RedPhaseOfBayer(phase);
    // unique_ptr has no ->* operator, so the facade is dereferenced before the member pointer is
    // applied. The check is an EXPECT because the ASSERT macros return without a value and do not
    // compile in a function that returns Planes; after a failure the caller goes on with whatever
    // the planes hold.
    EXPECT_EQ(((*f).*op)(id, &region, &raw, &r, &g, &b), 0);
    return out;
}

// What one engine run leaves behind: the status of RunSteps, the destination planes, and the
// plan's record read after the run, so that a test can tell whether the mode left the region in it
// changed.
struct ModeRun {
    int status = -1;
    Planes planes;
    DvcProcessParams after{};
    ModeRun(int w, int h) : planes(w, h, 14) {}
};

// Plans [1, code] for the mosaic and runs it in `mode` with the option word.
ModeRun RunMode(CProcessingEngine& engine, const std::vector<uint16_t>& mosaic, int code, int mode, int optionWord,
                int outWidth, int outHeight, int threads = 1, int phase = 2) {
    // The settings go in before PrepareIntermediateImages makes the plan that RunSteps then works
    // from. 16383 is 2^14 - 1, the largest sample of a 14-bit image. The engine belongs to the
    // caller and is reused between runs, so each call sets all three values again.
    engine.DistributeThreadCount(threads);
    engine.SetMaxValue(16383);
    engine.SetInterpolationOptions(optionWord);
    Mono source(kW, kH, 14, phase, mosaic);
    ModeRun r(outWidth, outHeight);
    const DvcProcessParams rec = Record({1, code}, kW, kH);
    EXPECT_EQ(engine.PrepareIntermediateImages(source.image, rec, nullptr, r.planes.image, 0, 0, false), 0);
    // The status is handed on unchecked because callers also test refusals: with a destination one
    // row short the planning above still succeeds and this call answers 2.
    r.status = engine.RunSteps(source.image, r.planes.image, 0, kMaxSteps, mode, 0);
    r.after = engine.Plan().record;
    return r;
}

// Among modes 1 to 14 the odd ones keep the row count and the even ones double it, except 10 and
// 12, which answer 932 and 466 rows for a mosaic of 40.
TEST(ReducedReadout, OutputSizeFollowsTheModeTable) {
    struct Case {
        int mode, width, height, outWidth, outHeight;
    };
    // Mode 13 cuts 124 / 5 = 24.8 down to 24, but mode 14 answers 49 for both 122 and 123 columns,
    // where 2 * width / 5 is 48.8 and 49.2. Modes 0 and 15 lie outside the table and give the same
    // size as mode 1.
    const Case cases[] = {
        {1, 120, 40, 20, 40},   {2, 120, 40, 40, 80},    {3, 120, 40, 15, 40},   {4, 120, 40, 30, 80},
        {5, 120, 40, 60, 40},   {6, 120, 40, 120, 80},   {7, 120, 40, 30, 40},   {8, 120, 40, 60, 80}, 
        {9, 120, 40, 614, 40},  {10, 120, 40, 1228, 932}, {11, 120, 40, 306, 40}, {12, 120, 40, 614, 466},
        {13, 123, 40, 24, 40},  {14, 123, 40, 49, 80},   {0, 120, 40, 20, 40},   {15, 120, 40, 20, 40},
        {13, 124, 7, 24, 7},    {14, 122, 7, 49, 14},
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        ASSERT_TRUE(ReducedReadoutSize(c.mode, c.width, c.height, w, h)) << c.mode;
        EXPECT_EQ(w, c.outWidth) << "mode " << c.mode << " width " << c.width;
        EXPECT_EQ(h, c.outHeight) << "mode " << c.mode;
    }
    // Starting from 1 shows that a refusal still writes the width: 5 / 6 leaves 0 columns, and w
    // has to become that 0.
    int w = 1, h = 1;
    EXPECT_FALSE(ReducedReadoutSize(1, 5, 40, w, h));   // fewer than six columns give none
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(ReducedReadoutSize(3, 120, 0, w, h));
    EXPECT_FALSE(ReducedReadoutSize(9, -4, 10, w, h));
}

// The facade called directly is the reference. The engine has to arrive at the same pixels through
// its plan and RunSteps, with one thread and with four.
TEST(ReducedReadout, EachModeRunsTheFacadesOperationForItAndReducesTheRegion) {
    struct Case {
        int mode;
        Operation op;
        int id;
    };
    // The id goes with the row count: 3014 for the odd modes, whose output has as many rows as the
    // mosaic, and 3015 for the even modes, whose output has more. The operation and the id of an
    // entry both have to fit its mode.
    const Case cases[] = {
        {1, &PavetInterpolationsInterface::HFInterpolationA12, 3014},
        {2, &PavetInterpolationsInterface::HFInterpolationB12, 3015},
        {3, &PavetInterpolationsInterface::HFInterpolationA16, 3014},
        {4, &PavetInterpolationsInterface::HFInterpolationB16, 3015},
        {5, &PavetInterpolationsInterface::HFInterpolationA4, 3014},
        {6, &PavetInterpolationsInterface::HFInterpolationB4, 3015},
        {7, &PavetInterpolationsInterface::HFInterpolationA8, 3014},
        {8, &PavetInterpolationsInterface::HFInterpolationB8, 3015},
        {9, &PavetInterpolationsInterface::HFZeilenInterpolation_10_4__1_1, 3014},
        {10, &PavetInterpolationsInterface::HFZeilenInterpolation_10_8__1_2, 3015},
        {11, &PavetInterpolationsInterface::HFZeilenInterpolation_10_2__1_1, 3014},
        {12, &PavetInterpolationsInterface::HFZeilenInterpolation_10_4__1_2, 3015},
        {13, &PavetInterpolationsInterface::HFInterpolationA10, 3014},
        {14, &PavetInterpolationsInterface::HFInterpolationD10, 3015},
    };
    const std::vector<uint16_t> mosaic = MakeMosaic(kW, kH);
    CProcessingEngine engine;
    for (const Case& c : cases) {
        int outWidth = 0, outHeight = 0;
        ASSERT_TRUE(ReducedReadoutSize(c.mode, kW, kH, outWidth, outHeight));
        const Planes expected = FacadeRun(mosaic, 2, 0x101, c.op, c.id, outWidth, outHeight);
        // The pattern operations leave part of a plane wider than their
        // pattern output as they find it, or fill it from unset memory of
        // their border strips: only what a second run into other planes
        // repeats is the operation's output.
        const Planes other = FacadeRun(mosaic, 2, 0x101, c.op, c.id, outWidth, outHeight, 0x3FFF);
        for (int threads : {1, 4}) {
            const ModeRun r = RunMode(engine, mosaic, 7, c.mode, 0x101, outWidth, outHeight, threads);
            ASSERT_EQ(r.status, 0) << "mode " << c.mode;
            for (int p = 0; p < 3; ++p) {
                // Counts the pixels that were really checked, so that the loop cannot pass by
                // skipping everything. The limit below is 15 * 40 = 600 per plane; the planes of
                // mode 3 are exactly 15 by 40, so there every pixel has to take part.
                std::size_t compared = 0;
                for (std::size_t i = 0; i < expected.p[p].size(); ++i) {
                    // A pixel the operation never wrote reads 0 in expected and 0x3FFF in other
                    // and is skipped. One that it did write is the same in both runs and has to
                    // match the engine's.
                    if (expected.p[p][i] != other.p[p][i]) continue;
                    ++compared;
                    ASSERT_EQ(r.planes.p[p][i], expected.p[p][i])
                        << "mode " << c.mode << " plane " << p << " at " << i << ", " << threads << " threads";
                }
                // At least a pixel per eight mosaic columns of every row.
                EXPECT_GE(compared, std::size_t(kW / 8) * kH) << "mode " << c.mode;
            }
            EXPECT_EQ(r.planes.image.interpolated, 1);
            // The record's region is as before the run.
            EXPECT_EQ(r.after.regionWidth, kW);
            EXPECT_EQ(r.after.regionHeight, kH);
        }
        // A destination smaller than the mode's output is refused untouched.
        const ModeRun small = RunMode(engine, mosaic, 7, c.mode, 0x101, outWidth, outHeight - 1);
        // Planning accepts the short destination and the refusal comes from the run itself. The
        // planes start at zero, so an all-zero plane shows that no row was written before the size
        // was rejected.
        EXPECT_EQ(small.status, 2) << "mode " << c.mode;
        EXPECT_EQ(small.planes.p[1], std::vector<uint16_t>(std::size_t(outWidth) * (outHeight - 1), 0));
    }
}

// Here the reference is the kernel, called with the steps written out in the table. Codes 30 and
// 31 must both equal it exactly in all pixels, so no second run with another fill value is needed.
TEST(ReducedReadout, FastCodesUseTheRowwiseKernelWithTheModesSteps) {
    struct Case {
        int mode, columnStep, rowStep;
    };
    // columnStep counts mosaic columns per output pixel, while rowStep counts output rows per
    // mosaic row: mode 4 makes 120 / 4 = 30 columns and 40 * 2 = 80 rows. Mode 14 departs from
    // this, as its size is 2 / 5 of the width although its column step is 2. Modes 9 to 12 have no
    // entry here.
    const Case cases[] = {{1, 6, 1}, {2, 3, 2}, {3, 8, 1}, {4, 4, 2},  {5, 2, 1},
                          {6, 1, 2}, {7, 4, 1}, {8, 2, 2}, {13, 5, 1}, {14, 2, 2}};
    const std::vector<uint16_t> mosaic = MakeMosaic(kW, kH);
    const std::vector<uint16_t> flat(std::size_t(kW) * kH, 1234);
    CProcessingEngine engine;
    for (const Case& c : cases) {
        int columnStep = 0, rowStep = 0;
        ReducedReadoutSteps(c.mode, kW, kH, columnStep, rowStep);
        EXPECT_EQ(columnStep, c.columnStep) << c.mode;
        EXPECT_EQ(rowStep, c.rowStep) << c.mode;
        int outWidth = 0, outHeight = 0;
        ASSERT_TRUE(ReducedReadoutSize(c.mode, kW, kH, outWidth, outHeight));
        Planes expected(outWidth, outHeight, 14);
        ASSERT_EQ(DemosaicSkippedColumns(1, mosaic.data(), kW, kH, 14, 0, c.columnStep, c.rowStep,
                                         expected.p[0].data(), expected.p[1].data(), expected.p[2].data(), outWidth,
                                         outHeight),
                  0);
        for (int code : {30, 31}) {
            const ModeRun r = RunMode(engine, mosaic, code, c.mode, 0x101, outWidth, outHeight);
            ASSERT_EQ(r.status, 0) << c.mode;
            for (int p = 0; p < 3; ++p) EXPECT_EQ(r.planes.p[p], expected.p[p]) << c.mode << " " << code;
        }
        // A flat frame stays flat in every output pixel.
        const ModeRun r = RunMode(engine, flat, 30, c.mode, 0x101, outWidth, outHeight);
        ASSERT_EQ(r.status, 0);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(r.planes.p[p], std::vector<uint16_t>(std::size_t(outWidth) * outHeight, 1234)) << c.mode;
    }
}

// The binning of the record decides the output size, not the mode: mode 3 alone would give 15 by
// 40, but the destination here is 60 by 20, one pixel for each 2 x 2 cell.
TEST(ReducedReadout, BinnedRegionTakesOnePixelPerCellInEveryMode) {
    const std::vector<uint16_t> mosaic = MakeMosaic(kW, kH);
    CProcessingEngine engine;
    Mono source(kW, kH, 14, 2, mosaic);
    Planes out(kW / 2, kH / 2, 14);
    DvcProcessParams rec = Record({1, 7}, kW, kH);
    rec.outputBinning = 2;
    ASSERT_EQ(engine.PrepareIntermediateImages(source.image, rec, nullptr, out.image, 0, 0, false), 0);
    ASSERT_EQ(engine.RunSteps(source.image, out.image, 0, kMaxSteps, 3, 0), 0);
    // Phase 2: red at (0, 0), blue at (1, 1) of each cell.
    EXPECT_EQ(out.p[0][1], mosaic[2]);
    // Output row 1, column 0 is the cell that starts at mosaic row 2. Its blue sample is at row 3,
    // column 1, which is index 2 * 120 + 1 + 120 = 361.
    EXPECT_EQ(out.p[2][kW / 2], mosaic[std::size_t(2) * kW + 1 + kW]);
}

// The facade's interpolation followed by the border recomputation with the
// given steps and widths.
Planes FacadeWithPostFilter(const std::vector<uint16_t>& mosaic, int optionWord, Operation op, int id, int outWidth,
                            int outHeight, int columnStep, int rowStep, int border) {
    // The border pass works in place on the planes that the facade has filled, so the
    // interpolation has to come first. It reads the mosaic again, not the interpolated planes
    // alone, and uses one width for all four sides.
    Planes p = FacadeRun(mosaic, 2, optionWord, op, id, outWidth, outHeight);
    uint16_t* planes[3] = {p.p[0].data(), p.p[1].data(), p.p[2].data()};
    EXPECT_EQ(RedoBordersRowwise(1, mosaic.data(), kW, kH, 14, 0, columnStep, rowStep, planes, outWidth, outHeight,
                                 border, border, border, border),
              0);
    return p;
}

// The expected planes are put together by hand in two stages, facade and then borders, and the
// engine has to produce the same in a single ProcessImage call.
TEST(InterpolationPostFilter, OptionWordTwoRecomputesTheBordersForEveryThreadCount) {
    const std::vector<uint16_t> mosaic = MakeMosaic(kW, 400);
    for (int code : {7, 8}) {
        // The facade's own interpolation of the code, then the borders.
        std::unique_ptr<PavetInterpolationsInterface> f = ConfiguredFacade(2);
        Planes expected(kW, 400, 14);
        std::vector<uint16_t> m = mosaic;
        CI2Matrix raw, r, g, b;
        raw.Init(400, kW, m.data());
        r.Init(400, kW, expected.p[0].data());
        g.Init(400, kW, expected.p[1].data());
        b.Init(400, kW, expected.p[2].data());
        CBereich_Offset region;
        region.Init(0, 0, kW - 1, 399);
        region.flag = 0;
        region.redPhase = RedPhaseOfBayer(2);
        ASSERT_EQ(f->Farbinterpolation(code == 8 ? 2133 : 2018, &region, &raw, &r, &g, &b), 0);
        // The copy is taken before the border pass overwrites expected in place; it serves only
        // for the comparison that follows.
        const Planes plain = expected;
        uint16_t* planes[3] = {expected.p[0].data(), expected.p[1].data(), expected.p[2].data()};
        // The border width depends on the interpolation: 26 pixels for code 8 and 6 for code 7. A
        // wrong width would show up as a ring of differing pixels.
        const int border = code == 8 ? 26 : 6;
        ASSERT_EQ(RedoBordersRowwise(1, mosaic.data(), kW, 400, 14, 0, 1, 1, planes, kW, 400, border, border, border,
                                     border),
                  0);
        // Without this check an engine that leaves out the post-filter could pass, if the
        // recomputed borders happened to equal the interpolated ones.
        ASSERT_NE(plain.p[1], expected.p[1]) << "the post-filter changes the borders of this mosaic";
        for (int threads : {1, 4}) {
            CProcessingEngine engine;
            engine.DistributeThreadCount(threads);
            engine.SetMaxValue(16383);
            engine.SetInterpolationOptions(2);
            Mono source(kW, 400, 14, 2, mosaic);
            Planes out(kW, 400, 14);
            ASSERT_EQ(engine.ProcessImage(source.image, Record({1, code}, kW, 400), nullptr, out.image), 0);
            for (int p = 0; p < 3; ++p) EXPECT_EQ(out.p[p], expected.p[p]) << code << " plane " << p << " " << threads;
        }
    }
}

// For a reduced mode the filter is chosen by the high byte of the option word, 2 in 0x201, whereas
// the full-size test above uses the plain word 2. Mode 13 lies above eight, so its planes must
// stay as the facade made them even with this word.
TEST(InterpolationPostFilter, ReducedModesUpToEightWithHighByteTwo) {
    const std::vector<uint16_t> mosaic = MakeMosaic(kW, kH);
    CProcessingEngine engine;
    struct Case {
        int mode;
        Operation op;
        int id;
        bool filtered;
    };
    const Case cases[] = {
        {1, &PavetInterpolationsInterface::HFInterpolationA12, 3014, true},
        {4, &PavetInterpolationsInterface::HFInterpolationB16, 3015, true},
        {8, &PavetInterpolationsInterface::HFInterpolationB8, 3015, true},
        {13, &PavetInterpolationsInterface::HFInterpolationA10, 3014, false},
    };
    for (const Case& c : cases) {
        int outWidth = 0, outHeight = 0, columnStep = 0, rowStep = 0;
        ASSERT_TRUE(ReducedReadoutSize(c.mode, kW, kH, outWidth, outHeight));
        ReducedReadoutSteps(c.mode, kW, kH, columnStep, rowStep);
        // The border width stays at 6, as for code 7 at full size, but the mode's own steps are
        // passed along, because the borders of a reduced plane are recomputed from mosaic columns
        // that lie columnStep apart.
        const Planes expected =
            c.filtered ? FacadeWithPostFilter(mosaic, 0x201, c.op, c.id, outWidth, outHeight, columnStep, rowStep, 6)
                       : FacadeRun(mosaic, 2, 0x201, c.op, c.id, outWidth, outHeight);
        const ModeRun r = RunMode(engine, mosaic, 7, c.mode, 0x201, outWidth, outHeight);
        ASSERT_EQ(r.status, 0);
        for (int p = 0; p < 3; ++p) EXPECT_EQ(r.planes.p[p], expected.p[p]) << "mode " << c.mode << " plane " << p;
    }
}

TEST(StepOne, RunsTheFirstRawStepAlikeInSlices) {
    constexpr int w = 32, h = 400;
    const std::vector<uint16_t> mosaic = MakeMosaic(w, h);
    std::vector<double> table(1 << 14);
    // One entry for each 14-bit value, each twice its index. Samples from 8192 up are therefore
    // mapped past 16383, which is why the expected values below are clamped.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = 2.0 * double(i);
    const LinearityDescriptor linearity{1, int32_t(table.size()), table.data()};
    for (int code : {1, 2, 28, 5}) {
        std::vector<uint16_t> serial;
        for (int threads : {1, 4}) {
            // The stage is built from these two, so they are declared first and thereby destroyed
            // after it.
            CWorkerSet workers;
            PipelineSlices slices;
            StepOne stage(workers, slices);
            EXPECT_STREQ(stage.GetName(), "StepOne");
            stage.SetThreadCount(threads);
            stage.SetTables(linearity, kRawFactorsType);
            Mono in(w, h, 14, 2, mosaic);
            Mono out(w, h, 14, 2);
            CImageSliceView inView, outView;
            inView.Bind(&in.image);
            outView.Bind(&out.image);
            DvcProcessParams rec = Record({code}, w, h);
            // Doubles red only. Together with the doubling table this lets one sample tell the
            // steps apart: index 1 is not red, so code 1 keeps it and code 28 doubles it.
            rec.rawFactors[0] = 2.0;
            const int status = stage.RunStage(inView, outView, code, rec);
            inView.Bind(nullptr);
            outView.Bind(nullptr);
            if (code == 5) {
                // Not a first step.
                EXPECT_EQ(status, 2);
                EXPECT_EQ(out.samples, std::vector<uint16_t>(mosaic.size(), 0));
                continue;
            }
            ASSERT_EQ(status, 0) << code;
            EXPECT_EQ(out.image.rawState, 2);
            // The run with one thread comes first and becomes the reference; the run with four
            // threads must then equal it sample for sample, across the slice edges too.
            if (serial.empty()) serial = out.samples;
            else EXPECT_EQ(out.samples, serial) << code << " at " << threads;
        }
        // Code 5 leaves serial empty because its runs skip the assignment, so serial may be
        // indexed only under the codes named here.
        if (code == 1) {
            // Phase 2: red at (0, 0) doubled, the rest kept.
            EXPECT_EQ(serial[0], std::min(2 * mosaic[0], 16383));
            EXPECT_EQ(serial[1], mosaic[1]);
        } else if (code == 28) {
            EXPECT_EQ(serial[1], std::min(2 * mosaic[1], 16383));
        }
    }
}

// A fresh folder under the temporary folder, removed again when the test ends.
struct TempFolder {
    fs::path path;
    TempFolder() {
        // The name of the running test keeps the folders of different tests apart. Clearing the
        // folder first matters after an aborted run, whose destructor never ran: old dumps would
        // satisfy the exists checks.
        path = fs::temp_directory_path() /
               ("devcore_engine_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Runs after a failed ASSERT as well, since that merely returns from the test body.
    ~TempFolder() { fs::remove_all(path); }
};

TEST(ProcessSteps, DumpsAtItsFourPointsAndCountsAsTheyWrite) {
    TempFolder dir;
    TestImageSettings s{};
    s.flags = kDumpRaw | kDumpLli | kDumpBlc | kDumpResult;
    s.frameCount = 10;
    std::snprintf(s.folder, sizeof s.folder, "%s", dir.path.string().c_str());
    std::strcpy(s.fileName, "t");
    CProcessingEngine engine;
    Mono source(32, 16, 14, 2, MakeMosaic(32, 16));
    Planes out(32, 16, 14);
    ASSERT_EQ(engine.PrepareIntermediateImages(source.image, Record({1, 7}, 32, 16), nullptr, out.image, 0, 0, false),
              0);
    int counter = 0;
    // The request holds pointers, so later changes to s.flags and s.frameCount take effect in the
    // next call, and the engine advances this very counter.
    const DumpRequest dump{&s, &counter};
    // With a 2 in the record the first averaged call answers 53 and stops before the blc and
    // result points; the second answers 0 and passes all four.
    AveragingRecord avg{{0, 0, 0, 0, 0, 0, 0}, 2};
    engine.ResetFrameCount();
    // First frame: raw and lli written, counted once; the average answers 53.
    EXPECT_EQ(engine.ProcessSteps(source.image, out.image, 0, 0, &avg, &dump), 53);
    EXPECT_TRUE(fs::exists(dir.path / "traw0.bia"));
    EXPECT_TRUE(fs::exists(dir.path / "tlli0.bia"));
    EXPECT_FALSE(fs::exists(dir.path / "tblc0.bia"));
    EXPECT_EQ(counter, 1);
    // Second frame: raw, lli (count), then blc and res under the next
    // number (count).
    EXPECT_EQ(engine.ProcessSteps(source.image, out.image, 0, 0, &avg, &dump), 0);
    for (const char* name : {"traw1.bia", "tlli1.bia", "tblc2.bia", "tres2.bia"})
        EXPECT_TRUE(fs::exists(dir.path / name)) << name;
    EXPECT_EQ(counter, 3);
    // Without averaging only the result is dumped and counted.
    EXPECT_EQ(engine.ProcessSteps(source.image, out.image, 0, 0, nullptr, &dump), 0);
    EXPECT_TRUE(fs::exists(dir.path / "tres3.bia"));
    EXPECT_FALSE(fs::exists(dir.path / "traw3.bia"));
    EXPECT_EQ(counter, 4);
    // Only the raw flag: point 0 writes, point 1 does not, so the counter
    // still advances; nothing else is written.
    s.flags = kDumpRaw;
    // Starts the averaging over, so that the next call is a first frame again and answers 53.
    engine.ResetFrameCount();
    EXPECT_EQ(engine.ProcessSteps(source.image, out.image, 0, 0, &avg, &dump), 53);
    EXPECT_TRUE(fs::exists(dir.path / "traw4.bia"));
    EXPECT_EQ(counter, 5);
    // Beyond the frame count nothing is written and the counter stays.
    s.flags = kDumpResult;
    s.frameCount = 1;
    // The counter stands at 5 and the frame count is now 1, so the result dump is suppressed
    // although its flag is set.
    EXPECT_EQ(engine.ProcessSteps(source.image, out.image, 0, 0, nullptr, &dump), 0);
    EXPECT_FALSE(fs::exists(dir.path / "tres5.bia"));
    EXPECT_EQ(counter, 5);
}

TEST(ProcessImage, SetsTheDestinationsWhiteLevel) {
    CProcessingEngine engine;
    Mono source(32, 16, 12, 2, MakeMosaic(32, 16, 12));
    Planes out(32, 16, 12);
    // A value that no depth would give, so the 4095 below (2^12 - 1) must have been written by the
    // call. Forcing the 8-bit level then yields 255 for the same 12-bit images.
    out.image.whiteLevel = 7;
    ASSERT_EQ(engine.ProcessImage(source.image, Record({1, 7}, 32, 16), nullptr, out.image), 0);
    EXPECT_EQ(out.image.whiteLevel, 4095);
    engine.SetForce8BitWhiteLevel(true);
    ASSERT_EQ(engine.ProcessImage(source.image, Record({1, 7}, 32, 16), nullptr, out.image), 0);
    EXPECT_EQ(out.image.whiteLevel, 255);
}

} // namespace
