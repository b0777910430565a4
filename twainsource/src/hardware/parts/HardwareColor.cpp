// The colour of the camera's images (HardwareColor.h: its threads and
// locks), and the reset of every image parameter of the hardware object.
#include "hardware/parts/HardwareColor.h"


#include "model/DefaultDefinitions.h"
#include "hardware/parts/HardwareLive.h"
#include "model/ModeRecord.h"

#include "common/Dib.h"
#include "common/TwainSourceDD.h"

#include "classlib/App.h"
#include "classlib/Exception.h"

#include "base/DebugOutput.h"
#include "base/Delay.h"
#include "twain/Constants.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The matrix capabilities in the order they are written, with the element
// (row x 3 + column) each one holds: the capability's two digits are row
// and column.
struct MatrixCap {
    uint32_t id;
    int index;
};
constexpr MatrixCap kMatrixCaps[9] = {
    {ICAP_COLOR_MATRIX00, 0}, {ICAP_COLOR_MATRIX10, 3}, {ICAP_COLOR_MATRIX20, 6},
    {ICAP_COLOR_MATRIX01, 1}, {ICAP_COLOR_MATRIX11, 4}, {ICAP_COLOR_MATRIX21, 7},
    {ICAP_COLOR_MATRIX02, 2}, {ICAP_COLOR_MATRIX12, 5}, {ICAP_COLOR_MATRIX22, 8},
};

// The chart: 4 rows and 6 columns of patches, three means each.
constexpr int kChartRows = 4;
constexpr int kChartColumns = 6;
constexpr int kPatches = kChartRows * kChartColumns;
// A patch measured over this many pixels or fewer is not measured well.
constexpr int64_t kFewestPatchPixels = 100;

// Results of the one-push white balance.
constexpr int kWhiteBalanceDone = 1;
constexpr int kWhiteBalanceNoFrame = -1;
constexpr int kWhiteBalanceTooFewPixels = -37;
constexpr int kWhiteBalanceTooBright = -36;
// CAP_PROGRESS_INFO values it leaves.
constexpr double kProgressDone = 0;
constexpr double kProgressTooFewPixels = 102;
constexpr double kProgressTooBright = 103;

// The default matrix preset of ICAP_USE_COLOR_MATRIX, and the calibrated one.
constexpr double kDefaultMatrixPreset = 5000;
constexpr double kCalibratedMatrix = 1;

std::string LoadText(uint32_t id, const char* fallback) {
    std::string text;
    if (!AfxLoadString(id, &text)) text = fallback;
    return text;
}

std::string TemporaryWhiteBalanceName() { return LoadText(1400, "(Temporary)"); }

// A rectangle clipped to 0..width x 0..height; an inverted one becomes
// empty.
pfui::RECT ClipTo(pfui::RECT r, int32_t width, int32_t height) {
    r.left = std::clamp(r.left, 0, std::max(width, 0));
    r.right = std::clamp(r.right, r.left, std::max(width, 0));
    r.top = std::clamp(r.top, 0, std::max(height, 0));
    r.bottom = std::clamp(r.bottom, r.top, std::max(height, 0));
    return r;
}

// The measuring area of one chart cell of the colour calibration in the
// clipped rectangle `c`: the middle 60 % of the cell in both directions
// (x1 and y1 excluded).
struct CellArea {
    int32_t x0, y0, x1, y1;
    int64_t pixels() const { return int64_t(std::max(0, y1 - y0)) * int64_t(std::max(0, x1 - x0)); }
};

CellArea MeasuringArea(const pfui::RECT& c, int row, int column) {
    const int32_t pw = (c.right - c.left) / kChartColumns;
    const int32_t ph = (c.bottom - c.top) / kChartRows;
    return CellArea{int32_t(std::trunc((column + 0.2) * pw + c.left)), int32_t(std::trunc((row + 0.2) * ph + c.top)),
                    int32_t(std::trunc((column + 0.8) * pw + c.left)), int32_t(std::trunc((row + 0.8) * ph + c.top))};
}

// Whether every cell of the clipped rectangle has enough pixels to measure.
bool EveryCellMeasurable(const pfui::RECT& c) {
    for (int row = 0; row < kChartRows; ++row)
        for (int column = 0; column < kChartColumns; ++column)
            if (MeasuringArea(c, row, column).pixels() <= kFewestPatchPixels) return false;
    return true;
}

// How long the measurements wait for live frames: 400 tries of 100 ms, or
// 40 tries of one exposure when the exposure is above one second.
struct FrameWait {
    uint32_t interval = 100;
    int tries = 400;
};

FrameWait WaitFor(double exposureSeconds) {
    FrameWait wait;
    const double ms = exposureSeconds * 1000;
    if (ms > 1000) {
        wait.interval = ms < 4294967295.0 ? uint32_t(std::trunc(ms)) : UINT32_MAX;
        wait.tries = 40;
    }
    return wait;
}

// Whether the final image procedure counts live frames: live acquisition
// runs and the display takes its images.
bool LiveFramesCanCome(const CHardwareLive& live) { return live.IsLive() && live.LiveThreadActive(); }

// Waits until `frames` live frames arrived since their count was cleared;
// false after the last try, or at once when `canCome` says no more can.
bool WaitForLiveImages(CHardwareLive& live, double exposureSeconds, int frames,
                       bool (*canCome)(const CHardwareLive&) = nullptr) {
    const FrameWait wait = WaitFor(exposureSeconds);
    for (int attempt = 0; attempt < wait.tries; ++attempt) {
        pfbase::Delay(wait.interval);
        pfbase::CriticalSection::Guard guard(live.LiveImageLock());
        if (live.LiveImages() >= frames) return true;
        if (canCome && !canCome(live)) return false;
    }
    return false;
}

// The flips the user asked for, turned by the frame's own orientation (2
// flipped vertically, 3 mirrored horizontally, 4 both).
struct Flips {
    bool horizontal;
    bool vertical;
};

Flips EffectiveFlips(CTWAINCap* flipH, CTWAINCap* flipV, int orientation) {
    Flips f{flipH && flipH->GetCurrentValue() != 0, flipV && flipV->GetCurrentValue() != 0};
    if (orientation == 3 || orientation == 4) f.horizontal = !f.horizontal;
    if (orientation == 2 || orientation == 4) f.vertical = !f.vertical;
    return f;
}

// Mirrors each row of an 8-bit working copy holding three samples per
// pixel by whole pixels, so a pixel's blue, green and red stay in their
// order.
void MirrorPixels(uint8_t* bits, int32_t pixelsPerRow, int32_t rows, int32_t rowBytes) {
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = bits + size_t(y) * size_t(rowBytes);
        for (int32_t a = 0, b = pixelsPerRow - 1; a < b; ++a, --b)
            std::swap_ranges(row + 3 * size_t(a), row + 3 * size_t(a) + 3, row + 3 * size_t(b));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Capability writes: the value becomes the current item; with notification
// the owner hears of a change.

namespace {

void WriteCurrent(CTWAINCap* cap, double value, bool notify) {
    if (!cap) return;
    if (notify) {
        cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, false);
        return;
    }
    cap->SetNotify(false);
    cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, false);
    cap->SetNotify(true);
}

// A capability's current value, when it has one.
bool CurrentOf(CTWAINCap* cap, double* value) { return cap && cap->GetValue(value, CAPITEM_CURRENT, nullptr); }

} // namespace

// ---------------------------------------------------------------------------
// One-push white balance.

namespace {

// The camera's own white balance back to the default definitions' factors:
// the measurement and the colour processing start from it.
void SendDefaultWhiteBalance(const CCameraFacts& facts, const CCameraSettings& camera) {
    (void)ApiErrorText("ucxSetWhiteBalance",
                       camapi::ucxSetWhiteBalance(facts.GuidLow(), facts.GuidHigh(), camera.m_defaults[kDefaultWhiteBalRed],
                                                  camera.m_defaults[kDefaultWhiteBalGreen],
                                                  camera.m_defaults[kDefaultWhiteBalBlue]));
}

// What the white balance counts in its region of the newest frame: pixels
// that are neither black nor white with their sums (blue, green, red), the
// black and the white ones, and the region's size.
struct WhiteCount {
    bool measured = false;
    int64_t usable = 0;
    int64_t dark = 0;
    int64_t bright = 0;
    int64_t sums[3] = {0, 0, 0};
    int64_t area = 0;
};

// The region `r` (frame rows and pixels) of the newest frame counted; not
// measured without a frame whose rows fit the bytes it came with. The
// caller holds the image lock.
WhiteCount CountWhite(const CHardwareLive& part, const pfui::RECT& r) {
    const CHardwareLive::Frame live = part.NewestFrame();
    WhiteCount count;
    if (!live.data || live.rowBytes <= 0 || int64_t(live.rowBytes) * live.height > int64_t(live.size)) return count;
    count.measured = true;
    const pfui::RECT c = ClipTo(r, live.width, live.height);
    count.area = int64_t(c.right - c.left) * int64_t(c.bottom - c.top);
    for (int32_t y = c.top; y < c.bottom; ++y) {
        const uint8_t* row = live.data + size_t(y) * size_t(live.rowBytes);
        for (int32_t x = c.left; x < c.right; ++x) {
            const uint8_t* p = row + 3 * size_t(x);
            const int b = p[0], g = p[1], red = p[2];
            if ((b + g + red) / 3 == 0) {
                ++count.dark;
            } else if (b == 255 && g == 255 && red == 255) {
                ++count.bright;
            } else {
                count.sums[0] += b;
                count.sums[1] += g;
                count.sums[2] += red;
                ++count.usable;
            }
        }
    }
    return count;
}

// The asked region of the live display in frame rows and pixels: the
// display shows the bottom-up rows the other way up unless flipped.
pfui::RECT DisplayToFrame(const pfui::RECT& asked, pfui::SIZE display, Flips flips) {
    int64_t left = asked.left, top = asked.top, right = asked.right, bottom = asked.bottom;
    if (!flips.vertical) {
        const int64_t oldTop = top;
        top = display.cy - bottom;
        bottom = display.cy - oldTop;
    }
    if (flips.horizontal) {
        const int64_t oldLeft = left;
        left = display.cx - right;
        right = display.cx - oldLeft;
    }
    auto narrow = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return pfui::RECT{narrow(left), narrow(top), narrow(right), narrow(bottom)};
}

} // namespace

int CHardwareColor::BalanceWhite(const pfui::RECT* region) {
    // The measurement needs frames of a running live acquisition that the
    // display takes: without one no frame can come, and nothing changes.
    if (!LiveFramesCanCome(m_live)) return kWhiteBalanceNoFrame;
    const Port& hw = m_port;
    const uint32_t factorIds[3] = {ICAP_WHITE_BAL_RED, ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE};
    for (int i = 0; i < 3; ++i) {
        double value = 1.0;
        CurrentOf(hw.capability(factorIds[i]), &value);
        m_dSavedWhiteBalance[i] = value;
    }
    const double saved[3] = {m_dSavedWhiteBalance[0], m_dSavedWhiteBalance[1], m_dSavedWhiteBalance[2]};
    // The settings the measurement changes and gives back.
    struct Kept {
        uint32_t id;
        bool present;
        double value;
    };
    Kept saturation{ICAP_COLOR_SATURATION, false, 0};
    Kept levels[3] = {{ICAP_SHADOW, false, 0}, {ICAP_HIGHLIGHT, false, 0}, {ICAP_GAMMA, false, 0}};
    saturation.present = CurrentOf(hw.capability(saturation.id), &saturation.value);
    for (Kept& k : levels) k.present = CurrentOf(hw.capability(k.id), &k.value);

    hw.resetBalance();
    m_live.SetAutoProcessing(false);
    WriteCurrent(hw.capability(ICAP_SHADOW), 0, true);
    WriteCurrent(hw.capability(ICAP_HIGHLIGHT), 255, true);
    WriteCurrent(hw.capability(ICAP_GAMMA), 1.0, true);

    int orientation;
    {
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        orientation = m_live.AutoOrientation();
    }
    const Flips flips =
        EffectiveFlips(hw.capability(ICAP_FLIP_HORIZONTAL), hw.capability(ICAP_FLIP_VERTICAL), orientation);
    const pfui::SIZE display = hw.viewSize(1);
    const pfui::RECT asked = region ? *region : pfui::RECT{0, 0, display.cx, display.cy};
    const pfui::RECT r = DisplayToFrame(asked, display, flips);

    double exposure = 0;
    CurrentOf(hw.capability(ICAP_EXPOSURETIME), &exposure);
    {
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        m_live.ClearLiveImages();
    }
    // Two frames since the reset: the first may have been under way.
    WhiteCount count;
    if (WaitForLiveImages(m_live, exposure, 2, LiveFramesCanCome)) {
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        count = CountWhite(m_live, r);
    }

    int result = kWhiteBalanceNoFrame;
    if (count.measured) {
        if (count.usable > count.area / 4 && count.sums[1] > 0) {
            const double n = double(count.usable);
            const double R = count.sums[2] / n, G = count.sums[1] / n, B = count.sums[0] / n;
            char text[96];
            std::snprintf(text, sizeof text, "Red = %.2f, Green = %.2f, Blue = %.2f\n", R, G, B);
            pfbase::OutputDebugString(text);
            if (CTWAINCap* name = hw.capability(ICAP_WHITE_BALANCE))
                name->SetString(TemporaryWhiteBalanceName(), CAPITEM_CURRENT, false, nullptr, false);
            // Only the last write notifies, so the colour processing runs
            // once for all three.
            WriteCurrent(hw.capability(ICAP_WHITE_BAL_RED), R / G, false);
            WriteCurrent(hw.capability(ICAP_WHITE_BAL_GREEN), 1.0, false);
            WriteCurrent(hw.capability(ICAP_WHITE_BAL_BLUE), B / G, true);
            WriteCurrent(hw.capability(CAP_PROGRESS_INFO), kProgressDone, true);
            result = kWhiteBalanceDone;
        } else {
            WriteCurrent(hw.capability(ICAP_WHITE_BAL_RED), saved[0], false);
            WriteCurrent(hw.capability(ICAP_WHITE_BAL_GREEN), saved[1], false);
            WriteCurrent(hw.capability(ICAP_WHITE_BAL_BLUE), saved[2], true);
            // A region without green has no factors: it counts as one with
            // too few usable pixels.
            const bool noGreen = count.usable > count.area / 4 && count.sums[1] == 0;
            const bool tooBright = !noGreen && count.bright > count.dark;
            WriteCurrent(hw.capability(CAP_PROGRESS_INFO), tooBright ? kProgressTooBright : kProgressTooFewPixels,
                         true);
            result = tooBright ? kWhiteBalanceTooBright : kWhiteBalanceTooFewPixels;
        }
        if (saturation.present) WriteCurrent(hw.capability(saturation.id), saturation.value, true);
    }

    m_live.SetAutoProcessing(false);
    for (const Kept& k : levels)
        if (k.present) WriteCurrent(hw.capability(k.id), k.value, true);
    return result;
}

// ---------------------------------------------------------------------------
// Colour calibration.

// The patches' means (red, green, blue of each, column by column) and what
// stopped their measurement.
struct CHardwareColor::Chart {
    std::vector<double> patches = std::vector<double>(size_t(kPatches) * 3, 0.0);
    bool cellTooSmall = false;
};

bool CHardwareColor::CalibrateChart(const pfui::RECT* region, std::string* message) {
    auto tooSmall = [&] {
        if (message)
            *message = LoadText(2426, "The selected area is too small to get a good color calibration.\n"
                                      "Try to set up a bigger view of the macbeth color checker!");
    };
    // A rectangle that leaves a cell too few pixels within the live format
    // cannot be measured on any frame: refused before anything changes and
    // before frames are waited for (without live mode none would come).
    const CImageFormat format = m_port.liveFormat();
    if (region && !EveryCellMeasurable(ClipTo(*region, format.size.cx, format.size.cy))) {
        tooSmall();
        return false;
    }
    StartMeasuringRun();
    int orientation;
    {
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        orientation = m_live.FinalOrientation();
    }
    const Flips flips =
        EffectiveFlips(m_port.capability(ICAP_FLIP_HORIZONTAL), m_port.capability(ICAP_FLIP_VERTICAL), orientation);
    const pfui::RECT asked = region ? *region : pfui::RECT{0, 0, format.size.cx, format.size.cy};
    double exposure = 0;
    CurrentOf(m_port.capability(ICAP_EXPOSURETIME), &exposure);
    bool result = false;
    if (WaitForLiveImages(m_live, exposure, 1)) {
        Chart chart;
        if (!MeasureChart(asked, flips.horizontal, flips.vertical, &chart)) m_port.memoryError(false);
        else if (chart.cellTooSmall) tooSmall();
        else result = SetCalibratedMatrix(chart, message);
    }
    EndMeasuringRun();
    return result;
}

void CHardwareColor::StartMeasuringRun() {
    SendDefaultWhiteBalance(m_facts, m_camera);
    // The measurement needs the camera's colours without its white balance
    // and colour matrix.
    m_live.PlainColours();
    {
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        m_live.ClearLiveImages();
    }
    m_live.SetAutoProcessing(true);
    (void)ApiErrorText("ucxGrab", m_live.GrabAgain());
    {
        // The restart gave the old run's images back to the camera API: a
        // frame of it delivered meanwhile is neither counted nor read.
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        m_live.ForgetLiveFrame();
        m_live.ClearLiveImages();
    }
}

bool CHardwareColor::MeasureChart(const pfui::RECT& asked, bool flipHorizontal, bool flipVertical, Chart* chart) {
    const Port& hw = m_port;
    const CImageFormat format = hw.liveFormat();
    pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
    pfbase::GlobalHandle copy = nullptr;
    uint8_t* bits = nullptr;
    try {
        bits = hw.liveBuffer(&copy);
    } catch (CException* e) {
        e->Delete();
        bits = nullptr;
    } catch (const std::bad_alloc&) {
        bits = nullptr;
    }
    if (!bits) return false;
    const int32_t width = format.size.cx;
    const int32_t height = format.size.cy;
    const int32_t rowBytes = (width * format.channels + 3) & ~3;
    const size_t copyBytes = size_t(rowBytes) * size_t(std::max(height, 0));
    const CHardwareLive::Frame live = m_live.NewestFrame();
    if (live.data) std::memcpy(bits, live.data, std::min(size_t(live.size), copyBytes));
    // Rows by the bitmap, pixels by whole pixels: a byte-wise mirror would
    // swap red and blue.
    FlipDIB(copy, false, flipVertical);
    if (flipHorizontal) MirrorPixels(bits, width, height, rowBytes);

    // Only what the copy and the frame hold is measured.
    int32_t frameWidth = width, frameHeight = height;
    if (live.data) {
        frameWidth = std::min(width, live.width);
        frameHeight = std::min(height, live.height);
    }
    const pfui::RECT c = ClipTo(asked, frameWidth, frameHeight);
    for (int row = 0; row < kChartRows; ++row) {
        for (int column = 0; column < kChartColumns; ++column) {
            const CellArea area = MeasuringArea(c, row, column);
            const int64_t pixels = area.pixels();
            if (pixels <= kFewestPatchPixels) {
                chart->cellTooSmall = true;
                continue;
            }
            double sum[3] = {0, 0, 0};   // blue, green, red
            for (int32_t y = area.y0; y < area.y1; ++y)
                for (int32_t x = area.x0; x < area.x1; ++x) {
                    // Rows of the copy are padded like the frame's, so a
                    // row starts at its row bytes.
                    const uint8_t* p = bits + size_t(y) * size_t(rowBytes) + size_t(x) * 3;
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            double* patch = &chart->patches[size_t(column * kChartRows + row) * 3];
            patch[0] = sum[2] / double(pixels);
            patch[1] = sum[1] / double(pixels);
            patch[2] = sum[0] / double(pixels);
        }
    }
    pfbase::GlobalUnlock(copy);
    pfbase::GlobalFree(copy);
    return true;
}

bool CHardwareColor::SetCalibratedMatrix(Chart& chart, std::string* message) {
    UcxColorMatrix matrix{};
    const int32_t answer =
        camapi::ucxCalibrateColors(m_facts.GuidLow(), m_facts.GuidHigh(), 1, chart.patches.data(), &matrix, 0);
    const std::string text = ApiErrorText("ucxCalibrateColors", answer);
    if (message) *message = text;
    if (answer != UCX_OK) return false;
    if (CTWAINCap* name = m_port.capability(ICAP_WHITE_BALANCE))
        name->SetString(TemporaryWhiteBalanceName(), CAPITEM_CURRENT, false, nullptr, false);
    for (const MatrixCap& m : kMatrixCaps) WriteCurrent(m_port.capability(m.id), matrix.m[m.index], true);
    WriteCurrent(m_port.capability(ICAP_USE_COLOR_MATRIX), kCalibratedMatrix, true);
    return true;
}

void CHardwareColor::EndMeasuringRun() {
    m_live.RestoreColours(m_refs.m_bShadingFlag);
    m_live.SetAutoProcessing(false);
    // The measuring run delivers to the automatic processing: live mode
    // starts again with the final image procedure and the restored
    // parameters.
    m_live.Switch(false);
    SendColourProcessing();
    m_live.Switch(true);
}

// ---------------------------------------------------------------------------
// Colour processing.

bool CHardwareColor::SendColourProcessing() {
    const Port& hw = m_port;
    CTWAINCap* red = hw.capability(ICAP_WHITE_BAL_RED);
    CTWAINCap* green = hw.capability(ICAP_WHITE_BAL_GREEN);
    CTWAINCap* blue = hw.capability(ICAP_WHITE_BAL_BLUE);
    CTWAINCap* sat = hw.capability(ICAP_COLOR_CORR_SAT);
    CTWAINCap* hue = hw.capability(ICAP_COLOR_CORR_HUE);
    if (!red || !green || !blue || !sat || !hue) return false;
    if (m_facts.SaturationControl() && !hw.capability(ICAP_COLOR_SATURATION)) return false;

    // The camera applies each setting to a running live acquisition: live
    // mode stays as it is, on or off.
    const double r = red->GetCurrentValue();
    const double g = green->GetCurrentValue();
    const double b = blue->GetCurrentValue();
    const double saturation = sat->GetCurrentValue();
    const double hueValue = hue->GetCurrentValue();
    hw.sendSaturation(1.0);

    // The tint is taken out by the opposite hue.
    const double wholeHue = std::isfinite(hueValue) ? std::fmod(std::trunc(hueValue), 360.0) : 0.0;
    const uint32_t opposite = uint32_t(std::fmod(wholeHue + 180.0 + 360.0, 360.0));
    const double wholeSat = std::isfinite(saturation) ? std::clamp(std::trunc(saturation), 0.0, 100.0) : 0.0;
    const pfui::COLORREF tint = HueToColor(opposite, uint32_t(wholeSat));
    const double kr = std::sqrt(1 + (tint & 0xFF) / 64.0);
    const double kg = std::sqrt(1 + ((tint >> 8) & 0xFF) / 64.0);
    const double kb = std::sqrt(1 + ((tint >> 16) & 0xFF) / 64.0);
    const double imageRed = std::max(r * kr / kg, 0.01);
    const double imageGreen = std::max(g, 0.01);
    const double imageBlue = std::max(b * kb / kg, 0.01);

    const uint32_t lo = m_facts.GuidLow();
    const uint32_t hi = m_facts.GuidHigh();
    SendDefaultWhiteBalance(m_facts, m_camera);
    int32_t last = camapi::ucxSetImageWhiteBalance(lo, hi, imageRed, imageGreen, imageBlue);
    (void)ApiErrorText("ucxSetImageWhiteBalance", last);

    if (m_facts.Colour()) {
        CTWAINCap* use = hw.capability(ICAP_USE_COLOR_MATRIX);
        if (use && use->GetCurrentValue() == kCalibratedMatrix) {
            UcxColorMatrix matrix{};
            for (const MatrixCap& m : kMatrixCaps) {
                CTWAINCap* cap = hw.capability(m.id);
                matrix.m[m.index] = cap ? cap->GetCurrentValue() : 0.0;
            }
            last = camapi::ucxSetColorMatrix(lo, hi, &matrix);
            (void)ApiErrorText("ucxSetColorMatrix", last);
        }
        const int preset = hw.matrixPreset();
        if (m_live.SendMatrixPreset(preset, &last)) (void)ApiErrorText("ucxModifyLiveAcquisParams", last);
    }
    return last == UCX_OK;
}

// ---------------------------------------------------------------------------
// Defaults.

void CHardwareColor::SelectDefaultMatrix() {
    if (!m_facts.Colour()) return;
    WriteCurrent(m_port.capability(ICAP_USE_COLOR_MATRIX), kDefaultMatrixPreset, true);
    for (const MatrixCap& m : kMatrixCaps) WriteCurrent(m_port.capability(m.id), m_colorMatrix[m.index], true);
}

// ---------------------------------------------------------------------------
// Every image parameter back to its default.

void CHardwareColor::ResetParameters() {
    auto set = [this](uint32_t id, double value) { WriteCurrent(m_port.capability(id), value, true); };
    // A capability's own default (the item marked so), when it has one.
    auto setToDefault = [this](uint32_t id) {
        CTWAINCap* cap = m_port.capability(id);
        double value = 0;
        if (cap && cap->GetValue(&value, CAPITEM_DEFAULT, nullptr)) WriteCurrent(cap, value, true);
    };
    set(ICAP_AUTO_SHADOW, 0);
    set(ICAP_AUTO_GAMMA, 0);
    set(ICAP_AUTO_HIGHLIGHT, 0);
    set(CAP_SHOW_GAMMA_CURVE, 1);
    set(ICAP_SHADOW, 0);
    set(ICAP_HIGHLIGHT, 255);
    m_port.resetBalance();
    SelectDefaultMatrix();
    set(ICAP_HISTOGRAM_MODE, 1);
    set(ICAP_GAMMA, m_camera.m_defaults[kDefaultGamma]);
    set(ICAP_SENSITIVITY_BINNING, m_camera.m_defaults[kDefaultHighSensitivityBinning]);
    set(ICAP_FLIP_HORIZONTAL, 0);
    set(ICAP_FLIP_VERTICAL, 0);
    // Off first, so that the exposure time below is taken.
    set(ICAP_AUTOBRIGHT, 0);
    set(ICAP_EXPOSURETIME, m_camera.m_defaults[kDefaultExposureTime] / 1000);
    set(ICAP_GAIN, m_camera.m_defaults[kDefaultGain]);
    set(ICAP_BRIGHTNESS, m_camera.m_defaults[kDefaultBrightness]);
    set(ICAP_AUTOBRIGHT, m_camera.m_defaults[kDefaultAutoExposure]);
    set(ICAP_LIVE_SHARPENING, 0);
    set(ICAP_SHARPEN2, 0);
    set(ICAP_USE_QVORA, 0);
    set(ICAP_USE_ROI, 0);
    set(CAP_USE_ZOOM_FOCUS, 0);
    set(CAP_FIND_FOCUS, 0);
    set(CAP_SHOW_COLOR_WHEEL, 0);
    set(ICAP_CHECK_COLOR, 0);
    set(ICAP_SHOW_UO_EXPOSURE, 0);
    setToDefault(ICAP_CAPT_FORMAT_ID);
    setToDefault(ICAP_LIVE_FORMAT_ID);
    set(CAP_COOLING, 1);
    set(ICAP_LIVE_SHADING, 0);
    if (CTWAINCap* shading = m_port.capability(ICAP_SHADING_REFERENCE))
        shading->SetString(LoadText(1402, "(None)"), CAPITEM_CURRENT, false, nullptr, false);
    setToDefault(ICAP_PIXELTYPE);
    set(ICAP_BITDEPTH, 8);
    set(ICAP_NEGATIVE_PATTERN, 0);
    set(CAP_SHOW_ALL_RESOLUTIONS, 0);
}
