// The live display of the live window over the simulated VXC410, its live
// tick on the test clock: a frame the camera delivered is fetched and
// painted at the next tick, once; ticks without a new image number fetch
// nothing and paint nothing.
#include "../SetupDlg3View.h"
#include "twainsource/SimWindowFixture.h"

#include "Hardware.h"

#include "base/Clock.h"
#include "ui/Gdi.h"
#include "ui/Raster.h"

#include <chrono>
#include <thread>

namespace {

using namespace pfui;

// Not a colour of the camera's scene.
constexpr COLORREF kMarker = RGB(255, 0, 255);
// Stands in the first histogram cell until the next fetch copies the
// camera's histograms over it.
constexpr uint32_t kSentinel = 0xFEEDFACE;

class LiveOverSim : public simtest::Fixture {
protected:
    // Waits (real time, bounded) until the hardware object has published
    // image number `number`.
    bool WaitForImage(uint32_t number) {
        return lctest::WaitFor([&] { return Hardware()->GetImageNumber() >= number; });
    }
    // Waits until no frame is on its way: the number stays put while the
    // camera is held.
    uint32_t QuietImageNumber() {
        uint32_t number = Hardware()->GetImageNumber();
        for (int still = 0; still < 20;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const uint32_t now = Hardware()->GetImageNumber();
            still = now == number ? still + 1 : 0;
            number = now;
        }
        return number;
    }
    // Covers the display rectangle with the marker colour.
    void Mark(const RECT& display) {
        HDC dc = GetDC(Window());
        ASSERT_NE(dc, nullptr);
        HBRUSH brush = CreateSolidBrush(kMarker);
        FillRect(dc, &display, brush);
        DeleteObject(brush);
        ReleaseDC(Window(), dc);
    }
    // How many of a grid of points inside the display rectangle still show
    // the marker, and how many were looked at.
    std::pair<int, int> MarkedPoints(const RECT& display) {
        Picture p;
        EXPECT_TRUE(RenderWindow(Window(), &p));
        RECT outer{};
        GetWindowRect(Window(), &outer);
        POINT origin{0, 0};
        ClientToScreen(Window(), &origin);
        int marked = 0, all = 0;
        for (int32_t y = display.top + 2; y < display.bottom - 2; y += 7)
            for (int32_t x = display.left + 2; x < display.right - 2; x += 7, ++all)
                if (p.colour(x + origin.x - outer.left, y + origin.y - outer.top) == kMarker) ++marked;
        return {marked, all};
    }
    void PutSentinel() {
        pfbase::CriticalSection::Guard guard(Hardware()->Live().LiveState().m_csHistogram);
        Hardware()->Live().LiveState().m_histogram[0][0] = kSentinel;
    }
    bool SentinelKept() {
        pfbase::CriticalSection::Guard guard(Hardware()->Live().LiveState().m_csHistogram);
        return Hardware()->Live().LiveState().m_histogram[0][0] == kSentinel;
    }
};

TEST_F(LiveOverSim, ANewFrameIsPaintedOnceAndAnUnchangedImageNumberIsNotFetched) {
    HoldFrames();
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_TRUE(gate_->WaitHeld());
    ASSERT_TRUE(WaitForImage(1));
    // The window's start-up pauses end on its timers; the held frame is
    // painted meanwhile.
    Settle();
    CSetupDlg3* dlg = Dlg();
    ASSERT_FALSE(Fields(dlg).m_Paused);
    const uint32_t first = QuietImageNumber();
    Step(5);
    ASSERT_EQ(Fields(dlg).m_LastImageNumber, first);
    const RECT display = dlg->GetDisplayRect();
    ASSERT_FALSE(IsRectEmpty(display));

    // Ticks while the camera is held: neither fetched nor painted.
    Mark(display);
    PutSentinel();
    const uint32_t paintedAt = Fields(dlg).m_LastTick;
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        Step(5);
        EXPECT_TRUE(SentinelKept());
        EXPECT_EQ(Fields(dlg).m_LastTick, paintedAt);
    }
    const auto [markedBefore, points] = MarkedPoints(display);
    ASSERT_GT(points, 20);
    EXPECT_EQ(markedBefore, points);

    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        // One more frame arrives between two ticks.
        ASSERT_TRUE(gate_->ReleaseOne());
        const uint32_t number = first + uint32_t(frame);
        ASSERT_TRUE(WaitForImage(number));
        ASSERT_EQ(QuietImageNumber(), number);
        EXPECT_TRUE(SentinelKept()) << "fetched without a tick";
        // The next tick fetches and paints it.
        Step(5);
        EXPECT_EQ(Fields(dlg).m_LastImageNumber, number);
        EXPECT_FALSE(SentinelKept());
        EXPECT_EQ(Fields(dlg).m_LastTick, uint32_t(clock_->now()));
        EXPECT_LT(MarkedPoints(display).first, points / 10) << "not painted";
        // The ticks after it leave it alone.
        Mark(display);
        PutSentinel();
        const uint32_t tick = Fields(dlg).m_LastTick;
        for (int i = 0; i < 3; ++i) Step(5);
        EXPECT_TRUE(SentinelKept()) << "fetched again";
        EXPECT_EQ(Fields(dlg).m_LastTick, tick);
        EXPECT_EQ(MarkedPoints(display).first, points) << "painted again";
    }
}

} // namespace
