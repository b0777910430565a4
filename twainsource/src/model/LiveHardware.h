#pragma once
// What the live window asks of the hardware object (CHardware implements
// it): the newest live image with its number and histogram, the views, the
// camera's identity and features, and the operations its panels start (white
// balance, colour and scanner calibration, shading references, defaults).
// The window reaches it only through the source (CLiveWindowHost), under
// the source's hardware lock.
#include "model/CancelRequest.h"
#include "model/ReferenceState.h"

#include "base/GlobalMemory.h"
#include "base/Sync.h"
#include "twain/Records.h"
#include "ui/Types.h"

#include <cstdint>
#include <string>

class ILiveHardware {
public:
    // The live image. ImageLock() is held while a number and the frame
    // fetched for it must belong together.
    virtual pfbase::CriticalSection& ImageLock() = 0;
    virtual uint32_t GetImageNumber() = 0;
    virtual pfbase::GlobalHandle GetLiveImage(TW_IMAGEINFO* info) = 0;
    virtual void GetHistogram(uint32_t* buffer) = 0;
    virtual void SetLiveMode(bool on) = 0;
    virtual void AbortAcquisition(bool wakeWaiter) = 0;
    // ICAP_EXPOSURETIME's current value (seconds; 0 without it), or the
    // report a host's change holds back, read under the image lock.
    virtual double GetExposureSeconds() = 0;
    // While live acquisition runs: the exposure the camera has under way
    // and what is left of it (seconds); false when none runs.
    virtual bool LiveExposureUnderWay(double* seconds, double* leftSeconds) = 0;
    // The focus measure's indicator positions in a bar `height` high.
    virtual void GetFocusIndicator(uint32_t height, int32_t* current, int32_t* maximum) = 0;

    // Views and modes (0 live format, 1 live display, 2 capture format, 3
    // normalised 10000 x 10000); the live mode is the single-shot full frame
    // (mode id 1), the live or the capture mode is a colour-binning mode.
    virtual pfui::SIZE GetImageSize(int view) = 0;
    virtual pfui::RECT TransformRect(const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                                     bool mirrorHorizontal) = 0;
    virtual bool LiveModeIsKindOne() = 0;
    virtual bool IsBinnedMode() = 0;

    // The camera.
    virtual std::string GetCameraIdText() = 0;
    virtual std::string GetCameraFileTag() = 0;
    virtual std::string GetFirmwareText() = 0;
    // "UcxVCam Lib " and the camera API's version.
    virtual std::string CameraLibVersionText() = 0;
    virtual std::string GetApiErrorText(const std::string& function, int code) = 0;
    virtual bool IsColorCamera() = 0;
    virtual bool SummaryHasScanner() const = 0;
    virtual bool SummaryHasCooling() const = 0;
    // The pixel reference sizes (hundredths of a micrometre) and a default
    // image parameter (DefaultDefinitions.h names them).
    virtual int PixelRefX() const = 0;
    virtual int PixelRefY() const = 0;
    virtual double DefaultParameter(int index) const = 0;
    virtual const CReferenceState& References() const = 0;
    virtual CCancelRequest& CancelRequest() = 0;

    // What the panels start (the parts' headers tell each); the defaults
    // reset every image parameter, skipping missing capabilities.
    virtual int DoWhiteBalance(const pfui::RECT* region) = 0;
    virtual void ResetWhiteBalance() = 0;
    virtual bool CalibrateColors(const pfui::RECT* region, std::string* message) = 0;
    virtual void ApplyDefaultColorMatrix() = 0;
    virtual void SetDefaultParameters() = 0;
    virtual bool CalibrateScanner(std::string* message) = 0;
    virtual void GetScannerCalibrationStep(int index, std::string* name, bool* isCurrent, int* status) = 0;
    virtual int TakeBlackReference() = 0;
    virtual bool GetWhiteReference() = 0;
    virtual void SaveShadingReference(const std::string& name, bool isPath, bool overwrite) = 0;

protected:
    ~ILiveHardware() = default;
};
