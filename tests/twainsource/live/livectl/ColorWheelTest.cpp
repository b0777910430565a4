// The colour wheel: its template and picture, clicks, drags and keys
// turned into the two correction capabilities, the double click, the
// marker of the sampled colour, closing with and without leave, and its
// position kept in the settings.
#include "LiveFixture.h"

#include "live/ColorWheelDlg.h"
#include "live/LiveControls.h"

#include "common/Dib.h"
#include "common/Registry.h"
#include "common/TwainSourceDD.h"

#include <cmath>

namespace livetest {
namespace {

// Number of the message by which the picture reports to its dialog, with the hue in wParam and the
// saturation in lParam. It has to equal the number the picture sends, or nothing is ever recorded
// in sent.
constexpr uint32_t kWheelMessage = 0x0429;

// The dialog with what it hears from its picture recorded.
class RecordingWheel : public CColorWheelDlg {
public:
    using CColorWheelDlg::CColorWheelDlg;
    std::vector<std::pair<int, int>> sent;
    std::vector<POINT> rightPresses;

    // Each message is noted first and then handed on, so the dialog still does its own work and a
    // test can compare the report with the capability it led to.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == kWheelMessage) sent.push_back({int(wParam), int(lParam)});
        if (message == WM_RBUTTONDOWN) rightPresses.push_back(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return CColorWheelDlg::WindowProc(message, wParam, lParam);
    }
};

class ColorWheelTest : public LiveTest {
protected:
    // Starts every test, and every table row that calls it, from a new source and a new dialog.
    // The capabilities are added before the dialog is built on the source.
    void Open(bool withUserCaps = false, const std::vector<double>& changeable = {}) {
        Close();
        source = std::make_unique<RecordingSource>();
        source->Add(ICAP_COLOR_CORR_HUE, {0});
        source->Add(ICAP_COLOR_CORR_SAT, {0});
        source->Add(ICAP_CHECK_COLOR, {1});
        source->Add(CAP_SHOW_COLOR_WHEEL, {1});
        // Without this line the source has no list at all, which is a different case from a list
        // that names neither wheel capability.
        if (withUserCaps) source->Add(CAP_USER_CHANGEABLE_CAPS, changeable);
        // Adding the capabilities must not count as a change, since a test later expects this list
        // to be empty.
        source->changes.clear();
        dlg = std::make_unique<RecordingWheel>(source.get(), nullptr);
        ASSERT_TRUE(dlg->Create());
        ShowWindow(dlg->handle(), SW_SHOWNORMAL);
        UpdateWindow(dlg->handle());
        image = dlg->Image().handle();
        ASSERT_NE(image, nullptr);
    }
    // The dialog goes before the source because it was given a plain pointer to it. The handle is
    // tested since a test may have destroyed the window itself.
    void Close() {
        if (dlg && dlg->handle()) dlg->DestroyWindow();
        dlg.reset();
        source.reset();
    }
    void TearDown() override {
        Close();
        LiveTest::TearDown();
    }
    // The pair (-1, -1) stands for no report. No test expects it, so a silent wheel fails the
    // comparison instead of reading the back of an empty vector.
    std::pair<int, int> Last() const {
        return dlg->sent.empty() ? std::make_pair(-1, -1) : dlg->sent.back();
    }

    std::unique_ptr<RecordingSource> source;
    std::unique_ptr<RecordingWheel> dlg;
    HWND image = nullptr;
};

TEST_F(ColorWheelTest, TemplateAndPictureFollowThePolarMapping) {
    Open();
    EXPECT_EQ(GetWindowText(dlg->handle()), "Color correction");
    EXPECT_TRUE(GetWindowLongPtr(dlg->handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    RECT client{};
    GetClientRect(dlg->handle(), &client);
    // The size is in dialog units; MapDialogRect turns it into pixels for the font in use, so no
    // pixel size is fixed here.
    RECT expected{0, 0, 113, 105};
    MapDialogRect(dlg->handle(), &expected);
    EXPECT_EQ(Width(client), Width(expected));
    EXPECT_EQ(Height(client), Height(expected));
    const SIZE size = dlg->Image().GetBitmapSize();
    EXPECT_EQ(size.cx, 101);
    EXPECT_EQ(size.cy, 101);
    // The picture's colours: at every polar point the hue it names.
    Picture p;
    ASSERT_TRUE(RenderWindow(image, &p));
    for (int hue : {0, 60, 120, 180, 240, 300}) {
        // Saturation 90 keeps the sampled pixel inside the rim, away from the colour around the
        // circle.
        const POINT at = CColorWheelImage::PolarPoint(hue, 90, size.cx, size.cy);
        uint32_t h = 0, s = 0, i = 0;
        RGBtoHSI(p.colour(at.x, at.y), &h, &s, &i);
        // Hues are compared around the circle: a reading of 359 for hue 0 gives off = 359, and the
        // smaller of 359 and 1 is within the limit of 3.
        const int off = std::abs(int(h) - hue) % 360;
        EXPECT_LE(std::min(off, 360 - off), 3) << hue << " " << h;
        EXPECT_GE(s, 60u) << hue;
    }
    {
        uint32_t h = 0, s = 0, i = 0;
        // The point lies 4 pixels right of the centre, and 4 / 50.5 is about 8 percent of the
        // radius, just under the limit of 10.
        RGBtoHSI(p.colour(54, 50), &h, &s, &i);
        EXPECT_LE(s, 10u) << "nearly white near the centre";
        EXPECT_GE(i, 90u);
    }
    EXPECT_EQ(p.colour(1, 1), RGB(0xD4, 0xD0, 0xC8)) << "outside the circle";
    WritePng(p, PicturePath("colour-wheel-picture.png"));
}

// Sent and kept differ beyond the rim, where the picture reports 101 but holds its own saturation
// at 100.
struct ClickCase {
    const char* name;
    POINT at;
    int hue, sent, kept;   // hue, saturation sent, saturation kept
};

TEST_F(ColorWheelTest, ClicksAsOneTable) {
    // The picture is 101 x 101: centre (50, 50), rim radius 50.5.
    const int rimHue = int(std::acos(50 / 50.5) * 57.29577951471995);
    // Hues run anticlockwise from the right, so the top is 90. The point (100, 42) is 50 right and
    // 8 up, about 50.6 from the centre and so just past 50.5. Its expected hue is 8, the whole
    // degrees of acos(50 / 50.5), not the 9 that its own slope would give.
    const ClickCase cases[] = {
        {"centre", {50, 50}, 0, 0, 0},
        {"right rim", {100, 50}, 0, 100, 100},
        {"top rim", {50, 0}, 90, 100, 100},
        {"left rim", {0, 50}, 180, 100, 100},
        {"bottom rim", {50, 100}, 270, 100, 100},
        {"beyond the odd rim", {100, 42}, rimHue, 101, 100},
    };
    for (const ClickCase& c : cases) {
        Open();
        TestDriver driver;
        driver.clickAt(image, c.at);
        driver.run();
        EXPECT_EQ(Last(), std::make_pair(c.hue, c.sent)) << c.name;
        EXPECT_EQ(dlg->Image().GetHue(), c.hue) << c.name;
        EXPECT_EQ(dlg->Image().GetSaturation(), c.kept) << c.name;
        EXPECT_EQ(source->Current(ICAP_COLOR_CORR_HUE), c.hue) << c.name;
        // The button is up again, so the picture must have let go of the mouse.
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
    }
}

TEST_F(ColorWheelTest, DragOutsideTheWheelKeepsTheAngleAndStopsAtTheRim) {
    Open();
    TestDriver driver;
    driver.dragOn(image, {POINT{50, 50}, POINT{250, 50}, POINT{50, 400}});
    driver.run();
    // One report for the press and one for each of the two moves; the release adds none. The check
    // also guards the indexing below.
    ASSERT_EQ(dlg->sent.size(), 3u);
    EXPECT_EQ(dlg->sent[0], std::make_pair(0, 0));
    EXPECT_EQ(dlg->sent[1], std::make_pair(0, 101));
    EXPECT_EQ(dlg->sent[2], std::make_pair(270, 101));
    EXPECT_EQ(dlg->Image().GetSaturation(), 100);
    EXPECT_EQ(source->Current(ICAP_COLOR_CORR_HUE), 270);
    EXPECT_EQ(GetCapture(), nullptr);
}

struct KeyCase {
    const char* name;
    int hue0, sat0;
    uint32_t key;
    int repeat;
    int hue, sat;
};

TEST_F(ColorWheelTest, KeysWithRepeatCounts) {
    // Hue wraps and saturation stops. For Down x400, 10 - 400 = -390, which is 330 after two full
    // turns; for Up, 355 + 10 = 365 becomes 5.
    const KeyCase cases[] = {
        {"Down at hue 0", 0, 50, VK_DOWN, 1, 359, 50},
        {"Up over 360", 355, 50, VK_UP, 10, 5, 50},
        {"Down x400", 10, 50, VK_DOWN, 400, 330, 50},
        {"Right stops at 100", 10, 98, VK_RIGHT, 5, 10, 100},
        {"Left stops at 0", 10, 2, VK_LEFT, 3, 10, 0},
        {"another key sends as it is", 33, 44, VK_HOME, 1, 33, 44},
    };
    for (const KeyCase& c : cases) {
        Open();
        // Setting the pair from code sends no report, which is why exactly one is expected after
        // the key.
        dlg->Image().SetHueSat(c.hue0, c.sat0);
        // The low word of lParam is the repeat count. A count of 400 is still one message and
        // gives one report, not 400.
        SendMessage(image, WM_KEYDOWN, c.key, MAKELPARAM(c.repeat, 0));
        ASSERT_EQ(dlg->sent.size(), 1u) << c.name;
        EXPECT_EQ(dlg->sent[0], std::make_pair(c.hue, c.sat)) << c.name;
        EXPECT_EQ(dlg->Image().GetHue(), c.hue) << c.name;
        EXPECT_EQ(dlg->Image().GetSaturation(), c.sat) << c.name;
        EXPECT_EQ(source->Current(ICAP_COLOR_CORR_SAT), c.sat) << c.name;
    }
}

TEST_F(ColorWheelTest, NotEditableBeepsAtKeysAndIgnoresTheMouse) {
    Open();
    dlg->Image().EnableEditing(false);
    // Made before the key is sent, so that its list of beeps includes that key's.
    TestDriver driver;
    SendMessage(image, WM_KEYDOWN, VK_UP, MAKELPARAM(1, 0));
    driver.clickAt(image, POINT{90, 50});
    driver.doubleClickAt(image, POINT{90, 50});
    driver.run();
    EXPECT_TRUE(dlg->sent.empty());
    // The single beep belongs to the key; the click and the double click make no sound.
    EXPECT_EQ(driver.beeps(), (std::vector<uint32_t>{0x30}));
    EXPECT_TRUE(source->changes.empty());
}

TEST_F(ColorWheelTest, DoubleClickClearsTheCorrection) {
    Open();
    dlg->Image().SetHueSat(120, 70);
    TestDriver driver;
    driver.doubleClickAt(image, POINT{80, 30});
    driver.run();
    // Only the last report is checked, so the clicks that make up the double click may report the
    // colour under the pointer first.
    EXPECT_EQ(Last(), std::make_pair(0, 0));
    EXPECT_EQ(dlg->Image().GetHue(), 0);
    EXPECT_EQ(dlg->Image().GetSaturation(), 0);
    EXPECT_EQ(source->Current(ICAP_COLOR_CORR_HUE), 0);
    EXPECT_EQ(source->Current(ICAP_COLOR_CORR_SAT), 0);
}

TEST_F(ColorWheelTest, SetHueSatKeepsHueAndClampsSaturation) {
    // No window is created here: these values and the handle's rectangle are worked out without
    // one.
    CColorWheelImage img(live::LiveModule());
    img.SetHueSat(370, 150);
    EXPECT_EQ(img.GetHue(), 10);
    EXPECT_EQ(img.GetSaturation(), 100);
    // Unlike the arrow keys, which step from 0 to 359, this call does not bring a negative hue
    // into 0 to 359.
    img.SetHueSat(-30, -4);
    EXPECT_EQ(img.GetHue(), -30);   // the remainder keeps the sign
    EXPECT_EQ(img.GetSaturation(), 0);
    img.SetHueSat(90, 100);
    const POINT top = CColorWheelImage::PolarPoint(90, 100, 101, 101);
    EXPECT_EQ(top.x, 50);
    EXPECT_EQ(top.y, 0);
    // Right and bottom are exclusive, so the handle is 7 pixels square around its point. At the
    // top rim it is (47, -3, 54, 4) and reaches 3 pixels out of the picture.
    EXPECT_EQ(img.GetHandleRect(), (RECT{top.x - 3, top.y - 3, top.x + 4, top.y + 4}));
}

TEST_F(ColorWheelTest, MarkerOfTheSampledColourWhiteOverDarkBlue) {
    Open();
    const struct {
        COLORREF colour;
        COLORREF mark;
    } cases[] = {{RGB(0, 0, 255), RGB(255, 255, 255)}, {RGB(255, 0, 0), RGB(0, 0, 0)}, {RGB(0, 200, 0), RGB(0, 0, 0)}};
    for (const auto& c : cases) {
        dlg->Image().SetMarkerColor(c.colour);
        UpdateWindow(image);
        uint32_t h = 0, s = 0, i = 0;
        RGBtoHSI(c.colour, &h, &s, &i);
        // The marker sits where the wheel shows the sampled colour, so its place comes from that
        // colour's own hue and saturation.
        const POINT at = CColorWheelImage::PolarPoint(int(h), int(s), 101, 101);
        Picture p;
        ASSERT_TRUE(RenderWindow(image, &p));
        for (POINT q : {POINT{at.x - 1, at.y - 1}, POINT{at.x, at.y}})
            EXPECT_EQ(p.colour(q.x, q.y), c.mark) << std::hex << c.colour;
        if (c.colour == RGB(0, 0, 255)) WritePng(p, PicturePath("colour-wheel-marker.png"));
        dlg->Image().ShowMarker(false);
        UpdateWindow(image);
        ASSERT_TRUE(RenderWindow(image, &p));
        // With the marker hidden the same pixel must differ, which shows that the mark came from
        // the marker and not from the wheel beneath.
        EXPECT_NE(p.colour(at.x, at.y), c.mark) << std::hex << c.colour;
        dlg->Image().ShowMarker(true);
    }
    // The handle's frame at the centre: black over the white middle.
    dlg->Image().SetHueSat(0, 0);
    UpdateWindow(image);
    Picture p;
    ASSERT_TRUE(RenderWindow(image, &p));
    // Around (50, 50) the handle covers pixels 47 to 53, so these two are opposite corners of its
    // frame and (50, 50) is its open middle.
    EXPECT_EQ(p.colour(47, 47), RGB(0, 0, 0));
    EXPECT_EQ(p.colour(53, 53), RGB(0, 0, 0));
    EXPECT_NE(p.colour(50, 50), RGB(0, 0, 0));
    // Disabled: a grey dither over the whole picture, no frame.
    EnableWindow(image, false);
    UpdateWindow(image);
    ASSERT_TRUE(RenderWindow(image, &p));
    // Grey falls on (0, 0) and (47, 47) but not on (1, 0). As grey would cover a frame corner at
    // (47, 47) anyway, the frame's absence is tested at (48, 47), on its top edge between the grey
    // dots.
    EXPECT_EQ(p.colour(0, 0), GetSysColor(COLOR_GRAYTEXT));
    EXPECT_EQ(p.colour(47, 47), GetSysColor(COLOR_GRAYTEXT));
    EXPECT_NE(p.colour(1, 0), GetSysColor(COLOR_GRAYTEXT));
    EXPECT_NE(p.colour(48, 47), RGB(0, 0, 0));
}

TEST_F(ColorWheelTest, RightButtonGoesToTheDialog) {
    Open();
    TestDriver driver;
    driver.rightClickAt(image, POINT{10, 20});
    driver.run();
    RECT r{};
    GetWindowRect(image, &r);
    // The press is made in the picture's coordinates but must arrive in the dialog's, so the
    // expected point goes through the screen. Taking the window's corner as origin holds while the
    // picture has no border.
    POINT expected{r.left + 10, r.top + 20};
    ScreenToClient(dlg->handle(), &expected);
    ASSERT_EQ(dlg->rightPresses.size(), 1u);
    EXPECT_EQ(dlg->rightPresses.front(), expected);
}

struct CloseCase {
    const char* name;
    bool userCaps;
    std::vector<double> changeable;
    bool closes;
};

TEST_F(ColorWheelTest, ClosingWithAndWithoutLeave) {
    // One of the two capabilities in the list is enough for leave, and then both are switched to
    // 0. With neither in it, both stay at 1 and one beep is heard.
    const CloseCase cases[] = {
        {"no list of changeable capabilities", false, {}, true},
        {"check colour changeable", true, {double(ICAP_CHECK_COLOR), double(ICAP_GAMMA)}, true},
        {"wheel changeable", true, {double(CAP_SHOW_COLOR_WHEEL)}, true},
        {"neither changeable", true, {double(ICAP_GAMMA), double(ICAP_SHADOW)}, false},
    };
    for (const CloseCase& c : cases) {
        for (bool byEscape : {false, true}) {
            // Opened anew for each way of closing, because a successful close leaves both
            // capabilities at 0.
            Open(c.userCaps, c.changeable);
            TestDriver driver;
            if (byEscape) {
                // Escape is pressed with the focus on the picture, so it has to find its way from
                // the child window to the dialog.
                SetFocus(image);
                driver.key(VK_ESCAPE);
            } else {
                driver.clickCloseBox(dlg->handle());
            }
            driver.run();
            EXPECT_TRUE(IsWindow(dlg->handle())) << c.name;   // never destroyed by closing
            EXPECT_EQ(source->Current(ICAP_CHECK_COLOR), c.closes ? 0 : 1) << c.name << byEscape;
            EXPECT_EQ(source->Current(CAP_SHOW_COLOR_WHEEL), c.closes ? 0 : 1) << c.name << byEscape;
            EXPECT_EQ(driver.beeps().size(), c.closes ? 0u : 1u) << c.name << byEscape;
        }
    }
}

TEST_F(ColorWheelTest, PositionIsStoredAndRestoredEvenOffScreen) {
    Open();
    RECT r{};
    GetWindowRect(dlg->handle(), &r);
    EXPECT_EQ(r.left, 100);   // nothing stored yet
    EXPECT_EQ(r.top, 100);
    MoveWindow(dlg->handle(), -700, 2500, Width(r), Height(r), true);
    // Destroying the window is what stores the position. The object itself stays until Close.
    dlg->DestroyWindow();
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    // The default of 0 differs from both expected numbers, so a value that was never written
    // cannot pass.
    EXPECT_EQ(registry.ReadInt("ColorWheelPos", "Left", 0, nullptr, pfreg::Root::CurrentUser), -700);
    EXPECT_EQ(registry.ReadInt("ColorWheelPos", "Top", 0, nullptr, pfreg::Root::CurrentUser), 2500);
    // A second dialog on the same source shows that the position comes from the settings and not
    // from the first object.
    CColorWheelDlg again(source.get(), nullptr);
    ASSERT_TRUE(again.Create());
    GetWindowRect(again.handle(), &r);
    EXPECT_EQ(r.left, -700);
    EXPECT_EQ(r.top, 2500);
    again.DestroyWindow();
}

TEST_F(ColorWheelTest, PictureOfTheWheelWithItsMarker) {
    Open();
    dlg->Image().SetHueSat(200, 60);
    dlg->Image().SetMarkerColor(RGB(230, 160, 40));
    UpdateWindow(dlg->handle());
    // Checks only that the picture could be saved; its pixels are compared with nothing.
    EXPECT_TRUE(SaveWindowPicture(dlg->handle(), PicturePath("colour-wheel.png")));
}

} // namespace
} // namespace livetest
