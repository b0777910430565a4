// Black and white shading blocks acquired with the camera object over the
// simulated VXC410 (a covered or lit scene, a colour cast), the brightness
// limits on both sides of each threshold at 14 bits, averaging, and the
// bounded waits: an abort ends a run with 29, a camera that sends nothing
// with 25.
#include "AcquisitionFixture.h"

#include "engine/ShadingCalibration.h"
#include "steps/StepCodes.h"
#include "kernels/ShadingBlocks.h"

#include <devcore/DvcCalibration.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace acqtest;
using namespace devcore;

namespace {

using Levels = std::array<uint16_t, 4>;

class Calibration : public AcquisitionFixture {
protected:
    void SetUp() override {
        AcquisitionFixture::SetUp();
        if (HasFatalFailure()) return;
        // A small sensor keeps the frames small; every run reads all of it.
        SensorGeometry g = camera_->sensor();
        g.width = kW;
        g.height = kH;
        g.altWidth = kW;
        g.altHeight = kH;
        camera_->SetSensorGeometry(g);
        ASSERT_EQ(camera_->sensor().bitDepth, 14);
    }
    void TearDown() override {
        if (sim_) sim_->onFrameSent(nullptr);
        AcquisitionFixture::TearDown();
    }
    static DvcShadingParams Shading(int32_t exposure, int32_t frames = 1) {
        DvcShadingParams s{};
        s.acquisition = Acquisition(0, exposure);
        s.averageFrames = frames;
        return s;
    }
    std::vector<uint32_t> Block(int kind) {
        uint32_t size = 0;
        EXPECT_EQ(camera_->GetDataSize(kind, size), 0);
        std::vector<uint32_t> b(size / 4 + 1, 0xA5A5A5A5u);
        b[0] = size;
        return b;
    }
    // A covered camera's black block at this exposure.
    std::vector<uint32_t> CoveredBlack(int32_t exposure) {
        sim_->setFlatScene({0, 0, 0, 0});
        std::vector<uint32_t> black = Block(1);
        EXPECT_EQ(camera_->calibration().AcquireBlackShading(Shading(exposure), nullptr, black.data()), 0);
        return black;
    }
    static const uint16_t* Samples(const std::vector<uint32_t>& block, bool white) {
        return reinterpret_cast<const uint16_t*>(block.data() + (white ? kWtData : kBkData));
    }
};

TEST_F(Calibration, CoveredSceneGivesACompleteBlackBlock) {
    sim_->setFlatScene({0, 0, 0, 0});
    std::vector<uint32_t> black = Block(1);
    const uint32_t size = black[0];
    ASSERT_EQ(camera_->calibration().AcquireBlackShading(Shading(1200), nullptr, black.data()), 0);
    EXPECT_EQ(black[kBkSize], size);
    EXPECT_EQ(black[kBkMagic], kBlackMagic);
    EXPECT_EQ(int(black[kBkWidth]), kW);
    EXPECT_EQ(int(black[kBkHeight]), kH);
    EXPECT_EQ(black[kBkBits], 14u);
    EXPECT_EQ(black[kBkExposure], 1200u);
    EXPECT_EQ(black[kBkLevel], fw1394::SimVxc410::kBlackLevel);
    EXPECT_EQ(black[kBkTwoExposures], 0u);
    EXPECT_EQ(uint64_t(black[kBkValueB]) << 32 | black[kBkValueA], camera_->GetCameraId());
    EXPECT_EQ(camera_->calibration().lastBlackLevel(), fw1394::SimVxc410::kBlackLevel);
    ShadingBlockView view;
    ASSERT_EQ(CheckBlackBlock(black.data(), view), 0);
    for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(view.samples[i], fw1394::SimVxc410::kBlackLevel) << i;
}

TEST_F(Calibration, BlackLevelLimitAtFourteenBits) {
    // 12 % of 2^14 - 2: a level of 1965 passes, 1966 is too bright; the
    // block is complete either way.
    struct Case {
        uint16_t scene;
        uint32_t level;
        int32_t status;
    };
    const Case cases[] = {{1709, 1965, 0}, {1710, 1966, DVC_BLACK_TOO_BRIGHT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        sim_->setFlatScene({c.scene, c.scene, c.scene, c.scene});
        std::vector<uint32_t> black = Block(1);
        EXPECT_EQ(camera_->calibration().AcquireBlackShading(Shading(1000), nullptr, black.data()), c.status);
        EXPECT_EQ(black[kBkLevel], c.level);
        EXPECT_EQ(black[kBkMagic], kBlackMagic);
        EXPECT_EQ(Samples(black, false)[kW * kH - 1], c.level);
    }
}

TEST_F(Calibration, WhiteLimitsAtFourteenBitsOverACoveredBlack) {
    // Black level 256: too dark at a channel level of 1638 - 256 = 1382 or
    // less, too bright at 16054 - 256 = 15798 or more; dark wins.
    const std::vector<uint32_t> black = CoveredBlack(1000);
    struct Case {
        Levels scene;
        int32_t status;
    };
    const Case cases[] = {
        {{1383, 1383, 1383, 1383}, 0},
        {{1382, 5000, 5000, 5000}, DVC_WHITE_TOO_DARK},
        {{5000, 5000, 1382, 5000}, DVC_WHITE_TOO_DARK},
        {{5000, 5000, 5000, 15797}, 0},
        {{5000, 15798, 5000, 5000}, DVC_WHITE_TOO_BRIGHT},
        {{1382, 5000, 5000, 15798}, DVC_WHITE_TOO_DARK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.scene));
        sim_->setFlatScene(c.scene);
        std::vector<uint32_t> white = Block(0);
        EXPECT_EQ(camera_->calibration().AcquireWhiteShading(0, Shading(1000), nullptr, black.data(), white.data()),
                  c.status);
        EXPECT_EQ(white[kWtMagic], kWhiteMagic);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(white[kWtLevels + k], c.scene[size_t(k)]) << k;
    }
}

TEST_F(Calibration, ColourCastGivesChannelFactorsAndFlatData) {
    const std::vector<uint32_t> black = CoveredBlack(1000);
    const Levels cast{4000, 8000, 8000, 2000};
    sim_->setFlatScene(cast);
    std::vector<uint32_t> white = Block(0);
    ASSERT_EQ(camera_->calibration().AcquireWhiteShading(0, Shading(1000), nullptr, black.data(), white.data()), 0);
    double factors[4];
    GetWhiteFactors(white.data(), factors);
    const double expected[4] = {2.0, 1.0, 1.0, 4.0};
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(factors[k], expected[k]) << k;
    // The data holds the white minus the black.
    const uint16_t* s = Samples(white, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(s[y * kW + x], cast[size_t(2 * y + x)]);
    EXPECT_EQ(white[kWtExposure], 1000u);
}

TEST_F(Calibration, TwoExposureBlackAndTheInterpolatedWhite) {
    sim_->setFlatScene({400, 400, 400, 400});
    std::vector<uint32_t> black = Block(1);
    ASSERT_EQ(camera_->calibration().AcquireBlackShading2(Shading(1000), nullptr, 500, black.data()), 0);
    EXPECT_EQ(black[kBkTwoExposures], 1u);
    EXPECT_EQ(black[kBkShortExposure], 500u);
    EXPECT_EQ(black[kBkShortLevel], 456u);
    EXPECT_EQ(black[kBkExposure], 1000u);
    EXPECT_EQ(black[kBkLevel], 656u);
    ShadingBlockView view;
    ASSERT_EQ(CheckBlackBlock(black.data(), view), 0);
    for (int x = 0; x < kW; ++x) ASSERT_EQ(view.columnMeans[x], 456) << x;
    EXPECT_EQ(view.samples[0], 656);

    // The white at 750 ticks: the black there is halfway, 556.
    sim_->setFlatScene({4000, 4000, 4000, 4000});
    std::vector<uint32_t> white = Block(0);
    DvcShadingParams s = Shading(750);
    ASSERT_EQ(camera_->calibration().AcquireWhiteShading(1, s, nullptr, black.data(), white.data()), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(white[kWtLevels + k], 3256u - 556u) << k;
    // Without interpolation the exposures must match.
    EXPECT_EQ(camera_->calibration().AcquireWhiteShading(0, s, nullptr, black.data(), white.data()), DVC_BAD_ARGUMENT);
}

TEST_F(Calibration, AveragesFramesWithRounding) {
    // Frames of 266, 267 and 267: the rounded mean 267, not the truncated 266.
    // The hook may still run for the last frame after the run returned: it
    // owns what it touches.
    const std::array<uint16_t, 4> scene{10, 11, 11, 99};
    auto sent = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<fw1394::SimVxc410> sim = sim_;
    sim_->setFlatScene({scene[0], scene[0], scene[0], scene[0]});
    sim_->onFrameSent([sent, sim, scene](uint32_t) {
        const size_t n = size_t(std::min(++*sent, 3));
        if (auto camera = sim.lock()) camera->setFlatScene({scene[n], scene[n], scene[n], scene[n]});
    });
    std::vector<uint32_t> black = Block(1);
    ASSERT_EQ(camera_->calibration().AcquireBlackShading(Shading(1000, 3), nullptr, black.data()), 0);
    ShadingBlockView view;
    ASSERT_EQ(CheckBlackBlock(black.data(), view), 0);
    for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(view.samples[i], 267) << i;
    EXPECT_EQ(black[kBkLevel], 267u);
}

TEST_F(Calibration, BlocksThatDoNotFitAreRefusedUntouched) {
    sim_->setFlatScene({0, 0, 0, 0});
    std::vector<uint32_t> black = Block(1);
    black[0] -= 1;
    const std::vector<uint32_t> before = black;
    EXPECT_EQ(camera_->calibration().AcquireBlackShading(Shading(1000), nullptr, black.data()), DVC_BAD_ARGUMENT);
    EXPECT_EQ(black, before);

    const std::vector<uint32_t> good = CoveredBlack(1000);
    std::vector<uint32_t> white = Block(0);
    white[0] -= 1;
    std::vector<uint32_t> whiteBefore = white;
    EXPECT_EQ(camera_->calibration().AcquireWhiteShading(0, Shading(1000), nullptr, good.data(), white.data()),
              DVC_BAD_ARGUMENT);
    EXPECT_EQ(white, whiteBefore);

    // A stored black block that was damaged: each fault alone is refused.
    white = Block(0);
    whiteBefore = white;
    const std::vector<std::pair<int, uint32_t>> damage = {
        {kBkMagic, 0x12345678u}, {kBkWidth, uint32_t(kW - 2)}, {kBkBits, 12u}, {kBkDataOffset, 31u}, {kBkSize, 64u}};
    for (const auto& d : damage) {
        SCOPED_TRACE(d.first);
        std::vector<uint32_t> bad = good;
        bad[size_t(d.first)] = d.second;
        EXPECT_EQ(camera_->calibration().AcquireWhiteShading(0, Shading(1000), nullptr, bad.data(), white.data()),
                  DVC_BAD_ARGUMENT);
        EXPECT_EQ(white, whiteBefore);
    }
    EXPECT_EQ(camera_->calibration().AcquireWhiteShading(0, Shading(1000), nullptr, nullptr, white.data()),
              DVC_BAD_ARGUMENT);
    EXPECT_EQ(camera_->calibration().AcquireWhiteShading(0, Shading(1000), nullptr, good.data(), nullptr),
              DVC_BAD_ARGUMENT);
}

TEST_F(Calibration, SilentCameraEndsTheRunWith25AndTheCameraWorksAfterIt) {
    camera_->calibration().SetWaitBase(300);
    sim_->setFlatScene({0, 0, 0, 0});
    sim_->stallAt(0, 0);
    std::vector<uint32_t> black = Block(1);
    EXPECT_EQ(camera_->calibration().AcquireBlackShading(Shading(1000), nullptr, black.data()),
              DVC_DATA_TRANSFER_FAILED);
    EXPECT_EQ(black[kBkMagic], kBlackMagic);   // the header is written, the data not usable
    EXPECT_EQ(camera_->calibration().AcquireBlackShading(Shading(1000), nullptr, black.data()), 0);
    EXPECT_EQ(black[kBkLevel], fw1394::SimVxc410::kBlackLevel);
}

TEST_F(Calibration, AbortDuringTheWaitEndsTheRunWith29) {
    // The wait could last a minute: only the abort ends it this soon.
    camera_->calibration().SetWaitBase(60000);
    sim_->setFlatScene({0, 0, 0, 0});
    sim_->stallAt(0, 0);
    std::thread aborter([&] {
        ASSERT_TRUE(sim_->waitStalled(10000));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (camera_->calibration().pendingCommand() != 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        camera_->AbortAcquisition();
    });
    std::vector<uint32_t> black = Block(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(camera_->calibration().AcquireBlackShading(Shading(1000), nullptr, black.data()), DVC_SHADING_ABORTED);
    aborter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(camera_->calibration().pendingCommand(), 0);
}

TEST_F(Calibration, AbortBetweenAveragedFramesEndsTheRunWith29) {
    // The abort lands while one of the later frames is started, awaited or
    // summed: each of them ends the run with 29.
    camera_->calibration().SetWaitBase(60000);
    const std::vector<uint32_t> covered = CoveredBlack(1000);
    sim_->setFlatScene({4000, 4000, 4000, 4000});
    auto sent = std::make_shared<std::atomic<int>>(0);
    sim_->onFrameSent([sent](uint32_t) { ++*sent; });
    std::thread aborter([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (*sent == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        camera_->AbortAcquisition();
    });
    std::vector<uint32_t> white = Block(0);
    EXPECT_EQ(camera_->calibration().AcquireWhiteShading(0, Shading(1000, 40), nullptr, covered.data(), white.data()),
              DVC_SHADING_ABORTED);
    aborter.join();
    EXPECT_LT(*sent, 40);
}

// A reference asked for while a live run goes on: the live run ends, and the
// reference takes its frame; its own start, which ends the live run, does
// not end the reference as aborted.
TEST_F(Calibration, AReferenceDuringALiveRunEndsTheLiveRunAndTakesItsFrame) {
    camera_->calibration().SetWaitBase(60000);
    sim_->setFlatScene({0, 0, 0, 0});
    pace();
    enginetest::Planes a(kW, kH, 14), b(kW, kH, 14);
    DvcImage* images[] = {&a.image, &b.image};
    ASSERT_EQ(camera_->StartImageAcquisition(Acquisition(1, 1000), Process({1, 7}), images, 2, &Recorder::Callback,
                                             rec_.user()),
              0);
    ASSERT_TRUE(rec_.waitFor(64, 2));
    stopPacing();
    std::vector<uint32_t> black = Block(1);
    EXPECT_EQ(camera_->calibration().AcquireBlackShading(Shading(1000), nullptr, black.data()), 0);
    EXPECT_EQ(black[kBkLevel], fw1394::SimVxc410::kBlackLevel);
    EXPECT_FALSE(camera_->onlineRunning());
}

// An abort that reaches a reference's frame wait just before the frame's
// own report ends the frame as aborted: the report that follows does not
// turn it into a success.
TEST(ReferenceFrameWait, AnAbortBeforeTheFramesReportEndsTheFrameAborted) {
    SensorGeometry sensor{};
    const uint32_t lo = 1, hi = 2;
    CSyntheticCamera* synthetic = nullptr;
    CReferenceCalibration reference(CReferenceCalibration::Camera{sensor, lo, hi, synthetic, nullptr});
    reference.SetWaitBase(60000);
    const bool abortedBefore = reference.PrepareFrameWait();
    ASSERT_FALSE(abortedBefore);
    std::atomic<int> woken{-1};
    std::thread waiter([&] { woken = int(reference.AwaitFrame(abortedBefore, 0)); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reference.pendingCommand() != 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(reference.pendingCommand(), 1);
    reference.Abort();
    reference.OnInternalReport(DVC_REPORT_FRAME_COMPLETE);
    waiter.join();
    EXPECT_EQ(woken.load(), int(CReferenceCalibration::FrameWait::kWoken));
    EXPECT_EQ(reference.FinishFrame(DVC_REPORT_FRAME_COMPLETE), DVC_SHADING_ABORTED);
    EXPECT_EQ(reference.pendingCommand(), 0);
}

struct PiezoProgress {
    std::mutex m;
    std::vector<std::array<int32_t, 3>> calls;
    int32_t stopAt = 0;   // the call (from 1) whose answer aborts; 0 none
    static int32_t DVC_CALL Call(int32_t phase, int32_t a, int32_t b, uintptr_t user) {
        auto* self = reinterpret_cast<PiezoProgress*>(user);
        std::lock_guard<std::mutex> g(self->m);
        self->calls.push_back({phase, a, b});
        return self->stopAt != 0 && int32_t(self->calls.size()) == self->stopAt ? 1 : 0;
    }
    std::vector<std::array<int32_t, 3>> phase(int32_t p) {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::array<int32_t, 3>> out;
        for (const auto& c : calls)
            if (c[0] == p) out.push_back(c);
        return out;
    }
};

class PiezoStep : public Calibration {
protected:
    // The measurement needs thousands of edge pixels: a larger sensor.
    static constexpr int kPW = 256;
    static constexpr int kPH = 192;
    void SetUp() override {
        Calibration::SetUp();
        if (HasFatalFailure()) return;
        SensorGeometry g = camera_->sensor();
        g.width = g.altWidth = kPW;
        g.height = g.altHeight = kPH;
        camera_->SetSensorGeometry(g);
    }
    static DvcScanParams ScanRecord(int32_t type, int32_t order) {
        DvcScanParams s{};
        s.scanType = type;
        s.exposureTicks = 1000;
        s.scanOrder = order;
        s.assemble = 1;   // the step delivers frame by frame all the same
        return s;
    }
};

TEST_F(PiezoStep, ShiftedScanIsMeasuredAgainstTheNominalGrid) {
    // A 2 x 2 scan whose frames show a soft checkerboard moved as the direction's
    // nominal grid says (one pixel per step): every measured position lies
    // close to its nominal one.
    struct Case {
        int32_t direction;
        int sx, sy;   // shift per column and per row, in pixels
    };
    for (const Case& c : {Case{1, 1, 1}, Case{3, -1, 1}}) {
        SCOPED_TRACE(c.direction);
        pace();
        sim_->setCheckerScene(32);
        sim_->setSensorShift(true);
        // Frame k's scanner line (line 4, linked to feature 50) moves the
        // sensor to its features 50 and 51 as the frame starts.
        for (int k = 0; k < 4; ++k) {
            sim_->setValue(k, 28, uint16_t(sim_->value(k, 28) | (1u << 4)));
            sim_->setValue(k, 50, uint16_t(int16_t(fw1394::SimVxc410::kRestPosition +
                                                   c.sx * (k % 2) * fw1394::SimVxc410::kPositionsPerPixel)));
            sim_->setValue(k, 51, uint16_t(int16_t(fw1394::SimVxc410::kRestPosition +
                                                   c.sy * (k / 2) * fw1394::SimVxc410::kPositionsPerPixel)));
        }
        PiezoProgress progress;
        DvcPiezoStepResult result{};
        result.unused = 0x5A5A5A5A;
        result.deviationX = result.deviationY = -1;
        ASSERT_EQ(camera_->PiezoCalibrationStep(ScanRecord(1, c.direction), Process({1, 7}, kPW, kPH), &result,
                                                &PiezoProgress::Call, reinterpret_cast<uintptr_t>(&progress)),
                  0);
        stopPacing();
        EXPECT_EQ(result.direction, c.direction);
        EXPECT_EQ(result.unused, 0x5A5A5A5A);
        EXPECT_GE(result.deviationX, 0.0);
        EXPECT_LT(result.deviationX, 0.3);
        EXPECT_GE(result.deviationY, 0.0);
        EXPECT_LT(result.deviationY, 0.3);
        // Phase 0 after every frame but the last: frames so far + 1 of 4.
        const auto scanCalls = progress.phase(0);
        ASSERT_EQ(scanCalls.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(scanCalls[size_t(i)][1], i + 2);
            EXPECT_EQ(scanCalls[size_t(i)][2], 4);
        }
        // The levelled frames keep the first frame's channel means.
        double sums[4] = {};
        int counts[4] = {};
        for (int y = 0; y < kPH; ++y)
            for (int x = 0; x < kPW; ++x) {
                const int k = 2 * (y & 1) + (x & 1);
                sums[k] += sim_->sceneSignal(x, y, 1000);
                ++counts[k];
            }
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(result.channelMeans[k], sums[k] / counts[k], 2.0) << k;
    }
}

TEST_F(PiezoStep, ProgressCallbackAbortsTheScan) {
    pace();
    PiezoProgress progress;
    progress.stopAt = 1;
    DvcPiezoStepResult result{};
    EXPECT_EQ(camera_->PiezoCalibrationStep(ScanRecord(1, 1), Process({1, 7}, kPW, kPH), &result, &PiezoProgress::Call,
                                            reinterpret_cast<uintptr_t>(&progress)),
              DVC_SCAN_STEP_ABORTED);
    EXPECT_EQ(progress.phase(0).size(), 1u);
    EXPECT_EQ(progress.phase(1).size(), 0u);
    // The camera takes the next run.
    sim_->setFlatScene({0, 0, 0, 0});
    std::vector<uint32_t> black = Block(1);
    EXPECT_EQ(camera_->calibration().AcquireBlackShading(Shading(1000), nullptr, black.data()), 0);
}

TEST_F(PiezoStep, ScansThatCannotBeMeasuredAreRefused) {
    DvcPiezoStepResult result{};
    struct Case {
        int32_t scanType;
        int32_t status;
    };
    // One frame fills no grid; a scan type outside 0..4 has no frames.
    for (const Case& c : {Case{0, DVC_BAD_ARGUMENT}, Case{5, DVC_BAD_ARGUMENT}, Case{-1, DVC_BAD_ARGUMENT}}) {
        SCOPED_TRACE(c.scanType);
        EXPECT_EQ(camera_->PiezoCalibrationStep(ScanRecord(c.scanType, 1), Process({1}), &result, nullptr, 0),
                  c.status);
    }
    EXPECT_EQ(camera_->PiezoCalibrationStep(ScanRecord(1, 1), Process({1}), nullptr, nullptr, 0), DVC_BAD_ARGUMENT);
}

} // namespace
