// The live half of the hardware object over the scripted camera API: live
// start and stop as the camera API sees them, the live image of generated
// frames through the 8-bit table and the flips, the automatic levels on
// generated histograms, the views, the focus measure and the reactions to
// capability changes.
#include "Hardware.h"
#include "HardwareTestSupport.h"
#include "LiveSupport.h"
#include "Sharpen.h"

#include "common/Dib.h"
#include "registry/Registry.h"
#include "twain/Constants.h"

#include "base/Delay.h"
#include "../../platform/TestFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using livetest::AddFormat;
using livetest::AddFrame;
using livetest::AddValue;
using livetest::Mode;

// SetUp asserts this same number as the result of the library load, written there as a literal, so
// the two must change together. Calls() walks rows 0 to 86 to take its snapshot.
constexpr int kRows = 87;   // the rows the scripted camera API exports

// Overwrites four bytes of the first camera type summary at a byte offset, which must leave room
// for all four. Copying bytes works for any field without naming it and needs no aligned pointer.
// A live start reads the summary again, so a flag set before the start can be lost.
void SetSummaryFlag(CHardware& hw, size_t offset, uint32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&hw.Records().m_summaries[0]) + offset, &value, sizeof value);
}

// Links a hardware object and a forwarding source in both directions over a scripted camera API.
// The hardware object takes the source in its constructor, and the source gets the raw pointer
// back afterwards, so SetUp and TearDown have to make and break the link in opposite order.
class Live : public ::testing::Test {
protected:
    // The registry root is built from the folder's path, so folder_ must be declared before root_:
    // members are constructed in declaration order, whatever the order written here.
    Live() : folder_("live"), root_(folder_.path().string()) {}

    void SetUp() override {
        // Unloading first makes the load below start from nothing, whatever an earlier test in the
        // same process left loaded.
        camapi::UnloadCameraApiLibrary();
        ASSERT_EQ(camapi::LoadCameraApiLibrary(1, hwtest::Folder("camapi-scripted").c_str(), nullptr, false), 87);
        ASSERT_TRUE(script_.Bind());
        script_.Reset();
        hw_ = std::make_unique<CHardware>(&source_);
        // Until this assignment the source answers lookups from its own list only. From here on,
        // lookups try the hardware object's capabilities first and changes reach OnCapChanged.
        source_.hw = hw_.get();
        // One list entry with the scripted camera's identifier stands for the connected camera.
        // The list lives outside the fixture, so TearDown has to empty it again.
        CameraList().guids[0] = hwtest::kScriptedGuid;
        CameraList().count = 1;
        // The sensor has the size of the capture format in WithFormats, so normalised rectangles
        // scale by 0.408 and 0.3072. Tests that want easier numbers set a smaller sensor
        // themselves.
        hw_->Records().m_nSensorWidth = 4080;
        hw_->Records().m_nSensorHeight = 3072;
    }
    void TearDown() override {
        // Cut the back pointer before destroying the object. A lookup or change report during
        // destruction then stops at the source instead of entering a half-destroyed object.
        source_.hw = nullptr;
        hw_.reset();
        script_.Reset();
        CameraList() = HardwareCameraList{};
        camapi::UnloadCameraApiLibrary();
    }

    // A live format (mode 1, 1360 x 1024) and a capture format (mode 7,
    // 4080 x 3072).
    void WithFormats() {
        // AddFormat stores the addresses of these vector elements in the capability items. Both
        // vectors must therefore be filled before the calls and must not be resized or reassigned
        // while a hardware object still uses the formats.
        liveModes_ = {Mode(1, 1360, 1024)};
        captureModes_ = {Mode(7, 4080, 3072)};
        AddFormat(*hw_, ICAP_LIVE_FORMAT_ID, liveModes_, 0);
        AddFormat(*hw_, ICAP_CAPT_FORMAT_ID, captureModes_, 0);
    }
    // The value is put in quietly, so adding a capability runs no reaction. Its owner is source_,
    // so a later change made with notification does reach the hardware object.
    CTWAINCap* Value(uint32_t id, double value, uint32_t type = TWTY_UINT16) {
        return AddValue(*hw_, &source_, id, type, value);
    }
    // A snapshot of the call counts. A test takes one before and one after an action and compares
    // the differences, which leaves the calls of its own preparation out.
    std::array<int, kRows> Calls() {
        std::array<int, kRows> calls{};
        for (int row = 0; row < kRows; ++row) calls[size_t(row)] = script_.Calls(row);
        return calls;
    }

    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;
    hwtest::Script script_;
    livetest::ForwardingSource source_;
    std::vector<CMode> liveModes_;
    std::vector<CMode> captureModes_;
    // Declared last and so destroyed first: the source and the mode vectors that the object points
    // to are still alive if a test ends without TearDown having reset it.
    std::unique_ptr<CHardware> hw_;
};

// ---------------------------------------------------------------------------
// Live start and stop.

TEST_F(Live, WithoutALiveFormatNothingStarts) {
    // No format capability was added, so the start has no mode to run with. It must give up before
    // the first camera call, which is why the acquisition info is checked along with the grab.
    hw_->SetLiveMode(true);
    EXPECT_FALSE(hw_->Live().LiveState().m_bLive);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab), 0);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxGetAcquisitionInfo), 0);
}

// Each row sets the capabilities quietly, starts live, reads the parameters handed to the camera
// API and stops again. Zoom 1 takes the sensor window from the focus rectangle; zoom 0 and 2 take
// the full sensor.
TEST_F(Live, StartAndStopRecordsFullFrameAndZoom) {
    pfbase::ScopedDelayHook hook([](uint32_t) {});
    // Focus rectangles are in ten-thousandths of the sensor. In these rows left, top and bottom
    // come out as multiples of 4 and right as a multiple of 8. For example 9000 x 0.3072 = 2764.8
    // gives bottom 2764, while 7500 x 0.408 = 3060 gives right 3056. Orientation 2 means delivered
    // flipped vertically, 3 mirrored, 4 both.
    const struct {
        const char* what;
        double zoom;
        int32_t focus[4];
        double flipH, flipV;
        int orientation;
        double liveShading;
        double autoBright;
        int32_t bounds[4];
        int infoCalls, summaryCalls, exposureControlCalls;
        int32_t blackRef;
    } cases[] = {
        {"full frame", 0, {2500, 2500, 7500, 7500}, 0, 0, 1, 0, 0, {0, 0, 4080, 3072}, 1, 1, 0, 0},
        {"full frame, live shading", 2, {0, 0, 10000, 10000}, 1, 1, 1, 1, 1, {0, 0, 4080, 3072}, 1, 1, 0, 1},
        // Mirrored vertically ({2500, 2500, 7500, 7500} stays); right 3060
        // down to a multiple of 8.
        {"zoom, no flips", 1, {2500, 2500, 7500, 7500}, 0, 0, 1, 0, 0, {1020, 768, 3056, 2304}, 0, 0, 0, 0},
        // Vertical: {1000, 8000} -> top 307 -> 304, bottom 2457 -> 2456;
        // horizontal flip: {5000, 9000} -> 2040, 3672.
        {"zoom, horizontal flip", 1, {1000, 2000, 5000, 9000}, 1, 0, 1, 0, 0, {2040, 304, 3672, 2456}, 0, 0, 0, 0},
        // The frame came flipped vertically: a vertical flip asked for
        // cancels it, so the frame is mirrored; automatic exposure is set
        // up for the zoom area.
        {"zoom, delivered flipped", 1, {1000, 2000, 5000, 9000}, 0, 1, 2, 0, 1, {408, 304, 2040, 2456}, 0, 0, 1, 0},
        // Delivered mirrored: the horizontal flip asked for cancels it; the
        // vertical one keeps the frame as it is.
        {"zoom, delivered mirrored", 1, {1000, 2000, 5000, 9000}, 1, 1, 3, 0, 0, {408, 612, 2040, 2764}, 0, 0, 0, 0},
        // Delivered both ways with both flips asked: the frame is mirrored
        // vertically only.
        {"zoom, both flips", 1, {1000, 2000, 5000, 9000}, 1, 1, 4, 0, 0, {408, 304, 2040, 2456}, 0, 0, 0, 0},
    };
    WithFormats();
    CTWAINCap* zoom = Value(CAP_ZOOM_FOCUS, 0);
    CTWAINCap* focus = AddFrame(*hw_, &source_, ICAP_FOCUS_RECT, 0, 0, 10000, 10000);
    CTWAINCap* flipH = Value(ICAP_FLIP_HORIZONTAL, 0, TWTY_BOOL);
    CTWAINCap* flipV = Value(ICAP_FLIP_VERTICAL, 0, TWTY_BOOL);
    CTWAINCap* shading = Value(ICAP_LIVE_SHADING, 0, TWTY_BOOL);
    CTWAINCap* autoBright = Value(ICAP_AUTOBRIGHT, 0, TWTY_BOOL);
    // With a valid black reference at hand, buseblackref depends on live shading alone, so the
    // second row expects 1 and the others 0.
    hw_->Records().m_bBlackRefValid = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counters start at zero for every row, which lets the expected calls be written as
        // plain totals of one start.
        script_.Reset();
        // Silenced so that preparing a row does not run the change reactions. Some of them restart
        // live, which would add camera calls to the counts.
        for (CTWAINCap* cap : {zoom, flipH, flipV, shading, autoBright}) cap->SetNotify(false);
        zoom->SetValue(c.zoom, CAPITEM_CURRENT, false, nullptr, false);
        focus->SetFrame(c.focus[0], c.focus[1], c.focus[2], c.focus[3], CAPITEM_CURRENT, nullptr, false);
        flipH->SetValue(c.flipH, CAPITEM_CURRENT, false, nullptr, false);
        flipV->SetValue(c.flipV, CAPITEM_CURRENT, false, nullptr, false);
        shading->SetValue(c.liveShading, CAPITEM_CURRENT, false, nullptr, false);
        autoBright->SetValue(c.autoBright, CAPITEM_CURRENT, false, nullptr, false);
        // Set before the start, because the zoom window is worked out from it together with the
        // two flip capabilities.
        hw_->Live().LiveState().m_nFinalOrientation = c.orientation;

        hw_->SetLiveMode(true);
        EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
        // A reference into the live state, not a copy: it shows what the start filled in only as
        // long as live is running. The stop further down clears fields in the same structure.
        const UcxAcquisParams& p = hw_->Live().LiveState().m_liveParams;
        EXPECT_EQ(p.Version, UCX_TAG_300V);
        EXPECT_EQ(p.Bytes, sizeof(UcxAcquisParams));
        EXPECT_EQ(p.mode, 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.rcsensorBounds[i], c.bounds[i]) << i;
        EXPECT_EQ(p.ccdtransferCode, 219);
        EXPECT_EQ(p.complProc, &CHardware::ImgFinalProc);
        // The callback gets the object back through this address, so the hardware object has to
        // stay where it is while live runs.
        EXPECT_EQ(p.completionUser, reinterpret_cast<uintptr_t>(hw_.get()));
        EXPECT_EQ(p.buseblackref, c.blackRef);
        EXPECT_EQ(p.busewhiteref, 0);
        EXPECT_EQ(p.bwhitebalance, 1);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab), 1);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxGetAcquisitionInfo), c.infoCalls);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxGetCameraTypeSummary), c.summaryCalls);
        // Automatic exposure is set up by the start only in the zoomed row that has it on. The
        // full-frame row with it on expects no call.
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxActivateExposureControl), c.exposureControlCalls);
        // The live size is the window's area at 3 bytes a pixel. The first zoom row has 2036 x
        // 1536 pixels, which makes 9381888 bytes.
        if (c.zoom == 1) {
            EXPECT_EQ(hw_->Live().LiveState().m_nLiveSize,
                      uint32_t((c.bounds[2] - c.bounds[0]) * (c.bounds[3] - c.bounds[1]) * 3));
        } else {
            // The scripted camera API runs live as run mode 1 here.
            EXPECT_EQ(p.runas, 1);
            EXPECT_EQ(p.correctColors, hw_->GetColorMatrixPreset());
            EXPECT_EQ(p.ciCode, 2);
        }
        // Starting again changes nothing.
        hw_->SetLiveMode(true);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab), 1);

        hw_->SetLiveMode(false);
        EXPECT_FALSE(hw_->Live().LiveState().m_bLive);
        // Stopping clears the parameters as well as the live flag, and the data pointer must go
        // too, since no frame stands behind it once the run has ended.
        EXPECT_EQ(hw_->Live().LiveState().m_liveParams.ccdtransferCode, 0);
        EXPECT_EQ(hw_->Live().LiveState().m_pLiveData, nullptr);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition), 1);
        EXPECT_FALSE(script_.LiveRunning());
        // A second stop must not reach the camera: the count of aborts stays at 1.
        hw_->SetLiveMode(false);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition), 1);
    }
}

TEST_F(Live, TheSummaryChoosesRunMode5AndAutomaticProcessingItsCallback) {
    pfbase::ScopedDelayHook hook([](uint32_t) {});
    WithFormats();
    // The flag has to be set before the start, because the callback is chosen while the parameters
    // are filled in. Without it the same start uses ImgFinalProc.
    hw_->Live().LiveState().m_bAutoProcessing = true;
    hw_->SetLiveMode(true);
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.complProc, &CHardware::ImgAutoProc);
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.runas, 1);   // the scripted summary has no run-mode flag
    hw_->SetLiveMode(false);
}

// ---------------------------------------------------------------------------
// The live image of generated frames.

// The frame the camera API would deliver: `width` x `height` pixels, rows of
// their own padded row bytes, every byte a function of its position.
struct Frame {
    // The row length in bytes is kept apart from the width because the rows are padded: 22 pixels
    // take 66 bytes but a row has 68.
    int width, height, rowBytes;
    std::vector<uint8_t> bytes;
    // Rounds each row up to a multiple of 4 bytes, so 13 pixels give 39 and then 40 bytes. The
    // padding stays 0, and code that takes width x 3 as the row length reads shifted rows and
    // fails the comparison.
    Frame(int w, int h) : width(w), height(h), rowBytes((w * 3 + 3) & ~3), bytes(size_t(rowBytes) * size_t(h), 0) {
        // Here x counts bytes, not pixels. A step of one byte adds 7 and a step of one row adds
        // 13, modulo 256, so an image that is off by one sample or one row does not match.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) bytes[size_t(y) * rowBytes + size_t(x)] = uint8_t(x * 7 + y * 13 + 1);
    }
};

// Puts a frame into the live state as the newest delivered one. The state only borrows the bytes,
// so the frame must live until the last image is made from it, and the pointer must be replaced or
// cleared before the state is used again. The lock keeps pointer, size and orientation consistent
// for a reader.
void Publish(CHardware& hw, const Frame& f, int orientation) {
    pfbase::CriticalSection::Guard guard(hw.Live().LiveImageLock());
    hw.Live().LiveState().m_pLiveData = f.bytes.data();
    hw.Live().LiveState().m_nLiveWidth = f.width;
    hw.Live().LiveState().m_nLiveHeight = f.height;
    hw.Live().LiveState().m_nLiveRowBytes = f.rowBytes;
    // The size counts the row padding: a 22 x 9 frame has 9 rows of 68 bytes, 612 in all.
    hw.Live().LiveState().m_nLiveSize = uint32_t(f.bytes.size());
    hw.Live().LiveState().m_nFinalOrientation = orientation;
}

// The bitmap pixel (x, y) of the memory rows, from the frame by an
// independent route: unflip the coordinates, look up the frame.
std::array<uint8_t, 3> ExpectedPixel(const Frame& f, const std::vector<uint8_t>& lut, int width, int height, int x,
                                     int y, bool mirror, bool flip, bool gray) {
    // The mirror is taken over the display width, not the frame width. With a display of 20 and a
    // frame of 13 columns, x = 7 reads column 12 and x = 0 to 6 fall outside, so the black part
    // moves to the left.
    const int sx = mirror ? width - 1 - x : x;
    const int sy = flip ? height - 1 - y : y;
    // Black is returned directly and not looked up. The test's table turns 0 into 255, so sending
    // missing pixels through it would make them white.
    if (sx >= f.width || sy >= f.height) return {0, 0, 0};
    const uint8_t* p = &f.bytes[size_t(sy) * f.rowBytes + size_t(sx) * 3];
    if (gray) {
        // The weights add up to 256, so three equal samples keep their value. The table is applied
        // before the weighting and the division truncates, so doing it the other way round gives
        // different greys.
        const uint8_t g = uint8_t((77 * lut[p[2]] + 151 * lut[p[1]] + 28 * lut[p[0]]) / 256);
        return {g, g, g};
    }
    return {lut[p[0]], lut[p[1]], lut[p[2]]};
}

// Publishes generated frames straight into the live state, with no camera run behind them, and
// compares each bitmap pixel with ExpectedPixel. The rows cover both colour modes, several
// delivered orientations and a frame smaller than the display.
TEST_F(Live, TheLiveImageIsTheFrameThroughTheTableAndTheFlips) {
    const struct {
        const char* what;
        int frameWidth, frameHeight;   // delivered
        double pixelType;
        double flipH, flipV;
        int orientation;
    } cases[] = {
        {"colour as delivered", 22, 9, TWPT_RGB, 0, 0, 1},
        {"grey", 22, 9, TWPT_GRAY, 0, 0, 1},
        {"flipped vertically, asked both", 22, 9, TWPT_RGB, 1, 1, 2},
        {"mirrored and flipped delivered", 22, 9, TWPT_GRAY, 0, 0, 4},
        {"horizontal asked", 22, 9, TWPT_RGB, 1, 0, 3},
        // A frame smaller than the display: only what was delivered is
        // read, the rest stays black.
        {"smaller frame", 13, 5, TWPT_RGB, 0, 0, 1},
        {"smaller frame, mirrored", 13, 5, TWPT_GRAY, 1, 1, 1},
    };
    std::vector<CMode> live = {Mode(1, 22, 9)};
    AddFormat(*hw_, ICAP_LIVE_FORMAT_ID, live, 0);
    CTWAINCap* pixelType = Value(ICAP_PIXELTYPE, TWPT_RGB);
    CTWAINCap* flipH = Value(ICAP_FLIP_HORIZONTAL, 0, TWTY_BOOL);
    CTWAINCap* flipV = Value(ICAP_FLIP_VERTICAL, 0, TWTY_BOOL);
    // A falling table from 255 at 0 down to 64 at 255. It is neither the identity nor ever 0, so a
    // skipped lookup shows up and a black pixel can only be one that no frame data reached.
    for (size_t i = 0; i < 256; ++i) hw_->Live().LiveState().m_lut8[i] = uint8_t(255 - (i * 3) / 4);
    const std::vector<uint8_t> lut(hw_->Live().LiveState().m_lut8.begin(), hw_->Live().LiveState().m_lut8.begin() + 256);
    // A marker in the working histogram. It has to turn up in m_histogram after an image has been
    // made, which the end of each row checks.
    hw_->Live().LiveState().m_histWork[0][17] = 4;
    // Set by hand instead of through SetLiveMode, so no scripted run delivers frames of its own
    // over the published ones.
    hw_->Live().LiveState().m_bLive = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pixelType->SetValue(c.pixelType, CAPITEM_CURRENT, false, nullptr, false);
        flipH->SetValue(c.flipH, CAPITEM_CURRENT, false, nullptr, false);
        flipV->SetValue(c.flipV, CAPITEM_CURRENT, false, nullptr, false);
        const Frame frame(c.frameWidth, c.frameHeight);
        Publish(*hw_, frame, c.orientation);
        TW_IMAGEINFO info{};
        pfbase::GlobalHandle bitmap = hw_->GetLiveImage(&info);
        ASSERT_NE(bitmap, nullptr);
        // The width is taken down to a multiple of 4.
        const int width = 20, height = 9;
        EXPECT_EQ(info.ImageWidth, width);
        EXPECT_EQ(info.ImageLength, height);
        // Both resolutions carry the width in pixels; the vertical one does not carry the height.
        EXPECT_EQ(info.XResolution.Whole, width);
        EXPECT_EQ(info.YResolution.Whole, width);
        EXPECT_EQ(info.SamplesPerPixel, 3);
        EXPECT_EQ(info.BitsPerPixel, 24);
        // Grey images are also reported as 24-bit RGB, because the grey value is written to all
        // three samples.
        EXPECT_EQ(info.PixelType, TWPT_RGB);
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(bitmap));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biWidth, width);
        EXPECT_EQ(header->biHeight, height);
        EXPECT_EQ(header->biBitCount, 24);
        // A frame delivered mirrored needs mirroring exactly when no flip was asked for. With
        // orientation 3 and the horizontal flip on, the two cancel and the columns stay as
        // delivered.
        const bool horizontal = (c.orientation == 3 || c.orientation == 4) ? c.flipH == 0 : c.flipH != 0;
        const bool vertical = (c.orientation == 2 || c.orientation == 4) ? c.flipV == 0 : c.flipV != 0;
        const uint8_t* bits = DIBBitsPointer(header);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The vertical sense is inverted because a bitmap with positive height stores its
                // bottom row first. An upright 9-row frame therefore has its row 8 in memory row
                // 0.
                const auto e = ExpectedPixel(frame, lut, width, height, x, y, horizontal, !vertical,
                                             c.pixelType == TWPT_GRAY);
                // With 20 pixels a row is 60 bytes, already a multiple of 4, so the bitmap rows
                // need no padding and width x 3 is the true row length.
                const uint8_t* p = bits + size_t(y) * width * 3 + size_t(x) * 3;
                if (p[0] != e[0] || p[1] != e[1] || p[2] != e[2]) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        pfbase::GlobalUnlock(bitmap);
        pfbase::GlobalFree(bitmap);
        EXPECT_EQ(hw_->Live().LiveState().m_histogram[0][17], 4u);   // published with the image
    }
    {
        // The state must not go on pointing at the bytes of a frame, which belong to the frame
        // object. The pointer is cleared under the lock that guards it.
        pfbase::CriticalSection::Guard guard(hw_->Live().LiveImageLock());
        hw_->Live().LiveState().m_pLiveData = nullptr;
    }
    hw_->Live().LiveState().m_bLive = false;
    // Once live is off there is no bitmap at all, unlike live without a frame, which gives a black
    // one. The info pointer may be null.
    EXPECT_EQ(hw_->GetLiveImage(nullptr), nullptr);
}

TEST_F(Live, WithoutAFrameTheLiveImageIsBlackAndSharpeningFollowsTheSharpenedBitmap) {
    std::vector<CMode> live = {Mode(1, 16, 6)};
    AddFormat(*hw_, ICAP_LIVE_FORMAT_ID, live, 0);
    // Live is on but no frame has been published, so the data pointer is still null and the bitmap
    // must come out at full format size with zero bytes.
    hw_->Live().LiveState().m_bLive = true;
    pfbase::GlobalHandle black = hw_->GetLiveImage(nullptr);
    ASSERT_NE(black, nullptr);
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(black));
    const uint8_t* bits = DIBBitsPointer(header);
    EXPECT_TRUE(std::all_of(bits, bits + 16 * 3 * 6, [](uint8_t b) { return b == 0; }));
    pfbase::GlobalUnlock(black);
    pfbase::GlobalFree(black);

    // With live sharpening the bitmap is the unsharpened one through the
    // filter at level value - 1.
    for (size_t i = 0; i < 256; ++i) hw_->Live().LiveState().m_lut8[i] = uint8_t(i);
    const Frame frame(16, 6);
    Publish(*hw_, frame, 2);
    // Made before the sharpening capabilities exist, so it is the unsharpened image. The second
    // bitmap comes from the same frame and table, which leaves the filter as the only difference.
    pfbase::GlobalHandle plain = hw_->GetLiveImage(nullptr);
    CTWAINCap* sharpen = Value(ICAP_SHARPEN2, 3);
    Value(ICAP_LIVE_SHARPENING, 1, TWTY_BOOL);
    pfbase::GlobalHandle sharp = hw_->GetLiveImage(nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(sharp, nullptr);
    auto* p = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(plain));
    auto* s = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(sharp));
    // A copy, because the filter changes the buffer in place. 16 pixels take 48 bytes a row, so 6
    // rows are 288 bytes with no padding.
    std::vector<uint8_t> expected(DIBBitsPointer(p), DIBBitsPointer(p) + 16 * 3 * 6);
    SharpenImage8(16, 6, expected.data(), 48, nullptr, nullptr, int(sharpen->GetCurrentValue()) - 1);
    EXPECT_EQ(std::memcmp(expected.data(), DIBBitsPointer(s), expected.size()), 0);
    pfbase::GlobalUnlock(plain);
    pfbase::GlobalUnlock(sharp);
    pfbase::GlobalFree(plain);
    pfbase::GlobalFree(sharp);
    // The frame is a local object and ends with this test, while the live state lasts until
    // TearDown, so the borrowed pointer is cleared here.
    pfbase::CriticalSection::Guard guard(hw_->Live().LiveImageLock());
    hw_->Live().LiveState().m_pLiveData = nullptr;
}

// The bitmap would need 14.7 billion bytes, more than 32 bits can hold. The size must be noticed
// as too large and not wrap round to a small block that is then overrun.
TEST_F(Live, ALiveImageTooLargeForMemoryIsReportedAndNull) {
    // 70000 x 70000 x 3 bytes do not fit a bitmap block.
    std::vector<CMode> live = {Mode(1, 70000, 70000)};
    AddFormat(*hw_, ICAP_LIVE_FORMAT_ID, live, 0);
    // Added to the source's own list and not to the hardware object's. The error report finds it
    // through LookUpCap, which falls back to that list.
    CTWAINCap* error = CTWAINCap::CreateOneValue(CAP_ERROR_INFO, TWTY_UINT16, 0, nullptr, false, CAPACCESS_RESTRICT);
    error->SetValue(0, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
    source_.caps.Add(error);
    hw_->Live().LiveState().m_bLive = true;
    EXPECT_EQ(hw_->GetLiveImage(nullptr), nullptr);
    EXPECT_EQ(error->GetCurrentValue(), 301);
    hw_->Live().LiveState().m_bLive = false;
}

// ---------------------------------------------------------------------------
// Automatic levels.

TEST_F(Live, AutomaticLevelsOnGeneratedHistograms) {
    // Each case gives one histogram, the three levels before and after the run, and the count of
    // new images. An adjustment uses the count up; a run that declines leaves it as it was.
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint32_t>> bins;   // (first bin, count) for bins first.. as listed
        bool even;                                    // 100 in every bin instead
        int newImages;
        double highlight, shadow, gamma;              // current before
        double expHighlight, expShadow, expGamma;     // after
        int expNewImages;
    };
    // Even: t = 25, low 1, high 254, L 0: highlight target 255, shadow 0,
    // median 128, gamma 10^(1.2 x 128 / 254.001 - 0.6) = 1.011.
    // One bin 40 of 1000: t 1, low 41, high 39, L 20: highlight max(28,
    // 46.8) = 46.8; shadow 18; median 41: gamma 10^(1.2 x 21 / 19.001 - 0.6)
    // = 5.3234.
    const double darkGamma = std::pow(10.0, 1.2 * 21 / 19.001 - 0.6);
    // The first two rows have the same targets but different distances from them. Highlight 251
    // stays although the target is 255, and shadow 3 stays although it is 0, while 200 and 20 are
    // moved all the way. Gamma 1.0 is close enough to 1.011 to stay, but 2.0 is not. Three new
    // images are enough to act, two are not.
    const Case cases[] = {
        {"even, gamma in its dead band", {}, true, 3, 200, 3, 1.0, 255, 3, 1.0, 0},
        {"even, far off", {}, true, 5, 251, 20, 2.0, 251, 0, std::pow(10.0, 1.2 * 128 / 254.001 - 0.6), 0},
        {"one dark bin", {{40, 1000}}, false, 3, 255, 0, 1.0, 46.8, 18, darkGamma, 0},
        {"two new images only", {{40, 1000}}, false, 2, 255, 0, 1.0, 255, 0, 1.0, 2},
    };
    CTWAINCap* highlight = Value(ICAP_HIGHLIGHT, 255, TWTY_FIX32);
    CTWAINCap* shadow = Value(ICAP_SHADOW, 0, TWTY_FIX32);
    CTWAINCap* gamma = Value(ICAP_GAMMA, 1, TWTY_FIX32);
    Value(ICAP_AUTO_HIGHLIGHT, 1, TWTY_BOOL);
    Value(ICAP_AUTO_SHADOW, 1, TWTY_BOOL);
    Value(ICAP_AUTO_GAMMA, 1, TWTY_BOOL);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Quiet while the starting values go in, then loud again, so the levels set by
        // ApplyAutomaticLevels raise change reports as they do in real use.
        for (CTWAINCap* cap : {highlight, shadow, gamma}) cap->SetNotify(false);
        highlight->SetValue(c.highlight, CAPITEM_CURRENT, false, nullptr, false);
        shadow->SetValue(c.shadow, CAPITEM_CURRENT, false, nullptr, false);
        gamma->SetValue(c.gamma, CAPITEM_CURRENT, false, nullptr, false);
        for (CTWAINCap* cap : {highlight, shadow, gamma}) cap->SetNotify(true);
        // The histogram arrays outlast a row of the table, so each is emptied before the first one
        // gets this row's bins.
        for (auto& h : hw_->Live().LiveState().m_histogram) h.fill(0);
        for (int i = 0; i < 256; ++i) hw_->Live().LiveState().m_histogram[0][size_t(i)] = c.even ? 100 : 0;
        for (auto [bin, count] : c.bins) hw_->Live().LiveState().m_histogram[0][size_t(bin)] = count;
        hw_->Live().LiveState().m_histogram[0][300] = 1000000;   // beyond the first 256 bins: not counted
        hw_->Live().LiveState().m_nNewImages = c.newImages;
        // Reads the published histogram and the count of new images, so both must be in place
        // before this call.
        hw_->ApplyAutomaticLevels();
        EXPECT_NEAR(highlight->GetCurrentValue(), c.expHighlight, 1e-3);
        EXPECT_NEAR(shadow->GetCurrentValue(), c.expShadow, 1e-3);
        EXPECT_NEAR(gamma->GetCurrentValue(), c.expGamma, 1e-3);
        EXPECT_EQ(hw_->Live().LiveState().m_nNewImages, c.expNewImages);
    }
}

// ---------------------------------------------------------------------------
// Views.

TEST_F(Live, ImageSizesOfTheViews) {
    WithFormats();
    CTWAINCap* zoom = Value(CAP_ZOOM_FOCUS, 0);
    const int32_t window[4] = {1020, 768, 3056, 2304};
    // The window is written straight into the live parameters. View 1 reads it from there, so no
    // live run is needed to test the sizes.
    std::memcpy(hw_->Live().LiveState().m_liveParams.rcsensorBounds, window, sizeof window);
    // View 0 is the live format and view 2 the capture format, whatever the zoom. View 1 switches:
    // at zoom 1 and 3 it has the window's size, 3056 - 1020 = 2036 by 2304 - 768 = 1536, and at 0
    // and 2 the live format's. Other views have no size.
    const struct {
        int view;
        double zoom;
        int32_t cx, cy;
    } cases[] = {
        {0, 0, 1360, 1024}, {0, 1, 1360, 1024}, {1, 0, 1360, 1024}, {1, 2, 1360, 1024},
        {1, 1, 2036, 1536}, {1, 3, 2036, 1536}, {2, 1, 4080, 3072}, {3, 0, 0, 0},
        {-1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view << " zoom " << c.zoom);
        zoom->SetValue(c.zoom, CAPITEM_CURRENT, false, nullptr, false);
        const pfui::SIZE size = hw_->GetImageSize(c.view);
        EXPECT_EQ(size.cx, c.cx);
        EXPECT_EQ(size.cy, c.cy);
    }
}

// Scales a rectangle from one view's size to another's and then mirrors it within the target view.
// View 3 is the normalised one with 10000 units each way, although GetImageSize gives it no size.
TEST_F(Live, TransformRectBetweenTheViews) {
    WithFormats();
    // At zoom 2 view 1 has the size of the live format, so the expected values can be worked out
    // from 1360 x 1024.
    Value(CAP_ZOOM_FOCUS, 2);
    // Mirroring swaps the two edges so that left stays below right. Left 340 and right 1058 in a
    // width of 1360 become 1360 - 1058 = 302 and 1360 - 340 = 1020. In the last row 1360 -
    // INT32_MIN does not fit an int32, so the edge stops at INT32_MAX.
    const struct {
        pfui::RECT from;
        int fromView, toView;
        bool mirrorV, mirrorH;
        pfui::RECT to;
    } cases[] = {
        {{0, 0, 10000, 10000}, 3, 1, true, true, {0, 0, 1360, 1024}},
        {{0, 0, 10000, 10000}, 3, 0, false, false, {0, 0, 1360, 1024}},
        // 2500 x 0.136 = 340, 1000 x 0.1024 = 102.4 -> 102, 7777 x 0.136 =
        // 1057.672 -> 1058, 5000 x 0.1024 = 512.
        {{2500, 1000, 7777, 5000}, 3, 1, false, false, {340, 102, 1058, 512}},
        {{2500, 1000, 7777, 5000}, 3, 1, true, false, {340, 512, 1058, 922}},
        {{2500, 1000, 7777, 5000}, 3, 1, false, true, {302, 102, 1020, 512}},
        // Live format to capture format: three times; back to normalised.
        {{10, 20, 30, 40}, 0, 2, false, false, {30, 60, 90, 120}},
        {{340, 256, 1360, 1024}, 1, 3, false, false, {2500, 2500, 10000, 10000}},
        {{340, 256, 1360, 1024}, 1, 3, true, true, {0, 0, 7500, 7500}},
        // A view without size maps everything to 0 (and a mirror to the
        // target's edge).
        {{100, 100, 200, 200}, 5, 1, false, false, {0, 0, 0, 0}},
        {{100, 100, 200, 200}, 1, 5, false, true, {0, 0, 0, 0}},
        // A rectangle over the whole int32 range mirrors without overflow.
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 1, 1, true, true,
         {1360 - INT32_MAX, 1024 - INT32_MAX, INT32_MAX, INT32_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromView << " -> " << c.toView << " " << c.mirrorV << c.mirrorH);
        const pfui::RECT r = hw_->TransformRect(c.from, c.fromView, c.toView, c.mirrorV, c.mirrorH);
        EXPECT_EQ(r.left, c.to.left);
        EXPECT_EQ(r.top, c.to.top);
        EXPECT_EQ(r.right, c.to.right);
        EXPECT_EQ(r.bottom, c.to.bottom);
    }
    // View 1 follows the zoom window while CAP_ZOOM_FOCUS is 1.
    hw_->Records().m_caps.Find(CAP_ZOOM_FOCUS)->SetValue(1, CAPITEM_CURRENT, false, nullptr, false);
    // The window is 2000 x 1000, so half the normalised range gives 1000 and 500. Only its size
    // counts: its origin of 1000, 1000 is not added to the result.
    const int32_t window[4] = {1000, 1000, 3000, 2000};
    std::memcpy(hw_->Live().LiveState().m_liveParams.rcsensorBounds, window, sizeof window);
    const pfui::RECT r = hw_->TransformRect(pfui::RECT{0, 0, 5000, 5000}, 3, 1, false, false);
    EXPECT_EQ(r.right, 1000);
    EXPECT_EQ(r.bottom, 500);
}

// A change of live format has to carry the resolution entries and the live pixel size along, and
// it takes the zoom back. The rows run on one object, so the second starts from what the first
// left.
TEST_F(Live, UpdateLiveFormatFollowsTheLiveMode) {
    // Mode 1 (kind one) and mode 3, each with its resolution entry.
    std::vector<CMode> modes = {Mode(1, 1360, 1024), Mode(3, 680, 512)};
    // The three lists share one mode vector, so an entry of either resolution list leads to the
    // same mode object as the format entry with the same index.
    CTWAINCap* format = AddFormat(*hw_, ICAP_LIVE_FORMAT_ID, modes, 0);
    CTWAINCap* xres = AddFormat(*hw_, ICAP_LIVE_XRESOLUTION, modes, 0);
    CTWAINCap* yres = AddFormat(*hw_, ICAP_LIVE_YRESOLUTION, modes, 0);
    // The sensor equals mode 1, which makes mode 1 one pixel to one. Mode 3 has half the columns
    // and rows, so its pixels are twice as large: 6.45 becomes 12.9 both ways.
    hw_->Records().m_nSensorWidth = 1360;
    hw_->Records().m_nSensorHeight = 1024;
    hw_->Records().m_dPixelWidth = 6.45;
    hw_->Records().m_dPixelHeight = 6.45;
    CTWAINCap* pixelWidth = Value(CAP_LIVE_PIXELSIZE_WIDTH, 0, TWTY_FIX32);
    CTWAINCap* pixelHeight = Value(CAP_LIVE_PIXELSIZE_HEIGHT, 0, TWTY_FIX32);
    // Both zoom capabilities start switched on, so the zeros expected after the first row are a
    // real change.
    CTWAINCap* useZoom = Value(CAP_USE_ZOOM_FOCUS, 1, TWTY_BOOL);
    CTWAINCap* zoom = Value(CAP_ZOOM_FOCUS, 1);
    // Going back to mode 1 makes the zoom choice a saved setting again but does not switch it on:
    // the value stays 0 in the second row.
    const struct {
        int entry;
        int resolutionIndex;
        double pixel;
        bool useZoomSaved;
        double useZoomAfter, zoomAfter;
    } cases[] = {
        {1, 1, 12.9, false, 0, 0},   // 1360 x 6.45 / 680; zoom is not for this mode
        {0, 0, 6.45, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Silenced so that choosing the entry does not run the reaction. The test calls
        // UpdateLiveFormat itself and checks what it returns.
        format->SetNotify(false);
        format->SetCurrentIndex(c.entry, CAPITEM_CURRENT);
        EXPECT_TRUE(hw_->UpdateLiveFormat(format));
        EXPECT_EQ(xres->GetCurrentIndex(), c.resolutionIndex);
        EXPECT_EQ(yres->GetCurrentIndex(), c.resolutionIndex);
        EXPECT_NEAR(pixelWidth->GetCurrentValue(), c.pixel, 1e-4);
        EXPECT_NEAR(pixelHeight->GetCurrentValue(), c.pixel, 1e-4);
        EXPECT_EQ(useZoom->IsSaved(), c.useZoomSaved);
        EXPECT_FALSE(zoom->IsSaved());
        EXPECT_EQ(useZoom->GetCurrentValue(), c.useZoomAfter);
        EXPECT_EQ(zoom->GetCurrentValue(), c.zoomAfter);
        // Leaving the zoom restarts live; the live callback reads the live
        // format, so it stops before the format changes again.
        hw_->SetLiveMode(false);
    }
}

// ---------------------------------------------------------------------------
// Focus measure.

// Feeds `rows` copies of `row` and evaluates.
uint32_t Measure(CFindFocus& f, const std::vector<uint32_t>& row, int rows) {
    // The finder is taken by reference and keeps its running measure, so calling this twice on one
    // finder continues from the first result. A row must have its columns set before AccumulateRow
    // folds it in, and Evaluate finishes the image.
    for (int r = 0; r < rows; ++r) {
        for (size_t x = 0; x < row.size(); ++x) f.SetValue(int(x), row[x]);
        f.AccumulateRow();
    }
    return f.Evaluate();
}

TEST(FocusMeasure, UniformEdgeAndNarrowImages) {
    // A step from 0 to 90 at column 10 of 20: the smoothed columns 6 to 14
    // rise by 10 each, 90 per row; the mean of the smoothed row is 45, so
    // two rows give trunc(180 / 45 + 0.5) = 4.
    std::vector<uint32_t> edge(20, 0);
    // Smoothing averages 9 columns, 4 on either side. Column 5 sees only zeros, column 6 takes in
    // one 90 and becomes 10, and column 14 is the first to reach 90. That is nine steps of 10 in a
    // row.
    for (size_t x = 10; x < 20; ++x) edge[x] = 90;
    const struct {
        const char* what;
        int width;
        std::vector<uint32_t> row;
        int rows;
        uint32_t measure;
    } cases[] = {
        {"uniform", 20, std::vector<uint32_t>(20, 77), 3, 0},
        {"edge", 20, edge, 2, 4},
        {"edge, one row", 20, edge, 1, 2},
        // Fewer than 2 x 4 + 1 columns: nothing is smoothed.
        {"narrow", 8, {0, 0, 0, 0, 90, 90, 90, 90}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFindFocus f;
        f.SetWidth(c.width);
        EXPECT_EQ(Measure(f, c.row, c.rows), c.measure);
        EXPECT_EQ(f.Max(), c.measure);
        EXPECT_EQ(f.Reference(), c.measure);   // the first image centres the indicator
        // Evaluate ends the image by setting the row count back to 0, while the measure and the
        // reference stay for the next one.
        EXPECT_EQ(f.Rows(), 0);
    }
    // The measure runs on: the next edge image adds 180 to 4 before the
    // division (184 / 45 -> 4); a black image keeps it unnormalised.
    CFindFocus f;
    f.SetWidth(20);
    Measure(f, edge, 2);
    EXPECT_EQ(Measure(f, edge, 2), 4u);
    EXPECT_EQ(Measure(f, std::vector<uint32_t>(20, 0), 2), 4u);
    // Without buffers rows only count.
    f.Reset();
    // Reset drops the column buffers but not the measure. A refused value is reported by the
    // return value, and the last line still gets 4 from Evaluate.
    EXPECT_FALSE(f.SetValue(0, 5));
    f.AccumulateRow();
    EXPECT_EQ(f.Rows(), 1);
    EXPECT_EQ(f.Evaluate(), 4u);
}

TEST(FocusMeasure, IndicatorPositions) {
    // The reference sits in the middle of the range, so the position is low + measure x (high -
    // low) / (2 x reference): 15 against 10 over 0 to 100 gives 75. Without a reference the
    // position is the low end, which also avoids dividing by zero. The large measure times 100
    // overflows 32 bits, so the product needs a wider type.
    const struct {
        const char* what;
        uint32_t reference, measure, low, high;
        uint32_t position, referenceAfter;
    } cases[] = {
        {"no reference", 0, 10, 0, 100, 0, 0},
        {"at the reference", 10, 10, 0, 100, 50, 10},
        {"one and a half", 10, 15, 0, 100, 75, 10},
        {"just inside", 10, 19, 0, 100, 95, 10},
        // 100 > 100 - 2: the measure becomes the reference, the bar the middle.
        {"doubled", 10, 20, 0, 100, 50, 20},
        {"offset range", 10, 10, 100, 300, 200, 10},
        {"large measure", 1, 4000000000u, 0, 100, 50, 4000000000u},
        {"empty range", 10, 10, 40, 40, 40, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFindFocus f;
        f.SetReference(c.reference);
        f.SetMeasure(c.measure);
        EXPECT_EQ(f.GetIndicatorPos(c.measure, c.low, c.high), c.position);
        // Asking for a position can change the finder: when the bar gets within 2 of the top, the
        // measure becomes the new reference.
        EXPECT_EQ(f.Reference(), c.referenceAfter);
    }
}

// A 24-bit bitmap of `width` x `height` whose blue sample is `blue(x, y)`
// (y counted in memory rows).
template <class F>
pfbase::GlobalHandle Bitmap(int width, int height, F blue) {
    // The caller owns the returned handle and frees it. Only blue is written, which is enough
    // because the expected rows below are built as three times the blue sample.
    pfbase::GlobalHandle h = AllocateDIB(pfui::SIZE{width, height}, 24, 0);
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(h));
    uint8_t* bits = DIBBitsPointer(header);
    // Rows are addressed by the padded row length, so widths that are not a multiple of 4 work
    // too.
    const uint32_t stride = DIBBytesPerLine(uint32_t(width), 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bits[size_t(y) * stride + size_t(x) * 3] = uint8_t(blue(x, y));
    pfbase::GlobalUnlock(h);
    return h;
}

// Compares MeasureFocus with a second finder that is fed by hand the rows and columns the bitmap
// scan should cover.
TEST_F(Live, MeasureFocusOverTheBitmap) {
    CTWAINCap* find = Value(CAP_FIND_FOCUS, 0, TWTY_BOOL);
    Value(CAP_USE_ZOOM_FOCUS, 0, TWTY_BOOL);
    CTWAINCap* zoom = Value(CAP_ZOOM_FOCUS, 1);
    CTWAINCap* value = Value(CAP_FOCUS_VALUE, 1234, TWTY_UINT32);
    pfbase::GlobalHandle edge = Bitmap(24, 6, [](int x, int) { return x < 12 ? 10 : 40; });
    // Switched off: nothing is measured, the value stays.
    hw_->MeasureFocus(edge);
    EXPECT_EQ(value->GetCurrentValue(), 1234);
    EXPECT_FALSE(hw_->FocusFinder().HasWidth());

    // Zoom 1: the whole bitmap, rows 0 to height - 2, columns 0 to width - 2.
    find->SetNotify(false);
    // The switch is set quietly, so the reaction to it, which leaves the zoom, does not run and
    // zoom 1 stays in force.
    find->SetValue(1, CAPITEM_CURRENT, false, nullptr, false);
    hw_->MeasureFocus(edge);
    EXPECT_EQ(hw_->Records().m_focusRect, (pfui::RECT{0, 0, 24, 6}));
    CFindFocus reference;
    reference.SetWidth(24);
    std::vector<uint32_t> row(24, 0);
    // Column 23 is left at 0 because the scan stops one column early, and five rows are fed for a
    // height of 6 for the same reason.
    for (int x = 0; x < 23; ++x) row[size_t(x)] = 3u * (x < 12 ? 10 : 40);
    const uint32_t expected = Measure(reference, row, 5);
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(hw_->FocusFinder().Measure(), expected);
    EXPECT_EQ(value->GetCurrentValue(), expected);
    pfbase::GlobalFree(edge);

    // A uniform bitmap adds nothing; the running value is normalised again.
    pfbase::GlobalHandle uniform = Bitmap(24, 6, [](int, int) { return 50; });
    hw_->MeasureFocus(uniform);
    // A copy of the finder that saw the first bitmap. The measure runs on from image to image, so
    // only a finder with the same history can give the same result.
    CFindFocus again = reference;
    std::vector<uint32_t> flat(24, 150);
    flat[23] = 0;
    EXPECT_EQ(hw_->FocusFinder().Measure(), Measure(again, flat, 5));
    pfbase::GlobalFree(uniform);

    // Zoom 0 measures the stored focus rectangle (rows from height - bottom).
    zoom->SetValue(0, CAPITEM_CURRENT, false, nullptr, false);
    // The rectangle counts rows from the top, the memory from the bottom. With height 6, top 1 and
    // bottom 4 become memory rows 2 to 4. The columns are 2 to 13, and here neither the last row
    // nor the last column is left out.
    hw_->Records().m_focusRect = pfui::RECT{2, 1, 14, 4};
    // Drops the 24-column buffers and the running measure so that the result can be compared with
    // a new finder. The new width must be that of the rectangle, 14 - 2 = 12.
    hw_->FocusFinder().Reset();
    hw_->FocusFinder().SetWidth(12);
    hw_->FocusFinder().SetMeasure(0);
    // Only the three rows inside the rectangle hold data, so reading rows counted from the wrong
    // end changes the measure. The largest sample is 23 x 9 = 207 and fits a byte.
    pfbase::GlobalHandle stripes = Bitmap(24, 6, [](int x, int y) { return y >= 2 && y < 5 ? x * 9 : 0; });
    hw_->MeasureFocus(stripes);
    CFindFocus part;
    part.SetWidth(12);
    std::vector<uint32_t> inner(12);
    for (int x = 0; x < 12; ++x) inner[size_t(x)] = 3u * uint32_t((x + 2) * 9);
    EXPECT_EQ(hw_->FocusFinder().Measure(), Measure(part, inner, 3));
    pfbase::GlobalFree(stripes);
}

// ---------------------------------------------------------------------------
// Capability change reactions.

constexpr size_t kSaturationFlag = 3496;
// A byte offset into the camera type summary for SetSummaryFlag, like its neighbours, and not an
// index.
constexpr size_t kCoolingFlag = 3524;
constexpr size_t kCameraGainFlag = 3548;

// For each row a new hardware object gets a full set of capabilities, one of them is changed with
// notification, and the camera calls and the values that follow are compared with the table.
TEST_F(Live, ReactionsToCapabilityChanges) {
    pfbase::ScopedDelayHook hook([](uint32_t) {});
    struct Case {
        const char* what;
        std::map<uint32_t, double> before;            // current values set quietly first
        std::vector<std::pair<size_t, uint32_t>> flags;   // summary flags
        bool live;                                     // live running before
        uint32_t cap;
        double value;
        std::map<int, int> calls;                      // camera API rows and their calls; others none
        std::map<uint32_t, double> after;
    };
    using namespace camapi;
    // Several reactions change further capabilities, yet the camera must hear of it once. The auto
    // exposure rows change two values with one call, and leaving the zoom clears two values with
    // one abort and one grab. A row that starts from live off expects a grab without an abort. A
    // camera control whose summary flag is not set expects no call.
    const Case cases[] = {
        {"auto exposure off clears its rectangle", {{ICAP_AUTOBRIGHT, 1}, {ICAP_USE_AE_RECT, 1}}, {}, false,
         ICAP_AUTOBRIGHT, 0, {{kRow_ucxActivateExposureControl, 1}}, {{ICAP_USE_AE_RECT, 0}, {ICAP_AUTOBRIGHT, 0}}},
        {"the rectangle switches auto exposure on", {{ICAP_AUTOBRIGHT, 0}, {ICAP_USE_AE_RECT, 0}}, {}, false,
         ICAP_USE_AE_RECT, 1, {{kRow_ucxActivateExposureControl, 1}}, {{ICAP_AUTOBRIGHT, 1}}},
        {"brightness sets auto exposure up again", {}, {}, false, ICAP_BRIGHTNESS, 500,
         {{kRow_ucxActivateExposureControl, 1}}, {}},
        {"exposure time", {}, {}, false, ICAP_EXPOSURETIME, 0.05, {{kRow_ucxSetExposureTime, 1}},
         {{ICAP_FINE_EXPOSURE_VALUE, 0.05}}},
        {"camera gain", {}, {{kCameraGainFlag, 1}}, false, ICAP_GAIN, 2, {{kRow_ucxSetGain, 1}}, {}},
        {"display gain", {}, {}, false, ICAP_GAIN, 2, {}, {}},
        {"gamma", {}, {}, false, ICAP_GAMMA, 2, {}, {}},
        {"saturation", {}, {{kSaturationFlag, 1}}, false, ICAP_COLOR_SATURATION, 0.5,
         {{kRow_ucxActivateSaturationControl, 1}}, {}},
        {"saturation without the control", {}, {}, false, ICAP_COLOR_SATURATION, 0.5, {}, {}},
        {"pixel type applies the saturation again", {}, {{kSaturationFlag, 1}}, false, ICAP_PIXELTYPE, TWPT_GRAY,
         {{kRow_ucxActivateSaturationControl, 1}}, {}},
        {"cooling", {}, {{kCoolingFlag, 1}}, false, CAP_COOLING, 1, {{kRow_ucxActivatePeltier, 1}}, {}},
        {"cooling without cooler", {}, {}, false, CAP_COOLING, 1, {}, {}},
        {"a flip reaches no camera", {}, {}, true, ICAP_FLIP_HORIZONTAL, 1, {}, {}},
        {"an empty focus rectangle switches focus finding off", {{CAP_FIND_FOCUS, 1}}, {}, false, ICAP_FOCUS_RECT,
         -1, {}, {{CAP_FIND_FOCUS, 0}}},
        {"focus finding leaves the zoom", {{CAP_USE_ZOOM_FOCUS, 1}, {CAP_ZOOM_FOCUS, 1}}, {}, true, CAP_FIND_FOCUS,
         1, {{kRow_ucxAbortAcquisition, 1}, {kRow_ucxGrab, 1}, {kRow_ucxGetAcquisitionInfo, 1},
             {kRow_ucxGetCameraTypeSummary, 1}},
         {{CAP_USE_ZOOM_FOCUS, 0}, {CAP_ZOOM_FOCUS, 0}}},
        {"checking a colour leaves the zoom", {{CAP_USE_ZOOM_FOCUS, 1}}, {}, false, ICAP_CHECK_COLOR, 1,
         {{kRow_ucxGrab, 1}, {kRow_ucxGetAcquisitionInfo, 1}, {kRow_ucxGetCameraTypeSummary, 1}},
         {{CAP_USE_ZOOM_FOCUS, 0}}},
        {"live on", {}, {}, false, CAP_LIVE_THREAD_ACTIVE, 1,
         {{kRow_ucxGrab, 1}, {kRow_ucxGetAcquisitionInfo, 1}, {kRow_ucxGetCameraTypeSummary, 1}}, {}},
        {"live off applies the saturation", {{CAP_LIVE_THREAD_ACTIVE, 1}}, {{kSaturationFlag, 1}}, true,
         CAP_LIVE_THREAD_ACTIVE, 0,
         {{kRow_ucxAbortAcquisition, 1}, {kRow_ucxActivateSaturationControl, 1}}, {}},
        {"live shading restarts live", {}, {}, true, ICAP_LIVE_SHADING, 1,
         {{kRow_ucxAbortAcquisition, 1}, {kRow_ucxGrab, 1}, {kRow_ucxGetAcquisitionInfo, 1},
          {kRow_ucxGetCameraTypeSummary, 1}},
         {}},
        {"parameter restore does nothing", {}, {}, true, CAP_PARAMETER_RESTORE, 1, {}, {}},
        {"binned sensitivity sends the exposure again", {{ICAP_EXPOSURETIME, 0.2}}, {}, false,
         ICAP_SENSITIVITY_BINNING, 1, {{kRow_ucxSetExposureTime, 1}}, {{ICAP_EXPOSURE_FACTOR, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object with the capabilities the reactions read.
        source_.hw = nullptr;
        // The old object goes before WithFormats fills the mode vectors again, because its format
        // items point into them.
        hw_.reset();
        script_.Reset();
        hw_ = std::make_unique<CHardware>(&source_);
        source_.hw = hw_.get();
        hw_->Records().m_nSensorWidth = 1360;
        hw_->Records().m_nSensorHeight = 1024;
        WithFormats();
        // The state of a plain camera, overridden by the row's own values below. The exposure
        // factor starts at 3 so that the change to 1 in the last row can be seen.
        const std::map<uint32_t, std::pair<uint32_t, double>> initial = {
            {ICAP_AUTOBRIGHT, {TWTY_BOOL, 0}},          {ICAP_USE_AE_RECT, {TWTY_BOOL, 0}},
            {ICAP_BRIGHTNESS, {TWTY_FIX32, 0}},         {ICAP_EXPOSURETIME, {TWTY_FIX32, 0.03}},
            {ICAP_FINE_EXPOSURE_VALUE, {TWTY_FIX32, 0.03}}, {ICAP_GAIN, {TWTY_FIX32, 1}},
            {ICAP_GAMMA, {TWTY_FIX32, 1}},              {ICAP_COLOR_SATURATION, {TWTY_FIX32, 1}},
            {ICAP_PIXELTYPE, {TWTY_UINT16, TWPT_RGB}},  {CAP_COOLING, {TWTY_BOOL, 0}},
            {ICAP_FLIP_HORIZONTAL, {TWTY_BOOL, 0}},     {CAP_FIND_FOCUS, {TWTY_BOOL, 0}},
            {CAP_USE_ZOOM_FOCUS, {TWTY_BOOL, 0}},       {CAP_ZOOM_FOCUS, {TWTY_UINT16, 0}},
            {ICAP_CHECK_COLOR, {TWTY_BOOL, 0}},         {CAP_LIVE_THREAD_ACTIVE, {TWTY_BOOL, 0}},
            {ICAP_LIVE_SHADING, {TWTY_BOOL, 0}},        {CAP_PARAMETER_RESTORE, {TWTY_BOOL, 0}},
            {ICAP_SENSITIVITY_BINNING, {TWTY_BOOL, 0}}, {ICAP_EXPOSURE_FACTOR, {TWTY_FIX32, 3}},
        };
        for (const auto& [id, typed] : initial) {
            const auto given = c.before.find(id);
            Value(id, given != c.before.end() ? given->second : typed.second, typed.first);
        }
        // Starts with a real area, so that the row for the empty rectangle tests the change to
        // empty and not a state that was there before.
        AddFrame(*hw_, &source_, ICAP_FOCUS_RECT, 1000, 1000, 5000, 5000);
        if (c.live) {
            hw_->SetLiveMode(true);
            ASSERT_TRUE(hw_->Live().LiveState().m_bLive);
        }
        // After the live start, which reads the summary again.
        for (auto [offset, flag] : c.flags) SetSummaryFlag(*hw_, offset, flag);
        // Taken after the live start, so its grab and queries do not count as part of the
        // reaction.
        const std::array<int, kRows> before = Calls();

        CTWAINCap* cap = hw_->Records().m_caps.Find(c.cap);
        ASSERT_NE(cap, nullptr);
        // A frame is set through its own call, so the value -1 in that row of the table is not
        // used. Equal left and right edges make the rectangle empty although it is 3000 high.
        if (c.cap == ICAP_FOCUS_RECT) {
            // Set to an empty frame.
            ASSERT_NE(cap->SetFrame(3000, 3000, 3000, 6000, CAPITEM_CURRENT, nullptr, true), TWRC_FAILURE);
        } else {
            // Set with notification, so the change goes through the source's ReactToCapChange to
            // OnCapChanged, as a change from an application would.
            ASSERT_NE(cap->SetValue(c.value, CAPITEM_CURRENT, false, nullptr, true), TWRC_FAILURE);
        }

        const std::array<int, kRows> after = Calls();
        // Every row of the API is compared, not only the listed ones, so a reaction that makes an
        // extra camera call fails as well.
        for (int row = 0; row < kRows; ++row) {
            const auto expected = c.calls.find(row);
            EXPECT_EQ(after[size_t(row)] - before[size_t(row)], expected == c.calls.end() ? 0 : expected->second)
                << "row " << row;
        }
        for (const auto& [id, value] : c.after) EXPECT_NEAR(hw_->GetCapNumber(id, -99), value, 1e-4) << std::hex << id;
        if (c.cap == CAP_LIVE_THREAD_ACTIVE) {
            // Both flags have to follow the capability: the request for a live thread and the
            // state of the live run itself.
            EXPECT_EQ(hw_->Live().LiveState().m_bLiveThreadActive.load(), c.value != 0);
            EXPECT_EQ(hw_->Live().LiveState().m_bLive.load(), c.value != 0);
        }
        // Stopped before the next round destroys the object, because the running camera holds its
        // address for the callback.
        hw_->SetLiveMode(false);
    }
}

TEST_F(Live, ReactionsThatReachTheDeviceSource) {
    pfbase::ScopedDelayHook hook([](uint32_t) {});
    WithFormats();
    // The hooks append to one list, so the test can check the order of the calls as well as their
    // arguments.
    std::vector<std::string> heard;
    hw_->Hooks().refillLists = [&] { heard.push_back("lists"); };
    hw_->Hooks().rememberIndexes = [&](int device, int capture, int live) {
        heard.push_back("indexes " + std::to_string(device) + " " + std::to_string(capture) + " " +
                        std::to_string(live));
    };
    hw_->Hooks().saveLastUsedConfiguration = [&] { heard.push_back("save"); };
    hw_->Hooks().loadColorCalibration = [&](const std::string& name) { heard.push_back("load " + name); };
    Value(CAP_ZOOM_FOCUS, 1);
    // The camera already open: only the indexes are remembered.
    CTWAINCap* device = CTWAINCap::CreateEnumeration(CAP_DEVICE, TWTY_STR255, 0, &source_, false, CAPACCESS_RESTRICT);
    device->SetNotify(false);
    device->SetString("Other, camera", CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
    // The open camera's own name is the second entry and the current one, which makes the device a
    // match and its index 1.
    device->SetString(hw_->GetCameraId(), CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, nullptr, false);
    device->SetNotify(true);
    hw_->Records().m_caps.Add(device);
    // The entries were added quietly, so the reaction is called by hand here. Further down the
    // change is made with notification and arrives by itself.
    hw_->OnCapChanged(device);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], "indexes " + std::to_string(device->GetCurrentIndex()) + " 0 0");
    EXPECT_EQ(hw_->GetCapNumber(CAP_ZOOM_FOCUS), 1);
    // Another camera: the zoom goes, the configuration is saved first.
    heard.clear();
    device->SetString("Other, camera", CAPITEM_CURRENT, false, nullptr, true);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], "save");
    EXPECT_EQ(hw_->GetCapNumber(CAP_ZOOM_FOCUS), 0);

    heard.clear();
    CTWAINCap* language = Value(CAP_LANGUAGE, 0);
    hw_->OnCapChanged(language);
    CTWAINCap* balance =
        CTWAINCap::CreateOneValue(ICAP_WHITE_BALANCE, TWTY_STR255, 0, &source_, false, CAPACCESS_RESTRICT);
    hw_->Records().m_caps.Add(balance);
    balance->SetString("Daylight", CAPITEM_CURRENT, false, nullptr, true);
    // The whole list is compared: the language only refills the lists, and the white balance only
    // loads the calibration of the chosen name.
    EXPECT_EQ(heard, (std::vector<std::string>{"lists", "load Daylight"}));
}

// Switches the zoom on, off and on again during a live run and checks that the run moves between
// the focus window and the full sensor without live ending.
TEST_F(Live, ZoomFocusSwitchesTheLiveRunToTheZoomWindow) {
    pfbase::ScopedDelayHook hook([](uint32_t) {});
    WithFormats();
    hw_->Records().m_nSensorWidth = 1360;
    hw_->Records().m_nSensorHeight = 1024;
    CTWAINCap* useZoom = Value(CAP_USE_ZOOM_FOCUS, 0, TWTY_BOOL);
    Value(CAP_ZOOM_FOCUS, 0);
    Value(CAP_FIND_FOCUS, 1, TWTY_BOOL);
    CTWAINCap* aeRect = AddValue(*hw_, &source_, ICAP_USE_AE_RECT, TWTY_BOOL, 0);
    AddFrame(*hw_, &source_, ICAP_FOCUS_RECT, 2500, 2500, 7500, 7500);
    hw_->SetLiveMode(true);
    {
        pfbase::CriticalSection::Guard guard(hw_->Live().LiveImageLock());
        // The image number is written under the lock because it belongs to the state shared with
        // the frame callback.
        hw_->Live().LiveState().m_nImageNumber = 1;   // images have come
    }
    bool flag = false;
    // The hook reads the local variable at each call, so changing it further down takes effect
    // without setting the hook again.
    hw_->Hooks().zoomFlag = [&] { return flag; };
    ASSERT_NE(useZoom->SetValue(1, CAPITEM_CURRENT, false, nullptr, true), TWRC_FAILURE);
    EXPECT_EQ(hw_->GetCapNumber(CAP_ZOOM_FOCUS), 1);
    // Focus finding and the zoom exclude each other: switching the zoom on clears the first, just
    // as focus finding leaves the zoom.
    EXPECT_EQ(hw_->GetCapNumber(CAP_FIND_FOCUS), 0);
    EXPECT_FALSE(aeRect->IsSaved());
    EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
    // The zoom window of the focus rectangle, as the live start makes it.
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.rcsensorBounds[0], 340);
    // 7500 x 0.136 = 1020, taken down to a multiple of 8, is 1016. View 1 is then 1016 - 340 = 676
    // columns wide.
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.rcsensorBounds[2], 1016);
    EXPECT_EQ(hw_->GetImageSize(1).cx, 1016 - 340);
    ASSERT_NE(useZoom->SetValue(0, CAPITEM_CURRENT, false, nullptr, true), TWRC_FAILURE);
    EXPECT_EQ(hw_->GetCapNumber(CAP_ZOOM_FOCUS), 0);
    // While the zoom is on, the exposure rectangle is not kept as a saved setting; leaving the
    // zoom makes it one again.
    EXPECT_TRUE(aeRect->IsSaved());
    EXPECT_EQ(hw_->Live().LiveState().m_liveParams.rcsensorBounds[2], 1360);
    // With the device source's flag set, the zoom waits (value 2).
    flag = true;
    ASSERT_NE(useZoom->SetValue(1, CAPITEM_CURRENT, false, nullptr, true), TWRC_FAILURE);
    EXPECT_EQ(hw_->GetCapNumber(CAP_ZOOM_FOCUS), 2);
    hw_->SetLiveMode(false);
}

} // namespace
