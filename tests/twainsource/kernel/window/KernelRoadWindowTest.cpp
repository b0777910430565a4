// The source's live window over the kernel backend: the TWAIN test
// application enables VemorVXC410.ds with its window through TWAINDSM.so,
// the window shows the camera's live frames that came over the model of the
// kernel's character devices, the Acquire button brings the scene to the
// application by memory transfer and the close box closes the source.
#include "BitmapRead.h"
#include "KernelRoadFixture.h"
#include "TestSzene.h"
#include "twain/SetOneValue.h"

#include "twain/Constants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using kernelroad::KernelRoad;

// The application's wait for each step of the session.
constexpr uint32_t kWaitMs = 60000;

class KernelRoadWindow : public KernelRoad {
protected:
    // The application's acquisition through the source's window, with the
    // source's gradation made linear in state 4: the picture is then the
    // scene as the camera API develops it.
    twainapp::Outcome acquireThroughTheWindow(std::vector<std::string>* lines) {
        twainapp::Options options;
        options.productName = "Vemor VXC410";
        options.showUI = true;
        options.mechanism = twainapp::Mechanism::Memory;
        options.pixelType = TWPT_RGB;
        options.bitDepth = 8;
        options.timeoutMs = kWaitMs;
        options.outputFile = (fs::path(simulation_->folder()) / "window.bmp").string();
        options.atState = [](int state, const twainapp::SourceCall& call) {
            if (state != 4) return;
            for (const auto& [id, value] : {std::pair<TW_UINT16, double>{ICAP_SHADOW, 0.0},
                                            {ICAP_HIGHLIGHT, 255.0}, {ICAP_GAMMA, 1.0}})
                EXPECT_EQ(twainsupport::SetOneValue(call, id, TWTY_FIX32, twainsupport::Fix32Item(value)),
                          TWRC_SUCCESS)
                    << id;
        };
        return twainapp::Acquire(options, [lines](const std::string& line) { lines->push_back(line); });
    }
    // The one image the acquisition gave is the scene.
    static void ExpectTheScene(const twainapp::Outcome& outcome) {
        ASSERT_EQ(outcome.files.size(), 1u);
        roadtest::BitmapFile p;
        ASSERT_TRUE(roadtest::ReadBitmap(outcome.files[0], &p));
        ASSERT_EQ(p.bits, 24);
        const TestSzene scene(p.height, p.width);
        EXPECT_GT(Psnr(scene, p.pixels.data(), p.width, p.height, 0, p.height), 30.0);
    }
};

TEST_F(KernelRoadWindow, TheWindowShowsTheCameraLiveAndAcquireBringsTheScene) {
    std::vector<std::string> lines;
    const twainapp::Outcome outcome = acquireThroughTheWindow(&lines);
    const std::string log = ::testing::PrintToString(lines);
    EXPECT_TRUE(outcome.windowShown) << log;
    EXPECT_TRUE(outcome.acquirePressed) << log;
    ASSERT_EQ(outcome.images, 1) << log;
    EXPECT_GT(outcome.strips, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectTheScene(outcome));
    EXPECT_TRUE(outcome.windowEnabledAgain) << log;
    EXPECT_TRUE(outcome.closedByWindow) << log;
    EXPECT_TRUE(Has(lines, "Closed the source")) << log;
    // The frames came over the model's wire, every request of the camera
    // answered.
    EXPECT_GT(model_->packetsCarried(), 0u);
    EXPECT_EQ(model_->unanswered(), 0u);
}

} // namespace
