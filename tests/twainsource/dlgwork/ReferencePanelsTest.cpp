// The reference and scanner calibration panels in the live window, over the
// scripted camera API: the worker, its polls (driven here as timer 1 would
// drive them), the outcomes, cancelling and the window closing under a
// running worker.
#include "../dialog/DialogSupport.h"

#include "live/ReferencePanels.h"
#include "live/SidePanelResources.h"

#include "CameraApi.h"
#include "Hardware.h"

#include "ui/Controls.h"
#include "ui/Messages.h"
#include "ui/TestDriver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using pfui::TestDriver;

// A job that waits until the test opens its gate (or a cancel request
// arrives) before the real operation runs.
struct Gate {
    // Guards open. The entered flag is atomic instead, so a test can poll it without the lock.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> entered{false};
    // The flag stays set, so opening before the worker waits, or a second time, does no harm.
    void Open() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    // false when the cancel request ended the wait.
    bool Wait(CHardware* hardware) {
        // Set before the wait, so that a test can tell the worker is inside the job while the gate
        // is still closed.
        entered = true;
        std::unique_lock<std::mutex> lock(m);
        while (!open) {
            if (hardware->m_bAbort) return false;
            // A cancel request only sets m_bAbort and does not notify this condition, so the wait
            // is cut into steps of about 1 ms and both flags are looked at again after each.
            cv.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }
};

// Puts a gate in front of a real panel's job, so that a test can look at the running state for as
// long as it likes. IsRunning is made public for the tests.
template <typename Panel>
class Gated : public Panel {
public:
    Gated(CSetupDlg3* host, Gate* gate) : Panel(host), gate_(gate) {}
    using Panel::IsRunning;

protected:
    // Runs on the panel's worker. A cancel at the gate gives 0, which the panel treats as a
    // failure, and the real operation is then never called; without a gate the job runs straight
    // through.
    int RunJob(CHardware* hardware, std::string* message) override {
        if (gate_ && !gate_->Wait(hardware)) {
            *message = "cancelled";
            return 0;
        }
        return Panel::RunJob(hardware, message);
    }

private:
    // Not owned. The gate is a local of the test, so the worker must have ended before the test's
    // scope does.
    Gate* gate_;
};

class ReferencePanels : public dlgtest::Fixture {
protected:
    void SetUp() override {
        dlgtest::Fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    }
    // Made the host's open panel, as its openers make it.
    template <typename Panel>
    Panel* Show(Panel* panel, int id) {
        // The previous panel is closed first, while m_pPanel still points to it; pointer and id
        // must both be in place before ShowPanel makes the window.
        Dlg()->ClosePanel();
        Dlg()->m_pPanel = panel;
        Dlg()->m_PanelId = id;
        Dlg()->ShowPanel();
        EXPECT_NE(panel->handle(), nullptr);
        return panel;
    }
    // Sent, not posted: the panel's handler has finished when this returns, so the tests can check
    // its effects on the next line.
    static void Click(pfui::HWND panel, int id) {
        pfui::SendMessage(panel, pfui::WM_COMMAND, pfui::MAKEWPARAM(id, pfui::BN_CLICKED), 0);
    }
    static void Poll(pfui::HWND panel) { pfui::SendMessage(panel, pfui::WM_TIMER, 1, 0); }
    // Polls until the worker has ended (bounded).
    template <typename Panel>
    static bool PollToEnd(Panel* panel, pfui::HWND window) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A poll that finds the worker ended may close the panel, so the window is tested before
        // the panel pointer is used. A closed window also counts as the end.
        while (pfui::IsWindow(window) && panel->IsRunning()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Poll(window);
        }
        return true;
    }
    static TestDriver::ControlState Item(pfui::HWND panel, int id) {
        return TestDriver::state(pfui::GetDlgItem(panel, id));
    }
};

TEST_F(ReferencePanels, BlackReferenceSucceedsFailsAndIsCancelledIntoTheMessagePanel) {
    struct Case {
        const char* name;
        int32_t apiAnswer;   // of ucxGetBlackRef
        bool cancel;
        bool success;
    } cases[] = {
        {"taken", 0, false, true},
        {"refused by the camera", 4, false, false},
        {"cancelled", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the click, because the worker asks the camera as soon as it is past the gate.
        script_.SetAnswer(camapi::kRow_ucxGetBlackRef, c.apiAnswer);
        Gate gate;
        auto* panel = Show(new Gated<CBlackReferenceDlg>(Dlg(), &gate), live::kPanelBlackReference);
        const pfui::HWND window = panel->handle();
        Click(window, live::kIdMainButton);
        ASSERT_TRUE(panel->IsRunning());
        EXPECT_FALSE(Item(window, live::kIdMainButton).enabled);
        EXPECT_EQ(Item(window, live::kIdProgressBar).rangeMax, 328);
        // The worker waits at the gate: a poll only moves the bar.
        Poll(window);
        EXPECT_EQ(Item(window, live::kIdProgressBar).position, 1);
        EXPECT_TRUE(panel->IsRunning());
        // On cancel the gate stays closed, so only the abort flag can end the job; otherwise the
        // real job runs and meets the scripted answer.
        if (c.cancel) Click(window, live::kIdCancelButton);
        else gate.Open();
        ASSERT_TRUE(PollToEnd(panel, window));
        if (c.success) {
            ASSERT_TRUE(pfui::IsWindow(window));
            EXPECT_EQ(Dlg()->PanelId(), int(live::kPanelBlackReference));
            // After a success the panel stays open: its main button is hidden and the cancel
            // button turns into the one that closes it.
            EXPECT_FALSE(Item(window, live::kIdMainButton).style & pfui::WS_VISIBLE);
            EXPECT_EQ(Item(window, live::kIdCancelButton).text, "&Close");
            EXPECT_EQ(Item(window, live::kIdExplanation).text, "Black reference has been successfully acquired.");
            EXPECT_TRUE(Hardware()->m_bBlackRefValid);
            // Close now closes the panel.
            Click(window, live::kIdCancelButton);
            EXPECT_FALSE(pfui::IsWindow(window));
            EXPECT_EQ(Dlg()->PanelId(), 0);
        } else {
            // The message panel replaces it, and leads back to it.
            EXPECT_FALSE(pfui::IsWindow(window));
            ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelMessage));
            EXPECT_EQ(Item(Dlg()->Panel()->handle(), live::kIdTitle).text, "Acquisition of black reference failed");
            // The id remembered here is what lets the message panel lead back to the panel that
            // failed.
            EXPECT_EQ(Dlg()->m_FollowUpPanelId, int(live::kPanelBlackReference));
            EXPECT_NE(Item(Dlg()->Panel()->handle(), live::kIdMessageText).text, "");
        }
        Dlg()->ClosePanel();
        gate.Open();
    }
}

TEST_F(ReferencePanels, TheBlackReferenceBarStartsOverPastItsEnd) {
    Gate gate;
    auto* panel = Show(new Gated<CBlackReferenceDlg>(Dlg(), &gate), live::kPanelBlackReference);
    const pfui::HWND window = panel->handle();
    Click(window, live::kIdMainButton);
    // 330 polls of a job that lasts longer than the 328 steps of the bar.
    for (int i = 0; i < 330; ++i) Poll(window);
    // The gate is still closed, so none of the 330 polls could end the job.
    EXPECT_TRUE(panel->IsRunning());
    // The bar starts over after 328 steps, which leaves 330 - 328 = 2.
    EXPECT_EQ(Item(window, live::kIdProgressBar).position, 2);
    gate.Open();
    ASSERT_TRUE(PollToEnd(panel, window));
}

TEST_F(ReferencePanels, ClosingTheWindowUnderARunningWorkerWaitsForIt) {
    Gate gate;
    auto* panel = Show(new Gated<CBlackReferenceDlg>(Dlg(), &gate), live::kPanelBlackReference);
    Click(panel->handle(), live::kIdMainButton);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!gate.entered && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Without this the window could close before the job had begun, and the wait for a running
    // worker would not be tested. The gate is never opened, so only the cancel request can end the
    // job.
    ASSERT_TRUE(gate.entered);
    // The disable destroys the window; the cancel request ends the job
    // before the panel and the hardware object go.
    ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Dlg(), nullptr);
    // The hardware object outlives the window, so its flag can still be read here, but not after
    // Close.
    EXPECT_TRUE(Hardware()->m_bAbort);
    ASSERT_EQ(source_->Close(), TWRC_SUCCESS);
    // With the source gone, TearDown does not disable and close it a second time.
    source_.reset();
}

TEST_F(ReferencePanels, WhiteReferenceHoldsFixedValuesAndRestoresThemWhicheverWayItEnds) {
    // Values in force before the panel.
    const std::pair<uint32_t, double> before[] = {
        {ICAP_AUTO_SHADOW, 1}, {ICAP_AUTO_HIGHLIGHT, 1}, {ICAP_AUTO_GAMMA, 1}, {ICAP_HIGHLIGHT, 240},
        {ICAP_SHADOW, 12},     {ICAP_LIVE_MODE, 0},      {ICAP_GAMMA, 0.8},    {ICAP_SHOW_UO_EXPOSURE, 2},
    };
    struct Case {
        const char* name;
        int32_t apiAnswer;   // of ucxGetWhiteRef; -1 for Cancel instead of Proceed
        int panelAfter;
    } cases[] = {
        {"cancelled", -1, 0},
        {"refused by the camera", 13, int(live::kPanelMessage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& v : before) source_->SetCapValue(v.first, v.second, CAPITEM_CURRENT, false);
        // Read back rather than copied from the table, since the source may not take a value as
        // asked. A capability it lacks reads as -1 before and after.
        const std::vector<double> kept = [&] {
            std::vector<double> values;
            for (const auto& v : before) values.push_back(source_->GetCapValue(v.first, -1, CAPITEM_CURRENT));
            return values;
        }();
        auto* panel = Show(new CWhiteReferenceDlg(Dlg()), live::kPanelWhiteReference);
        const pfui::HWND window = panel->handle();
        // In the order of the table above: the three automatics go off, highlight goes from 240 to
        // 255, shadow from 12 to 0, live mode from 0 to 1, gamma from 0.8 to 1.0 and the marking
        // from 2 to 1.
        const double fixed[] = {0, 0, 0, 255, 0, 1, 1.0, 1};
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            if (source_->GetCap(before[i].first)) {
                EXPECT_EQ(source_->GetCapValue(before[i].first, -1, CAPITEM_CURRENT), fixed[i]);
            }
        }
        if (c.apiAnswer < 0) {
            Click(window, live::kIdCancelButton);
        } else {
            script_.SetAnswer(camapi::kRow_ucxGetWhiteRef, c.apiAnswer);
            // This panel has no gate and is not polled: the outcome is expected to be complete
            // when the click returns.
            Click(window, live::kIdProceed);
        }
        EXPECT_FALSE(pfui::IsWindow(window));
        EXPECT_EQ(Dlg()->PanelId(), c.panelAfter);
        if (c.panelAfter == int(live::kPanelMessage)) {
            EXPECT_EQ(Item(Dlg()->Panel()->handle(), live::kIdTitle).text, "Acquisition of white reference failed");
            EXPECT_EQ(Dlg()->m_FollowUpPanelId, int(live::kPanelWhiteReference));
        }
        // Both endings must give the same result, for example a highlight of 255 back at the 240
        // read before the panel opened.
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            // The marking was on (2), so it is 1 after the panel.
            const double expected = before[i].first == ICAP_SHOW_UO_EXPOSURE && kept[i] != -1 ? 1 : kept[i];
            EXPECT_EQ(source_->GetCapValue(before[i].first, -1, CAPITEM_CURRENT), expected);
        }
        Dlg()->ClosePanel();
        // Puts the answer back to 0, so that a refusal does not carry over into what runs next.
        script_.SetAnswer(camapi::kRow_ucxGetWhiteRef, 0);
    }
}

TEST_F(ReferencePanels, ScannerCalibrationShowsEachStepAndEndsInTheMessagePanelWhenCancelled) {
    Gate gate;
    auto* panel = Show(new Gated<CPiezoCalibrationDlg>(Dlg(), &gate), live::kPanelPiezoCalibration);
    const pfui::HWND window = panel->handle();
    Click(window, live::kIdMainButton);
    ASSERT_TRUE(panel->IsRunning());
    // The first step's marker shows as soon as the calibration is started, before any poll.
    EXPECT_TRUE(Item(window, live::kPiezoMarkers[0]).style & pfui::WS_VISIBLE);
    EXPECT_FALSE(Item(window, live::kIdMainButton).enabled);
    EXPECT_EQ(Item(window, live::kIdProgressBar).rangeMax, 10);
    Poll(window);
    EXPECT_TRUE(panel->IsRunning());
    Click(window, live::kIdCancelButton);
    // The bar goes at once with the click, while the panel itself stays until a poll finds the
    // worker ended.
    EXPECT_FALSE(Item(window, live::kIdProgressBar).style & pfui::WS_VISIBLE);
    // The gate was never opened, so the real calibration does not run; the job ends through the
    // abort flag and counts as failed.
    ASSERT_TRUE(PollToEnd(panel, window));
    EXPECT_FALSE(pfui::IsWindow(window));
    ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelMessage));
    EXPECT_EQ(Item(Dlg()->Panel()->handle(), live::kIdTitle).text, "Execution of piezo calibration failed");
    EXPECT_EQ(Dlg()->m_FollowUpPanelId, int(live::kPanelPiezoCalibration));
    Dlg()->ClosePanel();
}

} // namespace
