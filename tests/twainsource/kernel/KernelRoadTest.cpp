// The road over the kernel backend: the TWAIN test application acquires
// from the simulated VXC410 through TWAINDSM.so, VemorVXC410.ds and
// UcxVCam.so, by native and by memory transfer, with the kernel backend on
// a model of the kernel's character devices behind the driver interface.
#include "KernelRoadFixture.h"
#include "fw1394/KernelModel.h"
#include "simcamera/KernelModelFixture.h"
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"
#include "twain/Constants.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"

#include <linux/firewire-cdev.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

using kernelroad::KernelRoad;

TEST_F(KernelRoad, ImagesByNativeAndMemoryTransfer) {
    for (const twainapp::Mechanism mechanism : {twainapp::Mechanism::Native, twainapp::Mechanism::Memory}) {
        SCOPED_TRACE(int(mechanism));
        twainapp::Options options;
        options.productName = "Vemor VXC410";
        options.mechanism = mechanism;
        options.pixelType = TWPT_RGB;
        options.bitDepth = 8;
        options.timeoutMs = 20000;
        options.outputFile = (fs::path(simulation_->folder()) / "image.bmp").string();
        std::vector<std::string> lines;
        const twainapp::Outcome outcome =
            twainapp::Acquire(options, [&](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(outcome.images, 1) << ::testing::PrintToString(lines);
        if (mechanism == twainapp::Mechanism::Memory) {
            EXPECT_GT(outcome.strips, 0);
        }
        ASSERT_EQ(outcome.files.size(), 1u);
        EXPECT_GT(fs::file_size(outcome.files[0]), 54u);
    }
    // The camera's answers came as request events, every one answered.
    EXPECT_GT(model_->requestsToHost(), 0u);
    EXPECT_EQ(model_->unanswered(), 0u);
    EXPECT_GT(model_->packetsCarried(), 0u);
}

// The kernel's ways of failing under an acquisition through the source:
// what the backend and the layers above it ride out (a reset in the frame
// among it) still gives the image; what they cannot ends the acquisition
// without one, the source asking to be closed, well within the
// application's wait; and the next acquisition, the fault gone, gives the
// image again.
TEST_F(KernelRoad, KernelFaultsUnderAnAcquisition) {
    using Model = kerneltest::KernelModel;
    struct Case {
        const char* what;
        std::function<void(Model&, fw1394::SimVxc410&)> fault;
        bool image;
        std::function<bool(Model&)> happened = nullptr;   // the fault took place
    };
    uint32_t generation = 0;
    ASSERT_NO_FATAL_FAILURE(takeClean());
    const Case cases[] = {
        {"interrupted and repeated calls",
         [](Model& m, fw1394::SimVxc410&) {
             m.failIoctl(FW_CDEV_IOC_SEND_REQUEST, 5, EINTR);
             m.failIoctl(FW_CDEV_IOC_QUEUE_ISO, 3, EAGAIN);
             m.failReads(5, EAGAIN);
             m.failPolls(3);
         },
         true},
        {"a stale generation", [](Model& m, fw1394::SimVxc410&) { m.busReset(false); }, true},
        {"a bus reset in the frame",
         [&](Model& m, fw1394::SimVxc410&) {
             generation = m.generation();
             m.resetInFrame(m.framesStarted(), 40);
         },
         true, [&](Model& m) { return m.generation() > generation; }},
        // The cable out and in again within the kernel's shutdown delay: the
        // same device, no removal; the source sees a bus reset only.
        {"the cable out and in again within the delay",
         [&](Model& m, fw1394::SimVxc410& cam) {
             generation = m.generation();
             m.holdClock(true);
             m.detach(camera_);
             EXPECT_EQ(m.attach(camera_), "/dev/fw1");
             m.holdClock(false);
             (void)cam;
         },
         true, [&](Model& m) { return m.generation() > generation; }},
        {"a failing map", [](Model& m, fw1394::SimVxc410&) { m.failMmap(true); }, false},
        {"a node that never answers", [](Model&, fw1394::SimVxc410& cam) { cam.setSilent(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(camera_);
        const std::shared_ptr<fw1394::SimVxc410> cam = camera_;
        c.fault(*model_, *cam);
        std::vector<std::string> lines;
        const auto start = std::chrono::steady_clock::now();
        const twainapp::Outcome outcome = acquire(&lines);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(outcome.images, c.image ? 1 : 0) << ::testing::PrintToString(lines);
        if (outcome.images == 1) {
            EXPECT_TRUE(written() == clean_);
        }
        if (!c.image) {
            EXPECT_TRUE(Has(lines, "MSG_CLOSEDSREQ")) << ::testing::PrintToString(lines);
        }
        EXPECT_LT(took, std::chrono::seconds(60));
        if (c.happened) {
            EXPECT_TRUE(c.happened(*model_));
        }
        // The fault gone, the road works again.
        model_->failMmap(false);
        cam->setSilent(false);
        lines.clear();
        EXPECT_EQ(acquire(&lines).images, 1) << ::testing::PrintToString(lines);
        EXPECT_TRUE(written() == clean_);
    }
    EXPECT_EQ(model_->unanswered(), 0u);
}

// Without access to the camera's device, or without a controller, the
// application gets no image by TWAIN's codes, and its output says why.
TEST_F(KernelRoad, WhyNoImageCameIsInTheApplicationsOutput) {
    std::vector<std::string> lines;
    model_->deny("/dev/fw1");
    EXPECT_EQ(acquire(&lines).images, 0) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "Why no image: permission denied on /dev/fw1")) << ::testing::PrintToString(lines);
    model_->allow("/dev/fw1");
    lines.clear();
    EXPECT_EQ(acquire(&lines).images, 1) << ::testing::PrintToString(lines);
    EXPECT_FALSE(Has(lines, "Why no image")) << ::testing::PrintToString(lines);
    model_->removeController();
    lines.clear();
    EXPECT_EQ(acquire(&lines).images, 0) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "Why no image: no FireWire controller: no /dev/fw* device")) << ::testing::PrintToString(lines);
}

} // namespace
