// Live acquisition and the live image of the hardware object (HardwareLive.h:
// its threads and locks), and the conversions between the views of the
// data source.
#include "hardware/parts/HardwareLive.h"

#include "hardware/parts/Sharpen.h"
#include "hardware/parts/HardwareCapture.h"
#include "model/CameraSlots.h"
#include "model/ModeRecord.h"

#include "common/Dib.h"
#include "common/KbException.h"
#include "common/TWAINCap.h"

#include "base/Clock.h"
#include "base/DebugOutput.h"
#include "base/Delay.h"
#include "classlib/App.h"
#include "twain/Constants.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kLogTrace = 8;
constexpr int32_t kLiveTransferCode = 219;
// Byte offset of the summary's flag for live runs as run mode 5.
constexpr size_t kSummaryLiveRunMode5 = 3560;

// A normalised coordinate within 0..10000.
uint64_t Normalised(int32_t v) { return uint64_t(std::clamp(v, 0, 10000)); }

bool Tracing() { return KbModuleLog().enabled(kLogTrace); }

// A "DIB " frame whose rows fit the bytes it says it has (a frame that gives
// no byte count is taken at its size): its row bytes, else 0.
int64_t BitmapRowBytes(const UcxImage* image) {
    if (!image || image->channels != UCX_CHANNELS_DIB || !image->pBw || image->dimX <= 0 || image->dimY <= 0)
        return 0;
    // A row of three bytes per pixel is rounded up to a multiple of four: a width of 101 gives 303
    // bytes of samples and a row of 304.
    const int64_t rowBytes = (int64_t(image->dimX) * 3 + 3) & ~int64_t(3);
    const int64_t bytes = rowBytes * image->dimY;
    // Callers narrow the row bytes to int and the whole size to 32 bits, so a larger frame is
    // refused here. A frame announcing fewer bytes than its rows need is refused too, because
    // KeepLiveFrame copies the full size without checking again.
    if (bytes > INT32_MAX || (image->channelBytes != 0 && bytes > int64_t(image->channelBytes))) return 0;
    return rowBytes;
}

// Bins one bitmap frame into the four working histograms, sampling every
// `rowStep`-th row and every `columnStep`-th pixel of the row's first
// (width rounded down to 4) pixels.
void BinFrame(const uint8_t* rows, int width, int height, int rowBytes, int columnStep, int rowStep,
              std::array<std::array<uint32_t, 4096>, 4>& hist) {
    // The column count is rounded down, so a width of 1023 samples within the first 1020 pixels.
    // Both steps must be at least 1 or the loops would not end.
    const int columns = width & ~3;
    for (int y = 0; y < height; y += rowStep) {
        const uint8_t* row = rows + size_t(y) * size_t(rowBytes);
        for (int x = 0; x < columns; x += columnStep) {
            const uint8_t b = row[3 * x];
            const uint8_t g = row[3 * x + 1];
            const uint8_t r = row[3 * x + 2];
            // The weights 151, 28 and 77 add up to 256, so white gives 255 * 256 >> 8 = 255. The
            // grey index, like the three colour indices, therefore stays below 256 although each
            // histogram has 4096 bins.
            ++hist[0][(g * 151 + b * 28 + r * 77) >> 8];
            ++hist[1][r];
            ++hist[2][g];
            ++hist[3][b];
        }
    }
}

} // namespace

CHardwareLive::CHardwareLive(Port port, const CCameraFacts& facts, const CCameraSettings& camera,
                             const CReferenceState& refs)
    : m_port(std::move(port)), m_facts(facts), m_camera(camera), m_refs(refs) {
    // Until MakeTables has filled the tables, they map each value to 0 and ConvertFrame makes
    // black pixels.
    m_lut16.assign(65536, 0);
    m_lut8.assign(65536, 0);
    std::memset(&m_liveParams, 0, sizeof m_liveParams);
}

// Taking the restart lock waits for a restart that is under way. Once the flag is set under it,
// later calls of RestartLive return without touching the run.
void CHardwareLive::BeginDestruction() {
    std::lock_guard<std::mutex> guard(m_restartLock);
    m_bDestroying = true;
}

// ---------------------------------------------------------------------------
// The newest frame, its number and the histograms.

void CHardwareLive::HoldImage(bool lock) {
    // The calls must come in pairs on the same thread. Between them the completion procedures
    // cannot store a frame, so the lock should be held briefly.
    if (lock) m_csImage.lock();
    else m_csImage.unlock();
}

uint32_t CHardwareLive::FrameNumber() {
    pfbase::CriticalSection::Guard guard(m_csImage);
    return m_nImageNumber;
}

// The buffer must have room for 4 x 4096 counters, in the order grey, red, green, blue. What is
// copied is the set that DisplayImage published with its last image, not the working set the
// completion procedure may be filling.
void CHardwareLive::CopyHistograms(uint32_t* buffer) {
    if (!buffer) return;
    pfbase::CriticalSection::Guard guard(m_csHistogram);
    for (int i = 0; i < 4; ++i) std::memcpy(buffer + i * 4096, m_histogram[i].data(), 4096 * sizeof(uint32_t));
}

// The caller holds the image lock. Only the pointer and the dimensions are cleared; the bytes stay
// in m_liveFrame until the next frame replaces them.
void CHardwareLive::ForgetLiveFrame() {
    m_pLiveData = nullptr;
    m_nLiveSize = 0;
    m_nLiveWidth = 0;
    m_nLiveHeight = 0;
    m_nLiveRowBytes = 0;
}

bool CHardwareLive::CopyNewestFrame(std::vector<uint8_t>* out, int* width, int* height, int* rowBytes) {
    pfbase::CriticalSection::Guard guard(m_csImage);
    // The pointer decides whether there is a frame, not the size: preparing a run sets m_nLiveSize
    // to the expected size while the pointer is still null.
    if (!m_pLiveData || !out) return false;
    out->assign(m_pLiveData, m_pLiveData + m_nLiveSize);
    if (width) *width = m_nLiveWidth;
    if (height) *height = m_nLiveHeight;
    if (rowBytes) *rowBytes = m_nLiveRowBytes;
    return true;
}

// Called under the image lock when a run starts and when a frame is kept. The exposure time sent
// last becomes that of the frame now beginning, and the clock for its remaining time starts anew.
void CHardwareLive::FrameStarts() {
    m_exposureUnderWayUs = m_nextExposureUs;
    m_exposureStartMs = pfbase::GetTickCount64();
}

// Keeps the new exposure time for the next frame and restarts live mode when waiting for the
// current frame would take longer than the new exposure itself.
void CHardwareLive::ExposureSent(uint32_t us) {
    bool restart = false;
    {
        pfbase::CriticalSection::Guard guard(m_csImage);
        const int64_t elapsedUs = (pfbase::GetTickCount64() - m_exposureStartMs) * 1000;
        // With 10 s under way and 2 s elapsed, 8 s are left: a new time of 1 s restarts the run,
        // one of 9 s lets the frame finish. The tick count is in milliseconds, hence the factor
        // 1000.
        restart = m_bLive && int64_t(us) < int64_t(m_exposureUnderWayUs) - elapsedUs;
        m_nextExposureUs = us;
    }
    // On the threads that switch live acquisition on and off: no restart
    // lock, which a completion procedure the stop waits for may want.
    if (!restart) return;
    // The image lock has been released by now. Stopping waits for a running completion procedure,
    // which may itself be waiting for that lock, so switching while holding it could deadlock.
    Switch(false);
    Switch(true);
}

// Gives the length and the remaining time of the current exposure in seconds. When live mode is
// off or no exposure time is known, it returns false and leaves both outputs untouched; a frame
// that is overdue reports 0 s left.
bool CHardwareLive::ExposureUnderWay(double* seconds, double* leftSeconds) {
    pfbase::CriticalSection::Guard guard(m_csImage);
    if (!m_bLive || m_exposureUnderWayUs == 0) return false;
    const int64_t leftUs = int64_t(m_exposureUnderWayUs) - (pfbase::GetTickCount64() - m_exposureStartMs) * 1000;
    if (seconds) *seconds = m_exposureUnderWayUs / 1e6;
    if (leftSeconds) *leftSeconds = std::max<int64_t>(leftUs, 0) / 1e6;
    return true;
}

void CHardwareLive::RestartLive(bool unlessClosing) {
    // The lock is held through the stop, the pause and the start, so BeginDestruction cannot
    // finish in the middle of a restart.
    std::lock_guard<std::mutex> guard(m_restartLock);
    if (m_bDestroying) return;
    Switch(false);
    pfbase::Delay(200);
    // Closing is checked after the pause, so a source that began to close during these 200 ms
    // stays without live mode if the caller asked for that.
    if (!(unlessClosing && SourceClosing())) Switch(true);
}

// ---------------------------------------------------------------------------
// The camera API's live completion procedures.

void CHardwareLive::KeepLiveFrame(const UcxImage* image, uint32_t size) {
    const auto* rows = static_cast<const uint8_t*>(image->pBw);
    // The frame is copied so that it can be read after the completion procedure has returned. The
    // size must come from a successful BitmapRowBytes, and the caller holds the image lock.
    m_liveFrame.assign(rows, rows + size);
    // The pointer is taken after the assignment, which may move the vector's storage.
    m_pLiveData = m_liveFrame.data();
    m_nLiveSize = size;
}

// Completion procedure of the normal live run. A frame is copied and binned under the image lock,
// and an end of the run that nobody asked for leads to a restart. No exception may leave it, since
// its caller is the camera API; the answer is 1 in each case.
int32_t CHardwareLive::OnFinalImage(int32_t status, UcxImage* image) {
    try {
        // The live format is not read here: nothing below uses it, and the
        // application's thread may be changing its capability meanwhile.
        const uint32_t start = pfbase::GetTickCount();
        if (UcxCompletionHasImage(status) && m_bLiveThreadActive) {
            try {
                pfbase::CriticalSection::Guard guard(m_csImage);
                if (const int rowBytes = int(BitmapRowBytes(image))) {
                    const int width = image->dimX;
                    const int height = image->dimY;
                    // The steps take roughly 100 samples in each direction: a width of 1392 gives
                    // step 13 and 108 samples per row. The lower limit of 1 matters for frames
                    // under 100 pixels, where the division gives 0.
                    const int columnStep = std::max(1, width / 100);
                    const int rowStep = std::max(1, height / 100);
                    m_nFinalOrientation = int(image->orientation);
                    KeepLiveFrame(image, uint32_t(rowBytes) * uint32_t(height));
                    m_nLiveWidth = width;
                    m_nLiveHeight = height;
                    m_nLiveRowBytes = rowBytes;
                    // The working histograms describe this one frame and are not summed over
                    // several. They belong to the image lock; DisplayImage copies them to the
                    // published set.
                    for (auto& h : m_histWork) h.fill(0);
                    BinFrame(m_pLiveData, width, height, rowBytes, columnStep, rowStep, m_histWork);
                    FrameStarts();
                    // FollowLevels sets this count back to 0 after each adjustment, while the
                    // image number below it runs on as the trace's frame number.
                    ++m_nNewImages;
                    ++m_nImageNumber;
                    ++m_nLiveImages;
                    if (Tracing()) pfbase::OutputDebugString("\nImgFinalProc pImg != NULL");
                } else if (Tracing()) {
                    pfbase::OutputDebugString("\nImgFinalProc pImg == NULL");
                }
            } catch (...) {
                // The guard has left the lock.
                if (Tracing()) pfbase::OutputDebugString("\nImgFinalProc Exception\n");
            }
        } else if (status != UCX_COMPLETION_END) {
            pfbase::Delay(200);
        }
        // The trace is written before a restart: once the restart is done,
        // destruction may take the object away.
        if (Tracing()) {
            char text[96];
            std::snprintf(text, sizeof text, "\nImgFinalProc time %4d ms, ImageNr = %4d\n",
                          int(pfbase::GetTickCount() - start), int(FrameNumber()));
            pfbase::OutputDebugString(text);
        }
        // StopRun clears m_bLive before it aborts, so an end status that still finds it set means
        // the run broke off by itself.
        if (status == UCX_COMPLETION_END && m_bLive) {
            if (Tracing()) pfbase::OutputDebugString("ImgFinalProc status == IMAGE_TRANSFER_ERR\n");
            RestartLive(true);
        }
    } catch (...) {
    }
    return 1;
}

// Completion procedure of the run with automatic processing. It keeps the frame and counts it in
// m_nLiveImages, but bins nothing and leaves m_nNewImages alone, so histograms and automatic
// levels do not follow these frames. Unlike OnFinalImage it does not ask whether the display takes
// images.
int32_t CHardwareLive::OnAutoImage(int32_t status, UcxImage* image) {
    try {
        if (status == UCX_COMPLETION_IMAGE) {
            pfbase::CriticalSection::Guard guard(m_csImage);
            if (const int rowBytes = int(BitmapRowBytes(image))) {
                ++m_nLiveImages;
                FrameStarts();
                m_nAutoOrientation = int(image->orientation);
                KeepLiveFrame(image, uint32_t(rowBytes) * uint32_t(image->dimY));
                m_nLiveWidth = image->dimX;
                m_nLiveHeight = image->dimY;
                m_nLiveRowBytes = rowBytes;
            }
        } else if (status == UCX_COMPLETION_END && m_bLive) {
            if (Tracing()) pfbase::OutputDebugString("ImgAutoProc status == IMAGE_TRANSFER_ERR\n");
            // With false, the restart goes ahead even when the source is closing; only the start
            // of destruction prevents it.
            RestartLive(false);
        }
    } catch (...) {
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Live on and off.

void CHardwareLive::PlainColours() {
    // Only the parameter record changes, so this takes effect with the next grab. The values in
    // m_liveOptions stay as they are, which is what lets RestoreColours put them back.
    m_liveParams.bwhitebalance = 0;
    m_liveParams.correctColors = 0;
    m_liveParams.ciCode = 0;
}

void CHardwareLive::RestoreColours(bool whiteBalance) {
    m_liveParams.bwhitebalance = whiteBalance ? 1 : 0;
    m_liveParams.correctColors = m_liveOptions[0];
    m_liveParams.ciCode = m_liveOptions[1];
}

int32_t CHardwareLive::GrabAgain() {
    // Starts with the parameters exactly as they stand. Switch(true) would prepare them anew and
    // write the usual colour settings over those PlainColours has cleared.
    return camapi::ucxGrab(m_facts.GuidLow(), m_facts.GuidHigh(), &m_liveParams, nullptr);
}

bool CHardwareLive::SendMatrixPreset(int preset, int32_t* result) {
    m_liveOptions[0] = uint8_t(preset);
    m_liveParams.correctColors = preset;
    // Without a running acquisition the preset is only stored and the result is left untouched;
    // false tells the caller that nothing was sent.
    if (!m_bLive) return false;
    *result = camapi::ucxModifyLiveAcquisParams(m_facts.GuidLow(), m_facts.GuidHigh(), &m_liveParams);
    return true;
}

// Asking for the state that is already in force starts or stops nothing. The start parameters are
// built anew at each start, either for the zoom window or for the whole sensor.
void CHardwareLive::Switch(bool on) {
    const CMode* mode = m_port.liveModeRecord();
    if (!mode) return;
    if (on && !m_bLive) {
        const bool liveShading = m_port.capNumber(ICAP_LIVE_SHADING, 0.0) != 0;
        m_liveParams.Version = UCX_TAG_300V;
        m_liveParams.Bytes = sizeof(UcxAcquisParams);
        m_liveParams.mode = mode->m_ModeId;
        if (m_port.capNumber(CAP_ZOOM_FOCUS, 0.0) == 1) PrepareZoomRun(liveShading);
        else PrepareFullFrameRun(liveShading);
        // Set before the run starts: a transfer error of its first frame
        // restarts it.
        m_bLive = true;
        {
            pfbase::CriticalSection::Guard guard(m_csImage);
            // The exposure clock must run from the start, because ExposureSent and
            // ExposureUnderWay use it before the first frame has arrived.
            FrameStarts();
        }
        (void)ApiErrorText("ucxGrab", camapi::ucxGrab(m_facts.GuidLow(), m_facts.GuidHigh(), &m_liveParams, nullptr));
        pfbase::Delay(50);
    } else if (!on && m_bLive) {
        StopRun();
    }
    m_bLive = on;
}

void CHardwareLive::PrepareZoomRun(bool liveShading) {
    const uint64_t w = m_camera.m_nSensorWidth;
    const uint64_t h = m_camera.m_nSensorHeight;
    // The focus rectangle is given in ten-thousandths of the sensor. Without the capability the
    // whole sensor stays selected.
    int32_t frame[4] = {0, 0, 10000, 10000};
    if (CTWAINCap* focus = m_port.capability(ICAP_FOCUS_RECT)) focus->GetFrame(frame, CAPITEM_CURRENT);
    uint64_t left = Normalised(frame[0]), top = Normalised(frame[1]);
    uint64_t right = Normalised(frame[2]), bottom = Normalised(frame[3]);
    // Frame rows run the other way up than the display unless the vertical flip is on. A rectangle
    // from 1000 to 4000 on the display is therefore 6000 to 9000 on the sensor.
    if (!m_port.flippedVertically()) {
        const uint64_t t = top;
        top = 10000 - bottom;
        bottom = 10000 - t;
    }
    if (m_port.flippedHorizontally()) {
        const uint64_t l = left;
        left = 10000 - right;
        right = 10000 - l;
    }
    // The camera's window: left, top and bottom on multiples of 4, the right
    // edge on a multiple of 8.
    int32_t* bounds = m_liveParams.rcsensorBounds;
    // On a sensor 1392 pixels wide, 2500 to 7500 gives 348, already a multiple of 4, and 1044,
    // which drops to 1040 as a multiple of 8. The 64-bit products keep width times 10000 from
    // overflowing.
    bounds[0] = int32_t((w * left / 10000) & ~uint64_t(3));
    bounds[1] = int32_t((h * top / 10000) & ~uint64_t(3));
    bounds[2] = int32_t((w * right / 10000) & ~uint64_t(7));
    bounds[3] = int32_t((h * bottom / 10000) & ~uint64_t(3));
    // The zoom run takes the normal completion procedure whatever m_bAutoProcessing says.
    m_liveParams.complProc = m_port.liveProc(false);
    m_liveParams.completionUser = m_port.procUser();
    m_liveParams.buseblackref = m_refs.m_bBlackRefValid && liveShading;
    m_liveParams.busewhiteref = m_refs.m_bWhiteRefValid && liveShading;
    m_liveParams.bwhitebalance = m_refs.m_bShadingFlag;
    m_liveParams.correctColors = m_liveOptions[0];
    m_liveParams.ciCode = m_liveOptions[1];
    m_liveParams.ccdtransferCode = kLiveTransferCode;
    {
        pfbase::CriticalSection::Guard guard(m_csImage);
        ForgetLiveFrame();
        const int64_t width = std::max(0, bounds[2] - bounds[0]);
        const int64_t height = std::max(0, bounds[3] - bounds[1]);
        // This is the expected size only; the first frame kept replaces it with its real one.
        m_nLiveSize = uint32_t(std::min<int64_t>(width * height * 3, UINT32_MAX));
    }
    if (m_port.capNumber(ICAP_AUTOBRIGHT, 0.0) != 0) m_port.sendExposureControl(m_port.capability(ICAP_AUTOBRIGHT));
}

void CHardwareLive::PrepareFullFrameRun(bool liveShading) {
    const uint32_t lo = m_facts.GuidLow();
    const uint32_t hi = m_facts.GuidHigh();
    m_liveParams.rcsensorBounds[0] = 0;
    m_liveParams.rcsensorBounds[1] = 0;
    m_liveParams.rcsensorBounds[2] = int32_t(std::min<uint64_t>(m_camera.m_nSensorWidth, INT32_MAX));
    m_liveParams.rcsensorBounds[3] = int32_t(std::min<uint64_t>(m_camera.m_nSensorHeight, INT32_MAX));
    // The query reads the mode and sensor bounds from the parameters, so both must be set before
    // it. DimX and DimY of its answer give the expected frame size below.
    const int32_t info = camapi::ucxGetAcquisitionInfo(lo, hi, &m_liveParams, &m_liveInfo);
    (void)ApiErrorText("ucxGetAcquisitionInfo", info);
    if (info == 0) {
        pfbase::CriticalSection::Guard guard(m_csImage);
        ForgetLiveFrame();
        const uint64_t rowBytes = (uint64_t(m_liveInfo.DimX) * 3 + 3) & ~uint64_t(3);
        m_nLiveSize = uint32_t(std::min<uint64_t>(rowBytes * m_liveInfo.DimY, UINT32_MAX));
    }
    m_liveParams.complProc = m_port.liveProc(m_bAutoProcessing);
    m_liveParams.completionUser = m_port.procUser();
    const int32_t summary = camapi::ucxGetCameraTypeSummary(lo, hi, &m_port.summaryRecord());
    (void)ApiErrorText("ucxGetCameraTypeSummary", summary);
    m_liveParams.runas = m_facts.SummaryFlag(kSummaryLiveRunMode5) ? UCX_RUNAS_LIVE_TRIGGERED : UCX_RUNAS_LIVE;
    m_liveParams.buseblackref = m_refs.m_bBlackRefValid && liveShading;
    m_liveParams.busewhiteref = m_refs.m_bWhiteRefValid && liveShading;
    m_liveParams.bwhitebalance = m_refs.m_bShadingFlag;
    // The preset is read afresh at each full-frame start and remembered, so that RestoreColours
    // and a later zoom run can use it.
    m_liveOptions[0] = uint8_t(m_port.matrixPreset());
    m_liveOptions[1] = 2;
    m_liveParams.correctColors = m_liveOptions[0];
    m_liveParams.ciCode = m_liveOptions[1];
    m_liveParams.ccdtransferCode = kLiveTransferCode;
}

void CHardwareLive::StopRun() {
    {
        // The run's exposure reports read it until the abort; a start
        // writes it while no run reports.
        pfbase::CriticalSection::Guard guard(m_csImage);
        m_liveParams.ccdtransferCode = 0;
    }
    // Cleared first, so that a transfer error reported meanwhile does not
    // restart the run. The camera API waits for a running completion
    // procedure when it aborts, and that procedure takes the image lock: the
    // abort runs outside it and the frame is forgotten under it.
    m_bLive = false;
    m_port.abortCapture(false);
    pfbase::Delay(50);
    pfbase::CriticalSection::Guard guard(m_csImage);
    ForgetLiveFrame();
}

// ---------------------------------------------------------------------------
// The live image.

pfbase::GlobalHandle CHardwareLive::DisplayImage(TW_IMAGEINFO* info) {
    const uint32_t start = pfbase::GetTickCount();
    // Makes a 24-bit bitmap of the newest frame in the size of the view, with flips, tables and
    // sharpening applied. The returned handle belongs to the caller; null means live mode is off
    // or the bitmap could not be made.
    if (!m_bLive) return nullptr;
    const double zoom = m_port.capNumber(CAP_ZOOM_FOCUS, 0.0);
    pfui::SIZE size{0, 0};
    if (zoom == 0 || zoom == 1) size = m_port.viewSize(1);
    else if (zoom == 2) size = m_port.viewSize(0);
    // A width on a multiple of 4 makes a 24-bit row end on a 4-byte boundary without padding: 1023
    // becomes 1020, with rows of 3060 bytes. A negative size becomes empty.
    size.cx = std::max(0, size.cx) & ~3;
    size.cy = std::max(0, size.cy);
    // Its resolution, as its image information says: the display's width.
    pfbase::GlobalHandle bitmap = AllocateDIB(size, 24, DIBPelsPerMeter(size.cx));
    if (!bitmap) {
        m_port.memoryError(false);
        return nullptr;
    }
    try {
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(bitmap));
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
        const bool gray = m_port.capNumber(ICAP_PIXELTYPE, 0.0) == TWPT_GRAY;
        const bool flipH = m_port.flippedHorizontally();
        const bool flipV = m_port.flippedVertically();
        {
            // Image lock first, histogram lock second: FollowLevels takes them in the same order,
            // and reversing it in one place could deadlock. Holding the image lock over both steps
            // makes the published histograms belong to the frame just converted.
            pfbase::CriticalSection::Guard image(m_csImage);
            ConvertFrame(bits, width, height, stride, gray, flipH, flipV);
            pfbase::CriticalSection::Guard histogram(m_csHistogram);
            m_histogram = m_histWork;
        }
        pfbase::GlobalUnlock(bitmap);
        m_port.measureFocus(bitmap);
        // The fraction is dropped: 0.9 means no sharpening, 2.7 uses level 1, and 9 is limited to
        // level 4.
        const double sharpen = std::trunc(m_port.capNumber(ICAP_SHARPEN2, 0.0));
        if (sharpen > 0 && m_port.capNumber(ICAP_LIVE_SHARPENING, 0.0) != 0) {
            // The bitmap was unlocked for the focus measurement, so the header and bits pointers
            // are fetched again.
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
        FollowLevels();
    } catch (...) {
    }
    if (KbModuleLog().enabled(kLogTrace)) {
        char text[64];
        std::snprintf(text, sizeof text, "GetLiveImage time %4d ms\n", int(pfbase::GetTickCount() - start));
        pfbase::OutputDebugString(text);
    }
    return bitmap;
}

void CHardwareLive::ConvertFrame(uint8_t* bits, int width, int height, size_t stride, bool gray, bool flipH,
                                 bool flipV) {
    // The caller holds the image lock, which protects both the frame and the table. Without a
    // frame the bitmap stays as it was allocated, as do the parts of it that a smaller frame does
    // not reach.
    if (!m_pLiveData) return;
    // Only what the camera delivered is read: its rows with their
    // own row bytes, as far as they reach into the bitmap.
    const int rows = std::min(height, m_nLiveHeight);
    const int columns = std::min(width, m_nLiveWidth);
    const size_t sourceStride = size_t(std::max(0, m_nLiveRowBytes));
    // The number of whole rows the stored bytes contain limits the loop, so a height that does not
    // match the data cannot lead to reading past its end.
    const size_t available = sourceStride ? m_nLiveSize / sourceStride : 0;
    const int usable = int(std::min<size_t>(size_t(std::max(rows, 0)), available));
    const uint8_t* lut = m_lut8.data();
    // The flips are made while converting, in one pass: the
    // bitmap is the one mirroring the converted rows would give
    // (horizontally by the effective horizontal flip, vertically
    // when the effective vertical flip is off).
    const bool mirror = flipH;
    const bool upsideDown = !flipV;
    const ptrdiff_t step = mirror ? -3 : 3;
    for (int y = 0; y < usable; ++y) {
        const uint8_t* in = m_pLiveData + size_t(y) * sourceStride;
        // When mirroring, writing starts at the last pixel and goes backwards: with a width of 640
        // at byte 1917, in steps of -3. Upside down with a height of 480, frame row 0 goes to
        // bitmap row 479.
        uint8_t* out = bits + size_t(upsideDown ? height - 1 - y : y) * stride +
                       (mirror ? 3 * size_t(width - 1) : 0);
        if (gray) {
            for (int x = 0; x < columns; ++x, in += 3, out += step) {
                // Samples lie in the order blue, green, red. Each passes through the table first
                // and is weighted afterwards, with the same weights as the grey histogram.
                const uint8_t g = uint8_t((77u * lut[in[2]] + 151u * lut[in[1]] + 28u * lut[in[0]]) >> 8);
                out[0] = out[1] = out[2] = g;
            }
        } else if (!mirror) {
            // All three colours share one table, so without mirroring the row can be converted
            // byte by byte.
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

// Rebuilds the gradation tables from the current capabilities. A missing gain or gamma capability,
// or an unsuitable bit depth, returns false and leaves the previous tables in use.
bool CHardwareLive::MakeTables() {
    CTWAINCap* gainCap = m_port.capability(ICAP_GAIN);
    CTWAINCap* gammaCap = m_port.capability(ICAP_GAMMA);
    if (!gainCap || !gammaCap) return false;
    auto value = [this](uint32_t id, double fallback) {
        CTWAINCap* cap = m_port.capability(id);
        double v = 0;
        return cap && cap->GetValue(&v, CAPITEM_CURRENT, nullptr) ? v : fallback;
    };
    GradationSettings settings;
    settings.bits = m_port.liveFormat().bits;
    settings.shadow = value(ICAP_SHADOW, 0.0);
    settings.highlight = value(ICAP_HIGHLIGHT, 255.0);
    settings.gamma = value(ICAP_GAMMA, 1.0);
    settings.gain = m_facts.CameraGain() ? 1.0 : value(ICAP_GAIN, 0.0);
    // The tables have 65536 entries, enough for 16 bits and no more.
    if (settings.bits < 1 || settings.bits > 16) return false;
    // ConvertFrame reads the tables under this lock, so it does not see them half filled.
    pfbase::CriticalSection::Guard guard(m_csImage);
    std::fill(m_lut16.begin(), m_lut16.end(), uint16_t(0));
    std::fill(m_lut8.begin(), m_lut8.end(), uint8_t(0));
    settings.negative = value(ICAP_NEGATIVE_PATTERN, 0.0) != 0;
    return FillGradationTables(settings, m_lut16.data(), m_lut8.data());
}

void CHardwareLive::FollowLevels() {
    const bool autoShadow = m_port.capNumber(ICAP_AUTO_SHADOW, 0.0) != 0;
    const bool autoHighlight = m_port.capNumber(ICAP_AUTO_HIGHLIGHT, 0.0) != 0;
    const bool autoGamma = m_port.capNumber(ICAP_AUTO_GAMMA, 0.0) != 0;
    if (!(autoShadow || autoHighlight || autoGamma)) return;
    pfbase::CriticalSection::Guard image(m_csImage);
    // At least three frames must have been binned since the last adjustment, which gives changed
    // settings time to show in the histogram.
    if (m_nNewImages < 3) return;
    pfbase::CriticalSection::Guard histogram(m_csHistogram);
    m_nNewImages = 0;
    const auto& h = m_histogram[0];
    uint64_t total = 0;
    for (int i = 0; i < 256; ++i) total += h[size_t(i)];
    // A thousandth of the samples is ignored at either end. With 12000 samples t is 12; if the
    // first filled bin is 20 with 15 samples, the loop stops with low at 21 and l becomes 10.
    // Under 1000 samples t is 0 and the limits stay at 0 and 255.
    const uint64_t t = total / 1000;
    int low = 0;
    for (uint64_t sum = 0; low < 256 && sum < t; ++low) sum += h[size_t(low)];
    int high = 255;
    for (uint64_t sum = 0; high >= 0 && sum < t; --high) sum += h[size_t(high)];
    const int l = low / 2;
    // The capability changes rebuild the tables for the next frame; the
    // locks are re-entrant for this thread.
    if (autoHighlight) {
        // The first term keeps the highlight at least 10 above the shadow target of 0.9 * l. With
        // l = 10 and high = 150 the target is 180; from high = 213 on it is capped at 255.
        // Differences of up to 5 are left alone, so the image does not flicker with small changes.
        const double target = std::min(std::max(0.9 * l + 10.0, 1.2 * high), 255.0);
        if (std::fabs(m_port.capNumber(ICAP_HIGHLIGHT, 0.0) - target) > 5.0) m_port.changeCapNumber(ICAP_HIGHLIGHT, target);
    }
    if (autoShadow) {
        const double target = 0.9 * l;
        if (std::fabs(m_port.capNumber(ICAP_SHADOW, 0.0) - target) > 5.0) m_port.changeCapNumber(ICAP_SHADOW, target);
    }
    if (autoGamma) {
        int median = 0;
        for (uint64_t sum = 0; median < 256 && sum < total / 2; ++median) sum += h[size_t(median)];
        // A median halfway between the limits gives a gamma of about 1: l = 10, high = 210 and
        // median = 110 make the exponent 0.6 - 0.6. A darker median of 60 gives 10^-0.3, about
        // 0.5. The 0.001 avoids a division by zero when both limits coincide.
        double g = std::pow(10.0, 1.2 * (median - l) / (high - l + 0.001) - 0.6);
        g = std::clamp(g, 0.1, 10.0);
        if (std::fabs(m_port.capNumber(ICAP_GAMMA, 0.0) - g) > 0.15) m_port.changeCapNumber(ICAP_GAMMA, g);
    }
}
