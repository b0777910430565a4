// The live display of the live window over the scripted camera: the frame
// rate and its text, the exposure progress, the histogram modes, every
// overlay row and the scanner-calibration frame at their places, the
// Acquire button by CAP_ACQUIRE_ALLOWED, the zoomed display, the crosshair
// of grey images and the live tick's image lock.
#include "../SetupDlg3View.h"
#include "../dialog/DialogSupport.h"

#include "model/ModeRecord.h"
#include "live/DlgFullScreen.h"
#include "live/LiveMarkup.h"

#include "common/Dib.h"

#include "base/Clock.h"
#include "base/GlobalMemory.h"
#include "ui/Controls.h"
#include "ui/Raster.h"
#include "ui/System.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <string>

namespace {

using namespace pfui;

constexpr COLORREF kGrey = RGB(90, 90, 90);

// A 24-bit bitmap of w x h in `bands` vertical bands of the colours given,
// left to right. Unlocked; the live display frees it.
pfbase::GlobalHandle BandImage(int32_t w, int32_t h, const std::vector<COLORREF>& bands) {
    pfbase::GlobalHandle block = AllocateDIB(SIZE{w, h}, 24, 0);
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const COLORREF c = bands[size_t(x) * bands.size() / size_t(w)];
            uint8_t* p = livemarkup::DIBPixelAddress(header, x, y);
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    pfbase::GlobalUnlock(block);
    return block;
}

// An 8-bit grey bitmap, all pixels index 128.
pfbase::GlobalHandle GreyImage(int32_t w, int32_t h) {
    pfbase::GlobalHandle block = AllocateDIB(SIZE{w, h}, 8, 0);
    SetDIBGrayPalette(block);
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
    std::memset(DIBBitsPointer(header), 128, DIBBytesPerLine(uint32_t(w), 8) * size_t(h));
    pfbase::GlobalUnlock(block);
    return block;
}

std::string PicturePath(const std::string& name) {
    std::filesystem::create_directories(VXC_PICTURES_DIR);
    return std::string(VXC_PICTURES_DIR) + "/" + name;
}

class LiveDisplay : public dlgtest::Fixture {
protected:
    void SetUp() override {
        dlgtest::Fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
        dlg_ = Dlg();
        window_ = dlg_->handle();
        if (!Fields(dlg_).m_hStatusBar) {
            // The window's own status bar comes with its creation; the same
            // parts where it is not there.
            Fields(dlg_).m_hStatusBar = CreateWindowEx(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20,
                                                window_, setupdlg::kStatusBar);
            const int32_t parts[6] = {0, 109, 116, 210, 330, -1};
            SendMessage(Fields(dlg_).m_hStatusBar, SB_SETPARTS, 6, reinterpret_cast<intptr_t>(parts));
        }
        // The live tick and the timers stay out of the way: the tests call
        // the display themselves.
        dlg_->SetLiveDisplay(1, false);
        Fields(dlg_).m_Paused = true;
    }
    void TearDown() override {
        if (dlg_) Fields(dlg_).m_PanelId = 0;
        if (liveFormatItem_) liveFormatItem_->SetUserData(liveFormatEarlier_);
        if (Hardware()) PutBack();
        dlgtest::Fixture::TearDown();
    }

    bool Set(uint32_t id, double value) { return source_->SetCapValue(id, value, CAPITEM_CURRENT, false); }
    double Get(uint32_t id) { return source_->GetCapValue(id, -1, CAPITEM_CURRENT); }
    // A current value the capability's list need not offer (an exposure
    // between the camera's steps, a histogram mode outside 1..5): the
    // hardware's capability gives way to a one-value one until the test
    // ends, set without the reactions to a change.
    void Force(uint32_t id, double value, uint32_t type) {
        CHardware* hw = Hardware();
        ASSERT_NE(hw, nullptr);
        if (!replaced_.count(id)) {
            CTWAINCap* old = hw->Records().m_caps.Find(id);
            ASSERT_NE(old, nullptr) << id;
            hw->Records().m_caps.Remove(old);
            replaced_[id] = old;
            hw->Records().m_caps.Add(CTWAINCap::CreateOneValue(id, type, 0, source_.get(), false, CAPACCESS_CURRENT));
        }
        CTWAINCap* cap = hw->Records().m_caps.Find(id);
        cap->SetNotify(false);
        cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        cap->SetNotify(true);
        ASSERT_NEAR(Get(id), value, 1e-4) << id;   // FIX32 holds 1/65536 steps
    }
    void PutBack() {
        CHardware* hw = Hardware();
        for (auto& [id, old] : replaced_) {
            CTWAINCap* mine = hw->Records().m_caps.Find(id);
            hw->Records().m_caps.Remove(mine);
            delete mine;
            hw->Records().m_caps.Add(old);
        }
        replaced_.clear();
    }
    // A live format of 1360 x 1024 where the camera has none yet: without
    // an image size the hardware has no focus area and turns focus finding
    // off again.
    void GiveALiveFormat() {
        CHardware* hw = Hardware();
        ASSERT_NE(hw, nullptr);
        CTWAINCap* format = hw->Records().m_caps.Find(ICAP_LIVE_FORMAT_ID);
        if (!format) {
            format =
                CTWAINCap::CreateEnumeration(ICAP_LIVE_FORMAT_ID, TWTY_UINT16, 0, nullptr, false, CAPACCESS_RESTRICT);
            format->SetValue(0, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, nullptr, false);
            hw->Records().m_caps.Add(format);
        }
        CCapItem* item = format->GetNextItem(nullptr, CAPITEM_CURRENT);
        if (!item) format->SetValue(0, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, &item, false);
        ASSERT_NE(item, nullptr);
        if (hw->GetLiveMode()) return;
        liveFormatItem_ = item;
        liveFormatEarlier_ = item->GetUserData();
        liveMode_.m_ModeId = 1;
        liveMode_.m_Width = 1360;
        liveMode_.m_Height = 1024;
        liveMode_.m_Channels = 3;
        liveMode_.m_Bits = 14;
        liveMode_.m_BytesPerSample = 2;
        item->SetUserData(&liveMode_);
    }
    std::string StatusPart(int part) {
        char text[128] = {};
        SendMessage(Fields(dlg_).m_hStatusBar, SB_GETTEXT, uintptr_t(part), reinterpret_cast<intptr_t>(text));
        return text;
    }
    // A display rectangle of w x h inside the image area, in client
    // coordinates.
    RECT DisplayInImageArea(int32_t w, int32_t h) {
        HWND area = GetDlgItem(window_, setupdlg::kImageArea);
        RECT r{};
        GetWindowRect(area, &r);
        POINT p{r.left, r.top};
        ScreenToClient(window_, &p);
        return RECT{p.x + 4, p.y + 4, p.x + 4 + w, p.y + 4 + h};
    }
    // The colour at a client point of the window's picture.
    COLORREF ClientColour(const Picture& picture, int32_t x, int32_t y) {
        RECT frame{};
        GetWindowRect(window_, &frame);
        POINT origin{0, 0};
        ClientToScreen(window_, &origin);
        return picture.colour(x + origin.x - frame.left, y + origin.y - frame.top);
    }
    Picture Render() {
        Picture p;
        EXPECT_TRUE(RenderWindow(window_, &p));
        return p;
    }

    pfbase::ManualClock clock_{100000};
    CMode liveMode_;
    CCapItem* liveFormatItem_ = nullptr;
    void* liveFormatEarlier_ = nullptr;
    std::map<uint32_t, CTWAINCap*> replaced_;
    CSetupDlg3* dlg_ = nullptr;
    HWND window_ = nullptr;
};

TEST_F(LiveDisplay, TheFrameRateIsCappedByTheExposureAndShownOncePerFiveSlowTicks) {
    pfbase::ScopedClock scoped(clock_);
    ASSERT_TRUE(Set(ICAP_EXPOSURETIME, 0.1));
    ASSERT_TRUE(Set(CAP_SHOW_FPS_VALUES, 1));
    // The camera's nearest exposure step.
    const double exposure = Get(ICAP_EXPOSURETIME);
    ASSERT_NEAR(exposure, 0.1, 0.01);
    char capped[32];
    std::snprintf(capped, sizeof capped, "%.1f Frames/s", 1.0 / exposure);
    const RECT display = DisplayInImageArea(40, 30);
    Fields(dlg_).m_LastTick = pfbase::GetTickCount();
    SendMessage(Fields(dlg_).m_hStatusBar, SB_SETTEXT, 1, reinterpret_cast<intptr_t>("before"));
    // Fifty frames a second for a second: the average would pass 10.
    for (int i = 0; i < 50; ++i) {
        clock_.advanceMillis(20);
        dlg_->ShowNewImage(BandImage(40, 30, {kGrey}), display);
        ASSERT_LE(Fields(dlg_).m_FrameRate, 1.0 / exposure + 1e-9) << i;
    }
    EXPECT_DOUBLE_EQ(Fields(dlg_).m_FrameRate, 1.0 / exposure);
    // No slow tick counted past four: the text stays.
    EXPECT_EQ(StatusPart(1), "before");

    const struct {
        const char* name;
        uint16_t slowTicks;
        double show;
        std::string text;
        uint16_t ticksAfter;
    } cases[] = {
        {"four slow ticks", 4, 1, "before", 4},
        {"five slow ticks", 5, 1, capped, 0},
        {"five, frame rates hidden", 5, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessage(Fields(dlg_).m_hStatusBar, SB_SETTEXT, 1, reinterpret_cast<intptr_t>("before"));
        ASSERT_TRUE(Set(CAP_SHOW_FPS_VALUES, c.show));
        Fields(dlg_).m_SlowTicks = c.slowTicks;
        clock_.advanceMillis(20);
        dlg_->ShowNewImage(BandImage(40, 30, {kGrey}), display);
        EXPECT_EQ(StatusPart(1), c.text);
        EXPECT_EQ(Fields(dlg_).m_SlowTicks, c.ticksAfter);
    }
    // Slower than the exposure allows: the average follows the frames.
    ASSERT_TRUE(Set(ICAP_EXPOSURETIME, 0.01));
    for (int i = 0; i < 200; ++i) {
        clock_.advanceMillis(500);
        dlg_->ShowNewImage(BandImage(40, 30, {kGrey}), display);
    }
    EXPECT_NEAR(Fields(dlg_).m_FrameRate, 2.0, 1e-3);
}

TEST_F(LiveDisplay, TheExposureProgressRunsFromOneSecondOn) {
    HWND progress = GetDlgItem(window_, setupdlg::kProgressBar);
    ASSERT_NE(progress, nullptr);
    const RECT display = DisplayInImageArea(40, 30);
    const struct {
        double exposure;
        bool runs;
        int rangeMax;   // when it runs
    } cases[] = {
        {0.999, false, 0},
        {1.0, true, 3},
        {0.5, false, 0},
        {2.5, true, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exposure);
        ASSERT_NO_FATAL_FAILURE(Force(ICAP_EXPOSURETIME, c.exposure, TWTY_FIX32));
        SendMessage(progress, PBM_SETRANGE32, 0, 50);
        SendMessage(progress, PBM_SETPOS, 7, 0);
        Fields(dlg_).m_ProgressTicks = 9;
        dlg_->ShowNewImage(BandImage(40, 30, {kGrey}), display);
        const TestDriver::ControlState s = TestDriver::state(progress);
        EXPECT_EQ(s.position, 0);
        if (c.runs) {
            EXPECT_EQ(s.rangeMin, 0);
            EXPECT_EQ(s.rangeMax, c.rangeMax);
            EXPECT_EQ(Fields(dlg_).m_ProgressTicks, 0);
            // Each tick of timer 4 shows the count, then counts on.
            dlg_->OnProgressTimer();
            dlg_->OnProgressTimer();
            dlg_->OnProgressTimer();
            EXPECT_EQ(TestDriver::state(progress).position, 2);
            EXPECT_EQ(Fields(dlg_).m_ProgressTicks, 3);
        } else {
            EXPECT_EQ(s.rangeMax, 50);
            EXPECT_EQ(Fields(dlg_).m_ProgressTicks, 9);
        }
    }
}

TEST_F(LiveDisplay, TheHistogramModeChoosesTheChannels) {
    CHardware* hw = Hardware();
    ASSERT_NE(hw, nullptr);
    const RECT display = DisplayInImageArea(40, 30);
    // Beyond the drawn bins the control keeps the counts as they came, so
    // bin 1000 tells which channel it was given: channel c holds base + c.
    constexpr int kBin = 1000;
    auto fill = [&](uint32_t base) {
        for (size_t c = 0; c < 4; ++c) {
            hw->Live().LiveState().m_histogram[c].fill(0);
            hw->Live().LiveState().m_histogram[c][kBin] = base + uint32_t(c);
        }
    };
    const struct {
        double mode;
        int32_t single;            // the one-channel copy afterwards; -1: as before
        bool four;                 // the four-channel copy takes the counts
    } cases[] = {
        {0, -1, false}, {1, 0, false}, {2, 1, false}, {3, 2, false}, {4, 3, false}, {5, -1, true}, {6, -1, false},
    };
    uint32_t base = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        base += 100;
        fill(base);
        const int32_t single = Fields(dlg_).m_Histogram.BarTop(-1, kBin);
        std::vector<int32_t> four;
        for (int ch = 0; ch < 4; ++ch) four.push_back(Fields(dlg_).m_Histogram.BarTop(ch, kBin));
        ASSERT_NO_FATAL_FAILURE(Force(ICAP_HISTOGRAM_MODE, c.mode, TWTY_UINT16));
        dlg_->ShowNewImage(BandImage(40, 30, {kGrey}), display);
        EXPECT_EQ(Fields(dlg_).m_Histogram.BarTop(-1, kBin), c.single < 0 ? single : int32_t(base) + c.single);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(Fields(dlg_).m_Histogram.BarTop(ch, kBin), c.four ? int32_t(base) + ch : four[size_t(ch)]) << ch;
    }
}

TEST_F(LiveDisplay, OverlaysAndTheScannerCalibrationFrameAreDrawnAtTheirPlaces) {
    const int32_t w = 100, h = 80;
    const RECT display = DisplayInImageArea(w, h);
    ASSERT_NO_FATAL_FAILURE(GiveALiveFormat());
    // The focus rectangle (yellow) over the middle of the image.
    ASSERT_TRUE(source_->SetCapFrame(ICAP_FOCUS_RECT, 3000, 3000, 6000, 7000, CAPITEM_CURRENT));
    ASSERT_TRUE(Set(CAP_FIND_FOCUS, 1));
    ASSERT_EQ(Get(CAP_FIND_FOCUS), 1);
    Fields(dlg_).m_Zoom = 0;
    UpdateWindow(window_);
    dlg_->ShowNewImage(BandImage(w, h, {kGrey}), display);
    Picture p = Render();
    // Image rows 24..56, columns 30..60; the frame lies 2 outside.
    const int32_t midY = display.top + (24 + 56) / 2;
    EXPECT_EQ(ClientColour(p, display.left + 30 - 2, midY), COLORREF(0x00FFFF));
    EXPECT_EQ(ClientColour(p, display.left + 60 + 2, midY), COLORREF(0x00FFFF));
    EXPECT_EQ(ClientColour(p, display.left + 45, midY), kGrey);
    EXPECT_EQ(ClientColour(p, display.left + 10, midY), kGrey);

    // With the scanner-calibration panel open only the green centre frame.
    Fields(dlg_).m_PanelId = setupdlg::kScannerCalibrationPanel;
    dlg_->ShowNewImage(BandImage(w, h, {kGrey}), display);
    p = Render();
    const int32_t centreY = display.top + (20 + 60) / 2;
    EXPECT_EQ(ClientColour(p, display.left + 25 - 2, centreY), COLORREF(0x00C000));
    EXPECT_EQ(ClientColour(p, display.left + 75 + 2, centreY), COLORREF(0x00C000));
    EXPECT_EQ(ClientColour(p, display.left + 30 - 2, midY), kGrey);
    EXPECT_EQ(ClientColour(p, display.left + 60 + 2, midY), kGrey);
    EXPECT_TRUE(WritePng(p, PicturePath("live-window-calibration-frame.png")));
}

TEST_F(LiveDisplay, EachEnabledOverlayRowDrawsItsFrameInItsColour) {
    const int32_t w = 100, h = 80;
    const RECT display = DisplayInImageArea(w, h);
    ASSERT_NO_FATAL_FAILURE(GiveALiveFormat());
    // Side by side in columns, all over the middle rows 24..56; the two
    // focus rows share their rectangle.
    struct Row {
        uint32_t enable, rect;
        int32_t left, right;   // image columns
        COLORREF colour;
    };
    const Row rows[] = {
        {CAP_FIND_FOCUS, ICAP_FOCUS_RECT, 10, 20, 0x00FFFF},
        {CAP_USE_ZOOM_FOCUS, ICAP_FOCUS_RECT, 10, 20, 0x00FFFF},
        {ICAP_USE_AE_RECT, ICAP_AE_RECT, 30, 40, 0xADADFF},
        {ICAP_CHECK_COLOR, ICAP_COLOR_RECT, 50, 60, 0xFF0000},
        {ICAP_USE_ROI, ICAP_ROI, 70, 90, 0x00C000},
    };
    // The rows are the window's own table, in its order.
    ASSERT_EQ(std::size(rows), std::size(CSetupDlg3::OverlayRectTable));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].enable, CSetupDlg3::OverlayRectTable[i].enableCap) << i;
        EXPECT_EQ(rows[i].rect, CSetupDlg3::OverlayRectTable[i].rectCap) << i;
        EXPECT_EQ(rows[i].colour, CSetupDlg3::OverlayRectTable[i].colour) << i;
    }
    for (const Row& r : rows)
        ASSERT_TRUE(source_->SetCapFrame(r.rect, r.left * 100, 3000, r.right * 100, 7000, CAPITEM_CURRENT)) << r.rect;
    const int32_t midY = display.top + (24 + 56) / 2;
    // One row enabled at a time, then all; no row in zoom mode 1.
    struct Case {
        const char* name;
        int only;   // row index, -1 all
        double zoom;
    };
    const Case cases[] = {{"focus", 0, 0},    {"zoom focus", 1, 0}, {"exposure area", 2, 0}, {"colour check", 3, 0},
                          {"region", 4, 0},   {"all rows", -1, 0},  {"all rows, zoom 1", -1, 1}};
    Fields(dlg_).m_Zoom = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < std::size(rows); ++i) {
            const bool on = c.only < 0 || c.only == int(i);
            // Without the reactions to a change: the camera's focus search,
            // zoom and region stay as they are.
            ASSERT_NO_FATAL_FAILURE(Force(rows[i].enable, on ? 1 : 0, TWTY_UINT16));
        }
        Fields(dlg_).m_Zoom = c.zoom;
        UpdateWindow(window_);
        InvalidateRect(window_, nullptr, true);
        UpdateWindow(window_);
        dlg_->ShowNewImage(BandImage(w, h, {kGrey}), display);
        const Picture p = Render();
        if (c.zoom == 1) {
            // The middle of the bitmap fills the focus rectangle's place on
            // the display (columns 10..20); the colour-check frame's left
            // edge (column 48) lies in that middle, so a frame drawn would
            // show there.
            for (int32_t y = display.top + 25; y < display.top + 56; ++y)
                for (int32_t x = display.left + 11; x < display.left + 20; ++x)
                    ASSERT_EQ(ClientColour(p, x, y), kGrey) << x << "," << y;
            continue;
        }
        for (size_t i = 0; i < std::size(rows); ++i) {
            const Row& r = rows[i];
            // The focus rows draw the same frame: either shows it.
            const bool on = c.only < 0 || c.only == int(i) || (r.rect == ICAP_FOCUS_RECT && c.only >= 0 && c.only < 2);
            const COLORREF edge = on ? r.colour : kGrey;
            EXPECT_EQ(ClientColour(p, display.left + r.left - 2, midY), edge) << i;
            EXPECT_EQ(ClientColour(p, display.left + r.right + 2, midY), edge) << i;
            EXPECT_EQ(ClientColour(p, display.left + (r.left + r.right) / 2, midY), kGrey) << i;
        }
        if (c.only < 0) {
            EXPECT_TRUE(WritePng(p, PicturePath("live-window-overlays.png")));
        }
    }
}

TEST_F(LiveDisplay, EachLiveImageSetsTheAcquireButtonByAcquireAllowed) {
    HWND acquire = GetDlgItem(window_, setupdlg::kAcquireButton);
    CTWAINCap* allowed = source_->GetCap(CAP_ACQUIRE_ALLOWED);
    ASSERT_NE(acquire, nullptr);
    ASSERT_NE(allowed, nullptr);
    const RECT display = DisplayInImageArea(40, 30);
    const struct {
        double allowed;
        bool before, enabled;
    } cases[] = {{0, true, false}, {1, false, true}, {1, true, true}, {0, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allowed);
        allowed->SetNotify(false);
        allowed->SetValue(c.allowed, CAPITEM_CURRENT, false, nullptr, true);
        allowed->SetNotify(true);
        ASSERT_EQ(Get(CAP_ACQUIRE_ALLOWED), c.allowed);
        EnableWindow(acquire, c.before);
        dlg_->ShowNewImage(BandImage(40, 30, {kGrey}), display);
        EXPECT_EQ(IsWindowEnabled(acquire), c.enabled);
    }
    // No image painted (no display rectangle): the button stays as it is.
    EnableWindow(acquire, false);
    allowed->SetNotify(false);
    allowed->SetValue(1, CAPITEM_CURRENT, false, nullptr, true);
    allowed->SetNotify(true);
    dlg_->ShowNewImage(BandImage(40, 30, {kGrey}), RECT{0, 0, 0, 0});
    EXPECT_FALSE(IsWindowEnabled(acquire));
}

TEST_F(LiveDisplay, ZoomModeOneShowsTheWholeImageBelowARatioOfOnePointOne) {
    ASSERT_NO_FATAL_FAILURE(GiveALiveFormat());
    const SIZE live = Hardware()->GetImageSize(0);
    ASSERT_GT(live.cx, 100);
    ASSERT_TRUE(source_->SetCapFrame(ICAP_FOCUS_RECT, 1000, 1000, 2000, 2000, CAPITEM_CURRENT));
    const COLORREF a = RGB(200, 0, 0), b = RGB(0, 200, 0), c = RGB(0, 0, 200), d = RGB(200, 200, 0);
    const struct {
        double ratio;
        COLORREF left, right;   // at the target's edges
    } cases[] = {
        {1.05, a, d},   // the whole image
        {2.0, b, c},    // the centred half: one camera pixel per display pixel
    };
    const RECT area = DisplayInImageArea(1, 1);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.ratio);
        const int32_t dw = int32_t(live.cx / k.ratio), dh = 400;
        // The focus rectangle's tenth of the display lands in the image area.
        const RECT display{area.left - dw / 10, area.top - dh / 10, area.left - dw / 10 + dw, area.top - dh / 10 + dh};
        const RECT target{display.left + dw / 10, display.top + dh / 10, display.left + dw * 2 / 10,
                          display.top + dh * 2 / 10};
        Fields(dlg_).m_Zoom = 1;
        UpdateWindow(window_);
        dlg_->ShowNewImage(BandImage(80, 40, {a, b, c, d}), display);
        EXPECT_EQ(Fields(dlg_).m_LiveWidth, live.cx);
        EXPECT_DOUBLE_EQ(Fields(dlg_).m_ZoomRatio, double(live.cx) / dw);
        const Picture p = Render();
        const int32_t y = (target.top + target.bottom) / 2;
        EXPECT_EQ(ClientColour(p, target.left + 1, y), k.left);
        EXPECT_EQ(ClientColour(p, target.right - 2, y), k.right);
        EXPECT_EQ(Fields(dlg_).m_Zoom, 1.0);
    }
}

TEST_F(LiveDisplay, GreyImagesGetTheCrosshairColourThroughTheOverlayPalette) {
    Fields(dlg_).m_OverlayPalette.clear();
    // Every image: the map keeps the colour's index.
    for (int image = 0; image < 3; ++image) {
        pfbase::GlobalHandle grey = GreyImage(9, 7);
        dlg_->DrawCrosshair(grey, 0x40FFFF);
        auto* h = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(grey));
        const uint8_t* palette = reinterpret_cast<const uint8_t*>(h) + h->biSize;
        EXPECT_EQ(palette[0], 0x40);   // blue
        EXPECT_EQ(palette[1], 0xFF);   // green
        EXPECT_EQ(palette[2], 0xFF);   // red
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(*livemarkup::DIBPixelAddress(h, x, y), (x == 4 || y == 3) ? 0 : 128) << x << "," << y;
        pfbase::GlobalUnlock(grey);
        pfbase::GlobalFree(grey);
        EXPECT_EQ(Fields(dlg_).m_OverlayPalette.size(), 1u);
    }
    // Four more colours take the next indices; a sixth finds the map full
    // and is not drawn.
    for (COLORREF colour : {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0), RGB(5, 0, 0)}) {
        pfbase::GlobalHandle grey = GreyImage(9, 7);
        const size_t mapped = Fields(dlg_).m_OverlayPalette.size();
        dlg_->DrawCrosshair(grey, colour);
        auto* h = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(grey));
        const uint8_t centre = *livemarkup::DIBPixelAddress(h, 4, 0);
        if (mapped < 5) {
            EXPECT_EQ(centre, mapped);
            EXPECT_EQ(Fields(dlg_).m_OverlayPalette.at(colour), int(mapped));
        } else {
            EXPECT_EQ(centre, 128);
            EXPECT_EQ(Fields(dlg_).m_OverlayPalette.count(colour), 0u);
        }
        pfbase::GlobalUnlock(grey);
        pfbase::GlobalFree(grey);
    }
    EXPECT_EQ(Fields(dlg_).m_OverlayPalette.size(), 5u);
    // A bitmap the crosshair cannot mark is left alone, without a map entry.
    dlg_->DrawCrosshair(nullptr, RGB(9, 9, 9));
    EXPECT_EQ(Fields(dlg_).m_OverlayPalette.size(), 5u);
}

TEST_F(LiveDisplay, ThePausedTickDoesNothingAndARunningTickLeavesTheImageLockFree) {
    CHardware* hw = Hardware();
    ASSERT_NE(hw, nullptr);
    // Paused: the number is not read, the timer not re-armed.
    Fields(dlg_).m_Paused = true;
    Fields(dlg_).m_LastImageNumber = 12345;
    dlg_->OnLiveTick();
    EXPECT_EQ(Fields(dlg_).m_LastImageNumber, 12345u);
    // Running: the number is taken, and another thread can take the image
    // lock afterwards.
    Fields(dlg_).m_Paused = false;
    dlg_->OnLiveTick();
    EXPECT_EQ(Fields(dlg_).m_LastImageNumber, hw->GetImageNumber());
    dlg_->OnLiveTick();
    std::atomic<bool> locked{false};
    std::thread other([&] {
        pfbase::CriticalSection::Guard guard(hw->Live().LiveImageLock());
        locked = true;
    });
    other.join();
    EXPECT_TRUE(locked);
    Fields(dlg_).m_Paused = true;
}

TEST_F(LiveDisplay, ZoomModeTwoRestartsTheLiveAcquisitionZoomedEvenWithoutADisplay) {
    if (!source_->GetCap(CAP_ZOOM_FOCUS)) GTEST_SKIP() << "no zoom capability";
    const struct {
        const char* name;
        bool display;
    } cases[] = {{"painted", true}, {"no display rectangle", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Force(CAP_ZOOM_FOCUS, 2, TWTY_UINT16));
        Fields(dlg_).m_Zoom = 2;
        const RECT display = c.display ? DisplayInImageArea(40, 30) : RECT{0, 0, 0, 0};
        dlg_->ShowNewImage(BandImage(40, 30, {kGrey}), display);
        EXPECT_EQ(Get(CAP_ZOOM_FOCUS), 1.0);
    }
}

TEST_F(LiveDisplay, TheFocusBarMovesTheImageAreasLeftEdge) {
    HWND bar = GetDlgItem(window_, setupdlg::kFocusBar);
    HWND area = GetDlgItem(window_, setupdlg::kImageArea);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(area, nullptr);
    auto rectOf = [&](HWND control) {
        RECT r{};
        GetWindowRect(control, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(window_, &a);
        ScreenToClient(window_, &b);
        return RECT{a.x, a.y, b.x, b.y};
    };
    const RECT before = rectOf(area);
    for (bool show : {true, false, true}) {
        SCOPED_TRACE(show);
        dlg_->ShowFocusBar(show);
        const RECT b = rectOf(bar), a = rectOf(area);
        EXPECT_EQ(TestDriver::state(bar).visible, show);
        EXPECT_EQ(a.left, show ? b.right + 4 : b.left);
        EXPECT_EQ(a.top, before.top);
        EXPECT_EQ(a.right, before.right);
        EXPECT_EQ(a.bottom, before.bottom);
    }
}

} // namespace
