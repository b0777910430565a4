#pragma once
// Live acquisition of the hardware object (CHardware owns one): starting
// and stopping the camera's live run (full frame or the zoom window of the
// focus rectangle), the camera API's live completion procedures that publish
// each frame with its histograms, the newest frame as the display's 24-bit
// bitmap with the automatic levels that follow it, and the gradation tables
// the live image and the capture look up.
//
// Threads: the camera API calls OnFinalImage and OnAutoImage on its own
// threads; Switch runs on the user interface's thread, the device
// source's threads and, for a restart after a transfer error, the camera
// API's completion thread; DisplayImage on the thread that shows the live
// image (the live window, DAT_LIVEIMAGENATIVEXFER on the application's
// thread).
//
// Locks: m_csImage guards the newest live frame (pointer, size, width,
// height, row bytes, orientations), the live counters, the working
// histograms, the gradation tables and the live parameters' fields the
// exposure reports read; the completion procedures take it for every frame.
// m_csHistogram guards the published histograms; a thread that needs both
// takes m_csImage first. Both are re-entrant for the thread that holds
// them. The camera API waits for a running completion procedure when it
// aborts: no abort is made under m_csImage. m_restartLock makes a
// callback's restart and the start of destruction exclude each other; it is
// never held while the camera API is asked to stop.
#include "hardware/parts/CameraApi.h"
#include "hardware/parts/CameraFacts.h"
#include "model/ImageFormat.h"
#include "model/CameraSettings.h"
#include "model/ReferenceState.h"

#include "base/GlobalMemory.h"
#include "base/Sync.h"
#include "twain/Records.h"
#include "ui/Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// What live acquisition keeps, guarded as the locks above say. The part
// holds it privately; the owner's views and the white-box tests reach it
// through LiveState().
struct CLiveState {
    pfbase::CriticalSection m_csImage;
    pfbase::CriticalSection m_csHistogram;
    // Live acquisition runs.
    std::atomic<bool> m_bLive{false};
    // The display takes live images (CAP_LIVE_THREAD_ACTIVE); the final
    // image procedure ignores frames while it is false.
    std::atomic<bool> m_bLiveThreadActive{false};
    // Frames go to the automatic-processing procedure (colour calibration).
    std::atomic<bool> m_bAutoProcessing{false};
    // Frames since the last reset, frames the display has not taken, final
    // frames processed (the image number).
    int m_nLiveImages = 0;
    int m_nNewImages = 0;
    uint32_t m_nImageNumber = 0;
    // Orientation codes of the last final and automatic frame: 1 as is, 2
    // flipped vertically, 3 mirrored horizontally, 4 both.
    int m_nFinalOrientation = 1;
    int m_nAutoOrientation = 1;
    // Working and published histograms: luminance, red, green, blue.
    std::array<std::array<uint32_t, 4096>, 4> m_histWork{};
    std::array<std::array<uint32_t, 4096>, 4> m_histogram{};
    // Display look-up tables for 16-bit samples and to 8-bit output.
    std::vector<uint16_t> m_lut16;
    std::vector<uint8_t> m_lut8;
    // The newest live frame, valid while the image lock is held, with the
    // size it was delivered with. The completion procedures copy the camera
    // API's bitmap rows into m_liveFrame: the camera API writes a later frame
    // into the same buffer while the window may still be reading this one.
    const uint8_t* m_pLiveData = nullptr;
    std::vector<uint8_t> m_liveFrame;
    uint32_t m_nLiveSize = 0;
    int m_nLiveWidth = 0;
    int m_nLiveHeight = 0;
    int m_nLiveRowBytes = 0;
    // The live run's parameters (kept while it runs; its sensor bounds are
    // the zoom window) and image information.
    UcxAcquisParams m_liveParams{};
    UcxImageInfo m_liveInfo{};
    // Options passed with live and calibration runs.
    uint8_t m_liveOptions[2] = {3, 0};
    // The exposure last sent to the camera (microseconds), which the next
    // frame starts with; the exposure of the frame under way and when it
    // started (the run's start or the last frame's arrival, milliseconds
    // of GetTickCount64).
    uint32_t m_nextExposureUs = 0;
    uint32_t m_exposureUnderWayUs = 0;
    int64_t m_exposureStartMs = 0;
};

class CMode;
class CTWAINCap;

class CHardwareLive : private CLiveState {
public:
    // What live acquisition asks of its owner.
    struct Port {
        // The capability (null when missing), its current value (`missing`
        // without one), and a new current value the owner hears of (false
        // when missing or refused).
        std::function<CTWAINCap*(uint32_t id)> capability;
        std::function<double(uint32_t id, double missing)> capNumber;
        std::function<bool(uint32_t id, double value)> changeCapNumber;
        // The record hung on ICAP_LIVE_FORMAT_ID's current item, or null; the
        // live format (the defaults without a record); the colour matrix
        // preset; the memory exception's report (CAP_ERROR_INFO 301).
        std::function<CMode*()> liveModeRecord;
        std::function<CImageFormat()> liveFormat;
        std::function<int()> matrixPreset;
        std::function<void(bool capture)> memoryError;
        // Views: 0 live format, 1 live display, 2 capture format, 3
        // normalised; the effective flips of the newest frame.
        std::function<pfui::SIZE(int view)> viewSize;
        std::function<bool()> flippedHorizontally;
        std::function<bool()> flippedVertically;
        // The focus measure of a display bitmap (into CAP_FOCUS_VALUE), and
        // the automatic exposure control sent to the camera.
        std::function<void(pfbase::GlobalHandle bitmap)> measureFocus;
        std::function<bool(CTWAINCap* autoBright)> sendExposureControl;
        // A stop of live acquisition ends a capture waiting on the camera
        // too: the owner aborts it (its waiter left asleep).
        std::function<void(bool wakeWaiter)> abortCapture;
        // The current camera's summary record, which a live start reads
        // anew from the camera.
        std::function<UcxCameraTypeSummary&()> summaryRecord;
        // The completion procedures of live images (automatic processing or
        // final) and the user value the camera API calls them with.
        std::function<ucxCompletionProc(bool autoProcessing)> liveProc;
        std::function<uintptr_t()> procUser;
    };

    CHardwareLive(Port port, const CCameraFacts& facts, const CCameraSettings& camera, const CReferenceState& refs);
    CHardwareLive(const CHardwareLive&) = delete;
    CHardwareLive& operator=(const CHardwareLive&) = delete;

    // Live acquisition on and off with the live format, full frame or the
    // zoom window of the focus rectangle. Camera API failures only become
    // texts: m_bLive follows `on` whatever the camera answered. Without a
    // live mode record nothing happens.
    void Switch(bool on);
    // The newest live frame as a new, unlocked 24-bit bitmap of the live
    // display through the 8-bit table, flipped, measured for focus and
    // sharpened as asked; the automatic levels follow it. Null when live
    // mode is off or the bitmap cannot be made; the caller frees it.
    pfbase::GlobalHandle DisplayImage(TW_IMAGEINFO* info);
    // The automatic shadow, highlight and gamma from the published
    // luminance histogram, once three new frames have come.
    void FollowLevels();
    // The 16-bit and 8-bit gradation tables from shadow, highlight, gamma,
    // gain and negative, for the live format's bit depth, under m_csImage.
    // false, tables untouched, without ICAP_GAIN or ICAP_GAMMA or for a live
    // bit depth beyond 16.
    bool MakeTables();
    // The camera API's live completion procedures' work: the final image
    // published with its histograms (when the display takes images), the
    // automatic-processing image only counted; a transfer error restarts a
    // running live acquisition. 1 always; nothing thrown leaves them.
    int32_t OnFinalImage(int32_t status, UcxImage* image);
    int32_t OnAutoImage(int32_t status, UcxImage* image);
    // The camera was sent the exposure `us` (it reads it when a frame
    // starts): a running live acquisition restarts at once when it is
    // shorter than what is left of the exposure under way, so the picture
    // follows a shortened exposure instead of waiting for a long one.
    void ExposureSent(uint32_t us);
    // While live acquisition runs: the exposure under way and what is left
    // of it (seconds). false when none runs.
    bool ExposureUnderWay(double* seconds, double* leftSeconds);
    // A callback's stop and restart of live acquisition after a transfer
    // error; nothing once destruction began. `unlessClosing`: no restart
    // while the data source is closing.
    void RestartLive(bool unlessClosing);
    // From here on no callback restarts live acquisition.
    void BeginDestruction();
    // Forgets the newest live frame; the caller holds m_csImage.
    void ForgetLiveFrame();
    // A frame starts its exposure now, with the exposure last sent; the
    // caller holds m_csImage.
    void FrameStarts();
    // Enters or leaves m_csImage.
    void HoldImage(bool lock);
    uint32_t FrameNumber();
    // The published histograms: 4 x 4096 words (65536 bytes).
    void CopyHistograms(uint32_t* buffer);
    // The newest live frame into `out` as 24-bit rows of its own row bytes:
    // false when there is none. Reads only within the delivered frame.
    bool CopyNewestFrame(std::vector<uint8_t>* out, int* width, int* height, int* rowBytes);

    // The part's record, for the owner's views and the white-box tests; the
    // image lock, the live flag and the few fields below, for the other
    // parts. The lock rules of the fields (CLiveState) hold for them.
    CLiveState& LiveState() { return *this; }
    const CLiveState& LiveState() const { return *this; }
    pfbase::CriticalSection& LiveImageLock() { return m_csImage; }
    bool IsLive() const { return m_bLive; }
    bool LiveThreadActive() const { return m_bLiveThreadActive; }

    // The newest live frame as it was delivered (data null without one).
    struct Frame {
        const uint8_t* data;
        uint32_t size;
        int width;
        int height;
        int rowBytes;
    };
    Frame NewestFrame() const { return {m_pLiveData, m_nLiveSize, m_nLiveWidth, m_nLiveHeight, m_nLiveRowBytes}; }
    // Frames since the count was last cleared.
    int LiveImages() const { return m_nLiveImages; }
    void ClearLiveImages() { m_nLiveImages = 0; }
    int FinalOrientation() const { return m_nFinalOrientation; }
    int AutoOrientation() const { return m_nAutoOrientation; }
    const std::vector<uint16_t>& Lut16() const { return m_lut16; }
    // The run parameters as they stand.
    const UcxAcquisParams& LiveParams() const { return m_liveParams; }

    // Frames go to the automatic-processing procedure (or to the final one).
    void SetAutoProcessing(bool on) { m_bAutoProcessing = on; }
    // The next runs without the camera's white balance, colour matrix and
    // colour interpolation (a measurement or a reference needs the camera's
    // own colours), and with them back as the live options say, the white
    // balance as `whiteBalance`.
    void PlainColours();
    void RestoreColours(bool whiteBalance);
    // A run of the parameters as they stand, live acquisition's flag left
    // alone; the camera API's result.
    int32_t GrabAgain();
    // The colour matrix preset of the live runs, sent to a running one:
    // true with the camera API's result in `result` when it was sent.
    bool SendMatrixPreset(int preset, int32_t* result);

private:
    // The steps of Switch: the parameters of a run of the focus
    // rectangle's zoom window or of the whole sensor, and the stop.
    void PrepareZoomRun(bool liveShading);
    void PrepareFullFrameRun(bool liveShading);
    void StopRun();
    // Copies a delivered frame's rows as the newest live frame (image lock
    // held).
    void KeepLiveFrame(const UcxImage* image, uint32_t size);
    // The newest frame into the display bitmap's rows through the 8-bit
    // table; the caller holds m_csImage.
    void ConvertFrame(uint8_t* bits, int width, int height, size_t stride, bool gray, bool flipH, bool flipV);

    const Port m_port;
    const CCameraFacts& m_facts;
    const CCameraSettings& m_camera;
    const CReferenceState& m_refs;
    std::mutex m_restartLock;
    bool m_bDestroying = false;
};
