// The camera API over the kernel backend, against a model of the kernel's
// FireWire character devices hosting the simulated VXC410: the road that
// runs over the simulated bus runs the same here, and the kernel's ways of
// failing reach the host as codes, never as a hang.
#include "SzenenKamera.h"
#include "TestSzene.h"

#include "fw1394/SimVxc410.h"
#include "simcamera/KernelModelFixture.h"
#include "simcamera/UcxModuleFixture.h"
#include "CompletionLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class UcxKernel : public simcamera::KernelModelFixture<simcamera::UcxModuleFixture> {
protected:
    void open() {
        ASSERT_NO_FATAL_FAILURE(openCamera());
        ASSERT_EQ(ucx_.GetAcquisParams(lo_, hi_, &pars_), UCX_OK);
        pars_.complProc = &Completions::Done;
        pars_.completionUser = done_.user();
    }
    void pace() {
        paceLive([this] { return done_.images(); });
    }
    // Nothing of the run is left in the kernel once the camera API is gone.
    void expectAllReleased() {
        ucx_.Exit();
        EXPECT_EQ(model_->openDescriptors(), 0u);
        EXPECT_EQ(model_->mappings(), 0u);
        EXPECT_EQ(model_->addressHandlers(), 0u);
        EXPECT_EQ(model_->isoResources(), 0u);
        EXPECT_EQ(model_->unanswered(), 0u);
    }

    UcxAcquisParams pars_{};
    Completions done_;
};

TEST_F(UcxKernel, TheCameraIsFoundByItsUniqueIdInTheInterfacePath) {
    const std::vector<std::string> paths = fw1394::PresentInterfaces(fw1394::kCameraInterfaceClass);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(paths[0].find("#72B4D30000010001#"), std::string::npos) << paths[0];
    EXPECT_EQ(paths[0].rfind("\\\\?\\1394#", 0), 0u) << paths[0];
    open();
    EXPECT_EQ(count_, 1);
    EXPECT_EQ(guid_, fw1394::SimCamera::kVxc410Id);
}

TEST_F(UcxKernel, GrabOfTheSceneComesBackAsOverTheSimulatedBus) {
    open();
    if (HasFatalFailure()) return;
    UcxCameraInfo info{};
    ASSERT_EQ(ucx_.GetCameraInfo(lo_, hi_, &info), UCX_OK);
    TestSzene scene(int(info.SensorY), int(info.SensorX));
    sim_->setFrameGenerator(std::make_shared<SzenenKamera>(*sim_, scene.rows, scene.columns));
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(1));
    const Delivery d = done_.items().front();
    ASSERT_EQ(d.image.channels, UCX_CHANNELS_DIB);
    // The demo's figure over the simulated bus is above 30 dB.
    const double psnr = Psnr(scene, d.bytes.data(), d.image.dimX, d.image.dimY, 0, d.image.dimY);
    EXPECT_GT(psnr, 30.0);
    // The camera's answers came as request events, every one answered.
    EXPECT_GT(model_->requestsToHost(), 0u);
    EXPECT_EQ(model_->unanswered(), 0u);
    ucx_.CloseCamera(lo_, hi_);
    expectAllReleased();
}

TEST_F(UcxKernel, LiveRunOfTwoHundredFramesLosesNone) {
    open();
    if (HasFatalFailure()) return;
    UcxAcquisParams live = pars_;
    live.runas = 1;
    // A window of a sixteenth of the sensor keeps the run short; every
    // frame still spans many packets and several ring turns.
    live.rcsensorBounds[2] = (pars_.rcsensorBounds[2] / 4) & ~7;
    live.rcsensorBounds[3] = (pars_.rcsensorBounds[3] / 4) & ~3;
    pace();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(200, 120000));
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    for (const Delivery& d : done_.items()) EXPECT_EQ(d.status, 0);
    EXPECT_EQ(model_->packetsLostForWantOfQueue(), 0u);
    EXPECT_GE(done_.images() + 1, size_t(sim_->framesSent()));
    ucx_.CloseCamera(lo_, hi_);
    expectAllReleased();
}

} // namespace
