// An abort of the window's capture, sent by the TWAIN test application from
// its own thread through TWAINDSM.so while the capture waits for the
// simulated VXC410's image: the capture ends without an image, the window
// comes back and the application closes the source cleanly.
#include "twainapp/Acquisition.h"
#include "twainapp/CustomTriplets.h"
#include "twainapp/Simulation.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "twain/Constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(AppAbort, AbortFromTheApplicationEndsTheWindowsCaptureWithoutAnImage) {
#ifdef VXC_LIVE_DISPLAY_STAND_IN
    GTEST_SKIP() << "the live display is not built in this tree: the window shows no live frame";
#endif
    twainapp::Simulation simulation;
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    std::shared_ptr<fw1394::SimVxc410> camera;
    for (const auto& c : fw1394::SimBus::Instance().cameras())
        if (auto vxc = std::dynamic_pointer_cast<fw1394::SimVxc410>(c)) camera = vxc;
    ASSERT_NE(camera, nullptr);

    twainapp::CustomTriplets custom;
    ASSERT_TRUE(custom.Parse("captureabort")) << custom.error();
    const std::string testThread = [] {
        std::ostringstream id;
        id << std::this_thread::get_id();
        return id.str();
    }();

    std::vector<std::string> lines;
    bool armed = false;
    bool stalled = false;
    bool sameThread = false;
    const twainapp::Reporter report = [&](const std::string& line) {
        lines.push_back(line);
        // The window shows a live frame of a run already past its first
        // frame, and the application is about to press Acquire: the next run
        // the camera starts is the capture's, and its frame stops after its
        // first packet until the camera's stream is stopped.
        if (!armed && line.find("shows a live frame") != std::string::npos) {
            camera->stallAt(0, 1);
            armed = true;
        }
    };
    twainapp::Options options;
    options.productName = "Vemor VXC410";
    options.showUI = true;
    options.mechanism = twainapp::Mechanism::Memory;
    options.pixelType = TWPT_RGB;
    options.bitDepth = 8;
    options.outputFile = (fs::path(simulation.folder()) / "aborted.bmp").string();
    // Well below the capture's own time limit (a minute): a capture the
    // abort did not end is seen as a transfer never announced.
    options.timeoutMs = 20000;
    options.atState = [&](int state, const twainapp::SourceCall& call) {
        if (state == 5) {
            std::ostringstream id;
            id << std::this_thread::get_id();
            sameThread = id.str() == testThread;
            // The abort goes once the capture surely waits at the camera.
            stalled = camera->waitStalled(20000);
        }
        custom.Run(state, call, report);
    };
    const twainapp::Outcome outcome = twainapp::Acquire(options, report);
    const std::string log = ::testing::PrintToString(lines);

    ASSERT_TRUE(armed) << log;
    EXPECT_TRUE(outcome.acquirePressed) << log;
    EXPECT_TRUE(stalled) << "the capture never reached the camera: " << log;
    EXPECT_TRUE(sameThread) << "the abort did not come from the application's thread";
    EXPECT_TRUE(Has(lines, "Custom DAT_ABORT_ACQUISITION/MSG_SET: TWRC_SUCCESS (0)")) << log;
    // No image and no transfer.
    EXPECT_EQ(outcome.images, 0) << log;
    EXPECT_EQ(outcome.strips, 0) << log;
    EXPECT_FALSE(Has(lines, "MSG_XFERREADY")) << log;
    EXPECT_FALSE(fs::exists(options.outputFile));
    // The window came back within the application's wait, and the source
    // was closed as after an acquisition.
    EXPECT_TRUE(outcome.captureEndedWithoutImage) << log;
    EXPECT_TRUE(outcome.windowEnabledAgain) << log;
    EXPECT_TRUE(outcome.closedByWindow) << log;
    EXPECT_TRUE(Has(lines, "Disabled the source")) << log;
    EXPECT_TRUE(Has(lines, "Closed the source")) << log;
    EXPECT_FALSE(Has(lines, "failed")) << log;
}

} // namespace
