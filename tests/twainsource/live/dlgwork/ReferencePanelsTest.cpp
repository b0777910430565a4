// The reference and scanner calibration panels in the live window, over the
// scripted camera API: the worker, its polls on the test clock, the
// outcomes, cancelling with the message panel's way back, and the window
// closing under a running worker.
#include "../SetupDlg3View.h"
#include "WorkFixture.h"

#include "../../colour/ColourFixture.h"

#include "live/SetupDlg3.h"
#include "live/WorkPanels.h"

#include "CameraApi.h"

namespace {

using namespace worktest;

class ReferencePanels : public worktest::Fixture {};

// The scripted calibration's passes, paced by the test: the hook before the
// n-th pass of a run (counted from 0 over all steps) returns once the test
// has let n passes go, or when the cancel request is set.
struct Pacer {
    std::mutex m;
    std::condition_variable cv;
    int allowed = 0;
    int reached = 0;
    std::atomic<CHardware*> hardware{nullptr};
};
Pacer g_pacer;

void PaceHook(int, int) {
    std::unique_lock<std::mutex> lock(g_pacer.m);
    const int pass = g_pacer.reached++;
    g_pacer.cv.notify_all();
    while (pass >= g_pacer.allowed) {
        CHardware* hardware = g_pacer.hardware;
        if (hardware && hardware->Records().m_bAbort) return;
        g_pacer.cv.wait_for(lock, std::chrono::milliseconds(1));
    }
}

class ScannerPanel : public ReferencePanels {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ReferencePanels::SetUp());
        ASSERT_TRUE(scan_.Bind());
        {
            std::lock_guard<std::mutex> g(g_pacer.m);
            g_pacer.allowed = 0;
            g_pacer.reached = 0;
            g_pacer.hardware = Hardware();
        }
        for (int step = 0; step < 4; ++step) scan_.SetScanStep(step, nullptr, 0, 0);
    }
    void TearDown() override {
        // (The script's reset at the end takes the hook away.)
        ReferencePanels::TearDown();
        g_pacer.hardware = nullptr;
    }
    void Paced() { scan_.SetScanHook(&PaceHook); }
    // Lets the run go on to `passes` passes in all and waits until the
    // next pass's hook is reached.
    bool Let(int passes) {
        {
            std::lock_guard<std::mutex> g(g_pacer.m);
            g_pacer.allowed = passes;
            g_pacer.cv.notify_all();
        }
        return WaitFor([passes] {
            std::lock_guard<std::mutex> g(g_pacer.m);
            return g_pacer.reached > passes;
        });
    }

    colourtest::ColourScript scan_;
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
        script_.SetAnswer(camapi::kRow_ucxGetBlackRef, c.apiAnswer);
        Gate gate;
        auto* panel = Show(new Gated<CBlackReferenceDlg>(Dlg(), &gate), live::kPanelBlackReference);
        const pfui::HWND window = panel->handle();
        Click(window, live::kIdMainButton);
        ASSERT_TRUE(panel->IsRunning());
        EXPECT_FALSE(Item(window, live::kIdMainButton).enabled);
        EXPECT_EQ(Item(window, live::kIdProgressBar).rangeMax, 328);
        EXPECT_EQ(pfui::GetCapture(), window);   // the mouse, while it runs
        // The worker waits at the gate: timer 1 polls every 250 ms of the
        // clock, and a poll only moves the bar.
        EXPECT_TRUE(gate.entered || WaitFor([&] { return bool(gate.entered); }));
        Advance(240);
        EXPECT_EQ(Item(window, live::kIdProgressBar).position, 0);
        Advance(10);
        EXPECT_EQ(Item(window, live::kIdProgressBar).position, 1);
        Advance(250);
        EXPECT_EQ(Item(window, live::kIdProgressBar).position, 2);
        EXPECT_TRUE(panel->IsRunning());
        if (c.cancel) Click(window, live::kIdCancelButton);
        else gate.Open();
        ASSERT_TRUE(PollToEnd(panel, window));
        EXPECT_NE(pfui::GetCapture(), window);
        if (c.success) {
            ASSERT_TRUE(pfui::IsWindow(window));
            EXPECT_EQ(Dlg()->PanelId(), int(live::kPanelBlackReference));
            EXPECT_FALSE(Item(window, live::kIdMainButton).style & pfui::WS_VISIBLE);
            EXPECT_EQ(Item(window, live::kIdCancelButton).text, "&Close");
            EXPECT_EQ(Item(window, live::kIdExplanation).text, "Black reference has been successfully acquired.");
            EXPECT_TRUE(Hardware()->Records().m_bBlackRefValid);
            // Close now closes the panel.
            Click(window, live::kIdCancelButton);
            EXPECT_FALSE(pfui::IsWindow(window));
            EXPECT_EQ(Dlg()->PanelId(), 0);
        } else {
            // The message panel replaces it, and leads back to it.
            EXPECT_FALSE(pfui::IsWindow(window));
            ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelMessage));
            EXPECT_EQ(Item(Dlg()->Panel()->handle(), live::kIdTitle).text, "Acquisition of black reference failed");
            EXPECT_EQ(Fields(Dlg()).m_FollowUpPanelId, int(live::kPanelBlackReference));
            EXPECT_NE(Item(Dlg()->Panel()->handle(), live::kIdMessageText).text, "");
            // Its Close opens the black reference again, idle.
            Click(PanelWindow(), live::kIdMainButton);
            ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelBlackReference));
            EXPECT_TRUE(Item(PanelWindow(), live::kIdMainButton).enabled);
            EXPECT_TRUE(Shown(PanelWindow(), live::kIdMainButton));
            EXPECT_FALSE(Shown(PanelWindow(), live::kIdProgressBar));
            EXPECT_EQ(Item(PanelWindow(), live::kIdCancelButton).text, "Cancel");
        }
        Dlg()->ClosePanel();
        gate.Open();
    }
}

// A black reference whose worker cannot start (here: a panel whose host has
// no device source) does not run, and leaves the mouse free.
TEST_F(ReferencePanels, ABlackReferenceThatCannotStartLeavesTheMouseFree) {
    CSidePanelHost host = *Dlg()->PanelHost();
    host.source = nullptr;
    auto* panel = Show(new Gated<CBlackReferenceDlg>(&host, nullptr), live::kPanelBlackReference);
    const pfui::HWND window = panel->handle();
    pfui::ReleaseCapture();
    Click(window, live::kIdMainButton);
    EXPECT_FALSE(panel->IsRunning());
    EXPECT_NE(pfui::GetCapture(), window);
    EXPECT_TRUE(Item(window, live::kIdMainButton).enabled);
    EXPECT_FALSE(Shown(window, live::kIdProgressBar));
    Dlg()->ClosePanel();
}

TEST_F(ReferencePanels, TheBlackReferenceBarStartsOverPastItsEnd) {
    Gate gate;
    auto* panel = Show(new Gated<CBlackReferenceDlg>(Dlg(), &gate), live::kPanelBlackReference);
    const pfui::HWND window = panel->handle();
    Click(window, live::kIdMainButton);
    // 330 polls of a job that lasts longer than the 328 steps of the bar.
    for (int i = 0; i < 330; ++i) PollOnce();
    EXPECT_TRUE(panel->IsRunning());
    EXPECT_EQ(Item(window, live::kIdProgressBar).position, 2);
    gate.Open();
    ASSERT_TRUE(PollToEnd(panel, window));
    // The ended worker's thread object went once its code was read: the
    // same panel can start another.
    Click(window, live::kIdMainButton);
    EXPECT_TRUE(panel->IsRunning());
    ASSERT_TRUE(PollToEnd(panel, window));
}

TEST_F(ReferencePanels, ClosingTheWindowUnderARunningWorkerWaitsForIt) {
    Gate gate;
    auto* panel = Show(new Gated<CBlackReferenceDlg>(Dlg(), &gate), live::kPanelBlackReference);
    Click(panel->handle(), live::kIdMainButton);
    ASSERT_TRUE(WaitFor([&] { return bool(gate.entered); }));
    // The disable destroys the window; the cancel request ends the job
    // before the panel and the hardware object go.
    ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Dlg(), nullptr);
    EXPECT_TRUE(Hardware()->Records().m_bAbort);
    ASSERT_EQ(source_->Close(), TWRC_SUCCESS);
    source_.reset();
}

TEST_F(ReferencePanels, WhiteReferenceHoldsFixedValuesAndRestoresThemWhicheverWayItEnds) {
    // Values in force before the panel.
    const std::pair<uint32_t, double> before[] = {
        {ICAP_AUTO_SHADOW, 1}, {ICAP_AUTO_HIGHLIGHT, 1}, {ICAP_AUTO_GAMMA, 1}, {ICAP_HIGHLIGHT, 240},
        {ICAP_SHADOW, 12},     {ICAP_LIVE_MODE, 0},      {ICAP_GAMMA, 0.8},    {ICAP_SHOW_UO_EXPOSURE, 2},
    };
    // The order in which they are written back.
    const uint32_t restoreOrder[] = {ICAP_HIGHLIGHT,   ICAP_SHADOW,         ICAP_GAMMA,      ICAP_SHOW_UO_EXPOSURE,
                                     ICAP_AUTO_SHADOW, ICAP_AUTO_HIGHLIGHT, ICAP_AUTO_GAMMA, ICAP_LIVE_MODE};
    struct Case {
        const char* name;
        int32_t apiAnswer;   // of ucxGetWhiteRef; -1 for Cancel instead of Proceed
        int panelAfter;
        double marking;      // of over- and underexposed pixels, before
    } cases[] = {
        {"cancelled", -1, 0, 2},
        {"refused by the camera", 13, int(live::kPanelMessage), 0},
        {"taken", 0, int(live::kPanelSaveDelete), 2},
    };
    ASSERT_NE(source_->GetCap(ICAP_SHADING_REFERENCE), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& v : before) source_->SetCapValue(v.first, v.second, CAPITEM_CURRENT, false);
        source_->SetCapValue(ICAP_SHOW_UO_EXPOSURE, c.marking, CAPITEM_CURRENT, false);
        const std::vector<double> kept = [&] {
            std::vector<double> values;
            for (const auto& v : before) values.push_back(source_->GetCapValue(v.first, -1, CAPITEM_CURRENT));
            return values;
        }();
        auto* panel = Show(new CWhiteReferenceDlg(Dlg()->PanelHost()), live::kPanelWhiteReference);
        const pfui::HWND window = panel->handle();
        const double fixed[] = {0, 0, 0, 255, 0, 1, 1.0, 1};
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            if (source_->GetCap(before[i].first)) {
                EXPECT_EQ(source_->GetCapValue(before[i].first, -1, CAPITEM_CURRENT), fixed[i]);
            }
        }
        // No shading correction while the white scene is measured.
        EXPECT_EQ(source_->GetCapString(ICAP_SHADING_REFERENCE, "?", CAPITEM_CURRENT), "(None)");
        Noting().ClearNotes();
        if (c.apiAnswer < 0) {
            Click(window, live::kIdCancelButton);
        } else {
            script_.SetAnswer(camapi::kRow_ucxGetWhiteRef, c.apiAnswer);
            Click(window, live::kIdProceed);
        }
        EXPECT_FALSE(pfui::IsWindow(window));
        EXPECT_EQ(Dlg()->PanelId(), c.panelAfter);
        if (c.panelAfter == int(live::kPanelMessage)) {
            EXPECT_EQ(Item(PanelWindow(), live::kIdTitle).text, "Acquisition of white reference failed");
            EXPECT_EQ(Fields(Dlg()).m_FollowUpPanelId, int(live::kPanelWhiteReference));
        }
        if (c.panelAfter == int(live::kPanelSaveDelete)) {
            // Named and saved there as a shading reference of this camera.
            EXPECT_EQ(Item(PanelWindow(), live::kIdExplanation).text, "Save / Delete\nShading reference");
            EXPECT_EQ(Item(PanelWindow(), live::kIdCancelButton).text, "&Save");
            EXPECT_EQ(Dlg()->LastPanelRequest().suffix, Hardware()->GetCameraFileTag() + " Srf");
            EXPECT_EQ(Dlg()->LastPanelRequest().capId, uint32_t(ICAP_SHADING_REFERENCE));
        }
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            // The marking is on (1) after the panel when it was on before
            // (2 among them), else off.
            const double expected = before[i].first == ICAP_SHOW_UO_EXPOSURE ? (kept[i] != 0 ? 1 : 0) : kept[i];
            EXPECT_EQ(source_->GetCapValue(before[i].first, -1, CAPITEM_CURRENT), expected);
        }
        // The first change heard of each of them, in the order of the
        // write-back; the shading selection is not written back. The
        // marking is on before the values are saved, so writing it back
        // changes nothing (the panel's end sets it then); a value saved as
        // the panel fixes it changes nothing either.
        std::vector<uint32_t> heard;
        for (uint32_t id : Noting().Notes())
            if (id != ICAP_SHOW_UO_EXPOSURE &&
                std::find(std::begin(restoreOrder), std::end(restoreOrder), id) != std::end(restoreOrder) &&
                std::find(heard.begin(), heard.end(), id) == heard.end())
                heard.push_back(id);
        std::vector<uint32_t> expectedOrder;
        for (uint32_t id : restoreOrder)
            for (size_t i = 0; i < 8; ++i)
                if (before[i].first == id && id != ICAP_SHOW_UO_EXPOSURE && source_->GetCap(id) && kept[i] != fixed[i])
                    expectedOrder.push_back(id);
        EXPECT_GE(expectedOrder.size(), 6u);
        EXPECT_EQ(heard, expectedOrder);
        EXPECT_EQ(source_->GetCapString(ICAP_SHADING_REFERENCE, "?", CAPITEM_CURRENT), "(None)");
        if (c.panelAfter == int(live::kPanelMessage)) {
            // The message's Close opens the white reference again, with
            // the values fixed anew.
            Click(PanelWindow(), live::kIdMainButton);
            ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelWhiteReference));
            EXPECT_EQ(source_->GetCapValue(ICAP_HIGHLIGHT, -1, CAPITEM_CURRENT), 255);
        }
        Dlg()->ClosePanel();
        script_.SetAnswer(camapi::kRow_ucxGetWhiteRef, 0);
    }
}

TEST_F(ReferencePanels, ScannerCalibrationShowsEachStepAndEndsInTheMessagePanelWhenCancelled) {
    Gate gate;
    auto* panel = Show(new Gated<CPiezoCalibrationDlg>(Dlg(), &gate), live::kPanelPiezoCalibration);
    const pfui::HWND window = panel->handle();
    Click(window, live::kIdMainButton);
    ASSERT_TRUE(panel->IsRunning());
    EXPECT_TRUE(Item(window, live::kPiezoMarkers[0]).style & pfui::WS_VISIBLE);
    EXPECT_FALSE(Item(window, live::kIdMainButton).enabled);
    EXPECT_EQ(Item(window, live::kIdProgressBar).rangeMax, 10);
    PollOnce();
    EXPECT_TRUE(panel->IsRunning());
    Click(window, live::kIdCancelButton);
    EXPECT_FALSE(Item(window, live::kIdProgressBar).style & pfui::WS_VISIBLE);
    ASSERT_TRUE(PollToEnd(panel, window));
    EXPECT_FALSE(pfui::IsWindow(window));
    ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelMessage));
    EXPECT_EQ(Item(Dlg()->Panel()->handle(), live::kIdTitle).text, "Execution of piezo calibration failed");
    EXPECT_EQ(Fields(Dlg()).m_FollowUpPanelId, int(live::kPanelPiezoCalibration));
    Dlg()->ClosePanel();
}

TEST_F(ScannerPanel, EachPollShowsTheStepUnderWayAndTheTextsOfTheLastPassUntilSuccess) {
    const double step0[] = {0.50, 0.40, 0.20, 0.10};
    const double step1[] = {0.90, 0.80};
    std::vector<double> step2;
    for (int pass = 0; pass < 12; ++pass) step2.insert(step2.end(), {0.40, 0.40});
    const double step3[] = {0.10, 0.25};
    scan_.SetScanStep(0, step0, 2, 0);
    scan_.SetScanStep(1, step1, 1, 0);
    scan_.SetScanStep(2, step2.data(), 12, 0);
    scan_.SetScanStep(3, step3, 1, 0);
    Paced();
    auto* panel = Show(new CPiezoCalibrationDlg(Dlg()->PanelHost()), live::kPanelPiezoCalibration);
    const pfui::HWND window = panel->handle();
    Click(window, live::kIdMainButton);
    ASSERT_TRUE(panel->IsRunning());
    const char* const unknown = "Not calibrated";
    const struct Row {
        int let;   // passes done in all
        int marker;
        const char* texts[4];
        int bar;   // the status count + 1, at most 10
    } rows[] = {
        {0, 0, {unknown, unknown, unknown, unknown}, 1},
        {1, 0, {"0.50 / 0.40", unknown, unknown, unknown}, 2},
        {2, 1, {"0.20 / 0.10", unknown, unknown, unknown}, 1},
        {3, 2, {"0.20 / 0.10", "Failed!", unknown, unknown}, 1},
        {11, 2, {"0.20 / 0.10", "Failed!", "0.40 / 0.40", unknown}, 9},
        {14, 2, {"0.20 / 0.10", "Failed!", "0.40 / 0.40", unknown}, 10},   // a count of 11: full
        {15, 3, {"0.20 / 0.10", "Failed!", "Failed!", unknown}, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.let);
        ASSERT_TRUE(Let(r.let));
        PollOnce();
        ASSERT_TRUE(panel->IsRunning());
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(step);
            EXPECT_EQ(Shown(window, live::kPiezoMarkers[step]), step == r.marker);
            EXPECT_EQ(Item(window, live::kPiezoResults[step]).text, r.texts[step]);
        }
        EXPECT_EQ(Item(window, live::kIdProgressBar).position, r.bar);
    }
    {
        std::lock_guard<std::mutex> g(g_pacer.m);
        g_pacer.allowed = 16;
        g_pacer.cv.notify_all();
    }
    ASSERT_TRUE(PollToEnd(panel, window));
    // Success: the results of the last poll stay, the rest is put away.
    ASSERT_TRUE(pfui::IsWindow(window));
    EXPECT_EQ(Dlg()->PanelId(), int(live::kPanelPiezoCalibration));
    const char* const last[4] = {"0.20 / 0.10", "Failed!", "Failed!", "0.10 / 0.25"};
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(Shown(window, live::kPiezoMarkers[step]));
        EXPECT_EQ(Item(window, live::kPiezoResults[step]).text, last[step]);
    }
    EXPECT_FALSE(Shown(window, live::kIdProgressBar));
    EXPECT_FALSE(Item(window, live::kIdMainButton).enabled);
    EXPECT_EQ(Item(window, live::kIdCancelButton).text, "&Close");
    EXPECT_EQ(Item(window, live::kIdExplanation).text, "Piezo calibration has been succesfully executed.");
    Click(window, live::kIdCancelButton);
    EXPECT_FALSE(pfui::IsWindow(window));
    EXPECT_EQ(Dlg()->PanelId(), 0);
}

TEST_F(ScannerPanel, FailureAndCancelEndInTheMessagePanelThatLeadsBack) {
    const double pass[] = {0.50, 0.40};
    const struct Case {
        const char* name;
        int32_t stepResult;   // of the second step's camera API call
        bool cancel;
    } cases[] = {{"refused by the camera", 13, false}, {"cancelled in the camera API's call", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan_.SetScanStep(0, pass, 1, 0);
        scan_.SetScanStep(1, pass, 1, c.stepResult);
        {
            std::lock_guard<std::mutex> g(g_pacer.m);
            g_pacer.allowed = c.cancel ? 0 : 100;
            g_pacer.reached = 0;
        }
        Paced();
        Dlg()->ShowScannerCalibrationPanel();
        ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelPiezoCalibration));
        auto* panel = static_cast<CPiezoCalibrationDlg*>(Dlg()->Panel());
        const pfui::HWND window = panel->handle();
        Click(window, live::kIdMainButton);
        ASSERT_TRUE(panel->IsRunning());
        if (c.cancel) {
            ASSERT_TRUE(WaitFor([] {
                std::lock_guard<std::mutex> g(g_pacer.m);
                return g_pacer.reached > 0;
            }));
            Click(window, live::kIdCancelButton);
            EXPECT_FALSE(Shown(window, live::kIdProgressBar));
            EXPECT_TRUE(Hardware()->Records().m_bAbort);
        }
        ASSERT_TRUE(PollToEnd(panel, window));
        EXPECT_FALSE(pfui::IsWindow(window));
        ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelMessage));
        EXPECT_EQ(Item(PanelWindow(), live::kIdTitle).text, "Execution of piezo calibration failed");
        EXPECT_NE(Item(PanelWindow(), live::kIdMessageText).text, "");
        // Its Close opens the calibration again, idle.
        Click(PanelWindow(), live::kIdMainButton);
        ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelPiezoCalibration));
        EXPECT_TRUE(Item(PanelWindow(), live::kIdMainButton).enabled);
        EXPECT_FALSE(Shown(PanelWindow(), live::kIdProgressBar));
        Dlg()->ClosePanel();
    }
}

TEST_F(ScannerPanel, ClosingTheWindowUnderARunningCalibrationWaitsForIt) {
    const double pass[] = {0.50, 0.40};
    scan_.SetScanStep(0, pass, 1, 0);
    Paced();
    Dlg()->ShowScannerCalibrationPanel();
    Click(PanelWindow(), live::kIdMainButton);
    // Held inside the camera API's call on the worker.
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard<std::mutex> g(g_pacer.m);
        return g_pacer.reached > 0;
    }));
    ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Dlg(), nullptr);
    EXPECT_TRUE(Hardware()->Records().m_bAbort);
    ASSERT_EQ(source_->Close(), TWRC_SUCCESS);
    source_.reset();
}

} // namespace
