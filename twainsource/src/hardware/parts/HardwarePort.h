#pragma once
// What the hardware object's parts ask of their owner: the capabilities,
// the current camera and its modes, the formats and buffers, the views, and
// the owner's operations that span parts (live on and off, the capture's
// abort, the focus measure, the camera setters). It is a record of
// callbacks the owner wires when it is built (HardwareWiring.cpp), so a part
// calls upward only through them; a part is built with this port and the
// model records it uses, never with the owner itself, so it stands alone in
// a test with a port of its own. The callbacks bear names of their own: a
// part's call never reads as a call of one of the owner's methods.
//
// The completion procedures are the owner's: the camera API calls them
// with procUser(), and they hand the image to the part.
#include "hardware/parts/CameraApi.h"
#include "model/ImageFormat.h"

#include "base/GlobalMemory.h"
#include "ui/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CMode;
class CTWAINCap;
class CTWAINSource;
struct CSourceHooks;

struct CHardwarePort {
    // Capabilities of the hardware layer, else of the device source: the
    // capability, its current value (`missing` without one), and a new
    // current value with the owner hearing of the change (false when the
    // capability is missing or refuses the value).
    std::function<CTWAINCap*(uint32_t id)> capability;
    std::function<double(uint32_t id, double missing)> capNumber;
    std::function<bool(uint32_t id, double value)> changeCapNumber;
    // The device source, and the hooks it filled in.
    std::function<CTWAINSource*()> twainSource;
    std::function<CSourceHooks&()> sourceHooks;

    // The current camera: its id halves, its type summary (the 32-bit flag
    // word at a byte offset of it is not 0, its features), its file tag and
    // type name, and the camera API's text of a result (function + ": " +
    // the code's text).
    std::function<uint32_t()> guidLow;
    std::function<uint32_t()> guidHigh;
    std::function<UcxCameraTypeSummary&()> typeSummary;
    std::function<bool(size_t offset)> summaryFlag;
    std::function<bool()> colourCamera;
    std::function<bool()> hasScanner;
    std::function<bool()> hasCameraGain;
    std::function<bool()> hasSaturationControl;
    std::function<std::string()> cameraFileTag;
    std::function<int(std::string* text)> cameraTypeName;
    std::function<std::string(const std::string& function, int code)> apiErrorText;

    // Modes, formats, buffers and views. The records hung on the first
    // current item of ICAP_LIVE_FORMAT_ID / ICAP_CAPT_FORMAT_ID, or null.
    // The live format without a mode record is the defaults (0 x 0, 3
    // channels, 14 bits, 2 bytes), the capture format 0 x 0. The live
    // buffer: an 8-bit grey bitmap of (width x channels) x height, the
    // memory exception when it cannot be had; the capture buffer: a 24-bit
    // bitmap of (2 x width) x height for three channels and pixel type RGB,
    // else an 8-bit grey bitmap of (width x channels x 2) x height, a large
    // enough block reused. memoryError sets CAP_ERROR_INFO 300 for a
    // capture, 301 otherwise. Views: 0 live format, 1 live display, 2
    // capture format (any other: 0 x 0), 3 normalised 10000 x 10000 (for
    // viewRect, which rounds and then mirrors in the target view). The
    // effective flips: the flip capabilities against the orientation the
    // camera delivered the newest frame in.
    std::function<CMode*()> liveModeRecord;
    std::function<CMode*()> captureModeRecord;
    std::function<CImageFormat()> liveFormat;
    std::function<CImageFormat()> captureFormat;
    std::function<int()> matrixPreset;
    std::function<uint8_t*(pfbase::GlobalHandle* block)> liveBuffer;
    std::function<uint8_t*(pfbase::GlobalHandle* block)> captureBuffer;
    std::function<void(bool capture)> memoryError;
    std::function<pfui::SIZE(int view)> viewSize;
    std::function<pfui::RECT(const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                             bool mirrorHorizontal)>
        viewRect;
    std::function<bool()> flippedHorizontally;
    std::function<bool()> flippedVertically;

    // The owner's operations that span parts. The focus measure goes into
    // CAP_FOCUS_VALUE; seconds go to the camera as they are while
    // ICAP_SENSITIVITY_BINNING is 0, otherwise scaled by the live mode's
    // exposure factor, and not at all without a live mode record.
    std::function<void(bool on)> switchLive;
    std::function<void(bool wakeWaiter)> abortCamera;
    std::function<void(pfbase::GlobalHandle bitmap)> measureFocus;
    std::function<bool(CTWAINCap* autoBright)> sendExposureControl;
    std::function<void(double seconds)> sendExposureSeconds;
    std::function<void(double saturation)> sendSaturation;
    std::function<void()> readCameraParameters;
    std::function<void()> resetBalance;

    // The completion procedures of live images (automatic processing or
    // final) and of a capture, and the user value they are called with.
    std::function<ucxCompletionProc(bool autoProcessing)> liveProc;
    std::function<ucxCompletionProc()> captureProc;
    std::function<uintptr_t()> procUser;
    // The progress procedure of a scanner calibration step, called with
    // procUser() too.
    std::function<UcxScanCalibProc()> scannerProc;
};
