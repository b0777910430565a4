// The live image under the left mouse button: which shown rectangle a click
// grabs, moving and resizing it, drawing a new one with a rubber band, the
// click that ends the zoom, and the status texts that follow the mouse.
#include "../SetupDlg3View.h"
#include "MouseSupport.h"

#include <algorithm>
#include <utility>

namespace mousetest {
namespace {

class Mouse : public MouseFixture {
protected:
    // Drags on the window, a small first step so that the tracker starts.
    void Drag(POINT from, POINT to) {
        TestDriver driver;
        const POINT step{from.x + (to.x > from.x ? 3 : to.x < from.x ? -3 : 0),
                         from.y + (to.y > from.y ? 3 : to.y < from.y ? -3 : 0)};
        driver.dragOn(Dlg()->handle(), {from, step, to});
        driver.run();
    }
    void Click(POINT at) {
        TestDriver driver;
        driver.clickAt(Dlg()->handle(), at);
        driver.run();
    }
    static POINT LeftMiddle(const RECT& r, int32_t dx) { return POINT{r.left + dx, (r.top + r.bottom) / 2}; }
};

constexpr RECT kMiddle{2000, 2000, 8000, 8000};

struct Shown {
    uint32_t enableCap;
    uint32_t rectCap;
    RECT frame;   // normalised
};

struct HitCase {
    const char* name;
    std::vector<Shown> shown;
    int anchor;          // the shown rectangle the point is taken from
    int32_t dx;          // from its left edge, at half its height
    double zoom;         // CAP_ZOOM_FOCUS
    bool readOnlyRoi;
    int expected;
    bool beep;
};

TEST_F(Mouse, HitTestGrabsTheNearestEdgeWithinTwentyPixels) {
    const Shown roi{ICAP_USE_ROI, ICAP_ROI, kMiddle};
    const Shown colour{ICAP_CHECK_COLOR, ICAP_COLOR_RECT, kMiddle};
    const Shown focus{CAP_FIND_FOCUS, ICAP_FOCUS_RECT, kMiddle};
    const Shown zoomFocus{CAP_USE_ZOOM_FOCUS, ICAP_FOCUS_RECT, kMiddle};
    // Its left edge about 20 display pixels right of the others'.
    const Shown roiRight{ICAP_USE_ROI, ICAP_ROI, RECT{2600, 2000, 8000, 8000}};
    const HitCase cases[] = {
        {"on the edge", {roi}, 0, 0, 0, false, 4, false},
        {"19 pixels inside", {roi}, 0, 19, 0, false, 4, false},
        {"20 pixels inside", {roi}, 0, 20, 0, false, -1, false},
        {"deep inside", {roi}, 0, 40, 0, false, -1, false},
        {"on the handles outside", {roi}, 0, -3, 0, false, 4, false},
        {"beyond the handles", {roi}, 0, -6, 0, false, -1, false},
        {"switched off", {}, 0, 5, 0, false, -1, false},
        {"a tie keeps the earlier row", {colour, roi}, 0, 5, 0, false, 3, false},
        {"focus before zoom focus", {zoomFocus, focus}, 0, 5, 0, false, 0, false},
        {"the nearer edge of a later row", {colour, roiRight}, 1, -2, 0, false, 4, false},
        {"also in zoom mode", {roi}, 0, 5, 1, false, 4, false},
        {"read-only rectangle", {roi}, 0, 5, 0, true, -1, true},
    };
    CTWAINCap* changeable = source_->GetCap(CAP_USER_CHANGEABLE_CAPS);
    ASSERT_NE(changeable, nullptr);
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t id : {CAP_FIND_FOCUS, CAP_USE_ZOOM_FOCUS, ICAP_USE_AE_RECT, ICAP_CHECK_COLOR, ICAP_USE_ROI})
            Quietly(id, 0);
        Quietly(CAP_ZOOM_FOCUS, c.zoom);
        for (const Shown& s : c.shown) {
            Quietly(s.enableCap, 1);
            QuietFrame(s.rectCap, s.frame);
        }
        if (c.readOnlyRoi) {
            changeable->SetNotify(false);
            changeable->SetValue(ICAP_ROI, CAPITEM_CURRENT | CAPITEM_REMOVE, true, nullptr, false);
            changeable->SetNotify(true);
            ASSERT_FALSE(source_->GetCap(ICAP_ROI)->IsChangeable());
        }
        const RECT anchor = ToDisplay(c.shown.empty() ? kMiddle : c.shown[size_t(c.anchor)].frame);
        const POINT p = LeftMiddle(anchor, c.dx);
        TestDriver driver;
        const size_t beeps = driver.beeps().size();
        EXPECT_EQ(Dlg()->HitTestOverlay(p.x, p.y), c.expected);
        EXPECT_EQ(driver.beeps().size(), beeps + (c.beep ? 1 : 0));
        if (c.readOnlyRoi) {
            changeable->SetNotify(false);
            changeable->SetValue(ICAP_ROI, CAPITEM_VALUE | CAPITEM_CURRENT, true, nullptr, false);
            changeable->SetNotify(true);
            ASSERT_TRUE(source_->GetCap(ICAP_ROI)->IsChangeable());
        }
    }
}

TEST_F(Mouse, AReadOnlyRectangleBeepsAndGivesARubberBand) {
    Quietly(ICAP_USE_ROI, 1);
    QuietFrame(ICAP_ROI, kMiddle);
    CTWAINCap* changeable = source_->GetCap(CAP_USER_CHANGEABLE_CAPS);
    changeable->SetNotify(false);
    changeable->SetValue(ICAP_ROI, CAPITEM_CURRENT | CAPITEM_REMOVE, true, nullptr, false);
    changeable->SetNotify(true);
    const RECT roi = ToDisplay(kMiddle);
    const POINT from = LeftMiddle(roi, 2), to{from.x + 60, from.y + 40};
    TestDriver watch;
    const size_t beeps = watch.beeps().size();
    Drag(from, to);
    EXPECT_EQ(watch.beeps().size(), beeps + 1);
    // The region stays; the band is the drawn rectangle.
    EXPECT_EQ(Frame(ICAP_ROI), kMiddle);
    EXPECT_EQ(Drawn(), ToNormalised(RECT{from.x, from.y, to.x, to.y}));
}

struct BandCase {
    const char* name;
    POINT from, to;   // from the display's top-left corner
    RECT expected;    // display rectangle, from the display's top-left corner
};

TEST_F(Mouse, ARubberBandOrAClickLeavesTheDrawnRectangleNormalised) {
    const BandCase cases[] = {
        {"down and right", {40, 30}, {160, 110}, {40, 30, 160, 110}},
        {"up and left", {160, 110}, {40, 30}, {40, 30, 160, 110}},
        {"a plain click", {70, 50}, {70, 50}, {70, 50, 74, 54}},
        {"a band too thin", {70, 50}, {72, 120}, {70, 50, 74, 120}},
        {"beyond the display", {40, 30}, {2000, 2000}, {40, 30, -2, -2}},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const POINT from{display_.left + c.from.x, display_.top + c.from.y};
        const POINT to{display_.left + c.to.x, display_.top + c.to.y};
        RECT expected{display_.left + c.expected.left, display_.top + c.expected.top,
                      display_.left + c.expected.right, display_.top + c.expected.bottom};
        // The band stops one pixel inside the display.
        if (c.expected.right < 0) expected.right = display_.right - 1, expected.bottom = display_.bottom - 1;
        if (from.x == to.x && from.y == to.y) Click(from);
        else Drag(from, to);
        EXPECT_EQ(Drawn(), ToNormalised(expected));
        EXPECT_FALSE(Fields(Dlg()).m_Paused);
        // Nothing was stored.
        EXPECT_EQ(Value(ICAP_USE_ROI), 0);
    }
}

TEST_F(Mouse, TheLiveMenuChoiceStoresTheDrawnRectangle) {
    if (!MenuBuilt(22016)) GTEST_SKIP() << "the live menu is not in this build";
    TestDriver driver;
    driver.answerPopupMenus({PopupAnswer{32874, ""}});
    const POINT from{display_.left + 50, display_.top + 40}, to{display_.left + 200, display_.top + 150};
    driver.dragOn(Dlg()->handle(), {from, POINT{from.x + 3, from.y + 3}, to});
    driver.run();
    const RECT drawn = ToNormalised(RECT{from.x, from.y, to.x, to.y});
    EXPECT_EQ(Drawn(), drawn);
    EXPECT_EQ(Frame(ICAP_ROI), drawn);
    EXPECT_EQ(Value(ICAP_USE_ROI), 1);
}

struct MoveCase {
    const char* name;
    int32_t grabDx;       // from the left edge at half height (or the right edge, when `right`)
    bool right;
    POINT by;
    RECT expected;        // display rectangle from the region's displayed one: edges moved by
};

TEST_F(Mouse, TheRegionOfInterestMovesAndResizesInsideTheDisplay) {
    const MoveCase cases[] = {
        {"moved", 8, false, {30, 20}, {30, 20, 30, 20}},
        {"moved against the left", 8, false, {-1000, 0}, {0, 0, 0, 0}},   // filled in below
        {"right edge pulled", 2, true, {40, 0}, {0, 0, 40, 0}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        Quietly(ICAP_USE_ROI, 1);
        QuietFrame(ICAP_ROI, kMiddle);
        const RECT shown = ToDisplay(kMiddle);
        const POINT grab = c.right ? POINT{shown.right + c.grabDx, (shown.top + shown.bottom) / 2}
                                   : LeftMiddle(shown, c.grabDx);
        RECT expected{shown.left + c.expected.left, shown.top + c.expected.top, shown.right + c.expected.right,
                      shown.bottom + c.expected.bottom};
        if (c.by.x < -500) {
            // Against the bounds, one pixel inside the display: the size stays.
            expected = RECT{display_.left + 1, shown.top, display_.left + 1 + Width(shown), shown.bottom};
        }
        Drag(grab, POINT{grab.x + c.by.x, grab.y + c.by.y});
        EXPECT_EQ(Frame(ICAP_ROI), ToNormalised(expected));
        EXPECT_EQ(Drawn(), ToNormalised(expected));
        EXPECT_EQ(Value(ICAP_USE_ROI), 1);
        EXPECT_EQ(Fields(Dlg()).m_OverlayHit, -1);
    }
    // A click on the edge that does not move it stores nothing.
    QuietFrame(ICAP_ROI, kMiddle);
    const RECT shown = ToDisplay(kMiddle);
    Click(LeftMiddle(shown, 8));
    EXPECT_EQ(Frame(ICAP_ROI), kMiddle);
    EXPECT_EQ(Drawn(), ToNormalised(shown));
}

TEST_F(Mouse, AClickIntoTheZoomedImageEndsTheZoom) {
    // Away from the display's corner, so that the zoomed image and the
    // shown focus rectangle do not meet.
    const RECT focus{3000, 3000, 4500, 4500};
    QuietFrame(ICAP_FOCUS_RECT, focus);
    Fields(Dlg()).m_ZoomRatio = 1.5;
    // Zoom focus on as the window shows it: with the focus bar, which takes
    // its room from the image area, so the display is the narrower one.
    const auto zoomOn = [&] {
        Quietly(CAP_ZOOM_FOCUS, 1);
        Quietly(CAP_USE_ZOOM_FOCUS, 1);
        Dlg()->ShowFocusBar(true);
    };
    zoomOn();
    const RECT display = Dlg()->GetDisplayRect();
    ASSERT_GT(display.left, display_.left);
    // The zoomed image: the focus area at one camera pixel per display pixel
    // from the display's corner, shrunk by the zoom ratio.
    const RECT live = Hardware()->TransformRect(focus, 3, 0, false, false);
    const RECT zoomed{display.left + live.left, display.top + live.top,
                      display.left + live.left + int32_t(Width(live) / 1.5),
                      display.top + live.top + int32_t(Height(live) / 1.5)};
    ASSERT_GT(Width(zoomed), 20);
    const std::pair<const char*, POINT> outside[] = {
        {"below the zoomed image", POINT{zoomed.left + 5, zoomed.bottom + 2}},
        {"right of the zoomed image", POINT{zoomed.right + 2, zoomed.top + 5}},
    };
    for (const auto& [name, at] : outside) {
        SCOPED_TRACE(name);
        zoomOn();
        ASSERT_EQ(Dlg()->GetDisplayRect(), display);
        ASSERT_TRUE(PtInRect(display, at));
        ASSERT_EQ(Dlg()->HitTestOverlay(at.x, at.y), -1);
        Click(at);
        // The zoom goes on (restarted).
        EXPECT_EQ(Value(CAP_USE_ZOOM_FOCUS), 1);
    }
    const std::pair<const char*, POINT> inside[] = {
        {"its top-left corner", POINT{zoomed.left, zoomed.top}},
        {"its bottom-right pixel", POINT{zoomed.right - 1, zoomed.bottom - 1}},
    };
    for (const auto& [name, at] : inside) {
        SCOPED_TRACE(name);
        zoomOn();
        ASSERT_EQ(Dlg()->GetDisplayRect(), display);
        ASSERT_TRUE(PtInRect(display, at));
        Click(at);
        EXPECT_EQ(Value(CAP_USE_ZOOM_FOCUS), 0);
        EXPECT_FALSE(Fields(Dlg()).m_Paused);
    }
}

TEST_F(Mouse, StatusTextsFollowTheMouseAndTheDraggedRectangle) {
    HWND dlg = Dlg()->handle();
    TestDriver driver;
    auto moveTo = [&](POINT client) {
        ClientToScreen(dlg, &client);
        driver.moveMouse(client);
        driver.run();
    };
    const POINT inside{display_.left + 100, display_.top + 60};
    moveTo(inside);
    const RECT image = Dlg()->MapDisplayRect(RECT{inside.x, inside.y, inside.x, inside.y}, true);
    EXPECT_EQ(StatusText(3), "x/y: " + std::to_string(image.left) + ", " + std::to_string(image.top));

    // While a rectangle is dragged: its corner and size in image pixels.
    const POINT from{display_.left + 20, display_.top + 10}, to{display_.left + 220, display_.top + 110};
    Drag(from, to);
    const RECT band = Dlg()->MapDisplayRect(RECT{from.x, from.y, to.x, to.y}, true);
    EXPECT_EQ(StatusText(3), "x/y: " + std::to_string(band.left) + ", " + std::to_string(band.top));
    EXPECT_EQ(StatusText(4),
              "w/h: " + std::to_string(Width(band)) + " x " + std::to_string(Height(band)));
    // Dragged up and left the corner is still the top-left one.
    Drag(to, from);
    EXPECT_EQ(StatusText(3), "x/y: " + std::to_string(band.left) + ", " + std::to_string(band.top));

    // Leaving the image blanks both.
    moveTo(POINT{display_.left - 10, display_.top + 10});
    EXPECT_EQ(StatusText(3), " ");
    EXPECT_EQ(StatusText(4), " ");
}

TEST_F(Mouse, TheTrackerDrawsThePatchTemplateOverTheLiveFrame) {
    HWND dlg = Dlg()->handle();
    UpdateWindow(dlg);
    // A live frame stand-in over the display: a colour chart of 6 x 4 patches.
    HDC dc = GetDC(dlg);
    const COLORREF patches[4] = {RGB(115, 82, 68), RGB(194, 150, 130), RGB(98, 122, 157), RGB(87, 108, 67)};
    for (int32_t y = display_.top; y < display_.bottom; ++y)
        for (int32_t x = display_.left; x < display_.right; ++x) {
            const int cell = int((x - display_.left) * 6 / Width(display_) + (y - display_.top) * 4 / Height(display_));
            SetPixel(dc, x, y, patches[cell % 4]);
        }
    ReleaseDC(dlg, dc);
    Fields(Dlg()).m_PanelId = int(live::kPanelColorCalibration);
    const POINT from{display_.left + 30, display_.top + 30}, to{display_.left + 270, display_.top + 190};
    Picture before, during;
    ASSERT_TRUE(RenderWindow(dlg, &before));
    // The tracker reports each step before it draws it: at the report of
    // the button's release the outline of the last move is on the screen.
    bool taken = false;
    const uint64_t hook = AddWindowHook(
        Fields(Dlg()).m_hStatusBar,
        [&](HWND, uint32_t message, uintptr_t wParam, intptr_t lParam,
            const std::function<intptr_t(uint32_t, uintptr_t, intptr_t)>& next) {
            if (message == SB_SETTEXT && (wParam & 0xFF) == 4 && GetCapture() == dlg)
                taken = RenderWindow(dlg, &during);
            return next(message, wParam, lParam);
        });
    Drag(from, to);
    RemoveWindowHook(Fields(Dlg()).m_hStatusBar, hook);
    Fields(Dlg()).m_PanelId = 0;
    ASSERT_TRUE(taken);
    EXPECT_TRUE(WritePng(during, uitest::PicturePath("live-tracker-patches.png")));
    // The first circle's outline changed the frame, its middle did not (the
    // picture is of the whole window, caption and frame included).
    RECT window{};
    GetWindowRect(dlg, &window);
    POINT origin{0, 0};
    ClientToScreen(dlg, &origin);
    RECT c = CRectTracker2::PatchCircle(RECT{from.x, from.y, to.x, to.y}, 0, 0);
    OffsetRect(&c, origin.x - window.left, origin.y - window.top);
    int changed = 0;
    for (int32_t x = c.left; x < c.right; ++x) changed += during.pixel(x, c.top) != before.pixel(x, c.top);
    EXPECT_GT(changed, 0);
    const POINT mid{(c.left + c.right) / 2, (c.top + c.bottom) / 2};
    EXPECT_EQ(during.pixel(mid.x, mid.y), before.pixel(mid.x, mid.y));
}

} // namespace
} // namespace mousetest
