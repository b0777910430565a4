// The live window's refresh after capability changes: one table of changes
// and what the window shows after each, changes made by the application
// through its triplets, the zoom-focus restart without a live image, and an
// exception inside the refresh.
#include "../SetupDlg3View.h"
#include "TreeSupport.h"

#include "Hardware.h"
#include "live/ColorWheelDlg.h"
#include "live/WorkPanels.h"

#include "../../lifecycle/LifecycleSupport.h"

#include "tracex/Tracex.h"
#include "twain/QuietEngineSource.h"

#include "base/Clock.h"
#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"
#include "ui/Loop.h"
#include "ui/System.h"
#include "ui/TestDriver.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using namespace treetest;

// Puts capability changes to a live window and compares its controls, tree, histogram, panels and
// timers with what each change should leave. A change takes one of two ways: through the source,
// by its setters or the application's triplet, or as a detached capability that HandOver passes
// straight to OnChangeCapability. Results are then read back from the window's fields, the control
// states and the count of scripted calls. Where a result might already be in force, a test first
// plants a different value, so that only the refresh can have produced the expected one.
class Refresh : public treetest::Fixture {
protected:
    // A fatal assertion leaves only the function it stands in, so callers wrap this in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on without a window. The groups are
    // opened after the fill because filling builds the tree anew.
    void Open() {
        ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
        MakeRoomy();
        Dlg()->FillCapabilityTree();
        OpenGroups();
    }
    // A capability of its own with `value` current, handed to the refresh
    // as the device source hands a changed one.
    void HandOver(uint32_t id, double value, uint32_t type = TWTY_FIX32) {
        // The detached capability has no owner and lives only for this call. The source's own
        // capability of the same id is not set here, so Value(id) may differ from what the window
        // was just shown.
        std::unique_ptr<CTWAINCap> cap(CTWAINCap::CreateOneValue(id, type, 0, nullptr, false, CAPACCESS_RESTRICT));
        cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        Dlg()->OnChangeCapability(cap.get());
    }
    TestDriver::ControlState Control(int id) const { return TestDriver::state(Dlg()->GetDlgItem(id)); }
    // The application's MSG_SET of a one-value container, through the
    // source's entry as the source manager passes it.
    TW_UINT16 SetByApplication(uint16_t id, uint16_t type, uint32_t value) {
        // The caller owns the container, as TWAIN lays down for MSG_SET: it is allocated here and
        // freed after the dispatch, whatever the return code.
        TW_CAPABILITY cap{id, TWON_ONEVALUE, twainmem::Allocate(sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(twainmem::Lock(cap.hContainer));
        one->ItemType = type;
        one->Item = value;
        // Unlocked before the dispatch, since the source gets the handle and not this pointer;
        // `one` must not be used from here on.
        twainmem::Unlock(cap.hContainer);
        const TW_UINT16 rc = source_->Dispatch(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
        twainmem::Free(cap.hContainer);
        return rc;
    }
    // A running total since the script began, so tests compare the difference between two readings
    // and not the number itself.
    int Grabs() const { return script_.Calls(17); }
    // Read through a stand-in capture format until the end of the test.
    CMode captureMode_;
    // The focus bar is shown and the image area starts right of it.
    bool FocusBarShown() const {
        // Returns whether the bar is visible and checks the layout on the way. Both rectangles are
        // in screen coordinates and compare directly: a bar from 10 to 30 puts the image area's
        // left edge at 34 while shown, and at 10, in the bar's own place, while hidden.
        const HWND bar = Dlg()->GetDlgItem(setupdlg::kFocusBar);
        const HWND area = Dlg()->GetDlgItem(setupdlg::kImageArea);
        RECT b{}, a{};
        GetWindowRect(bar, &b);
        GetWindowRect(area, &a);
        const bool shown = TestDriver::state(bar).visible;
        EXPECT_EQ(a.left, shown ? b.right + 4 : b.left);
        return shown;
    }
};

// A capability whose value cannot be read: its owner fails every refresh.
class FailingOwner : public twainsupport::QuietEngineSource {
public:
    // Only a capability created with this object as its owner is hit; those of the source work as
    // before, so one test can use both. The owner has to be declared before the capability so that
    // it is destroyed after it.
    void OnCapRefresh(CTWAINCap*) override { throw std::runtime_error("no value"); }
};

// The cases run in order on one window and build on each other: histogram mode 4 has to survive
// the refused 0 and 6, and the zoom focus cases count on finding focus being left on or off by the
// case before. Moving or removing one can change the result of later ones.
TEST_F(Refresh, EachChangeShowsInTheWindow) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(GiveLiveFormat(1));
    const HWND bar = Dlg()->GetDlgItem(setupdlg::kProgressBar);
    CHistogramAndGradationCtrl& histogram = Fields(Dlg()).m_Histogram;
    // Carries the count from the change of the live mode 3 case to its check; both lambdas capture
    // it by reference.
    int grabs = 0;
    // Change and check are void functions, as the ASSERT macros need, and are kept apart so that
    // the loop can treat a failed change differently from a failed check.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"grey pixel type switches check colour and wheel off and greys the saturation",
         [&] {
             // Check colour, wheel and histogram mode 3 are all switched on first, so that grey
             // has something to undo. Without this the zeros and the mode 1 expected afterwards
             // could simply be the starting values.
             ASSERT_TRUE(source_->SetCapValue(ICAP_CHECK_COLOR, 1, CAPITEM_CURRENT, false));
             ASSERT_TRUE(source_->SetCapValue(CAP_SHOW_COLOR_WHEEL, 1, CAPITEM_CURRENT, false));
             ASSERT_TRUE(source_->SetCapValue(ICAP_HISTOGRAM_MODE, 3, CAPITEM_CURRENT, false));
             ASSERT_EQ(histogram.GetMode(), 3);
             ASSERT_TRUE(source_->SetCapValue(ICAP_PIXELTYPE, TWPT_GRAY, CAPITEM_CURRENT, false));
         },
         [&] {
             EXPECT_EQ(Value(ICAP_CHECK_COLOR), 0);
             EXPECT_EQ(Value(CAP_SHOW_COLOR_WHEEL), 0);
             EXPECT_EQ(Value(ICAP_HISTOGRAM_MODE), 1);
             EXPECT_EQ(histogram.GetMode(), 1);
             for (int id : {setupdlg::kSaturationLabel, setupdlg::kSaturationText, setupdlg::kSaturationSlider})
                 EXPECT_FALSE(Control(id).enabled) << id;
             EXPECT_FALSE(IsWindowVisible(Fields(Dlg()).m_hWhiteBalanceToolbar));
             // The tree was filled again and shows the check colour off.
             OpenGroups();
             EXPECT_EQ(Image(ICAP_CHECK_COLOR), live::kIconCheckColorOff);
         }},
        {"colour pixel type gives the saturation back",
         [&] { ASSERT_TRUE(source_->SetCapValue(ICAP_PIXELTYPE, TWPT_RGB, CAPITEM_CURRENT, false)); },
         [&] {
             for (int id : {setupdlg::kSaturationLabel, setupdlg::kSaturationText, setupdlg::kSaturationSlider})
                 EXPECT_TRUE(Control(id).enabled) << id;
             // Colour does not bring back the mode 3 from before the grey image; the mode that
             // grey forced stays.
             EXPECT_EQ(histogram.GetMode(), 1);
             EXPECT_TRUE(IsWindowVisible(Fields(Dlg()).m_hWhiteBalanceToolbar));
         }},
        {"an exposure of 2.0 s shows its progress over 0..20",
         [&] { HandOver(ICAP_EXPOSURETIME, 2.0); },
         [&] {
             EXPECT_EQ(TestDriver::state(bar).rangeMin, 0);
             EXPECT_EQ(TestDriver::state(bar).rangeMax, 20);
             EXPECT_EQ(TestDriver::state(bar).position, 0);
         }},
        {"an exposure of 0.5 s empties the bar",
         [&] {
             // PBM_SETPOS takes the position in its first parameter. The 7 makes sure that the 0
             // found afterwards comes from the refresh and not from the case before.
             SendMessage(bar, PBM_SETPOS, 7, 0);
             HandOver(ICAP_EXPOSURETIME, 0.5);
         },
         [&] {
             EXPECT_EQ(TestDriver::state(bar).position, 0);
             // The same upper end as after the 2.0 s case: the short exposure clears the position
             // and leaves the range usable.
             EXPECT_EQ(TestDriver::state(bar).rangeMax, 20);
         }},
        {"gain moves its slider and text",
         [&] {
             CTWAINCap* gain = source_->GetCap(ICAP_GAIN);
             ASSERT_NE(gain, nullptr);
             // With at least two allowed values the last index is 1 or more and so differs from
             // the slider position 0 set below.
             ASSERT_GE(gain->GetCount(CAPITEM_ALLOWED), 2);
             // TBM_SETPOS takes the position in its second parameter; the 1 only asks for a
             // redraw. The slider therefore starts at 0 and the text at "stale", and both have to
             // be replaced by the refresh.
             SendMessage(Dlg()->GetDlgItem(setupdlg::kGainSlider), TBM_SETPOS, 1, 0);
             SetDlgItemText(Dlg()->handle(), setupdlg::kGainText, "stale");
             gain->SetCurrentIndex(gain->GetCount(CAPITEM_ALLOWED) - 1, CAPITEM_CURRENT);
         },
         [&] {
             CTWAINCap* gain = source_->GetCap(ICAP_GAIN);
             std::string text;
             gain->GetItemText(&text, CAPITEM_CURRENT, nullptr);
             EXPECT_EQ(Control(setupdlg::kGainSlider).position, gain->GetCount(CAPITEM_ALLOWED) - 1);
             EXPECT_EQ(GetDlgItemText(Dlg()->handle(), setupdlg::kGainText), text);
         }},
        {"exposure no longer the user's greys its slider group",
         [&] {
             // With automatic exposure on, or an exposure that could not be changed to begin with,
             // greyed controls would say nothing about the list edited below.
             ASSERT_EQ(Value(ICAP_AUTOBRIGHT), 0);
             ASSERT_TRUE(source_->GetCap(ICAP_EXPOSURETIME)->IsChangeable());
             ASSERT_TRUE(source_->SetCapValue(CAP_USER_CHANGEABLE_CAPS, ICAP_EXPOSURETIME,
                                              CAPITEM_REMOVE | CAPITEM_CURRENT, true));
             // A changed list is told as the camera tells its own.
             source_->GetCap(CAP_USER_CHANGEABLE_CAPS)->NotifyChanged();
         },
         [&] {
             for (int id : {setupdlg::kExposureLabel, setupdlg::kExposureText, setupdlg::kExposureSlider})
                 EXPECT_FALSE(Control(id).enabled) << id;
         }},
        {"exposure the user's again gives it back",
         [&] {
             // Puts back the one id that the case before took out with CAPITEM_REMOVE; the other
             // entries of the list are not named in either call.
             ASSERT_TRUE(source_->SetCapValue(CAP_USER_CHANGEABLE_CAPS, ICAP_EXPOSURETIME,
                                              CAPITEM_VALUE | CAPITEM_CURRENT, true));
             source_->GetCap(CAP_USER_CHANGEABLE_CAPS)->NotifyChanged();
         },
         [&] {
             for (int id : {setupdlg::kExposureLabel, setupdlg::kExposureText, setupdlg::kExposureSlider})
                 EXPECT_TRUE(Control(id).enabled) << id;
         }},
        {"histogram mode 4 is taken", [&] { HandOver(ICAP_HISTOGRAM_MODE, 4); },
         [&] { EXPECT_EQ(histogram.GetMode(), 4); }},
        {"histogram mode 0 is not", [&] { HandOver(ICAP_HISTOGRAM_MODE, 0); },
         [&] { EXPECT_EQ(histogram.GetMode(), 4); }},
        {"histogram mode 6 is not", [&] { HandOver(ICAP_HISTOGRAM_MODE, 6); },
         [&] { EXPECT_EQ(histogram.GetMode(), 4); }},
        {"black level rounds", [&] { HandOver(ICAP_SHADOW, 10.5); }, [&] { EXPECT_EQ(histogram.GetBlack(), 11); }},
        {"white level rounds", [&] { HandOver(ICAP_HIGHLIGHT, 200.4); },
         [&] { EXPECT_EQ(histogram.GetWhite(), 200); }},
        {"gamma", [&] { HandOver(ICAP_GAMMA, 1.75); }, [&] { EXPECT_DOUBLE_EQ(histogram.GetGamma(), 1.75); }},
        {"flip set by the user shows its icon",
         [&] { ASSERT_TRUE(source_->SetCapValue(ICAP_FLIP_HORIZONTAL, 1, CAPITEM_CURRENT, false)); },
         [&] { EXPECT_EQ(Image(ICAP_FLIP_HORIZONTAL), live::kIconBoolOn); }},
        {"spot exposure keeps its own icons",
         [&] { ASSERT_TRUE(source_->SetCapValue(ICAP_USE_AE_RECT, 1, CAPITEM_CURRENT, false)); },
         [&] { EXPECT_EQ(Image(ICAP_USE_AE_RECT), live::kIconSpotOn); }},
        {"finding focus shows the focus bar beside the image",
         [&] {
             // An empty focus rectangle would switch finding focus off.
             ASSERT_TRUE(source_->SetCapFrame(ICAP_FOCUS_RECT, 1000, 2000, 3000, 4000, CAPITEM_CURRENT));
             ASSERT_TRUE(source_->SetCapValue(CAP_FIND_FOCUS, 1, CAPITEM_CURRENT, false));
             ASSERT_EQ(Value(CAP_FIND_FOCUS), 1);
         },
         [&] { EXPECT_TRUE(FocusBarShown()); }},
        {"zoom focus off leaves the bar while finding focus is on",
         [&] { HandOver(CAP_USE_ZOOM_FOCUS, 0, TWTY_BOOL); }, [&] { EXPECT_TRUE(FocusBarShown()); }},
        {"finding focus off hides the bar",
         [&] { ASSERT_TRUE(source_->SetCapValue(CAP_FIND_FOCUS, 0, CAPITEM_CURRENT, false)); },
         [&] { EXPECT_FALSE(FocusBarShown()); }},
        {"zoom focus on shows the bar", [&] { HandOver(CAP_USE_ZOOM_FOCUS, 1, TWTY_BOOL); },
         [&] {
             EXPECT_TRUE(FocusBarShown());
             // The restart is over by the time the change returns; a flag left set would keep
             // later refreshes from starting a restart.
             EXPECT_FALSE(Fields(Dlg()).m_ZoomRestartRunning);
         }},
        {"zoom focus off hides the bar while finding focus is off",
         [&] { HandOver(CAP_USE_ZOOM_FOCUS, 0, TWTY_BOOL); }, [&] { EXPECT_FALSE(FocusBarShown()); }},
        {"check colour shows the colour wheel",
         [&] { ASSERT_TRUE(source_->SetCapValue(ICAP_CHECK_COLOR, 1, CAPITEM_CURRENT, false)); },
         [&] { EXPECT_TRUE(IsWindowVisible(Fields(Dlg()).m_pColorWheel->handle())); }},
        {"the wheel stays for itself when the check colour goes off",
         [&] {
             // The wheel's own switch goes on before the check colour goes off, so one of the two
             // reasons to show it holds throughout. The next case takes away the last one.
             ASSERT_TRUE(source_->SetCapValue(CAP_SHOW_COLOR_WHEEL, 1, CAPITEM_CURRENT, false));
             ASSERT_TRUE(source_->SetCapValue(ICAP_CHECK_COLOR, 0, CAPITEM_CURRENT, false));
         },
         [&] { EXPECT_TRUE(IsWindowVisible(Fields(Dlg()).m_pColorWheel->handle())); }},
        {"both off hide the wheel",
         [&] { ASSERT_TRUE(source_->SetCapValue(CAP_SHOW_COLOR_WHEEL, 0, CAPITEM_CURRENT, false)); },
         [&] { EXPECT_FALSE(IsWindowVisible(Fields(Dlg()).m_pColorWheel->handle())); }},
        {"hue and saturation move the wheel's correction point",
         [&] {
             ASSERT_TRUE(source_->SetCapValue(ICAP_COLOR_CORR_HUE, 120, CAPITEM_CURRENT, false));
             ASSERT_TRUE(source_->SetCapValue(ICAP_COLOR_CORR_SAT, 40, CAPITEM_CURRENT, false));
         },
         [&] {
             EXPECT_EQ(Fields(Dlg()).m_pColorWheel->Image().GetHue(), 120);
             EXPECT_EQ(Fields(Dlg()).m_pColorWheel->Image().GetSaturation(), 40);
         }},
        {"live mode 3 opens the full-screen view and restarts nothing",
         [&] {
             // The count is read before anything is changed, so the check also covers switching
             // always-live off. That switch goes off first so that the 1 found afterwards must
             // come from opening the view.
             grabs = Grabs();
             ASSERT_TRUE(source_->SetCapValue(ICAP_ALWAYS_LIVE, 0, CAPITEM_CURRENT, false));
             HandOver(ICAP_LIVE_MODE, 3, TWTY_UINT16);
         },
         [&] {
             const HWND view = Fields(Dlg()).m_hFullScreen;
             // Fatal, because the calls below need a real window. It ends this check only, not the
             // test.
             ASSERT_TRUE(view && IsWindow(view));
             EXPECT_TRUE(IsWindowVisible(view));
             RECT r{};
             GetWindowRect(view, &r);
             // Compared as one vector so that a failure prints all four edges together. The view
             // has to start at 0,0 and reach the full screen width and height.
             EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
                       (std::vector<int32_t>{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));
             EXPECT_EQ(Value(ICAP_ALWAYS_LIVE), 1);
             EXPECT_EQ(Grabs(), grabs);
             EXPECT_TRUE(IsWindowVisible(Dlg()->GetDlgItem(setupdlg::kImageArea)));
             // Closes the view and lets the driver work off what that causes; the next case
             // expects that no full-screen window exists.
             SendMessage(view, WM_COMMAND, IDCANCEL, 0);
             driver_.run();
         }},
        {"live mode 2 opens no full-screen view",
         [&] { HandOver(ICAP_LIVE_MODE, 2, TWTY_UINT16); },
         [&] { EXPECT_FALSE(Fields(Dlg()).m_hFullScreen && IsWindow(Fields(Dlg()).m_hFullScreen)); }},
        {"a new language fills the tree",
         [&] {
             // Emptied by hand so that the entry counted below can only come from a new fill. The
             // capability itself is passed on unchanged: the refresh goes by its id, not by a
             // difference in value.
             Fields(Dlg()).m_CapItems.clear();
             Dlg()->OnChangeCapability(source_->GetCap(CAP_LANGUAGE));
         },
         [&] { EXPECT_EQ(Fields(Dlg()).m_CapItems.count(CAP_LANGUAGE), 1u); }},
        {"another camera fills the tree and erases the image area first",
         [&] {
             // Both traces are wiped first, the erase request and the tree's items, so that each
             // has to be made again by this one call.
             Fields(Dlg()).m_EraseRequest = false;
             Fields(Dlg()).m_CapItems.clear();
             Dlg()->OnChangeCapability(source_->GetCap(CAP_DEVICE));
         },
         [&] {
             EXPECT_TRUE(Fields(Dlg()).m_EraseRequest);
             EXPECT_EQ(Fields(Dlg()).m_CapItems.count(CAP_DEVICE), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed change stops the whole test, since later cases rely on the state it should have
        // left. The check below is not wrapped, so after a failure there the remaining cases still
        // run.
        ASSERT_NO_FATAL_FAILURE(c.change());
        EXPECT_TRUE(Fields(Dlg()).m_TreeReady);
        c.check();
    }
}

// First which handle of the gradation is selected as the automatics go on and off, then whether
// each display switch really alters the drawn picture.
TEST_F(Refresh, TheHistogramFollowsItsAutomaticsAndDisplaySwitches) {
    ASSERT_NO_FATAL_FAILURE(Open());
    CHistogramAndGradationCtrl& histogram = Fields(Dlg()).m_Histogram;
    using H = CHistogramAndGradationCtrl;
    // A handle may be dragged (and is selected when it becomes free)
    // exactly while its automatic is off.
    struct Handle {
        uint32_t id;
        double value;
        int selected;
    };
    // The order matters. After the first three cases all automatics are off and black is selected.
    // Shadow on takes black away and gamma is selected; gamma on as well leaves only white free;
    // highlight on as well leaves no free handle, and the selection falls back to gamma.
    for (const Handle& c : {Handle{ICAP_AUTO_GAMMA, 0, H::kGamma}, Handle{ICAP_AUTO_HIGHLIGHT, 0, H::kWhite},
                            Handle{ICAP_AUTO_SHADOW, 0, H::kBlack}, Handle{ICAP_AUTO_SHADOW, 1, H::kGamma},
                            Handle{ICAP_AUTO_GAMMA, 1, H::kWhite}, Handle{ICAP_AUTO_HIGHLIGHT, 1, H::kGamma}}) {
        SCOPED_TRACE(testing::Message() << c.id << " = " << c.value);
        HandOver(c.id, c.value, TWTY_BOOL);
        EXPECT_EQ(histogram.GetSelectedHandle(), c.selected);
    }
    // All three handles are free again before pictures are compared, whatever the last case left.
    for (uint32_t id : {ICAP_AUTO_SHADOW, ICAP_AUTO_HIGHLIGHT, ICAP_AUTO_GAMMA}) HandOver(id, 0, TWTY_BOOL);

    // Values, gamma curve and exposure zones are drawn while their switch
    // is on.
    uint32_t counts[4096];
    // A ramp that starts again every 512 entries, from 1 up to 511 * 3 + 1 = 1534. No entry is
    // zero, so there is a filled histogram to draw.
    for (uint32_t i = 0; i < 4096; ++i) counts[i] = (i % 512) * 3 + 1;
    histogram.SetHistogram(counts);
    // Pending paint is carried out first, so the picture shows the state after the latest switch
    // and not the one before it.
    auto picture = [&] {
        UpdateWindow(histogram.handle());
        Picture p;
        EXPECT_TRUE(RenderWindow(histogram.handle(), &p));
        return p.rgb;
    };
    for (uint32_t id : {CAP_SHOW_BWGAMMA_VALUES, CAP_SHOW_GAMMA_CURVE, ICAP_SHOW_UO_EXPOSURE}) {
        // On, off, on again: the first two pictures must differ, and the third must equal the
        // first. That rules out a difference caused by something other than the switch.
        SCOPED_TRACE(id);
        HandOver(id, 1, TWTY_BOOL);
        const std::vector<uint8_t> on = picture();
        HandOver(id, 0, TWTY_BOOL);
        const std::vector<uint8_t> off = picture();
        EXPECT_FALSE(on == off);
        HandOver(id, 1, TWTY_BOOL);
        EXPECT_TRUE(picture() == on);
    }
}

TEST_F(Refresh, TheWindowStartsWithTheValuesInForceBeforeItWasMade) {
    // A fresh source takes the place of the fixture's, and OpenWindow is not used: the values have
    // to be set while there is no window yet. Enable makes it, so nothing below may move above or
    // behind that call.
    source_ = std::make_unique<lctest::Source>();
    ASSERT_EQ(source_->Open(), TWRC_SUCCESS);
    // Set before the grey pixel type, which forces mode 1. The capability and the window's
    // histogram must both end at 1; a 4 in either would mean that the window started from an
    // outdated value.
    ASSERT_TRUE(source_->SetCapValue(ICAP_HISTOGRAM_MODE, 4, CAPITEM_CURRENT, false));
    ASSERT_TRUE(source_->SetCapValue(ICAP_SHADOW, 12, CAPITEM_CURRENT, false));
    ASSERT_TRUE(source_->SetCapValue(ICAP_PIXELTYPE, TWPT_GRAY, CAPITEM_CURRENT, false));
    ASSERT_EQ(source_->Enable(true), TWRC_SUCCESS);
    ASSERT_NE(Dlg(), nullptr);
    // Every capability was handed to the window once when it was made.
    EXPECT_EQ(Fields(Dlg()).m_Histogram.GetMode(), 1);   // grey forces the luminosity
    EXPECT_EQ(Value(ICAP_HISTOGRAM_MODE), 1);
    EXPECT_EQ(Fields(Dlg()).m_Histogram.GetBlack(), 12);
    EXPECT_FALSE(Control(setupdlg::kSaturationSlider).enabled);
    EXPECT_TRUE(Fields(Dlg()).m_TreeReady);
    EXPECT_EQ(Fields(Dlg()).m_CapItems.count(ICAP_PIXELTYPE), 1u);
}

// Each mode is handed to the same window in turn and the grabs are counted around that one call,
// so a restart too many fails just as a missing one does.
TEST_F(Refresh, LiveModesOneSixSevenAndEightRestartTheLiveAcquisition) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(GiveLiveFormat(1));
    struct Case {
        int mode;
        int restarts;
    };
    for (const Case& c :
         {Case{1, 1}, Case{2, 0}, Case{3, 0}, Case{4, 0}, Case{5, 0}, Case{6, 1}, Case{7, 1}, Case{8, 1}}) {
        SCOPED_TRACE(c.mode);
        const int before = Grabs();
        HandOver(ICAP_LIVE_MODE, c.mode, TWTY_UINT16);
        EXPECT_EQ(Grabs() - before, c.restarts);
        EXPECT_TRUE(IsWindowVisible(Dlg()->GetDlgItem(setupdlg::kImageArea)));
        const HWND view = Fields(Dlg()).m_hFullScreen;
        EXPECT_EQ(view && IsWindow(view), c.mode == 3);
        if (view && IsWindow(view)) {
            // Mode 3 leaves its view open. If it were not closed here, the window would still
            // exist when mode 4 is checked, and the comparison above would fail there.
            SendMessage(view, WM_COMMAND, IDCANCEL, 0);
            driver_.run();
        }
    }
}

TEST_F(Refresh, ALargeDisplayRestartsTheZoomOnlyInZoomModeOne) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The restart reads the camera's image number between switching zoom
    // focus off and on again.
    constexpr uint32_t kUnseen = 0xC0FFEEu;
    struct Case {
        double zoomFocus;
        bool restarted;
    };
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.zoomFocus);
        ASSERT_TRUE(source_->SetCapValue(CAP_ZOOM_FOCUS, c.zoomFocus, CAPITEM_CURRENT, false));
        ASSERT_EQ(Value(CAP_ZOOM_FOCUS), c.zoomFocus);
        // A marker in place of the last image number. The restart overwrites it when it reads the
        // camera's number, so a changed field means that a restart ran, even if no image has
        // arrived.
        Fields(Dlg()).m_LastImageNumber = kUnseen;
        HandOver(CAP_LARGE_DISPLAY, 1, TWTY_BOOL);
        EXPECT_EQ(Fields(Dlg()).m_LastImageNumber != kUnseen, c.restarted);
        EXPECT_FALSE(Fields(Dlg()).m_ZoomRestartRunning);
    }
}

TEST_F(Refresh, LiveFormatModeRegionAndDisplaySizeRepaintTheImageArea) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const HWND area = Dlg()->GetDlgItem(setupdlg::kImageArea);
    ASSERT_NE(area, nullptr);
    struct Case {
        uint32_t id;
        double value;
        uint32_t type;
        bool repainted;
    };
    // Four changes that alter what the image area shows, and gamma as the counter-example, which
    // must leave the area alone.
    for (const Case& c : {Case{ICAP_LIVE_FORMAT_ID, 0, TWTY_UINT16, true}, Case{ICAP_LIVE_MODE, 2, TWTY_UINT16, true},
                          Case{ICAP_USE_ROI, 1, TWTY_BOOL, true}, Case{CAP_LARGE_DISPLAY, 1, TWTY_BOOL, true},
                          Case{ICAP_GAMMA, 1.2, TWTY_FIX32, false}}) {
        SCOPED_TRACE(c.id);
        // Earlier repaint requests are worked off and the next check makes sure that none is left;
        // otherwise an old request would be taken for one made by the change.
        UpdateWindow(Dlg()->handle());
        RECT pending{};
        ASSERT_FALSE(GetUpdateRect(area, &pending, false));
        HandOver(c.id, c.value, c.type);
        // Asked directly after the change, before any message is handled, while the request is
        // still pending. For gamma there must be none.
        EXPECT_EQ(GetUpdateRect(area, &pending, false), c.repainted);
        EXPECT_TRUE(IsWindowVisible(area));
    }
}

TEST_F(Refresh, TheOpenSetFramePanelShowsAFrameSetElsewhere) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A capture format of 1360 x 1024: the panel's fields count its pixels.
    CMode& capture = captureMode_;
    // Filled in the fixture's member and not in a local variable, because the format has to stay
    // readable until the test has ended, beyond this function's own locals.
    capture.m_ModeId = 1;
    capture.m_Width = 1360;
    capture.m_Height = 1024;
    capture.m_Channels = 3;
    capture.m_Bits = 14;
    capture.m_BytesPerSample = 2;
    ASSERT_NO_FATAL_FAILURE(GiveFormat(ICAP_CAPT_FORMAT_ID, &capture));
    auto field = [this](int id) {
        // Without an open panel the result is -1, which matches no expected number, so a panel
        // that closed unexpectedly shows as a failed comparison and not as a null access.
        return Dlg()->Panel() ? pfui::GetDlgItemInt(Dlg()->Panel()->handle(), id, nullptr, false) : -1;
    };
    struct Case {
        uint32_t frame;
        uint32_t enable;
    };
    for (const Case& c : {Case{ICAP_ROI, ICAP_USE_ROI}, Case{ICAP_FOCUS_RECT, CAP_FIND_FOCUS},
                          Case{ICAP_COLOR_RECT, ICAP_CHECK_COLOR}}) {
        SCOPED_TRACE(c.frame);
        ASSERT_TRUE(source_->SetCapFrame(c.frame, 0, 0, 5000, 5000, CAPITEM_CURRENT));
        Dlg()->RequestWorkPanel(CSetupDlg3::kSetFramePanel, c.frame, c.enable);
        ASSERT_EQ(Dlg()->PanelId(), CSetupDlg3::kSetFramePanel);
        // Frames are given in ten-thousandths of the image as left, top, right, bottom: a right
        // edge of 5000 on 1360 pixels gives a width of 680.
        ASSERT_EQ(field(live::kIdFrameWidth), 680);
        // Set by the application or a loaded configuration.
        ASSERT_TRUE(source_->SetCapFrame(c.frame, 2500, 5000, 7500, 10000, CAPITEM_CURRENT));
        // The new frame in pixels: left 2500 of 10000 on 1360 is 340, top 5000 on 1024 is 512,
        // width 7500 - 2500 = 5000 is 680, and height 10000 - 5000 = 5000 is 512. Left and top
        // started at 0, so they show that the open panel was updated.
        EXPECT_EQ(field(live::kIdFrameLeft), 340);
        EXPECT_EQ(field(live::kIdFrameTop), 512);
        EXPECT_EQ(field(live::kIdFrameWidth), 680);
        EXPECT_EQ(field(live::kIdFrameHeight), 512);
        Dlg()->ClosePanel();
    }
}

TEST_F(Refresh, TheApplicationsSetShowsInTheWindow) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // State 5 is the enabled source of the TWAIN state model. A set by the application is normally
    // meant for state 4, hence the negotiation below.
    ASSERT_EQ(source_->GetState(), 5);
    // Negotiated as extended, as the application does in state 4: set
    // while enabled.
    for (double id : {ICAP_FLIP_VERTICAL, ICAP_CHECK_COLOR, ICAP_PIXELTYPE})
        ASSERT_TRUE(source_->SetCapValue(CAP_EXTENDEDCAPS, id, CAPITEM_CURRENT, true));
    ASSERT_EQ(Image(ICAP_FLIP_VERTICAL), live::kIconBoolOff);
    ASSERT_EQ(SetByApplication(ICAP_FLIP_VERTICAL, TWTY_BOOL, 1), TWRC_SUCCESS);
    EXPECT_EQ(Image(ICAP_FLIP_VERTICAL), live::kIconBoolOn);
    ASSERT_EQ(SetByApplication(ICAP_CHECK_COLOR, TWTY_BOOL, 1), TWRC_SUCCESS);
    EXPECT_EQ(Image(ICAP_CHECK_COLOR), live::kIconCheckColorOn);
    // A grey image from the application: the check colour goes off again and
    // the saturation is greyed.
    ASSERT_EQ(SetByApplication(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
    EXPECT_EQ(Value(ICAP_CHECK_COLOR), 0);
    EXPECT_FALSE(Control(setupdlg::kSaturationSlider).enabled);
    // The change of pixel type has filled the tree again, so the groups must be opened before an
    // item's icon is read.
    OpenGroups();
    EXPECT_EQ(Image(ICAP_CHECK_COLOR), live::kIconCheckColorOff);
    EXPECT_TRUE(Fields(Dlg()).m_TreeReady);
}

TEST_F(Refresh, AZoomRestartWithoutALiveImageEnds) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The condition under test: no image has arrived, so a restart that waited for one would not
    // come to an end.
    ASSERT_EQ(Hardware()->GetImageNumber(), 0u);
    ASSERT_TRUE(source_->SetCapFrame(ICAP_FOCUS_RECT, 1000, 2000, 3000, 4000, CAPITEM_CURRENT));
    const int before = Grabs();
    // Switched on by the user: the focus rectangle in force becomes the
    // drawn one, and the restart it asks for comes to an end.
    ASSERT_TRUE(source_->SetCapValue(CAP_USE_ZOOM_FOCUS, 1, CAPITEM_CURRENT, false));
    EXPECT_EQ(Value(CAP_USE_ZOOM_FOCUS), 1);
    EXPECT_FALSE(Fields(Dlg()).m_ZoomRestartRunning);
    EXPECT_TRUE(Fields(Dlg()).m_TreeReady);
    const int32_t* drawn = Fields(Dlg()).m_DrawnRect;
    EXPECT_EQ((std::vector<int32_t>{drawn[0], drawn[1], drawn[2], drawn[3]}),
              (std::vector<int32_t>{1000, 2000, 3000, 4000}));
    // Zoomed, a flip restarts the zoom window once; the nested changes of
    // zoom focus start no other restart.
    Fields(Dlg()).m_Zoom = 1.0;
    ASSERT_TRUE(source_->SetCapValue(ICAP_FLIP_VERTICAL, 1, CAPITEM_CURRENT, false));
    EXPECT_EQ(Value(CAP_USE_ZOOM_FOCUS), 1);
    EXPECT_FALSE(Fields(Dlg()).m_ZoomRestartRunning);
    // The count began before zoom focus was switched on, so the bound covers that switch and the
    // flip together. It is an upper limit, not an exact number; restarts that set each other off
    // would go past it.
    EXPECT_LE(Grabs() - before, 6);
    // While a restart runs, the refresh starts none of its own (a restart
    // reads the image number between its two switches).
    constexpr uint32_t kUnseen = 0xC0FFEEu;
    // The running flag is raised by hand to imitate a refresh that arrives in the middle of a
    // restart. The marker must survive, and the flag must stay up, since it belongs to the restart
    // that is supposed to be running.
    Fields(Dlg()).m_LastImageNumber = kUnseen;
    Fields(Dlg()).m_ZoomRestartRunning = true;
    ASSERT_TRUE(source_->SetCapValue(ICAP_FLIP_VERTICAL, 0, CAPITEM_CURRENT, false));
    EXPECT_TRUE(Fields(Dlg()).m_ZoomRestartRunning);
    EXPECT_EQ(Fields(Dlg()).m_LastImageNumber, kUnseen);
    // The counter-check: with the flag down again, the same kind of change does start a restart
    // and overwrites the marker. Without it, the untouched marker above could also mean that flips
    // never restart at all.
    Fields(Dlg()).m_ZoomRestartRunning = false;
    ASSERT_TRUE(source_->SetCapValue(ICAP_FLIP_VERTICAL, 1, CAPITEM_CURRENT, false));
    EXPECT_NE(Fields(Dlg()).m_LastImageNumber, kUnseen);
    EXPECT_FALSE(Fields(Dlg()).m_ZoomRestartRunning);
    Fields(Dlg()).m_Zoom = 0.0;
}

TEST_F(Refresh, EveryChangePushesTheNextLiveTickTo200Milliseconds) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The timers on a test clock from here on; those set before are far
    // ahead of it and stay out of the way.
    pfbase::ManualClock clock(0);
    // Declared after the clock it installs, so it is taken out before that clock is destroyed.
    pfbase::ScopedClock scoped(clock);
    Fields(Dlg()).m_Paused = false;
    FailingOwner failing;
    std::unique_ptr<CTWAINCap> unreadable(
        CTWAINCap::CreateOneValue(ICAP_GAMMA, TWTY_FIX32, 0, &failing, false, CAPACCESS_RESTRICT));
    // `pushed` says that the tick set to 50 ms has not run after 60 ms because the change moved it
    // further away.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool pushed;
    };
    const Case cases[] = {
        {"a value the window only passes on", [&] { HandOver(ICAP_GAMMA, 1.5); }, true},
        {"a value the window has no reaction for", [&] { HandOver(ICAP_LIVE_SHARPENING, 1, TWTY_BOOL); }, true},
        {"a click in the tree", [&] { ClickLabel(ICAP_FLIP_VERTICAL); }, true},
        {"the application's set", [&] { ASSERT_EQ(SetByApplication(ICAP_FLIP_HORIZONTAL, TWTY_BOOL, 1), TWRC_SUCCESS); },
         true},
        // A failed refresh leaves the live display as it was.
        {"an exception inside the refresh", [&] { Dlg()->OnChangeCapability(unreadable.get()); }, false},
    };
    // Negotiated as extended, as the application does in state 4.
    ASSERT_TRUE(source_->SetCapValue(CAP_EXTENDEDCAPS, ICAP_FLIP_HORIZONTAL, CAPITEM_CURRENT, true));
    // The tick reads the camera's image number only when it runs.
    constexpr uint32_t kUnseen = 0xC0FFEEu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same window and id each time, so this replaces the timer left by the case before and
        // every case starts with a tick due in 50 ms.
        SetTimer(Dlg()->handle(), 1, 50);
        Fields(Dlg()).m_LastImageNumber = kUnseen;
        ASSERT_NO_FATAL_FAILURE(c.change());
        // At 60 ms a tick left at 50 ms has run and overwritten the marker; one pushed to 200 ms
        // has not. The 140 ms further down make 200 in all, when the pushed tick is due too.
        clock.advanceMillis(60);
        ProcessPendingMessages();
        EXPECT_EQ(Fields(Dlg()).m_LastImageNumber == kUnseen, c.pushed);
        clock.advanceMillis(140);
        ProcessPendingMessages();
        EXPECT_NE(Fields(Dlg()).m_LastImageNumber, kUnseen);
    }
    // Stopped while the test clock is still in place, so that no tick of this test is left behind
    // when the former clock returns.
    KillTimer(Dlg()->handle(), 1);
    Fields(Dlg()).m_Paused = true;
}

TEST_F(Refresh, AnotherCameraPausesTheLiveDisplayFor100Milliseconds) {
    ASSERT_NO_FATAL_FAILURE(Open());
    pfbase::ManualClock clock(0);
    pfbase::ScopedClock scoped(clock);
    Dlg()->SetLiveDisplay(1, true);
    ASSERT_FALSE(Fields(Dlg()).m_Paused);
    Dlg()->OnChangeCapability(source_->GetCap(CAP_DEVICE));
    EXPECT_TRUE(Fields(Dlg()).m_Paused);
    // The readings at 90 ms and at 90 + 20 = 110 ms lie on either side of the 100 ms pause.
    clock.advanceMillis(90);
    ProcessPendingMessages();
    EXPECT_TRUE(Fields(Dlg()).m_Paused);
    // The display comes back only with an empty transfer queue; a waiting image would keep it
    // paused for a reason other than the timer.
    ASSERT_TRUE(source_->IsQueueEmpty());
    clock.advanceMillis(20);
    ProcessPendingMessages();
    EXPECT_FALSE(Fields(Dlg()).m_Paused);
    Dlg()->SetLiveDisplay(1, false);
}

TEST_F(Refresh, AnExceptionInsideTheRefreshIsLoggedAndLeavesTheTreeUsable) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // The message is written at level 1; with that level off nothing would be captured and the
    // count at the end would fail for the wrong reason.
    ASSERT_TRUE(KbModuleLog().enabled(1));
    FailingOwner owner;
    std::unique_ptr<CTWAINCap> cap(
        CTWAINCap::CreateOneValue(ICAP_HISTOGRAM_MODE, TWTY_UINT16, 0, &owner, false, CAPACCESS_RESTRICT));
    // The label appears in brackets in the logged text expected below.
    cap->SetLabel("Histogram mode");
    tracex::Capture log;
    // Cleared by hand, so finding it set afterwards shows that the refresh restores it on the
    // exception's way out as well.
    Fields(Dlg()).m_TreeReady = false;
    Dlg()->OnChangeCapability(cap.get());
    EXPECT_TRUE(Fields(Dlg()).m_TreeReady);
    int lines = 0;
    for (const tracex::Entry& e : log.entries()) {
        if (e.kind != tracex::Entry::Kind::Write) continue;
        ++lines;
        EXPECT_EQ(e.level, 1);
        // Text, spelling included, file name and line number are compared exactly; whoever changes
        // one of them in the window's log call must change it here too.
        EXPECT_EQ(e.text, "Catched exception in CSetupDlg3::OnChangeCapability(Histogram mode), Scripted\t00000000");
        EXPECT_EQ(e.file, "SetupDlg3");
        EXPECT_EQ(e.line, 1403);
    }
    // Also catches an empty log, for which the loop above would have checked nothing.
    EXPECT_EQ(lines, 1);
    // The tree still answers clicks.
    ClickLabel(ICAP_FLIP_VERTICAL);
    // The click goes to the source's own capability, which does not have the throwing owner, so an
    // ordinary refresh must work again after the failed one.
    EXPECT_EQ(Value(ICAP_FLIP_VERTICAL), 1);
    EXPECT_EQ(Image(ICAP_FLIP_VERTICAL), live::kIconBoolOn);
}

} // namespace
