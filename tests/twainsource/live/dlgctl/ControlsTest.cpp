// The live window's exposure, gain and saturation sliders, the two toolbar
// buttons with their tool tips, and the gradation of the histogram control,
// on a device source over the scripted camera: the mapping between slider
// positions and the capabilities' selectable values in both directions, the
// exposure drag with its update interval, the automatic exposure's slider,
// the enabling by the application's list of changeable capabilities, and a
// picture of the slider group.
#include "../SetupDlg3View.h"
#include "../dialog/DialogSupport.h"

#include "live/ColorWheelDlg.h"
#include "live/LiveControls.h"

#include "base/Interaction.h"
#include "ui/Controls.h"
#include "ui/Dialog.h"
#include "ui/Raster.h"

#include "../../../platform/ui/UiFixture.h"

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace pfui;

// The number serves twice: as the id of the hidden place holder whose rectangle the toolbar takes,
// and as the command of its button. The toolbar itself gets another id, 100 or 101.
constexpr int kAutoExposureCmd = 246;
constexpr int kWhiteBalanceCmd = 22049;

// A one-button toolbar in the place of a hidden place holder, as the
// window's start-up makes it; the tests need the two buttons also where the
// start-up is not in the build.
HWND MakeToolbar(HWND dialog, int placeHolder, int id, int command, uint8_t style) {
    RECT r{};
    // The place holder's rectangle comes in screen coordinates, but a child window is created in
    // its parent's client coordinates, hence the mapping on the next line.
    GetWindowRect(GetDlgItem(dialog, placeHolder), &r);
    MapWindowRect(nullptr, dialog, &r);
    HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "",
                              WS_CHILD | WS_VISIBLE | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT | CCS_NODIVIDER |
                                  CCS_NOPARENTALIGN | CCS_NORESIZE,
                              r.left, r.top, Width(r), Height(r), dialog, id);
    // Zeroed first, so that the fields not set here hold no random values.
    TBBUTTON button{};
    button.idCommand = command;
    button.fsState = TBSTATE_ENABLED;
    // TBSTYLE_CHECK makes a button that stays pressed, as automatic exposure needs; TBSTYLE_BUTTON
    // one that springs back, for the one-time white balance.
    button.fsStyle = style;
    SendMessage(bar, TB_ADDBUTTONS, 1, reinterpret_cast<intptr_t>(&button));
    return bar;
}

// Each test starts with the window open on a camera, a saturation capability, both toolbars, the
// histogram control attached and automatic exposure off. The tests change capabilities and then
// call Refresh themselves to bring the controls up to date.
class Controls : public dlgtest::Fixture {
protected:
    void SetUp() override {
        dlgtest::Fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
        CSetupDlg3* d = Dlg();
        // The scripted camera has no saturation control; one of a colour
        // camera's kind.
        if (!Hardware()->GetCap(ICAP_COLOR_SATURATION)) {
            CTWAINCap* cap =
                CTWAINCap::CreateRange(ICAP_COLOR_SATURATION, TWTY_FIX32, 2059, source_.get(), true, CAPACCESS_CURRENT);
            // Notification stays off until range and value are complete, so nothing reacts to a
            // half-made capability.
            cap->SetNotify(false);
            // 0 to 3.0 in steps of 0.05 are 60 steps, so there are 61 selectable values.
            cap->SetRange(0, 3.0, 0.05);
            cap->SetValue(1.0, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
            cap->SetNotify(true);
            // Once in the hardware's records, the capability is found by Cap like the camera's
            // own.
            Hardware()->Records().m_caps.Add(cap);
        }
        // A toolbar the window's start-up has made is kept; the fallback is made only where the
        // handle is empty.
        if (!Fields(d).m_hAutoExposureToolbar)
            Fields(d).m_hAutoExposureToolbar =
                MakeToolbar(d->handle(), kAutoExposureCmd, 100, kAutoExposureCmd, TBSTYLE_CHECK);
        if (!Fields(d).m_hWhiteBalanceToolbar)
            Fields(d).m_hWhiteBalanceToolbar =
                MakeToolbar(d->handle(), kWhiteBalanceCmd, 101, kWhiteBalanceCmd, TBSTYLE_BUTTON);
        // Attaching a control object to a window twice is not allowed, so this happens only when
        // it has no handle yet.
        if (!Fields(d).m_Histogram.handle()) {
            ASSERT_TRUE(Fields(d).m_Histogram.SubclassDlgItem(255, d->handle()));
        }
        // Slider 359 serves exposure time and brightness in turn, so the tests need a known owner
        // at the start.
        SetAutoExposure(false);
    }

    CTWAINCap* Cap(uint32_t id) { return source_->GetCap(id); }
    HWND Item(int id) { return GetDlgItem(Dlg()->handle(), id); }
    std::string ItemText(int id) { return GetDlgItemText(Dlg()->handle(), id); }
    int Pos(int slider) { return int(SendMessage(Item(slider), TBM_GETPOS, 0, 0)); }
    int Max(int slider) { return int(SendMessage(Item(slider), TBM_GETRANGEMAX, 0, 0)); }
    int Page(int slider) { return int(SendMessage(Item(slider), TBM_GETPAGESIZE, 0, 0)); }
    int Line(int slider) { return int(SendMessage(Item(slider), TBM_GETLINESIZE, 0, 0)); }
    // The text as the capability itself formats it, so the labels are compared without repeating
    // number formats in the tests.
    std::string Current(CTWAINCap* cap) {
        std::string text;
        cap->GetItemText(&text, CAPITEM_CURRENT, nullptr);
        return text;
    }
    // What the capability-change refresh does for the controls of `id`.
    void Refresh(uint32_t id) { Dlg()->UpdateControls(Cap(id)); }
    void SetAutoExposure(bool on) {
        ASSERT_NE(Cap(ICAP_AUTOBRIGHT), nullptr);
        // Writing the capability is followed by an explicit refresh, so the button, the label and
        // slider 359 have changed over when this returns.
        source_->SetCapValue(ICAP_AUTOBRIGHT, on ? 1 : 0, CAPITEM_CURRENT, false);
        Refresh(ICAP_AUTOBRIGHT);
    }
    // The slider's notification as the trackbar sends it.
    void Scroll(int slider, int position, uint32_t code) {
        // TBM_SETPOS moves the thumb without notifying the parent, so the scroll message has to be
        // sent by hand.
        SendMessage(Item(slider), TBM_SETPOS, 1, position);
        // The position goes into the high word for TB_THUMBTRACK and is 0 for the other codes, so
        // for those the right index can only come from the slider itself.
        SendMessage(Dlg()->handle(), WM_HSCROLL, MAKEWPARAM(code, code == TB_THUMBTRACK ? position : 0),
                    reinterpret_cast<intptr_t>(Item(slider)));
    }
    bool ButtonChecked(HWND bar, int cmd) { return SendMessage(bar, TB_ISBUTTONCHECKED, uintptr_t(cmd), 0) != 0; }
    bool ButtonEnabled(HWND bar, int cmd) { return SendMessage(bar, TB_ISBUTTONENABLED, uintptr_t(cmd), 0) != 0; }
    // The result is in the toolbar's client coordinates; moveMouse needs it converted to the
    // screen first.
    POINT ButtonCentre(HWND bar) {
        RECT r{};
        SendMessage(bar, TB_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&r));
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

// ---------------------------------------------------------------- mapping

struct SliderCase {
    const char* name;
    uint32_t cap;
    // Tells which capability owns slider 359: the exposure time when false, the brightness when
    // true. Gain and saturation have sliders of their own.
    bool autoExposure;
    int slider, text;
    int line, page;   // line 0: not set by the refresh
};

TEST_F(Controls, SlidersShowTheSelectableValuesAndWriteTheChosenOne) {
    const SliderCase cases[] = {
        {"exposure time", ICAP_EXPOSURETIME, false, 359, 22009, 1, 5},
        {"brightness", ICAP_BRIGHTNESS, true, 359, 22009, 20, 100},
        {"gain", ICAP_GAIN, false, 361, 22013, 0, 2},
        {"saturation", ICAP_COLOR_SATURATION, false, 362, 22014, 0, 5},
    };
    for (const SliderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the refresh, since a refresh of the brightness leaves the slider alone
        // while automatic exposure is off.
        SetAutoExposure(c.autoExposure);
        CTWAINCap* cap = Cap(c.cap);
        ASSERT_NE(cap, nullptr);
        const int count = cap->GetCount(CAPITEM_ALLOWED);
        // With at least four values the middle index, 1, and the last one are distinct. For a
        // count of 4 they are 2, 1 and 3.
        ASSERT_GT(count, 3);
        // Capability to control: an index in the middle.
        ASSERT_EQ(cap->SetCurrentIndex(count / 2, CAPITEM_CURRENT), TWRC_SUCCESS);
        Refresh(c.cap);
        EXPECT_EQ(SendMessage(Item(c.slider), TBM_GETRANGEMIN, 0, 0), 0);
        // Positions are indices into the selectable values, so the range ends at count - 1: 61
        // saturation values give 0 to 60.
        EXPECT_EQ(Max(c.slider), count - 1);
        EXPECT_EQ(Pos(c.slider), count / 2);
        EXPECT_EQ(Page(c.slider), c.page);
        // A table value of 0 means that the refresh leaves the line size as it is, so there is
        // nothing to compare.
        if (c.line) {
            EXPECT_EQ(Line(c.slider), c.line);
        }
        EXPECT_EQ(ItemText(c.text), Current(cap));
        EXPECT_FALSE(ItemText(c.text).empty());
        // Control to capability: each notification of a line move applies
        // the slider's index (the exposure time only at the end of a move).
        for (int target : {1, count - 1, 0}) {
            // A line move followed by its end: gain, saturation and brightness may apply at the
            // first message, the exposure time waits for TB_ENDTRACK. Checking after both fits all
            // four cases.
            Scroll(c.slider, target, TB_LINEDOWN);
            Scroll(c.slider, target, TB_ENDTRACK);
            EXPECT_EQ(cap->GetCurrentIndex(), target) << target;
        }
    }
}

TEST_F(Controls, ValuesTheOtherSliderOwnsLeaveTheExposureSliderAlone) {
    CTWAINCap* exposure = Cap(ICAP_EXPOSURETIME);
    CTWAINCap* brightness = Cap(ICAP_BRIGHTNESS);
    ASSERT_TRUE(exposure && brightness);
    // Automatic exposure on: its own changes of the exposure time move
    // nothing.
    SetAutoExposure(true);
    // Index 3 for the brightness and 2 for the exposure time differ on purpose, so the slider's
    // position tells which of them it shows.
    ASSERT_EQ(brightness->SetCurrentIndex(3, CAPITEM_CURRENT), TWRC_SUCCESS);
    Refresh(ICAP_BRIGHTNESS);
    const std::string shown = ItemText(22009);
    // Stands for the camera changing its own exposure time while automatic exposure runs.
    ASSERT_EQ(exposure->SetCurrentIndex(2, CAPITEM_CURRENT), TWRC_SUCCESS);
    Refresh(ICAP_EXPOSURETIME);
    Refresh(ICAP_FINE_EXPOSURE_VALUE);
    EXPECT_EQ(Pos(359), 3);
    EXPECT_EQ(ItemText(22009), shown);
    // Automatic exposure off: the brightness moves nothing, the fine
    // exposure changes only the text.
    SetAutoExposure(false);
    // Switching off hands the slider back to the exposure time, which still has the index 2 set
    // above.
    EXPECT_EQ(Pos(359), 2);
    EXPECT_EQ(ItemText(258), "&Exposure time:");
    ASSERT_EQ(brightness->SetCurrentIndex(7, CAPITEM_CURRENT), TWRC_SUCCESS);
    Refresh(ICAP_BRIGHTNESS);
    EXPECT_EQ(Pos(359), 2);
    EXPECT_EQ(ItemText(22009), Current(exposure));
    if (CTWAINCap* fine = Cap(ICAP_FINE_EXPOSURE_VALUE)) {
        // The result may be something other than plain success, for instance when the value is
        // adjusted, so only a failure is ruled out.
        ASSERT_NE(fine->SetValue(0.0123, CAPITEM_CURRENT, false, nullptr, false), TWRC_FAILURE);
        Refresh(ICAP_FINE_EXPOSURE_VALUE);
        // Compared with the capability's own text and not with 0.0123, so an adjusted value fits
        // too.
        EXPECT_EQ(ItemText(22009), Current(fine));
        EXPECT_EQ(Pos(359), 2);
    }
}

// ---------------------------------------------------------------- exposure drag

struct DragStep {
    int position;
    uint32_t code;
    bool tick;   // timer 6 fired before this notification
};

// Steps and applied run in parallel and need the same length, since the loop indexes both with one
// counter.
struct DragCase {
    const char* name;
    // Goes into m_ExposureUpdateInterval; 0 means that each move is applied at once, without
    // waiting for a tick.
    int interval;
    std::vector<DragStep> steps;
    std::vector<int> applied;   // the exposure index after each step
};

// With an interval, a tracking move is applied only if the timer's flag is set, and applying it
// clears the flag. In the first case positions 2 and 3 leave the index at 1, 4 comes with a tick
// and is applied, 5 and 6 are skipped, 7 is applied. Position 8 is still ignored at
// TB_THUMBPOSITION and written at TB_ENDTRACK, so the last position is not lost.
TEST_F(Controls, ExposureDragAppliesOncePerIntervalAndAtTheEnd) {
    CTWAINCap* exposure = Cap(ICAP_EXPOSURETIME);
    ASSERT_NE(exposure, nullptr);
    // The cases go up to position 9, which must be a valid index.
    ASSERT_GT(exposure->GetCount(CAPITEM_ALLOWED), 10);
    const DragCase cases[] = {
        {"default interval",
         1000,
         {{2, TB_THUMBTRACK, false},
          {3, TB_THUMBTRACK, false},
          {4, TB_THUMBTRACK, true},
          {5, TB_THUMBTRACK, false},
          {6, TB_THUMBTRACK, false},
          {7, TB_THUMBTRACK, true},
          {8, TB_THUMBTRACK, false},
          {8, TB_THUMBPOSITION, false},
          {8, TB_ENDTRACK, false}},
         {1, 1, 4, 4, 4, 7, 7, 7, 8}},
        {"interval 0",
         0,
         {{2, TB_THUMBTRACK, false}, {3, TB_THUMBTRACK, false}, {9, TB_THUMBTRACK, false}, {9, TB_ENDTRACK, false}},
         {2, 3, 9, 9}},
        {"keys between ticks", 1000, {{2, TB_LINEDOWN, false}, {2, TB_ENDTRACK, false}}, {1, 2}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The start at index 1 is what the first entries of the expected lists show as long as
        // nothing has been applied.
        ASSERT_EQ(exposure->SetCurrentIndex(1, CAPITEM_CURRENT), TWRC_SUCCESS);
        Refresh(ICAP_EXPOSURETIME);
        Fields(Dlg()).m_ExposureUpdateInterval = c.interval;
        // The loop sends its messages directly and pumps none, so from here on the flag is set
        // only by the steps marked as ticks.
        Fields(Dlg()).m_ExposureUpdate = false;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            if (c.steps[i].tick) Fields(Dlg()).m_ExposureUpdate = true;   // what timer 6 does
            Scroll(359, c.steps[i].position, c.steps[i].code);
            EXPECT_EQ(exposure->GetCurrentIndex(), c.applied[i]) << "step " << i;
            // A tick allows one update. If the flag stayed set, the following moves would all
            // reach the camera.
            if (c.steps[i].tick) {
                EXPECT_FALSE(Fields(Dlg()).m_ExposureUpdate) << "the tick is used up";
            }
        }
    }
}

TEST_F(Controls, ADragOfTheExposureSliderWithTheMouse) {
    CTWAINCap* exposure = Cap(ICAP_EXPOSURETIME);
    ASSERT_NE(exposure, nullptr);
    // The thumb is measured below, so it has to stand at index 0 first; the start of the path
    // depends on it.
    ASSERT_EQ(exposure->SetCurrentIndex(0, CAPITEM_CURRENT), TWRC_SUCCESS);
    Refresh(ICAP_EXPOSURETIME);
    HWND slider = Item(359);
    RECT thumb{}, channel{};
    // Both rectangles are in the slider's client coordinates, the same ones dragOn takes together
    // with the slider.
    SendMessage(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<intptr_t>(&thumb));
    SendMessage(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<intptr_t>(&channel));
    const int32_t y = (thumb.top + thumb.bottom) / 2;
    const POINT start{(thumb.left + thumb.right) / 2, y};
    // From the middle of the thumb to the right, ending at the channel's edge, where the last
    // selectable value lies.
    const std::vector<POINT> path{start, POINT{start.x + 20, y}, POINT{start.x + 40, y}, POINT{channel.right, y}};
    for (int interval : {1000, 0}) {
        SCOPED_TRACE(interval);
        // Puts the thumb back to the place where it was measured; otherwise the second round would
        // press beside it.
        ASSERT_EQ(exposure->SetCurrentIndex(0, CAPITEM_CURRENT), TWRC_SUCCESS);
        Refresh(ICAP_EXPOSURETIME);
        Fields(Dlg()).m_ExposureUpdateInterval = interval;
        Fields(Dlg()).m_ExposureUpdate = false;
        std::vector<int> seen;   // the exposure index at each move
        Fields(Dlg()).m_ExposureUpdate = false;
        uitest::TestDriver driver;
        // The drag is only noted here and played by run, so the index may be read after that.
        driver.dragOn(slider, {path[0], path[1]});
        driver.run();
        seen.push_back(exposure->GetCurrentIndex());
        const int after = Pos(359);
        // Without a tick the release applied it; with interval 0 every move.
        EXPECT_EQ(seen.back(), after);
        EXPECT_GT(after, 0);
        // Begins at the point where the first drag let go, since the thumb is there now.
        driver.dragOn(slider, {path[1], path[3]});
        driver.run();
        EXPECT_EQ(exposure->GetCurrentIndex(), Pos(359));
        EXPECT_EQ(Pos(359), exposure->GetCount(CAPITEM_ALLOWED) - 1);
    }
}

// ---------------------------------------------------------------- automatic exposure

TEST_F(Controls, AutomaticExposureAtTheLastBrightnessShowsOneBeforeTheEnd) {
    CTWAINCap* brightness = Cap(ICAP_BRIGHTNESS);
    ASSERT_NE(brightness, nullptr);
    const int count = brightness->GetCount(CAPITEM_ALLOWED);
    // For a count of 100, the index 99 is shown at 98, while 98, 0 and 33 are shown where they
    // are. Only the very last position is moved.
    const struct {
        int index, shown;
    } cases[] = {{count - 1, count - 2}, {count - 2, count - 2}, {0, 0}, {count / 3, count / 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Switched off first, so that the index is set while the slider belongs to the exposure
        // time and the switch to automatic below is a real change.
        SetAutoExposure(false);
        ASSERT_EQ(brightness->SetCurrentIndex(c.index, CAPITEM_CURRENT), TWRC_SUCCESS);
        SetAutoExposure(true);
        EXPECT_TRUE(ButtonChecked(Fields(Dlg()).m_hAutoExposureToolbar, kAutoExposureCmd));
        EXPECT_EQ(ItemText(258), "&Brightness:");
        EXPECT_EQ(ItemText(22009), Current(brightness));
        EXPECT_EQ(Max(359), count - 1);
        EXPECT_EQ(Pos(359), c.shown);
        // The change to automatic exposure leaves the small steps of 1 and 5. They become 20 and
        // 100 only at the brightness's own refresh, which is checked a few lines down.
        EXPECT_EQ(Page(359), 5);
        EXPECT_EQ(Line(359), 1);
        // A later change of the brightness itself puts it at its place.
        Refresh(ICAP_BRIGHTNESS);
        // This refresh sets the true index: for the last brightness the slider moves from count -
        // 2 to count - 1.
        EXPECT_EQ(Pos(359), c.index);
        EXPECT_EQ(Page(359), 100);
        EXPECT_EQ(Line(359), 20);
    }
    // The slider now writes the brightness, at every notification, and
    // uses up the exposure tick.
    Fields(Dlg()).m_ExposureUpdate = true;
    // Remembered to show that moving the slider under automatic exposure leaves the exposure
    // time's own value untouched.
    const double exposureBefore = Cap(ICAP_EXPOSURETIME)->GetCurrentValue();
    Scroll(359, 5, TB_THUMBTRACK);
    EXPECT_EQ(brightness->GetCurrentIndex(), 5);
    // The tick is cleared although the brightness doesn't wait for it, so none is left over for
    // the exposure time.
    EXPECT_FALSE(Fields(Dlg()).m_ExposureUpdate);
    EXPECT_EQ(Cap(ICAP_EXPOSURETIME)->GetCurrentValue(), exposureBefore);
}

TEST_F(Controls, TheAutomaticExposureButtonSwitchesTheCapability) {
    HWND bar = Fields(Dlg()).m_hAutoExposureToolbar;
    // SetUp has switched automatic exposure off, so the first click must turn it on, the second
    // off and the third on again.
    for (double expected : {1.0, 0.0, 1.0}) {
        uitest::TestDriver driver;
        driver.clickAt(bar, ButtonCentre(bar));
        driver.run();
        EXPECT_EQ(Cap(ICAP_AUTOBRIGHT)->GetCurrentValue(), expected);
        // The click changes the capability; the label is compared after the refresh that follows
        // such a change.
        Refresh(ICAP_AUTOBRIGHT);
        EXPECT_EQ(ButtonChecked(bar, kAutoExposureCmd), expected != 0);
        EXPECT_EQ(ItemText(258), expected != 0 ? "&Brightness:" : "&Exposure time:");
    }
}

// ---------------------------------------------------------------- enabling

struct ChangeableCase {
    const char* name;
    std::vector<double> ids;
    bool autoExposure;
    // The expected state of four independent groups: the two toolbar buttons, the label, text and
    // slider of the exposure, and the colour wheel.
    bool whiteBalance, autoButton, exposureGroup, wheel;
};

TEST_F(Controls, TheApplicationsListOfChangeableCapabilitiesEnablesTheControls) {
    CTWAINCap* list = Cap(CAP_USER_CHANGEABLE_CAPS);
    ASSERT_NE(list, nullptr);
    // The white balance button depends on the entry 0x803F; the other entries are named by their
    // constants.
    const double wb = 0x803F, ae = ICAP_AUTOBRIGHT, ex = ICAP_EXPOSURETIME, br = ICAP_BRIGHTNESS,
                 hue = ICAP_COLOR_CORR_HUE, sat = ICAP_COLOR_CORR_SAT;
    // The cases separate the rules. The exposure group needs the entry of the capability that owns
    // the slider: exposure time alone enables it with automatic off, but not with automatic on,
    // where the brightness is needed. The wheel needs hue and saturation together, so hue alone
    // leaves it locked.
    const ChangeableCase cases[] = {
        {"everything", {wb, ae, ex, br, hue, sat}, false, true, true, true, true},
        {"without the white balance", {ae, ex, br, hue, sat}, false, false, true, true, true},
        {"without automatic exposure", {wb, ex, hue, sat}, false, true, false, true, true},
        {"exposure time only, automatic off", {ex}, false, false, false, true, false},
        {"exposure time only, automatic on", {ex}, true, false, false, false, false},
        {"brightness under automatic exposure", {br}, true, false, false, true, false},
        {"hue without saturation", {hue, wb}, false, true, false, false, false},
    };
    for (const ChangeableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is written whole, then the automatic exposure as the case
        // wants it (a write that does not depend on the list).
        list->SetNotify(false);
        // The first value replaces the old list because the third argument is false for i = 0; the
        // following ones are added to it.
        for (size_t i = 0; i < c.ids.size(); ++i)
            list->SetValue(c.ids[i], CAPITEM_CURRENT | CAPITEM_VALUE, i > 0, nullptr, false);
        list->SetNotify(true);
        Cap(ICAP_AUTOBRIGHT)->SetValue(c.autoExposure ? 1 : 0, CAPITEM_CURRENT, false, nullptr, false);
        Refresh(CAP_USER_CHANGEABLE_CAPS);
        EXPECT_EQ(ButtonEnabled(Fields(Dlg()).m_hWhiteBalanceToolbar, kWhiteBalanceCmd), c.whiteBalance);
        EXPECT_EQ(ButtonEnabled(Fields(Dlg()).m_hAutoExposureToolbar, kAutoExposureCmd), c.autoButton);
        // Label, value text and slider must change together, so all three are compared with one
        // expectation.
        for (int id : {258, 22009, 359}) EXPECT_EQ(IsWindowEnabled(Item(id)), c.exposureGroup) << id;
        if (Fields(Dlg()).m_pColorWheel) {
            // Editable: a key moves the handle; otherwise it only beeps.
            CColorWheelImage& image = Fields(Dlg()).m_pColorWheel->Image();
            // Starting from saturation 0 makes one key press visible as exactly 1.
            image.SetHueSat(0, 0);
            // The key goes to the image inside the wheel's window, which decides by itself whether
            // it may be edited.
            SendMessage(image.handle(), WM_KEYDOWN, VK_RIGHT, 1);
            EXPECT_EQ(image.GetSaturation(), c.wheel ? 1 : 0);
        }
    }
}

// ---------------------------------------------------------------- white balance

// The scripted camera API's frame of the test's own.
using SetFrameData = void (*)(const uint8_t*, int, int, int);

// Finds the function in the copy of the library that the source is already using, since a frame
// set in another copy would not reach the camera under test. Returns null if the path, the loaded
// library or the symbol is missing.
SetFrameData BindFrameData() {
    std::string path;
    if (!camapi::GetCameraApiLibraryPath(&path)) return nullptr;
    // RTLD_NOLOAD loads nothing: it gives a handle only if the library is already in the process.
    // The dlclose below gives back just this extra reference, so the function stays usable as long
    // as the library's other user keeps it loaded.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    auto f = reinterpret_cast<SetFrameData>(::dlsym(h, "ScriptSetFrameData"));
    ::dlclose(h);
    return f;
}

TEST_F(Controls, TheWhiteBalanceButtonBalancesTheLiveImageUnderAWaitCursor) {
    CHardware* hw = Hardware();
    const SetFrameData setFrame = BindFrameData();
    ASSERT_NE(setFrame, nullptr);
    const uint32_t factors[3] = {ICAP_WHITE_BAL_RED, ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE};
    for (uint32_t id : factors) ASSERT_NE(Cap(id), nullptr) << id;
    // A live format of 40 x 24 pixels, and a grey of red 120, green 100,
    // blue 80 over the whole live image.
    ASSERT_NO_FATAL_FAILURE(ReplaceFormat(ICAP_LIVE_FORMAT_ID, 40, 24, 8, 1));
    const SIZE size = hw->GetImageSize(0);
    ASSERT_EQ(size.cx, 40);
    // Rows are padded to a multiple of 4 bytes: 40 pixels take 120 bytes and need no padding, 41
    // would take 123 and be rounded up to 124.
    const int rowBytes = (size.cx * 3 + 3) & ~3;
    std::vector<uint8_t> rows(size_t(rowBytes) * size_t(size.cy), 0);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            uint8_t* p = &rows[size_t(y) * size_t(rowBytes) + 3 * size_t(x)];
            // The bytes of a pixel lie in the order blue, green, red, so 80 is the blue value and
            // 120 the red one.
            p[0] = 80;
            p[1] = 100;
            p[2] = 120;
        }
    // The frame is handed over before live mode starts, so the images counted below already show
    // the grey.
    setFrame(rows.data(), size.cx, size.cy, 1);
    hw->Live().LiveState().m_liveParams.runas = 1;
    hw->Live().LiveState().m_bLiveThreadActive = true;
    hw->SetLiveMode(true);
    ASSERT_TRUE(hw->Live().LiveState().m_bLive);
    // The button works on the live image, so at least two images have to arrive before the click.
    ASSERT_TRUE(lctest::WaitFor([&] { return hw->GetImageNumber() >= 2; }));

    // Begins before the click, so that it counts the wait cursor the handler shows.
    pfbase::InteractionCapture capture;
    HWND bar = Fields(Dlg()).m_hWhiteBalanceToolbar;
    ShowWindow(bar, SW_SHOW);
    uitest::TestDriver driver;
    driver.clickAt(bar, ButtonCentre(bar));
    driver.run();
    // Live mode ends before the results are compared, so no further images arrive meanwhile.
    hw->SetLiveMode(false);
    EXPECT_EQ(capture.waitCursorShows(), 1);
    // One showing was counted and none remains, so the cursor was taken away again when the
    // balance was done.
    EXPECT_FALSE(pfbase::WaitCursorShown());
    // Each factor is the channel's level relative to green: 120 / 100 = 1.2, 100 / 100 = 1.0 and
    // 80 / 100 = 0.8.
    const double expected[3] = {1.2, 1.0, 0.8};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Cap(factors[i])->GetCurrentValue(), expected[i], 0.01) << i;
}

// ---------------------------------------------------------------- tool tips

TEST_F(Controls, ToolTipsOfTheButtonsAndNoneInZoomMode) {
    struct Case {
        // Among the values tried, 1.0 suppresses the tips, while 0.0 and 2.0 let them through.
        double zoom;
        int button;   // 0 the automatic exposure, 1 the white balance
        const char* tip;
    } cases[] = {
        {0.0, 0, "Automatic Exposure"}, {0.0, 1, "Automatic white balance"}, {2.0, 0, "Automatic Exposure"},
        {1.0, 0, ""},                   {1.0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(c.button));
        Fields(Dlg()).m_Zoom = c.zoom;
        HWND bar = c.button == 0 ? Fields(Dlg()).m_hAutoExposureToolbar : Fields(Dlg()).m_hWhiteBalanceToolbar;
        // Made visible so that the mouse can meet it.
        ShowWindow(bar, SW_SHOW);
        // The toolbar asks when the mouse comes onto another button than
        // the one it was last on.
        SendMessage(bar, WM_MOUSEMOVE, 0, MAKELPARAM(uint16_t(-50), uint16_t(-50)));
        uitest::TestDriver driver;
        POINT at = ButtonCentre(bar);
        // moveMouse works in screen coordinates, while the button's centre is relative to the
        // toolbar.
        ClientToScreen(bar, &at);
        driver.moveMouse(at);
        driver.run();
        // The driver is new for each case, so a tip from the case before can't be mistaken for
        // this one.
        EXPECT_EQ(driver.lastToolTip(), c.tip);
    }
    // A tool given by its window: the control's id decides.
    Fields(Dlg()).m_Zoom = 0.0;
    for (const auto& c : {std::make_pair(kAutoExposureCmd, 1001u), std::make_pair(kWhiteBalanceCmd, 1000u)}) {
        NMTTDISPINFO info{};
        // Both requests name the same toolbar as their sender, so the different answers can only
        // come from the control in idFrom.
        info.hdr.hwndFrom = Fields(Dlg()).m_hAutoExposureToolbar;
        // With TTF_IDISHWND the id field carries a window handle, from which the dialog has to
        // find the control's id.
        info.hdr.idFrom = reinterpret_cast<uintptr_t>(Item(c.first));
        info.hdr.code = TTN_NEEDTEXTW;
        info.uFlags = TTF_IDISHWND;
        SendMessage(Dlg()->handle(), WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<intptr_t>(&info));
        // The text pointer carries a string resource's number instead of an address, which works
        // only together with the module given in hinst. Both therefore have to be right.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(info.lpszText), c.second);
        EXPECT_EQ(info.hinst, live::LiveModule());
    }
}

// ---------------------------------------------------------------- gradation

TEST_F(Controls, TheHistogramsHandlesWriteShadowHighlightAndGamma) {
    CHistogramAndGradationCtrl& histogram = Fields(Dlg()).m_Histogram;
    HWND control = histogram.handle();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(Cap(ICAP_SHADOW) && Cap(ICAP_HIGHLIGHT) && Cap(ICAP_GAMMA));
    // Capabilities to the control, rounded.
    const struct {
        // The rows build on each other: the black level 11 from the first stays in place while the
        // second sets white to 199 and the third gamma to 2.5.
        uint32_t cap;
        double value;
        int black, white;
        double gamma;
    } pushed[] = {{ICAP_SHADOW, 11, 11, 255, 1.0}, {ICAP_HIGHLIGHT, 199, 11, 199, 1.0},
                  {ICAP_GAMMA, 2.5, 11, 199, 2.5}};
    // The first two rows expect a gamma of 1.0, so it is set before the table runs.
    source_->SetCapValue(ICAP_GAMMA, 1.0, CAPITEM_CURRENT, false);
    Refresh(ICAP_GAMMA);
    for (const auto& p : pushed) {
        ASSERT_TRUE(source_->SetCapValue(p.cap, p.value, CAPITEM_CURRENT, false)) << p.cap;
        Refresh(p.cap);
        EXPECT_EQ(histogram.GetBlack(), p.black) << p.cap;
        EXPECT_EQ(histogram.GetWhite(), p.white) << p.cap;
        EXPECT_DOUBLE_EQ(histogram.GetGamma(), p.gamma) << p.cap;
    }
    // The user's keys and drags to the capabilities.
    RECT client{};
    GetClientRect(control, &client);
    const int32_t w = Width(client), h = Height(client);
    uitest::TestDriver driver;
    // LevelX gives the place of the white handle for the control's present width. The drag starts
    // there, 2 pixels above the lower edge, where the handle can be grasped.
    const int32_t whiteX = CHistogramAndGradationCtrl::LevelX(histogram.GetWhite(), w);
    driver.dragOn(control, {POINT{whiteX, h - 2}, POINT{w / 2, h - 2}});
    driver.run();
    // The level is cut to a whole number: at a width of 200 the middle is 100, and 100 * 255 / 200
    // gives 127.
    EXPECT_EQ(histogram.GetWhite(), (w / 2) * 255 / w);
    EXPECT_EQ(Cap(ICAP_HIGHLIGHT)->GetCurrentValue(), histogram.GetWhite());
    // Moving the white handle must not have written the shadow, which still has the 11 from the
    // table.
    EXPECT_EQ(Cap(ICAP_SHADOW)->GetCurrentValue(), 11);
    driver.key(VK_SPACE);   // the selection moves from white to black
    driver.key(VK_HOME);
    driver.run();
    EXPECT_EQ(histogram.GetBlack(), 0);
    EXPECT_EQ(Cap(ICAP_SHADOW)->GetCurrentValue(), 0);
    driver.key(VK_SPACE);   // to gamma
    // Takes gamma to the upper end of its range, 10.0, and the capability has to follow.
    driver.key(VK_END);
    driver.run();
    EXPECT_NEAR(Cap(ICAP_GAMMA)->GetCurrentValue(), 10.0, 1e-4);
    // The notification's answer is 0.
    GradationChange change{};
    // Header fields as the histogram control itself would fill them in, with the control's id 255
    // as the sender.
    change.hdr.hwndFrom = control;
    change.hdr.idFrom = 255;
    change.hdr.code = live::kGradationChangeCode;
    EXPECT_EQ(SendMessage(Dlg()->handle(), WM_NOTIFY, 255, reinterpret_cast<intptr_t>(&change)), 0);
}

// ---------------------------------------------------------------- texts and picture

TEST_F(Controls, TextsOfTheTreeFillAndAPictureOfTheSliderGroup) {
    SetAutoExposure(false);
    for (uint32_t id : {ICAP_EXPOSURETIME, ICAP_GAIN, ICAP_COLOR_SATURATION}) Refresh(id);
    // Emptied so that the texts found below can only have come from SetControlTexts.
    SetDlgItemText(Dlg()->handle(), 258, "");
    SetDlgItemText(Dlg()->handle(), 216, "");
    Dlg()->SetControlTexts();
    EXPECT_EQ(ItemText(216), "&Acquire");
    EXPECT_EQ(ItemText(258), "&Exposure time:");
    EXPECT_EQ(ItemText(22009), Current(Cap(ICAP_EXPOSURETIME)));
    EXPECT_EQ(ItemText(260), "&Gain:");
    EXPECT_EQ(ItemText(261), "Color Saturation:");
    if (Fields(Dlg()).m_pColorWheel) {
        std::string caption = GetWindowText(Fields(Dlg()).m_pColorWheel->handle());
        EXPECT_EQ(caption, "Color Correction");
    }
    // No refresh follows, so the change to the brightness label has to come from SetControlTexts
    // reading the capability itself.
    Cap(ICAP_AUTOBRIGHT)->SetValue(1, CAPITEM_CURRENT, false, nullptr, false);
    Dlg()->SetControlTexts();
    EXPECT_EQ(ItemText(258), "&Brightness:");
    EXPECT_EQ(ItemText(22009), Current(Cap(ICAP_BRIGHTNESS)));
    Cap(ICAP_AUTOBRIGHT)->SetValue(0, CAPITEM_CURRENT, false, nullptr, false);
    Dlg()->SetControlTexts();
    // A grey image has no saturation to set: the fill greys its controls
    // (and leaves them to the pixel type's refresh otherwise).
    ASSERT_TRUE(source_->SetCapValue(ICAP_PIXELTYPE, TWPT_GRAY, CAPITEM_CURRENT, false));
    Dlg()->SetControlTexts();
    // The three saturation controls follow IsColorImage, so the check holds whichever answer the
    // window gives for this pixel type.
    for (int id : {261, 22014, 362}) EXPECT_EQ(IsWindowEnabled(Item(id)), Dlg()->IsColorImage()) << id;
    ASSERT_TRUE(source_->SetCapValue(ICAP_PIXELTYPE, TWPT_RGB, CAPITEM_CURRENT, false));
    // Enabled by hand, because the text fill only greys these controls and doesn't enable them
    // again. The check that follows shows that it leaves them alone for a colour image.
    for (int id : {261, 22014, 362}) EnableWindow(Item(id), true);
    Dlg()->SetControlTexts();
    for (int id : {261, 22014, 362}) EXPECT_TRUE(IsWindowEnabled(Item(id))) << id;

    // The left column down to the histogram, for a person to look at.
    RECT histogram{};
    GetWindowRect(Item(255), &histogram);
    RECT window{};
    GetWindowRect(Dlg()->handle(), &window);
    // Paints what is still outstanding before the picture is taken.
    UpdateWindow(Dlg()->handle());
    Picture whole;
    ASSERT_TRUE(RenderWindow(Dlg()->handle(), &whole));
    Picture column;
    // Window and histogram are both in screen coordinates, so their difference is a place in the
    // picture. Four pixels of margin are added, and the minimum keeps the copy below inside the
    // source picture.
    column.width = std::min(whole.width, int32_t(histogram.right - window.left + 4));
    column.height = std::min(whole.height, int32_t(histogram.bottom - window.top + 4));
    column.rgb.resize(size_t(column.width) * size_t(column.height) * 3);
    // Copies three bytes per pixel, without padding at the row's end. The two pictures differ in
    // width, so each side computes its own offset: pixel (2, 1) in a column 10 wide starts at (10
    // + 2) * 3 = 36.
    for (int32_t y = 0; y < column.height; ++y)
        for (int32_t x = 0; x < column.width; ++x)
            for (int k = 0; k < 3; ++k)
                column.rgb[(size_t(y) * size_t(column.width) + size_t(x)) * 3 + size_t(k)] =
                    whole.rgb[(size_t(y) * size_t(whole.width) + size_t(x)) * 3 + size_t(k)];
    // Only the writing is checked; the picture's content is not compared with anything.
    EXPECT_TRUE(WritePng(column, uitest::PicturePath("live-window-slider-group.png")));
    // The slider thumbs sit where the positions say: the thumb rectangle of
    // each slider lies inside its channel.
    for (int id : {359, 361, 362}) {
        RECT thumb{}, channel{};
        SendMessage(Item(id), TBM_GETTHUMBRECT, 0, reinterpret_cast<intptr_t>(&thumb));
        SendMessage(Item(id), TBM_GETCHANNELRECT, 0, reinterpret_cast<intptr_t>(&channel));
        // The middle of the thumb is compared, not its edges, since these may reach past the
        // channel at either end.
        EXPECT_GE((thumb.left + thumb.right) / 2, channel.left) << id;
        EXPECT_LE((thumb.left + thumb.right) / 2, channel.right) << id;
    }
}

TEST_F(Controls, WithoutACameraTheControlsKeepWhatTheyShow) {
    // SetUp has opened the window with a camera, so that source is closed and dropped before the
    // scripted camera is loaded again and opened without hardware.
    source_->Disable();
    source_->Close();
    source_.reset();
    ASSERT_NO_FATAL_FAILURE(LoadScripted());
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    ASSERT_EQ(Cap(ICAP_GAIN), nullptr);
    ASSERT_EQ(Cap(ICAP_AUTOBRIGHT), nullptr);
    // Remembered before the calls below, which must leave both texts unchanged.
    const std::string gainText = ItemText(22013), exposureText = ItemText(22009);
    // The end of a move would normally write the value. With no capability behind the slider there
    // is nothing to write, and the handler has to cope with that.
    Scroll(361, 3, TB_ENDTRACK);
    Scroll(359, 2, TB_ENDTRACK);
    // The slider keeps the position it was given, since no refresh puts it back.
    EXPECT_EQ(Pos(361), 3);
    Dlg()->OnAutoWhiteBalance();
    Dlg()->OnAutoExposure();
    // Without the capabilities a null notification is accepted too, and the answer stays 0.
    EXPECT_EQ(Dlg()->OnGradationChange(nullptr), 0);
    // A null capability is what Refresh would pass here, as Cap finds none of the camera's.
    Dlg()->UpdateControls(nullptr);
    Dlg()->SetControlTexts();
    EXPECT_EQ(ItemText(216), "&Acquire");
    // Where the automatic exposure capability is missing, the label falls back to the exposure
    // time.
    EXPECT_EQ(ItemText(258), "&Exposure time:");
    EXPECT_EQ(ItemText(22013), gainText);
    EXPECT_EQ(ItemText(22009), exposureText);
    EXPECT_EQ(Cap(ICAP_SHADOW), nullptr);
}

} // namespace
