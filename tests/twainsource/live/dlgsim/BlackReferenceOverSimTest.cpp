// The black reference panel over the simulated VXC410, opened from the live
// window's menu command: its worker takes the reference from the camera
// while timer 1 polls it every 250 ms of the test clock; a covered camera
// gives the reference (texts, Close), a lit one the message panel.
#include "../SetupDlg3View.h"
#include "twainsource/SimWindowFixture.h"

#include "Hardware.h"
#include "live/MenuResources.h"
#include "live/ReferencePanels.h"
#include "live/SidePanelResources.h"

#include "ui/Controls.h"
#include "ui/TestDriver.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace pfui;

class BlackReferenceOverSim : public simtest::Fixture {
protected:
    static TestDriver::ControlState Item(HWND panel, int id) { return TestDriver::state(GetDlgItem(panel, id)); }
    static void Click(HWND panel, int id) { SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    CWorkerPanel* Worker() { return Dlg() ? dynamic_cast<CWorkerPanel*>(Dlg()->Panel()) : nullptr; }
};

TEST_F(BlackReferenceOverSim, ACoveredCameraGivesTheReferenceALitOneTheMessagePanel) {
    struct Case {
        const char* name;
        bool covered;
    } cases[] = {{"lit", false}, {"covered", true}};   // the cover stays on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scene of the camera's own frames: black, or the demo scene
        // the simulation shows.
        if (c.covered) {
            sim_->setFlatScene({0, 0, 0, 0});
            sim_->streamCameraFrames(true);
        }
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        Settle();
        const std::filesystem::path file = Hardware()->BlackReferencePath();
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        SendMessage(Window(), WM_COMMAND, MAKEWPARAM(live::kCmdBlackReference, 0), 0);
        ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelBlackReference));
        const HWND panel = Dlg()->Panel()->handle();
        CWorkerPanel* worker = Worker();
        ASSERT_NE(worker, nullptr);

        Click(panel, live::kIdMainButton);
        ASSERT_TRUE(worker->IsRunning());
        EXPECT_FALSE(Item(panel, live::kIdMainButton).enabled);
        EXPECT_TRUE(Item(panel, live::kIdProgressBar).visible);
        EXPECT_EQ(Item(panel, live::kIdProgressBar).position, 0);
        // Nothing is polled before 250 ms of the test clock have passed,
        // however long the worker takes in real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Step(249);
        EXPECT_EQ(Item(panel, live::kIdProgressBar).position, 0);
        EXPECT_TRUE(worker->IsRunning());
        Step(1);
        EXPECT_EQ(Item(panel, live::kIdProgressBar).position, 1);
        // One step of the bar per poll, until a poll finds the worker ended.
        int polls = 1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (IsWindow(panel) && worker->IsRunning() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Step(125);
            if (IsWindow(panel) && worker->IsRunning()) {
                EXPECT_EQ(Item(panel, live::kIdProgressBar).position, polls);
                Step(125);
                ++polls;
            }
        }
        ASSERT_TRUE(!IsWindow(panel) || !worker->IsRunning()) << "the worker never ended";

        if (c.covered) {
            ASSERT_TRUE(IsWindow(panel));
            EXPECT_EQ(Dlg()->PanelId(), int(live::kPanelBlackReference));
            EXPECT_FALSE(Item(panel, live::kIdProgressBar).visible);
            EXPECT_FALSE(Item(panel, live::kIdMainButton).visible);
            EXPECT_EQ(Item(panel, live::kIdCancelButton).text, "&Close");
            EXPECT_EQ(Item(panel, live::kIdExplanation).text, "Black reference has been successfully acquired.");
            EXPECT_TRUE(Hardware()->Records().m_bBlackRefValid);
            EXPECT_GT(std::filesystem::file_size(file, ignored), 0u) << file;
            // Close now closes the panel.
            Click(panel, live::kIdCancelButton);
            EXPECT_FALSE(IsWindow(panel));
            EXPECT_EQ(Dlg()->PanelId(), 0);
        } else {
            EXPECT_FALSE(IsWindow(panel));
            ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelMessage));
            EXPECT_EQ(Item(Dlg()->Panel()->handle(), live::kIdTitle).text, "Acquisition of black reference failed");
            EXPECT_NE(Item(Dlg()->Panel()->handle(), live::kIdMessageText).text, "");
            EXPECT_EQ(Fields(Dlg()).m_FollowUpPanelId, int(live::kPanelBlackReference));
            EXPECT_FALSE(Hardware()->Records().m_bBlackRefValid);
            EXPECT_FALSE(std::filesystem::exists(file));
        }
        TearDown();
    }
}

} // namespace
