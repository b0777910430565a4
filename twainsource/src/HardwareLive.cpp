// Live acquisition and the live image of the hardware object (HardwareLive.h:
// its threads and locks), and the conversions between the views of the
// data source.
#include "HardwareLive.h"

#include "Hardware.h"
#include "Sharpen.h"

#include "common/Dib.h"
#include "common/KbException.h"

#include "base/Clock.h"
#include "base/DebugOutput.h"
#include "base/Delay.h"
#include "classlib/App.h"
#include "twain/Constants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kLogTrace = 8;
// ExposureReportProc treats any transfer code above 0 as speed 1 when it converts ticks to
// milliseconds. SetLiveMode stores 0 again when the run stops, so this constant must stay
// positive.
constexpr int32_t kLiveTransferCode = 219;
// Byte offset of the summary's flag for live runs as run mode 5.
constexpr size_t kSummaryLiveRunMode5 = 3560;

// A normalised coordinate within 0..10000.
uint64_t Normalised(int32_t v) { return uint64_t(std::clamp(v, 0, 10000)); }

// v scaled from a length of `from` to one of `to`, rounded; a view without
// size maps everything to 0.
int32_t Scale(int32_t v, double to, double from) {
    // Written as a negated comparison so that a length that is not a number also ends here instead
    // of reaching the division.
    if (!(from > 0)) return 0;
    // The product is formed in double, so a large int32 coordinate cannot overflow, and the clamp
    // below comes before the cast because converting an out-of-range double is undefined. Example:
    // 3333 scaled from 10000 to 640 gives 213.312, plus 0.5 is 213.812, cut to 213.
    const double r = std::trunc(v * to / from + 0.5);
    return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

// size - v, held within int32: a rectangle may span the whole int32 range.
int32_t MirroredIn(int32_t size, int32_t v) {
    // The subtraction is done in 64 bits. With size 100 and v = INT32_MIN it gives 2147483748,
    // which is held at 2147483647.
    return int32_t(std::clamp<int64_t>(int64_t(size) - v, INT32_MIN, INT32_MAX));
}

// Null covers three cases alike: no capability, no current entry, and an entry without a record.
// The pointer refers to a record the capability merely holds as user data, so it must not be kept
// across RebuildResolutions, which clears the records.
CMode* CurrentMode(CTWAINCap* cap) {
    if (!cap) return nullptr;
    CCapItem* item = nullptr;
    if (!cap->FindItem(CAPITEM_CURRENT, &item, nullptr) || !item) return nullptr;
    return static_cast<CMode*>(item->GetUserData());
}

// Makes current the first value entry of `cap` whose record `match` takes.
template <class Match>
void MakeCurrentWhere(CTWAINCap* cap, Match match) {
    if (!cap) return;
    // The smaller of the two counts bounds the loop, so GetItem is not asked for an entry beyond
    // the list. When nothing matches, the current entry stays as it was.
    const int values = std::min(cap->GetCount(CAPITEM_VALUE), cap->GetItemCount());
    for (int i = 0; i < values; ++i) {
        const auto* mode = static_cast<const CMode*>(cap->GetItem(i)->GetUserData());
        if (!mode || !match(*mode)) continue;
        cap->SetCurrentIndex(i, CAPITEM_CURRENT);
        return;
    }
}

} // namespace

// Both tables have 65536 entries, one for each 16-bit sample value. They start zeroed, so a sample
// looked up before they are filled comes out as 0.
CHardwareLive::CHardwareLive(CHardware& hardware) : m_lut16(65536), m_lut8(65536), m_hw(hardware) {
    std::memset(&m_liveParams, 0, sizeof m_liveParams);
}

// Reads the 32-bit word at a byte offset of the summary; any bit set counts as true. An offset
// whose word would reach past the structure gives false. The word is copied out because the offset
// need not be aligned for a direct read.
bool CHardware::SummaryFlagAt(size_t offset) const {
    uint32_t word = 0;
    if (offset + sizeof word > sizeof(UcxCameraTypeSummary)) return false;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&Summary()) + offset, sizeof word);
    return word != 0;
}

// A capability that does not exist is indistinguishable from one holding the default, so callers
// pick a default that means "off" for them.
double CHardware::GetCapNumber(uint32_t id, double defaultValue) {
    CTWAINCap* cap = FindCap(id);
    return cap ? cap->GetCurrentValue() : defaultValue;
}

// False means either that the capability does not exist or that it returned TWRC_FAILURE; every
// other return code counts as success.
bool CHardware::SetCapNumber(uint32_t id, double value) {
    CTWAINCap* cap = FindCap(id);
    return cap && cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, true) != TWRC_FAILURE;
}

// Combines the user's flip with the orientation of the last final frame: orientations 3 and 4
// invert it. With orientation 3 and the flip switched on, the two cancel and the result is false.
bool CHardware::EffectiveFlipHorizontal() {
    const bool flip = GetCapNumber(ICAP_FLIP_HORIZONTAL) != 0;
    int orientation;
    {
        // ImgFinalProc writes the orientation on a camera API thread under this lock. The
        // capability is read before the lock is taken, which keeps the locked part to one load.
        pfbase::CriticalSection::Guard guard(m_live.m_csImage);
        orientation = m_live.m_nFinalOrientation;
    }
    return (orientation == 3 || orientation == 4) ? !flip : flip;
}

// The vertical counterpart: orientations 2 and 4 invert the flip here, so 4 turns both axes and 2
// only this one.
bool CHardware::EffectiveFlipVertical() {
    const bool flip = GetCapNumber(ICAP_FLIP_VERTICAL) != 0;
    int orientation;
    {
        pfbase::CriticalSection::Guard guard(m_live.m_csImage);
        orientation = m_live.m_nFinalOrientation;
    }
    return (orientation == 2 || orientation == 4) ? !flip : flip;
}

// ---------------------------------------------------------------------------
// Live on and off.

void CHardware::SetLiveMode(bool on) {
    // Without a live mode the call changes nothing, whether it asks for on or off.
    const CMode* mode = GetLiveMode();
    if (!mode) return;
    const double zoom = GetCapNumber(CAP_ZOOM_FOCUS);
    const bool liveShading = GetCapNumber(ICAP_LIVE_SHADING) != 0;
    const uint32_t lo = GuidLo();
    const uint32_t hi = GuidHi();
    // Asking for the state already held falls through both branches. A run in progress therefore
    // keeps its window and parameters, and new settings reach the camera only after an off
    // followed by an on.
    if (on && !m_live.m_bLive) {
        m_live.m_liveParams.Version = UCX_TAG_300V;
        m_live.m_liveParams.Bytes = sizeof(UcxAcquisParams);
        m_live.m_liveParams.mode = mode->m_ModeId;
        const uint64_t w = m_nSensorWidth;
        const uint64_t h = m_nSensorHeight;
        // Zoom 1 reads out just the focus rectangle; every other zoom value runs the whole sensor.
        if (zoom == 1) {
            int32_t frame[4] = {0, 0, 10000, 10000};
            if (CTWAINCap* focus = FindCap(ICAP_FOCUS_RECT)) focus->GetFrame(frame, CAPITEM_CURRENT);
            uint64_t left = Normalised(frame[0]), top = Normalised(frame[1]);
            uint64_t right = Normalised(frame[2]), bottom = Normalised(frame[3]);
            // Note the opposite senses: the rectangle is mirrored vertically when the effective
            // flip is off, but horizontally when it is on. Each edge pair is swapped as well, so
            // the order is kept: top 2000 and bottom 5000 become 5000 and 8000.
            if (!EffectiveFlipVertical()) {
                const uint64_t t = top;
                top = 10000 - bottom;
                bottom = 10000 - t;
            }
            if (EffectiveFlipHorizontal()) {
                const uint64_t l = left;
                left = 10000 - right;
                right = 10000 - l;
            }
            // The camera's window: left, top and bottom on multiples of 4,
            // the right edge on a multiple of 8.
            int32_t* bounds = m_live.m_liveParams.rcsensorBounds;
            // Rounding goes down, so an edge cannot pass the sensor's end. With a sensor width of
            // 4000, left 2505 gives 1002 and then 1000; right 7505 gives 3002 and then 3000. The
            // products are 64-bit.
            bounds[0] = int32_t((w * left / 10000) & ~uint64_t(3));
            bounds[1] = int32_t((h * top / 10000) & ~uint64_t(3));
            bounds[2] = int32_t((w * right / 10000) & ~uint64_t(7));
            bounds[3] = int32_t((h * bottom / 10000) & ~uint64_t(3));
            m_live.m_liveParams.complProc = &CHardware::ImgFinalProc;
            // The completion procedures are static and get the object back through this value, so
            // the object has to outlive the run.
            m_live.m_liveParams.completionUser = reinterpret_cast<uintptr_t>(this);
            m_live.m_liveParams.buseblackref = m_bBlackRefValid && liveShading;
            m_live.m_liveParams.busewhiteref = m_bWhiteRefValid && liveShading;
            m_live.m_liveParams.bwhitebalance = m_bShadingFlag;
            // These two options are the ones the last full-sensor start stored; this branch does
            // not refresh them.
            m_live.m_liveParams.correctColors = m_live.m_liveOptions[0];
            m_live.m_liveParams.ciCode = m_live.m_liveOptions[1];
            m_live.m_liveParams.ccdtransferCode = kLiveTransferCode;
            {
                pfbase::CriticalSection::Guard guard(m_live.m_csImage);
                ForgetLiveFrame();
                const int64_t width = std::max(0, bounds[2] - bounds[0]);
                const int64_t height = std::max(0, bounds[3] - bounds[1]);
                // A provisional size: the first delivered frame replaces it with its own row bytes
                // times height. An inverted window counts as 0 wide or high rather than giving a
                // negative product.
                m_live.m_nLiveSize = uint32_t(std::min<int64_t>(width * height * 3, UINT32_MAX));
            }
            if (GetCapNumber(ICAP_AUTOBRIGHT) != 0) SetExposureControl(FindCap(ICAP_AUTOBRIGHT));
        } else {
            m_live.m_liveParams.rcsensorBounds[0] = 0;
            m_live.m_liveParams.rcsensorBounds[1] = 0;
            m_live.m_liveParams.rcsensorBounds[2] = int32_t(std::min<uint64_t>(w, INT32_MAX));
            m_live.m_liveParams.rcsensorBounds[3] = int32_t(std::min<uint64_t>(h, INT32_MAX));
            const int32_t info = camapi::ucxGetAcquisitionInfo(lo, hi, &m_live.m_liveParams, &m_live.m_liveInfo);
            (void)GetApiErrorText("ucxGetAcquisitionInfo", info);
            if (info == 0) {
                pfbase::CriticalSection::Guard guard(m_live.m_csImage);
                ForgetLiveFrame();
                // Bitmap rows are padded to a multiple of 4 bytes: 1001 pixels need 3003 bytes and
                // take 3004.
                const uint64_t rowBytes = (uint64_t(m_live.m_liveInfo.DimX) * 3 + 3) & ~uint64_t(3);
                m_live.m_nLiveSize = uint32_t(std::min<uint64_t>(rowBytes * m_live.m_liveInfo.DimY, UINT32_MAX));
            }
            // The choice matters beyond this run. Both procedures publish the frame, but only
            // ImgFinalProc fills the working histograms and counts m_nNewImages, which
            // ApplyAutomaticLevels waits for.
            m_live.m_liveParams.complProc = m_live.m_bAutoProcessing ? &CHardware::ImgAutoProc : &CHardware::ImgFinalProc;
            m_live.m_liveParams.completionUser = reinterpret_cast<uintptr_t>(this);
            // Fetched before the run mode is chosen, because the flag tested below is read from
            // the camera type summary.
            const int32_t summary = camapi::ucxGetCameraTypeSummary(lo, hi, &m_summaries[size_t(Slot())]);
            (void)GetApiErrorText("ucxGetCameraTypeSummary", summary);
            m_live.m_liveParams.runas = SummaryFlagAt(kSummaryLiveRunMode5) ? 5 : 1;
            m_live.m_liveParams.buseblackref = m_bBlackRefValid && liveShading;
            m_live.m_liveParams.busewhiteref = m_bWhiteRefValid && liveShading;
            m_live.m_liveParams.bwhitebalance = m_bShadingFlag;
            m_live.m_liveOptions[0] = uint8_t(GetColorMatrixPreset());
            m_live.m_liveOptions[1] = 2;
            m_live.m_liveParams.correctColors = m_live.m_liveOptions[0];
            m_live.m_liveParams.ciCode = m_live.m_liveOptions[1];
            m_live.m_liveParams.ccdtransferCode = kLiveTransferCode;
        }
        // Set before the run starts: a transfer error of its first frame
        // restarts it.
        m_live.m_bLive = true;
        (void)GetApiErrorText("ucxGrab", camapi::ucxGrab(lo, hi, &m_live.m_liveParams, nullptr));
        pfbase::Delay(50);
    } else if (!on && m_live.m_bLive) {
        {
            // The run's exposure reports read it until the abort; a start
            // writes it while no run reports.
            pfbase::CriticalSection::Guard guard(m_live.m_csImage);
            m_live.m_liveParams.ccdtransferCode = 0;
        }
        // Cleared first, so that a transfer error reported meanwhile does not
        // restart the run. The camera API waits for a running completion
        // procedure when it aborts, and that procedure takes the image lock:
        // the abort runs outside it and the frame is forgotten under it.
        m_live.m_bLive = false;
        // False leaves the capture's abort flag and event alone. AcquireImage stops the live run
        // itself after clearing that flag, and passing true here would make its own capture end as
        // aborted.
        AbortAcquisition(false);
        pfbase::Delay(50);
        pfbase::CriticalSection::Guard guard(m_live.m_csImage);
        // m_pLiveData points straight at the camera API's pixels, not at a copy, so it must not be
        // used once the run has ended.
        ForgetLiveFrame();
    }
    m_live.m_bLive = on;
}

// ---------------------------------------------------------------------------
// The live image.

pfbase::GlobalHandle CHardware::GetLiveImage(TW_IMAGEINFO* info) {
    const uint32_t start = pfbase::GetTickCount();
    if (!m_live.m_bLive) return nullptr;
    const double zoom = GetCapNumber(CAP_ZOOM_FOCUS);
    pfui::SIZE size{0, 0};
    // For zoom 1 this is the window set at the last start, for 0 and 2 the live format's size. Any
    // other zoom value leaves the size at 0 by 0.
    if (zoom == 0 || zoom == 1) size = GetImageSize(1);
    else if (zoom == 2) size = GetImageSize(0);
    // A width that is a multiple of 4 makes the 24-bit rows come out without padding: 1002 becomes
    // 1000, or 3000 bytes a row.
    size.cx = std::max(0, size.cx) & ~3;
    size.cy = std::max(0, size.cy);
    pfbase::GlobalHandle bitmap = AllocateDIB(size, 24, 0);
    if (!bitmap) {
        ShowMemoryError(false);
        return nullptr;
    }
    try {
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(bitmap));
        // Thrown so that the handler at the end of the block frees the bitmap.
        if (!header) throw std::bad_alloc();
        uint8_t* bits = DIBBitsPointer(header);
        const int width = size.cx;
        const int height = size.cy;
        const size_t stride = DIBBytesPerLine(uint32_t(width), 24);
        if (info) {
            *info = TW_IMAGEINFO{};
            info->XResolution.Whole = TW_INT16(width);
            info->YResolution.Whole = TW_INT16(width);
            info->ImageWidth = width;
            info->ImageLength = height;
            info->SamplesPerPixel = 3;
            info->BitsPerSample[0] = info->BitsPerSample[1] = info->BitsPerSample[2] = 8;
            info->BitsPerPixel = 24;
            info->Planar = 0;
            info->PixelType = TWPT_RGB;
            info->Compression = 0;
        }
        // Gray changes only the pixel values. The bitmap stays 24-bit with three equal samples,
        // which is why the image information above reports RGB in either case.
        const bool gray = GetCapNumber(ICAP_PIXELTYPE) == TWPT_GRAY;
        const bool flipH = EffectiveFlipHorizontal();
        const bool flipV = EffectiveFlipVertical();
        {
            // Held for the whole conversion: the completion procedures replace the frame pointer
            // and its dimensions under this lock, so the pixels read here belong to the sizes read
            // with them.
            pfbase::CriticalSection::Guard image(m_live.m_csImage);
            // With no frame delivered yet the conversion is skipped, but the bitmap is still
            // returned.
            if (m_live.m_pLiveData) {
                // Only what the camera delivered is read: its rows with their
                // own row bytes, as far as they reach into the bitmap.
                const int rows = std::min(height, m_live.m_nLiveHeight);
                const int columns = std::min(width, m_live.m_nLiveWidth);
                const size_t sourceStride = size_t(std::max(0, m_live.m_nLiveRowBytes));
                // The number of whole rows the frame's byte count covers; a stride of 0 gives no
                // rows instead of a division by zero. With 3000 bytes a row and 2,400,000 bytes,
                // 800 rows are usable even if the height says 1000.
                const size_t available = sourceStride ? m_live.m_nLiveSize / sourceStride : 0;
                const int usable = int(std::min<size_t>(size_t(std::max(rows, 0)), available));
                const uint8_t* lut = m_live.m_lut8.data();
                // The flips are made while converting, in one pass: the
                // bitmap is the one mirroring the converted rows would give
                // (horizontally by the effective horizontal flip, vertically
                // when the effective vertical flip is off).
                const bool mirror = flipH;
                const bool upsideDown = !flipV;
                const ptrdiff_t step = mirror ? -3 : 3;
                for (int y = 0; y < usable; ++y) {
                    const uint8_t* in = m_live.m_pLiveData + size_t(y) * sourceStride;
                    // Mirroring starts at the row's last pixel and walks back. For a width of 640
                    // that is byte 1917, with steps of -3. Upside down, source row 0 lands in the
                    // bitmap's last row.
                    uint8_t* out = bits + size_t(upsideDown ? height - 1 - y : y) * stride +
                                   (mirror ? 3 * size_t(width - 1) : 0);
                    if (gray) {
                        for (int x = 0; x < columns; ++x, in += 3, out += step) {
                            // The samples lie in the order blue, green, red, and each goes through
                            // the table before weighting. The weights add up to 256, so equal
                            // samples keep their value after the shift: 255 stays 255. BinFrame
                            // uses the same weights for its first histogram.
                            const uint8_t g = uint8_t((77u * lut[in[2]] + 151u * lut[in[1]] + 28u * lut[in[0]]) >> 8);
                            out[0] = out[1] = out[2] = g;
                        }
                    } else if (!mirror) {
                        // Without mirroring the byte order is the same on both sides, so the row
                        // is looked up byte by byte.
                        for (int x = 0; x < 3 * columns; ++x) out[x] = lut[in[x]];
                    } else {
                        for (int x = 0; x < columns; ++x, in += 3, out += step) {
                            out[0] = lut[in[0]];
                            out[1] = lut[in[1]];
                            out[2] = lut[in[2]];
                        }
                    }
                }
            }
            // The histogram lock is taken inside the image lock, as in ApplyAutomaticLevels; the
            // opposite order somewhere else could deadlock. The copy is needed because
            // ImgFinalProc clears and refills the working histograms with each frame. They count
            // camera samples before the table lookup.
            pfbase::CriticalSection::Guard histogram(m_live.m_csHistogram);
            m_live.m_histogram = m_live.m_histWork;
        }
        pfbase::GlobalUnlock(bitmap);
        // Measured before sharpening, so that the sharpening setting does not influence the focus
        // value.
        MeasureFocus(bitmap);
        // The setting counts from 1 and the kernels from 0: 1 gives level 0, and 7 is held at 5
        // and gives level 4. A setting below 1 truncates to 0 and leaves the image unsharpened.
        const double sharpen = std::trunc(GetCapNumber(ICAP_SHARPEN2));
        if (sharpen > 0 && GetCapNumber(ICAP_LIVE_SHARPENING) != 0) {
            header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(bitmap));
            if (!header) throw std::bad_alloc();
            // Values beyond the strongest kernel take the strongest.
            const int level = int(std::min(sharpen, 5.0)) - 1;
            SharpenImage8(width, height, DIBBitsPointer(header), int(stride), nullptr, nullptr, level);
            pfbase::GlobalUnlock(bitmap);
        }
    } catch (...) {
        pfbase::GlobalFree(bitmap);
        return nullptr;
    }
    // The levels only change capabilities for the next frames: whatever
    // fails there, this image is made and goes to the caller.
    try {
        ApplyAutomaticLevels();
    } catch (...) {
    }
    if (KbModuleLog().enabled(kLogTrace)) {
        char text[64];
        // The unsigned difference stays right when the 32-bit tick counter wraps between the two
        // readings.
        std::snprintf(text, sizeof text, "GetLiveImage time %4d ms\n", int(pfbase::GetTickCount() - start));
        pfbase::OutputDebugString(text);
    }
    // The caller owns the bitmap from here and has to free it.
    return bitmap;
}

// Derives shadow, highlight and gamma from the histogram GetLiveImage has just copied, and writes
// them back as capabilities. The image already made is not changed.
void CHardware::ApplyAutomaticLevels() {
    const bool autoShadow = GetCapNumber(ICAP_AUTO_SHADOW) != 0;
    const bool autoHighlight = GetCapNumber(ICAP_AUTO_HIGHLIGHT) != 0;
    const bool autoGamma = GetCapNumber(ICAP_AUTO_GAMMA) != 0;
    if (!(autoShadow || autoHighlight || autoGamma)) return;
    pfbase::CriticalSection::Guard image(m_live.m_csImage);
    // At least three final frames must have arrived since the last adjustment, so the levels are
    // not moved on every image. Returning here keeps the count, and it goes on growing.
    if (m_live.m_nNewImages < 3) return;
    pfbase::CriticalSection::Guard histogram(m_live.m_csHistogram);
    m_live.m_nNewImages = 0;
    // Histogram 0 holds the weighted brightness; its values stay within 0 to 255, so the first 256
    // bins hold every sample.
    const auto& h = m_live.m_histogram[0];
    uint64_t total = 0;
    for (int i = 0; i < 256; ++i) total += h[size_t(i)];
    // One thousandth of the samples is ignored at either end, so a few outliers do not set the
    // levels. Below 1000 samples this is 0, the two searches do not move, and low and high stay 0
    // and 255.
    const uint64_t t = total / 1000;
    int low = 0;
    // The index moves on after each addition, so it ends one past the bin that reached t. With t =
    // 10 and bins 4, 8, the sum is 4 and then 12, and low ends at 2. The search from the top
    // likewise ends one below its bin.
    for (uint64_t sum = 0; low < 256 && sum < t; ++low) sum += h[size_t(low)];
    int high = 255;
    for (uint64_t sum = 0; high >= 0 && sum < t; --high) sum += h[size_t(high)];
    const int l = low / 2;
    // The capability changes rebuild the tables for the next frame; the
    // locks are re-entrant for this thread.
    if (autoHighlight) {
        // With l = 20 and high = 200 the candidates are 28 and 240, so 240 is taken; high = 230
        // would give 276, held at 255. The first candidate keeps the highlight 10 above the shadow
        // target of 0.9 * l in a dark image.
        const double target = std::min(std::max(0.9 * l + 10.0, 1.2 * high), 255.0);
        // Differences of up to 5 are ignored, so small changes between frames do not trigger a
        // table rebuild each time.
        if (std::fabs(GetCapNumber(ICAP_HIGHLIGHT) - target) > 5.0) SetCapNumber(ICAP_HIGHLIGHT, target);
    }
    if (autoShadow) {
        const double target = 0.9 * l;
        if (std::fabs(GetCapNumber(ICAP_SHADOW) - target) > 5.0) SetCapNumber(ICAP_SHADOW, target);
    }
    if (autoGamma) {
        int median = 0;
        for (uint64_t sum = 0; median < 256 && sum < total / 2; ++median) sum += h[size_t(median)];
        // The median's place between l and high sets the exponent. With l = 20 and high = 200, a
        // median of 110 gives about 0 and a gamma of 1; at l it is about 0.25, at high about 4.
        // The 0.001 avoids a division by zero when high equals l.
        double g = std::pow(10.0, 1.2 * (median - l) / (high - l + 0.001) - 0.6);
        g = std::clamp(g, 0.1, 10.0);
        if (std::fabs(GetCapNumber(ICAP_GAMMA) - g) > 0.15) SetCapNumber(ICAP_GAMMA, g);
    }
}

// ---------------------------------------------------------------------------
// Views.

pfui::SIZE CHardware::GetImageSize(int view) {
    // View 0 is the whole live format, 1 what the live run currently shows, 2 the capture format.
    // View 3, the normalised one, has no size here; TransformRect supplies its 10000 by 10000
    // itself.
    switch (view) {
    case 0: return GetLiveFormat().size;
    case 1: {
        const double zoom = GetCapNumber(CAP_ZOOM_FOCUS);
        if (zoom != 0 && zoom != 2) {
            // The window comes from the parameters of the last start, so a focus rectangle changed
            // since then does not show until live is started again.
            const int32_t* b = m_live.m_liveParams.rcsensorBounds;
            return pfui::SIZE{b[2] - b[0], b[3] - b[1]};
        }
        return GetLiveFormat().size;
    }
    case 2: return GetCaptureFormat().size;
    default: return pfui::SIZE{0, 0};
    }
}

// Scales first and mirrors afterwards, in the target's units. From view 3 to a target 2000 wide,
// left 1000 and right 5000 become 200 and 1000; mirrored horizontally they are 1000 and 1800. The
// edges are swapped in the mirroring, so left stays the smaller one.
pfui::RECT CHardware::TransformRect(const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                                    bool mirrorHorizontal) {
    const pfui::SIZE source = fromView == 3 ? pfui::SIZE{10000, 10000} : GetImageSize(fromView);
    const pfui::SIZE target = toView == 3 ? pfui::SIZE{10000, 10000} : GetImageSize(toView);
    const double ws = source.cx, hs = source.cy, wt = target.cx, ht = target.cy;
    pfui::RECT r{Scale(from.left, wt, ws), Scale(from.top, ht, hs), Scale(from.right, wt, ws),
                 Scale(from.bottom, ht, hs)};
    if (mirrorVertical) {
        const int32_t top = r.top;
        r.top = MirroredIn(target.cy, r.bottom);
        r.bottom = MirroredIn(target.cy, top);
    }
    if (mirrorHorizontal) {
        const int32_t left = r.left;
        r.left = MirroredIn(target.cx, r.right);
        r.right = MirroredIn(target.cx, left);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Live format and resolutions.

bool CHardware::UpdateLiveFormat(CTWAINCap* liveFormat) {
    const CMode* mode = CurrentMode(liveFormat);
    if (!mode) return true;
    // The resolution capabilities share the mode records with the format capability, so the entry
    // is found by the record's address; two modes of equal size are not confused.
    for (uint32_t id : {uint32_t(ICAP_LIVE_XRESOLUTION), uint32_t(ICAP_LIVE_YRESOLUTION)})
        MakeCurrentWhere(FindCap(id), [&](const CMode& m) { return &m == mode; });
    CTWAINCap* pixelWidth = FindCap(CAP_LIVE_PIXELSIZE_WIDTH);
    CTWAINCap* pixelHeight = FindCap(CAP_LIVE_PIXELSIZE_HEIGHT);
    // A mode without an image size has no pixel size: the old one stays.
    if (pixelWidth && pixelHeight && mode->m_Width > 0 && mode->m_Height > 0) {
        // The sensor's physical width spread over the mode's pixels: a 4000-pixel sensor read out
        // as 1000 columns gives pixels four times as wide.
        pixelWidth->SetValue(m_nSensorWidth * m_dPixelWidth / mode->m_Width, CAPITEM_CURRENT, false, nullptr, false);
        pixelHeight->SetValue(m_nSensorHeight * m_dPixelHeight / mode->m_Height, CAPITEM_CURRENT, false, nullptr,
                              false);
    }
    SetFocusRect(FindCap(ICAP_FOCUS_RECT));
    CTWAINCap* useZoom = FindCap(CAP_USE_ZOOM_FOCUS);
    CTWAINCap* zoom = FindCap(CAP_ZOOM_FOCUS);
    if (useZoom) {
        if (LiveModeIsKindOne()) {
            useZoom->SetSaved(true);
            if (zoom) zoom->SetSaved(false);
        } else {
            // With both zoom values at 0, the next live start takes the whole sensor instead of
            // the focus rectangle.
            SetCapNumber(CAP_USE_ZOOM_FOCUS, 0);
            SetCapNumber(CAP_ZOOM_FOCUS, 0);
            useZoom->SetSaved(false);
            if (zoom) zoom->SetSaved(false);
        }
    }
    if (CTWAINCap* shading = FindCap(ICAP_SHADING_REFERENCE)) {
        if (shading->GetCurrentIndex() > 0 && (mode->m_ModeId == 5 || mode->m_ModeId == 6)) {
            // Loaded for the message panel's sake only; nothing is shown.
            std::string text;
            AfxLoadString(2442, &text);
        }
    }
    UpdateLivePixelType();
    return true;
}

bool CHardware::RebuildResolutions(bool force, bool restoreSelection) {
    bool rebuilt = false;
    if (GetCapNumber(CAP_SHOW_ALL_RESOLUTIONS) != 0 || force) {
        // The capabilities hold the records as user data: they go first.
        for (uint32_t id : {ICAP_CAPT_FORMAT_ID, ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_CAPT_XRESOLUTION,
                            ICAP_CAPT_YRESOLUTION, ICAP_LIVE_FORMAT_ID, ICAP_LIVE_XRESOLUTION,
                            ICAP_LIVE_YRESOLUTION})
            RemoveCap(id);
        // Every CMode pointer fetched earlier is invalid after this, so callers have to fetch
        // their mode again.
        m_modes.clear();
        Resolutions();
        rebuilt = true;
    }
    int capture = -1, live = -1;
    // Runs whether or not the lists were rebuilt. An index still at -1 means nothing is remembered
    // for that format, and its current entry is left alone.
    if (restoreSelection && m_sourceHooks.rememberedIndexes && m_sourceHooks.rememberedIndexes(&capture, &live)) {
        if (CTWAINCap* cap = m_caps.Find(ICAP_CAPT_FORMAT_ID); cap && capture >= 0)
            cap->SetCurrentIndex(capture, CAPITEM_CURRENT);
        if (CTWAINCap* cap = m_caps.Find(ICAP_LIVE_FORMAT_ID); cap && live >= 0)
            cap->SetCurrentIndex(live, CAPITEM_CURRENT);
    }
    // Reports the rebuild only; a restored selection does not show in the result.
    return rebuilt;
}
