// Cancel of the progress panel while an acquisition from the live window's
// Acquire button waits for the simulated VXC410's image: the capture ends
// without an image and the window comes back.
#include "SimWindowFixture.h"

#include "Hardware.h"
#include "live/SidePanelResources.h"

#include "twain/Constants.h"
#include "ui/Controls.h"

#include <atomic>
#include <thread>

namespace {

using namespace pfui;

class CancelOverSim : public simtest::Fixture {};

TEST_F(CancelOverSim, CancelDuringACaptureEndsItWithoutAnImage) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    Settle();
    CSetupDlg3* dlg = Dlg();
    ASSERT_TRUE(source_->SetCapValue(CAP_INDICATORS, 1, CAPITEM_CURRENT, false));
    // The capture's frame stops after its first packet and never completes;
    // the test clock stands still, so the capture's own time limit never
    // ends the wait either.
    sim_->stallAt(0, 1);
    std::atomic<bool> stalled{false}, cancelled{false}, returned{false}, timedOut{false};
    std::atomic<HWND> panel{nullptr};
    std::thread user([&] {
        stalled = sim_->waitStalled(20000);
        // The progress panel was made before the capture started.
        if (pfui::Dialog* p = dlg->Panel()) panel = p->handle();
        if (panel.load())
            cancelled = PostMessage(panel, WM_COMMAND, MAKEWPARAM(live::kIdProgressCancel, BN_CLICKED), 0);
        // A capture the cancel did not end waits on: moving the test clock
        // past its time limit ends it as a failure instead of a hang.
        if (!lctest::WaitFor([&] { return returned.load(); })) {
            timedOut = true;
            clock_->advance(int64_t(24) * 3600 * 1000);
        }
    });
    const int closeRequests = source_->closeRequests;
    const uint32_t before = Hardware()->GetImageNumber();
    // The button's click: the acquisition runs on its own thread while this
    // one handles the window's messages.
    SendMessage(Window(), WM_COMMAND, MAKEWPARAM(setupdlg::kAcquireButton, BN_CLICKED),
                reinterpret_cast<intptr_t>(GetDlgItem(Window(), setupdlg::kAcquireButton)));
    returned = true;
    user.join();
    EXPECT_FALSE(timedOut) << "the cancel did not end the capture";
    ASSERT_TRUE(stalled) << "the capture never reached the camera";
    ASSERT_TRUE(cancelled) << "no progress panel to cancel";
    // No image: nothing announced, nothing pending, no close request (the
    // user interface is up).
    EXPECT_EQ(source_->GetPendingCount(), 0u);
    EXPECT_EQ(source_->closeRequests, closeRequests);
    EXPECT_FALSE(pfui::IsWindow(panel));
    EXPECT_EQ(dlg->PanelId(), 0);
    EXPECT_TRUE(IsWindowEnabled(Window()));
    // The live display comes back once the queue is empty (timer 3), with
    // frames of the restarted live acquisition.
    Settle(200);
    EXPECT_FALSE(dlg->m_Paused);
    ASSERT_TRUE(lctest::WaitFor([&] { return Hardware()->GetImageNumber() > before; }));
    Settle(20);
    EXPECT_GT(dlg->m_LastImageNumber, before);
}

} // namespace
