// Cancel of the progress panel while an acquisition from the live window's
// Acquire button waits for the simulated VXC410's image: the capture ends
// without an image and the window comes back.
#include "../SetupDlg3View.h"
#include "twainsource/SimWindowFixture.h"

#include "Hardware.h"
#include "live/SidePanelResources.h"

#include "twain/Constants.h"
#include "ui/Controls.h"

#include <atomic>
#include <thread>

namespace {

using namespace pfui;

// The user's click on Cancel, made on the window's thread: a timer of the
// window that only comes due once the test clock is moved, which happens
// when the capture waits at the camera.
constexpr uintptr_t kClickTimer = 0xC1C;
CSetupDlg3* g_window = nullptr;
HWND g_clickedPanel = nullptr;

void ClickCancel(HWND window, uint32_t, uintptr_t id, uint32_t) {
    KillTimer(window, id);
    if (!g_window || g_window->PanelId() != setupdlg::kProgressPanel || !g_window->Panel()) return;
    g_clickedPanel = g_window->Panel()->handle();
    SendMessage(g_clickedPanel, WM_COMMAND, MAKEWPARAM(live::kIdProgressCancel, BN_CLICKED), 0);
}

class CancelOverSim : public simtest::Fixture {
protected:
    void TearDown() override {
        g_window = nullptr;
        g_clickedPanel = nullptr;
        simtest::Fixture::TearDown();
    }
};

TEST_F(CancelOverSim, CancelDuringACaptureEndsItWithoutAnImage) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // No source manager, in every build: which one the library search
    // finds depends on how the test program was linked.
    source_->ForgetSourceManager();
    Settle();
    CSetupDlg3* dlg = Dlg();
    ASSERT_TRUE(source_->SetCapValue(CAP_INDICATORS, 1, CAPITEM_CURRENT, false));
    // Without the camera's live acquisition: a live acquisition started
    // after a capture over the simulated bus meets a receive buffer the
    // transport's side still reads (not a fault of the window's), which the
    // thread checker reports.
    ASSERT_TRUE(source_->SetCapValue(CAP_LIVE_THREAD_ACTIVE, 0, CAPITEM_CURRENT, false));
    g_window = dlg;
    const struct {
        const char* name;
        bool cancel;
    } cases[] = {{"cancelled", true}, {"left to end", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_clickedPanel = nullptr;
        if (c.cancel) {
            // The capture's frame stops after its first packet and never
            // completes; the test clock stands still but for the click, so
            // the capture's own time limit never ends the wait either.
            sim_->stallAt(0, 1);
            SetTimer(Window(), kClickTimer, 1, &ClickCancel);
        }
        std::atomic<bool> stalled{false}, returned{false}, timedOut{false};
        std::thread user([&] {
            if (!c.cancel) return;
            stalled = sim_->waitStalled(20000);
            clock_->advance(1);
            // A capture the cancel did not end waits on: moving the test
            // clock past its time limit ends it as a failure instead of a
            // hang.
            if (!lctest::WaitFor([&] { return returned.load(); })) {
                timedOut = true;
                clock_->advance(int64_t(24) * 3600 * 1000);
            }
        });
        const int closeRequests = source_->closeRequests;
        // The button's click: the acquisition runs on its own thread while
        // this one handles the window's messages.
        SendMessage(Window(), WM_COMMAND, MAKEWPARAM(setupdlg::kAcquireButton, BN_CLICKED),
                    reinterpret_cast<intptr_t>(GetDlgItem(Window(), setupdlg::kAcquireButton)));
        returned = true;
        user.join();
        // An image is handed on, and without a source manager to announce it
        // to the source asks to be closed; an acquisition without one, with
        // the user interface up, does not.
        EXPECT_EQ(source_->closeRequests, closeRequests + (c.cancel ? 0 : 1));
        EXPECT_EQ(source_->GetPendingCount(), 0u);
        // Either way the acquisition is over: no transfer will end it, so
        // its progress panel is closed and the window is back.
        EXPECT_NE(dlg->PanelId(), setupdlg::kProgressPanel);
        EXPECT_TRUE(IsWindowEnabled(Window()));
        if (!c.cancel) continue;
        EXPECT_FALSE(timedOut) << "the cancel did not end the capture";
        EXPECT_TRUE(stalled) << "the capture never reached the camera";
        ASSERT_NE(g_clickedPanel, nullptr) << "no progress panel to cancel";
        EXPECT_FALSE(pfui::IsWindow(g_clickedPanel));
        EXPECT_EQ(dlg->PanelId(), 0);
        EXPECT_TRUE(IsWindowEnabled(Window()));
        // The live display runs again once the queue is empty.
        Settle(200);
        EXPECT_FALSE(Fields(dlg).m_Paused);
    }
}

} // namespace
