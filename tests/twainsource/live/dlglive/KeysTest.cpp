// The live window's keyboard over the scripted camera: the keys as one
// table (F3 and F4 with Acquire disabled, F5 into and out of the full-screen
// view, Esc in it, Alt with digits beyond the configurations), the slider
// keys exchanged, Ctrl+R, Alt with a digit loading a saved configuration,
// F4's image in the direct-save folder with the set-up restored, and no key
// handling without a camera.
#include "../SetupDlg3View.h"
#include "../dialog/DialogSupport.h"

#include "live/DlgFullScreen.h"

#include "ui/Messages.h"
#include "ui/System.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace pfui;

// Fixture with the window open on the scripted camera, live display off and m_Paused set. Tests
// either hand a message built by Key() straight to PreTranslateMessage, or type through TestDriver
// when the control itself has to react; outcomes are read back from the source's capabilities.
class Keys : public dlgtest::Fixture {
protected:
    void SetUp() override {
        dlgtest::Fixture::SetUp();
        // A fatal failure in here ends SetUp before dlg_ is used, and gtest then skips the test
        // body.
        ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
        dlg_ = Dlg();
        window_ = dlg_->handle();
        dlg_->SetLiveDisplay(1, false);
        Fields(dlg_).m_Paused = true;
    }

    bool Set(uint32_t id, double value) { return source_->SetCapValue(id, value, CAPITEM_CURRENT, false); }
    double Get(uint32_t id) { return source_->GetCapValue(id, -1, CAPITEM_CURRENT); }
    // Builds the message without posting it. It leaves the keyboard state alone, so a shortcut
    // that depends on a held Ctrl has to go through TestDriver instead.
    MSG Key(uint32_t message, uintptr_t key, HWND target = nullptr) {
        MSG m{};
        m.hwnd = target ? target : window_;
        m.message = message;
        m.wParam = key;
        return m;
    }
    // The field can still hold the handle of a view already destroyed, so a non-null value alone
    // does not count as open.
    bool FullScreenOpen() const { return Fields(dlg_).m_hFullScreen && IsWindow(Fields(dlg_).m_hFullScreen); }
    // The view as the refresh opens it for live mode 3, where no refresh
    // opened it.
    void EnsureFullScreen() {
        // Does nothing if the refresh has already opened the view, so there is never a second one.
        // The asserts return only from this helper, hence the ASSERT_NO_FATAL_FAILURE around the
        // call.
        if (FullScreenOpen()) return;
        auto* view = new CDlgFullScreen(source_.get(), window_);
        ASSERT_TRUE(view->Create(window_));
        // The pointer and the handle are set together, so the dialog finds this view where it
        // looks for its own.
        Fields(dlg_).m_pFullScreen = view;
        Fields(dlg_).m_hFullScreen = view->handle();
    }

    CSetupDlg3* dlg_ = nullptr;
    HWND window_ = nullptr;
};

// Each row sets the live mode and the view, sends one message, then checks live mode, view, close
// requests and configuration. Rows share one window, so the end of the loop clears the view again.
TEST_F(Keys, FunctionKeysEscapeAndAltDigitsAsOneTable) {
    CTWAINCap* configurations = source_->GetCap(CAP_CONFIGURATION);
    const int allowed = configurations ? configurations->GetCount(CAPITEM_ALLOWED) : 0;
    // Alt+9 lies beyond the list only while fewer than nine configurations exist; a missing
    // capability counts as none.
    ASSERT_LT(allowed, 9);
    HWND acquire = GetDlgItem(window_, setupdlg::kAcquireButton);
    ASSERT_NE(acquire, nullptr);
    struct Case {
        const char* name;
        uint32_t message;
        uintptr_t key;
        bool acquireEnabled;
        bool fullScreenBefore;
        // A negative value means compare with the mode read just before the key: F3 starts at 1
        // and must stay at 1, while "F5 opens" must go from 1 to 3.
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
        // Copied before the key is sent, because closing the view is expected to null the field
        // and IsWindow needs the old handle.
        const HWND view = Fields(dlg_).m_hFullScreen;
        EnableWindow(acquire, c.acquireEnabled);
        const int closeRequests = source_->closeRequests;
        const double configuration = configurations ? configurations->GetCurrentValue() : -1;
        MSG m = Key(c.message, c.key);
        const bool taken = dlg_->PreTranslateMessage(&m);
        // One-sided: a row with taken false leaves the return value unchecked and does not demand
        // that the message be passed on.
        if (c.taken) { EXPECT_TRUE(taken); }
        EXPECT_EQ(Get(ICAP_LIVE_MODE), c.liveModeAfter < 0 ? liveMode : c.liveModeAfter);
        if (c.fullScreenBefore) {
            EXPECT_FALSE(IsWindow(view));
            EXPECT_EQ(Fields(dlg_).m_hFullScreen, nullptr);
        }
        // F5 is exempt because switching to live mode 3 may or may not have opened the view by
        // now.
        if (!c.fullScreenAfter && c.key != VK_F5) { EXPECT_FALSE(FullScreenOpen()); }
        // Only the view closes, not the source.
        EXPECT_EQ(source_->closeRequests, closeRequests);
        if (configurations) { EXPECT_EQ(configurations->GetCurrentValue(), configuration); }
        // Live mode 3 may have opened the view through the refresh.
        if (FullScreenOpen()) SendMessage(Fields(dlg_).m_hFullScreen, WM_COMMAND, IDCANCEL, 0);
        // Cleared so that the next row starts without a view and EnsureFullScreen creates a fresh
        // one when the row needs it.
        Fields(dlg_).m_hFullScreen = nullptr;
        Fields(dlg_).m_pFullScreen = nullptr;
    }
}

// PreTranslateMessage rewrites wParam in place, so the key is read from the message after the
// call. A trackbar by itself moves towards its minimum on Up and Page Up; the exchange reverses
// that, while Left, Right and Home already fit. The tree control must get its keys unchanged.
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
        // SetFocus can fail without a word, for instance on a disabled control, and the case would
        // then test the wrong focus.
        ASSERT_EQ(GetFocus(), control);
        const bool slider = id != setupdlg::kTree;
        for (const auto& k : keys) {
            MSG m = Key(WM_KEYDOWN, k.key, control);
            dlg_->PreTranslateMessage(&m);
            EXPECT_EQ(m.wParam, slider ? k.onSlider : k.key) << id << " key " << k.key;
        }
    }
}

// Follows real key strokes through to the slider position and the gain index, where the test above
// sees only the rewritten message.
TEST_F(Keys, UpOnAFocusedSliderMovesItRight) {
    // Range and steps are the gain's own: every move writes the gain, and the
    // refresh that follows sets them again, so the test starts from them.
    HWND slider = GetDlgItem(window_, setupdlg::kGainSlider);
    CTWAINCap* gain = source_->GetCap(ICAP_GAIN);
    ASSERT_NE(gain, nullptr);
    dlg_->UpdateControls(gain);
    const int last = int(SendMessage(slider, TBM_GETRANGEMAX));
    const int page = int(SendMessage(slider, TBM_GETPAGESIZE));
    // Slider positions are indices into the list of allowed gains, so the last position is the
    // count less one.
    ASSERT_EQ(last, gain->GetCount(CAPITEM_ALLOWED) - 1);
    ASSERT_GT(page, 1);
    // The highest position reached is start + 1 + page, that is page + 2, so the end of the range
    // can't clamp a move. With a page of 5 the slider goes 1, 2, 7, 6 and needs a last position of
    // at least 8.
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
    // One step back, from start + 1 + page to start + page; a page-sized step would land on start
    // + 1 instead.
    driver.key(VK_DOWN);
    driver.run();
    EXPECT_EQ(SendMessage(slider, TBM_GETPOS), start + page);
    EXPECT_EQ(gain->GetCurrentIndex(), start + page);
}

TEST_F(Keys, CtrlRSwitchesTheFrameRateText) {
    // The start value is fixed because the test expects 1 and then 0, not merely a change.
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

TEST_F(Keys, AltWithADigitLoadsThatConfigurationWhenThereAreThatMany) {
    CTWAINCap* configurations = source_->GetCap(CAP_CONFIGURATION);
    ASSERT_NE(configurations, nullptr);
    // Three saved configurations told apart by their flips; the set-up in
    // force has neither flip.
    const struct {
        const char* name;
        // Each pair differs from the others and from 0, 0, so the flips in force tell which
        // configuration was loaded, if any.
        double vertical, horizontal;
    } saved[] = {{"Upright", 0, 1}, {"Upside", 1, 0}, {"Turned", 1, 1}};
    auto flips = [&] { return std::make_pair(Get(ICAP_FLIP_VERTICAL), Get(ICAP_FLIP_HORIZONTAL)); };
    auto reset = [&] {
        ASSERT_TRUE(Set(ICAP_FLIP_VERTICAL, 0));
        ASSERT_TRUE(Set(ICAP_FLIP_HORIZONTAL, 0));
    };
    const struct {
        const char* name;
        // Counts must not fall from row to row: nothing deletes a saved configuration, so a
        // two-configuration row placed after a three-configuration one would still find three.
        int configurations;   // saved ones, the first n of `saved`
        char digit;
        bool selects;
    } cases[] = {
        {"Alt+3 with two does nothing", 2, '3', false},
        {"Alt+2 with two", 2, '2', true},
        {"Alt+1 with three", 3, '1', true},
        {"Alt+3 with three", 3, '3', true},
        {"Alt+4 with three does nothing", 3, '4', false},
    };
    std::map<int, std::string> chosenBy;   // digit -> name, with three saved
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.configurations; ++i) {
            ASSERT_TRUE(Set(ICAP_FLIP_VERTICAL, saved[i].vertical));
            ASSERT_TRUE(Set(ICAP_FLIP_HORIZONTAL, saved[i].horizontal));
            ASSERT_EQ(source_->SaveConfiguration(saved[i].name, true, true), 0);
        }
        source_->UpdateConfigurationList();
        // Saving leaves the last configuration's flips in force. With two saved that is 1, 0, and
        // Alt+2 could then seem to load "Upside" without loading anything.
        ASSERT_NO_FATAL_FAILURE(reset());
        const std::string before = source_->GetCapString(CAP_CONFIGURATION, "", CAPITEM_CURRENT);
        MSG m = Key(WM_SYSKEYDOWN, uintptr_t(c.digit));
        // Taken even when the digit selects nothing; only the configuration and the flips show the
        // difference.
        EXPECT_TRUE(dlg_->PreTranslateMessage(&m));
        const std::string now = source_->GetCapString(CAP_CONFIGURATION, "", CAPITEM_CURRENT);
        if (!c.selects) {
            EXPECT_EQ(now, before);
            EXPECT_EQ(flips(), std::make_pair(0.0, 0.0));
            continue;
        }
        // The configuration chosen is loaded: its flips are in force.
        const auto* found = std::find_if(std::begin(saved), std::begin(saved) + c.configurations,
                                         [&](const auto& s) { return now == s.name; });
        // The test does not assume which digit belongs to which name. It looks up the name now
        // current and then requires that entry's flips.
        ASSERT_NE(found, std::begin(saved) + c.configurations) << now;
        EXPECT_EQ(flips(), std::make_pair(found->vertical, found->horizontal));
        if (c.configurations == 3) chosenBy[c.digit] = now;
    }
    // Different digits, different configurations.
    ASSERT_EQ(chosenBy.size(), 2u);
    EXPECT_NE(chosenBy['1'], chosenBy['3']);
}

// A 12 x 8 capture of 14-bit colour whose three planes stand apart:
// blue dark, green middle, red bright.
struct Delivery {
    static constexpr int kWidth = 12, kHeight = 8;
    // The image points into these vectors, so a Delivery must outlive the completion call, and a
    // copy would still point at the original's planes.
    std::vector<uint16_t> blue, green, red;
    UcxImage image{};
    // All three values fit in 14 bits (below 16384) and lie far enough apart to keep their order
    // at 8 bits: dropping six bits gives 7, 93 and 234.
    Delivery()
        : blue(size_t(kWidth) * kHeight, 500), green(size_t(kWidth) * kHeight, 6000),
          red(size_t(kWidth) * kHeight, 15000) {
        image.Version = UCX_TAG_300V;
        image.Bytes = sizeof image;
        image.dimX = kWidth;
        image.dimY = kHeight;
        image.channels = 3;
        image.bytesperPixel = 2;
        // Size of one plane, not of the whole image: 12 * 8 * 2 = 192 bytes.
        image.channelBytes = uint32_t(kWidth * kHeight * 2);
        image.pBlue = blue.data();
        image.pGreen = green.data();
        image.pRed = red.data();
    }
};

// Reads n bytes at offset at, least significant first: 0C 00 00 00 gives 12. n may be at most 4,
// and the caller checks the size of b beforehand.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

// F4 runs the whole acquisition inside PreTranslateMessage, so a second thread has to play the
// camera and deliver the image meanwhile. Whatever transfer set-up a case starts with, the file
// must be an 8-bit native bitmap and the set-up must be back afterwards.
TEST_F(Keys, F4SavesAnEightBitNativeImageAndPutsTheSetUpBack) {
    namespace fs = std::filesystem;
    HWND acquire = GetDlgItem(window_, setupdlg::kAcquireButton);
    ASSERT_NO_FATAL_FAILURE(ReplaceFormat(ICAP_CAPT_FORMAT_ID, Delivery::kWidth, Delivery::kHeight, 14, 2));
    // The sensor size matches the format and the Delivery, so the capture covers exactly the 12 x
    // 8 pixels handed over.
    Hardware()->Records().m_nSensorWidth = Delivery::kWidth;
    Hardware()->Records().m_nSensorHeight = Delivery::kHeight;
    ASSERT_TRUE(Set(ICAP_PIXELTYPE, TWPT_RGB));
    // No progress panel: the acquisition's own loop is all that runs.
    ASSERT_TRUE(Set(CAP_INDICATORS, 0));
    const fs::path folder = folder_ / "direct";
    fs::create_directories(folder);
    const struct {
        const char* name;
        double mechanism, depth;
        bool folderThere;
    } cases[] = {
        {"8-bit native", TWSX_NATIVE, 8, true},
        {"8-bit memory", TWSX_MEMORY, 8, true},
        // 16 bits are offered only with a memory transfer: the mechanism
        // must come back before the depth.
        {"16-bit memory", TWSX_MEMORY, 16, true},
        {"16-bit memory, the folder missing", TWSX_MEMORY, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "missing" is never created, which makes the save fail while the capture itself still
        // succeeds.
        const fs::path target = c.folderThere ? folder : folder_ / "missing";
        ASSERT_TRUE(pfreg::SetString(pfreg::Root::LocalMachine, "Software\\Bexora\\VemorVXC410", "DirectSaveFolder",
                                     target.string()));
        // A file left by the previous case would pass for this one's result, and would break the
        // check that nothing is saved when the folder is missing.
        fs::remove(folder / "NewImage.bmp");
        // Reset so that the value checked at the end belongs to this case.
        ASSERT_TRUE(Set(CAP_ERROR_INFO, 0));
        // The mechanism goes before the depth, since 16 bits can be chosen only once memory
        // transfer is set; the depth is read back to prove it was accepted.
        ASSERT_TRUE(Set(ICAP_XFERMECH, c.mechanism));
        ASSERT_TRUE(Set(ICAP_BITDEPTH, c.depth));
        ASSERT_EQ(Get(ICAP_BITDEPTH), c.depth);
        EnableWindow(acquire, true);

        // The camera API's worker: the image once the capture's grab came.
        Delivery delivery;
        // Counted before the thread starts and the key is sent, or the thread could miss the grab
        // it waits for.
        const int grabs = script_.Calls(camapi::kRow_ucxGrab);
        std::thread camera([&] {
            // If no grab comes, the thread gives up without delivering, so join still returns.
            if (!lctest::WaitFor([&] { return script_.Calls(camapi::kRow_ucxGrab) > grabs; })) return;
            // The completion procedure and its user pointer are read only after the grab, so they
            // belong to this capture and not to the previous case.
            const UcxAcquisParams& p = Hardware()->Capturer().CaptureState().m_captureParams;
            p.complProc(0, &delivery.image, p.completionUser);
        });
        MSG m = Key(WM_KEYDOWN, VK_F4);
        const bool taken = dlg_->PreTranslateMessage(&m);
        // Joined before any check: the thread uses delivery and grabs by reference, and leaving
        // the scope with it unjoined would terminate the program.
        camera.join();
        EXPECT_TRUE(taken);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab), grabs + 1);

        // The application's set-up as it was; nothing waits for it.
        EXPECT_EQ(Get(ICAP_XFERMECH), c.mechanism);
        EXPECT_EQ(Get(ICAP_BITDEPTH), c.depth);
        EXPECT_EQ(source_->GetPendingCount(), 0u);
        EXPECT_TRUE(IsWindowEnabled(window_));

        const fs::path saved = folder / "NewImage.bmp";
        // The set-up checks above come before this branch, so a failed save has to restore the
        // set-up too.
        if (!c.folderThere) {
            EXPECT_FALSE(fs::exists(saved));
            EXPECT_FALSE(fs::exists(target / "NewImage.bmp"));
            EXPECT_EQ(Get(CAP_ERROR_INFO), 201);
            continue;
        }
        EXPECT_EQ(Get(CAP_ERROR_INFO), 0);
        // An 8-bit native colour bitmap of the capture: three bytes a pixel
        // in blue, green, red order, bottom-up.
        const std::vector<uint8_t> bytes = lctest::FileBytes(saved);
        // 54 bytes are the 14-byte file header plus the 40-byte info header, which covers every
        // header field read below.
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        // Read as signed because the sign of a bitmap's height gives the row order: positive means
        // bottom-up.
        EXPECT_EQ(int32_t(Le(bytes, 18, 4)), Delivery::kWidth);
        EXPECT_EQ(int32_t(Le(bytes, 22, 4)), Delivery::kHeight);
        EXPECT_EQ(Le(bytes, 28, 2), 24u);
        const size_t pixels = Le(bytes, 10, 4);
        // A row is 12 * 3 = 36 bytes, already a multiple of four, so it has no padding; eight rows
        // make 288 bytes.
        ASSERT_GE(bytes.size(), pixels + size_t(Delivery::kHeight) * 36);
        // The four corners are enough for a uniform image. The last one starts at 7 * 36 + 11 * 3
        // = 285, the final three bytes, so a wrong row length or a short image shows up there.
        for (int32_t y : {0, Delivery::kHeight - 1})
            for (int32_t x : {0, Delivery::kWidth - 1}) {
                const uint8_t* p = &bytes[pixels + size_t(y) * 36 + size_t(x) * 3];
                EXPECT_LT(p[0], p[1]) << x << "," << y;
                EXPECT_LT(p[1], p[2]) << x << "," << y;
            }
    }
}

// Derives from the base fixture and not from Keys, whose SetUp would already have opened the
// window with a camera.
class KeysNoCamera : public dlgtest::Fixture {};

TEST_F(KeysNoCamera, WithoutACameraTheKeysChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    CSetupDlg3* dlg = Dlg();
    // Both values are taken after the window opens, so only a change made by the keys can fail the
    // comparison.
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
    EXPECT_EQ(Fields(dlg).m_hFullScreen, nullptr);
}

} // namespace
