// The side-panel host: the height rule, closing with the colour
// calibration's settings given back and the controls enabled again, the
// message's follow-up chain, the named sets, the progress forwarding, the
// full-screen view, and pictures of the panels in the window.
#include "../SetupDlg3View.h"
#include "HostFixture.h"

#include "model/DefaultDefinitions.h"
#include "KovixTwain.h"

#include "uitest/TextFit.h"

#include "ui/Dialog.h"
#include "ui/System.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace hosttest {
namespace {

using namespace live;

class Panels : public HostFixture {
protected:
    // The auto-exposure toolbar with its one button, made here when the
    // window has none of its own yet.
    HWND AutoExposureToolbar() {
        if (!Fields(Dlg()).m_hAutoExposureToolbar) {
            HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 30, 24, Dlg()->handle(),
                                      setupdlg::kAutoExposureToolbar);
            TBBUTTON button{0, setupdlg::kAutoExposurePlace, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0};
            SendMessage(bar, TB_ADDBUTTONS, 1, reinterpret_cast<intptr_t>(&button));
            Fields(Dlg()).m_hAutoExposureToolbar = bar;
        }
        return Fields(Dlg()).m_hAutoExposureToolbar;
    }
    bool AutoExposureEnabled() {
        return SendMessage(AutoExposureToolbar(), TB_ISBUTTONENABLED, setupdlg::kAutoExposurePlace, 0) != 0;
    }
    bool SlidersEnabled(bool all) {
        int enabled = 0;
        for (int id : {setupdlg::kExposureSlider, setupdlg::kGainSlider, setupdlg::kSaturationSlider})
            enabled += IsWindowEnabled(Dlg()->GetDlgItem(id)) ? 1 : 0;
        return all ? enabled == 3 : enabled == 0;
    }
    void Click(HWND panel, int id) {
        SendMessage(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<intptr_t>(GetDlgItem(panel, id)));
    }
    // The colour the window's picture holds at a point of its client area.
    COLORREF WindowPixel(int32_t x, int32_t y) {
        Picture picture;
        if (!RenderWindow(Dlg()->handle(), &picture)) return 0xFFFFFFFF;
        POINT p{x, y};
        ClientToScreen(Dlg()->handle(), &p);
        RECT frame{};
        GetWindowRect(Dlg()->handle(), &frame);
        return picture.colour(p.x - frame.left, p.y - frame.top);
    }
    // The lowest bottom of a panel template's items, in pixels of the panel.
    static int32_t LowestItem(uint32_t templateId) {
        const pfres::DialogTemplate* tpl = pfres::FindOwnerDialog(LiveModule(), pfres::ResourceName(templateId));
        int32_t lowest = 0;
        if (tpl)
            for (const auto& item : tpl->items)
                lowest = std::max(lowest, DialogItemRect(item.x, item.y, item.cx, item.cy).bottom);
        return lowest;
    }
};

TEST_F(Panels, APanelIsAsTallAsItsContentPlusEightNeverTallerThanTheTree) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    const struct Case {
        const char* what;
        int32_t treeHeight;
        bool cut;
    } cases[] = {{"small content, tall tree", 520, false}, {"content taller than the tree", 120, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAnyPanel();
        const RECT before = ClientRectOf(Tree());
        MoveWindow(Tree(), before.left, before.top, before.right - before.left, c.treeHeight, false);
        const RECT tree = ClientRectOf(Tree());
        Dlg()->ShowMessagePanel("Title", "Text", 0);
        ASSERT_NE(PanelWindow(), nullptr);
        EXPECT_FALSE(IsWindowVisible(Tree()));
        EXPECT_TRUE(IsWindowVisible(PanelWindow()));
        EXPECT_EQ(GetDlgCtrlID(PanelWindow()), 100);
        EXPECT_NE(GetWindowLongPtr(PanelWindow(), GWL_STYLE) & WS_TABSTOP, 0);
        const RECT panel = ClientRectOf(PanelWindow());
        EXPECT_EQ(panel.left, tree.left);
        EXPECT_EQ(panel.top, tree.top);
        EXPECT_EQ(panel.right, tree.right);
        const int32_t content = tree.top + LowestItem(kPanelMessage) + 8;
        ASSERT_EQ(c.cut, content > tree.bottom);
        EXPECT_EQ(panel.bottom, c.cut ? tree.bottom : content);
        EXPECT_EQ(Fields(Dlg()).m_LargestChildBottom, tree.top + LowestItem(kPanelMessage));
        Dlg()->ClosePanel();
        EXPECT_TRUE(IsWindowVisible(Tree()));
        EXPECT_EQ(PanelWindow(), nullptr);
    }
}

// Sizing the window keeps the rule: the tree follows the window's bottom,
// the panel its content unless the tree is shorter.
TEST_F(Panels, SizingTheWindowKeepsThePanelsHeightRule) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    Dlg()->ShowAboutPanel();
    ASSERT_NE(PanelWindow(), nullptr);
    const int32_t content = Fields(Dlg()).m_LargestChildBottom + 8;
    const struct Case {
        int32_t windowHeight;
        bool cut;
    } cases[] = {{900, false}, {420, true}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowHeight);
        MoveWindow(Dlg()->handle(), 40, 40, 700, c.windowHeight, true);
        const RECT tree = ClientRectOf(Tree());
        const RECT panel = ClientRectOf(PanelWindow());
        ASSERT_EQ(c.cut, tree.bottom < content);
        EXPECT_EQ(panel.top, tree.top);
        EXPECT_EQ(panel.left, tree.left);
        EXPECT_EQ(panel.right, tree.right);
        EXPECT_EQ(panel.bottom, c.cut ? tree.bottom : content);
        EXPECT_FALSE(IsWindowVisible(Tree()));
    }
}

TEST_F(Panels, ClosingTheColourCalibrationGivesBackTheSettingsItChanged) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    Hardware()->Records().m_defaults[kDefaultGamma] = 0.75;
    // The colour camera's list with the "User" preset.
    CTWAINCap* matrix = source_->GetCap(ICAP_USE_COLOR_MATRIX);
    matrix->SetValue(1, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
    const std::vector<Value> user = {{ICAP_SHADOW, 12},        {ICAP_HIGHLIGHT, 230},      {ICAP_GAMMA, 1.25},
                                     {ICAP_SHOW_UO_EXPOSURE, 0}, {ICAP_AUTO_SHADOW, 1},    {ICAP_AUTO_HIGHLIGHT, 1},
                                     {ICAP_AUTO_GAMMA, 1},     {ICAP_USE_COLOR_MATRIX, 2800}};
    const std::vector<Value> calibrating = {{ICAP_SHADOW, 0},        {ICAP_HIGHLIGHT, 255},     {ICAP_GAMMA, 0.75},
                                            {ICAP_SHOW_UO_EXPOSURE, 1}, {ICAP_AUTO_SHADOW, 0},  {ICAP_AUTO_HIGHLIGHT, 0},
                                            {ICAP_AUTO_GAMMA, 0},    {ICAP_USE_COLOR_MATRIX, 5000}};
    const struct Case {
        const char* what;
        double presetWhileOpen;   // 0: left as opened
        double presetAfter;
    } cases[] = {{"a preset comes back", 0, 2800},
                 {"another preset comes back too", 3200, 2800},
                 {"a calibrated matrix stays", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAnyPanel();
        ASSERT_NO_FATAL_FAILURE(Set(user));
        Command(kCmdColorCalibrationPanel);
        ASSERT_EQ(Dlg()->PanelId(), CSetupDlg3::kColorCalibrationPanel);
        for (const Value& v : calibrating) EXPECT_NEAR(Current(v.id), v.value, 1.0 / 65536) << v.id;
        EXPECT_EQ(SelectableHandles().size(), 1u);   // none can be chosen
        if (c.presetWhileOpen) {
            ASSERT_NO_FATAL_FAILURE(Set(ICAP_USE_COLOR_MATRIX, c.presetWhileOpen));
        }
        // The panel's Cancel closes it through the host.
        Click(PanelWindow(), kIdCancelButton);
        EXPECT_EQ(Dlg()->PanelId(), 0);
        for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(Current(user[i].id), user[i].value, 1.0 / 65536) << user[i].id;
        EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), c.presetAfter);
        EXPECT_EQ(SelectableHandles(), AllHandles());
    }
}

// Closing the window with the colour calibration open gives nothing back:
// the values set for the calibration stay.
TEST_F(Panels, ClosingTheWindowDuringTheColourCalibrationRestoresNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    Hardware()->Records().m_defaults[kDefaultGamma] = 0.75;
    ASSERT_NO_FATAL_FAILURE(Set({{ICAP_SHADOW, 12}, {ICAP_HIGHLIGHT, 230}, {ICAP_USE_COLOR_MATRIX, 2800}}));
    Command(kCmdColorCalibrationPanel);
    ASSERT_EQ(Dlg()->PanelId(), CSetupDlg3::kColorCalibrationPanel);
    ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
    ASSERT_EQ(Dlg(), nullptr);
    EXPECT_EQ(Current(ICAP_SHADOW), 0);
    EXPECT_EQ(Current(ICAP_HIGHLIGHT), 255);
    EXPECT_NEAR(Current(ICAP_GAMMA), 0.75, 1.0 / 65536);
    EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 5000);
}

TEST_F(Panels, TheEditValuesPanelDisablesTheSlidersUntilItCloses) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    ASSERT_TRUE(AutoExposureEnabled());
    for (bool byOk : {false, true}) {
        SCOPED_TRACE(byOk);
        Command(kCmdEditValues);
        ASSERT_EQ(Dlg()->PanelId(), CSetupDlg3::kEditValuesPanel);
        EXPECT_TRUE(SlidersEnabled(false));
        EXPECT_FALSE(AutoExposureEnabled());
        EXPECT_EQ(SelectableHandles().size(), 1u);
        if (byOk) Click(PanelWindow(), kIdMainButton);
        else Dlg()->ClosePanel();
        EXPECT_EQ(Dlg()->PanelId(), 0);
        EXPECT_TRUE(SlidersEnabled(true));
        EXPECT_TRUE(AutoExposureEnabled());
        EXPECT_EQ(SelectableHandles(), AllHandles());
    }
    // Another panel leaves the sliders alone.
    Dlg()->ShowAboutPanel();
    Dlg()->ClosePanel();
    EXPECT_TRUE(SlidersEnabled(true));
}

// Closing any panel starts the live display again, the scanner
// calibration's (which keeps it stopped while open) included.
TEST_F(Panels, ClosingAPanelStartsTheLiveDisplay) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    const struct Case {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"about", [&] { Dlg()->ShowAboutPanel(); }},
        {"message", [&] { Dlg()->ShowMessagePanel("Title", "Text", 0); }},
        {"edit values", [&] { Command(kCmdEditValues); }},
        {"scanner calibration", [&] { Dlg()->ShowScannerCalibrationPanel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseAnyPanel();
        c.open();
        ASSERT_NE(Dlg()->PanelId(), 0);
        Dlg()->SetLiveDisplay(1, false);
        ASSERT_TRUE(Fields(Dlg()).m_Paused);
        Dlg()->ClosePanel();
        EXPECT_EQ(Dlg()->PanelId(), 0);
        EXPECT_FALSE(Fields(Dlg()).m_Paused);
    }
}

// Numbers no capability can hold, typed into the real capabilities'
// fields and confirmed: nothing crashes, every value stays a number.
TEST_F(Panels, TypedNumbersOutOfEveryRangeLeaveFiniteValues) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    const uint32_t caps[] = {ICAP_EXPOSURETIME, ICAP_BRIGHTNESS, ICAP_GAIN, ICAP_SHADOW, ICAP_GAMMA, ICAP_HIGHLIGHT};
    for (const char* typed : {"inf", "-inf", "nan", "1e300", "-1e300", "1e-300", "99999999999"}) {
        SCOPED_TRACE(typed);
        Command(kCmdEditValues);
        HWND panel = PanelWindow();
        ASSERT_NE(panel, nullptr);
        for (int field : {kIdExposure, kIdBrightness, kIdGain, kIdSaturation, kIdBlack, kIdWhite, kIdGamma})
            SetDlgItemText(panel, field, typed);
        Click(panel, kIdUpdate);
        Click(panel, kIdMainButton);
        EXPECT_EQ(Dlg()->PanelId(), 0);
        for (uint32_t id : caps) EXPECT_TRUE(std::isfinite(Current(id))) << id << " " << Current(id);
    }
}

// A failed calibration's message brings the colour-calibration panel back
// when it closes, with the settings saved afresh; opening any panel while a
// message is open opens its follow-up first; the follow-up id stays.
TEST_F(Panels, TheMessagesFollowUpOpensWhenItCloses) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    const struct Case {
        int followUp;
        int panel;     // opened after the message
        int request;   // the work panel asked for (and opened as well)
        bool handlesLocked;   // the histogram's handles cannot be chosen
    } cases[] = {
        {CSetupDlg3::kColorCalibrationPanel, CSetupDlg3::kColorCalibrationPanel, 0, true},
        {CSetupDlg3::kBlackReferencePanel, CSetupDlg3::kBlackReferencePanel, CSetupDlg3::kBlackReferencePanel, false},
        {CSetupDlg3::kWhiteReferencePanel, CSetupDlg3::kWhiteReferencePanel, CSetupDlg3::kWhiteReferencePanel, true},
        {CSetupDlg3::kChipSizePanel, CSetupDlg3::kChipSizePanel, CSetupDlg3::kChipSizePanel, false},
        {setupdlg::kScannerCalibrationPanel, setupdlg::kScannerCalibrationPanel, setupdlg::kScannerCalibrationPanel,
         false},
        {0, 0, 0, false},
        {CSetupDlg3::kAboutPanel, 0, 0, false},   // not a follow-up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.followUp);
        CloseAnyPanel();
        Dlg()->ShowMessagePanel("Color calibration failed", "Too small", c.followUp);
        ASSERT_EQ(Dlg()->PanelId(), CSetupDlg3::kMessagePanel);
        Click(PanelWindow(), kIdMainButton);
        EXPECT_EQ(Dlg()->PanelId(), c.panel);
        EXPECT_EQ(Dlg()->LastPanelRequest().panelId, c.request);
        EXPECT_EQ(Fields(Dlg()).m_FollowUpPanelId, c.followUp);
        EXPECT_EQ(SelectableHandles().size(), c.handlesLocked ? 1u : 3u);
    }
    // The colour calibration saved the values in force when it came back.
    CloseAnyPanel();
    ASSERT_NO_FATAL_FAILURE(Set({{ICAP_SHADOW, 33}, {ICAP_USE_COLOR_MATRIX, 3200}}));
    Command(kCmdColorCalibrationPanel);
    Dlg()->ShowMessagePanel("Color calibration failed", "Too small", CSetupDlg3::kColorCalibrationPanel);
    EXPECT_EQ(Current(ICAP_SHADOW), 33);   // the first panel gave them back
    ASSERT_NO_FATAL_FAILURE(Set(ICAP_SHADOW, 44));
    // Opening the about panel closes the message: its follow-up comes first
    // and is replaced in turn.
    Dlg()->ShowAboutPanel();
    EXPECT_EQ(Dlg()->PanelId(), CSetupDlg3::kAboutPanel);
    EXPECT_EQ(Current(ICAP_SHADOW), 44);
    EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 3200);
    CloseAnyPanel();
}

// The right click over the sliders opens the edit-values panel as the
// other openers open theirs: a message's follow-up comes up and gives way,
// one panel is left.
TEST_F(Panels, TheRightClickOverTheSlidersLeavesOnePanel) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    HWND dlg = Dlg()->handle();
    // The panel windows: the window's child forms of id 100.
    auto panels = [dlg] {
        int n = 0;
        EnumChildWindows(dlg, [&](HWND child) {
            n += GetParent(child) == dlg && GetDlgCtrlID(child) == 100 && GetClassName(child) == "#32770";
            return true;
        });
        return n;
    };
    for (int followUp : {0, int(CSetupDlg3::kChipSizePanel), int(CSetupDlg3::kColorCalibrationPanel)}) {
        SCOPED_TRACE(followUp);
        CloseAnyPanel();
        ASSERT_NO_FATAL_FAILURE(Set(ICAP_SHADOW, 12));
        Dlg()->ShowMessagePanel("Title", "Text", followUp);
        const RECT group = ClientRectOf(Dlg()->GetDlgItem(setupdlg::kSliderGroup));
        const POINT at{(group.left + group.right) / 2, (group.top + group.bottom) / 2};
        SendMessage(dlg, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
        EXPECT_EQ(Dlg()->PanelId(), CSetupDlg3::kEditValuesPanel);
        EXPECT_EQ(panels(), 1);
        // The colour calibration came and went: its settings are back.
        EXPECT_EQ(Current(ICAP_SHADOW), 12);
    }
    CloseAnyPanel();
    EXPECT_EQ(panels(), 0);
}

TEST_F(Panels, SaveNamedSetWritesTheContextCapabilitysFile) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    const std::string tag = Hardware()->GetCameraFileTag();
    const std::string lastUsed = source_->GetLastUsedName();
    ASSERT_FALSE(lastUsed.empty());
    // A white reference in the camera for the shading reference to save.
    ASSERT_TRUE(Hardware()->GetWhiteReference());
    namespace fs = std::filesystem;
    const struct Case {
        uint32_t context;
        std::string name;
        fs::path file;   // empty: none written
    } cases[] = {
        {CAP_CONFIGURATION, "Evening", CommonFolder() / ("Evening." + tag + " Cfg")},
        {CAP_CONFIGURATION, lastUsed, UserFolder() / (lastUsed + "." + tag + " Cfg")},
        {ICAP_WHITE_BALANCE, "Daylight", CommonFolder() / ("Daylight." + tag + " Cca")},
        {ICAP_SHADING_REFERENCE, "Slide 4", fs::path(Hardware()->WhiteReferencePath("Slide 4"))},
        {ICAP_GAMMA, "Nothing", fs::path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Command(kCmdColorCalibrationPanel);   // closed first
        Fields(Dlg()).m_pContextCap = source_->GetCap(c.context);
        Dlg()->SaveNamedSet(c.name);
        EXPECT_EQ(Dlg()->PanelId(), 0);
        if (c.file.empty()) continue;
        EXPECT_TRUE(fs::exists(c.file)) << c.file;
        EXPECT_EQ(CurrentText(c.context), c.name);
    }
    // The last-used name in other letters is still the last-used one.
    std::string upper = lastUsed;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    Fields(Dlg()).m_pContextCap = source_->GetCap(CAP_CONFIGURATION);
    Dlg()->SaveNamedSet(upper);
    EXPECT_FALSE(fs::exists(CommonFolder() / (upper + "." + tag + " Cfg")));
    // "Save Current" saves the configuration "Current" for all users.
    Command(kCmdSaveCurrent);
    EXPECT_TRUE(fs::exists(CommonFolder() / ("Current." + tag + " Cfg")));
    EXPECT_EQ(Fields(Dlg()).m_pContextCap, source_->GetCap(CAP_CONFIGURATION));
}

TEST_F(Panels, ProgressReachesOnlyTheProgressPanel) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    // Without the panel nothing happens.
    Dlg()->SetProgress(5, 10, 100);
    Dlg()->ShowAboutPanel();
    Dlg()->SetProgress(5, 10, 100);
    EXPECT_EQ(Dlg()->PanelId(), CSetupDlg3::kAboutPanel);
    Dlg()->ClosePanel();
    Dlg()->ShowProgressPanel();
    ASSERT_EQ(Dlg()->PanelId(), setupdlg::kProgressPanel);
    HWND panel = PanelWindow();
    auto* progress = static_cast<CProgressDlg3*>(Dlg()->Panel());
    const struct Step {
        int32_t position, range;
        uint32_t code;
        const char* text;
        bool cancel;
    } steps[] = {
        {3, 40, 100, "Acquiring Image...", true},      {7, 40, 0, "Transferring image...", false},
        {2, 0x10020, 103, "Sharpening...", false},     {1, 40, 105, "", false},
        {4, 40, 101, "Waiting for trigger signal...", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        Dlg()->SetProgress(s.position, s.range, s.code);
        EXPECT_EQ(progress->GetText(), s.text);
        EXPECT_EQ(GetDlgItemText(panel, kIdProgressText), s.text);
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(panel, kIdProgressCancel)), s.cancel);
        const auto bar = TestDriver::state(GetDlgItem(panel, kIdProgressBar));
        EXPECT_EQ(bar.position, s.position);
        EXPECT_EQ(bar.rangeMax, int(uint16_t(s.range)));
    }
    // Cancel marks the acquisition finished, wakes a waiting capture and
    // closes the panel.
    Hardware()->Capturer().CaptureState().m_bCaptureAborted = false;
    const int aborts = script_.Calls(camapi::kRow_ucxAbortAcquisition);
    Click(panel, kIdProgressCancel);
    EXPECT_EQ(Dlg()->PanelId(), 0);
    EXPECT_TRUE(Hardware()->Capturer().CaptureState().m_bCaptureAborted);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition), aborts + 1);
}

TEST_F(Panels, TheFullScreenViewCoversThePrimaryScreen) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    // A live mode of its own, so that it may be 0.
    std::unique_ptr<CTWAINCap> mode(CTWAINCap::CreateOneValue(ICAP_LIVE_MODE, TWTY_UINT16, 0, nullptr, false, 1));
    ASSERT_NO_FATAL_FAILURE(Set(ICAP_ALWAYS_LIVE, 0));
    mode->SetValue(0, CAPITEM_CURRENT, false, nullptr, false);
    Dlg()->ShowFullScreen(mode.get());
    EXPECT_EQ(Fields(Dlg()).m_hFullScreen, nullptr);
    EXPECT_EQ(Current(ICAP_ALWAYS_LIVE), 0);
    mode->SetValue(3, CAPITEM_CURRENT, false, nullptr, false);
    Dlg()->ShowFullScreen(mode.get());
    HWND view = Fields(Dlg()).m_hFullScreen;
    ASSERT_TRUE(IsWindow(view));
    RECT r{};
    GetWindowRect(view, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(IsWindowVisible(view));
    EXPECT_EQ(Current(ICAP_ALWAYS_LIVE), 1);
    // A second request while it is shown makes no second view.
    Dlg()->ShowFullScreen(mode.get());
    EXPECT_EQ(Fields(Dlg()).m_hFullScreen, view);
}

TEST_F(Panels, PicturesOfThePanelsInTheWindow) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    const RECT tree = ClientRectOf(Tree());
    MoveWindow(Tree(), tree.left, tree.top, tree.right - tree.left, 520, false);
    MoveWindow(Dlg()->handle(), 40, 40, 700, 800, true);
    // The tree runs down over the progress bar's place here.
    ShowWindow(Dlg()->GetDlgItem(setupdlg::kProgressBar), SW_HIDE);
    const struct Shot {
        const char* name;
        std::function<void()> open;
    } shots[] = {
        {"host-message.png", [&] { Dlg()->ShowMessagePanel("White balance failed!", "Image is too dark", 0); }},
        {"host-about.png", [&] { Dlg()->ShowAboutPanel(); }},
        {"host-colour-calibration.png", [&] { Command(kCmdColorCalibrationPanel); }},
        {"host-edit-values.png", [&] { Command(kCmdEditValues); }},
        {"host-progress.png",
         [&] {
             Dlg()->ShowProgressPanel();
             Dlg()->SetProgress(12, 40, 100);
         }},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        CloseAnyPanel();
        s.open();
        ASSERT_NE(PanelWindow(), nullptr);
        UpdateWindow(Dlg()->handle());
        ASSERT_TRUE(SaveWindowPicture(Dlg()->handle(), PicturePath(s.name)));
        EXPECT_EQ(uitest::Describe(uitest::CutStaticTexts(Dlg()->handle())), "") << s.name;
        // The panel shows its own light colour over the window's face,
        // just above its bottom edge, left of its controls' column.
        const RECT panel = ClientRectOf(PanelWindow());
        EXPECT_EQ(WindowPixel(panel.left + 2, panel.bottom - 2), PanelColor(GetSysColor(COLOR_BTNFACE)));
    }
    // Closed, the tree is back in the panel's place, painted in the same
    // light colour down to its bottom.
    CloseAnyPanel();
    UpdateWindow(Dlg()->handle());
    const RECT back = ClientRectOf(Tree());
    EXPECT_EQ(WindowPixel(back.left + 4, back.bottom - 4), PanelColor(GetSysColor(COLOR_BTNFACE)));
    ASSERT_TRUE(SaveWindowPicture(Dlg()->handle(), PicturePath("host-tree-after-panel.png")));
}

} // namespace
} // namespace hosttest
