// The port of the hardware object's parts, wired to the owner's methods.
// The parts call upward only through these callbacks, each under a name of
// its own, so that the parts' floor never names the owner. The callbacks
// capture the owner, which outlives its parts.
#include "hardware/Hardware.h"

CHardwarePort CHardware::WirePort() {
    CHardwarePort port;
    port.capability = [this](uint32_t id) { return LookupCap(id); };
    port.capNumber = [this](uint32_t id, double missing) { return GetCapNumber(id, missing); };
    port.changeCapNumber = [this](uint32_t id, double value) { return SetCapNumber(id, value); };
    port.twainSource = [this] { return Source(); };
    port.sourceHooks = [this]() -> CSourceHooks& { return Hooks(); };

    port.guidLow = [this] { return GuidLo(); };
    port.guidHigh = [this] { return GuidHi(); };
    port.typeSummary = [this]() -> UcxCameraTypeSummary& { return m_summaries[size_t(Slot())]; };
    port.summaryFlag = [this](size_t offset) { return SummaryFlagAt(offset); };
    port.colourCamera = [this] { return SummaryIsColor(); };
    port.hasScanner = [this] { return SummaryHasScanner(); };
    port.hasCameraGain = [this] { return SummaryHasCameraGain(); };
    port.hasSaturationControl = [this] { return SummaryHasSaturationControl(); };
    port.cameraFileTag = [this] { return GetCameraFileTag(); };
    port.cameraTypeName = [this](std::string* text) { return GetCameraTypeName(text); };
    port.apiErrorText = [this](const std::string& function, int code) { return GetApiErrorText(function, code); };

    port.liveModeRecord = [this] { return GetLiveMode(); };
    port.captureModeRecord = [this] { return GetCaptureMode(); };
    port.liveFormat = [this] { return GetLiveFormat(); };
    port.captureFormat = [this] { return GetCaptureFormat(); };
    port.matrixPreset = [this] { return GetColorMatrixPreset(); };
    port.liveBuffer = [this](pfbase::GlobalHandle* block) { return AllocateLiveBuffer(block); };
    port.captureBuffer = [this](pfbase::GlobalHandle* block) { return AllocateCaptureBuffer(block); };
    port.memoryError = [this](bool capture) { ShowMemoryError(capture); };
    port.viewSize = [this](int view) { return GetImageSize(view); };
    port.viewRect = [this](const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                           bool mirrorHorizontal) {
        return TransformRect(from, fromView, toView, mirrorVertical, mirrorHorizontal);
    };
    port.flippedHorizontally = [this] { return EffectiveFlipHorizontal(); };
    port.flippedVertically = [this] { return EffectiveFlipVertical(); };

    port.switchLive = [this](bool on) { SetLiveMode(on); };
    port.abortCamera = [this](bool wakeWaiter) { AbortAcquisition(wakeWaiter); };
    port.measureFocus = [this](pfbase::GlobalHandle bitmap) { MeasureFocus(bitmap); };
    port.sendExposureControl = [this](CTWAINCap* autoBright) { return SetExposureControl(autoBright); };
    port.sendExposureSeconds = [this](double seconds) { SetExposureSeconds(seconds); };
    port.sendSaturation = [this](double saturation) { SetColorSaturation(saturation); };
    port.readCameraParameters = [this] { ReadCameraParams(); };
    port.resetBalance = [this] { ResetWhiteBalance(); };

    // The camera API calls the owner's procedures with the owner's address,
    // and they hand the image to the part.
    port.liveProc = [](bool autoProcessing) -> ucxCompletionProc {
        return autoProcessing ? &CHardware::ImgAutoProc : &CHardware::ImgFinalProc;
    };
    port.captureProc = []() -> ucxCompletionProc { return &CHardware::ImgCaptureProc; };
    port.procUser = [this] { return reinterpret_cast<uintptr_t>(this); };
    port.scannerProc = []() -> UcxScanCalibProc { return &CHardware::ScannerProgressProc; };
    return port;
}
