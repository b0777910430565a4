// The histogram and gradation control on a host window, through the test
// driver and pictures: bar tops, modes and exposure zones, the gamma curve,
// the value texts, handle hits, drags, keys, focus, the notification record
// and the setters' clamps.
#include "LiveFixture.h"

#include "live/HistogramAndGradationCtrl.h"

#include <cmath>
#include <limits>

namespace livetest {
namespace {

// Drives the control through its setters, simulated mouse and keyboard input and direct messages,
// and checks the outcome by getters, by notifications the host receives and by single pixels of a
// rendered picture. Make builds a fresh control over a static child and hooks the host's answer so
// that each WM_NOTIFY is copied into records. The default width of 255 pixels makes a level and
// its column the same number, which the mouse positions and pixel checks rely on. Cases in a table
// call Make again, so no level, selection or record leaks from one to the next.
constexpr int kId = 255;
// Indexed by mode 0 to 4. Mode 5 has no entry, since it draws lines in colours of their own.
constexpr COLORREF kModeColours[5] = {RGB(0xEF, 0xBD, 0x67), RGB(0xA0, 0xA0, 0xA0), RGB(0xFF, 0xC0, 0xC0),
                                      RGB(0x00, 0xC0, 0x00), RGB(0xC0, 0xC0, 0xFF)};

// The control's background is the button face lightened by 32 in each channel and capped at 255: a
// channel of 240 gives 255, not a wrapped 16.
COLORREF Background() {
    const COLORREF f = GetSysColor(COLOR_BTNFACE);
    return RGB(uint8_t(std::min(255, GetRValue(f) + 32)), uint8_t(std::min(255, GetGValue(f) + 32)),
               uint8_t(std::min(255, GetBValue(f) + 32)));
}

// One notification, copied while the message is being handled, so that the tests can compare it
// after the input has run.
struct Record {
    uintptr_t wParam;
    HWND from;
    uintptr_t id;
    uint32_t code;
    int32_t black, white;
    double stretch;
};

// The control over a static of `w` x `h` pixels on a recording host.
class HistogramTest : public LiveTest {
protected:
    // Replaces the control, clears the records and installs the answer before the windows exist.
    // The child sits at (20, 20) in a host 40 pixels larger, which is the offset between the
    // control's coordinates and the host's.
    void Make(int32_t w = 255, int32_t h = 100) {
        control = std::make_unique<CHistogramAndGradationCtrl>();
        records.clear();
        gammaAtNotify.clear();
        host.answer = [this](uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t*) {
            if (message == WM_NOTIFY) {
                const auto* c = reinterpret_cast<const GradationChange*>(lParam);
                records.push_back(Record{wParam, c->hdr.hwndFrom, c->hdr.idFrom, c->hdr.code, c->black, c->white,
                                         c->stretch});
                // The record is kept without a gamma, so it is asked of the control during the
                // notification; this shows the value at each step of a drag, not just at its end.
                gammaAtNotify.push_back(control->GetGamma());
            }
            return false;
        };
        host.Make(w + 40, h + 40);
        HWND s = CreateWindowEx(0, WC_STATIC, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_NOTIFY, 20, 20, w, h,
                                host.handle(), kId);
        // Something else to give the focus to.
        CreateWindowEx(0, WC_BUTTON, "Other", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 15, 15, host.handle(), 1);
        ASSERT_TRUE(control->SubclassDlgItem(kId, host.handle()));
        ASSERT_EQ(control->handle(), s);
        W = w;
        H = h;
        UpdateWindow(host.handle());
    }
    Picture Shot() {
        UpdateWindow(control->handle());
        Picture p;
        EXPECT_TRUE(RenderWindow(control->handle(), &p));
        return p;
    }
    // Only the bars.
    void Quiet() {
        control->ShowGammaCurve(false);
        control->ShowValues(false);
    }

    Host host;
    // Made anew for every control: nothing carries over from one case.
    std::unique_ptr<CHistogramAndGradationCtrl> control = std::make_unique<CHistogramAndGradationCtrl>();
    std::vector<Record> records;
    std::vector<double> gammaAtNotify;
    int32_t W = 0, H = 0;
};

TEST_F(HistogramTest, BarTopsOfAnAllZeroAndASingleBinHistogramAtPixels) {
    Make();
    Quiet();
    const int32_t base = H - 17;
    // All zero: every bar stands at the floor's height, about 0.32 of the plot.
    std::vector<uint32_t> counts(4096, 0);
    control->SetHistogram(counts.data());
    // With H = 100 the plot is 83 high. An empty bin counts as 0.1 and the maximum as at least 1,
    // so the bar is sqrt(0.1) * 83 = 26.2 high and its top is trunc(100 - 26.2) = 73.
    const int32_t floorTop = std::max(12, int32_t(std::trunc(H - std::sqrt(0.1) * base / 1.0)));
    EXPECT_NEAR(double(H - floorTop) / base, 0.32, 0.01);
    for (int bin : {0, 100, 255}) EXPECT_EQ(control->BarTop(-1, bin), floorTop);
    Picture p = Shot();
    for (int32_t x : {10, 128, 240}) {
        // BarTop counts 17 rows lower than the picture does, and the row of the top itself stays
        // free: a top of 73 means background in row 56 and bar from row 57 down to 83.
        EXPECT_EQ(p.colour(x, floorTop - 17 + 1), kModeColours[0]) << x;
        EXPECT_EQ(p.colour(x, base), kModeColours[0]) << x;
        EXPECT_EQ(p.colour(x, floorTop - 17), Background()) << x;
    }
    // One bin: its bar reaches the top edge, the others keep near the bottom.
    counts[128] = 4000;
    counts[3000] = 7;   // beyond the 8-bit bins: kept as it is, never shown
    control->SetHistogram(counts.data());
    // The fullest bin takes all 83 rows, so its top is 100 - 83 = 17, which is row 0 of the
    // picture; the bar is first seen in row 1.
    EXPECT_EQ(control->BarTop(-1, 128), 17);
    EXPECT_EQ(control->BarTop(-1, 3000), 7);
    // Heights follow the square root of the count relative to the maximum: sqrt(0.1) * 83 /
    // sqrt(4000) is about 0.4, so an empty bin's top is 99 and one row of bar remains, at row 83.
    const int32_t lowTop = std::max(12, int32_t(std::trunc(H - std::sqrt(0.1) * base / std::sqrt(4000.0))));
    EXPECT_EQ(control->BarTop(-1, 10), lowTop);
    p = Shot();
    EXPECT_EQ(p.colour(128, 1), kModeColours[0]);
    EXPECT_EQ(p.colour(128, 0), Background());
    EXPECT_EQ(p.colour(127, 1), Background());
    EXPECT_EQ(p.colour(10, lowTop - 17 + 1), kModeColours[0]);
    EXPECT_EQ(p.colour(10, lowTop - 17), Background());
    WritePng(p, PicturePath("histogram-single-bin.png"));
}

TEST_F(HistogramTest, ModeColoursAndExposureZonesWithBlackAtZero) {
    Make();
    Quiet();
    std::vector<uint32_t> counts(4096, 0);
    // All-zero counts give bars of one height in every column, so row 83 always meets a bar and
    // row 2 always the space above it.
    control->SetHistogram(counts.data());
    // The zones begin and end at fixed levels here: 255 * 5 / 256 truncates to 4, so the blue zone
    // covers columns 0 to 3, and 255 * 250 / 256 to 249, where the red one starts.
    const int32_t zoneB = int32_t(W * 5.0 / 256), zoneW = int32_t(W * 250.0 / 256);
    const int32_t barY = H - 17, spaceY = 2;
    for (int mode = 0; mode <= 4; ++mode) {
        control->SetMode(mode);
        // Switched off again in each pass, since the pass before left the zones on.
        control->ShowExposureZones(false);
        Picture p = Shot();
        for (int32_t x : {0, 128, W - 1}) EXPECT_EQ(p.colour(x, barY), kModeColours[mode]) << mode << " " << x;
        control->ShowExposureZones(true);
        p = Shot();
        // Black level 0 still leaves the blue zone its minimum width.
        EXPECT_EQ(p.colour(0, barY), RGB(0x80, 0x80, 0xFF)) << mode;
        // Inside a zone the bars are darker than the space above them. Both rows are needed: in
        // mode 4 the ordinary bar has the same colour as the blue zone's empty space, and in mode
        // 2 the same as the red zone's.
        EXPECT_EQ(p.colour(zoneB - 1, barY), RGB(0x80, 0x80, 0xFF)) << mode;
        EXPECT_EQ(p.colour(zoneB - 1, spaceY), RGB(0xC0, 0xC0, 0xFF)) << mode;
        EXPECT_EQ(p.colour(zoneB, barY), kModeColours[mode]) << mode;
        EXPECT_EQ(p.colour(zoneB, spaceY), Background()) << mode;
        EXPECT_EQ(p.colour(zoneW - 1, barY), kModeColours[mode]) << mode;
        EXPECT_EQ(p.colour(zoneW, barY), RGB(0xFF, 0x80, 0x80)) << mode;
        EXPECT_EQ(p.colour(zoneW, spaceY), RGB(0xFF, 0xC0, 0xC0)) << mode;
        WritePng(p, PicturePath("histogram-mode-" + std::to_string(mode) + "-zones.png"));
    }
    // A wider black level widens the zone.
    control->SetMode(1);
    control->SetBlack(40);
    Picture p = Shot();
    // From here the level itself sets the edge: black 40 colours columns 0 to 39.
    EXPECT_EQ(p.colour(39, barY), RGB(0x80, 0x80, 0xFF));
    EXPECT_EQ(p.colour(40, barY), kModeColours[1]);
}

TEST_F(HistogramTest, CombinedModeDrawsFourChannelLinesOverTheZones) {
    Make();
    Quiet();
    // Four histograms of 4096 counts one after another: luminance, red, green, blue. The peaks
    // stand in different columns, so no line hides another where the colour is read.
    std::vector<uint32_t> block(4 * 4096, 0);
    block[0 * 4096 + 60] = 900;    // luminance peak
    block[1 * 4096 + 120] = 900;   // red peak
    block[3 * 4096 + 180] = 900;   // blue peak
    control->SetHistograms(block.data());
    // Each channel is scaled by its own maximum, so all three peaks reach the top edge.
    EXPECT_EQ(control->BarTop(0, 60), 17);
    EXPECT_EQ(control->BarTop(1, 120), 17);
    EXPECT_EQ(control->BarTop(3, 180), 17);
    // Green is all zero: its maximum is raised to 1.
    const int32_t greenTop = std::max(12, int32_t(std::trunc(H - std::sqrt(0.1) * (H - 17))));
    // The green channel, left empty, therefore has the same top of 73 as an all-zero single
    // histogram, whatever the other channels hold.
    EXPECT_EQ(control->BarTop(2, 60), greenTop);
    control->SetMode(5);
    control->ShowExposureZones(true);
    Picture p = Shot();
    EXPECT_EQ(p.colour(60, 1), RGB(0xA0, 0xA0, 0xA0));
    EXPECT_EQ(p.colour(120, 1), RGB(0xFF, 0x80, 0x80));
    EXPECT_EQ(p.colour(180, 1), RGB(0x80, 0x80, 0xFF));
    EXPECT_EQ(p.colour(1, 5), RGB(0xC0, 0xC0, 0xFF));
    EXPECT_EQ(p.colour(W - 2, 5), RGB(0xFF, 0xC0, 0xC0));
    EXPECT_EQ(p.colour(128, 5), Background());
    WritePng(p, PicturePath("histogram-mode-5-zones.png"));
}

TEST_F(HistogramTest, GammaCurveRunsFromTheBottomAtBlackToTheTopAtWhite) {
    Make();
    control->ShowValues(false);
    control->SetBlack(100);
    control->SetWhite(200);
    const COLORREF curve = RGB(0x34, 0x34, 0x34);
    const int32_t base = H - 17;
    for (double gamma : {0.5, 1.0, 2.0}) {
        control->SetGamma(gamma);
        Picture p = Shot();
        EXPECT_EQ(p.colour(50, base), curve) << gamma;    // left of black: the bottom line
        EXPECT_EQ(p.colour(230, 0), curve) << gamma;      // right of white: the top line
        // Halfway between the handles.
        const int32_t y = int32_t(std::trunc(base - base * std::pow(0.5, gamma)));
        EXPECT_EQ(p.colour(150, y), curve) << gamma;
    }
    WritePng(Shot(), PicturePath("histogram-gamma-curve.png"));
}

TEST_F(HistogramTest, ValueTextsStandRightAlignedAtTheirThreeRows) {
    Make();
    // The curve's colour is dark enough to be counted as ink below.
    control->ShowGammaCurve(false);
    control->SetBlack(7);
    control->SetWhite(203);
    control->SetGamma(2.5);
    Picture p = Shot();
    // The sizes as the control measures them, with the host's font.
    HFONT font = reinterpret_cast<HFONT>(SendMessage(host.handle(), WM_GETFONT));
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    SIZE white{}, gamma{}, black{};
    GetTextExtentPoint32(dc, "203", &white);
    GetTextExtentPoint32(dc, "2.50", &gamma);
    GetTextExtentPoint32(dc, "7", &black);
    DeleteDC(dc);
    // The texts share one right edge: the widest of the three, but at least 24 pixels from the
    // left.
    const int32_t right = std::max(24, std::max(white.cx, std::max(gamma.cx, black.cx)));
    // The lowest text starts this far above the bottom. With a text height of 20 that is 37, so it
    // starts at row 63 and ends at 83, clear of the ramp; with a height of 13 or less it stays at
    // 30.
    const int32_t tall = std::max(30, white.cy + 17);
    // Counts the pixels whose three channels are all below 110. This takes in dark text but not
    // the light background or the coloured bars.
    auto inkIn = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        int n = 0;
        for (int32_t y = std::max(0, y0); y < std::min(H, y1); ++y)
            for (int32_t x = std::max(0, x0); x < x1; ++x) {
                const COLORREF c = p.colour(x, y);
                n += GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110;
            }
        return n;
    };
    const int32_t rows[3] = {0, (H - tall) / 2, H - tall};
    const int32_t widths[3] = {white.cx, gamma.cx, black.cx};
    const int32_t heights[3] = {white.cy, gamma.cy, black.cy};
    for (int t = 0; t < 3; ++t) {
        // Each text must leave ink within its own measured width and none to the right of the
        // shared edge or to the left of its start, which is what tells right alignment from left.
        EXPECT_GT(inkIn(right - widths[t], right, rows[t], rows[t] + heights[t]), 0) << t;
        EXPECT_EQ(inkIn(right + 1, W, rows[t], rows[t] + heights[t]), 0) << t;
        EXPECT_EQ(inkIn(0, right - widths[t] - 1, rows[t], rows[t] + heights[t]), 0) << t;
    }
    WritePng(p, PicturePath("histogram-values.png"));
}

TEST_F(HistogramTest, DisabledControlDrawsOnlyBackgroundStripAndRamp) {
    Make();
    // Equal counts would make every bar full height if the control were enabled, so background at
    // row 80 means that the bars are left out.
    std::vector<uint32_t> counts(4096, 50);
    control->SetHistogram(counts.data());
    EnableWindow(control->handle(), false);
    Picture p = Shot();
    EXPECT_EQ(p.colour(128, H - 20), Background());            // no bar
    EXPECT_EQ(p.colour(0, H - 12), RGB(1, 1, 1));              // ramp: (almost) black at the left
    // The ramp's grey is one more than the column at this width: 1 at column 0, 128 at 127 and 255
    // at 254.
    EXPECT_EQ(p.colour(127, H - 12), RGB(128, 128, 128));
    EXPECT_EQ(p.colour(W - 1, H - 12), RGB(255, 255, 255));    // white at the right
    EXPECT_EQ(p.colour(W - 1, H - 3), GetSysColor(COLOR_BTNFACE));   // no white handle
    EXPECT_EQ(p.colour(0, H - 3), GetSysColor(COLOR_BTNFACE));       // no black handle
    WritePng(p, PicturePath("histogram-disabled.png"));
}

TEST_F(HistogramTest, HandlesShowSelectionAndEnabling) {
    Make();
    control->SetBlack(50);
    control->SetWhite(200);
    control->EnableGammaHandle(false);
    // Comes last because enabling a handle also selects it, while disabling the gamma handle moves
    // the selection elsewhere.
    control->EnableBlackHandle(true);   // selected
    Picture p = Shot();
    EXPECT_EQ(p.colour(50, H - 3), RGB(0xEF, 0xBD, 0x67));    // the selected black handle
    EXPECT_EQ(p.colour(200, H - 3), RGB(255, 255, 255));      // white, not selected
    // With gamma 1 the gamma handle stands midway between the levels, at (50 + 200) / 2 = 125.
    EXPECT_EQ(p.colour(125, H - 3), RGB(0x80, 0x80, 0x80));   // gamma, disabled
    EXPECT_EQ(p.colour(125, H - 1), RGB(0x40, 0, 0));         // its dark outline
    EXPECT_EQ(p.colour(200, H - 1), RGB(0xFF, 0, 0));
}

struct HitCase {
    const char* name;
    bool blackEnabled;
    POINT at;
    int selected;   // after the press; 3 (white) is where it started
    bool captured;
};

// A press hits a handle in the bottom five rows, within 5 columns for black and 7 for gamma. A
// miss, or a disabled handle, leaves selection and capture alone but still takes the focus.
TEST_F(HistogramTest, HandleHitsAsOneTable) {
    // Black 50, white 200, gamma 1: the gamma handle halfway, at 125.
    const HitCase cases[] = {
        {"black exactly", true, {50, 99}, 1, true},
        {"black within 5", true, {55, 99}, 1, true},
        {"black 6 away", true, {44, 99}, 3, false},
        {"black 5 rows up", true, {50, 95}, 1, true},
        {"black 6 rows up", true, {50, 94}, 3, false},
        {"gamma within 7", true, {132, 99}, 2, true},
        {"gamma 8 away", true, {133, 99}, 3, false},
        {"white", true, {204, 97}, 3, true},
        {"disabled black", false, {50, 99}, 3, false},
    };
    for (const HitCase& c : cases) {
        Make();
        control->SetBlack(50);
        control->SetWhite(200);
        control->EnableBlackHandle(c.blackEnabled);
        // Must follow the call for the black handle, which would otherwise leave another handle
        // selected.
        control->EnableWhiteHandle(true);   // white selected
        bool captured = false;
        // Capture is gone once the button is up, so it has to be read during the click. This
        // replaces the answer set by Make, which is why notifications are looked up in the host's
        // message log instead of in records.
        host.answer = [&](uint32_t message, uintptr_t, intptr_t, intptr_t*) {
            if (message == WM_COMMAND) captured = GetCapture() == control->handle();   // the static's click, after ours
            return false;
        };
        TestDriver driver;
        driver.clickAt(control->handle(), c.at);
        driver.run();
        EXPECT_EQ(control->GetSelectedHandle(), c.selected) << c.name;
        EXPECT_EQ(captured, c.captured) << c.name;
        EXPECT_EQ(GetFocus(), control->handle()) << c.name;
        EXPECT_EQ(GetCapture(), nullptr) << c.name;
        EXPECT_TRUE(host.only(WM_NOTIFY).empty()) << c.name;   // press and release never notify
        // The answer refers to this pass's local variable, so the window goes before the variable
        // does. The log is cleared because Make does not clear it.
        host.DestroyWindow();
        host.messages.clear();
    }
}

struct DragCase {
    const char* name;
    POINT from;
    int32_t to;
    int black, white;
    double gamma;
};

// Dragging keeps the levels two apart, where the setters and keys allow one: black stops at 198
// under white 200, white at 52 over black 50. Gamma is 10 to the power of 2p - 1, with p the
// handle's place between the levels: 0.1 on black, 1 in the middle, 10 on white.
TEST_F(HistogramTest, DragsOfEachHandleStopAtTheirLimits) {
    const DragCase cases[] = {
        {"black far right", {50, 99}, 300, 198, 200, 1.0},
        {"black far left", {50, 99}, -30, 0, 200, 1.0},
        {"black to 120", {50, 99}, 120, 120, 200, 1.0},
        {"white far left", {200, 99}, 0, 50, 52, 1.0},
        {"white far right", {200, 99}, 400, 50, 255, 1.0},
        {"gamma onto black", {125, 99}, 50, 50, 200, 0.1},
        {"gamma past white", {125, 99}, 260, 50, 200, 10.0},
        {"gamma a quarter", {125, 99}, 87, 50, 200, std::pow(10.0, 2.0 * 37 / 150 - 1)},
    };
    for (const DragCase& c : cases) {
        Make();
        control->SetBlack(50);
        control->SetWhite(200);
        TestDriver driver;
        // A press followed by two moves, the first halfway. The press does not notify, which
        // leaves two records.
        driver.dragOn(control->handle(), {c.from, POINT{(c.from.x + c.to) / 2, 99}, POINT{c.to, 99}});
        driver.run();
        EXPECT_EQ(control->GetBlack(), c.black) << c.name;
        EXPECT_EQ(control->GetWhite(), c.white) << c.name;
        EXPECT_NEAR(control->GetGamma(), c.gamma, 1e-9) << c.name;
        // One notification per move, the last with the final values.
        ASSERT_EQ(records.size(), 2u) << c.name;
        const Record& r = records.back();
        EXPECT_EQ(r.wParam, uintptr_t(kId));
        EXPECT_EQ(r.from, control->handle());
        EXPECT_EQ(r.id, uintptr_t(kId));
        EXPECT_EQ(r.code, 1127u);
        EXPECT_EQ(r.black, c.black) << c.name;
        EXPECT_EQ(r.white, c.white) << c.name;
        // For levels 50 and 200 the factor is 255 / 150 = 1.7; for 198 and 200 it is 127.5.
        EXPECT_DOUBLE_EQ(r.stretch, 255.0 / (c.white - c.black)) << c.name;
        EXPECT_EQ(GetCapture(), nullptr);
        host.DestroyWindow();
    }
}

TEST_F(HistogramTest, CtrlTurnsABlackDragIntoAGammaDrag) {
    Make();
    control->SetBlack(50);
    control->SetWhite(200);
    // Ctrl held while the moves are handled.
    TestDriver driver;
    driver.keyDown(VK_CONTROL);
    driver.dragOn(control->handle(), {POINT{50, 99}, POINT{120, 99}, POINT{200, 99}});
    // The moves must be processed before Ctrl is released, hence a run of its own for each.
    driver.run();
    driver.keyUp(VK_CONTROL);
    driver.run();
    EXPECT_EQ(control->GetBlack(), 50);
    // The press was on the black handle, yet column 200 is read as a place between the levels: on
    // white, so gamma 10.
    EXPECT_DOUBLE_EQ(control->GetGamma(), 10.0);
    EXPECT_EQ(records.size(), 2u);
}

TEST_F(HistogramTest, DragOfADisabledHandleNeverStartsAndNeverNotifies) {
    Make();
    control->SetBlack(50);
    control->EnableBlackHandle(false);
    TestDriver driver;
    driver.dragOn(control->handle(), {POINT{50, 99}, POINT{90, 99}});
    driver.run();
    EXPECT_EQ(control->GetBlack(), 50);
    EXPECT_TRUE(records.empty());
}

TEST_F(HistogramTest, GammaDragWithBothLevelsOnOneColumnKeepsTheGamma) {
    // 50 pixels wide: levels 100 and 101 both sit at column 19.
    Make(50, 60);
    control->SetWhite(101);
    control->SetBlack(100);
    control->SetGamma(1.7);
    // The case depends on this: with no columns between the levels, a place between them would be
    // a division by zero, so the moves leave gamma as it is.
    ASSERT_EQ(CHistogramAndGradationCtrl::LevelX(100, 50), CHistogramAndGradationCtrl::LevelX(101, 50));
    TestDriver driver;
    driver.keyDown(VK_CONTROL);
    driver.dragOn(control->handle(), {POINT{19, 59}, POINT{30, 59}, POINT{5, 59}});
    driver.run();
    driver.keyUp(VK_CONTROL);
    driver.run();
    EXPECT_EQ(control->GetBlack(), 100);
    // Both moves still notify, and each must already carry the old gamma, so a value that went
    // wrong in between would show.
    ASSERT_EQ(gammaAtNotify.size(), 2u);
    for (double g : gammaAtNotify) EXPECT_DOUBLE_EQ(g, 1.7);
    EXPECT_DOUBLE_EQ(control->GetGamma(), 1.7);
    // The curve of one column: bottom line up to it, top line after it
    // (the keyboard elsewhere: its mark runs along the top line).
    control->ShowValues(false);
    SetFocus(GetDlgItem(host.handle(), 1));
    Picture p = Shot();
    // The plot's bottom line is at row 60 - 17 = 43 here; column 10 lies before the shared column
    // 19 and column 30 after it.
    EXPECT_EQ(p.colour(10, 60 - 17), RGB(0x34, 0x34, 0x34));
    EXPECT_EQ(p.colour(30, 0), RGB(0x34, 0x34, 0x34));
}

struct KeyCase {
    const char* name;
    int select;   // 1 black, 2 gamma, 3 white
    uint32_t key;
    int repeat;
    int black, white;
    double gamma;
};

// One key message moves by its repeat count, a level by 1 and gamma by 0.01 per count, and
// notifies once whatever the count. Home and End go to the handle's own limits, which for a level
// are one away from the other level.
TEST_F(HistogramTest, KeysMoveTheSelectedHandleWithRepeatCounts) {
    // Start: black 50, white 200, gamma 1.
    const KeyCase cases[] = {
        {"Right x5 on black", 1, VK_RIGHT, 5, 55, 200, 1.0},
        {"Left x3 on white", 3, VK_LEFT, 3, 50, 197, 1.0},
        {"Right x200 on black stops one below white", 1, VK_RIGHT, 200, 199, 200, 1.0},
        {"Left x100 on black stops at 0", 1, VK_LEFT, 100, 0, 200, 1.0},
        {"Home on white stops one above black", 3, VK_HOME, 1, 50, 51, 1.0},
        {"End on white", 3, VK_END, 1, 50, 255, 1.0},
        {"Home on gamma", 2, VK_HOME, 1, 50, 200, 0.1},
        {"End on gamma", 2, VK_END, 1, 50, 200, 10.0},
        {"Right x25 on gamma", 2, VK_RIGHT, 25, 50, 200, 1.25},
        {"Up on black notifies unchanged", 1, VK_UP, 1, 50, 200, 1.0},
    };
    for (const KeyCase& c : cases) {
        Make();
        control->SetBlack(50);
        control->SetWhite(200);
        SetFocus(control->handle());   // brings back the saved selection: choose after it
        if (c.select == 1) control->EnableBlackHandle(true);
        if (c.select == 2) control->EnableGammaHandle(true);
        if (c.select == 3) control->EnableWhiteHandle(true);
        // The low word of lParam carries the repeat count. SendMessage returns after the key has
        // been handled, so no driver run is needed.
        SendMessage(control->handle(), WM_KEYDOWN, c.key, MAKELPARAM(c.repeat, 0));
        EXPECT_EQ(control->GetBlack(), c.black) << c.name;
        EXPECT_EQ(control->GetWhite(), c.white) << c.name;
        EXPECT_NEAR(control->GetGamma(), c.gamma, 1e-9) << c.name;
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].black, c.black) << c.name;
        EXPECT_EQ(records[0].white, c.white) << c.name;
        host.DestroyWindow();
    }
}

TEST_F(HistogramTest, KeyOnADisabledHandleChangesNothingButNotifies) {
    Make();
    control->SetBlack(50);
    control->EnableBlackHandle(true);
    control->EnableGammaHandle(false);
    control->EnableWhiteHandle(false);   // selection falls to black
    control->EnableBlackHandle(false);   // none enabled: the selection goes to the disabled white
    // The trace is black 1, then white 3 when gamma is disabled, black 1 when white is disabled,
    // and white 3 at the end. A disabled handle can thus be selected, and the key must be stopped
    // by its state.
    ASSERT_EQ(control->GetSelectedHandle(), 3);
    SetFocus(control->handle());
    SendMessage(control->handle(), WM_KEYDOWN, VK_HOME, MAKELPARAM(1, 0));
    EXPECT_EQ(control->GetBlack(), 50);
    EXPECT_EQ(control->GetWhite(), 255);
    EXPECT_DOUBLE_EQ(control->GetGamma(), 1.0);
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(HistogramTest, SpaceCyclesTheSelectionSkippingDisabledHandles) {
    Make();
    SetFocus(control->handle());
    control->EnableGammaHandle(false);
    control->EnableBlackHandle(true);
    ASSERT_EQ(control->GetSelectedHandle(), 1);
    TestDriver driver;
    driver.key(VK_SPACE);
    driver.run();
    EXPECT_EQ(control->GetSelectedHandle(), 3);   // gamma skipped
    driver.key(VK_SPACE);
    driver.run();
    EXPECT_EQ(control->GetSelectedHandle(), 1);
    control->EnableWhiteHandle(false);
    // Selects black again after the change to white, so the next press starts from a known handle.
    control->EnableBlackHandle(true);
    driver.key(VK_SPACE);
    driver.run();
    EXPECT_EQ(control->GetSelectedHandle(), 1);   // no other handle enabled
    EXPECT_TRUE(records.empty());
    // Through the driver the arrow keys reach the control too.
    driver.key(VK_RIGHT);
    driver.run();
    EXPECT_EQ(control->GetBlack(), 1);
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(HistogramTest, LosingTheFocusHidesTheSelectionAndRegainingBringsItBack) {
    Make();
    control->SetBlack(50);
    control->SetWhite(200);
    SetFocus(control->handle());
    control->EnableBlackHandle(true);
    SetFocus(GetDlgItem(host.handle(), 1));
    // Zero means that no handle is selected. The earlier choice is remembered and comes back with
    // the focus, as the end of this test shows.
    EXPECT_EQ(control->GetSelectedHandle(), 0);
    Picture p = Shot();
    EXPECT_EQ(p.colour(50, H - 3), RGB(0, 0, 0));   // no highlight
    // A key with nothing selected still tells the host, values unchanged.
    SendMessage(control->handle(), WM_KEYDOWN, VK_RIGHT, MAKELPARAM(3, 0));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].black, 50);
    EXPECT_EQ(records[0].white, 200);
    // Space with nothing selected does nothing.
    SendMessage(control->handle(), WM_KEYDOWN, VK_SPACE, MAKELPARAM(1, 0));
    EXPECT_EQ(control->GetSelectedHandle(), 0);
    SetFocus(control->handle());
    EXPECT_EQ(control->GetSelectedHandle(), 1);
    p = Shot();
    EXPECT_EQ(p.colour(50, H - 3), RGB(0xEF, 0xBD, 0x67));
}

// With the keyboard the control is framed by a focus mark along its edge,
// also when no handle can be chosen; the mark leaves with the keyboard and
// nothing else of the picture changes but the selected handle's colour.
TEST_F(HistogramTest, TheKeyboardsFocusMarkFramesTheControlWhileItHasTheFocus) {
    const struct {
        const char* name;
        bool handles;
    } cases[] = {{"handles enabled", true}, {"every handle disabled", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        control->SetBlack(50);
        control->SetWhite(200);
        control->EnableBlackHandle(c.handles);
        control->EnableGammaHandle(c.handles);
        control->EnableWhiteHandle(c.handles);
        // Once had and left, the focus takes the selection's colour along.
        SetFocus(control->handle());
        SetFocus(GetDlgItem(host.handle(), 1));
        const Picture before = Shot();
        SetFocus(control->handle());
        ASSERT_EQ(GetFocus(), control->handle());
        const Picture focused = Shot();
        ASSERT_EQ(focused.width, W);
        ASSERT_EQ(focused.height, H);
        long top = 0, bottom = 0, left = 0, right = 0, inside = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                // What the focus changes is found by comparing two pictures pixel by pixel, so the
                // test needs no knowledge of the mark's colour or pattern.
                if (before.pixel(x, y) == focused.pixel(x, y)) continue;
                const bool edge = x == 0 || y == 0 || x == W - 1 || y == H - 1;
                top += y == 0;
                bottom += y == H - 1;
                left += x == 0;
                right += x == W - 1;
                // The selected handle's fill lies in the bottom rows.
                inside += !edge && !(c.handles && y >= H - 7);
            }
        // A broken line is enough: at 255 x 100 this asks for 85 changed pixels at the top, 63 at
        // the bottom and 33 at each side.
        EXPECT_GE(top, W / 3);
        EXPECT_GE(bottom, W / 4);
        EXPECT_GE(left, H / 3);
        EXPECT_GE(right, H / 3);
        EXPECT_EQ(inside, 0);
        SetFocus(GetDlgItem(host.handle(), 1));
        const Picture after = Shot();
        long remaining = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) remaining += before.pixel(x, y) != after.pixel(x, y);
        EXPECT_EQ(remaining, 0);
        if (c.handles) WritePng(focused, PicturePath("histogram-focused.png"));
    }
}

TEST_F(HistogramTest, RightButtonGoesToTheHostInItsCoordinates) {
    Make();
    TestDriver driver;
    driver.rightClickAt(control->handle(), POINT{30, 40});
    driver.run();
    const auto downs = host.only(WM_RBUTTONDOWN);
    const auto ups = host.only(WM_RBUTTONUP);
    ASSERT_EQ(downs.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    // The click at (30, 40) in the control is (50, 60) in the host, because the child sits at (20,
    // 20).
    EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 50);
    EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 60);
    EXPECT_EQ(downs[0].wParam & MK_RBUTTON, uintptr_t(MK_RBUTTON));
    EXPECT_EQ(GET_X_LPARAM(ups[0].lParam), 50);
}

struct ClampCase {
    const char* name;
    int black0, white0;
    char op;   // 'b' black, 'w' white, 'g' gamma
    // A double so that one column can hold levels, gammas and a not-a-number; the level cases
    // convert it to int.
    double value;
    int black, white;
    double gamma;
};

TEST_F(HistogramTest, SettersClampAsOneTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ClampCase cases[] = {
        {"black 300 under white 255", 0, 255, 'b', 300, 254, 255, 1.0},
        {"black -5", 0, 255, 'b', -5, 0, 255, 1.0},
        {"black onto white", 0, 100, 'b', 100, 99, 100, 1.0},
        {"white 0 over black 10", 10, 255, 'w', 0, 10, 11, 1.0},
        {"white 300", 10, 255, 'w', 300, 10, 255, 1.0},
        {"white 0 over black 254", 254, 255, 'w', 0, 254, 255, 1.0},
        {"gamma 0.01", 0, 255, 'g', 0.01, 0, 255, 0.1},
        {"gamma 20", 0, 255, 'g', 20, 0, 255, 10.0},
        {"gamma 2.2", 0, 255, 'g', 2.2, 0, 255, 2.2},
        {"gamma not a number", 0, 255, 'g', nan, 0, 255, 1.0},
    };
    for (const ClampCase& c : cases) {
        CHistogramAndGradationCtrl plain;   // no window needed
        plain.SetWhite(c.white0);
        plain.SetBlack(c.black0);
        if (c.op == 'b') plain.SetBlack(int(c.value));
        if (c.op == 'w') plain.SetWhite(int(c.value));
        if (c.op == 'g') plain.SetGamma(c.value);
        EXPECT_EQ(plain.GetBlack(), c.black) << c.name;
        EXPECT_EQ(plain.GetWhite(), c.white) << c.name;
        EXPECT_DOUBLE_EQ(plain.GetGamma(), c.gamma) << c.name;
        EXPECT_DOUBLE_EQ(plain.GetStretchFactor(), 255.0 / (c.white - c.black)) << c.name;
    }
}

// Enabling a handle selects it. Disabling one moves the selection on even if another handle was
// selected: from black to gamma, or to white if gamma is disabled; from gamma to white, or else
// black; from white to black, or else gamma. The last choice is taken without regard to its state.
TEST_F(HistogramTest, EnablingAHandleMovesTheSelection) {
    CHistogramAndGradationCtrl c;
    EXPECT_EQ(c.GetSelectedHandle(), 3);
    c.EnableBlackHandle(false);
    EXPECT_EQ(c.GetSelectedHandle(), 2);
    c.EnableGammaHandle(false);
    EXPECT_EQ(c.GetSelectedHandle(), 3);
    c.EnableWhiteHandle(false);
    EXPECT_EQ(c.GetSelectedHandle(), 2);   // black is disabled: gamma, though it is disabled too
    c.EnableBlackHandle(true);
    EXPECT_EQ(c.GetSelectedHandle(), 1);
    c.EnableWhiteHandle(false);
    EXPECT_EQ(c.GetSelectedHandle(), 1);
    c.EnableGammaHandle(false);
    EXPECT_EQ(c.GetSelectedHandle(), 1);   // white disabled: black
}

TEST_F(HistogramTest, PicturesOfEachMode) {
    Make(300, 110);
    std::vector<uint32_t> block(4 * 4096, 0);
    for (int i = 0; i < 256; ++i) {
        // Each channel gets a shape of its own, so a mixed-up channel can be seen in the pictures.
        // The wave stays between 100 and 1900, so it converts to an unsigned count without going
        // negative.
        block[size_t(i)] = uint32_t(1000 + 900 * std::sin(i / 40.0));
        block[4096 + size_t(i)] = uint32_t((i - 90) * (i - 90));
        block[2 * 4096 + size_t(i)] = uint32_t(3000 * std::exp(-(i - 128) * (i - 128) / 800.0));
        block[3 * 4096 + size_t(i)] = uint32_t(20 * i);
    }
    control->SetBlack(20);
    control->SetWhite(230);
    control->SetGamma(0.6);
    for (int mode = 0; mode <= 5; ++mode) {
        control->SetMode(mode);
        // Modes 0 and 1 both take the first channel and modes 2 to 4 the next three, so mode 4
        // starts at 3 * 4096; mode 5 needs the whole block.
        if (mode == 5) control->SetHistograms(block.data());
        else control->SetHistogram(block.data() + size_t(mode == 0 ? 0 : mode - 1) * 4096);
        Picture p = Shot();
        EXPECT_TRUE(WritePng(p, PicturePath("histogram-mode-" + std::to_string(mode) + ".png")));
    }
}

} // namespace
} // namespace livetest
