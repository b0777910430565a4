// Pictures of the reference, calibration, save/delete, set-frame and
// chip-size panels in the live window, in each state a user meets them, in
// the build folder's pictures/.
#include "WorkFixture.h"

#include "../../colour/ColourFixture.h"

#include "live/LiveControls.h"
#include "live/SetupDlg3.h"
#include "live/WorkPanels.h"

#include "CameraApi.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace worktest;

// Drives the live window through a table of panel states and saves one picture for each. The
// set-up enlarges the window. The test then prepares the scripted camera, the stored configuration
// names and the frame that the panels show. Each table row holds a closure that opens a panel and
// brings it into its state, and the loop at the end runs the closures in order. The rows share one
// window, one script and two gates, so each starts by closing the panel before it.
class Pictures : public worktest::Fixture {
protected:
    void SetUp() override {
        // A failed ASSERT returns only from the base set-up, so it is checked here before the
        // window is used.
        ASSERT_NO_FATAL_FAILURE(worktest::Fixture::SetUp());
        // Room for the tallest panel, as in the host's pictures.
        pfui::HWND tree = Dlg()->GetDlgItem(setupdlg::kTree);
        const pfui::RECT r = pfui::TestDriver::state(tree).rect;
        pfui::MoveWindow(tree, r.left, r.top, r.right - r.left, 520, false);
        pfui::MoveWindow(Dlg()->handle(), 40, 40, 700, 800, true);
        pfui::ShowWindow(Dlg()->GetDlgItem(setupdlg::kProgressBar), pfui::SW_HIDE);
    }
};

TEST_F(Pictures, EveryPanelInEachOfItsStates) {
    colourtest::ColourScript scan;
    ASSERT_TRUE(scan.Bind());
    const double pass[] = {0.12, 0.08};
    // Each of the four steps gets one pass of 0.12 and 0.08 and the result 0, so an ungated
    // calibration can run to success.
    for (int step = 0; step < 4; ++step) scan.SetScanStep(step, pass, 1, 0);
    std::filesystem::create_directories(CommonFolder());
    const std::string suffix = Hardware()->GetCameraFileTag() + " Cfg";
    std::ofstream(CommonFolder() / ("locked." + suffix)) << "set";
    // The temporary stream has closed the file by now, so its content is written before the write
    // permission goes.
    std::filesystem::permissions(CommonFolder() / ("locked." + suffix), std::filesystem::perms::owner_read);
    for (const char* name : {"Daylight", "Fluorescence", "locked"})
        source_->GetCap(CAP_CONFIGURATION)->SetString(name, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
    ASSERT_NO_FATAL_FAILURE(UseCaptureFormat());
    CTWAINCap* frame = source_->GetCap(ICAP_ROI);
    CTWAINCap* enable = source_->GetCap(ICAP_USE_ROI);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(enable, nullptr);
    frame->SetFrame(2500, 2500, 7500, 7500, CAPITEM_CURRENT, nullptr, true);

    // The job of a "running" picture waits until the panel goes.
    Gate held, open;
    // Once opened, this gate lets each job through at once. The other is never opened, so only a
    // cancel request ends a wait there.
    open.Open();
    // Forty polls of 250 ms move the bar while the job stays at its gate: the black reference
    // stands at 40 of 328. An abort flag still set would end the gate's wait at once.
    auto running = [&](CWorkerPanel* panel) {
        // (The request that ended the last held job is no more.)
        Hardware()->Records().m_bAbort = false;
        Click(panel->handle(), live::kIdMainButton);
        for (int i = 0; i < 40; ++i) PollOnce();
    };
    // PollToEnd also returns true when the window has gone, so this serves a failing job whose
    // panel gives way to the message panel.
    auto finished = [&](CWorkerPanel* panel) {
        Click(panel->handle(), live::kIdMainButton);
        ASSERT_TRUE(PollToEnd(panel, panel->handle()));
    };
    auto typed = [&](const char* name) {
        pfui::SetWindowText(pfui::GetDlgItem(PanelWindow(), live::kIdNameCombo), name);
    };
    // The suffix matches that of the read-only file, so typing "locked" names that very file. The
    // panel must be open before a name is typed.
    auto saveDelete = [&] {
        Dlg()->ShowSaveDeletePanel(CAP_CONFIGURATION, suffix, live::LiveText(135), std::string());
    };
    const struct Shot {
        const char* name;
        std::function<void()> open;
    } shots[] = {
        {"work-black-reference.png",
         [&] { Show(new CBlackReferenceDlg(Dlg()->PanelHost()), live::kPanelBlackReference); }},
        {"work-black-reference-running.png",
         [&] { running(Show(new Gated<CBlackReferenceDlg>(Dlg(), &held), live::kPanelBlackReference)); }},
        {"work-black-reference-done.png",
         [&] { finished(Show(new Gated<CBlackReferenceDlg>(Dlg(), &open), live::kPanelBlackReference)); }},
        {"work-black-reference-failed.png",
         [&] {
             script_.SetAnswer(camapi::kRow_ucxGetBlackRef, 4);
             finished(Show(new CBlackReferenceDlg(Dlg()->PanelHost()), live::kPanelBlackReference));
             // The answer stays in the script until changed, so it is put back for later rows.
             script_.SetAnswer(camapi::kRow_ucxGetBlackRef, 0);
         }},
        {"work-white-reference.png",
         [&] { Show(new CWhiteReferenceDlg(Dlg()->PanelHost()), live::kPanelWhiteReference); }},
        {"work-piezo-calibration.png", [&] { Dlg()->ShowScannerCalibrationPanel(); }},
        {"work-piezo-calibration-running.png",
         [&] { running(Show(new Gated<CPiezoCalibrationDlg>(Dlg(), &held), live::kPanelPiezoCalibration)); }},
        {"work-piezo-calibration-done.png",
         [&] { finished(Show(new CPiezoCalibrationDlg(Dlg()->PanelHost()), live::kPanelPiezoCalibration)); }},
        {"work-save-delete.png",
         [&] {
             saveDelete();
             typed("Daylight");
         }},
        {"work-save-delete-forbidden.png",
         [&] {
             saveDelete();
             typed("Day/light");
         }},
        {"work-save-delete-read-only.png",
         [&] {
             saveDelete();
             typed("locked");
         }},
        {"work-set-frame.png",
         [&] { Show(new CSetFrameDlg(frame, enable, Dlg()->PanelHost()), live::kPanelSetFrame); }},
        {"work-chip-size.png", [&] { Dlg()->ShowChipSizePanel(); }},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        Dlg()->ClosePanel();
        // An ASSERT inside a closure leaves only that closure; this check stops the test as well.
        ASSERT_NO_FATAL_FAILURE(s.open());
        ASSERT_NE(PanelWindow(), nullptr);
        Picture(s.name);
        EXPECT_TRUE(std::filesystem::file_size(PicturePath(s.name)) > 0);
    }
    Dlg()->ClosePanel();
}

} // namespace
