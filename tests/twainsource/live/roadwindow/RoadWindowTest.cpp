// The road's second goal: the TWAIN test application opens the source with
// its window, the window shows live frames of the simulated VXC410, the
// Acquire button brings an image to the application by memory transfer, the
// window is enabled again and its close box closes the source.
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"

#include "base/Clock.h"
#include "twain/Constants.h"
#include "ui/Raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(RoadWindow, AcquireThroughTheLiveWindowReachesTheApplication) {
#ifdef VXC_LIVE_DISPLAY_STAND_IN
    GTEST_SKIP() << "the live display is not built in this tree: the window shows no live frame";
#endif
    twainapp::Simulation simulation;
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    fs::create_directories(VXC_PICTURES_DIR);
    const std::string picture = (fs::path(VXC_PICTURES_DIR) / "live-window.png").string();
    fs::remove(picture);
    twainapp::Options options;
    options.productName = "Vemor VXC410";
    options.showUI = true;
    options.windowPicture = picture;
    options.mechanism = twainapp::Mechanism::Memory;
    options.pixelType = TWPT_RGB;
    options.bitDepth = 8;
    options.outputFile = (fs::path(simulation.folder()) / "window.bmp").string();
    options.timeoutMs = 60000;
    std::vector<std::string> lines;
    const twainapp::Outcome outcome =
        twainapp::Acquire(options, [&](const std::string& line) { lines.push_back(line); });
    const std::string log = ::testing::PrintToString(lines);
    EXPECT_TRUE(outcome.windowShown) << log;
    EXPECT_TRUE(outcome.acquirePressed) << log;
    ASSERT_EQ(outcome.images, 1) << log;
    EXPECT_GT(outcome.strips, 0);
    EXPECT_TRUE(fs::exists(options.outputFile));
    EXPECT_TRUE(outcome.windowEnabledAgain) << log;
    EXPECT_TRUE(outcome.closedByWindow) << log;
    EXPECT_TRUE(Has(lines, "Disabled the source")) << log;
    EXPECT_TRUE(Has(lines, "Closed the source")) << log;

    // The picture shows the scene in the window's image area: many colours
    // right of the left column, where an empty area has one.
    ASSERT_TRUE(outcome.windowPictureWritten) << log;
    pfui::Picture shot;
    ASSERT_TRUE(pfui::ReadPng(picture, &shot));
    ASSERT_GT(shot.width, 300);
    std::vector<uint32_t> colours;
    for (int32_t y = shot.height / 4; y < shot.height * 3 / 4; y += 2)
        for (int32_t x = shot.width / 2; x < shot.width - 10; x += 2) {
            const uint32_t c = shot.pixel(x, y);
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        }
    EXPECT_GT(colours.size(), 32u);
}

TEST(RoadWindow, WithoutACameraTheWindowOpensEmptyAndTheApplicationClosesIt) {
    // No camera on the bus: the window opens without one and offers nothing
    // to acquire; the application gives up waiting for a frame and disables
    // and closes the source.
    twainapp::Simulation simulation;
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    simulation.Unplug();
    // The window's timers run on a clock the loop moves when it is idle.
    pfbase::ManualClock clock(pfbase::GetTickCount64());
    pfbase::ScopedClock scoped(clock);
    twainapp::Options options;
    options.productName = "Vemor VXC410";
    options.showUI = true;
    options.timeoutMs = 1500;
    options.testClock = &clock;
    const int64_t start = pfbase::GetTickCount64();
    std::vector<std::string> lines;
    const twainapp::Outcome outcome =
        twainapp::Acquire(options, [&](const std::string& line) { lines.push_back(line); });
    const std::string log = ::testing::PrintToString(lines);
    EXPECT_EQ(outcome.images, 0);
    EXPECT_FALSE(outcome.windowShown) << log;
    EXPECT_FALSE(outcome.acquirePressed) << log;
    EXPECT_TRUE(Has(lines, "Enabled the source with its user interface")) << log;
    EXPECT_TRUE(Has(lines, "showed no live frame")) << log;
    EXPECT_TRUE(Has(lines, "Closed the source")) << log;
    // The window's slow timer ran on the moved clock while the application
    // waited.
    EXPECT_GT(pfbase::GetTickCount64() - start, 1000);
}

} // namespace
