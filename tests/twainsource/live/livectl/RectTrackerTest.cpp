// The live image's rectangle tracker: rescaling to new bounds, the largest
// size, resizing and moving inside the bounds through the tracker's own
// loop with its reports to the host, and the patch circles of the colour
// chart drawn over a live frame.
#include "LiveFixture.h"

#include "live/RectTracker2.h"

namespace livetest {
namespace {

// The lParam of this message points at four int32_t values in the order left, top, right, bottom,
// which is how the fixture's handler reads it.
constexpr uint32_t kTrackerMessage = 0x041D;

class RectTrackerTest : public LiveTest {
protected:
    void SetUp() override {
        // The rectangle is copied into reports at once, so no test depends on the storage behind
        // lParam after the message returns. Returning false leaves the message to the window's
        // normal handling.
        host.answer = [this](uint32_t message, uintptr_t, intptr_t lParam, intptr_t*) {
            if (message == kTrackerMessage) {
                const auto* r = reinterpret_cast<const int32_t*>(lParam);
                reports.push_back(RECT{r[0], r[1], r[2], r[3]});
            }
            return false;
        };
        // The handler is in place before the window exists, so messages sent during creation pass
        // through it too.
        host.Make(320, 240);
        // Paints now what is still pending, so that no late WM_PAINT falls into a drag or over
        // pixels a test has drawn.
        UpdateWindow(host.handle());
    }
    // The tracker runs from the button press on the host.
    void TrackOnPress(CRectTracker2* tracker) {
        // The handler set by SetUp stays reachable and goes on collecting reports. Put host.answer
        // back to pressAnswer before calling this again: the lambda reads the member, so a second
        // call without that would make it forward to itself without end.
        pressAnswer = host.answer;
        host.answer = [this, tracker](uint32_t message, uintptr_t w, intptr_t lParam, intptr_t* result) {
            if (message == WM_LBUTTONDOWN) {
                // Track returns only when its own loop is over, so the moves and the release are
                // consumed inside this one message and the result is known when it returns.
                tracked = tracker->Track(host.handle(), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
                *result = 0;
                return true;
            }
            return pressAnswer(message, w, lParam, result);
        };
    }
    // A press at this point is meant to hit the handle itself. The tests confirm it with HitTest
    // before they rely on it.
    static POINT HandleCentre(const CRectTracker2& t, int handle) {
        RECT r{};
        t.GetHandleRect(handle, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    Host host;
    std::function<bool(uint32_t, uintptr_t, intptr_t, intptr_t*)> pressAnswer;
    std::vector<RECT> reports;
    bool tracked = false;
};

TEST_F(RectTrackerTest, ConstructionAndHandleMask) {
    CRectTracker2 t(nullptr);
    EXPECT_EQ(t.m_nStyle, uint32_t(RectTracker::resizeOutside | RectTracker::hatchedBorder));
    EXPECT_EQ(t.m_nHandleSize, 5);
    EXPECT_EQ(t.GetBounds(), (RECT{0, 0, 10, 10}));
    // All eight handles, also on a rectangle too small for the middle ones.
    t.m_rect = RECT{20, 20, 24, 24};
    // One bit for each of the eight handles, so 255 means that none is left out.
    EXPECT_EQ(t.GetHandleMask(), 255u);
    // With sides of 4 and handles of 5 pixels the handles lie close together, and the centre of
    // the top one must still be found as the top one.
    EXPECT_EQ(t.HitTest(HandleCentre(t, RectTracker::hitTop)), int(RectTracker::hitTop));
}

// The rectangle `before` belongs to oldBounds; `after` is what SetBounds(newBounds) must make of
// it.
struct BoundsCase {
    const char* name;
    RECT before, oldBounds, newBounds, after;
};

TEST_F(RectTrackerTest, SetBoundsRescalesWithRounding) {
    // Each edge is taken relative to the old origin, scaled, rounded and moved to the new origin.
    // Doubled width: 10 * 2 + 10 = 30 and 50 * 2 + 10 = 110, while the height only moves. Thirds:
    // 10 * 20 / 30 = 6.67 gives 7, and 13.33 gives 13. The empty rectangle moves to (40, 30)
    // before it is scaled and moved again: 40 * 2 + 40 = 120 and 30 * 2 + 30 = 90.
    const BoundsCase cases[] = {
        {"doubled width", {10, 10, 50, 50}, {0, 0, 100, 100}, {10, 10, 210, 110}, {30, 20, 110, 60}},
        {"thirds round", {10, 10, 20, 20}, {0, 0, 30, 30}, {0, 0, 20, 20}, {7, 7, 13, 13}},
        {"moved only", {5, 5, 15, 15}, {0, 0, 100, 100}, {50, 60, 150, 160}, {55, 65, 65, 75}},
        {"empty first moved", {0, 0, 0, 0}, {0, 0, 10, 10}, {40, 30, 60, 50}, {120, 90, 120, 90}},
    };
    for (const BoundsCase& c : cases) {
        CRectTracker2 t(nullptr);
        t.SetBounds(c.oldBounds.left, c.oldBounds.top, c.oldBounds.right, c.oldBounds.bottom);
        // Set after the first SetBounds, because that call would already rescale it from the
        // constructor's bounds.
        t.m_rect = c.before;
        t.SetBounds(c.newBounds.left, c.newBounds.top, c.newBounds.right, c.newBounds.bottom);
        EXPECT_EQ(t.m_rect, c.after) << c.name;
        EXPECT_EQ(t.GetBounds(), c.newBounds) << c.name;
    }
    // Bounds without size: the rectangle moves and is not scaled.
    CRectTracker2 t(nullptr);
    // An old width and height of zero leave no ratio to scale by, so only the origin counts: 1 +
    // 10 = 11 and 5 + 10 = 15.
    t.SetBounds(0, 0, 0, 0);
    t.m_rect = RECT{1, 1, 5, 5};
    t.SetBounds(10, 10, 50, 50);
    EXPECT_EQ(t.m_rect, (RECT{11, 11, 15, 15}));
}

TEST_F(RectTrackerTest, MaxSizeIsAtMostTheBounds) {
    CRectTracker2 t(nullptr);
    t.SetBounds(0, 0, 200, 150);
    // The two directions are limited separately: 500 is cut to the bounds' width of 200, while 80
    // is below their height of 150 and stays.
    t.SetMaxSize(500, 80);
    EXPECT_EQ(t.GetMaxSize().cx, 200);
    EXPECT_EQ(t.GetMaxSize().cy, 80);
}

// dx and dy lead from the point of the press to the point of the release; maxSize goes to
// SetMaxSize.
struct TrackCase {
    const char* name;
    int handle;
    int32_t dx, dy;
    SIZE maxSize;
    RECT expected;
};

TEST_F(RectTrackerTest, ResizingAndMovingStayInsideTheBoundsAndBelowTheMaximum) {
    // Bounds (20, 20, 260, 200), start (60, 60, 120, 110).
    const TrackCase cases[] = {
        {"right handle beyond the bounds", RectTracker::hitRight, 400, 0, {500, 500}, {60, 60, 260, 110}},
        {"left handle beyond the bounds", RectTracker::hitLeft, -300, 0, {500, 500}, {20, 60, 120, 110}},
        {"bottom handle beyond the bounds", RectTracker::hitBottom, 0, 300, {500, 500}, {60, 60, 120, 200}},
        {"corner beyond the largest width", RectTracker::hitBottomRight, 150, 20, {100, 100}, {60, 60, 160, 130}},
        {"corner beyond the largest height", RectTracker::hitTopLeft, -10, -150, {100, 80}, {50, 30, 120, 110}},
        {"move against the bottom bound", RectTracker::hitMiddle, 10, 200, {500, 500}, {70, 150, 130, 200}},
        {"move against the top-left", RectTracker::hitMiddle, -100, -100, {500, 500}, {20, 20, 80, 70}},
        {"move against the right bound", RectTracker::hitMiddle, 300, 0, {500, 500}, {200, 60, 260, 110}},
    };
    for (const TrackCase& c : cases) {
        CRectTracker2 t(host.handle());
        t.SetBounds(20, 20, 260, 200);
        t.SetMaxSize(c.maxSize.cx, c.maxSize.cy);
        t.m_rect = RECT{60, 60, 120, 110};
        TrackOnPress(&t);
        const POINT from = c.handle == RectTracker::hitMiddle ? POINT{90, 85} : HandleCentre(t, c.handle);
        // A drag that began on another handle would test the wrong edges, so the case stops here.
        ASSERT_EQ(t.HitTest(from), c.handle) << c.name;
        TestDriver driver;
        // A small first step: the first adjustment limits every edge.
        auto sign = [](int32_t v) { return v > 0 ? 5 : v < 0 ? -5 : 0; };
        driver.dragOn(host.handle(),
                      {from, POINT{from.x + sign(c.dx), from.y + sign(c.dy)}, POINT{from.x + c.dx, from.y + c.dy}});
        driver.run();
        EXPECT_TRUE(tracked) << c.name;
        EXPECT_EQ(t.m_rect, c.expected) << c.name;
        // Every adjustment reported once (two moves and the release), the
        // last one as the result.
        ASSERT_EQ(reports.size(), 3u) << c.name;
        EXPECT_EQ(reports.back(), c.expected) << c.name;
        // Needed before the next TrackOnPress, and it drops the handler that points at this pass's
        // tracker, which is about to be destroyed.
        host.answer = pressAnswer;
        reports.clear();
    }
}

TEST_F(RectTrackerTest, RubberBandKeepsToTheBoundsWithoutHost) {
    CRectTracker2 t(nullptr);
    t.SetBounds(20, 20, 260, 200);
    t.SetMaxSize(120, 90);
    // This replaces the fixture's handler, so reports stays empty here whatever is sent; the check
    // at the end therefore asks the host's own record.
    host.answer = [&](uint32_t message, uintptr_t, intptr_t lParam, intptr_t* result) {
        if (message != WM_LBUTTONDOWN) return false;
        t.TrackRubberBand(host.handle(), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        *result = 0;
        return true;
    };
    TestDriver driver;
    driver.dragOn(host.handle(), {POINT{50, 40}, POINT{100, 100}, POINT{300, 230}});
    driver.run();
    // The pointer ends beyond the bounds, but the largest size is reached first: 50 + 120 = 170
    // and 40 + 90 = 130.
    EXPECT_EQ(t.m_rect, (RECT{50, 40, 170, 130}));
    EXPECT_TRUE(host.only(kTrackerMessage).empty());
}

// Six columns and four rows divide 120 x 80 into cells of 20 pixels. A circle of 10 leaves a
// margin of 5 on each side; the last one starts at (30 + 100 + 5, 40 + 60 + 5) = (135, 105).
TEST_F(RectTrackerTest, PatchCirclesOfA120By80Rectangle) {
    const RECT r{30, 40, 150, 120};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 6; ++column) {
            const RECT c = CRectTracker2::PatchCircle(r, column, row);
            EXPECT_EQ(Width(c), 10);
            EXPECT_EQ(Height(c), 10);
            // Centred in its 20 x 20 cell.
            EXPECT_EQ(c.left, r.left + column * 20 + 5);
            EXPECT_EQ(c.top, r.top + row * 20 + 5);
        }
    }
}

TEST_F(RectTrackerTest, PatchesOverALiveFrameAreOutlinesThatASecondDrawErases) {
    // A live frame stand-in: a grey ramp with a coloured band.
    HDC dc = GetDC(host.handle());
    // Drawn straight into the window, so a repaint would lose it. The band covers y = 101 to 139
    // and so lies under the two lower rows of circles, while the upper two lie on the grey ramp.
    for (int32_t y = 0; y < 240; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            const uint8_t g = uint8_t(x * 255 / 319);
            SetPixel(dc, x, y, y > 100 && y < 140 ? RGB(g, uint8_t(255 - g), 90) : RGB(g, g, g));
        }
    }
    Picture before;
    ASSERT_TRUE(RenderWindow(host.handle(), &before));
    CRectTracker2 t(host.handle());
    t.SetShowPatches(true);
    const RECT r{60, 60, 180, 140};
    t.DrawTrackerRect(&r, nullptr, dc, host.handle());
    Picture with;
    ASSERT_TRUE(RenderWindow(host.handle(), &with));
    EXPECT_TRUE(WritePng(with, PicturePath("tracker-patches.png")));
    // The first circle spans (65, 65)..(75, 75): its top edge changed, its
    // middle did not.
    const RECT c = CRectTracker2::PatchCircle(r, 0, 0);
    // A circle touches the top edge of its square in a few pixels only, so one changed pixel is
    // enough.
    int changedOnEdge = 0;
    for (int32_t x = c.left; x < c.right; ++x) changedOnEdge += with.pixel(x, c.top) != before.pixel(x, c.top);
    EXPECT_GT(changedOnEdge, 0);
    EXPECT_EQ(with.pixel((c.left + c.right) / 2, (c.top + c.bottom) / 2),
              before.pixel((c.left + c.right) / 2, (c.top + c.bottom) / 2));
    // Off: no circles, only the outline.
    t.DrawTrackerRect(&r, nullptr, dc, host.handle());
    Picture after;
    ASSERT_TRUE(RenderWindow(host.handle(), &after));
    // The whole picture is compared: drawing the same rectangle twice must restore every pixel,
    // because a live frame is not redrawn in between.
    EXPECT_EQ(after.rgb, before.rgb);
    t.SetShowPatches(false);
    t.DrawTrackerRect(&r, nullptr, dc, host.handle());
    ASSERT_TRUE(RenderWindow(host.handle(), &with));
    EXPECT_EQ(with.pixel(c.left + 5, c.top), before.pixel(c.left + 5, c.top));
    // A changed pixel on the outline's top edge shows that the tracker did draw, so the unchanged
    // circle pixel above is no empty result.
    EXPECT_NE(with.pixel(r.left + 5, r.top), before.pixel(r.left + 5, r.top));
    ReleaseDC(host.handle(), dc);
}

} // namespace
} // namespace livetest
