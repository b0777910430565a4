// The DVC_ calibration exports bound to an open camera: black and white
// shading blocks acquired with the camera, and one step of the
// sensor-shift calibration. Each blocks the caller's thread until its
// frames arrived (or the wait for them ran out).
#include "api/ApiVersion.h"
#include "api/Guarded.h"
#include "manager/CameraManager.h"

namespace {

using devcore::CCamera;

// The open camera of the id with the caller's shading record as the API
// version sees it; 2 for a null record, 9 when no camera has the id.
template <class F>
int32_t WithShadingCamera(uint32_t lo, uint32_t hi, const DvcShadingParams* shading, F&& f) {
    // The null check comes first because the lambda below dereferences the record; a null call
    // therefore returns without touching the manager.
    if (!shading) return DVC_BAD_ARGUMENT;
    return devcore::Guarded([&]() -> int32_t {
        // The lookup runs inside Guarded, so an exception thrown while the manager is created or
        // searched also turns into a status.
        CCamera* camera = devcore::CCameraManager::Instance().Camera(lo, hi);
        if (!camera) return DVC_CAMERA_NOT_OPEN;
        // The version gate writes to its argument, so it works on a local copy and the caller's
        // record stays as passed. The callback gets a reference to this copy, which dies when the
        // call returns and must not be kept.
        DvcShadingParams gated = *shading;
        devcore::ApplyVersionGate(gated, devcore::GetApiVersion());
        return f(*camera, gated);
    });
}

} // namespace

// The linearity and black pointers are forwarded unchecked; only the shading record and the camera
// are verified at this level.
DVC_EXPORT int32_t DVC_CALL DVC_AcquireBlackShadingEx(uint32_t lo, uint32_t hi, DvcShadingParams* shading,
                                                      const int32_t* linearity, void* black) {
    return WithShadingCamera(lo, hi, shading, [&](CCamera& c, const DvcShadingParams& s) {
        return c.calibration().AcquireBlackShading(s, linearity, black);
    });
}

// Passes a null linearity pointer to the Ex export, which does the checking, so both entry points
// share one path.
DVC_EXPORT int32_t DVC_CALL DVC_AcquireBlackShading(uint32_t lo, uint32_t hi, DvcShadingParams* shading,
                                                    void* black) {
    return DVC_AcquireBlackShadingEx(lo, hi, shading, nullptr, black);
}

// Differs from DVC_AcquireBlackShadingEx in calling AcquireBlackShading2, which also receives
// firstTicks.
DVC_EXPORT int32_t DVC_CALL DVC_AcquireBlackShading2Ex(uint32_t lo, uint32_t hi, DvcShadingParams* shading,
                                                       const int32_t* linearity, int32_t firstTicks, void* black) {
    return WithShadingCamera(lo, hi, shading, [&](CCamera& c, const DvcShadingParams& s) {
        return c.calibration().AcquireBlackShading2(s, linearity, firstTicks, black);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_AcquireBlackShading2(uint32_t lo, uint32_t hi, DvcShadingParams* shading,
                                                     int32_t firstTicks, void* black) {
    return DVC_AcquireBlackShading2Ex(lo, hi, shading, nullptr, firstTicks, black);
}

// The leading 0 selects the variant of AcquireWhiteShading; DVC_AcquireWhiteShading2Ex passes 1
// and is otherwise the same, so a change to one usually belongs in both.
DVC_EXPORT int32_t DVC_CALL DVC_AcquireWhiteShadingEx(uint32_t lo, uint32_t hi, DvcShadingParams* shading,
                                                      const int32_t* linearity, void* black, void* white) {
    return WithShadingCamera(lo, hi, shading, [&](CCamera& c, const DvcShadingParams& s) {
        return c.calibration().AcquireWhiteShading(0, s, linearity, black, white);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_AcquireWhiteShading(uint32_t lo, uint32_t hi, DvcShadingParams* shading,
                                                    void* black, void* white) {
    return DVC_AcquireWhiteShadingEx(lo, hi, shading, nullptr, black, white);
}

// Same call as DVC_AcquireWhiteShadingEx but with variant 1 as the first argument.
DVC_EXPORT int32_t DVC_CALL DVC_AcquireWhiteShading2Ex(uint32_t lo, uint32_t hi, DvcShadingParams* shading,
                                                       const int32_t* linearity, void* black, void* white) {
    return WithShadingCamera(lo, hi, shading, [&](CCamera& c, const DvcShadingParams& s) {
        return c.calibration().AcquireWhiteShading(1, s, linearity, black, white);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_AcquireWhiteShading2(uint32_t lo, uint32_t hi, DvcShadingParams* shading,
                                                     void* black, void* white) {
    return DVC_AcquireWhiteShading2Ex(lo, hi, shading, nullptr, black, white);
}

// Looks up the camera itself instead of using WithShadingCamera, because that helper takes a
// shading record and this call takes a scan record.
DVC_EXPORT int32_t DVC_CALL DVC_PiezoCalibrationStep(uint32_t lo, uint32_t hi, DvcScanParams* scan,
                                                     DvcProcessParams* process, void* result,
                                                     DvcPiezoPhaseCallback progress, uintptr_t user) {
    // All three pointers are required, while progress and user are passed on without a check.
    if (!scan || !process || !result) return DVC_BAD_ARGUMENT;
    return devcore::Guarded([&]() -> int32_t {
        CCamera* camera = devcore::CCameraManager::Instance().Camera(lo, hi);
        if (!camera) return DVC_CAMERA_NOT_OPEN;
        // Only this copy is gated, so the caller can reuse the scan record for the next step
        // unchanged.
        DvcScanParams gated = *scan;
        devcore::ApplyVersionGate(gated, devcore::GetApiVersion());
        // Zeroed first, so a field that CopyProcessingRecord does not fill reaches the camera as 0
        // and not as stack garbage.
        DvcProcessParams compact{};
        devcore::CopyProcessingRecord(*process, compact);
        return camera->PiezoCalibrationStep(gated, compact, result, progress, user);
    });
}
