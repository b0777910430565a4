// The DVC_ calibration exports that need no camera: shading blocks from raw
// images, shading maps and their geometry, the white-balance calibrations
// and the colour matrix, all on the camera manager's global engine. Each
// export checks its pointers first, then makes sure the manager exists.
#include "api/ApiVersion.h"
#include "api/Guarded.h"
#include "devcore/DvcCalibration.h"
#include "engine/ShadingCalibration.h"
#include "manager/CameraManager.h"
#include "manager/ColourCalibration.h"

namespace {

using devcore::CCameraManager;
using devcore::Guarded;

CCameraManager& Manager() { return CCameraManager::Instance(); }

// The white-balance exports below all go through this one engine, so what one caller sets there is
// shared with every other caller in the process.
devcore::CProcessingEngine& GlobalEngine() { return Manager().GetGlobalEngine(); }

// Gates a copy, so the fields cleared for an older client stay as they were in the caller's own
// record. The version is read on each call, which lets a later DVC_SetApiVersion take effect from
// the next image on.
DvcImage Gated(const DvcImage& image) {
    DvcImage copy = image;
    devcore::ApplyVersionGate(copy, devcore::GetApiVersion());
    return copy;
}

// Common end of the DVC_ComputeShadingData family. Only the descriptor is checked here; the black,
// black2 and white pointers reach ComputeShadingData as the caller gave them, null included. The
// descriptor arrives untyped, so the caller must pass memory that really holds a
// ShadingDescriptor.
int32_t ShadingData(const devcore::ShadingDataRequest& request, void* descriptor) {
    if (!descriptor) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        // Called only for its effect: the manager has to exist before the computation runs, though
        // the reference it returns is not needed.
        Manager();
        return devcore::ComputeShadingData(request, *static_cast<devcore::ShadingDescriptor*>(descriptor));
    });
}

// Packs the flat export arguments into one request. The two switches accept any non-zero integer
// as true, so keep = 2 acts like 1. The block pointers are stored, not followed, and must stay
// valid until ShadingData returns.
devcore::ShadingDataRequest Request(int32_t mode, int32_t kind, int32_t xBin, int32_t yBin, int32_t xBin2,
                                    int32_t yBin2, int32_t keep, int32_t bayer, void* black, void* black2,
                                    void* white, int32_t target) {
    devcore::ShadingDataRequest r;
    r.readoutMode = mode;
    r.binningKind = kind;
    r.xBin = xBin;
    r.yBin = yBin;
    r.xBin2 = xBin2;
    r.yBin2 = yBin2;
    r.keepFactors = keep != 0;
    r.bayerAveraging = bayer != 0;
    r.black = black;
    r.black2 = black2;
    r.white = white;
    r.targetExposure = target;
    return r;
}

} // namespace

DVC_EXPORT int32_t DVC_CALL DVC_GetDataSizeOffline(int32_t width, int32_t height, int32_t bits, int32_t kind,
                                                   int32_t* size) {
    if (!size) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        Manager();
        // Rounds the sample depth up to whole bytes: 8 bits give 15 / 8 = 1, 10 bits give 17 / 8 =
        // 2 and 16 bits give 23 / 8 = 2.
        const int bytes = (bits + 7) / 8;
        uint64_t bytesNeeded = 0;
        // Kind 0 asks for a raw frame, kind 1 for a black shading block; any other kind is refused
        // and leaves the caller's size unwritten.
        if (kind == 0)
            bytesNeeded = devcore::GetRawFrameSize(width, height, bytes);
        else if (kind == 1)
            bytesNeeded = devcore::GetBlackShadingBlockSize(width, height, bytes);
        else
            return DVC_BAD_ARGUMENT;
        // The sum is held in 64 bits so that this test sees the real size before it is narrowed.
        // 2147483647 bytes still pass, one more is refused because int32_t could not hold it, and
        // a size of 0 counts as a bad argument too.
        if (bytesNeeded == 0 || bytesNeeded > 0x7FFFFFFFu) return DVC_BAD_ARGUMENT;
        *size = int32_t(bytesNeeded);
        return DVC_SUCCESS;
    });
}

// The block comes without a length, so nothing here can notice one that is too small; the caller
// has to size it for these images beforehand.
DVC_EXPORT int32_t DVC_CALL DVC_BlackShading2FromRawImages(DvcImage* a, DvcImage* b, void* block) {
    if (!a || !b || !block) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        Manager();
        return devcore::ComputeBlackShadingFromImages(Gated(*a), Gated(*b), block);
    });
}

// All three pointers are required here, whereas the DVC_ComputeShadingData exports pass null
// blocks on.
DVC_EXPORT int32_t DVC_CALL DVC_WhiteShading2FromRawImage(DvcImage* image, void* black, void* white) {
    if (!image || !black || !white) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        Manager();
        return devcore::ComputeWhiteShadingFromImage(Gated(*image), black, white);
    });
}

// The full form, with every request field open to the caller. The other variants fill in fixed
// values for what their signatures lack, so a change to Request or ShadingData reaches all of
// them.
DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingDataEx4(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t xBin2, int32_t yBin2,
                                                      int32_t keepFactors, int32_t bayerAveraging, void* black,
                                                      void* black2, void* white, int32_t target,
                                                      void* descriptor) {
    return ShadingData(Request(mode, binningKind, xBin, yBin, xBin2, yBin2, keepFactors, bayerAveraging, black,
                               black2, white, target),
                       descriptor);
}

// Stands for readout mode 0, binning kind 0 and 1 x 1 for both binning pairs, with keepFactors and
// bayerAveraging off.
DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingData(void* black, void* black2, void* white, int32_t target,
                                                   void* descriptor) {
    return ShadingData(Request(0, 0, 1, 1, 1, 1, 0, 0, black, black2, white, target), descriptor);
}

DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingDataEx(int32_t mode, void* black, void* black2, void* white,
                                                     int32_t target, void* descriptor) {
    return ShadingData(Request(mode, 0, 1, 1, 1, 1, 0, 0, black, black2, white, target), descriptor);
}

// With only one binning pair in the signature, the second repeats the first: xBin 2 and yBin 4
// also give xBin2 2 and yBin2 4.
DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingDataEx2(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, void* black, void* black2, void* white,
                                                      int32_t target, void* descriptor) {
    return ShadingData(Request(mode, binningKind, xBin, yBin, xBin, yBin, 0, 0, black, black2, white, target),
                       descriptor);
}

// Adds keepFactors to the Ex2 form; bayerAveraging stays off and can be switched on only through
// Ex4.
DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingDataEx3(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t keepFactors, void* black,
                                                      void* black2, void* white, int32_t target,
                                                      void* descriptor) {
    return ShadingData(
        Request(mode, binningKind, xBin, yBin, xBin, yBin, keepFactors, 0, black, black2, white, target),
        descriptor);
}

// The size variants all end here. The unnamed tenth argument is not read, so its value cannot
// change the result.
DVC_EXPORT int32_t DVC_CALL DVC_GetShadingDataSizeEx4(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t xBin2, int32_t yBin2, int32_t width,
                                                      int32_t height, int32_t even, int32_t,
                                                      int32_t* outWidth, int32_t* outHeight) {
    if (!outWidth || !outHeight) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        Manager();
        // The size is worked out in locals and handed over only on success, so a failed call
        // leaves both of the caller's outputs as they were.
        int w = 0, h = 0;
        const int r = devcore::GetShadingDataSize(mode, binningKind, xBin, yBin, xBin2, yBin2, width, height,
                                                  even != 0, w, h);
        if (r != DVC_SUCCESS) return r;
        *outWidth = w;
        *outHeight = h;
        return DVC_SUCCESS;
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetShadingDataSize(int32_t mode, int32_t width, int32_t height, int32_t* outWidth,
                                                   int32_t* outHeight) {
    return DVC_GetShadingDataSizeEx4(mode, 0, 1, 1, 1, 1, width, height, 0, 0, outWidth, outHeight);
}

// Repeats the one binning pair as the second, as DVC_ComputeShadingDataEx2 does, so that size and
// data are asked for with the same binning.
DVC_EXPORT int32_t DVC_CALL DVC_GetShadingDataSizeEx2(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t width, int32_t height,
                                                      int32_t* outWidth, int32_t* outHeight) {
    return DVC_GetShadingDataSizeEx4(mode, binningKind, xBin, yBin, xBin, yBin, width, height, 0, 0, outWidth,
                                     outHeight);
}

DVC_EXPORT int32_t DVC_CALL DVC_GetShadingDataSizeEx3(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t width, int32_t height, int32_t even,
                                                      int32_t* outWidth, int32_t* outHeight) {
    return DVC_GetShadingDataSizeEx4(mode, binningKind, xBin, yBin, xBin, yBin, width, height, even, 0, outWidth,
                                     outHeight);
}

DVC_EXPORT int32_t DVC_CALL DVC_SetAwbBitDepth(int32_t bits) {
    return Guarded([&]() -> int32_t { return GlobalEngine().WhiteBalance().SetBitDepth(bits); });
}

// The matrix is a bare pointer without a count, so only null can be caught here; the caller must
// supply as many doubles as SetMatrix reads.
DVC_EXPORT int32_t DVC_CALL DVC_SetAwbMatrix(const double* matrix) {
    if (!matrix) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t { return GlobalEngine().WhiteBalance().SetMatrix(matrix); });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetAwbLightCalibrationBright(DvcImage* image, double* means) {
    if (!image || !means) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t { return GlobalEngine().WhiteBalance().GetLightCalibration(*image, means); });
}

// The dark measurement is the same function under its second name.
DVC_EXPORT int32_t DVC_CALL DVC_GetAwbLightCalibrationDark(DvcImage* image, double* means) {
    return DVC_GetAwbLightCalibrationBright(image, means);
}

// Both sets go in with one call, and a null in either place returns before the engine is reached,
// so neither set is replaced alone by such a call.
DVC_EXPORT int32_t DVC_CALL DVC_SetAwbCalibrationValues(const double* bright, const double* dark) {
    if (!bright || !dark) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t { return GlobalEngine().WhiteBalance().SetCalibrationValues(bright, dark); });
}

// Only the image is checked. The callback and its context go on to the engine as given, and the
// context is never interpreted here.
DVC_EXPORT int32_t DVC_CALL DVC_GetAwbFromImage(DvcImage* image, DvcAwbResultCallback callback,
                                                uintptr_t context) {
    if (!image) return DVC_BAD_ARGUMENT;
    return Guarded(
        [&]() -> int32_t { return GlobalEngine().WhiteBalance().GetAwbFromImage(*image, callback, context); });
}

DVC_EXPORT int32_t DVC_CALL DVC_SetAwbBlackOffset(int32_t offset) {
    return Guarded([&]() -> int32_t { return GlobalEngine().WhiteBalance().SetBlackOffset(offset); });
}

// referenceXyz is the one pointer allowed to be null at this level; it is passed on unchecked, as
// are count and whiteIndex, so their limits are up to ComputeColorMatrix9. The arrays carry no
// lengths beyond count, and the caller must size them to match.
DVC_EXPORT int32_t DVC_CALL DVC_ComputeColorMatrix9(int32_t chartType, const double* referenceXyz,
                                                    const double* measuredRgb, int32_t count, int32_t whiteIndex,
                                                    int32_t primariesSet, double* matrix, double* statistics) {
    if (!measuredRgb || !matrix || !statistics) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        Manager();
        return devcore::ComputeColorMatrix9(chartType, referenceXyz, measuredRgb, count, whiteIndex,
                                            primariesSet, matrix, statistics);
    });
}
