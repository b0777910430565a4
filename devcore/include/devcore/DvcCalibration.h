/*
 * Declares a C-linkage interface whose calls return an int32_t and hand results back through
 * caller pointers or a callback. Raw images go in with the shading blocks, and the compute calls
 * take those blocks together with a target and a descriptor. The white-balance setters,
 * measurements and evaluation form a second group, and the colour matrix call stands apart. No
 * function here takes the camera id halves that the camera-bound calls need.
 */
#pragma once
// The DVC_ calibration entry points (shading blocks and maps, white balance,
// colour matrix, sensor-shift measurement) and their records. Shading
// blocks are caller buffers of 32-bit words whose first word is the buffer
// size in bytes; the shading descriptor is the engine's (584 bytes with
// pointer-width map pointers).
#include <devcore/DvcRecords.h>

// DVC_Dispatch code 18: the displacement of image B against image A over a
// region of both (16-bit samples, width x height). The two result doubles
// follow the phase word and one unused word, as in the 32-bit layout.
struct DvcPiezoCalibrationRecord {
    // The record has no row pitch or buffer length, so width and height are all that describes
    // both buffers and must hold for each of them.
    uint16_t* imageA;
    uint16_t* imageB;
    int32_t width;
    int32_t height;
    // With the exclusive ends below, firstColumn 10 and endColumn 110 cover 100 columns, 10 to
    // 109.
    int32_t firstColumn;
    int32_t firstRow;
    int32_t endColumn;   // exclusive
    int32_t endRow;      // exclusive
    int32_t bayerPhase;  // 1..4
    int32_t reserved;
    double shiftX;
    double shiftY;
};
// With 8-byte pointers shiftX lands at 16 + 32 = 48 and shiftY at 56; dropping the reserved word
// would break this check.
static_assert(offsetof(DvcPiezoCalibrationRecord, width) == 2 * sizeof(void*) &&
                  offsetof(DvcPiezoCalibrationRecord, shiftX) == 2 * sizeof(void*) + 32 &&
                  offsetof(DvcPiezoCalibrationRecord, shiftY) == offsetof(DvcPiezoCalibrationRecord, shiftX) + 8,
              "DvcPiezoCalibrationRecord: pointers, eight words, two doubles");

// Result of one sensor-shift calibration step (no pointers: exact layout).
struct DvcPiezoStepResult {
    double deviationX;
    double deviationY;
    int32_t direction;
    int32_t positionsX[36];
    int32_t positionsY[36];
    // Fills bytes 308 to 311, so that the doubles after it start at 312, a multiple of 8.
    int32_t unused;
    double channelMeans[4];
};
// Each position array takes 36 * 4 = 144 bytes: 20 + 144 = 164, then 308, the unused word to 312,
// and four doubles to 344.
static_assert(offsetof(DvcPiezoStepResult, positionsX) == 20 && offsetof(DvcPiezoStepResult, positionsY) == 164 &&
                  offsetof(DvcPiezoStepResult, channelMeans) == 312 && sizeof(DvcPiezoStepResult) == 344,
              "DvcPiezoStepResult layout");

DVC_EXPORT int32_t DVC_CALL DVC_GetDataSizeOffline(int32_t width, int32_t height, int32_t bits, int32_t kind,
                                                   int32_t* size);

// No length is passed for a block, so its leading size word is the only bound these calls receive.
DVC_EXPORT int32_t DVC_CALL DVC_BlackShading2FromRawImages(DvcImage* a, DvcImage* b, void* block);
DVC_EXPORT int32_t DVC_CALL DVC_WhiteShading2FromRawImage(DvcImage* image, void* black, void* white);

// C linkage allows no overloads, so each longer form has its own name. The second bin pair sits
// before keepFactors, so an Ex3 argument list cannot simply be extended at its end.
DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingDataEx4(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t xBin2, int32_t yBin2,
                                                      int32_t keepFactors, int32_t bayerAveraging, void* black,
                                                      void* black2, void* white, int32_t target,
                                                      void* descriptor);
// The blocks and the descriptor are all void*, so the compiler accepts them in the wrong order.
DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingData(void* black, void* black2, void* white, int32_t target,
                                                   void* descriptor);
DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingDataEx(int32_t mode, void* black, void* black2, void* white,
                                                     int32_t target, void* descriptor);
DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingDataEx2(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, void* black, void* black2, void* white,
                                                      int32_t target, void* descriptor);
DVC_EXPORT int32_t DVC_CALL DVC_ComputeShadingDataEx3(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t keepFactors, void* black,
                                                      void* black2, void* white, int32_t target,
                                                      void* descriptor);

// Both dimensions come back through pointers, since the return value is taken by the status.
DVC_EXPORT int32_t DVC_CALL DVC_GetShadingDataSizeEx4(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t xBin2, int32_t yBin2, int32_t width,
                                                      int32_t height, int32_t even, int32_t reserved,
                                                      int32_t* outWidth, int32_t* outHeight);
DVC_EXPORT int32_t DVC_CALL DVC_GetShadingDataSize(int32_t mode, int32_t width, int32_t height, int32_t* outWidth,
                                                   int32_t* outHeight);
DVC_EXPORT int32_t DVC_CALL DVC_GetShadingDataSizeEx2(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t width, int32_t height,
                                                      int32_t* outWidth, int32_t* outHeight);
DVC_EXPORT int32_t DVC_CALL DVC_GetShadingDataSizeEx3(int32_t mode, int32_t binningKind, int32_t xBin,
                                                      int32_t yBin, int32_t width, int32_t height, int32_t even,
                                                      int32_t* outWidth, int32_t* outHeight);

// The setters take neither id nor handle, so a value cannot be tied to one camera.
DVC_EXPORT int32_t DVC_CALL DVC_SetAwbBitDepth(int32_t bits);
DVC_EXPORT int32_t DVC_CALL DVC_SetAwbMatrix(const double* matrix);
DVC_EXPORT int32_t DVC_CALL DVC_GetAwbLightCalibrationBright(DvcImage* image, double* means);
DVC_EXPORT int32_t DVC_CALL DVC_GetAwbLightCalibrationDark(DvcImage* image, double* means);
// Bright comes first; both parameters have the same type, so swapped arrays still compile.
DVC_EXPORT int32_t DVC_CALL DVC_SetAwbCalibrationValues(const double* bright, const double* dark);
// The white factors and quality reach the caller only through the callback, which also gets its
// own status; whatever context refers to must still be valid then.
DVC_EXPORT int32_t DVC_CALL DVC_GetAwbFromImage(DvcImage* image, DvcAwbResultCallback callback,
                                                uintptr_t context);
DVC_EXPORT int32_t DVC_CALL DVC_SetAwbBlackOffset(int32_t offset);

// DVC_Get_StandardXYZMatrix supplies matching count and whiteIndex values for a chart: type 1
// gives 24 and 3.
DVC_EXPORT int32_t DVC_CALL DVC_ComputeColorMatrix9(int32_t chartType, const double* referenceXyz,
                                                    const double* measuredRgb, int32_t count, int32_t whiteIndex,
                                                    int32_t primariesSet, double* matrix, double* statistics);
