// The capture of the hardware object: one image through the camera API into
// a packed bitmap, the completion procedure that hands the image over, the
// abort, and the gradation tables the capture and the live image look up.
//
// Threads: AcquireImage runs on the device source's acquisition thread;
// ImgCaptureProc on a camera API thread; AbortAcquisition on any thread
// (the device source, the progress panel, the capture itself). The capture
// buffer and what it must hold are guarded by m_csCapture, which is taken
// alone; the tables by m_csImage.
#include "HardwareCapture.h"

#include "Hardware.h"
#include "ModuleState.h"
#include "Sharpen.h"

#include "common/Dib.h"
#include "common/KbException.h"
#include "common/TwainSourceDD.h"

#include "classlib/App.h"
#include "classlib/Exception.h"

#include "base/Clock.h"
#include "base/DebugOutput.h"
#include "base/Delay.h"
#include "base/GlobalMemory.h"
#include "base/Interaction.h"
#include "twain/Constants.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kErrorSource = "VemorVXC410.ds";
constexpr const char* kAcquireFunction = "CHardware::AcquireImage()";
// The code of every failure the capture raises itself.
constexpr int32_t kCaptureFailed = 4;
constexpr int32_t kLogErrors = 1;
constexpr int32_t kLogTrace = 8;
// The wait for the image looks at the platform clock this often.
constexpr uint32_t kWaitSliceMs = 5;
// Pause after a failed capture's abort, before the bitmap goes.
constexpr uint32_t kAbortSettleMs = 200;
// The sharpening filter's progress code of the device source.
constexpr uint32_t kExposureLimitString = 2445;
// ucxFreeInternalMemory: the image buffers only.
constexpr uint32_t kFreeImageBuffers = 1;
// ucxAcquisParams.runas of a capture, and of one with Qvora processing.
constexpr int32_t kRunSingle = 0;
constexpr int32_t kRunQvora = 8;

// Flags of the camera type summary's feature list.
constexpr int kFeatureSaturationControl = 7;
constexpr int kFeatureScanner = 9;
constexpr int kFeatureCameraGain = 20;

bool HasFeature(const UcxCameraTypeSummary& summary, int feature) {
    return summary.SupportedFeatures[feature] != 0;
}

// Truncation toward zero into an int; what is not a number is 0.
int TruncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return int(v);
}

// The capture buffer holds 16-bit samples at any byte position.
void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The region of interest's frame (normalised to 10000 x 10000) in pixels of
// `size`, rounded, mirrored as asked.
// Stand-in: the live half of the hardware object brings
// CHardware::TransformRect (view 3 to view 2), which takes this place when
// it arrives; the arithmetic is the same.
pfui::RECT NormalisedToCapture(const int32_t frame[4], pfui::SIZE size, bool mirrorVertical, bool mirrorHorizontal) {
    auto scale = [](int32_t v, int32_t target) { return TruncInt(double(v) * target / 10000.0 + 0.5); };
    pfui::RECT r{scale(frame[0], size.cx), scale(frame[1], size.cy), scale(frame[2], size.cx),
                 scale(frame[3], size.cy)};
    if (mirrorVertical) {
        const int32_t top = size.cy - r.bottom;
        r.bottom = size.cy - r.top;
        r.top = top;
    }
    if (mirrorHorizontal) {
        const int32_t left = size.cx - r.right;
        r.right = size.cx - r.left;
        r.left = left;
    }
    return r;
}

// The engine's progress hook is protected: reached through a derived
// class's view of it, the only caller being the sharpening filter's
// callback.

} // namespace

// ---------------------------------------------------------------------------
// The hardware object's capture.

bool CHardware::BuildGradationTables() {
    CTWAINCap* gainCap = FindCap(ICAP_GAIN);
    CTWAINCap* gammaCap = FindCap(ICAP_GAMMA);
    if (!gainCap || !gammaCap) return false;
    auto value = [this](uint32_t id, double fallback) {
        CTWAINCap* cap = FindCap(id);
        double v = 0;
        return cap && cap->GetValue(&v, CAPITEM_CURRENT, nullptr) ? v : fallback;
    };
    GradationSettings settings;
    settings.bits = GetLiveFormat().bits;
    settings.shadow = value(ICAP_SHADOW, 0.0);
    settings.highlight = value(ICAP_HIGHLIGHT, 255.0);
    settings.gamma = value(ICAP_GAMMA, 1.0);
    settings.gain = HasFeature(Summary(), kFeatureCameraGain) ? 1.0 : value(ICAP_GAIN, 0.0);
    if (settings.bits < 1 || settings.bits > 16) return false;
    pfbase::CriticalSection::Guard guard(m_csImage);
    std::fill(m_lut16.begin(), m_lut16.end(), uint16_t(0));
    std::fill(m_lut8.begin(), m_lut8.end(), uint8_t(0));
    settings.negative = value(ICAP_NEGATIVE_PATTERN, 0.0) != 0;
    return FillGradationTables(settings, m_lut16.data(), m_lut8.data());
}

void CHardware::AbortAcquisition(bool wakeWaiter) {
    const int32_t result = camapi::ucxAbortAcquisition(GuidLo(), GuidHi());
    if (KbModuleLog().enabled(kLogTrace))
        pfbase::OutputDebugString(GetApiErrorText("CHardware::AbortAcquisition", result));
    if (wakeWaiter) {
        // The flag is set before the event, so the woken capture sees it.
        m_bCaptureAborted = true;
        if (m_hImageReady) m_hImageReady->set();
    }
}

int32_t CHardware::ImgCaptureProc(int32_t status, UcxImage* image, uintptr_t user) {
    SourceModuleState moduleState;
    auto* self = reinterpret_cast<CHardware*>(user);
    if (!self) return 1;
    try {
        if (status == 0 || status == 3) {
            pfbase::CriticalSection::Guard guard(self->m_csCapture);
            // Only an image of the capture format, with its planes present
            // and as long as they say, goes into the buffer; anything else
            // is refused, and the capture fails on it.
            const int c = image && image->channels == 3 ? 3 : 1;
            const uint64_t samples = image && image->dimX > 0 && image->dimY > 0
                                         ? uint64_t(image->dimX) * uint64_t(image->dimY)
                                         : 0;
            bool fits = image && self->m_pCaptureData && samples > 0 && image->dimX == self->m_nCaptureWidth &&
                        image->dimY == self->m_nCaptureHeight && c == self->m_nCaptureChannels &&
                        (image->channels == 1 || image->channels == 3) && image->bytesperPixel != 1 &&
                        samples * uint64_t(c) * 2 <= self->m_nCaptureBytes &&
                        (image->channelBytes == 0 || uint64_t(image->channelBytes) >= samples * 2);
            if (fits && c == 3) fits = image->pBlue && image->pGreen && image->pRed;
            if (fits && c == 1) fits = image->pBw != nullptr;
            if (fits && c == 3) {
                const auto* blue = static_cast<const uint16_t*>(image->pBlue);
                const auto* green = static_cast<const uint16_t*>(image->pGreen);
                const auto* red = static_cast<const uint16_t*>(image->pRed);
                uint8_t* out = self->m_pCaptureData;
                for (uint64_t i = 0; i < samples; ++i, out += 6) {
                    Store16(out, blue[i]);
                    Store16(out + 2, green[i]);
                    Store16(out + 4, red[i]);
                }
            } else if (fits) {
                std::memcpy(self->m_pCaptureData, image->pBw, size_t(samples) * 2);
            }
            self->m_bCaptureRefused = !fits;
            self->m_bImageReady = true;
            if (self->m_hImageReady) self->m_hImageReady->set();
        } else if (status == 1 && self->m_bLive) {
            self->RestartLive(false);
        }
    } catch (...) {
    }
    return 1;
}

CHardware::AutoExposureHold CHardware::HoldAutoExposure() {
    AutoExposureHold hold;
    if (m_bAutoExposureHeld.exchange(true)) return hold;   // an outer hold has it
    hold.held = true;
    hold.autoBright = GetCapNumber(ICAP_AUTOBRIGHT, 0.0);
    hold.useAeRect = GetCapNumber(ICAP_USE_AE_RECT, 0.0);
    if (TruncInt(hold.autoBright) != 0)
        if (CTWAINCap* cap = FindCap(ICAP_AUTOBRIGHT)) cap->SetValue(0, CAPITEM_CURRENT, false, nullptr, true);
    return hold;
}

void CHardware::ReleaseAutoExposure(AutoExposureHold& hold) {
    if (!hold.held) return;
    if (CTWAINCap* cap = FindCap(ICAP_AUTOBRIGHT)) cap->SetValue(hold.autoBright, CAPITEM_CURRENT, false, nullptr, true);
    if (CTWAINCap* cap = FindCap(ICAP_USE_AE_RECT)) cap->SetValue(hold.useAeRect, CAPITEM_CURRENT, false, nullptr, true);
    hold.held = false;
    m_bAutoExposureHeld = false;
}

pfbase::GlobalHandle CHardware::AcquireImage(TW_IMAGEINFO* info, pfbase::GlobalHandle reuse) {
    auto value = [this](uint32_t id, double fallback) {
        CTWAINCap* cap = FindCap(id);
        double v = 0;
        return cap && cap->GetValue(&v, CAPITEM_CURRENT, nullptr) ? v : fallback;
    };
    const uint32_t lo = GuidLo();
    const uint32_t hi = GuidHi();

    // An abort of an earlier capture ends here; one that comes from now on,
    // the application's progress callback included, ends this capture.
    m_bCaptureAborted = false;

    // The application hears that a capture starts (its progress-information
    // callback, when it gave one).
    if (m_sourceHooks.progressInfo) m_sourceHooks.progressInfo(1);

    // The capture format and the exposure settings.
    const ImageFormat format = GetCaptureFormat();
    pfui::RECT output{0, 0, format.size.cx, format.size.cy};
    const double exposure = value(ICAP_EXPOSURETIME, 0.0);
    const double gain = value(ICAP_GAIN, 0.0);
    const int minimizeGain = TruncInt(value(ICAP_MINIMIZE_GAIN, 0.0));

    SetLiveMode(false);

    // The capture's error record.
    CKbException* errors = CKbException::Create();
    pfbase::GlobalHandle block = reuse;
    bool grabbed = false;
    AutoExposureHold exposureHold;
    try {
        // The capture buffer: the bitmap's pixel area.
        {
            uint8_t* bits = nullptr;
            try {
                bits = AllocateCaptureBuffer(&block);
            } catch (CMemoryException* e) {
                e->Delete();
            }
            if (!bits) {
                ShowMemoryError(true);
                AfxThrowMemoryException();
            }
            auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
            const size_t capacity = header ? header->biSizeImage : 0;
            pfbase::GlobalUnlock(block);
            pfbase::CriticalSection::Guard guard(m_csCapture);
            m_pCaptureData = bits;
            m_nCaptureBytes = capacity;
            m_nCaptureWidth = format.size.cx;
            m_nCaptureHeight = format.size.cy;
            m_nCaptureChannels = format.channels;
            m_bCaptureRefused = false;
        }
        const CMode* mode = GetCaptureMode();
        if (!mode || format.size.cx <= 0 || format.size.cy <= 0)
            ThrowKbException(kCaptureFailed, "CHardware::AcquireImage() -> No capture format", kErrorSource,
                             kAcquireFunction, __LINE__, __FILE__);

        // The capture parameters.
        std::memset(&m_captureParams, 0, sizeof m_captureParams);
        const double saturation = value(ICAP_COLOR_SATURATION, 1.0);
        // Stand-in until the camera parameter setters bring
        // CHardware::SetColorSaturation, which does just this.
        if (HasFeature(Summary(), kFeatureSaturationControl)) {
            char text[64];
            std::snprintf(text, sizeof text, "Color Saturation = %2.2f\n", saturation);
            pfbase::OutputDebugString(text);
            UcxSaturation record{(saturation < 0.96 || saturation > 1.04) ? 1 : 0, saturation - 1.0};
            (void)GetApiErrorText("ucxActivateSaturationControl", camapi::ucxActivateSaturationControl(lo, hi, &record));
        }
        ReadCameraParams();
        const bool qvora = value(ICAP_USE_QVORA, 0.0) != 0 && mode->m_ShotCount == 1.0;
        const bool scan = HasFeature(Summary(), kFeatureScanner) && mode->m_ShotCount > 1.0;
        m_captureParams.Version = UCX_TAG_300V;
        m_captureParams.Bytes = sizeof m_captureParams;
        m_captureParams.runas = qvora ? kRunQvora : kRunSingle;
        m_captureParams.mode = mode->m_ModeId;
        m_captureParams.rcsensorBounds[2] = int32_t(m_nSensorWidth);
        m_captureParams.rcsensorBounds[3] = int32_t(m_nSensorHeight);
        m_captureParams.buseblackref = m_bBlackRefValid;
        m_captureParams.busewhiteref = m_bWhiteRefValid;
        m_captureParams.bwhitebalance = m_bShadingFlag;
        m_captureParams.correctColors = GetColorMatrixPreset();
        m_captureParams.ciCode = value(ICAP_COLOR_INTERPOLATION, 0.0) == 1 ? 1 : 0;
        m_captureParams.ccdtransferCode = 0;
        m_captureParams.complProc = &CHardware::ImgCaptureProc;
        m_captureParams.completionUser = reinterpret_cast<uintptr_t>(this);
        if (qvora) m_captureParams.trigger = uint8_t(m_nQvoraValue);
        if (scan) m_captureParams.triggerCount = uint8_t(m_nScanSharpening);

        // The output's shifts come from the capture bit depth; the tables
        // are made for this capture.
        BuildGradationTables();

        // Automatic exposure would change the exposure under the capture.
        exposureHold = HoldAutoExposure();

        m_bAbort = false;
        m_bImageReady = false;
        const int64_t start = pfbase::GetTickCount64();

        // Minimised gain: the gain goes into the exposure.
        double factor = 1.0;
        if (minimizeGain != 0) {
            factor = gain;
            camapi::ucxSetGain(lo, hi, 1.0);
            double seconds = gain * exposure;
            if (seconds > m_dMaxExposure) {
                seconds = m_dMaxExposure;
                std::string text;
                if (!AfxLoadString(kExposureLimitString, &text)) text = "Exposure time exceeds max. limit";
                AfxMessageBox(text, pfbase::kMbOk | pfbase::kMbTopmost);
            }
            SetExposureSeconds(seconds);
        }

        // The grab. The event is reset before the flag is read: an abort
        // after the read sets the event again and ends the wait below.
        m_hImageReady->reset();
        if (m_bCaptureAborted.exchange(false))
            ThrowKbException(kCaptureFailed, "CHardware::AcquireImage() -> Timeout", kErrorSource, kAcquireFunction,
                             __LINE__, __FILE__);
        // The wait's limit counts from the grab: the image may come as soon
        // as the grab is made.
        const int64_t waitStart = pfbase::GetTickCount64();
        const int32_t grab = camapi::ucxGrab(lo, hi, &m_captureParams, nullptr);
        if (grab != UCX_OK)
            ThrowKbException(kCaptureFailed, GetApiErrorText("ucxGrab", grab).c_str(), kErrorSource,
                             kAcquireFunction, __LINE__, __FILE__);
        grabbed = true;

        // The output: flips, region of interest, pixel type, transfer
        // mechanism and bit depth.
        const bool flipHorizontal = value(ICAP_FLIP_HORIZONTAL, 0.0) != 0;
        const bool flipVertical = value(ICAP_FLIP_VERTICAL, 0.0) != 0;
        const int pixelType = TruncInt(value(ICAP_PIXELTYPE, 0.0));
        const double mechanism = value(ICAP_XFERMECH, 0.0);
        const int bitDepth = TruncInt(value(ICAP_BITDEPTH, 0.0));
        if (value(ICAP_USE_ROI, 0.0) != 0) {
            int32_t frame[4] = {0, 0, 10000, 10000};
            if (CTWAINCap* roi = FindCap(ICAP_ROI)) roi->GetFrame(frame, CAPITEM_CURRENT);
            output = NormalisedToCapture(frame, format.size, flipVertical, flipHorizontal);
        }

        // The image information and the bitmap's header.
        CaptureLayout layout;
        layout.width = format.size.cx;
        layout.height = format.size.cy;
        layout.channels = format.channels;
        layout.captureBits = format.bits;
        layout.rect = output;
        layout.samplesPerPixel = (pixelType == TWPT_GRAY || format.channels == 1) ? 1 : 3;
        layout.bitsPerSample = bitDepth;
        layout.redFirst = mechanism == TWSX_MEMORY;
        if (info) {
            *info = TW_IMAGEINFO{};
            info->XResolution.Whole = TW_INT16(uint16_t(format.size.cx));
            info->YResolution.Whole = TW_INT16(uint16_t(format.size.cx));
            info->ImageWidth = output.right - output.left;
            info->ImageLength = output.bottom - output.top;
            info->SamplesPerPixel = TW_INT16(layout.samplesPerPixel);
            for (int i = 0; i < layout.samplesPerPixel; ++i) info->BitsPerSample[i] = TW_INT16(bitDepth);
            info->BitsPerPixel = TW_INT16(layout.samplesPerPixel * bitDepth);
            info->Planar = 0;
            info->PixelType = TW_INT16(pixelType);
            info->Compression = TWCP_NONE;
        }
        const uint32_t stride = CaptureRowBytes(layout);
        if (stride == 0)
            ThrowKbException(kCaptureFailed, "CHardware::AcquireImage() -> Output not possible", kErrorSource,
                             kAcquireFunction, __LINE__, __FILE__);
        if (auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block))) {
            header->biWidth = output.right - output.left;
            header->biHeight = output.bottom - output.top;
            header->biBitCount = uint16_t(layout.samplesPerPixel * bitDepth);
            // The rows as they are: halving the 16-bit size misses the row
            // padding of some widths and any region of interest.
            header->biSizeImage = stride * uint32_t(output.bottom - output.top);
            pfbase::GlobalUnlock(block);
        }

        // The wait, measured on the platform clock.
        const int64_t limit = CaptureWaitLimitMs(exposure, factor, qvora);
        bool signalled = false;
        while (!(signalled = m_hImageReady->wait(kWaitSliceMs) == pfbase::WaitResult::Signaled) &&
               pfbase::GetTickCount64() - waitStart < limit) {
        }
        const bool aborted = m_bCaptureAborted.exchange(false);
        if (!signalled || aborted)
            ThrowKbException(kCaptureFailed, "CHardware::AcquireImage() -> Timeout", kErrorSource, kAcquireFunction,
                             __LINE__, __FILE__);
        pfbase::OutputDebugString("\nEvent\n");

        if (KbModuleLog().enabled(kLogTrace)) {
            char text[64];
            std::snprintf(text, sizeof text, "\nGrab Acquisition time %4d ms\n",
                          TruncInt(double(pfbase::GetTickCount64() - start)));
            pfbase::OutputDebugString(text);
        }

        // The conversion, in place. The table is taken under the image
        // lock first, so a rebuild from another thread meets no reader and
        // the capture lock is still taken alone.
        std::vector<uint16_t> table;
        {
            pfbase::CriticalSection::Guard guard(m_csImage);
            table = m_lut16;
        }
        {
            pfbase::CriticalSection::Guard guard(m_csCapture);
            if (m_bCaptureRefused)
                ThrowKbException(kCaptureFailed, "CHardware::AcquireImage() -> Image does not fit", kErrorSource,
                                 kAcquireFunction, __LINE__, __FILE__);
            if (!ConvertCaptureImage(m_pCaptureData, m_nCaptureBytes, layout, table.data()))
                ThrowKbException(kCaptureFailed, "CHardware::AcquireImage() -> Conversion failed", kErrorSource,
                                 kAcquireFunction, __LINE__, __FILE__);
        }

        // The camera API's image buffers go after every capture.
        pfbase::OutputDebugString(
            GetApiErrorText("ucxFreeInternalMemory", camapi::ucxFreeInternalMemory(lo, hi, kFreeImageBuffers)) + "\n");

        // Rows were written top down: the vertical flip makes the
        // bitmap bottom-up, and a requested flip leaves it top-down.
        FlipDIB(block, flipHorizontal, !flipVertical);

        // The device source's acquisition-running flag comes with its
        // acquisition thread; until then there is no animation to end.

        // Sharpening.
        const int sharpen = TruncInt(value(ICAP_SHARPEN2, 0.0));
        if (sharpen > 0) {
            const int width = output.right - output.left;
            const int height = output.bottom - output.top;
            if (bitDepth == 16)
                SharpenImage16(width, height, reinterpret_cast<uint16_t*>(m_pCaptureData), int(stride / 2),
                               &CHardware::ReportProgress, m_pSource, sharpen - 1);
            else
                SharpenImage8(width, height, m_pCaptureData, int(stride), &CHardware::ReportProgress, m_pSource,
                              sharpen - 1);
        }

        if (minimizeGain != 0) {
            camapi::ucxSetGain(lo, hi, gain);
            SetExposureSeconds(exposure);
        }
        ReleaseAutoExposure(exposureHold);
    } catch (CException* e) {
        e->Delete();
        CKbException::AddSystemException(errors, kErrorSource, kAcquireFunction);
    } catch (...) {
        CKbException::AddSystemException(errors, kErrorSource, kAcquireFunction);
    }

    // Success: the block is the caller's.
    const bool failed = !errors || errors->GetErrorCount() > 0;
    if (!failed) {
        {
            pfbase::CriticalSection::Guard guard(m_csCapture);
            m_pCaptureData = nullptr;
            m_nCaptureBytes = 0;
        }
        pfbase::GlobalUnlock(block);
        SetLiveMode(m_bLiveThreadActive);
        errors->Delete();
        return block;
    }

    // Failure.
    if (errors) KbModuleLog().write(kLogErrors, errors->GetErrorText(), "Hardware", __LINE__);
    AbortAcquisition(false);
    pfbase::Delay(kAbortSettleMs);
    // An image that came and was refused is the camera API's to free too.
    if (grabbed && m_bImageReady)
        pfbase::OutputDebugString(
            GetApiErrorText("ucxFreeInternalMemory", camapi::ucxFreeInternalMemory(lo, hi, kFreeImageBuffers)) + "\n");
    bool hadBuffer = false;
    {
        // A completion that comes late finds no buffer to write into.
        pfbase::CriticalSection::Guard guard(m_csCapture);
        hadBuffer = m_pCaptureData != nullptr;
        m_pCaptureData = nullptr;
        m_nCaptureBytes = 0;
    }
    if (hadBuffer) {
        pfbase::GlobalUnlock(block);
        pfbase::GlobalFree(block);
    }
    if (minimizeGain != 0) {
        camapi::ucxSetGain(lo, hi, gain);
        SetExposureSeconds(exposure);
    }
    // The automatic exposure the capture switched off comes back on
    // failure as well.
    ReleaseAutoExposure(exposureHold);
    SetLiveMode(m_bLiveThreadActive);
    if (errors) errors->Delete();
    return nullptr;
}
