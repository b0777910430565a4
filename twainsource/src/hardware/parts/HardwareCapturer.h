#pragma once
// The capture of the hardware object (CHardware owns one): one image of the
// capture format through the camera API into a packed bitmap, the
// completion procedure that hands the delivered image over, the abort, and
// the hold of the automatic exposure around a capture. The conversion and
// the wait's limit need no camera and are in HardwareCapture.h.
//
// Threads: Acquire runs on the device source's acquisition thread (or on the
// thread that enables without user interface); OnImage on a camera API
// thread; Abort on any thread (the device source, the progress panel, the
// watch thread, the capture itself); the auto-exposure hold on the thread
// whose windows read the capabilities.
//
// Locks: m_csCapture guards the capture buffer and what a delivered image
// must be to be copied into it (m_pCaptureData, the m_nCapture fields,
// m_bCaptureRefused). It is taken alone, never with another lock of the
// hardware object: the gradation table is copied under the image lock
// before the capture lock is taken. The flags are atomic and the event
// synchronises itself.
#include "hardware/parts/CameraApi.h"
#include "hardware/parts/CameraFacts.h"
#include "model/ImageFormat.h"
#include "model/CameraSettings.h"
#include "model/CancelRequest.h"
#include "model/ReferenceState.h"

#include "base/GlobalMemory.h"
#include "base/Sync.h"
#include "twain/Records.h"
#include "ui/Types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class CHardwareLive;
class CMode;
class CTWAINCap;
class CTWAINSource;
struct CSourceHooks;

// What the capture keeps, guarded as the locks above say. The part holds it
// privately; the owner and the white-box tests reach it through
// CaptureState().
struct CCaptureState {
    pfbase::CriticalSection m_csCapture;
    // Set by the completion procedure, cleared by the capture before its grab.
    std::atomic<bool> m_bImageReady{false};
    // Manual-reset: signalled when the image is in or the capture is aborted.
    std::unique_ptr<pfbase::Event> m_hImageReady;
    // Set by Abort(true) and WakeAsAborted;
    // cleared when a capture starts and tested before its grab and after its
    // wait.
    std::atomic<bool> m_bCaptureAborted{false};
    // From a capture's grab until its wait ends: an end of the acquisition
    // the camera API reports meanwhile is that grab's, whose image will not
    // come.
    std::atomic<bool> m_bAwaitingImage{false};
    // The parameters of the last capture's grab.
    UcxAcquisParams m_captureParams{};
    // The pixel area of the current capture's bitmap, null between captures;
    // the format and bytes a delivered image must have, and whether the last
    // delivered one was refused. Guarded by m_csCapture.
    uint8_t* m_pCaptureData = nullptr;
    int m_nCaptureWidth = 0;
    int m_nCaptureHeight = 0;
    int m_nCaptureChannels = 0;
    size_t m_nCaptureBytes = 0;
    bool m_bCaptureRefused = false;
};

class CHardwareCapturer : private CCaptureState {
public:
    // What the capture asks of its owner.
    struct Port {
        // Capabilities of the hardware layer, else of the device source: the
        // capability (null when missing) and its current value (`missing`
        // without one); the device source and the hooks it filled in.
        std::function<CTWAINCap*(uint32_t id)> capability;
        std::function<double(uint32_t id, double missing)> capNumber;
        std::function<CTWAINSource*()> twainSource;
        std::function<CSourceHooks&()> sourceHooks;
        // The record hung on ICAP_CAPT_FORMAT_ID's current item, or null; the
        // capture format (0 x 0 without a record); the colour matrix preset.
        std::function<CMode*()> captureModeRecord;
        std::function<CImageFormat()> captureFormat;
        std::function<int()> matrixPreset;
        // The capture buffer: a 24-bit bitmap of (2 x width) x height for
        // three channels and pixel type RGB, else an 8-bit grey bitmap of
        // (width x channels x 2) x height, a large enough block reused; the
        // memory exception's report (CAP_ERROR_INFO 300).
        std::function<uint8_t*(pfbase::GlobalHandle* block)> captureBuffer;
        std::function<void(bool capture)> memoryError;
        // A rectangle from one view into another (0 live format, 1 live
        // display, 2 capture format, 3 normalised), rounded, then mirrored in
        // the target view.
        std::function<pfui::RECT(const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                                 bool mirrorHorizontal)>
            viewRect;
        // The camera setters the capture shares with the owner: seconds as
        // the owner scales them, the colour saturation, and the parameters
        // read back.
        std::function<void(double seconds)> sendExposureSeconds;
        std::function<void(double saturation)> sendSaturation;
        std::function<void()> readCameraParameters;
        // The completion procedure of a capture and the user value the camera
        // API calls it with.
        std::function<ucxCompletionProc()> captureProc;
        std::function<uintptr_t()> procUser;
    };

    CHardwareCapturer(Port port, const CCameraFacts& facts, CHardwareLive& live, const CCameraSettings& camera,
                      const CReferenceState& refs, CCancelRequest& cancel);
    CHardwareCapturer(const CHardwareCapturer&) = delete;
    CHardwareCapturer& operator=(const CHardwareCapturer&) = delete;

    // The bitmap block of one capture, the caller's, or null on any failure
    // (the failure is logged, nothing is shown). `reuse`: a block of an
    // earlier capture that may serve again; it is freed on failure. `info`
    // is filled before the wait. Live acquisition stops for the capture and
    // comes back as the live thread flag asks.
    pfbase::GlobalHandle Acquire(TW_IMAGEINFO* info, pfbase::GlobalHandle reuse);
    // The completion procedure's work: copies a delivered image that fits
    // the capture buffer, refuses any other, and wakes the capture either
    // way; a transfer error restarts a running live acquisition. 1 always.
    int32_t OnImage(int32_t status, UcxImage* image);
    // Aborts whatever the camera acquires; `wakeWaiter` also ends a capture's
    // wait as a failure. Never fails.
    void Abort(bool wakeWaiter);
    // Ends a capture's wait as a failure without asking the camera, for a
    // camera that is gone: the capture's own clean-up aborts the camera
    // API's side, which takes no two aborts at a time.
    void WakeAsAborted();
    // Progress callback of the sharpening filter: the source's progress
    // (row, rows, 103). `source` is the CTWAINSource.
    static void SharpenProgress(int row, int rows, void* source);

    // The automatic exposure a capture switches off (ICAP_AUTOBRIGHT, with
    // ICAP_USE_AE_RECT remembered) and back on. A thread that waits while
    // the capture runs on a thread of its own holds it around that thread:
    // the capabilities then change on the thread whose windows read them,
    // and the capture's own hold inside does nothing.
    struct AutoExposureHold {
        bool held = false;
        double autoBright = 0;
        double useAeRect = 0;
    };
    AutoExposureHold HoldExposure();
    void ReleaseExposure(AutoExposureHold& hold);

    // The part's record, for the owner and the white-box tests.
    CCaptureState& CaptureState() { return *this; }

private:
    // What one capture carries from step to step (HardwareCapturer.cpp).
    struct Job;
    void Begin(Job& job);
    void PrepareBuffer(Job& job);
    void FillParameters(Job& job);
    void MinimiseGain(Job& job);
    void Grab(Job& job);
    void DescribeOutput(Job& job, TW_IMAGEINFO* info);
    void WaitForImage(Job& job);
    void ConvertAndFinish(Job& job);
    pfbase::GlobalHandle Succeed(Job& job);
    pfbase::GlobalHandle Fail(Job& job);
    // Gain and exposure back as they were before a minimised-gain capture.
    void RestoreGain(const Job& job);
    void ForgetBuffer();

    const Port m_port;
    const CCameraFacts& m_facts;
    CHardwareLive& m_live;
    const CCameraSettings& m_camera;
    const CReferenceState& m_refs;
    CCancelRequest& m_cancel;
    // An outer hold has the automatic exposure: the capture's own does
    // nothing.
    std::atomic<bool> m_bAutoExposureHeld{false};
};
