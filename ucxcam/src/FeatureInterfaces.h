/*
 * Gives every optional camera feature a small class whose virtual methods already have a body, so
 * a plain instance stands in for a camera without the feature. The default bodies read no
 * argument, write no output and keep no state: most return an error code, yes/no queries return
 * false or 0, and notifications do nothing. A derived class overrides what its camera can do, and
 * a method it leaves out keeps the default answer. The classes do not depend on one another.
 */
#pragma once
// The optional features of a camera object. A camera object holds one
// instance of each base; a camera that has a feature hands out its own
// derived instance instead, so a caller always gets an answer: the base
// ones say the feature is not implemented (18), not supported (19) or that
// a parameter is wrong (8).
#include "ucxcam/UcxRecords.h"

#include <cstdint>

namespace ucx {

class ScanIF {
public:
    // Virtual, here and in the classes below, so that deleting a derived instance through a base
    // pointer runs the derived destructor.
    virtual ~ScanIF() = default;
    // A bool has no room for an error code, so false means either that the mode is no scan mode or
    // that there is no scanning at all; in the base, ScanState returns the code that tells these
    // apart.
    virtual bool IsScanMode(int32_t) { return false; }
    virtual int32_t ScanState() { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual bool IsScanStep(int32_t) { return false; }
    virtual int32_t SetScannerPositions(const UcxScannerPositions*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetScannerPositions(UcxScannerPositions*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t ResetScannerPositions() { return UCX_ERR_NOT_IMPLEMENTED; }
    // The default returns at once and never calls the callback, so a caller must go by the result
    // and not wait for a progress call.
    virtual int32_t CalibrateScanner(UcxAcquisParams*, UcxScannerCalibSet*, UcxScanCalibProc, uintptr_t) {
        return UCX_ERR_NOT_IMPLEMENTED;
    }
    // Empty rather than failing, so image handling can call both notifications without first
    // asking whether the camera scans.
    virtual void OnScanImage(void*) {}
    virtual void OnScanEnd(void*) {}
};

class EqualizerIF {
public:
    virtual ~EqualizerIF() = default;
    virtual int32_t SetEqualizer(const UcxEqualizer*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetEqualizer(UcxEqualizer*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t ApplyEqualizer() { return UCX_ERR_NOT_IMPLEMENTED; }
};

class ShadingIF {
public:
    virtual ~ShadingIF() = default;
    virtual bool HasBlackRef() { return false; }
    virtual int32_t GetBlackRef(UcxPercentProc, uintptr_t) { return UCX_ERR_NOT_IMPLEMENTED; }
    // The default leaves the length unwritten, so check the result before sizing a buffer from it.
    virtual int32_t GetBlackRefLength(uint32_t*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t SaveBlackRef(void*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t RestoreBlackRef(const void*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetWhiteRef(int32_t, UcxPercentProc, uintptr_t) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetWhiteRefLength(uint32_t*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetWhiteTable(void*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t SetWhiteTable(const void*) { return UCX_ERR_NOT_IMPLEMENTED; }
};

class GainIF {
public:
    virtual ~GainIF() = default;
    virtual int32_t GainState() { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t SetGain(double, int32_t) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetGain(double*) { return UCX_ERR_NOT_IMPLEMENTED; }
};

class LutIF {
public:
    virtual ~LutIF() = default;
    virtual int32_t SetDIBLuts(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t) {
        return UCX_ERR_NOT_IMPLEMENTED;
    }
};

class TriggerIF {
public:
    virtual ~TriggerIF() = default;
    virtual int32_t ActivateTriggerOut(const UcxTriggerOut*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t SetTriggerOut(int32_t) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetTriggerOut(int32_t*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t ActivateTriggerIn(int32_t) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual bool IsTriggerInActive() { return false; }
};

class ColorMatrixIF {
public:
    virtual ~ColorMatrixIF() = default;
    virtual int32_t ColorMatrixState() { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t CalibrateColors(int32_t, const void*, UcxColorMatrix*, int32_t) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t SetColorMatrix(const UcxColorMatrix*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t ResetColorMatrix() { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetColorMatrix(UcxColorMatrix*) { return UCX_ERR_NOT_IMPLEMENTED; }
};

class MeasureIF {
public:
    virtual ~MeasureIF() = default;
    virtual int32_t Measure(int32_t, int32_t, double*) { return UCX_ERR_NOT_IMPLEMENTED; }
};

class SaturationIF {
public:
    virtual ~SaturationIF() = default;
    virtual int32_t ActivateSaturationControl(const UcxSaturation*) { return UCX_ERR_NOT_IMPLEMENTED; }
};

class GammaIF {
public:
    virtual ~GammaIF() = default;
    virtual int32_t ActivateGammaProcessing(const UcxGamma*) { return UCX_ERR_NOT_IMPLEMENTED; }
    // Returns 0 and not an error code because a caller testing for nonzero would take 18 as
    // active.
    virtual int32_t IsGammaActive() { return 0; }
    // Switches gamma processing on or off (the white-balance grabs run
    // without it).
    virtual int32_t SetGammaActive(int32_t) { return UCX_ERR_NOT_IMPLEMENTED; }
};

class ExposureExIF {
public:
    virtual ~ExposureExIF() = default;
    // Neither conversion can report an error: in the base both give 0, so a value sent there and
    // back comes out as 0.
    virtual uint64_t ExposureToTt(int32_t, int32_t, int32_t) { return 0; }
    virtual uint64_t TtToExposure(uint64_t) { return 0; }
};

class AutoExposureIF {
public:
    virtual ~AutoExposureIF() = default;
    virtual int32_t GetOptimalExposureTime(const UcxExpCtrl*, UcxAcquisParams*, uintptr_t) {
        return UCX_ERR_NOT_IMPLEMENTED;
    }
    virtual int32_t ActivateExposureControl(const UcxExpCtrl*, uintptr_t) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t EnableExposureReports(int32_t, uintptr_t) { return UCX_ERR_NOT_IMPLEMENTED; }
};

class FocusIF {
public:
    virtual ~FocusIF() = default;
    virtual int32_t SetFocusCallback(const UcxFocusSetup*, uintptr_t) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual void OnFocusImage(void*) {}
    virtual void ClearFocus() {}
};

// Unlike the other classes, this one does not answer 18, so a caller comparing with that code
// alone would not notice that the feature is absent.
class DVCofflineIF {
public:
    virtual ~DVCofflineIF() = default;
    virtual int32_t OfflineState() { return UCX_ERR_NOT_SUPPORTED; }
    // The default gives 8 even for valid pointers, as it never looks at them; OfflineState is the
    // call that shows the feature is absent.
    virtual int32_t OfflineProcess(void*, void*) { return UCX_ERR_PARAMETER; }
};

} // namespace ucx
