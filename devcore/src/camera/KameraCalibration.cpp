// Calibration runs of the camera object: the raw frames of the black and
// white shading references (CReferenceCalibration builds and checks the
// blocks). Each frame is an ordinary single acquisition with the object's
// own report callback, the caller's thread blocked until it arrived.
#include "camera/Kamera.h"

#include "steps/StepCodes.h"
#include "image/ImageRecord.h"

#include <cstdint>
#include <cstring>

namespace devcore {

namespace {

constexpr int32_t kSensorTypeTwoPhase = 20;
constexpr int32_t kDualReadoutMode = 768;
constexpr std::size_t kDualReadoutWords = 250;

// A null pointer or a single zero among the three values counts as no linearity, and
// AcquireRawFrame then uses the raw factors instead.
bool AllNonZero(const int32_t* v) { return v && v[0] != 0 && v[1] != 0 && v[2] != 0; }

} // namespace

// The user value is the object pointer that AcquireRawFrame handed to StartAcquisition, so the
// object must outlive the run.
void CKamera::InternalReportThunk(int32_t code, uintptr_t value, uintptr_t user) {
    auto* self = reinterpret_cast<CKamera*>(user);
    if (self) self->OnInternalReport(code, value);
}

// Runs one single acquisition into the caller's buffer and waits for it. The destination must hold
// the whole reference frame at the sensor's bit depth; its size is not passed and cannot be
// checked here.
int32_t CKamera::AcquireRawFrame(const DvcShadingParams& shading, const int32_t* linearity, void* destination,
                                 int32_t& exposureTicks) {
    if (!destination) return DVC_BAD_ARGUMENT;
    const bool twoPhase = sensor_.sensorType == kSensorTypeTwoPhase;
    const ReferenceFrameSize g = ReferenceFrame(sensor_);
    const int32_t width = g.width, height = g.height;
    if (width <= 0 || height <= 0) return DVC_BAD_ARGUMENT;

    DvcProcessParams process{};
    process.regionWidth = width;
    process.regionHeight = height;
    process.outputBinning = 1;
    // The structure starts zeroed, so the factors are set to the neutral 1.0 explicitly.
    for (double& f : process.rawFactors) f = 1.0;
    for (double& f : process.furtherFactors) f = 1.0;
    const bool multiFrame = sensor_.framesPerImage >= 2 && sensor_.framesPerImage <= 4;
    int step = 0;
    // Exactly one of the two goes first, in its two-field form for 2 to 4 frames per image. With a
    // defect list the steps become, for example, linearity, defects, 0, where the zero ends the
    // list.
    if (AllNonZero(linearity)) {
        process.steps[step++] = multiFrame ? kStepLinearityTwoField : kStepLinearity;
        StoreLinearity(linearity);
    } else {
        process.steps[step++] = multiFrame ? kStepRawFactorsTwoField : kStepRawFactors;
    }
    const auto* defects = static_cast<const DefectListDescriptor*>(shading.defectList);
    if (defects && defects->words && defects->lengthBytes > 0) {
        process.steps[step++] = kStepDefects509;
        process.stepData[kDataDefects] = shading.defectList;
    }

    // The copy keeps the caller's remaining settings, such as the exposure, while run kind, mode
    // and window are forced to what a reference frame needs.
    DvcAcquisParams acq = shading.acquisition;
    acq.runKind = DVC_RUN_SINGLE;
    acq.modeClass = 0;
    acq.modeParam[0] = 0;
    acq.modeParam[1] = 0;
    acq.modeParam[2] = 1;
    acq.modeParam[3] = 1;
    acq.windowOption = twoPhase ? 1 : 0;
    acq.modeCode = dualReadout_ ? kDualReadoutMode : 0;

    // The image record lives on this stack frame, so no return may leave a run going that still
    // refers to it.
    DvcImage image{};
    SetSinglePlaneImage(destination, width, height, sensor_.bitDepth, image);
    image.bayerPhase = currentPhase_;
    DvcImage* images[] = {&image};

    // Prepared before the start, because the report can arrive on another thread before
    // StartAcquisition returns.
    const bool abortedBefore = calibration_.PrepareFrameWait();
    int32_t r = StartAcquisition(acq, process, images, 1, &CKamera::InternalReportThunk,
                                 reinterpret_cast<uintptr_t>(this), false);
    if (r != 0) return r;
    switch (calibration_.AwaitFrame(abortedBefore, acq.exposureTicks)) {
    case CReferenceCalibration::FrameWait::kAbortedAtStart: return DVC_SHADING_ABORTED;
    case CReferenceCalibration::FrameWait::kTimedOut:
        // Nothing came: the transport must not write into the caller's
        // buffer after this call returned.
        StopAcquisition();
        calibration_.ClearPending();
        return DVC_DATA_TRANSFER_FAILED;
    case CReferenceCalibration::FrameWait::kWoken: break;
    }
    // Set once the wait was woken, even if the frame is then judged bad; on the earlier returns
    // the caller's value stays.
    exposureTicks = image.exposureTicks;
    // Being woken does not mean success: the last reported code decides the result.
    r = calibration_.FinishFrame(lastReportCode_);

    // Overwrites the first 1000 bytes with those at offset 4 * width. At 12 bits a sample takes
    // (12 + 7) / 8 = 2 bytes, so the source is the start of the third row.
    if (dualReadout_ && r == 0) {
        const std::size_t bytes = std::size_t((sensor_.bitDepth + 7) / 8);
        const std::size_t total = std::size_t(width) * std::size_t(height) * bytes;
        const std::size_t from = 4 * std::size_t(width);
        // A frame too small to hold the source range is left as it is.
        if (from + kDualReadoutWords * 4 <= total) {
            auto* d = static_cast<uint8_t*>(destination);
            // For widths below 250 the two ranges overlap, hence memmove.
            std::memmove(d, d + from, kDualReadoutWords * 4);
        }
    }
    return r;
}

// Built anew for each call, because Attach and Detach change the ids and synthetic_.
CReferenceCalibration::Camera CKamera::CalibrationCamera() {
    return CReferenceCalibration::Camera{sensor_, idLo_, idHi_, synthetic_, *this};
}

int32_t CKamera::AcquireBlackFrames(const DvcShadingParams& shading, const int32_t* linearity, void* black) {
    return calibration_.AcquireBlackFrames(CalibrationCamera(), shading, linearity, black);
}

int32_t CKamera::AcquireBlackShading(const DvcShadingParams& shading, const int32_t* linearity, void* black) {
    return calibration_.AcquireBlackShading(CalibrationCamera(), shading, linearity, black);
}

int32_t CKamera::AcquireBlackShading2(const DvcShadingParams& shading, const int32_t* linearity, int32_t firstTicks,
                                      void* black) {
    return calibration_.AcquireBlackShading2(CalibrationCamera(), shading, linearity, firstTicks, black);
}

int32_t CKamera::AcquireWhiteShading(int32_t interpolate, const DvcShadingParams& shading,
                                     const int32_t* linearity, const void* black, void* white) {
    return calibration_.AcquireWhiteShading(CalibrationCamera(), interpolate, shading, linearity, black, white);
}

} // namespace devcore
