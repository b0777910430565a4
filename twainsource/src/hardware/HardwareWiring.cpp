// The ports of the hardware object's parts, each wired to the owner's
// methods it names and nothing else. The parts call upward only through
// these callbacks, each under a name of its own, so that the parts' floor
// never names the owner. The callbacks capture the owner, which outlives its
// parts.
#include "hardware/Hardware.h"

// Each lambda stores only the owner's address and asks the owner anew on every call. No capability
// pointer is kept in the port, which matters because RebuildResolutions removes capabilities by
// id.
CHardwareLive::Port CHardware::WireLivePort() {
    CHardwareLive::Port port;
    port.capability = [this](uint32_t id) { return LookupCap(id); };
    port.capNumber = [this](uint32_t id, double missing) { return GetCapNumber(id, missing); };
    port.changeCapNumber = [this](uint32_t id, double value) { return SetCapNumber(id, value); };
    port.liveModeRecord = [this] { return GetLiveMode(); };
    port.liveFormat = [this] { return GetLiveFormat(); };
    port.matrixPreset = [this] { return GetColorMatrixPreset(); };
    port.memoryError = [this](bool capture) { ShowMemoryError(capture); };
    // Views 0 to 2 have a size here. View 3, the normalised frame, gives 0 by 0, because only
    // TransformRect knows its 10000 by 10000 extent.
    port.viewSize = [this](int view) { return GetImageSize(view); };
    // Both flips read the orientation under the live part's own image lock, so the call comes back
    // into the part that made it. With the flip capability set and orientation 4, both answer
    // false.
    port.flippedHorizontally = [this] { return EffectiveFlipHorizontal(); };
    port.flippedVertically = [this] { return EffectiveFlipVertical(); };
    port.measureFocus = [this](pfbase::GlobalHandle bitmap) { MeasureFocus(bitmap); };
    port.sendExposureControl = [this](CTWAINCap* autoBright) { return SetExposureControl(autoBright); };
    port.abortCapture = [this](bool wakeWaiter) { m_capture.Abort(wakeWaiter); };
    // The written return type keeps this a reference into m_summaries; without it the lambda would
    // return a copy and writes to it would be lost. The slot is evaluated at each call.
    port.summaryRecord = [this]() -> UcxCameraTypeSummary& { return m_summaries[size_t(Slot())]; };
    // The camera API calls the owner's procedures with the owner's address,
    // and they hand the image to the part.
    port.liveProc = [](bool autoProcessing) -> ucxCompletionProc {
        return autoProcessing ? &CHardware::ImgAutoProc : &CHardware::ImgFinalProc;
    };
    // This must be the owner's address and not the part's, since it travels with procedures that
    // are members of CHardware.
    port.procUser = [this] { return reinterpret_cast<uintptr_t>(this); };
    return port;
}

// This port has no capNumber, so the part reads numbers through the capability itself.
CHardwareColor::Port CHardware::WireColourPort() {
    CHardwareColor::Port port;
    port.capability = [this](uint32_t id) { return LookupCap(id); };
    port.liveFormat = [this] { return GetLiveFormat(); };
    port.liveBuffer = [this](pfbase::GlobalHandle* block) { return AllocateLiveBuffer(block); };
    port.memoryError = [this](bool capture) { ShowMemoryError(capture); };
    port.viewSize = [this](int view) { return GetImageSize(view); };
    port.matrixPreset = [this] { return GetColorMatrixPreset(); };
    port.sendSaturation = [this](double saturation) { SetColorSaturation(saturation); };
    port.resetBalance = [this] { ResetWhiteBalance(); };
    return port;
}

CHardwareCapturer::Port CHardware::WireCapturePort() {
    CHardwareCapturer::Port port;
    port.capability = [this](uint32_t id) { return LookupCap(id); };
    port.capNumber = [this](uint32_t id, double missing) { return GetCapNumber(id, missing); };
    port.twainSource = [this] { return Source(); };
    port.sourceHooks = [this]() -> CSourceHooks& { return Hooks(); };
    port.captureModeRecord = [this] { return GetCaptureMode(); };
    port.captureFormat = [this] { return GetCaptureFormat(); };
    port.matrixPreset = [this] { return GetColorMatrixPreset(); };
    port.captureBuffer = [this](pfbase::GlobalHandle* block) { return AllocateCaptureBuffer(block); };
    port.memoryError = [this](bool capture) { ShowMemoryError(capture); };
    // The two flags have the same type, vertical first, so a swap would still compile. From view 3
    // to a capture image 2000 wide, a left edge of 2500 becomes 2500 * 2000 / 10000 = 500.
    port.viewRect = [this](const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                           bool mirrorHorizontal) {
        return TransformRect(from, fromView, toView, mirrorVertical, mirrorHorizontal);
    };
    port.sendExposureSeconds = [this](double seconds) { SetExposureSeconds(seconds); };
    port.sendSaturation = [this](double saturation) { SetColorSaturation(saturation); };
    port.readCameraParameters = [this] { ReadCameraParams(); };
    // Unlike the live port's choice of two, there is a single completion procedure here.
    port.captureProc = []() -> ucxCompletionProc { return &CHardware::ImgCaptureProc; };
    port.procUser = [this] { return reinterpret_cast<uintptr_t>(this); };
    return port;
}

CHardwareCalibration::Port CHardware::WireCalibrationPort() {
    CHardwareCalibration::Port port;
    port.capability = [this](uint32_t id) { return LookupCap(id); };
    port.twainSource = [this] { return Source(); };
    port.sourceHooks = [this]() -> CSourceHooks& { return Hooks(); };
    // The progress procedure has a type of its own, UcxScanCalibProc, and is not interchangeable
    // with the completion procedures of the other ports.
    port.scannerProc = []() -> UcxScanCalibProc { return &CHardware::ScannerProgressProc; };
    port.procUser = [this] { return reinterpret_cast<uintptr_t>(this); };
    return port;
}
