// The scanner calibration of the simulated VXC410 (a checkerboard the
// sensor shift moves) stopping within its limits, at its step count or at
// the callback's word; and the descending mark of the client's DIB tables,
// which turns the continuous exposure control round on "DIB " frames.
#include "Cam1394Scan.h"
#include "CamFeatures.h"
#include "FeatureFixture.h"
#include "base/Clock.h"
#include "wait/RealTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <vector>

namespace {

using namespace featuretest;

class ScannerOverSim : public FeatureFixture {
protected:
    // The scanner of the open camera over a checkerboard the sensor shift
    // moves; null if the camera does not scan. The host writes each shot's
    // position from the built-in table (its flag 2) into the shot's frame
    // configuration: the camera moves the sensor a pixel per shot, up and to
    // the left.
    ucx::ScanIF* checkerScanner() {
        sim_->setCheckerScene(32);
        sim_->setSensorShift(true);
        auto* scan = dynamic_cast<ucx::Cam1394Scan*>(cam_);
        return scan ? scan->GetScanIF() : nullptr;
    }
    // A scan of 4 shots with the checkerboard at its levels; eight periods
    // at the sensor's centre are enough to measure.
    UcxAcquisParams centreScan() const {
        UcxAcquisParams pars = pars_;
        pars.mode = 7;
        pars.stdTicks = fw1394::SimVxc410::kReferenceExposure;
        pars.rcsensorBounds[0] = 680 - 128;
        pars.rcsensorBounds[1] = 512 - 128;
        pars.rcsensorBounds[2] = 680 + 128;
        pars.rcsensorBounds[3] = 512 + 128;
        return pars;
    }
};

// Real-time bound of a wait for something the test is sure to see: only a
// broken build gets near it.
constexpr uint32_t kGenerousMs = 120000;

struct CalibrationLog {
    struct Call {
        int32_t step, steps;
        double first, second;
    };
    std::vector<Call> calls;
    int32_t stopAt = 0;   // answer nonzero at this step
    static int32_t UCX_CALL Proc(int32_t step, int32_t steps, double first, double second, uintptr_t user) {
        auto* self = reinterpret_cast<CalibrationLog*>(user);
        self->calls.push_back({step, steps, first, second});
        return step == self->stopAt ? 1 : 0;
    }
};

TEST_F(ScannerOverSim, CalibrationStopsWithinItsLimits) {
    open();
    if (HasFatalFailure()) return;
    ucx::ScanIF* scanner = checkerScanner();
    ASSERT_NE(scanner, nullptr) << "the VXC410 is a scanning camera";
    UcxAcquisParams pars = centreScan();

    struct Case {
        const char* name;
        double limit;
        int32_t stopAt;
        size_t steps;   // steps run of the 2 allowed
        int32_t answer;   // positions off the grid are never a success
    } cases[] = {
        {"limits the first step meets", 0.3, 0, 1, UCX_OK},
        {"limits no step meets", 0, 0, 2, UCX_ERR_SCAN_CALIB_IMAGE},
        {"callback ends it", 0, 1, 1, UCX_ERR_SCAN_CALIB_IMAGE},
    };
    // The calibration's waits for its shots run on a test clock nobody
    // moves: however long the machine takes for a shot, no step runs out.
    pfbase::ManualClock clock(1000);
    pfbase::ScopedClockWaits follow(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearPauses();
        UcxScannerCalibSet set{};
        set.steps = 2;
        set.startPositions = 0;   // the built-in positions
        set.firstLimit = c.limit;
        set.secondLimit = c.limit;
        CalibrationLog log;
        log.stopAt = c.stopAt;
        const size_t parksBefore = sim_->scannerMoves().size();
        sim_->setScannerPosition(10, 20);
        ASSERT_EQ(scanner->CalibrateScanner(&pars, &set, &CalibrationLog::Proc, reinterpret_cast<uintptr_t>(&log)),
                  c.answer);
        ASSERT_EQ(log.calls.size(), c.steps);
        for (size_t i = 0; i < log.calls.size(); ++i) {
            EXPECT_EQ(log.calls[i].step, int32_t(i) + 1);
            EXPECT_EQ(log.calls[i].steps, 2);
            // The shots lie close to the nominal grid, but never exactly on it.
            EXPECT_GT(log.calls[i].first, 0.0);
            EXPECT_LT(log.calls[i].first, 0.3);
            EXPECT_GT(log.calls[i].second, 0.0);
            EXPECT_LT(log.calls[i].second, 0.3);
        }
        // The set holds the last step's deviations and measured positions.
        EXPECT_EQ(set.firstResult, log.calls.back().first);
        EXPECT_EQ(set.secondResult, log.calls.back().second);
        // The steps start from the park position.
        const std::vector<std::pair<uint8_t, uint8_t>> moves = sim_->scannerMoves();
        size_t parks = 0;
        for (size_t i = parksBefore; i < moves.size(); ++i) parks += moves[i] == std::make_pair(uint8_t(255), uint8_t(255));
        EXPECT_GE(parks, 1u);
        // The scanner stays where the last shot's scanner line moved it: the
        // table's last position after a step with the table's positions.
        const std::vector<fw1394::SimVxc410::FiredLines> fired = sim_->firedLines();
        ASSERT_FALSE(fired.empty());
        EXPECT_EQ(fired.back().configuration, 3);
        EXPECT_EQ(sim_->scannerPosition(), fired.back().sensor);
        if (c.steps == 1) {
            EXPECT_EQ(sim_->scannerPosition(), std::make_pair(uint8_t(136), uint8_t(136)));
        }
        // Each step lets the parked scanner settle for 200 ms before its shots.
        const std::vector<uint32_t> paused = pauses();
        EXPECT_EQ(size_t(std::count(paused.begin(), paused.end(), 200u)), c.steps);
    }
    EXPECT_EQ(pfbase::GetTickCount64(), 1000);

    // A shot that stops half way: the step gives up when its limit has
    // passed on the test clock, 10 s and a hundredth of the exposure ticks
    // per shot, and never calls back.
    {
        UcxScannerCalibSet set{};
        set.steps = 2;
        CalibrationLog log;
        const int64_t deadline = pfbase::GetTickCount64() + 10000 + 4 * (pars.stdTicks / 100);
        sim_->stallAt(1, 5);
        auto run = std::async(std::launch::async, [&] {
            return scanner->CalibrateScanner(&pars, &set, &CalibrationLog::Proc, reinterpret_cast<uintptr_t>(&log));
        });
        ASSERT_TRUE(testwait::Until([&] { return sim_->waitStalled(0); }, "the camera to stall"));
        ASSERT_TRUE(pfbase::WaitForClockWaitEndingAt(deadline, kGenerousMs));
        clock.advanceMillis(deadline - 1 - pfbase::GetTickCount64());
        int64_t earliest = 0;
        EXPECT_GE(pfbase::BlockedClockWaits(&earliest), 1);
        EXPECT_EQ(earliest, deadline);
        clock.advanceMillis(1);
        EXPECT_EQ(run.get(), UCX_ERR_SCAN_CALIB_IMAGE);
        EXPECT_TRUE(log.calls.empty());
    }
    // A single-shot mode is no calibration.
    UcxScannerCalibSet set{};
    set.steps = 3;
    UcxAcquisParams single = pars_;
    single.mode = 1;
    CalibrationLog log;
    EXPECT_EQ(scanner->CalibrateScanner(&single, &set, &CalibrationLog::Proc, reinterpret_cast<uintptr_t>(&log)),
              UCX_ERR_PARAMETER);
    EXPECT_TRUE(log.calls.empty());
}

// A calibration right after a grab: the grab's finished run is stopped
// when the first step's scan starts, and that step still measures its
// shots (the step's wait runs on the real clock here: a step deaf to its
// frames gives up after 10 s and the calibration answers 9).
TEST_F(ScannerOverSim, CalibrationAfterAGrabMeasuresItsFirstStep) {
    open();
    if (HasFatalFailure()) return;
    ucx::ScanIF* scanner = checkerScanner();
    ASSERT_NE(scanner, nullptr);
    UcxAcquisParams single = pars_;
    single.mode = 1;
    Delivery grabbed;
    ASSERT_TRUE(GrabOne(single, grabbed));
    UcxAcquisParams pars = centreScan();
    UcxScannerCalibSet set{};
    set.steps = 2;
    set.firstLimit = set.secondLimit = 0.3;
    CalibrationLog log;
    EXPECT_EQ(scanner->CalibrateScanner(&pars, &set, &CalibrationLog::Proc, reinterpret_cast<uintptr_t>(&log)), UCX_OK);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_GT(log.calls[0].first, 0.0);
    EXPECT_LT(log.calls[0].first, 0.3);
}

class DibTablesOverSim : public FeatureFixture {};

uint32_t g_proposal = 0;
int g_proposals = 0;
void UCX_CALL OnProposal(uint32_t us, uintptr_t) {
    g_proposal = us;
    ++g_proposals;
}

TEST_F(DibTablesOverSim, DescendingMarkTurnsTheExposureControlRound) {
    open();
    if (HasFatalFailure()) return;
    ucx::LutIF* luts = cam_->GetLutIF();
    ASSERT_NE(luts, nullptr);
    std::vector<uint8_t> up(16384), down(16384), level(16384, 77);
    for (size_t i = 0; i < up.size(); ++i) {
        up[i] = uint8_t(i >> 6);
        down[i] = uint8_t(255 - (i >> 6));
    }
    // A DIB preview frame of a quarter of full scale, taken at 1000 ticks.
    constexpr int32_t kW = 16, kH = 8;
    std::vector<uint8_t> dib(size_t((3 * kW + 3) & ~3) * kH, 64);
    DvcImage frame{};
    frame.data = dib.data();
    frame.format = DVC_FORMAT_DIB;
    frame.width = kW;
    frame.height = kH;
    frame.bitDepth = 8;
    frame.exposureTicks = 1000;
    UcxExpCtrl control{};
    control.bActive = 1;
    control.targetbrightness = 0.5;
    control.roi[2] = kW;
    control.roi[3] = kH;
    control.pExpCallback = &OnProposal;
    ASSERT_EQ(cam_->GetAutoExposureIF()->ActivateExposureControl(&control, 0), UCX_OK);
    const double offset = ucx::ExposureTickOffset(cam_->CameraType());
    const double x = 64 / 255.0;
    // Without the mark a dark frame asks for more light (at most 1.5 times);
    // with it, a descending table shows the frame brighter than it is and
    // the control asks for less.
    const uint32_t longer = uint32_t(std::floor((1000 + offset) * 1.5));
    const uint32_t shorter = uint32_t(std::floor((1000 + offset) * (x / 0.5) + 0.5));

    struct Case {
        const char* name;
        const uint8_t *mono, *red, *green, *blue;
        bool descending;
    } cases[] = {
        {"rising grey", up.data(), nullptr, nullptr, nullptr, false},
        {"falling grey", down.data(), nullptr, nullptr, nullptr, true},
        {"level grey counts as falling", level.data(), nullptr, nullptr, nullptr, true},
        {"falling green without grey", nullptr, up.data(), down.data(), up.data(), true},
        {"rising green without grey", nullptr, down.data(), up.data(), down.data(), false},
        {"grey decides over green", up.data(), down.data(), down.data(), down.data(), false},
        {"no tables", nullptr, nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(luts->SetDIBLuts(c.mono, c.red, c.green, c.blue, int32_t(up.size())), UCX_OK);
        EXPECT_EQ(cam_->DescendingLut(), c.descending);
        EXPECT_EQ(cam_->ClientLutSet(), c.mono || c.red || c.green || c.blue);
        g_proposals = 0;
        cam_->AutoExposureFeature().OnPreview(frame);
        ASSERT_EQ(g_proposals, 1);
        // In microseconds of the camera's delivery mode.
        EXPECT_EQ(g_proposal, uint32_t(cam_->TicksToMicroSeconds(int32_t(c.descending ? shorter : longer), 0, 0)));
    }
}

} // namespace
