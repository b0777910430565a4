#pragma once
// Processing step codes, the kinds planning gives them, the buffers of the
// buffer plan, and the step data records the engine reads. The services
// (raw intake, defect lists, scan assembly) speak the same vocabulary, so it
// lives below both and includes nothing of DevCore.
#include <cstddef>
#include <cstdint>

namespace devcore {

enum StepCode : int32_t {
    kStepEnd = 0,
    kStepRawFactors = 1,
    kStepRawFactorsTwoField = 2,
    kStepShading = 3,
    kStepShadingTwoField = 4,
    kStepDefects504 = 5,
    kStepDefects509 = 6,
    kStepInterpolation = 7,
    kStepInterpolation8 = 8,
    kStepWhiteCorrection = 10,
    kStepPost11 = 11,
    kStepPost12 = 12,
    kStepPost13 = 13,
    kStepColourTransform = 14,
    kStepColourMatrix = 15,
    kStepLinearity = 28,
    kStepLinearityTwoField = 29,
    kStepInterpolation30 = 30,
    kStepInterpolation31 = 31,
    kStepRawMatrix32 = 32,
    kStepRawMatrix33 = 33,
    kStepDibOutput = 34,
    kStepInterpolation44 = 44,
    kStepInterpolation45 = 45,
    kStepEndAlt = 46,
    kStepEightBit = 49,
    kStepShorthandFirst = 100,
    kStepShorthandLast = 103,
    // Engine-internal: planning writes them, callers never pass them.
    kStepDibFromRaw = 512,
    kStepDibFromPlanes = 513,
    kStepDibWhite = 514,
    kStepDibMatrix = 515,
    kStepEightBitPlane = 516,
    kStepEightBitPlanes = 517,
};

// Kinds drive the buffer plan: where a step reads and writes.
enum StepKind : int32_t {
    kKindNone = 0,
    kKindInPlaceMosaic = 1,
    kKindRawTwoField = 2,
    kKindRaw = 3,
    kKindInterpolation = 4,
    kKindPost = 5,
    kKindDibFromRaw = 6,
    kKindDibFromPlanes = 7,
    kKindNoActionRaw = 8,
    kKindNoActionPost = 9,
};

// Buffer numbers of the plan.
enum PlanBuffer : int32_t {
    kBufSource = 1,
    kBufDestination = 2,
    kBufRawA = 3,
    kBufRawB = 4,
    kBufColourA = 5,
    kBufColourB = 6,
};

// First raw step type: what the Linearity stage applies after its tables.
enum RawStepType : int32_t { kRawNone = 0, kRawFactorsType = 1, kRawShadingType = 2 };

constexpr int kMaxSteps = 20;
constexpr int kPlanEntries = kMaxSteps + 1;

// Which step data pointer of the processing record serves which step.
enum StepDataSlot { kDataShading = 0, kDataDefects = 1, kDataColourTransform = 2, kDataColourMatrix = 3,
                    kDataStep11 = 4, kDataStep12 = 5 };

inline bool IsInterpolationCode(int32_t c) {
    return c == 7 || c == 8 || c == 30 || c == 31 || c == 44 || c == 45;
}

// Shading descriptor: the caller owns it and both maps; the engine keeps a
// copy per planned list. The two map pointers are pointer-width, so every
// later field moves by eight bytes against the 32-bit layout.
struct ShadingDescriptor {
    const uint16_t* gainMap;  // 4.12 fixed point, null: none
    const int16_t* offsetMap; // null: none
    int32_t reserved8;
    int32_t mapWidth;         // row stride of both maps in samples
    int32_t mapHeight;
    int32_t reserved20;
    int32_t targetExposure;   // 0 after a failed computation
    int32_t factorMark;       // non-zero: the channel factors below are set
    double channelFactors[4];
    int32_t shadingMode;      // 0 gain only, 1 and 2 both maps, 3 and 4 offset only
    uint8_t reserved68[516];
};
static_assert(offsetof(ShadingDescriptor, mapWidth) == 20 && offsetof(ShadingDescriptor, targetExposure) == 32 &&
                  offsetof(ShadingDescriptor, channelFactors) == 40 &&
                  offsetof(ShadingDescriptor, shadingMode) == 72 && sizeof(ShadingDescriptor) == 592,
              "ShadingDescriptor: the 584-byte layout with two pointer-width map pointers");

// Step 14's data: the int 18, then the 3x3 linear and 3x3 cross terms.
struct ColourTransformBlock {
    int32_t count;
    int32_t pad;
    double model[18];
};
static_assert(sizeof(ColourTransformBlock) == 152 && offsetof(ColourTransformBlock, model) == 8,
              "ColourTransformBlock is 152 bytes");

struct ColourMatrixBlock {
    double m[9];
};
static_assert(sizeof(ColourMatrixBlock) == 72, "ColourMatrixBlock is 72 bytes");

// Tables of the linearity steps 28 and 29.
struct LinearityDescriptor {
    int32_t tableKind;     // 4: one table per Bayer position, else one for all
    int32_t entries;       // per table
    const double* tables;
};

// Data of the defect steps 5 and 6.
struct DefectListDescriptor {
    int32_t lengthBytes;
    uint16_t* words;       // the defect map's word buffer
};

} // namespace devcore
