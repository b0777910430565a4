// The live window's keyboard over the scripted camera: the keys as one
// table (F3 and F4 with Acquire disabled, F5 into and out of the full-screen
// view, Esc in it, Alt with digits beyond the configurations), the slider
// keys exchanged, Ctrl+R, F4's set-up restored, and no key handling without
// a camera.
#include "../dialog/DialogSupport.h"

#include "live/DlgFullScreen.h"

#include "ui/Messages.h"
#include "ui/System.h"

namespace {

using namespace pfui;

class Keys : public dlgtest::Fixture {
protected:
    void SetUp() override {
        dlgtest::Fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
        dlg_ = Dlg();
        window_ = dlg_->handle();
        dlg_->SetLiveDisplay(1, false);
        dlg_->m_Paused = true;
    }

    bool Set(uint32_t id, double value) { return source_->SetCapValue(id, value, CAPITEM_CURRENT, false); }
    double Get(uint32_t id) { return source_->GetCapValue(id, -1, CAPITEM_CURRENT); }
    MSG Key(uint32_t message, uintptr_t key, HWND target = nullptr) {
        MSG m{};
        m.hwnd = target ? target : window_;
        m.message = message;
        m.wParam = key;
        return m;
    }
    bool FullScreenOpen() const { return dlg_->m_hFullScreen && IsWindow(dlg_->m_hFullScreen); }
    // The view as the refresh opens it for live mode 3, where no refresh
    // opened it.
    void EnsureFullScreen() {
        if (FullScreenOpen()) return;
        auto* view = new CDlgFullScreen(source_.get(), window_);
        ASSERT_TRUE(view->Create(window_));
        dlg_->m_pFullScreen = view;
        dlg_->m_hFullScreen = view->handle();
    }

    CSetupDlg3* dlg_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(Keys, FunctionKeysEscapeAndAltDigitsAsOneTable) {
    CTWAINCap* configurations = source_->GetCap(CAP_CONFIGURATION);
    const int allowed = configurations ? configurations->GetCount(CAPITEM_ALLOWED) : 0;
    ASSERT_LT(allowed, 9);
    HWND acquire = GetDlgItem(window_, setupdlg::kAcquireButton);
    ASSERT_NE(acquire, nullptr);
    struct Case {
        const char* name;
        uint32_t message;
        uintptr_t key;
        bool acquireEnabled;
        bool fullScreenBefore;
        double liveModeAfter;   // -1: unchanged
        bool fullScreenAfter;
        bool taken;             // the message went no further
    };
    const Case cases[] = {
        {"F3, Acquire disabled", WM_KEYDOWN, VK_F3, false, false, -1, false, false},
        {"F4, Acquire disabled", WM_KEYDOWN, VK_F4, false, false, -1, false, false},
        {"F5 opens", WM_KEYDOWN, VK_F5, false, false, 3, false, true},
        {"F5 closes", WM_KEYDOWN, VK_F5, false, true, 1, false, true},
        {"Esc in the full-screen view", WM_KEYDOWN, VK_ESCAPE, false, true, 1, false, true},
        {"Alt+0 selects nothing", WM_SYSKEYDOWN, '0', false, false, -1, false, true},
        {"Alt+9 beyond the configurations", WM_SYSKEYDOWN, '9', false, false, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Live mode 3 goes with the view, 1 without it.
        ASSERT_TRUE(Set(ICAP_LIVE_MODE, c.fullScreenBefore ? 3 : 1));
        const double liveMode = Get(ICAP_LIVE_MODE);
        if (c.fullScreenBefore) {
            ASSERT_NO_FATAL_FAILURE(EnsureFullScreen());
        }
        const HWND view = dlg_->m_hFullScreen;
        EnableWindow(acquire, c.acquireEnabled);
        const int closeRequests = source_->closeRequests;
        const double configuration = configurations ? configurations->GetCurrentValue() : -1;
        MSG m = Key(c.message, c.key);
        const bool taken = dlg_->PreTranslateMessage(&m);
        if (c.taken) { EXPECT_TRUE(taken); }
        EXPECT_EQ(Get(ICAP_LIVE_MODE), c.liveModeAfter < 0 ? liveMode : c.liveModeAfter);
        if (c.fullScreenBefore) {
            EXPECT_FALSE(IsWindow(view));
            EXPECT_EQ(dlg_->m_hFullScreen, nullptr);
        }
        if (!c.fullScreenAfter && c.key != VK_F5) { EXPECT_FALSE(FullScreenOpen()); }
        // Only the view closes, not the source.
        EXPECT_EQ(source_->closeRequests, closeRequests);
        if (configurations) { EXPECT_EQ(configurations->GetCurrentValue(), configuration); }
        // Live mode 3 may have opened the view through the refresh.
        if (FullScreenOpen()) SendMessage(dlg_->m_hFullScreen, WM_COMMAND, IDCANCEL, 0);
        dlg_->m_hFullScreen = nullptr;
        dlg_->m_pFullScreen = nullptr;
    }
}

TEST_F(Keys, TheSliderKeysAreExchangedOnTheThreeSlidersOnly) {
    const struct {
        uintptr_t key, onSlider;
    } keys[] = {
        {VK_UP, VK_DOWN}, {VK_DOWN, VK_UP}, {VK_PRIOR, VK_NEXT}, {VK_NEXT, VK_PRIOR}, {VK_LEFT, VK_LEFT},
        {VK_RIGHT, VK_RIGHT}, {VK_HOME, VK_HOME},
    };
    for (int id : {setupdlg::kExposureSlider, setupdlg::kGainSlider, setupdlg::kSaturationSlider, setupdlg::kTree}) {
        HWND control = GetDlgItem(window_, id);
        ASSERT_NE(control, nullptr) << id;
        SetFocus(control);
        ASSERT_EQ(GetFocus(), control);
        const bool slider = id != setupdlg::kTree;
        for (const auto& k : keys) {
            MSG m = Key(WM_KEYDOWN, k.key, control);
            dlg_->PreTranslateMessage(&m);
            EXPECT_EQ(m.wParam, slider ? k.onSlider : k.key) << id << " key " << k.key;
        }
    }
}

TEST_F(Keys, UpOnAFocusedSliderMovesItRight) {
    // Range and steps are the gain's own: every move writes the gain, and the
    // refresh that follows sets them again, so the test starts from them.
    HWND slider = GetDlgItem(window_, setupdlg::kGainSlider);
    CTWAINCap* gain = source_->GetCap(ICAP_GAIN);
    ASSERT_NE(gain, nullptr);
    dlg_->UpdateControls(gain);
    const int last = int(SendMessage(slider, TBM_GETRANGEMAX));
    const int page = int(SendMessage(slider, TBM_GETPAGESIZE));
    ASSERT_EQ(last, gain->GetCount(CAPITEM_ALLOWED) - 1);
    ASSERT_GT(page, 1);
    ASSERT_GE(last, page + 3);
    const int start = 1;
    SendMessage(slider, TBM_SETPOS, true, start);
    SetFocus(slider);
    TestDriver driver;
    driver.key(VK_UP);
    driver.run();
    EXPECT_EQ(SendMessage(slider, TBM_GETPOS), start + 1);
    EXPECT_EQ(gain->GetCurrentIndex(), start + 1);
    driver.key(VK_PRIOR);
    driver.run();
    EXPECT_EQ(SendMessage(slider, TBM_GETPOS), start + 1 + page);
    EXPECT_EQ(gain->GetCurrentIndex(), start + 1 + page);
    driver.key(VK_DOWN);
    driver.run();
    EXPECT_EQ(SendMessage(slider, TBM_GETPOS), start + page);
    EXPECT_EQ(gain->GetCurrentIndex(), start + page);
}

TEST_F(Keys, CtrlRSwitchesTheFrameRateText) {
    ASSERT_TRUE(Set(CAP_SHOW_FPS_VALUES, 0));
    SetFocus(GetDlgItem(window_, setupdlg::kAcquireButton));
    TestDriver driver;
    driver.key('R', TestDriver::kCtrl);
    driver.run();
    EXPECT_EQ(Get(CAP_SHOW_FPS_VALUES), 1);
    driver.key('R', TestDriver::kCtrl);
    driver.run();
    EXPECT_EQ(Get(CAP_SHOW_FPS_VALUES), 0);
    // The character alone, without Ctrl held, is not taken.
    MSG m = Key(WM_CHAR, 18);
    dlg_->PreTranslateMessage(&m);
    EXPECT_EQ(Get(CAP_SHOW_FPS_VALUES), 0);
}

TEST_F(Keys, F4PutsTheTransferMechanismBackBeforeTheBitDepth) {
    HWND acquire = GetDlgItem(window_, setupdlg::kAcquireButton);
    EnableWindow(acquire, true);
    // A 16-bit memory set-up; 16 bits may be refused under the native
    // transfer, so the order of the restore matters.
    ASSERT_TRUE(Set(ICAP_XFERMECH, TWSX_MEMORY));
    const bool sixteen = Set(ICAP_BITDEPTH, 16);
    const double depth = Get(ICAP_BITDEPTH);
    MSG m = Key(WM_KEYDOWN, VK_F4);
    EXPECT_TRUE(dlg_->PreTranslateMessage(&m));
    EXPECT_EQ(Get(ICAP_XFERMECH), TWSX_MEMORY);
    EXPECT_EQ(Get(ICAP_BITDEPTH), depth);
    if (sixteen) { EXPECT_EQ(depth, 16); }
}

class KeysNoCamera : public dlgtest::Fixture {};

TEST_F(KeysNoCamera, WithoutACameraTheKeysChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    CSetupDlg3* dlg = Dlg();
    const double liveMode = source_->GetCapValue(ICAP_LIVE_MODE, -1, CAPITEM_CURRENT);
    const double fps = source_->GetCapValue(CAP_SHOW_FPS_VALUES, -1, CAPITEM_CURRENT);
    for (uintptr_t key : {uintptr_t(VK_F5), uintptr_t(VK_F3), uintptr_t(VK_F4)}) {
        MSG m{};
        m.hwnd = dlg->handle();
        m.message = WM_KEYDOWN;
        m.wParam = key;
        dlg->PreTranslateMessage(&m);
    }
    EXPECT_EQ(source_->GetCapValue(ICAP_LIVE_MODE, -1, CAPITEM_CURRENT), liveMode);
    EXPECT_EQ(source_->GetCapValue(CAP_SHOW_FPS_VALUES, -1, CAPITEM_CURRENT), fps);
    EXPECT_EQ(dlg->m_hFullScreen, nullptr);
}

} // namespace
