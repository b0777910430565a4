// The rectangle tracker: hit tests over the handles, the handle mask, and
// its own drag loop fed by the driver's drag path (rubber band, move and
// resize through the adjust hook, cancel), with its XOR outline erased.
#include "UiFixture.h"

#include "ui/Tracker.h"

namespace uitest {
namespace {

using TrackerTest = UiTest;

// A tracker that keeps the rectangle inside a bound and, when asked, square;
// it counts its hooks.
class BoundedTracker : public RectTracker {
public:
    using RectTracker::RectTracker;
    // Limits moves only; AdjustRect does not apply it to resizing.
    RECT bound{0, 0, 200, 150};
    bool square = false;
    int adjusts = 0, changes = 0, draws = 0, erases = 0;

    // Changes the proposed rectangle in place before the tracker uses it. A square resize takes
    // the width as the height and ignores the vertical drag.
    void AdjustRect(int handle, RECT* r) override {
        ++adjusts;
        if (square && handle == hitBottomRight) r->bottom = r->top + Width(*r);
        if (handle == hitMiddle) {
            // The size is taken before the edges move, so clamping shifts the rectangle without
            // shrinking it. A 60 by 40 rectangle can go no further than left 140 and top 110 in a
            // bound of 200 by 150. If it were larger than the bound, the outer max would pin it to
            // the left and top edges.
            const int32_t w = Width(*r), h = Height(*r);
            r->left = std::max(bound.left, std::min(r->left, bound.right - w));
            r->top = std::max(bound.top, std::min(r->top, bound.bottom - h));
            r->right = r->left + w;
            r->bottom = r->top + h;
        }
    }
    // Lets a test act in the middle of a drag, while the tracker's own loop is still running.
    std::function<void()> onChange;
    void OnChangedRect(const RECT&) override {
        ++changes;
        if (onChange) onChange();
    }
    void DrawTrackerRect(const RECT* r, HWND clip, HDC dc, HWND wnd) override {
        (m_bErase ? erases : draws)++;
        // The base still does the drawing; the override only sorts the calls by the erase flag.
        // The outline is XORed, so drawing it a second time in the same place removes it.
        RectTracker::DrawTrackerRect(r, clip, dc, wnd);
    }
};

// The window keeps a pointer to the recorder inside this object, so a Surface must stay where it
// was built and not be copied.
struct Surface {
    Recorder frame;
    HWND h = nullptr;
    Surface() {
        h = MakeFrame(&frame, 260, 200);
        // Paints at once, so that a snapshot taken before the drag shows the finished window and a
        // later paint can't pass for a leftover outline.
        UpdateWindow(h);
    }
    // Every pixel of the client area, to see the outline leaves nothing.
    std::vector<COLORREF> pixels() {
        std::vector<COLORREF> out;
        HDC dc = GetDC(h);
        // Reads 140 columns by 120 rows, so a test that compares snapshots has to keep its
        // outlines within that area. The rubber band below ends at 120, 100.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 140; ++x) out.push_back(GetPixel(dc, x, y));
        ReleaseDC(h, dc);
        return out;
    }
    // The tracker runs from the button press, as a view's handler runs it.
    void onPress(std::function<void(POINT)> run) {
        // Returning false leaves a message to its normal handling. For the press, the whole drag
        // runs inside this call, because the tracker pumps messages itself until the button is
        // released or the drag is cancelled.
        frame.answer = [run](uint32_t message, uintptr_t, intptr_t lParam, intptr_t* result) {
            if (message != WM_LBUTTONDOWN) return false;
            run(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            *result = 0;
            return true;
        };
    }
};

// Four points make one press and three moves. Each move draws an outline and each outline is
// erased once, by the next move or by the release, hence three of both. The rectangle runs from
// the press at 30, 40 to the last point at 120, 100.
TEST_F(TrackerTest, RubberBandFollowsTheDragPathAndErasesItsOutline) {
    Surface s;
    const auto before = s.pixels();
    BoundedTracker tracker;
    bool answered = false;
    std::vector<COLORREF> during;
    s.onPress([&](POINT p) { answered = tracker.TrackRubberBand(s.h, p); });
    TestDriver driver;
    driver.dragOn(s.h, {POINT{30, 40}, POINT{60, 60}, POINT{90, 80}, POINT{120, 100}});
    driver.run();
    EXPECT_TRUE(answered);
    EXPECT_EQ(tracker.m_rect, (RECT{30, 40, 120, 100}));
    EXPECT_EQ(tracker.draws, 3);    // one per move
    EXPECT_EQ(tracker.erases, 3);   // each outline, the last at the button's release
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(s.pixels(), before);
}

// Dragging up and to the left gives a rectangle with right below left, and it is stored that way,
// not normalized. When inverting is not allowed, it stays collapsed at the press point, 100, 100.
TEST_F(TrackerTest, RubberBandBackwardsInvertsOnlyWhenAllowed) {
    for (bool allow : {true, false}) {
        Surface s;
        BoundedTracker tracker;
        s.onPress([&](POINT p) { tracker.TrackRubberBand(s.h, p, allow); });
        TestDriver driver;
        driver.dragOn(s.h, {POINT{100, 100}, POINT{80, 90}, POINT{60, 70}});
        driver.run();
        if (allow) {
            EXPECT_EQ(tracker.m_rect, (RECT{100, 100, 60, 70}));
        } else {
            EXPECT_EQ(tracker.m_rect, (RECT{100, 100, 100, 100}));
        }
    }
}

TEST_F(TrackerTest, MoveStaysInsideTheBoundThroughTheAdjustHook) {
    Surface s;
    BoundedTracker tracker(RECT{50, 50, 110, 90}, RectTracker::solidLine | RectTracker::resizeInside);
    bool answered = false;
    s.onPress([&](POINT p) {
        EXPECT_EQ(tracker.HitTest(p), RectTracker::hitMiddle);
        answered = tracker.Track(s.h, p);
    });
    TestDriver driver;
    driver.dragOn(s.h, {POINT{80, 70}, POINT{120, 90}, POINT{400, 300}});
    driver.run();
    EXPECT_TRUE(answered);
    // The pointer travels 320 right and 230 down, which would put the left top corner at 370, 280.
    // The hook pulls it back to 140, 110, and the 60 by 40 size gives 200, 150.
    EXPECT_EQ(tracker.m_rect, (RECT{140, 110, 200, 150}));   // size kept, pushed back inside
    // The path has only two moves, so the hook also runs outside them. The exact number is left
    // open.
    EXPECT_GE(tracker.adjusts, 3);
}

TEST_F(TrackerTest, ResizeFromTheCornerHandleKeepsItSquare) {
    Surface s;
    BoundedTracker tracker(RECT{20, 20, 80, 80}, RectTracker::resizeInside);
    tracker.square = true;
    s.onPress([&](POINT p) { tracker.Track(s.h, p); });
    RECT handle;
    tracker.GetHandleRect(RectTracker::hitBottomRight, &handle);
    // Three pixels in is the centre of a handle of 7. The distance between pointer and edge is
    // kept through the drag, so only the offset from this point counts.
    const POINT grab{handle.left + 3, handle.top + 3};
    TestDriver driver;
    driver.dragOn(s.h, {grab, POINT{grab.x + 30, grab.y + 5}});
    driver.run();
    // The right edge goes from 80 to 110. The drag alone would put the bottom at 85, but the hook
    // sets it to the top plus the width, 20 + 90.
    EXPECT_EQ(tracker.m_rect, (RECT{20, 20, 110, 110}));
}

// The pair is the message to post and its wParam.
class TrackerCancel : public UiTest, public ::testing::WithParamInterface<std::pair<uint32_t, uintptr_t>> {};

// Posted messages come before the input still queued, so a key or a right
// button posted at the first change arrives in the middle of the drag.
TEST_P(TrackerCancel, EscapeOrRightButtonCancelsAndRestores) {
    Surface s;
    const auto before = s.pixels();
    BoundedTracker tracker(RECT{50, 50, 110, 90}, RectTracker::resizeInside);
    // Starts as true, so that only a cancelled Track can turn it false.
    bool answered = true;
    bool posted = false;
    const auto cancel = GetParam();
    s.onPress([&](POINT p) { answered = tracker.Track(s.h, p); });
    TestDriver driver;
    tracker.onChange = [&] {
        // Posted once only: a second copy would be left in the queue after the drag has ended and
        // reach the frame as ordinary input.
        if (!posted) PostMessage(s.h, cancel.first, cancel.second, 0);
        posted = true;
    };
    driver.dragOn(s.h, {POINT{80, 70}, POINT{90, 75}, POINT{100, 80}, POINT{120, 90}});
    driver.run();
    // Shows that the drag had really changed the rectangle before the cancel, so the checks below
    // test restoring and not a drag that never began.
    EXPECT_TRUE(posted);
    EXPECT_FALSE(answered);
    EXPECT_EQ(tracker.m_rect, (RECT{50, 50, 110, 90}));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(s.pixels(), before);
}

INSTANTIATE_TEST_SUITE_P(Keys, TrackerCancel,
                         ::testing::Values(std::pair<uint32_t, uintptr_t>{WM_KEYDOWN, VK_ESCAPE},
                                           std::pair<uint32_t, uintptr_t>{WM_RBUTTONDOWN, 0}));

struct MaskCase {
    RECT rect;
    uint32_t mask;
};

class HandleMask : public UiTest, public ::testing::WithParamInterface<MaskCase> {};

// A side of exactly 25 is not long enough, so 25 by 25 gives the corners alone, 0x0F. A width of
// 26 adds 0x50, the middles of the top and bottom sides, and a height of 26 adds 0xA0, the middles
// of the left and right. The inverted rectangle gives the same mask as its upright twin, so the
// size is measured without its sign.
TEST_P(HandleMask, SideHandlesOnlyOnLongSides) {
    RectTracker tracker(GetParam().rect, RectTracker::resizeInside);
    EXPECT_EQ(tracker.GetHandleMask(), GetParam().mask);
}

// Handles of 7: sides longer than 21 + 4 get their middle handles.
INSTANTIATE_TEST_SUITE_P(Table, HandleMask,
                         ::testing::Values(MaskCase{{0, 0, 25, 25}, 0x0F}, MaskCase{{0, 0, 26, 25}, 0x5F},
                                           MaskCase{{0, 0, 25, 26}, 0xAF}, MaskCase{{0, 0, 100, 80}, 0xFF},
                                           MaskCase{{100, 80, 0, 0}, 0xFF}));

struct HitCase {
    POINT pt;
    int hit;
};

class TrackerHits : public UiTest, public ::testing::WithParamInterface<HitCase> {};

// Inside handles lie within the rectangle: the top left one covers 20 to 26 both ways, so 21, 21
// hits it. The point 19, 50 is one pixel beyond the left edge and hits nothing.
TEST_P(TrackerHits, EightHandlesAndTheMiddle) {
    RectTracker tracker(RECT{20, 20, 120, 100}, RectTracker::resizeInside);
    EXPECT_EQ(tracker.HitTest(GetParam().pt), GetParam().hit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrackerHits,
    ::testing::Values(HitCase{{21, 21}, RectTracker::hitTopLeft}, HitCase{{118, 21}, RectTracker::hitTopRight},
                      HitCase{{118, 98}, RectTracker::hitBottomRight}, HitCase{{21, 98}, RectTracker::hitBottomLeft},
                      HitCase{{70, 21}, RectTracker::hitTop}, HitCase{{118, 60}, RectTracker::hitRight},
                      HitCase{{70, 98}, RectTracker::hitBottom}, HitCase{{21, 60}, RectTracker::hitLeft},
                      HitCase{{60, 50}, RectTracker::hitMiddle}, HitCase{{19, 50}, RectTracker::hitNothing},
                      HitCase{{130, 50}, RectTracker::hitNothing}));

// A tracker whose mask offers the corners only: the middle handles are the
// middle.
class CornersOnly : public RectTracker {
public:
    using RectTracker::RectTracker;
    // The low four bits are the corners. Hit testing asks this method, so a handle left out here
    // can't be grabbed.
    uint32_t GetHandleMask() const override { return 0x0F; }
};

TEST_F(TrackerTest, OverriddenMaskTakesTheSideHandlesAway) {
    CornersOnly tracker(RECT{20, 20, 120, 100}, RectTracker::resizeInside);
    // With the full mask and the same rectangle, this point is the top handle in the table above.
    EXPECT_EQ(tracker.HitTest(POINT{70, 21}), RectTracker::hitMiddle);
    EXPECT_EQ(tracker.HitTest(POINT{21, 21}), RectTracker::hitTopLeft);
}

TEST_F(TrackerTest, OutsideHandlesWidenTheTrueRectangle) {
    RectTracker tracker(RECT{20, 20, 120, 100}, RectTracker::resizeOutside | RectTracker::solidLine);
    RECT r;
    tracker.GetTrueRect(&r);
    // Outside handles add their size of 7 on every side: 20 - 7 is 13, 120 + 7 is 127 and 100 + 7
    // is 107. The point 14, 14 is therefore a hit although it lies outside the tracked rectangle.
    EXPECT_EQ(r, (RECT{13, 13, 127, 107}));
    EXPECT_EQ(tracker.HitTest(POINT{14, 14}), RectTracker::hitTopLeft);
    Surface s;
    HDC dc = GetDC(s.h);
    tracker.Draw(dc);
    EXPECT_EQ(GetPixel(dc, 14, 14), RGB(0, 0, 0));   // a handle
    EXPECT_EQ(GetPixel(dc, 19, 60), RGB(0, 0, 0));   // the solid line
    ReleaseDC(s.h, dc);
    ASSERT_TRUE(SaveWindowPicture(s.h, PicturePath("tracker.png")));
}

} // namespace
} // namespace uitest
