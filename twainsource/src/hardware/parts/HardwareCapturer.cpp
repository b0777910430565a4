// The capture of the hardware object (HardwareCapturer.h: its threads and
// locks) as a few steps, each of which raises the capture's error on
// failure, and the gradation tables the capture and the live image look up
// (guarded by the image lock).
#include "hardware/parts/HardwareCapturer.h"
#include "hardware/parts/HardwareCapture.h"

#include "model/ModuleState.h"
#include "hardware/parts/HardwareLive.h"
#include "model/ModeRecord.h"
#include "model/SourceHooks.h"
#include "hardware/parts/Sharpen.h"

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
// The text of a minimised-gain exposure beyond the longest exposure.
constexpr uint32_t kExposureLimitString = 2445;
// ucxFreeInternalMemory: the image buffers only.
constexpr uint32_t kFreeImageBuffers = 1;

// Truncation toward zero into an int; what is not a number is 0.
int TruncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return int(v);
}

// The capture buffer holds 16-bit samples at any byte position.
void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The current value of a capability of the hardware layer or the source.
double ValueOf(const CHardwareCapturer::Port& hw, uint32_t id, double fallback) {
    CTWAINCap* cap = hw.capability(id);
    double v = 0;
    return cap && cap->GetValue(&v, CAPITEM_CURRENT, nullptr) ? v : fallback;
}

// The capture's failure: its code, its text and where it was raised.
[[noreturn]] void Failed(const char* what, int line) {
    ThrowKbException(kCaptureFailed, what, kErrorSource, kAcquireFunction, line, __FILE__);
}

} // namespace


// ---------------------------------------------------------------------------
// The hardware object's entry points of the capture.

// ---------------------------------------------------------------------------
// The capturer.

struct CHardwareCapturer::Job {
    uint32_t lo = 0;
    uint32_t hi = 0;
    // The capture format and the exposure settings as the capture began.
    CImageFormat format;
    double exposure = 0;
    double gain = 0;
    int minimizeGain = 0;
    // The bitmap block (the caller's `reuse` until a new one is made).
    pfbase::GlobalHandle block = nullptr;
    bool grabbed = false;
    bool qvora = false;
    // The exposure factor of a minimised gain.
    double factor = 1.0;
    AutoExposureHold exposureHold;
    int64_t start = 0;
    int64_t waitStart = 0;
    // The output.
    bool flipHorizontal = false;
    bool flipVertical = false;
    // A native transfer hands the bitmap itself over, bottom-up as bitmaps
    // are; a memory transfer sends its rows top down, so they stay so.
    bool native = true;
    int bitDepth = 0;
    CaptureLayout layout;
    uint32_t stride = 0;
};

CHardwareCapturer::CHardwareCapturer(Port port, const CCameraFacts& facts, CHardwareLive& live,
                                     const CCameraSettings& camera, const CReferenceState& refs, CCancelRequest& cancel)
    : m_port(std::move(port)),
      m_facts(facts),
      m_live(live),
      m_camera(camera),
      m_refs(refs),
      m_cancel(cancel) {
    m_hImageReady = std::make_unique<pfbase::Event>(true, false);
    std::memset(&m_captureParams, 0, sizeof m_captureParams);
}

void CHardwareCapturer::Abort(bool wakeWaiter) {
    const int32_t result = camapi::ucxAbortAcquisition(m_facts.GuidLow(), m_facts.GuidHigh());
    if (KbModuleLog().enabled(kLogTrace))
        pfbase::OutputDebugString(ApiErrorText("CHardware::AbortAcquisition", result));
    if (wakeWaiter) WakeAsAborted();
}

void CHardwareCapturer::SharpenProgress(int row, int rows, void* source) {
    constexpr uint32_t kFilterProgress = 103;
    auto* twain = static_cast<CTWAINSource*>(source);
    // The filter reports row - 1 of height - 2: the first row of a tiny
    // image would be negative.
    if (twain) twain->ReportProgress(uint32_t(std::max(row, 0)), uint32_t(std::max(rows, 0)), kFilterProgress);
}

void CHardwareCapturer::WakeAsAborted() {
    // The flag is set before the event, so the woken capture sees it.
    m_bCaptureAborted = true;
    if (m_hImageReady) m_hImageReady->set();
}

int32_t CHardwareCapturer::OnImage(int32_t status, UcxImage* image) {
    try {
        if (UcxCompletionHasImage(status)) {
            pfbase::CriticalSection::Guard guard(m_csCapture);
            // Only an image of the capture format, with its planes present
            // and as long as they say, goes into the buffer; anything else
            // is refused, and the capture fails on it.
            const bool fits = CaptureImageFits(
                image, CaptureTarget{m_pCaptureData, m_nCaptureWidth, m_nCaptureHeight, m_nCaptureChannels,
                                     m_nCaptureBytes});
            const int c = fits ? image->channels : 0;
            const uint64_t samples = fits ? uint64_t(image->dimX) * uint64_t(image->dimY) : 0;
            if (fits && c == 3) {
                const auto* blue = static_cast<const uint16_t*>(image->pBlue);
                const auto* green = static_cast<const uint16_t*>(image->pGreen);
                const auto* red = static_cast<const uint16_t*>(image->pRed);
                uint8_t* out = m_pCaptureData;
                for (uint64_t i = 0; i < samples; ++i, out += 6) {
                    Store16(out, blue[i]);
                    Store16(out + 2, green[i]);
                    Store16(out + 4, red[i]);
                }
            } else if (fits) {
                std::memcpy(m_pCaptureData, image->pBw, size_t(samples) * 2);
            }
            m_bCaptureRefused = !fits;
            m_bAwaitingImage = false;
            m_bImageReady = true;
            if (m_hImageReady) m_hImageReady->set();
        } else if ((status == UCX_COMPLETION_END || status == UCX_COMPLETION_END_OTHER) &&
                   m_bAwaitingImage.exchange(false)) {
            // The grab ended without its image (a frame the wire broke): the
            // capture fails now instead of at the end of its wait.
            WakeAsAborted();
        } else if (status == UCX_COMPLETION_END && m_live.IsLive()) {
            m_live.RestartLive(false);
        }
    } catch (...) {
    }
    return 1;
}

CHardwareCapturer::AutoExposureHold CHardwareCapturer::HoldExposure() {
    AutoExposureHold hold;
    if (m_bAutoExposureHeld.exchange(true)) return hold;   // an outer hold has it
    hold.held = true;
    hold.autoBright = m_port.capNumber(ICAP_AUTOBRIGHT, 0.0);
    hold.useAeRect = m_port.capNumber(ICAP_USE_AE_RECT, 0.0);
    if (TruncInt(hold.autoBright) != 0)
        if (CTWAINCap* cap = m_port.capability(ICAP_AUTOBRIGHT)) cap->SetValue(0, CAPITEM_CURRENT, false, nullptr, true);
    return hold;
}

void CHardwareCapturer::ReleaseExposure(AutoExposureHold& hold) {
    if (!hold.held) return;
    if (CTWAINCap* cap = m_port.capability(ICAP_AUTOBRIGHT))
        cap->SetValue(hold.autoBright, CAPITEM_CURRENT, false, nullptr, true);
    if (CTWAINCap* cap = m_port.capability(ICAP_USE_AE_RECT))
        cap->SetValue(hold.useAeRect, CAPITEM_CURRENT, false, nullptr, true);
    hold.held = false;
    m_bAutoExposureHeld = false;
}

pfbase::GlobalHandle CHardwareCapturer::Acquire(TW_IMAGEINFO* info, pfbase::GlobalHandle reuse) {
    Job job;
    job.block = reuse;
    Begin(job);
    CKbException* errors = CKbException::Create();
    try {
        PrepareBuffer(job);
        FillParameters(job);
        // The output's shifts come from the capture bit depth; the tables
        // are made for this capture.
        m_live.MakeTables();
        // Automatic exposure would change the exposure under the capture.
        job.exposureHold = HoldExposure();
        m_cancel.m_bAbort = false;
        m_bImageReady = false;
        job.start = pfbase::GetTickCount64();
        MinimiseGain(job);
        Grab(job);
        DescribeOutput(job, info);
        WaitForImage(job);
        ConvertAndFinish(job);
    } catch (CException* e) {
        e->Delete();
        CKbException::AddSystemException(errors, kErrorSource, kAcquireFunction);
    } catch (...) {
        CKbException::AddSystemException(errors, kErrorSource, kAcquireFunction);
    }
    if (errors && errors->GetErrorCount() == 0) {
        errors->Delete();
        return Succeed(job);
    }
    if (errors) {
        KbModuleLog().write(kLogErrors, errors->GetErrorText(), "Hardware", __LINE__);
        errors->Delete();
    }
    return Fail(job);
}

void CHardwareCapturer::Begin(Job& job) {
    job.lo = m_facts.GuidLow();
    job.hi = m_facts.GuidHigh();
    // An abort of an earlier capture ends here; one that comes from now on,
    // the application's progress callback included, ends this capture.
    m_bCaptureAborted = false;
    m_bAwaitingImage = false;
    // The application hears that a capture starts (its progress-information
    // callback, when it gave one).
    if (m_port.sourceHooks().progressInfo) m_port.sourceHooks().progressInfo(1);
    job.format = m_port.captureFormat();
    job.exposure = ValueOf(m_port, ICAP_EXPOSURETIME, 0.0);
    job.gain = ValueOf(m_port, ICAP_GAIN, 0.0);
    job.minimizeGain = TruncInt(ValueOf(m_port, ICAP_MINIMIZE_GAIN, 0.0));
    m_live.Switch(false);
}

void CHardwareCapturer::PrepareBuffer(Job& job) {
    uint8_t* bits = nullptr;
    try {
        bits = m_port.captureBuffer(&job.block);
    } catch (CMemoryException* e) {
        e->Delete();
    }
    if (!bits) {
        m_port.memoryError(true);
        AfxThrowMemoryException();
    }
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(job.block));
    const size_t capacity = header ? header->biSizeImage : 0;
    pfbase::GlobalUnlock(job.block);
    pfbase::CriticalSection::Guard guard(m_csCapture);
    m_pCaptureData = bits;
    m_nCaptureBytes = capacity;
    m_nCaptureWidth = job.format.size.cx;
    m_nCaptureHeight = job.format.size.cy;
    m_nCaptureChannels = job.format.channels;
    m_bCaptureRefused = false;
}

void CHardwareCapturer::FillParameters(Job& job) {
    const CMode* mode = m_port.captureModeRecord();
    if (!mode || job.format.size.cx <= 0 || job.format.size.cy <= 0)
        Failed("CHardware::AcquireImage() -> No capture format", __LINE__);
    std::memset(&m_captureParams, 0, sizeof m_captureParams);
    m_port.sendSaturation(ValueOf(m_port, ICAP_COLOR_SATURATION, 1.0));
    m_port.readCameraParameters();
    job.qvora = ValueOf(m_port, ICAP_USE_QVORA, 0.0) != 0 && mode->m_ShotCount == 1.0;
    const bool scan = m_facts.Scanner() && mode->m_ShotCount > 1.0;
    UcxAcquisParams& p = m_captureParams;
    p.Version = UCX_TAG_300V;
    p.Bytes = sizeof p;
    p.runas = job.qvora ? UCX_RUNAS_SINGLE_TRIGGERED : UCX_RUNAS_SINGLE;
    p.mode = mode->m_ModeId;
    p.rcsensorBounds[2] = int32_t(m_camera.m_nSensorWidth);
    p.rcsensorBounds[3] = int32_t(m_camera.m_nSensorHeight);
    p.buseblackref = m_refs.m_bBlackRefValid;
    p.busewhiteref = m_refs.m_bWhiteRefValid;
    p.bwhitebalance = m_refs.m_bShadingFlag;
    p.correctColors = m_port.matrixPreset();
    p.ciCode = ValueOf(m_port, ICAP_COLOR_INTERPOLATION, 0.0) == 1 ? 1 : 0;
    p.ccdtransferCode = 0;
    p.complProc = m_port.captureProc();
    p.completionUser = m_port.procUser();
    if (job.qvora) p.trigger = uint8_t(m_camera.m_nQvoraValue);
    if (scan) p.triggerCount = uint8_t(m_camera.m_nScanSharpening);
}

void CHardwareCapturer::MinimiseGain(Job& job) {
    // Minimised gain: the gain goes into the exposure.
    if (job.minimizeGain == 0) return;
    job.factor = job.gain;
    camapi::ucxSetGain(job.lo, job.hi, 1.0);
    double seconds = job.gain * job.exposure;
    if (seconds > m_camera.m_dMaxExposure) {
        seconds = m_camera.m_dMaxExposure;
        std::string text;
        if (!AfxLoadString(kExposureLimitString, &text)) text = "Exposure time exceeds max. limit";
        AfxMessageBox(text, pfbase::kMbOk | pfbase::kMbTopmost);
    }
    m_port.sendExposureSeconds(seconds);
}

void CHardwareCapturer::Grab(Job& job) {
    // The event is reset before the flag is read: an abort after the read
    // sets the event again and ends the wait.
    m_hImageReady->reset();
    if (m_bCaptureAborted.exchange(false)) Failed("CHardware::AcquireImage() -> Timeout", __LINE__);
    // The wait's limit counts from the grab: the image may come as soon as
    // the grab is made.
    job.waitStart = pfbase::GetTickCount64();
    m_bAwaitingImage = true;
    const int32_t grab = camapi::ucxGrab(job.lo, job.hi, &m_captureParams, nullptr);
    if (grab != UCX_OK) {
        m_bAwaitingImage = false;
        Failed(ApiErrorText("ucxGrab", grab).c_str(), __LINE__);
    }
    job.grabbed = true;
}

void CHardwareCapturer::DescribeOutput(Job& job, TW_IMAGEINFO* info) {
    // Flips, region of interest, pixel type, transfer mechanism and bit
    // depth.
    const CImageFormat& format = job.format;
    job.flipHorizontal = ValueOf(m_port, ICAP_FLIP_HORIZONTAL, 0.0) != 0;
    job.flipVertical = ValueOf(m_port, ICAP_FLIP_VERTICAL, 0.0) != 0;
    const int pixelType = TruncInt(ValueOf(m_port, ICAP_PIXELTYPE, 0.0));
    const double mechanism = ValueOf(m_port, ICAP_XFERMECH, 0.0);
    job.bitDepth = TruncInt(ValueOf(m_port, ICAP_BITDEPTH, 0.0));
    pfui::RECT output{0, 0, format.size.cx, format.size.cy};
    if (ValueOf(m_port, ICAP_USE_ROI, 0.0) != 0) {
        int32_t frame[4] = {0, 0, 10000, 10000};
        if (CTWAINCap* roi = m_port.capability(ICAP_ROI)) roi->GetFrame(frame, CAPITEM_CURRENT);
        output = m_port.viewRect(pfui::RECT{frame[0], frame[1], frame[2], frame[3]}, 3, 2, job.flipVertical,
                                    job.flipHorizontal);
    }
    CaptureLayout& layout = job.layout;
    layout.width = format.size.cx;
    layout.height = format.size.cy;
    layout.channels = format.channels;
    layout.captureBits = format.bits;
    layout.rect = output;
    layout.samplesPerPixel = (pixelType == TWPT_GRAY || format.channels == 1) ? 1 : 3;
    layout.bitsPerSample = job.bitDepth;
    layout.redFirst = mechanism == TWSX_MEMORY;
    job.native = mechanism != TWSX_MEMORY;
    // The resolution the application negotiated (this source keeps the
    // capture width in pixels there), in the image information and in the
    // bitmap, whose pixels per metre the transfers answer it from.
    const double xResolution = ValueOf(m_port, ICAP_XRESOLUTION, 0.0);
    const double resolution = xResolution >= 1 ? std::trunc(xResolution) : double(format.size.cx);
    const TW_INT16 whole = TW_INT16(uint16_t(std::min(resolution, 65535.0)));
    if (info) {
        *info = TW_IMAGEINFO{};
        info->XResolution.Whole = whole;
        info->YResolution.Whole = whole;
        info->ImageWidth = output.right - output.left;
        info->ImageLength = output.bottom - output.top;
        info->SamplesPerPixel = TW_INT16(layout.samplesPerPixel);
        for (int i = 0; i < layout.samplesPerPixel; ++i) info->BitsPerSample[i] = TW_INT16(job.bitDepth);
        info->BitsPerPixel = TW_INT16(layout.samplesPerPixel * job.bitDepth);
        info->Planar = 0;
        info->PixelType = TW_INT16(pixelType);
        info->Compression = TWCP_NONE;
    }
    job.stride = CaptureRowBytes(layout);
    if (job.stride == 0) Failed("CHardware::AcquireImage() -> Output not possible", __LINE__);
    if (auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(job.block))) {
        header->biWidth = output.right - output.left;
        // A negative height: the rows are top down.
        header->biHeight = job.native ? output.bottom - output.top : output.top - output.bottom;
        header->biBitCount = uint16_t(layout.samplesPerPixel * job.bitDepth);
        header->biXPelsPerMeter = header->biYPelsPerMeter = DIBPelsPerMeter(resolution);
        // The rows as they are: halving the 16-bit size misses the row
        // padding of some widths and any region of interest.
        header->biSizeImage = job.stride * uint32_t(output.bottom - output.top);
        pfbase::GlobalUnlock(job.block);
    }
}

void CHardwareCapturer::WaitForImage(Job& job) {
    // Measured on the platform clock.
    const int64_t limit = CaptureWaitLimitMs(job.exposure, job.factor, job.qvora);
    bool signalled = false;
    while (!(signalled = m_hImageReady->wait(kWaitSliceMs) == pfbase::WaitResult::Signaled) &&
           pfbase::GetTickCount64() - job.waitStart < limit) {
    }
    m_bAwaitingImage = false;
    const bool aborted = m_bCaptureAborted.exchange(false);
    if (!signalled || aborted) Failed("CHardware::AcquireImage() -> Timeout", __LINE__);
    pfbase::OutputDebugString("\nEvent\n");
    if (KbModuleLog().enabled(kLogTrace)) {
        char text[64];
        std::snprintf(text, sizeof text, "\nGrab Acquisition time %4d ms\n",
                      TruncInt(double(pfbase::GetTickCount64() - job.start)));
        pfbase::OutputDebugString(text);
    }
}

void CHardwareCapturer::ConvertAndFinish(Job& job) {
    // In place. The table is taken under the image lock first, so a rebuild
    // from another thread meets no reader and the capture lock is still
    // taken alone.
    std::vector<uint16_t> table;
    {
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        table = m_live.Lut16();
    }
    {
        pfbase::CriticalSection::Guard guard(m_csCapture);
        if (m_bCaptureRefused) Failed("CHardware::AcquireImage() -> Image does not fit", __LINE__);
        if (!ConvertCaptureImage(m_pCaptureData, m_nCaptureBytes, job.layout, table.data()))
            Failed("CHardware::AcquireImage() -> Conversion failed", __LINE__);
    }
    // The camera API's image buffers go after every capture.
    pfbase::OutputDebugString(ApiErrorText("ucxFreeInternalMemory",
                                                   camapi::ucxFreeInternalMemory(job.lo, job.hi, kFreeImageBuffers)) +
                              "\n");
    // Rows were written top down: for a native transfer the vertical flip
    // makes the bitmap bottom-up, and a requested flip leaves it top-down;
    // a memory transfer's rows are flipped only when asked.
    FlipDIB(job.block, job.flipHorizontal, job.native != job.flipVertical);
    const int sharpen = TruncInt(ValueOf(m_port, ICAP_SHARPEN2, 0.0));
    if (sharpen > 0) {
        const int width = job.layout.rect.right - job.layout.rect.left;
        const int height = job.layout.rect.bottom - job.layout.rect.top;
        if (job.bitDepth == 16)
            SharpenImage16(width, height, reinterpret_cast<uint16_t*>(m_pCaptureData), int(job.stride / 2),
                           &CHardwareCapturer::SharpenProgress, m_port.twainSource(), sharpen - 1);
        else
            SharpenImage8(width, height, m_pCaptureData, int(job.stride), &CHardwareCapturer::SharpenProgress,
                          m_port.twainSource(), sharpen - 1);
    }
    RestoreGain(job);
    ReleaseExposure(job.exposureHold);
}

void CHardwareCapturer::RestoreGain(const Job& job) {
    if (job.minimizeGain == 0) return;
    camapi::ucxSetGain(job.lo, job.hi, job.gain);
    m_port.sendExposureSeconds(job.exposure);
}

void CHardwareCapturer::ForgetBuffer() {
    pfbase::CriticalSection::Guard guard(m_csCapture);
    m_pCaptureData = nullptr;
    m_nCaptureBytes = 0;
}

pfbase::GlobalHandle CHardwareCapturer::Succeed(Job& job) {
    // The block is the caller's.
    ForgetBuffer();
    pfbase::GlobalUnlock(job.block);
    m_live.Switch(m_live.LiveThreadActive());
    return job.block;
}

pfbase::GlobalHandle CHardwareCapturer::Fail(Job& job) {
    Abort(false);
    pfbase::Delay(kAbortSettleMs);
    // An image that came and was refused is the camera API's to free too.
    if (job.grabbed && m_bImageReady)
        pfbase::OutputDebugString(
            ApiErrorText("ucxFreeInternalMemory", camapi::ucxFreeInternalMemory(job.lo, job.hi,
                                                                                         kFreeImageBuffers)) +
            "\n");
    bool hadBuffer = false;
    {
        // A completion that comes late finds no buffer to write into.
        pfbase::CriticalSection::Guard guard(m_csCapture);
        hadBuffer = m_pCaptureData != nullptr;
        m_pCaptureData = nullptr;
        m_nCaptureBytes = 0;
    }
    // The block is the capture's whatever failed: the one it was given
    // for reuse is freed too when its own bitmap could not be had.
    if (hadBuffer) pfbase::GlobalUnlock(job.block);
    if (job.block) pfbase::GlobalFree(job.block);
    RestoreGain(job);
    // The automatic exposure the capture switched off comes back on
    // failure as well.
    ReleaseExposure(job.exposureHold);
    m_live.Switch(m_live.LiveThreadActive());
    return nullptr;
}
