// The live window across a bus reset: the camera, in its own time, resets
// the bus in the middle of the first frame the window's live run gets. The
// road allocates the stream again and the live run goes on, so the window
// shows a live frame, the Acquire button brings an image to the application
// and the close box closes the source.
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"
#include "twain/Constants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(RoadWindowReset, LiveInTheWindowGoesOnAfterABusReset) {
    twainapp::Simulation simulation;
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    simulation.SetPaced(true);
    fw1394::SimBus& bus = fw1394::SimBus::Instance();
    const std::vector<std::shared_ptr<fw1394::SimCamera>> cameras = bus.cameras();
    ASSERT_EQ(cameras.size(), 1u);
    const std::shared_ptr<fw1394::SimCamera> camera = cameras.front();
    const int resets = bus.busResetCount();
    const int node = camera->nodeNumber();
    camera->resetBusAt(0, 100);
    twainapp::Options options;
    options.productName = "Vemor VXC410";
    options.showUI = true;
    options.mechanism = twainapp::Mechanism::Memory;
    options.pixelType = TWPT_RGB;
    options.bitDepth = 8;
    options.outputFile = (fs::path(simulation.folder()) / "window.bmp").string();
    options.timeoutMs = 20000;
    std::vector<std::string> lines;
    const twainapp::Outcome outcome =
        twainapp::Acquire(options, [&](const std::string& line) { lines.push_back(line); });
    const std::string log = ::testing::PrintToString(lines);
    EXPECT_EQ(bus.busResetCount(), resets + 1);
    EXPECT_NE(camera->nodeNumber(), node);
    EXPECT_TRUE(outcome.windowShown) << log;
    ASSERT_EQ(outcome.images, 1) << log;
    EXPECT_TRUE(outcome.windowEnabledAgain) << log;
    EXPECT_TRUE(outcome.closedByWindow) << log;
}

} // namespace
