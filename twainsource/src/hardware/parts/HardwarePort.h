#pragma once
// What the hardware object's parts ask of their owner (CHardware implements
// it): the capabilities, the current camera and its modes, the formats and
// buffers, the views, and the owner's operations that span parts (live on
// and off, the capture's abort, the focus measure, the camera setters). A
// part is built with this port and the model records it uses, never with
// the owner itself, so it stands alone in a test with a port of its own.
//
// The completion procedures are the owner's: the camera API calls them
// with CompletionUser(), and they hand the image to the part.
#include "hardware/parts/CameraApi.h"
#include "model/ImageFormat.h"

#include "base/GlobalMemory.h"
#include "ui/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CMode;
class CTWAINCap;
class CTWAINSource;
struct CSourceHooks;

class IHardwarePort {
public:
    // Capabilities of the hardware layer, else of the device source: the
    // capability, its current value (`defaultValue` without one), and a new
    // current value with the owner hearing of the change (false when the
    // capability is missing or refuses the value).
    virtual CTWAINCap* LookupCap(uint32_t id) = 0;
    virtual double GetCapNumber(uint32_t id, double defaultValue = 0.0) = 0;
    virtual bool SetCapNumber(uint32_t id, double value) = 0;
    // The device source, and the hooks it filled in.
    virtual CTWAINSource* Source() = 0;
    virtual CSourceHooks& Hooks() = 0;

    // The current camera: its id halves, its type summary (the 32-bit flag
    // word at a byte offset of it is not 0, its features), its file tag and
    // type name, and the camera API's text of a result (function + ": " +
    // the code's text).
    virtual uint32_t GuidLo() const = 0;
    virtual uint32_t GuidHi() const = 0;
    virtual UcxCameraTypeSummary& CurrentSummary() = 0;
    virtual bool SummaryFlagAt(size_t offset) const = 0;
    virtual bool SummaryIsColor() const = 0;
    virtual bool SummaryHasScanner() const = 0;
    virtual bool SummaryHasCameraGain() const = 0;
    virtual bool SummaryHasSaturationControl() const = 0;
    virtual std::string GetCameraFileTag() = 0;
    virtual int GetCameraTypeName(std::string* text) = 0;
    virtual std::string GetApiErrorText(const std::string& function, int code) = 0;

    // Modes, formats, buffers and views. The records hung on the first
    // current item of ICAP_LIVE_FORMAT_ID / ICAP_CAPT_FORMAT_ID, or null.
    // The live format without a mode record is the defaults (0 x 0, 3
    // channels, 14 bits, 2 bytes), the capture format 0 x 0. The live
    // buffer: an 8-bit grey bitmap of (width x channels) x height, the
    // memory exception when it cannot be had; the capture buffer: a 24-bit
    // bitmap of (2 x width) x height for three channels and pixel type RGB,
    // else an 8-bit grey bitmap of (width x channels x 2) x height, a large
    // enough block reused. ShowMemoryError sets CAP_ERROR_INFO 300 for a
    // capture, 301 otherwise. Views: 0 live format, 1 live display, 2
    // capture format (any other: 0 x 0), 3 normalised 10000 x 10000 (for
    // TransformRect, which rounds and then mirrors in the target view). The
    // effective flips: the flip capabilities against the orientation the
    // camera delivered the newest frame in.
    virtual CMode* GetLiveMode() = 0;
    virtual CMode* GetCaptureMode() = 0;
    virtual CImageFormat GetLiveFormat() = 0;
    virtual CImageFormat GetCaptureFormat() = 0;
    virtual int GetColorMatrixPreset() = 0;
    virtual uint8_t* AllocateLiveBuffer(pfbase::GlobalHandle* block) = 0;
    virtual uint8_t* AllocateCaptureBuffer(pfbase::GlobalHandle* block) = 0;
    virtual void ShowMemoryError(bool capture) = 0;
    virtual pfui::SIZE GetImageSize(int view) = 0;
    virtual pfui::RECT TransformRect(const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                                     bool mirrorHorizontal) = 0;
    virtual bool EffectiveFlipHorizontal() = 0;
    virtual bool EffectiveFlipVertical() = 0;

    // The owner's operations that span parts. The focus measure goes into
    // CAP_FOCUS_VALUE; seconds go to the camera as they are while
    // ICAP_SENSITIVITY_BINNING is 0, otherwise scaled by the live mode's
    // exposure factor, and not at all without a live mode record.
    virtual void SetLiveMode(bool on) = 0;
    virtual void AbortAcquisition(bool wakeWaiter) = 0;
    virtual void MeasureFocus(pfbase::GlobalHandle bitmap) = 0;
    virtual bool SetExposureControl(CTWAINCap* autoBright) = 0;
    virtual void SetExposureSeconds(double seconds) = 0;
    virtual void SetColorSaturation(double saturation) = 0;
    virtual void ReadCameraParams() = 0;
    virtual void ResetWhiteBalance() = 0;

    // The completion procedures of live images (automatic processing or
    // final) and of a capture, and the user value they are called with.
    virtual ucxCompletionProc LiveCompletion(bool autoProcessing) = 0;
    virtual ucxCompletionProc CaptureCompletion() = 0;
    virtual uintptr_t CompletionUser() = 0;
    // The progress procedure of a scanner calibration step, called with
    // CompletionUser() too.
    virtual UcxScanCalibProc ScannerProgressCallback() = 0;

protected:
    ~IHardwarePort() = default;
};
