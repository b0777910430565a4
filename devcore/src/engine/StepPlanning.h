#pragma once
// Planning of a processing step list: checked, fused and laid out onto at
// most four intermediates once per list, so the per-frame path neither
// validates nor allocates.
#include "steps/StepCodes.h"

#include <devcore/DvcRecords.h>

namespace devcore {

// Results of planning and of the list edits.
enum PlanResult : int32_t { kPlanOk = 0, kPlanNoBufferPlan = 1, kPlanRefused = 2 };

// Bits of CheckProcessingSteps and CompareProcessingSteps.
enum StepCheckBits : int32_t {
    kCheckOrder = 1,      // order or repetition broken
    kCheckMissingData = 2,
    kCheckDibNotLast = 4,
};
enum StepCompareBits : int32_t {
    kCompareBadList = 1,
    kCompareOutputKind = 2,
    kCompareDibCount = 4,
};

// What planning leaves for the runner. Owned by one engine; the record's
// colour-transform and colour-matrix pointers always designate this plan's
// own blocks, and its shading pointer this plan's descriptor copy.
struct StepPlan {
    DvcProcessParams record{};
    ColourTransformBlock transform{};
    ColourMatrixBlock matrix{};
    ShadingDescriptor shading{};
    LinearityDescriptor linearity{};
    int32_t firstRawStep = kRawNone;
    bool dibOutput = false;
    bool eightBitOutput = false;
    int32_t kinds[kMaxSteps] = {};
    int32_t buffers[kPlanEntries] = {};  // entry k: the output of step k - 1
    int32_t stepCount = 0;

    StepPlan();
    StepPlan(const StepPlan&) = delete;
    StepPlan& operator=(const StepPlan&) = delete;
    void PointAtOwnBlocks();
};

// Expands the shorthand codes 100 to 103 in place; 2 for a malformed list.
int32_t ExpandShorthandSteps(int32_t steps[kMaxSteps], int32_t mode);
// Shorthand expansion, then a raw-factor step in front of a list that does
// not start with a raw or linearity step. `mode` is the camera's number of
// extra frames per image. 0, or 2 for a malformed shorthand.
int32_t InsertDefaultRawStep(DvcProcessParams& record, int32_t mode);

// Plans the caller's list for one source and destination. 0, or 2 for a
// broken rule (the plan then holds the list as far as it was written).
int32_t PlanSteps(const DvcImage& source, const DvcImage& destination, const LinearityDescriptor* linearity,
                  const DvcProcessParams& caller, StepPlan& plan);

// 0, or 1 when no plan exists. Never writes beyond entry `count`.
int32_t AssignStepBuffers(const int32_t* kinds, int32_t count, bool sameBuffer, int32_t* plan);
int32_t AssignRawBuffers(const int32_t* kinds, int32_t rawCount, int32_t interpolationCount, bool sameBuffer,
                         int32_t* plan);

struct StepCounts {
    int32_t raw = 0;            // raw steps plus defect corrections
    int32_t interpolation = 0;
    int32_t post = 0;
    int32_t dib = 0;            // code 34
};
// 0 for a good list, else a set of StepCheckBits.
int32_t CheckProcessingSteps(const DvcProcessParams& record, StepCounts& counts, bool checkData);
// 0 when `b` may replace `a` while an acquisition runs, else StepCompareBits.
int32_t CompareProcessingSteps(const DvcProcessParams& a, const DvcProcessParams& b);

} // namespace devcore
