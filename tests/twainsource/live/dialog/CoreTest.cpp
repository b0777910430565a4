// The live window's frame: start-up and the window position in the
// settings, the system menu's reset, layout, the timers that pause and
// resume the live display, activation, closing, the display rectangle and
// the engine's forward of the application's messages.
#include "../SetupDlg3View.h"
#include "DialogSupport.h"

#include "live/ColorWheelDlg.h"

#include "common/Registry.h"
#include "common/Dib.h"
#include "twain/ModelManager.h"

#include "base/Clock.h"
#include "base/Delay.h"
#include "base/Module.h"
#include "base/Path.h"
#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/Menu.h"
#include "ui/Messages.h"
#include "ui/TestDriver.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pfui;

// Passed to ReadString as an explicit key name, because the list of sources lies outside the key
// that Stored and Store set on their CRegistry.
constexpr char kSourceListKey[] = "Software\\Bexora\\Folvara\\SourceManager\\Sources\\Vemor VXC410";

// Reads the current user's setting through a fresh CRegistry at each call. The fallback -12345
// matches no value the tests expect, so a missing entry fails the comparison, where a fallback of
// 0 would pass for a stored "Zoomed" of 0.
int32_t Stored(const char* section, const char* name, int32_t fallback = -12345) {
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    return registry.ReadInt(section, name, fallback, nullptr, pfreg::Root::CurrentUser);
}

// Writes under the same key and root that Stored reads. A test that wants the window's start to
// see the value has to call this before OpenWindow.
void Store(const char* section, const char* name, int32_t value) {
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    registry.WriteInt(section, name, value, nullptr, pfreg::Root::CurrentUser);
}

// A source that records the languages set and can hold an image in its
// transfer queue as a finished acquisition does.
class CoreSource : public lctest::Source {
public:
    // The value is noted before the base class reacts, so the list keeps the order in which the
    // changes were announced. A null capability is skipped here and still handed on.
    void ReactToCapChange(CTWAINCap* cap) override {
        if (cap && cap->GetId() == CAP_LANGUAGE) languages.push_back(cap->GetCurrentValue());
        lctest::Source::ReactToCapChange(cap);
    }
    // With the source manager loaded the image stays queued (state 6).
    bool QueueImage() {
        // The manager entry is put in place once; a later call finds it there and leaves it.
        if (!m_Memory.HasManager()) m_Memory.Use(twainsupport::ModelManagerEntry());
        auto* image = new CDIB();
        pfbase::GlobalHandle block = AllocateDIB(pfui::SIZE{8, 8}, 24, 0);
        // The block is freed and the image deleted here just on the failure path. After a
        // successful Attach and SendXferReady this function releases neither, so nothing may be
        // freed behind that call.
        if (!block || !image->Attach(block, 3, 1)) {
            pfbase::GlobalFree(block);
            delete image;
            return false;
        }
        SendXferReady(image);
        // Success means exactly one queued image. With one already waiting the count would be 2
        // and the call would return false, so the queue has to be empty beforehand.
        return GetPendingCount() == 1;
    }
    // Sends the triplet with which an application acknowledges a transfer. The count returned in
    // the structure is dropped; callers look at IsQueueEmpty instead.
    TW_UINT16 EndTransfer() {
        TW_PENDINGXFERS pending{};
        return Dispatch(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    }
    // Sets the flag alone and starts no acquisition, so a test can check the refusals of Disable
    // and Close and must clear the flag again before the source can close.
    void SetAcquisitionRunning(bool on) { m_AcquisitionRunning = on; }
    std::vector<double> languages;
};

// Adds a movable clock to the dialog fixture. A test that doesn't call TakeClock runs on real
// time, as the watch thread's test does.
class Core : public dlgtest::Fixture {
protected:
    // OpenWindow builds its source through this override, which is what makes the downcast in Src
    // valid.
    std::unique_ptr<lctest::Source> MakeSource() override { return std::make_unique<CoreSource>(); }
    // Dereferences source_, so it may be called only after OpenWindow has made the source and
    // before it is reset.
    CoreSource& Src() { return static_cast<CoreSource&>(*source_); }

    // Installs a clock the test moves, starting where the real one stands,
    // so the timers the window set so far keep their due times.
    void TakeClock() {
        clock_ = std::make_unique<pfbase::ManualClock>(pfbase::GetTickCount64());
        // The scope refers to the clock object, so the clock must exist first. A second call needs
        // a TearDown in between, because clock_ is replaced before scoped_ and the old scope would
        // refer to a destroyed clock.
        scoped_ = std::make_unique<pfbase::ScopedClock>(*clock_);
    }
    // Moves the clock in steps of at most 10 ms and lets the window's
    // timers run.
    void Advance(int64_t ms) {
        // Advance(25) moves 10, 10 and 5 ms and handles messages after each step. A timer that a
        // handler sets on the way can therefore still fall due within the same call, which one big
        // jump would not allow.
        for (int64_t done = 0; done < ms;) {
            const int64_t step = std::min<int64_t>(10, ms - done);
            clock_->advanceMillis(step);
            done += step;
            ProcessPendingMessages();
        }
    }
    void TearDown() override {
        // The window and the source go first, while the manual clock is still installed; then the
        // scope, and last the clock it refers to. Tests that loop over cases call this themselves.
        // When the framework calls it once more, source_ and both clock pointers are already empty
        // and those steps do nothing.
        dlgtest::Fixture::TearDown();
        scoped_.reset();
        clock_.reset();
    }

    // Gives the outer frame in screen coordinates, the same coordinates MoveWindow takes for a
    // top-level window. The window must exist.
    RECT WindowRect() {
        RECT r{};
        GetWindowRect(Dlg()->handle(), &r);
        return r;
    }

    // Declared before scoped_, so that member destruction, which runs in reverse order, also drops
    // the scope before the clock.
    std::unique_ptr<pfbase::ManualClock> clock_;
    std::unique_ptr<pfbase::ScopedClock> scoped_;
};

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Three rounds of enable and disable on one source: each Disable destroys the window and stores
// its place, and the next Enable has to find it there.
TEST_F(Core, TheWindowPositionComesFromTheSettingsAndGoesBackUnlessMaximised) {
    // First start: the defaults. A stored maximised window: maximised, and
    // its earlier normal place stays stored as it was.
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_TRUE(Same(WindowRect(), RECT{100, 100, 740, 580}));
    EXPECT_FALSE(IsZoomed(Dlg()->handle()));
    // MoveWindow takes a width and a height while the settings hold edges: 120 + 700 gives the
    // Right of 820 and 130 + 500 the Bottom of 630 checked below.
    MoveWindow(Dlg()->handle(), 120, 130, 700, 500, true);
    ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Stored("WindowPos", "Zoomed"), 0);
    EXPECT_EQ(Stored("WindowPos", "Left"), 120);
    EXPECT_EQ(Stored("WindowPos", "Top"), 130);
    EXPECT_EQ(Stored("WindowPos", "Right"), 820);
    EXPECT_EQ(Stored("WindowPos", "Bottom"), 630);
    // The test has not written these two entries, so finding them shows that the window leaves its
    // defaults in the settings.
    EXPECT_EQ(Stored("Camera params", "Exposure update interval"), 1000);
    EXPECT_EQ(Stored("Camera params", "Startup delay"), 3000);
    CRegistry registry;
    EXPECT_EQ(registry.ReadString("Settings", "TwainSourcesName", "", kSourceListKey, pfreg::Root::CurrentUser),
              "VemorVXC410");

    // Enabled again: where it was left.
    ASSERT_EQ(source_->Enable(true), TWRC_SUCCESS);
    EXPECT_TRUE(Same(WindowRect(), RECT{120, 130, 820, 630}));
    ShowWindow(Dlg()->handle(), SW_MAXIMIZE);
    ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Stored("WindowPos", "Zoomed"), 1);
    // Left and Bottom are still those of the normal place, not of the maximised frame; otherwise
    // restoring the window later would give it the size of the screen.
    EXPECT_EQ(Stored("WindowPos", "Left"), 120);
    EXPECT_EQ(Stored("WindowPos", "Bottom"), 630);

    ASSERT_EQ(source_->Enable(true), TWRC_SUCCESS);
    EXPECT_TRUE(IsZoomed(Dlg()->handle()));
    ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Stored("WindowPos", "Zoomed"), 1);
    // This time the window was maximised from its start, and the normal right edge of 820 has
    // survived that round too.
    EXPECT_EQ(Stored("WindowPos", "Right"), 820);
}

TEST_F(Core, TheSystemMenuResetPutsTheWindowBackAtItsFirstPlace) {
    // Stored before the window opens. No edges are stored with it, so the normal place behind the
    // maximised window is the default one.
    Store("WindowPos", "Zoomed", 1);
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_TRUE(IsZoomed(Dlg()->handle()));
    // With false the call returns the window's own copy of the menu. With true it would put the
    // standard menu back and the added entry would be lost.
    HMENU menu = GetSystemMenu(Dlg()->handle(), false);
    std::string text;
    ASSERT_TRUE(GetMenuString(menu, 32928, &text, MF_BYCOMMAND));
    EXPECT_EQ(text, "Reset window position");
    // The item before the last one must be a separator. The state is masked because it can carry
    // other flags as well.
    EXPECT_EQ(GetMenuState(menu, GetMenuItemCount(menu) - 2, MF_BYPOSITION) & int32_t(MF_SEPARATOR),
              int32_t(MF_SEPARATOR));
    // The command id travels in wParam as it does when the user picks the entry. One command has
    // to undo the maximising and restore the place, as the next two checks show.
    SendMessage(Dlg()->handle(), WM_SYSCOMMAND, 32928, 0);
    EXPECT_FALSE(IsZoomed(Dlg()->handle()));
    EXPECT_TRUE(Same(WindowRect(), RECT{100, 100, 740, 580}));
}

TEST_F(Core, StartWithoutACameraLeavesTheCaptionEmptyAndAcquireDisabled) {
    // Passing false scripts the answer 31 for the camera, so the source opens without hardware,
    // yet the enable still succeeds and the window appears.
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    EXPECT_EQ(GetWindowText(Dlg()->handle()), "");
    EXPECT_FALSE(IsWindowEnabled(Dlg()->GetDlgItem(setupdlg::kAcquireButton)));
    EXPECT_TRUE(Fields(Dlg()).m_Paused);
    // No camera: the display rectangle is empty and maps nothing.
    const RECT display = Dlg()->GetDisplayRect();
    EXPECT_TRUE(Same(display, RECT{0, 0, 0, 0}));
    // With no camera to ask, the image counts as a colour image.
    EXPECT_TRUE(Dlg()->IsColorImage());
}

TEST_F(Core, StartWithACameraShowsItsNameAndRunsTheLiveDisplay) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(GetWindowText(Dlg()->handle()), Hardware()->GetCameraIdText());
    EXPECT_FALSE(Fields(Dlg()).m_Paused);
    // The fallback -1 tells a missing capability from one whose value is 0.
    EXPECT_EQ(source_->GetCapValue(CAP_LIVE_THREAD_ACTIVE, -1, CAPITEM_CURRENT), 1);
    EXPECT_FALSE(IsWindowVisible(Dlg()->GetDlgItem(setupdlg::kSliderGroup)));
    // This extended style gives the window its own button on the taskbar.
    EXPECT_NE(GetWindowLongPtr(Dlg()->handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    // The two toolbars sit where their place holders are.
    for (int id : {setupdlg::kAutoExposureToolbar, setupdlg::kWhiteBalanceToolbar}) {
        HWND bar = Dlg()->GetDlgItem(id);
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT), 1);
    }
    // The status bar's six parts.
    int32_t edges[6] = {};
    // The message returns the number of parts and fills in their right edges. The first part ends
    // at 0 and so has no width; -1 means that the last one reaches to the bar's end.
    ASSERT_EQ(SendMessage(Fields(Dlg()).m_hStatusBar, SB_GETPARTS, 6, reinterpret_cast<intptr_t>(edges)), 6);
    const int32_t expected[6] = {0, 109, 116, 210, 330, -1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(edges[i], expected[i]) << i;
    // Disabled, the window gives the live thread up.
    ASSERT_EQ(source_->Disable(), TWRC_SUCCESS);
    // The source stays open after the disable, so the capability can still be read.
    EXPECT_EQ(source_->GetCapValue(CAP_LIVE_THREAD_ACTIVE, -1, CAPITEM_CURRENT), 0);
}

TEST_F(Core, TheLayoutFollowsTheWindowsSize) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // Two sizes, so that an edge that stays put can't pass for one that follows the client area.
    for (const SIZE size : {SIZE{700, 500}, SIZE{900, 700}}) {
        SCOPED_TRACE(size.cx);
        MoveWindow(Dlg()->handle(), 100, 100, size.cx, size.cy, true);
        RECT client{};
        GetClientRect(Dlg()->handle(), &client);
        // GetWindowRect answers in screen coordinates. Mapping from nullptr, the screen, to the
        // dialog makes the result comparable with the client rectangle.
        auto rect = [&](HWND w) {
            RECT r{};
            GetWindowRect(w, &r);
            MapWindowRect(nullptr, Dlg()->handle(), &r);
            return r;
        };
        const RECT bar = rect(Fields(Dlg()).m_hStatusBar);
        // The bar leaves 110 pixels free at the left, and the 100 pixels wide progress bar checked
        // below sits in that space.
        EXPECT_EQ(bar.left, 110);
        EXPECT_EQ(bar.right, client.right);
        EXPECT_EQ(bar.bottom, client.bottom);
        // Two pixels stay free above the status bar. With a client bottom of 460 and a bar 20
        // high, the controls have to end at 438.
        const int32_t bottom = client.bottom - (bar.bottom - bar.top) - 2;
        const RECT area = rect(Dlg()->GetDlgItem(setupdlg::kImageArea));
        EXPECT_EQ(area.right, client.right);
        EXPECT_EQ(area.bottom, bottom);
        const RECT tree = rect(Dlg()->GetDlgItem(setupdlg::kTree));
        EXPECT_EQ(tree.bottom, bottom);
        EXPECT_EQ(rect(Dlg()->GetDlgItem(setupdlg::kFocusBar)).bottom, bottom);
        const RECT progress = rect(Dlg()->GetDlgItem(setupdlg::kProgressBar));
        EXPECT_EQ(progress.left, tree.left);
        EXPECT_EQ(progress.right - progress.left, 100);
        EXPECT_EQ(progress.top, bar.top + 2);
        EXPECT_EQ(progress.bottom, bar.bottom);
        // Sizing pauses the live display.
        EXPECT_TRUE(Fields(Dlg()).m_Paused);
    }
}

TEST_F(Core, TheExposureUpdateTimerRunsUnlessItsIntervalIsZero) {
    const struct {
        int32_t interval;
        int64_t before, after;   // ms at which the flag is still clear and then set (-1: never)
    } cases[] = {{1000, 900, 1100}, {300, 250, 350}, {0, 5000, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        // The previous case ended with TearDown, so each one loads the scripted camera and its
        // settings afresh. The interval is stored after that and before OpenWindow, which reads
        // it.
        ASSERT_NO_FATAL_FAILURE(LoadScripted());
        Store("Camera params", "Exposure update interval", c.interval);
        // The clock stands still from the window's start on.
        TakeClock();
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        // Cleared after the start, so that a flag found set below can only come from the timer.
        Fields(Dlg()).m_ExposureUpdate = false;
        Advance(c.before);
        EXPECT_FALSE(Fields(Dlg()).m_ExposureUpdate);
        if (c.after >= 0) {
            // Advance counts from where the clock stands: for the first case 900 ms have passed
            // and 200 more lead to 1100. The case with -1 skips this and ends with the flag still
            // clear after 5000 ms.
            Advance(c.after - c.before);
            EXPECT_TRUE(Fields(Dlg()).m_ExposureUpdate);
        }
        EXPECT_EQ(Fields(Dlg()).m_ExposureUpdateInterval, c.interval);
        TearDown();
    }
}

TEST_F(Core, DeactivationPausesTheLiveDisplayUnlessByTheColourWheelOrAlwaysLive) {
    const struct {
        const char* what;
        bool byWheel;
        double alwaysLive;
        bool paused;
    } cases[] = {
        {"another window", false, 0, true},
        {"the colour wheel", true, 0, false},
        {"another window, always live", false, 1, false},
    };
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // Taken after the window has opened; the manual clock starts at the real one's time, so timers
    // the start has armed stay due.
    TakeClock();
    Window other;
    ASSERT_TRUE(other.CreateEx(0, WC_DIALOG, "other", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(source_->SetCapValue(ICAP_ALWAYS_LIVE, c.alwaysLive, CAPITEM_CURRENT, false));
        // Whatever resume the window's own start armed has run.
        Advance(200);
        // Each case begins from a running display, whatever the one before left behind.
        Dlg()->SetLiveDisplay(1, true);
        ASSERT_FALSE(Fields(Dlg()).m_Paused);
        // On deactivation lParam of WM_ACTIVATE names the window that becomes active. That handle
        // is how the dialog can tell its own colour wheel from another window.
        HWND to = c.byWheel ? Fields(Dlg()).m_pColorWheel->handle() : other.handle();
        SendMessage(Dlg()->handle(), WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<intptr_t>(to));
        EXPECT_EQ(Fields(Dlg()).m_Paused, c.paused);
        // 50 ms are well beyond the 10 ms of the resume timer, so a resume armed by the
        // deactivation itself would show here.
        Advance(50);
        EXPECT_EQ(Fields(Dlg()).m_Paused, c.paused);
        // Activated again it resumes (timer 2 at 10 ms).
        SendMessage(Dlg()->handle(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<intptr_t>(to));
        Advance(20);
        EXPECT_FALSE(Fields(Dlg()).m_Paused);
    }
}

TEST_F(Core, MovingWhileATransferIsPendingKeepsTheLiveDisplayPausedUntilTheQueueEmpties) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    TakeClock();
    // The image is queued while the display still runs, so the pause below comes from the move and
    // not from the transfer.
    ASSERT_TRUE(Src().QueueImage());
    ASSERT_FALSE(source_->IsQueueEmpty());
    // Just the message is sent; the window itself stays where it is.
    SendMessage(Dlg()->handle(), WM_MOVE, 0, MAKELPARAM(120, 120));
    EXPECT_TRUE(Fields(Dlg()).m_Paused);
    // Ten times the 100 ms after which a move normally resumes: the waiting image holds the
    // display back.
    Advance(1000);
    EXPECT_TRUE(Fields(Dlg()).m_Paused);
    ASSERT_EQ(Src().EndTransfer(), TWRC_SUCCESS);
    ASSERT_TRUE(source_->IsQueueEmpty());
    // One timer period of 100 ms and a step of 10 more, counted from the moment the queue became
    // empty.
    Advance(110);
    EXPECT_FALSE(Fields(Dlg()).m_Paused);
}

TEST_F(Core, EveryPauseEndsThroughItsTimerOnceTheTransferQueueIsEmpty) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    TakeClock();
    // Without indicators the acquire cases open no progress panel.
    ASSERT_TRUE(source_->SetCapValue(CAP_INDICATORS, 0, CAPITEM_CURRENT, false));
    const std::string title = Hardware()->GetCameraIdText();
    // An empty camera name would equal the caption cleared below, and the titleSet check would
    // then prove nothing.
    ASSERT_FALSE(title.empty());
    const struct {
        const char* name;
        // The actions capture by reference and run later, in the loop. The sizing cases use 720 x
        // 520 and then 700 x 500, so each one really changes the size.
        std::function<void()> pause;
        bool pending;       // an image of the application waits in the queue
        int64_t resumesAt;  // ms after the pause
        bool titleSet;      // timer 3 puts the caption back
    } cases[] = {
        {"moved", [&] { SendMessage(Dlg()->handle(), WM_MOVE, 0, MAKELPARAM(130, 110)); }, false, 100, false},
        {"sized", [&] { MoveWindow(Dlg()->handle(), 100, 100, 720, 520, true); }, false, 100, false},
        {"sized, transfer pending", [&] { MoveWindow(Dlg()->handle(), 100, 100, 700, 500, true); }, true, 100,
         false},
        {"acquired",
         [&] { SendMessage(Dlg()->handle(), WM_COMMAND, MAKEWPARAM(setupdlg::kAcquireButton, BN_CLICKED), 0); },
         false, 100, true},
        {"acquired, transfer pending",
         [&] { SendMessage(Dlg()->handle(), WM_COMMAND, MAKEWPARAM(setupdlg::kAcquireButton, BN_CLICKED), 0); },
         true, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever the previous case armed has run.
        Advance(200);
        Dlg()->SetLiveDisplay(1, true);
        ASSERT_FALSE(Fields(Dlg()).m_Paused);
        // The acquire cases click this button, so it's enabled again, independent of how the
        // previous case left it.
        EnableWindow(Dlg()->GetDlgItem(setupdlg::kAcquireButton), true);
        // An empty caption makes it visible whether timer 3 has written the camera's name back.
        SetWindowText(Dlg()->handle(), "");
        c.pause();
        // The application's image comes after the pause began, as the
        // acquisition's transfer does.
        if (c.pending) { ASSERT_TRUE(Src().QueueImage()); }
        EXPECT_TRUE(Fields(Dlg()).m_Paused);
        // Stops at 80 ms, short of the 100 ms timer. The cases without an image then go on to 110
        // ms, where the display must run again.
        Advance(c.resumesAt - 20);
        EXPECT_TRUE(Fields(Dlg()).m_Paused);
        if (c.pending) {
            // The timer keeps firing while the application has not taken
            // the image.
            Advance(1000);
            EXPECT_TRUE(Fields(Dlg()).m_Paused);
            // The caption waits for the resume as well: it stays empty while the image is in the
            // queue, even in the acquire case.
            EXPECT_EQ(GetWindowText(Dlg()->handle()), "");
            ASSERT_EQ(Src().EndTransfer(), TWRC_SUCCESS);
            ASSERT_TRUE(source_->IsQueueEmpty());
            Advance(110);
        } else {
            Advance(30);
        }
        EXPECT_FALSE(Fields(Dlg()).m_Paused);
        EXPECT_EQ(GetWindowText(Dlg()->handle()), c.titleSet ? title : "");
    }
}

TEST_F(Core, TheLanguageIsSetToEnglishAndBackOnceWhenTheLabelsShowQuestionMarks) {
    const struct {
        // The four cases show the rule: a label with a run of question marks triggers the repair,
        // unless the language is already 2, the value the repair switches to.
        double language;
        const char* label;
        bool repaired;
    } cases[] = {
        {41, "??? ???:", true},
        {68, "Exposure ???", true},
        {41, "Exposure time:", false},
        {2, "???", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NO_FATAL_FAILURE(LoadScripted());
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        TakeClock();
        CTWAINCap* language = source_->GetCap(CAP_LANGUAGE);
        ASSERT_NE(language, nullptr);
        // Notification is off while the capability is prepared, so these writes don't set off the
        // source's reaction to a language change.
        language->SetNotify(false);
        // Both languages join the selectable values first, so that the case's language can be made
        // the current one.
        for (double v : {41.0, 68.0}) language->SetValue(v, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
        language->SetValue(c.language, CAPITEM_CURRENT, false, nullptr, true);
        language->SetNotify(true);
        SetDlgItemText(Dlg()->handle(), setupdlg::kExposureLabel, c.label);
        Src().languages.clear();
        // As the tree fill arms it: one shot after 200 ms.
        SetTimer(Dlg()->handle(), 7, 200);
        // 150 ms lie before the 200 ms shot, so nothing may have been set yet.
        Advance(150);
        EXPECT_TRUE(Src().languages.empty());
        // The clock now reaches 650 ms. A timer left running would also have fallen due at 400 and
        // 600 ms, and could add further entries to the list.
        Advance(500);
        // A repair is two writes, to 2 and back: for language 41 the list must read 2, 41. Without
        // a repair it stays empty.
        const std::vector<double> expected =
            c.repaired ? std::vector<double>{2, c.language} : std::vector<double>{};
        EXPECT_EQ(Src().languages, expected);
        EXPECT_EQ(source_->GetCapValue(CAP_LANGUAGE, 0, CAPITEM_CURRENT), c.language);
        TearDown();
    }
}

TEST_F(Core, AcquireWithoutIndicatorsOpensNoProgressPanel) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    TakeClock();
    ASSERT_TRUE(source_->SetCapValue(CAP_INDICATORS, 0, CAPITEM_CURRENT, false));
    SendMessage(Dlg()->handle(), WM_COMMAND, MAKEWPARAM(setupdlg::kAcquireButton, BN_CLICKED), 0);
    // Read right after the command has returned, before the clock moves.
    EXPECT_EQ(Dlg()->PanelId(), 0);
    // The acquisition is over (no image reached a source manager): the live
    // display comes back with timer 3 once the queue is empty.
    EXPECT_TRUE(Fields(Dlg()).m_Paused);
    Advance(110);
    EXPECT_FALSE(Fields(Dlg()).m_Paused);
    EXPECT_EQ(GetWindowText(Dlg()->handle()), Hardware()->GetCameraIdText());
}

TEST_F(Core, TheCloseBoxAndEscAskTheApplicationToCloseAndTheWindowStays) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // The window only passes the wish on. It pauses and stays until the application disables the
    // source.
    SendMessage(Dlg()->handle(), WM_CLOSE);
    EXPECT_EQ(source_->closeRequests, 1);
    EXPECT_TRUE(Fields(Dlg()).m_Paused);
    ASSERT_NE(Dlg(), nullptr);
    EXPECT_TRUE(IsWindow(Dlg()->handle()));
    // Esc arrives as the application's message through event processing:
    // the window takes it.
    MSG esc{Dlg()->GetDlgItem(setupdlg::kAcquireButton), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    // The event holds a pointer to the message, so the MSG must outlive the Dispatch call.
    TW_EVENT event{&esc, MSG_NULL};
    // The message names the Acquire button, not the dialog. It must still be recognised as the
    // window's own and reported as handled.
    EXPECT_EQ(source_->Dispatch(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(source_->closeRequests, 2);
    EXPECT_TRUE(IsWindow(Dlg()->handle()));
    // A message of another window is left to the application.
    Window other;
    ASSERT_TRUE(other.CreateEx(0, WC_DIALOG, "other", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
    MSG foreign{other.handle(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    event = TW_EVENT{&foreign, MSG_NULL};
    EXPECT_EQ(source_->Dispatch(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    // The foreign Esc must not have been counted: the two requests are those of the close box and
    // the first Esc.
    EXPECT_EQ(source_->closeRequests, 2);
}

TEST_F(Core, DisableAndCloseAreRefusedWhileAnAcquisitionOfTheWindowRuns) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    Src().SetAcquisitionRunning(true);
    // The refusal must leave everything as it was: sequence error as the condition, and the window
    // still there.
    EXPECT_EQ(source_->Disable(), TWRC_FAILURE);
    EXPECT_EQ(source_->GetConditionCode(), TWCC_SEQERROR);
    EXPECT_NE(Dlg(), nullptr);
    Src().SetAcquisitionRunning(false);
    EXPECT_EQ(source_->Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Dlg(), nullptr);
    // The window is gone by now, so this shows that Close checks the flag itself and doesn't rely
    // on the refusal of a disable.
    Src().SetAcquisitionRunning(true);
    EXPECT_EQ(source_->Close(), TWRC_FAILURE);
    EXPECT_EQ(source_->GetConditionCode(), TWCC_SEQERROR);
    Src().SetAcquisitionRunning(false);
    EXPECT_EQ(source_->Close(), TWRC_SUCCESS);
    // The source is closed already; dropping it keeps TearDown from disabling and closing it
    // again.
    source_.reset();
}

TEST_F(Core, TheDisplayRectangleFitsTheImageCentredAndMapsBothWays) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // A known image area: the frame inside it is (202, 12) - (597, 307),
    // 395 x 295 pixels.
    MoveWindow(Dlg()->GetDlgItem(setupdlg::kImageArea), 200, 10, 400, 300, false);
    // An image smaller than the frame keeps its size: 200 x 100 leaves (395 - 200) / 2 = 97 pixels
    // at each side and gives left 202 + 97 = 299, top 12 + 97 = 109. A larger one shrinks by the
    // tighter ratio: 100 x 590 is halved to fit 295 rows, so it is 50 wide and starts at 202 + 172
    // = 374. The large display doubles 100 x 50 to 200 x 100.
    const struct {
        const char* what;
        int32_t width, height;
        double large;
        RECT display;
        // For the halved 790 x 590 image the display point (212, 22) is 10 pixels from the corner
        // (202, 12) and so maps to (20, 20). The numbers divide evenly, so both directions must
        // agree exactly.
        RECT onDisplay, inImage;   // one rectangle in both coordinates
    } cases[] = {
        {"smaller: 1:1, centred", 200, 100, 0, {299, 109, 499, 209}, {309, 119, 409, 159}, {10, 10, 110, 50}},
        {"twice the frame", 790, 590, 0, {202, 12, 597, 307}, {212, 22, 302, 72}, {20, 20, 200, 120}},
        {"large display: 2:1", 100, 50, 1, {299, 109, 499, 209}, {309, 119, 409, 159}, {5, 5, 55, 25}},
        {"taller than the frame", 100, 590, 0, {374, 12, 424, 307}, {384, 22, 394, 72}, {20, 20, 40, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The live size is written straight into the window's fields, so no frame of that size has
        // to arrive.
        Fields(Dlg()).m_LiveWidth = c.width;
        Fields(Dlg()).m_LiveHeight = c.height;
        // Added just when the camera has none; later cases find the capability in place.
        if (!source_->GetCap(CAP_LARGE_DISPLAY))
            lctest::AddHardwareCap(Hardware(), source_.get(), CAP_LARGE_DISPLAY, 0, TWTY_BOOL);
        ASSERT_TRUE(source_->SetCapValue(CAP_LARGE_DISPLAY, c.large, CAPITEM_CURRENT, false));
        const RECT display = Dlg()->GetDisplayRect();
        EXPECT_TRUE(Same(display, c.display))
            << display.left << "," << display.top << "," << display.right << "," << display.bottom;
        const RECT image = Dlg()->MapDisplayRect(c.onDisplay, true);
        EXPECT_TRUE(Same(image, c.inImage)) << image.left << "," << image.top << "," << image.right << ","
                                            << image.bottom;
        // The same pair in the other direction, from image to display.
        const RECT back = Dlg()->MapDisplayRect(c.inImage, false);
        EXPECT_TRUE(Same(back, c.onDisplay)) << back.left << "," << back.top << "," << back.right << ","
                                             << back.bottom;
    }
}

TEST_F(Core, TheWatchThreadsNewsReachTheWindowOnItsOwnThread) {
    // The platform's pauses cut short, so the watch thread turns quickly.
    pfbase::ScopedDelayHook pauses([](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // Keeps the message boxes that come up, which boxesWith counts below.
    TestDriver driver;
    const std::string camera = GetWindowText(Dlg()->handle());
    ASSERT_FALSE(camera.empty());
    // Handles the window's messages on the test's own thread while the watch thread works. The
    // limit of 20 seconds is real time, and the last call of done decides, so a change seen at the
    // very end still counts.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end) {
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    };
    // Event 3 reports the removal of the camera and event 2 its return; the second argument
    // carries the source. Nothing is checked directly after the call, since the window learns of
    // it through its messages.
    CKovixTwain::CameraEventProc(3, reinterpret_cast<uintptr_t>(source_.get()), 1, 0);
    ASSERT_TRUE(pumpUntil([&] { return GetWindowText(Dlg()->handle()) == "No Camera"; }));
    EXPECT_FALSE(source_->HasHardware());

    CKovixTwain::CameraEventProc(2, reinterpret_cast<uintptr_t>(source_.get()), 1, 0);
    ASSERT_TRUE(pumpUntil([&] { return GetWindowText(Dlg()->handle()) == camera; }));
    EXPECT_TRUE(source_->HasHardware());
    const std::string failed = "Camera reconnected\n\nbut failed!";
    // Counts boxes with exactly this text, so that other boxes don't disturb the result.
    auto boxesWith = [&](const std::string& text) {
        int n = 0;
        for (const auto& box : driver.messageBoxes()) n += box.text == text ? 1 : 0;
        return n;
    };
    // The successful reconnection above must not have brought up the failure box.
    EXPECT_EQ(boxesWith(failed), 0);

    // A failed reconnection after a removal: the box comes up on the
    // window's thread.
    CKovixTwain::CameraEventProc(3, reinterpret_cast<uintptr_t>(source_.get()), 1, 0);
    ASSERT_TRUE(pumpUntil([&] { return GetWindowText(Dlg()->handle()) == "No Camera"; }));
    // The same answer with which OpenWindow(false) keeps the camera from opening. It is set after
    // the removal has been seen, so that it meets the reconnection.
    script_.SetAnswer(0, 31);
    CKovixTwain::CameraEventProc(2, reinterpret_cast<uintptr_t>(source_.get()), 1, 0);
    ASSERT_TRUE(pumpUntil([&] { return boxesWith(failed) == 1; }));
    EXPECT_FALSE(source_->HasHardware());
}

} // namespace
