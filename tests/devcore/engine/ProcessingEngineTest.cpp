/*
 * Runs the processing engine on synthetic mosaics and compares its output with references from the
 * facade, the kernels, plain arithmetic or a run on one thread. A record carries the step list,
 * the region, factors and pointers to step data. ProcessImage plans and runs such a record in one
 * call; other tests call PrepareIntermediateImages first and then RunSteps, ProcessFrame or
 * ProcessSteps, which work on the plan it left in the engine. Maps, matrices and images belong to
 * the test and must live until the run ends. Status 0 is success, 2 a refusal and 53 an averaging
 * run that still wants frames.
 */
#include "EngineFixture.h"

#include "engine/pipeline/Stages.h"
#include "image/DibLuts.h"
#include "kernels/ColourMatrix.h"
#include "kernels/RawFactors.h"

#include <pixcore/BlemishPixel.h>
#include <pixcore/DPAP_Binning.h>
#include <pixcore/Matrizen.h>
#include <pixcore/PavetInterpolationsInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace devcore;
using namespace enginetest;

namespace {

// High enough for every stage to run sliced at 8 threads (3 x 32 rows per
// slice), narrow to stay quick.
constexpr int kW = 48;
// 776 / 8 = 97 rows, just above the 96 that a slice needs. With a lower frame the runs at 8
// threads could fall back to fewer slices and compare less than they seem to.
constexpr int kH = 776;

// The facade's own interpolation 2018 of the mosaic, set up as the engine
// sets its facades up (option word 0x101, maximum 2^14 - 1).
Planes FacadeInterpolation(std::vector<uint16_t> mosaic, int width, int height, int phase) {
    // The matrices take rows before columns and work directly on the vectors of out, while the
    // region takes its last column and row instead of a size. Failures are reported with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<PavetInterpolationsInterface> f = ConfiguredFacade(0x101);
    Planes out(width, height, 14);
    CI2Matrix raw, r, g, b;
    raw.Init(height, width, mosaic.data());
    r.Init(height, width, out.p[0].data());
    g.Init(height, width, out.p[1].data());
    b.Init(height, width, out.p[2].data());
    CBereich_Offset region;
    region.Init(0, 0, width - 1, height - 1);
    region.flag = 0;
    region.redPhase = RedPhaseOfBayer(phase);
    EXPECT_EQ(f->Farbinterpolation(2018, &region, &raw, &r, &g, &b), 0);
    return out;
}

struct Result {
    int status;
    Planes planes{kW, kH, 14};
};

// The thread count is set before the run and stays with the engine, so one engine can be taken
// through several counts. The source is rebuilt for each call, which keeps flags set on an image
// by one run out of the next. The status is handed back for the caller to assert.
Result RunPlanes(CProcessingEngine& engine, const DvcProcessParams& record, int threads, int phase = 2) {
    engine.DistributeThreadCount(threads);
    Mono source(kW, kH, 14, phase, MakeMosaic(kW, kH));
    Result r;
    r.status = engine.ProcessImage(source.image, record, nullptr, r.planes.image);
    return r;
}

TEST(ProcessingEngine, InterpolationEqualsTheFacadesOwnForEveryThreadCount) {
    CProcessingEngine engine;
    const Planes expected = FacadeInterpolation(MakeMosaic(kW, kH), kW, kH, 2);
    // The same engine goes from 1 to 8 threads, so regrouping its slices between two frames is
    // covered as well as the slicing itself.
    for (int threads : {1, 2, 4, 8}) {
        Result r = RunPlanes(engine, Record({1, 7}, kW, kH), threads);
        ASSERT_EQ(r.status, 0) << threads;
        for (int p = 0; p < 3; ++p) EXPECT_EQ(r.planes.p[p], expected.p[p]) << "plane " << p << ", " << threads;
        EXPECT_EQ(r.planes.image.interpolated, 1);
        EXPECT_EQ(r.planes.image.bayerPhase, 2);
    }
}

TEST(ProcessingEngine, RawFactorsAndFastInterpolationsGiveOneResultForEveryThreadCount) {
    for (int code : {30, 31, 8}) {
        DvcProcessParams rec = Record({1, code, 10}, kW, kH);
        // Factors other than 1 make both gains change samples. The raw factors may lie on either
        // side of 1; the further factor is kept above 1, because step 10 answers 2 when one lies
        // below.
        rec.rawFactors[0] = 1.5;
        rec.rawFactors[3] = 0.75;
        rec.furtherFactors[2] = 1.25;
        CProcessingEngine engine;
        // The run on one thread is the reference: there is no outside expectation here, just
        // equality between the thread counts.
        Result serial = RunPlanes(engine, rec, 1, 3);
        ASSERT_EQ(serial.status, 0) << code;
        for (int threads : {2, 4, 8}) {
            Result r = RunPlanes(engine, rec, threads, 3);
            ASSERT_EQ(r.status, 0);
            for (int p = 0; p < 3; ++p) EXPECT_EQ(r.planes.p[p], serial.planes.p[p]) << code << " " << threads;
        }
    }
}

TEST(ProcessingEngine, LinearityAndRawMatrixGiveOneResultForEveryThreadCount) {
    // One table for all positions: twice the sample.
    std::vector<double> table(1 << 14);
    // The table reaches 2 * 16383 = 32766, beyond the 14-bit range, so the step has to clamp: a
    // sample of 8192 becomes 16383, one of 5000 becomes 10000.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = 2.0 * double(i);
    const LinearityDescriptor linearity{1, int32_t(table.size()), table.data()};
    ColourMatrixBlock identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    const std::vector<uint16_t> mosaic = MakeMosaic(kW, kH);
    // Step 28 uses the linearity table, 32 and 33 the matrix. The first code of each list also
    // selects the check at the end of the loop.
    for (std::initializer_list<int> steps : {std::initializer_list<int>{28}, {32}, {1, 33}}) {
        DvcProcessParams rec = Record(steps, kW, kH);
        rec.stepData[kDataColourMatrix] = &identity;
        std::vector<uint16_t> serial;
        for (int threads : {1, 4, 8}) {
            CProcessingEngine engine;
            engine.DistributeThreadCount(threads);
            Mono source(kW, kH, 14, 2, mosaic);
            Mono out(kW, kH, 14, 2);
            ASSERT_EQ(engine.ProcessImage(source.image, rec, &linearity, out.image), 0) << *steps.begin();
            // The first pass, on one thread, fills the reference that the passes with 4 and 8
            // threads are held against.
            if (serial.empty()) serial = out.samples;
            else EXPECT_EQ(out.samples, serial) << *steps.begin() << " at " << threads;
        }
        if (*steps.begin() == 28) {
            // A stride of 97 is two rows and one column (2 * 48 + 1). The column parity alternates
            // and the row parity changes after 48 hits, so all four Bayer positions are sampled.
            for (std::size_t i = 0; i < mosaic.size(); i += 97)
                ASSERT_EQ(serial[i], std::min(2 * mosaic[i], 16383)) << i;
        } else if (*steps.begin() == 1) {
            // 33 corrects each green with its own value.
            EXPECT_EQ(serial, mosaic) << "the identity matrix keeps the mosaic";
        } else {
            // 32 gives both greens of a cell their mean (phase 2: greens at (0, 1) and (1, 0)).
            EXPECT_EQ(serial[1], (mosaic[1] + mosaic[kW]) / 2);
            // At phase 2 position (0, 0) is red. A cell has one red sample, so no averaging
            // touches it and the identity returns it as it was.
            EXPECT_EQ(serial[0], mosaic[0]);
        }
    }
}

TEST(ProcessingEngine, DibOutputsMatchTheKernels) {
    // The same tables serve the expected images below, so a difference can come from the engine's
    // path through them but not from another table length.
    CDibLuts tables;
    ASSERT_EQ(tables.Init(GetLutLength(14)), 0);
    // The planes the DIB steps start from.
    CProcessingEngine planesEngine;
    Result interpolated = RunPlanes(planesEngine, Record({1, 7}, kW, kH), 1);
    ASSERT_EQ(interpolated.status, 0);
    const void* const planes[3] = {interpolated.planes.p[0].data(), interpolated.planes.p[1].data(),
                                   interpolated.planes.p[2].data()};
    std::vector<uint16_t> mosaic = MakeMosaic(kW, kH);

    const std::size_t size = GetDibSize(kW, kH);
    std::vector<uint8_t> fromRaw(size, 0), fromPlanes(size, 0), white(size, 0), matrix(size, 0);
    ASSERT_EQ(tables.ConvertBayer(mosaic.data(), kW, kH, 14, 2, fromRaw.data(), size), 0);
    ASSERT_EQ(tables.ConvertPlanes(planes, kW, kH, 14, fromPlanes.data(), size), 0);
    // White factors first, then the planes conversion.
    Planes gained(kW, kH, 14);
    // None of the factors is below 1, which the white step would refuse; the first plane stays
    // unchanged.
    const double factors[3] = {1.0, 1.5, 1.25};
    for (int p = 0; p < 3; ++p)
        ApplyPlaneGain(factors[p], interpolated.planes.p[p].data(), kW, 14, KernelRegion{0, 0, kW, kH}, 1, 1,
                       gained.p[p].data(), kW);
    const void* const gainedPlanes[3] = {gained.p[0].data(), gained.p[1].data(), gained.p[2].data()};
    ASSERT_EQ(tables.ConvertPlanes(gainedPlanes, kW, kH, 14, white.data(), size), 0);
    // Each group of three sums to 1, for example 1.2 - 0.1 - 0.1. The negative entries mix the
    // planes and can push a result below 0, so the clamping is exercised too.
    ColourMatrixBlock m{{1.2, -0.1, -0.1, -0.2, 1.3, -0.1, 0.0, -0.3, 1.3}};
    // Unit factors: the matrix output is expected without any white gain, although the engine's
    // record below carries the gains as well.
    const double unit[3] = {1, 1, 1};
    const PlaneSet ps{interpolated.planes.p[0].data(), interpolated.planes.p[1].data(),
                      interpolated.planes.p[2].data(), kW};
    ASSERT_EQ(ApplyColourMatrixToDib(ps, 14, KernelRegion{0, 0, kW, kH}, 1, 1, unit, m.m, tables.GetColourTable(0),
                                     tables.GetColourTable(1), tables.GetColourTable(2), tables.Length(),
                                     matrix.data(), size),
              0);

    struct Case {
        std::vector<int> steps;
        // The step code planning is expected to put in place of the listed steps.
        int planned;
        const std::vector<uint8_t>* expected;
    };
    const Case cases[] = {{{34}, kStepDibFromRaw, &fromRaw},
                          {{1, 7, 34}, kStepDibFromPlanes, &fromPlanes},
                          {{1, 7, 10, 34}, kStepDibWhite, &white},
                          {{1, 7, 15, 34}, kStepDibMatrix, &matrix}};
    for (const Case& c : cases) {
        for (int threads : {1, 4}) {
            CProcessingEngine engine;
            engine.DistributeThreadCount(threads);
            DvcProcessParams rec = Record({}, kW, kH);
            for (std::size_t i = 0; i < c.steps.size(); ++i) rec.steps[i] = c.steps[i];
            // Every case gets the same factors and the same matrix. The step list alone decides
            // what is applied, so the list 1, 7, 34 must come out without either.
            for (int p = 0; p < 3; ++p) rec.furtherFactors[p] = factors[p];
            rec.stepData[kDataColourMatrix] = &m;
            Mono source(kW, kH, 14, 2, MakeMosaic(kW, kH));
            Dib out(kW, kH);
            ASSERT_EQ(engine.ProcessImage(source.image, rec, nullptr, out.image), 0) << c.planned;
            // A list of one step is replaced at index 0. In the longer lists the new code stands
            // at index 2, directly after the interpolation: in 1, 7, 10, 34 the steps 10 and 34
            // become one combined step where 10 stood.
            EXPECT_EQ(engine.Plan().record.steps[c.steps.size() == 1 ? 0 : 2], c.planned);
            EXPECT_EQ(out.bytes, *c.expected) << c.planned << " at " << threads << " threads";
            EXPECT_EQ(out.image.format, DVC_FORMAT_DIB);
            EXPECT_EQ(out.image.bitDepth, 8);
        }
    }
}

TEST(ProcessingEngine, StepWithoutActionStaysOnItsInputWhenTheFirstColourBufferIsNotB) {
    // Each list gets its own engine, so no plan or buffer of one run can help the other.
    auto dibOf = [](std::initializer_list<int> steps, std::vector<int>* plan) {
        CProcessingEngine engine;
        DvcProcessParams rec = Record(steps, 32, 16);
        rec.furtherFactors[1] = 1.5;
        Mono source(32, 16, 14, 2, MakeMosaic(32, 16));
        Dib out(32, 16);
        EXPECT_EQ(engine.ProcessImage(source.image, rec, nullptr, out.image), 0);
        // The buffer numbers are copied out because the engine ends with this call.
        if (plan) plan->assign(engine.Plan().buffers, engine.Plan().buffers + 5);
        return out.bytes;
    };
    std::vector<int> plan;
    const std::vector<uint8_t> with41 = dibOf({1, 7, 41, 10, 34}, &plan);
    EXPECT_EQ(plan, (std::vector<int>{1, 3, 5, 6, 2}));
    // The step after 41 has to read what step 7 wrote. If it took a buffer that 41 was meant to
    // fill, the bytes would differ from those of the list without 41.
    EXPECT_EQ(with41, dibOf({1, 7, 10, 34}, nullptr));
}

TEST(ProcessingEngine, InterpolationModesAndScanFactorsTheEngineCannotRun) {
    CProcessingEngine engine;
    Mono source(32, 16, 14, 2, MakeMosaic(32, 16));
    // Filled with 3, so that untouched planes can be told from written ones.
    Planes out(32, 16, 14, 3);
    const DvcProcessParams rec = Record({1, 7}, 32, 16);
    // RunSteps works on the plan and the intermediate images this call leaves in the engine, so it
    // has to come first.
    ASSERT_EQ(engine.PrepareIntermediateImages(source.image, rec, nullptr, out.image, 0, 0, false), 0);
    // Above mode 14 the interpolation does nothing and succeeds.
    EXPECT_EQ(engine.RunSteps(source.image, out.image, 0, kMaxSteps, 15, 0), 0);
    EXPECT_EQ(out.p[0], std::vector<uint16_t>(32 * 16, 3));
    // An even option is no scan factor.
    EXPECT_EQ(engine.RunSteps(source.image, out.image, 0, kMaxSteps, 0, 4), 0);
}

// The binning interpolation of a frame read out with `factor` rows binned,
// run through the facade's binning stage as the camera core sets it up.
Planes BinningInterpolation(std::vector<uint16_t> mosaic, int width, int height, int phase, int factor,
                            int outWidth) {
    // Declared before the stage, which receives the bare pointer, so the facade is destroyed after
    // it.
    std::unique_ptr<PavetInterpolationsInterface> f = ConfiguredFacade(0x101);
    Planes out(outWidth, height, 14);
    DPAP_Binning stage(f.get());
    const int prm[6] = {factor, 0, 1, 1, 2, 1};
    // The factor is the first of the six words and changes from case to case; the others are the
    // same for all.
    std::copy(prm, prm + 6, stage.binningPrm);
    EXPECT_EQ(stage.Interpolate(width, height, phase, mosaic.data(), outWidth, height, out.p[0].data(),
                                out.p[1].data(), out.p[2].data()),
              0);
    return out;
}

TEST(ProcessingEngine, ScanFactorRunsTheBinningInterpolationOnTheRegion) {
    // A wider output than the result: its rows keep their stride and the
    // columns beyond the result stay as they were.
    constexpr int kWide = 40, kRows = 24, kOutWidth = 40;
    struct Case {
        int factor, phase, code, x, y, width;
    };
    const Case cases[] = {
        {3, 2, 7, 0, 0, 40},  // 40 / 3 = 13 columns, rounded down to 12
        {5, 1, 8, 0, 0, 40},  // codes 8, 30 and 31 take the same path
        {7, 4, 30, 0, 0, 40},
        {3, 3, 31, 4, 0, 30},  // a window of the frame
        {5, 2, 7, 2, 1, 30},   // an odd top row swaps the phase (2 -> 3)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", phase " << c.phase << ", code " << c.code);
        const std::vector<uint16_t> mosaic = MakeMosaic(kWide, kRows);
        // The window reaches from its top row to the end of the frame, so a top row of 1 leaves 23
        // rows.
        const int h = kRows - c.y;
        // The window is copied into a packed frame of its own. The reference stage then needs no
        // offset or stride, while the engine has to find the same samples inside the larger
        // source.
        std::vector<uint16_t> window(std::size_t(c.width) * std::size_t(h));
        for (int row = 0; row < h; ++row)
            std::copy_n(&mosaic[std::size_t(c.y + row) * kWide + std::size_t(c.x)], c.width,
                        &window[std::size_t(row) * std::size_t(c.width)]);
        // Whole groups of columns, then rounded down to an even number: 30 / 3 = 10 stays, 40 / 7
        // = 5 becomes 4.
        const int expectedWidth = (c.width / c.factor) & ~1;
        // Starting one row lower exchanges the rows of the Bayer cell, which pairs phase 2 with 3
        // and 1 with 4. The left edges used here are even and leave the phase alone.
        const int phase = (c.y & 1) != 0 ? 5 - c.phase : c.phase;
        const Planes expected = BinningInterpolation(window, c.width, h, phase, c.factor, expectedWidth);

        CProcessingEngine engine;
        Mono source(kWide, kRows, 14, c.phase, mosaic);
        Planes out(kOutWidth, kRows, 14, 7);
        // The interpolation reads the source itself, so the window is the
        // source's.
        DvcProcessParams rec = Record({c.code}, c.width, h);
        rec.regionLeft = c.x;
        rec.regionTop = c.y;
        ASSERT_EQ(engine.PrepareIntermediateImages(source.image, rec, nullptr, out.image, 0, 0, false), 0);
        ASSERT_EQ(engine.RunSteps(source.image, out.image, 0, kMaxSteps, 0, c.factor), 0);
        for (int p = 0; p < 3; ++p)
            for (int row = 0; row < kRows; ++row)
                for (int col = 0; col < kOutWidth; ++col) {
                    // The two sides have different strides: the reference is packed to
                    // expectedWidth, the output keeps kOutWidth. Beyond the result the filler 7
                    // must still stand.
                    const uint16_t want = (row < h && col < expectedWidth)
                                              ? expected.p[p][std::size_t(row) * std::size_t(expectedWidth) +
                                                              std::size_t(col)]
                                              : uint16_t(7);
                    ASSERT_EQ(out.p[p][std::size_t(row) * kOutWidth + std::size_t(col)], want)
                        << "plane " << p << " row " << row << " column " << col;
                }
        EXPECT_EQ(out.image.interpolated, 1);
        // The engine's region words are back as they were.
        EXPECT_EQ(engine.Plan().record.regionWidth, c.width);
    }
    // A factor that leaves less than two columns has no output; nothing is
    // written.
    CProcessingEngine engine;
    Mono source(kWide, kRows, 14, 2, MakeMosaic(kWide, kRows));
    Planes out(kOutWidth, kRows, 14, 7);
    // 20 / 15 = 1 column, which rounds down to 0.
    DvcProcessParams rec = Record({7}, 20, kRows);
    ASSERT_EQ(engine.PrepareIntermediateImages(source.image, rec, nullptr, out.image, 0, 0, false), 0);
    EXPECT_EQ(engine.RunSteps(source.image, out.image, 0, kMaxSteps, 0, 15), 2);
    EXPECT_EQ(out.p[1], std::vector<uint16_t>(std::size_t(kOutWidth) * kRows, 7));
}

TEST(ProcessingEngine, FrameIntakeTakesTheCamerasKernelOffsetsAndReadoutBinning) {
    const std::vector<uint16_t> frame = {10, 20, 30, 40, 50, 60, 70, 80};  // 4 x 2
    {
        CProcessingEngine engine;
        Mono like(4, 2, 12, 2);
        Mono out(4, 2, 12, 2);
        DvcProcessParams rec = Record({1}, 4, 2);
        // The offset is added before the gain: 10 becomes 2 * (10 + 5) = 30. The other order would
        // give 25.
        for (double& f : rec.rawFactors) f = 2.0;
        ASSERT_EQ(engine.PrepareIntermediateImages(like.image, rec, nullptr, out.image, 0, 0, false), 0);
        const int32_t offsets[4] = {5, 5, 5, 5};
        engine.SetKernelParameters(offsets);
        EXPECT_EQ(engine.KernelParameters()[3], 5);
        ASSERT_EQ(engine.ProcessFrame(2, frame.data(), 0, 0, 4, 2, 12, 12, 1, 1, out.image, 0, false), 0);
        for (std::size_t i = 0; i < frame.size(); ++i) EXPECT_EQ(out.samples[i], 2 * (frame[i] + 5)) << i;
    }
    // A gain of 2.0 in map rows 0 to 3, 1.0 below: a frame at sensor row 4
    // of a readout that bins two rows lies at map row 2.
    std::vector<uint16_t> gain(4 * 8, 4096);
    // Gains are in units of 1 / 4096, so 8192 doubles a sample. The 16 entries are the four upper
    // rows of the map, which is 4 wide.
    std::fill(gain.begin(), gain.begin() + 16, uint16_t(8192));
    ShadingDescriptor shading{};
    shading.gainMap = gain.data();
    shading.mapWidth = 4;
    shading.mapHeight = 8;
    shading.shadingMode = 1;
    CProcessingEngine engine;
    Mono like(4, 2, 12, 2);
    DvcProcessParams rec = Record({3}, 4, 2);
    rec.stepData[kDataShading] = &shading;
    Mono out(4, 2, 12, 2);
    ASSERT_EQ(engine.PrepareIntermediateImages(like.image, rec, nullptr, out.image, 0, 0, false), 0);
    // The unbinned pass must come first, since SetBinning stays in force in the engine. Without it
    // the frame covers map rows 4 and 5, gain 1; with it 4 / 2 = 2, so rows 2 and 3 apply, gain 2.
    for (int binned : {0, 1}) {
        if (binned != 0) engine.SetBinning(1, 1, 2, 0, 0);
        ASSERT_EQ(engine.ProcessFrame(2, frame.data(), 0, 4, 4, 2, 12, 12, 1, 1, out.image, 0, false), 0);
        for (std::size_t i = 0; i < frame.size(); ++i)
            EXPECT_EQ(out.samples[i], (binned != 0 ? 2 : 1) * frame[i]) << "binned " << binned << ", " << i;
    }
}

TEST(ProcessingEngine, EmptyListCopiesTheSourceAndEightBitShiftsIt) {
    CProcessingEngine engine;
    std::vector<uint16_t> mosaic = MakeMosaic(16, 8);
    Mono source(16, 8, 14, 2, mosaic);
    Mono copy(16, 8, 14, 2);
    ASSERT_EQ(engine.ProcessImage(source.image, Record({}, 16, 8), nullptr, copy.image), 0);
    EXPECT_EQ(copy.samples, mosaic);

    // The 8-bit image uses the same 16-bit vector as storage, which is more than large enough; its
    // samples lie as packed bytes from the start.
    Mono eight(16, 8, 8, 2);
    ASSERT_EQ(engine.ProcessImage(source.image, Record({49}, 16, 8), nullptr, eight.image), 0);
    EXPECT_EQ(engine.Plan().record.steps[0], kStepEightBitPlane);
    EXPECT_EQ(eight.image.bitDepth, 8);
    const auto* bytes = reinterpret_cast<const uint8_t*>(eight.samples.data());
    // 14 - 8 = 6 bits are dropped, so 16383 becomes 255.
    for (std::size_t i = 0; i < mosaic.size(); ++i) ASSERT_EQ(bytes[i], mosaic[i] >> 6) << i;
}

TEST(ProcessingEngine, RegionWordsAreRestoredAfterAReducingRun) {
    CProcessingEngine engine;
    DvcProcessParams rec = Record({1, 7}, 64, 32);
    rec.outputBinning = 2;
    Mono source(64, 32, 14, 2, MakeMosaic(64, 32));
    // Output binning 2 halves both sides, so a 64 x 32 region needs a 32 x 16 destination.
    Planes out(32, 16, 14);
    ASSERT_EQ(engine.ProcessImage(source.image, rec, nullptr, out.image), 0);
    // The record in the plan has to show the full region again, or the next run on this engine
    // would start from the reduced one.
    const DvcProcessParams& after = engine.Plan().record;
    EXPECT_EQ(after.regionWidth, 64);
    EXPECT_EQ(after.regionHeight, 32);
    EXPECT_EQ(after.outputBinning, 2);
    // One pixel per 2 x 2 cell: the red of the first cell (phase 2: red at 0, 0).
    EXPECT_EQ(out.p[0][0], source.samples[0]);
    // Index 65 is row 1, column 1 of the 64 wide mosaic, the blue sample of the first cell at
    // phase 2.
    EXPECT_EQ(out.p[2][0], source.samples[65]);
}

TEST(ProcessingEngine, FailingStepIsReportedAndWhiteFactorBelowOneWritesNothing) {
    CProcessingEngine engine;
    DvcProcessParams rec = Record({1, 7, 10}, 32, 16);
    rec.furtherFactors[0] = 1.2;
    // One factor below 1 is enough to refuse the whole white step, even though the first lies
    // above 1.
    rec.furtherFactors[2] = 0.9;
    Mono source(32, 16, 14, 2, MakeMosaic(32, 16));
    // The interpolation writes into the destination and the white step
    // works there in place: it leaves the interpolated planes as they are.
    Planes out(32, 16, 14, 777), interpolated(32, 16, 14);
    ASSERT_EQ(engine.ProcessImage(source.image, Record({1, 7}, 32, 16), nullptr, interpolated.image), 0);
    EXPECT_EQ(engine.ProcessImage(source.image, rec, nullptr, out.image), 2);
    // Equal planes show two things: the filler 777 is gone, so the interpolation ran, and no gain
    // was applied, not even the valid 1.2 of the first plane.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(out.p[p], interpolated.p[p]);

    // A shading map lower than the frame.
    std::vector<uint16_t> gain(32 * 8, 4096);
    ShadingDescriptor shading{};
    shading.gainMap = gain.data();
    shading.mapWidth = 32;
    // 8 map rows against 16 rows in the frame.
    shading.mapHeight = 8;
    DvcProcessParams shaded = Record({3}, 32, 16);
    shaded.stepData[kDataShading] = &shading;
    Mono raw(32, 16, 14, 2);
    EXPECT_EQ(engine.ProcessImage(source.image, shaded, nullptr, raw.image), 2);
    // An unknown interpolation geometry is refused by planning.
    EXPECT_EQ(engine.ProcessImage(source.image, Record({7, 8}, 32, 16), nullptr, out.image), 2);
}

TEST(ProcessingEngine, ShadingAppliesTheGainMapIdenticallyInSlices) {
    std::vector<uint16_t> gain(std::size_t(kW) * kH), offset(gain.size());
    for (std::size_t i = 0; i < gain.size(); ++i) {
        // The gains run from 4096 to 4995, factors of 1.0 to about 1.22. From one row to the next
        // the value moves by 624 up or 276 down, so a slice that read the map from the wrong row
        // would not match the serial run.
        gain[i] = uint16_t(4096 + (i * 13) % 900);
        offset[i] = uint16_t(i % 7);
    }
    ShadingDescriptor shading{};
    shading.gainMap = gain.data();
    shading.offsetMap = reinterpret_cast<const int16_t*>(offset.data());
    shading.mapWidth = kW;
    shading.mapHeight = kH;
    shading.shadingMode = 1;
    DvcProcessParams rec = Record({3}, kW, kH);
    rec.stepData[kDataShading] = &shading;
    std::vector<uint16_t> mosaic = MakeMosaic(kW, kH);
    std::vector<uint16_t> serial;
    for (int threads : {1, 2, 8}) {
        CProcessingEngine engine;
        engine.DistributeThreadCount(threads);
        Mono source(kW, kH, 14, 2, mosaic);
        Mono out(kW, kH, 14, 2);
        ASSERT_EQ(engine.ProcessImage(source.image, rec, nullptr, out.image), 0);
        EXPECT_EQ(out.image.rawState, 1);
        if (serial.empty()) {
            serial = out.samples;
            // Spot check: clamp(o + (v * g) >> 12).
            const std::size_t i = std::size_t(kW) * 500 + 17;
            // At i = 24017 the gain is 4096 + 821 = 4917 and the offset 0, so a sample of 1000
            // would become (1000 * 4917) >> 12 = 1200.
            EXPECT_EQ(serial[i], std::min<int>(16383, offset[i] + ((mosaic[i] * gain[i]) >> 12)));
        } else {
            EXPECT_EQ(out.samples, serial) << threads;
        }
    }
}

TEST(ProcessingEngine, AveragingAnswers53UntilItsFrameLimit) {
    struct Case {
        int limit;
        std::vector<int> results;
    };
    // With limit 4 the first three frames answer 53 and the fourth 0, as do later ones. Limits of
    // 1 and -1 both behave like 2: the first frame is answered with 53 in any case.
    for (const Case& c : {Case{4, {53, 53, 53, 0, 0}}, Case{-1, {53, 0, 0}}, Case{1, {53, 0}}}) {
        CProcessingEngine engine;
        Mono source(32, 16, 14, 2, MakeMosaic(32, 16));
        Planes out(32, 16, 14);
        ASSERT_EQ(engine.PrepareIntermediateImages(source.image, Record({1, 7}, 32, 16), nullptr, out.image, 0, 0,
                                                   false),
                  0);
        ASSERT_NE(engine.RawIntermediateA().data, nullptr);
        AveragingRecord avg{{0, 0, 0, 0, 0, 0, 0}, c.limit};
        // Counting starts here, after the preparation. The calls below then share one plan, one
        // record and the running count, so their order matters.
        engine.ResetFrameCount();
        for (std::size_t f = 0; f < c.results.size(); ++f)
            EXPECT_EQ(engine.ProcessSteps(source.image, out.image, 0, 0, &avg), c.results[f])
                << "limit " << c.limit << " frame " << f + 1;
    }
}

TEST(ProcessingEngine, DefectStepOnACorrectedImageWritesNothingAndPlacesTheWindow) {
    CProcessingEngine engine;
    // A map of one point defect on a 64 x 64 sensor.
    CBlemishPixel2 map(100);
    map.rows = 64;
    map.columns = 64;
    // The map does not keep its own count here: the return value of the add call has to be stored
    // in pointCount.
    map.pointCount = map.points->AddPunktDefekt(20, 30);
    // Called without a buffer, the writer returns the needed number of words as a negative value;
    // the second call returns the number written.
    const int words = -map.WriteToBuffer(0, nullptr);
    ASSERT_GT(words, 0);
    std::vector<uint16_t> buffer(static_cast<std::size_t>(words));
    ASSERT_EQ(map.WriteToBuffer(words, buffer.data()), words);
    // The descriptor takes its length in bytes, hence two per word, and refers to the buffer
    // without owning it.
    DefectListDescriptor list{int32_t(words * 2), buffer.data()};

    Mono source(32, 16, 14, 2, MakeMosaic(32, 16));
    Mono out(32, 16, 14, 2, std::vector<uint16_t>(32 * 16, 5));
    // The flag on the source decides: set, the call succeeds and leaves the destination alone,
    // which the filler 5 shows. A caller that needs the samples there has to copy them.
    source.image.defectsCorrected = 1;
    EXPECT_EQ(engine.CorrectDefects(source.image, 0, &list, out.image, 0, 0), 0);
    EXPECT_EQ(out.samples, std::vector<uint16_t>(32 * 16, 5));

    source.image.defectsCorrected = 0;
    ASSERT_EQ(engine.CorrectDefects(source.image, 0, &list, out.image, 12, 24), 0);
    // The step sets the flag on the source image, so a second call with the same image would skip
    // the work. It is cleared by hand before the next try below.
    EXPECT_EQ(source.image.defectsCorrected, 1);
    int ints[64] = {}, len = 0, dlen = 0;
    double doubles[64] = {};
    // The lengths are asked for first, so that the two entries read below are known to exist.
    engine.Facade()->GetParameterLen(501, len, dlen);
    ASSERT_GE(len, 2);
    engine.Facade()->GetParameter(501, ints, doubles);
    EXPECT_EQ(ints[0], 12) << "the window's y";
    EXPECT_EQ(ints[1], 24) << "the window's x";

    // A word buffer that is no map: 2, nothing written.
    std::vector<uint16_t> junk(4, 0xFFFF);
    DefectListDescriptor bad{8, junk.data()};
    source.image.defectsCorrected = 0;
    Mono untouched(32, 16, 14, 2, std::vector<uint16_t>(32 * 16, 9));
    EXPECT_EQ(engine.CorrectDefects(source.image, 0, &bad, untouched.image, 0, 0), 2);
    EXPECT_EQ(untouched.samples, std::vector<uint16_t>(32 * 16, 9));
}

TEST(ProcessingEngine, MatrixOnThreePlanesRunsOnTheDestinationCopy) {
    CProcessingEngine engine;
    Planes source(8, 4, 12), out(8, 4, 12, 1);
    // The planes hold 100 to 131, 200 to 231 and 300 to 331. The ranges do not overlap, so a
    // mixed-up plane cannot pass by chance.
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = 0; i < source.p[p].size(); ++i) source.p[p][i] = uint16_t(100 * (p + 1) + i);
    // Exchanges the first and the third plane. Run in place, the step must read all three samples
    // of a pixel before it writes one; otherwise the third plane would get back its own values.
    ColourMatrixBlock swap{{0, 0, 1, 0, 1, 0, 1, 0, 0}};
    DvcProcessParams rec = Record({15}, 8, 4);
    rec.stepData[kDataColourMatrix] = &swap;
    ASSERT_EQ(engine.ProcessImage(source.image, rec, nullptr, out.image), 0);
    EXPECT_EQ(engine.Plan().buffers[0], kBufDestination);
    EXPECT_EQ(out.p[0], source.p[2]);
    EXPECT_EQ(out.p[2], source.p[0]);
    EXPECT_EQ(source.p[0][0], 100) << "the source is only read";
}

TEST(ProcessingEngine, ImageInfoFollowsTheListsOutput) {
    CProcessingEngine engine;
    Mono raw(64, 32, 14, 2);
    DvcImageInfo info{};
    ASSERT_EQ(engine.GetImageInfo(raw.image, Record({1, 5}, 64, 32), info), 0);
    EXPECT_EQ(info.format, DVC_FORMAT_SINGLE_PLANE);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.bytesPerSample, 2);
    DvcProcessParams binned = Record({1, 7, 49}, 64, 32);
    // Both effects have to show in the answer: the binning halves 64 x 32 to 32 x 16, and step 49
    // brings the depth down to 8 bits.
    binned.outputBinning = 2;
    ASSERT_EQ(engine.GetImageInfo(raw.image, binned, info), 0);
    EXPECT_EQ(info.format, DVC_FORMAT_PLANES);
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 16);
    EXPECT_EQ(info.bitDepth, 8);
    // A region of 80 columns does not fit the 64 wide image.
    EXPECT_EQ(engine.GetImageInfo(raw.image, Record({1, 7}, 80, 32), info), 2);
}

TEST(CropImageInPlace, MovesTheBinnedRegionToTheStart) {
    std::vector<uint16_t> data(8 * 6);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint16_t(i);
    Mono m(8, 6, 14, 2, data);
    // A binning of 0 is refused before it can divide, and the next call is refused because 6 + 4 =
    // 10 exceeds the 8 columns. Both must leave the image alone, since the calls after them use it
    // again.
    EXPECT_EQ(CropImageInPlace(m.image, 2, 2, 4, 2, 0, 1, 1), 2);
    EXPECT_EQ(CropImageInPlace(m.image, 6, 2, 4, 2, 1, 1, 1), 2);
    EXPECT_EQ(CropImageInPlace(m.image, 0, 0, 8, 6, 1, 1, 1), 0);
    EXPECT_EQ(m.image.width, 8);
    // x 5 / 1 rounds down to 4, y 3 to 2.
    ASSERT_EQ(CropImageInPlace(m.image, 5, 3, 4, 2, 1, 1, 1), 0);
    EXPECT_EQ(m.image.width, 4);
    EXPECT_EQ(m.image.height, 2);
    EXPECT_EQ(m.samples[0], 2 * 8 + 4);
    // The second row follows directly after the first: the rows are packed to the new width of 4,
    // so index 4 holds the old row 3, column 4.
    EXPECT_EQ(m.samples[4], 3 * 8 + 4);
}

} // namespace

TEST(ProcessingEngine, FacadeMaximumFollowsTheSourceDepthAndIsRestoredAfterAForeignWrite) {
    CProcessingEngine engine;
    engine.DistributeThreadCount(1);
    PavetInterpolationsInterface* facade = engine.Facade();
    ASSERT_NE(facade, nullptr);
    // The engine is captured by reference, so all calls meet the state left by the one before;
    // source and output are new each time.
    auto process = [&](int bits) {
        Mono source(kW, 40, bits, 2, MakeMosaic(kW, 40, bits));
        Planes out(kW, 40, bits);
        return engine.ProcessImage(source.image, Record({7}, kW, 40), nullptr, out.image);
    };
    ASSERT_EQ(process(12), 0);
    EXPECT_EQ(FacadeBlockInt(facade, PVI_ID_MAXGRAUWERT, 0), 4095);
    // A second frame of the same depth must keep the maximum at 2^12 - 1 = 4095.
    ASSERT_EQ(process(12), 0);
    EXPECT_EQ(FacadeBlockInt(facade, PVI_ID_MAXGRAUWERT, 0), 4095);
    // A write through the facade's own blocks between two frames.
    ASSERT_EQ(SetFacadeBlockInt(facade, PVI_ID_MAXGRAUWERT, 0, 100), 0);
    // The depth is the same as in the last frame, so an engine that wrote the maximum just on a
    // change of depth would leave the 100 in place.
    ASSERT_EQ(process(12), 0);
    EXPECT_EQ(FacadeBlockInt(facade, PVI_ID_MAXGRAUWERT, 0), 4095);
    ASSERT_EQ(process(14), 0);
    EXPECT_EQ(FacadeBlockInt(facade, PVI_ID_MAXGRAUWERT, 0), 16383);
}
