// The white-balance calibration of the camera object base, run on its AWB
// worker against the stand-in control core: a camera whose grabs deliver at
// once an image whose exposure ticks are the exposure asked for, and a scene
// that the stand-in judges by those ticks.
#include "CamBase.h"
#include "FakeCoreModules.h"
#include "UcxImpl.h"
#include "base/DebugOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ucx::CamBase;
using ucx::UcxImpl;

class AwbCam : public CamBase {
public:
    explicit AwbCam(UcxImpl* owner) : CamBase(0x00010001, 0x72B4D300, 24, owner) {
        type_ = 19;
        summary_.BitDepth = 14;
        summary_.SensorX = 4;
        summary_.SensorY = 2;
    }
    int32_t GetExposureTime() override { return int32_t(startUs); }
    int32_t SetExposureTime(uint32_t us) override {
        restored.push_back(us);
        return 0;
    }
    int32_t AbortAcquisition() override {
        ++aborts;
        running_ = 0;
        return 0;
    }
    // Delivers at once on the calling (AWB worker) thread, as the control
    // core's thread would later.
    int32_t Grab(UcxAcquisParams* pars, UcxImage*) override {
        grabs.push_back(exposure_.requestedMicroSeconds);
        modes.push_back(pars->mode);
        if (grabAnswer) return grabAnswer;
        running_ = 1;
        if (silent) return 0;
        UcxImage image{};
        image.channels = 3;
        image.dimX = 4;
        image.dimY = 2;
        image.pRed = plane;
        image.pGreen = plane;
        image.pBlue = plane;
        image.stdTicks = exposure_.requestedMicroSeconds;
        image.bitmask = 0x3FFF;
        image.colorMask = 2;
        pars->complProc(0, &image, pars->completionUser);
        return 0;
    }
    void SetState(int32_t state) { acquisitionState_ = state; }

    uint32_t startUs = 10000;
    int32_t grabAnswer = 0;
    bool silent = false;
    int aborts = 0;
    std::vector<uint32_t> grabs;
    std::vector<int32_t> modes;
    std::vector<uint32_t> restored;
    uint16_t plane[8] = {};
};

struct Report {
    int32_t step, max;
    double value;
    int32_t quality, result;
};
std::vector<Report> g_reports;
int32_t UCX_CALL OnStep(int32_t step, int32_t max, double* values, int32_t quality, int32_t result, void* context) {
    EXPECT_EQ(context, &g_reports);
    g_reports.push_back({step, max, values[0], quality, result});
    return 0;
}

// The stand-in core bound through an implementation object, without its
// trace window (Init2 binds and starts the core only).
class AwbFlows : public testing::Test {
protected:
    void SetUp() override {
        modules_.Load();
        fake_ = modules_.State();
        ASSERT_NE(fake_, nullptr);
        impl_ = std::make_unique<UcxImpl>("UcxFakeHost.dll");
        uint32_t bound = 0;
        impl_->Init2(nullptr, 0, 1, &bound);
        ASSERT_EQ(bound, 1u);
        g_reports.clear();
    }
    void TearDown() override {
        if (impl_) impl_->Exit();
        impl_.reset();
        modules_.Free();
    }
    // The exposures of a search, each within a microsecond of the expected.
    static void ExpectExposures(const std::vector<uint32_t>& got, const std::vector<double>& expected) {
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(double(got[i]), expected[i], 1.0) << "grab " << i;
    }

    FakeCoreModules modules_;
    FakeCoreState* fake_ = nullptr;
    std::unique_ptr<UcxImpl> impl_;
};

// Doubling while too dark; at the first reversal the step factor becomes
// 1.5, then 1.25, 1.125: 0.01, 0.02, 0.04, 0.08 (bright), 0.08 / 1.5, ...
TEST_F(AwbFlows, BrightCalibrationSearchesTheExposureIntoTheWindow) {
    fake_->awbWindow[0] = 70000;
    fake_->awbWindow[1] = 75000;
    AwbCam cam(impl_.get());
    ASSERT_EQ(cam.StartWorker(), UCX_OK);
    double values[3] = {};
    ASSERT_EQ(cam.AWBCalibrationBright(values), UCX_OK);
    EXPECT_EQ(values[0], 0.5);
    EXPECT_EQ(values[1], 0.75);
    EXPECT_EQ(values[2], 1.0);
    ExpectExposures(cam.grabs, {10000, 20000, 40000, 80000, 80000 / 1.5, 80000 / 1.5 * 1.25,
                                80000 / 1.5 * 1.25 * 1.25, 80000 / 1.5 * 1.25 * 1.25 / 1.125});
    EXPECT_EQ(fake_->awbBitDepth, 14);
    EXPECT_EQ(fake_->awbMatrix[0], 1.0);   // the variant's default matrix
    EXPECT_EQ(fake_->awbCalibrationValuesCalls, 0);   // only the measurement hands the triples over
    EXPECT_EQ(cam.modes.front(), 1);   // the type's default mode for the grabs
    EXPECT_EQ(cam.AwbGrabParams().rcsensorBounds[2], 4);
    EXPECT_EQ(cam.AwbGrabParams().bwhitebalance, 0);
    EXPECT_TRUE(cam.restored.empty());   // a light calibration keeps the last exposure
    EXPECT_EQ(cam.StopWorker(), UCX_OK);
}

// A scene too bright even at a microsecond: each of the three rounds ends at
// the limit; the answer is 45 and the triple is cleared.
TEST_F(AwbFlows, DarkCalibrationOfASceneTooBrightEndsAtTheLimit) {
    fake_->awbWindow[0] = 0;
    fake_->awbWindow[1] = 0;
    AwbCam cam(impl_.get());
    ASSERT_EQ(cam.StartWorker(), UCX_OK);
    double values[3] = {9, 9, 9};
    EXPECT_EQ(cam.AWBCalibrationDark(values), 45);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[2], 0.0);
    ASSERT_EQ(cam.grabs.size(), 17u);   // 10000 halved 14 times, then the limit, once per round
    EXPECT_EQ(cam.grabs[14], 1u);
    EXPECT_EQ(cam.grabs[16], 1u);
    EXPECT_EQ(cam.StopWorker(), UCX_OK);
}

// The measurement reports every step to its callback, the limit once per
// round, hands the calibration triples to the core and puts the exposure
// back after every evaluated step.
TEST_F(AwbFlows, MeasurementInADarkSceneReportsEachStepAndTheLimit) {
    fake_->awbWindow[0] = 4000000000u;
    AwbCam cam(impl_.get());
    const double bright[3] = {2, 3, 4}, dark[3] = {0.1, 0.2, 0.3};
    EXPECT_EQ(cam.SetAWBCalibration(bright, dark), UCX_OK);
    ASSERT_EQ(cam.StartWorker(), UCX_OK);
    ASSERT_EQ(cam.StartAWB(1000, &OnStep, &g_reports), UCX_OK);
    // A message that is no job, sent after the run: it returns once the
    // worker has served the run.
    cam.GetWorkerQueue()->Send(1);
    ASSERT_EQ(cam.StopWorker(), UCX_OK);
    EXPECT_EQ(fake_->awbCalibrationValuesCalls, 1);
    EXPECT_EQ(fake_->awbBright[1], 3.0);
    EXPECT_EQ(fake_->awbDark[2], 0.3);
    ASSERT_EQ(cam.grabs.size(), 12u);   // nine doublings, 3 s, and 3 s in each further round
    EXPECT_EQ(cam.grabs[9], 3000000u);
    EXPECT_EQ(cam.restored, std::vector<uint32_t>(12, 10000u));
    std::vector<int32_t> steps;
    for (const Report& r : g_reports) steps.push_back(r.result == 31 ? -r.step : r.step);
    const std::vector<int32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1000, 1, -1000, 1, -1000};
    EXPECT_EQ(steps, expected);
    for (const Report& r : g_reports) {
        if (r.result == 31) {
            EXPECT_EQ(r.max, 1000);
            EXPECT_EQ(r.value, 1.0);
            EXPECT_EQ(r.quality, 0);
        } else {
            EXPECT_EQ(r.result, 46);
            EXPECT_EQ(r.quality, 90);
        }
    }
}

// Refusals, and the faults that must not hang: no worker, a camera that never
// delivers, a grab that does not start, a core that refuses the settings.
TEST_F(AwbFlows, RefusalsAndCamerasThatDoNotDeliver) {
    AwbCam cam(impl_.get());
    double values[3] = {};
    EXPECT_EQ(cam.AWBCalibrationBright(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(cam.StartAWB(5, nullptr, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(cam.AWBCalibrationDark(values), UCX_ERR_NO_CAMERA);   // no worker: no wait without end
    EXPECT_EQ(cam.StartAWB(5, &OnStep, &g_reports), UCX_ERR_NO_CAMERA);
    ASSERT_EQ(cam.StartWorker(), UCX_OK);
    cam.SetState(1);
    EXPECT_EQ(cam.AWBCalibrationBright(values), UCX_ERR_CAMERA_BUSY);
    EXPECT_EQ(cam.StartAWB(5, &OnStep, &g_reports), UCX_ERR_CAMERA_BUSY);
    cam.SetState(0);

    cam.silent = true;   // each round waits its estimated time, aborts and ends
    values[0] = 7;
    EXPECT_EQ(cam.AWBCalibrationBright(values), UCX_ERR_NOT_STARTED);
    EXPECT_EQ(cam.aborts, 3);
    EXPECT_EQ(cam.grabs.size(), 3u);
    EXPECT_EQ(values[0], 0.0);

    cam.silent = false;
    cam.grabAnswer = UCX_ERR_NO_BANDWIDTH;
    cam.grabs.clear();
    EXPECT_EQ(cam.AWBCalibrationBright(values), UCX_ERR_NO_BANDWIDTH);
    EXPECT_EQ(cam.grabs.size(), 1u);

    cam.grabAnswer = 0;
    fake_->awbSetStatus = 1;
    cam.grabs.clear();
    EXPECT_EQ(cam.AWBCalibrationBright(values), UCX_ERR_PARAMETER);
    EXPECT_TRUE(cam.grabs.empty());
    EXPECT_EQ(cam.StopWorker(), UCX_OK);

    EXPECT_EQ(cam.RunAwbCalibration(0x41776256 + 5), 5);   // not a job: ignored
    EXPECT_EQ(ucx::AwbTypeCode(19), std::string("VXC410"));
    EXPECT_EQ(ucx::AwbTypeCode(42), std::string("UNK"));
}

// With the trace bits of the step reports (126) and of the debug images
// (125) set, a measurement step prints its callback's arguments and answer
// and writes its three planes as a debug image named after the camera type,
// the run, the kind and the step.
TEST_F(AwbFlows, MeasurementStepTracesAndDebugImage) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("ucx-awb-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    UcxTraceRecord bits{};
    bits.size = 44;
    bits.tag = UCX_TAG_100R;
    bits.traceOut[3] = (1u << 29) | (1u << 30);   // 125 and 126
    bits.traceIn[3] = 1u << 30;                   // 126
    ASSERT_EQ(impl_->Trace().SetTraceRecord(&bits), UCX_OK);
    {
        pfbase::DebugOutputCapture capture;
        AwbCam cam(impl_.get());
        cam.plane[0] = 0x1234;
        ASSERT_EQ(cam.StartWorker(), UCX_OK);
        ASSERT_EQ(cam.StartAWB(5, &OnStep, &g_reports), UCX_OK);
        cam.GetWorkerQueue()->Send(1);   // returns after the run
        ASSERT_EQ(cam.StopWorker(), UCX_OK);
        char context[40];
        std::snprintf(context, sizeof context, "%p", static_cast<void*>(&g_reports));
        const std::string expected = std::string("ucxAwbCB(step,maxsteps,awbValues[3],quality,result, pContext)\n") +
                                     "step=1,maxsteps=5\n" + "awbValues:  0.500, 0.750, 1.000\n" +
                                     "quality=90,result=0,pContext=" + context + "\n" +
                                     "--------------------------------\n" + "ucxCompletionProc(step=1,...) : 0\n";
        EXPECT_NE(capture.text().find(expected), std::string::npos) << capture.text();
    }
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(folder)) images.push_back(entry.path().filename());
    fs::current_path(before);
    ASSERT_EQ(images.size(), 1u);
    const std::string name = images[0].string();
    EXPECT_EQ(name.rfind("VXC410_AWBImg_", 0), 0u) << name;
    EXPECT_NE(name.find("Values_1.bia"), std::string::npos) << name;
    // 32 bytes of header, then 2 rows of blue, green and red, 4 samples each.
    EXPECT_EQ(fs::file_size(folder / images[0]), 32u + 2 * 3 * 4 * 2);
    fs::remove_all(folder);
    bits.traceOut[3] = bits.traceIn[3] = 0;
    impl_->Trace().SetTraceRecord(&bits);
}

} // namespace
