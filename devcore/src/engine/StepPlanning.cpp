/*
 * Turns a caller's list of step codes into a list the engine can run, with a buffer for each stage
 * between steps. PlanSteps copies the caller's record, folds neighbouring steps together, gives
 * each remaining step a kind and refuses lists that cannot work; AssignStepBuffers then plans the
 * buffers from the kinds alone. In that plan, step k reads entry k - 1 and writes entry k, so
 * entry 0 is the input of the first step. Shorthand codes and a default raw step are handled by
 * separate functions that rewrite a list in place. CheckProcessingSteps and CompareProcessingSteps
 * only judge lists and change nothing in them.
 */
#include "engine/StepPlanning.h"

#include "image/ImageSteps.h"
#include "kernels/ColourMatrix.h"

#include <algorithm>
#include <cstring>

namespace devcore {

namespace {

bool IsRawOrLinearity(int32_t c) { return c == 1 || c == 2 || c == 3 || c == 4 || c == 28 || c == 29; }

void SetUnitFactors(double* f, int n) {
    for (int i = 0; i < n; ++i) f[i] = 1.0;
}

void DiagonalMatrix(const double f[3], double out[9]) {
    for (int i = 0; i < 9; ++i) out[i] = 0.0;
    out[0] = f[0];
    out[4] = f[1];
    out[8] = f[2];
}

// True when source and destination share one buffer, which restricts how raw steps can be laid
// out.
bool SingleBufferImages(const DvcImage& source, const DvcImage& destination) {
    return source.format == DVC_FORMAT_SINGLE_PLANE && destination.format == DVC_FORMAT_SINGLE_PLANE &&
           source.data != nullptr && source.data == destination.data;
}

// Entries `first` to `last` alternate between raw intermediates A and B;
// the buffer switches before an entry whose step had no action, so a
// step without action never reads and writes the same intermediate.
void AlternateRaw(const int32_t* kinds, int32_t first, int32_t last, int32_t* plan) {
    // Steps that do act may work in place and so keep the buffer. Raw, no action, raw gives A, B,
    // B.
    int32_t b = kBufRawA;
    for (int32_t k = first; k <= last; ++k) {
        if (kinds[k - 1] == kKindNoActionRaw) b = (b == kBufRawA) ? kBufRawB : kBufRawA;
        plan[k] = b;
    }
}

// Entries from `from` down to `to` go to the destination, stopping after
// the entry whose step has the kind `stopKind`.
void BackToDestination(const int32_t* kinds, int32_t from, int32_t to, int32_t stopKind, int32_t* plan) {
    // For raw, raw, no action, raw, entries 4 and 3 become the destination and the walk stops
    // there. The step without action then reads an intermediate and writes the destination, never
    // one buffer for both.
    for (int32_t k = from; k >= to; --k) {
        plan[k] = kBufDestination;
        // Entry 0 has no step that writes it, so there is no kind to look up.
        if (k >= 1 && kinds[k - 1] == stopKind) break;
    }
}

} // namespace

StepPlan::StepPlan() { PointAtOwnBlocks(); }

// Needed again after each copy into `record`, so that the two slots name the plan's own blocks,
// which PlanSteps may multiply into, and not the caller's.
void StepPlan::PointAtOwnBlocks() {
    record.stepData[kDataColourTransform] = &transform;
    record.stepData[kDataColourMatrix] = &matrix;
}

// A shorthand code must stand alone in the list. In mode 2, code 101 becomes 2, kStepDefects504,
// kStepInterpolation; in any other mode it starts with 1. Lists that start below the shorthand
// range pass unchanged.
int32_t ExpandShorthandSteps(int32_t steps[kMaxSteps], int32_t mode) {
    if (steps[0] < kStepShorthandFirst) return kPlanOk;
    if (steps[1] != 0) return kPlanRefused;
    const int32_t first = steps[0];
    const int32_t raw = (first == 100 || first == 101) ? (mode == 2 ? 2 : 1) : (mode == 2 ? 4 : 3);
    for (int i = 0; i < kMaxSteps; ++i) steps[i] = 0;
    // The list is already cleared here, so a code above the range leaves it empty.
    // InsertDefaultRawStep then puts its default step into it.
    if (first > kStepShorthandLast) return kPlanOk;
    steps[0] = raw;
    steps[1] = kStepDefects504;
    if (first == 101 || first == 103) steps[2] = kStepInterpolation;
    return kPlanOk;
}

// Expansion comes first, because an expanded shorthand already starts with a raw step and needs no
// other.
int32_t InsertDefaultRawStep(DvcProcessParams& record, int32_t mode) {
    if (ExpandShorthandSteps(record.steps, mode) != kPlanOk) return kPlanRefused;
    if (IsRawOrLinearity(record.steps[0])) return kPlanOk;
    // The list ends after the old 18th code, whatever followed.
    for (int i = kMaxSteps - 2; i >= 1; --i) record.steps[i] = record.steps[i - 1];
    record.steps[kMaxSteps - 1] = 0;
    // Unit factors let the inserted step satisfy the need for a raw step without scaling the
    // samples.
    record.steps[0] = (mode == 1) ? kStepRawFactorsTwoField : kStepRawFactors;
    SetUnitFactors(record.rawFactors, 4);
    return kPlanOk;
}

// Fills the entries after the raw steps, and the one after an interpolation if there is one. It
// counts on the raw steps coming first in the list, with the interpolation directly behind them.
int32_t AssignRawBuffers(const int32_t* kinds, int32_t rawCount, int32_t interpolationCount, bool sameBuffer,
                         int32_t* plan) {
    if (interpolationCount > 1) return kPlanNoBufferPlan;
    if (interpolationCount == 1) {
        // With an interpolation to follow, the raw steps stay in the intermediates, so a buffer
        // shared by source and destination needs no special care here.
        AlternateRaw(kinds, 1, rawCount, plan);
        plan[rawCount + 1] = kBufColourA;
        return kPlanOk;
    }
    if (rawCount < 1) return kPlanOk;
    if (sameBuffer) {
        // One raw step cannot run from the destination's own buffer into it.
        if (rawCount == 1) return kPlanNoBufferPlan;
        // The first step leaves the shared buffer for A and the second comes back to it; three raw
        // steps give A, destination, destination.
        plan[1] = kBufRawA;
        for (int32_t k = 2; k <= rawCount; ++k) plan[k] = kBufDestination;
        return kPlanOk;
    }
    AlternateRaw(kinds, 1, rawCount, plan);
    // Brings the end of the raw chain into the destination, while entries before the last step
    // without action keep their intermediates.
    BackToDestination(kinds, rawCount, 1, kKindNoActionRaw, plan);
    return kPlanOk;
}

// The plan is laid down in layers, later ones overwriting earlier: raw entries, colour entries,
// then the destination from the end backwards, then repairs for DIB output. Raw, interpolation,
// post ends as source, raw A, destination, destination, with the post step working in place.
// `plan` needs room for count + 1 entries.
int32_t AssignStepBuffers(const int32_t* kinds, int32_t count, bool sameBuffer, int32_t* plan) {
    if (count < 1 || count > kMaxSteps) return kPlanNoBufferPlan;
    int32_t c4 = 0, r = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = kinds[i];
        if (k == kKindInterpolation) ++c4;
        else if (k == kKindInPlaceMosaic || k == kKindRawTwoField || k == kKindRaw || k == kKindNoActionRaw) ++r;
    }
    plan[0] = kBufSource;
    plan[count] = kBufDestination;
    const int32_t raw = AssignRawBuffers(kinds, r, c4, sameBuffer, plan);
    if (raw != kPlanOk) return raw;
    const int32_t m = c4 + r;
    // Starts at 1 at the earliest so that entry 0 keeps naming the source.
    for (int32_t k = std::max(m, 1); k <= count; ++k) plan[k] = kBufColourA;
    // With neither raw step nor interpolation this reaches entry 0: the
    // runner then copies the source into the destination first.
    BackToDestination(kinds, count, m, kKindNoActionPost, plan);

    const int32_t last = kinds[count - 1];
    // A DIB destination cannot hold the source's samples: a lone DIB
    // conversion reads the source itself.
    if (last == kKindDibFromRaw || last == kKindDibFromPlanes) plan[0] = kBufSource;
    if (last == kKindDibFromRaw || last == kKindDibFromPlanes) {
        // Finds the last entry before the DIB step that is not the destination; entry 0 is the
        // source by now, so the search ends there at the latest. The entries after it get an
        // intermediate. Raw followed by DIB from raw thus changes from source, destination,
        // destination to source, raw A, destination.
        int32_t e = count - 1;
        while (e > 0 && plan[e] == kBufDestination) --e;
        int32_t fill;
        // Picks an intermediate other than the one in entry e, so that the step after it does not
        // read and write the same buffer.
        if (last == kKindDibFromRaw) fill = (plan[e] == kBufSource || plan[e] == kBufRawB) ? kBufRawA : kBufRawB;
        else fill = (plan[e] == kBufColourA) ? kBufColourB : kBufColourA;
        for (int32_t k = e + 1; k < count; ++k) plan[k] = fill;
    }
    return kPlanOk;
}

// Walks the caller's list once, with `i` on the caller's step and `j` on the next free place in
// the engine list. Steps that are folded away do not advance `j`, so the engine list never grows
// longer than the caller's. The caller's blocks stay unchanged, as products go into the plan's
// copies.
int32_t PlanSteps(const DvcImage& source, const DvcImage& destination, const LinearityDescriptor* linearity,
                  const DvcProcessParams& caller, StepPlan& plan) {
    // Work already done on the source counts as if its step had been met, so a source with
    // rawState set refuses a further raw step.
    int32_t rawCount = source.rawState != 0 ? 1 : 0;
    int32_t defectCount = source.defectsCorrected != 0 ? 1 : 0;
    int32_t interpCount = source.interpolated != 0 ? 1 : 0;
    int32_t rawMatrixCount = 0, linearityCount = 0;
    bool rawOrLinearityMet = false;
    const bool sameBuffer = SingleBufferImages(source, destination);
    const bool threePlanes = source.format == DVC_FORMAT_PLANES;
    const bool onePlane = source.format == DVC_FORMAT_SINGLE_PLANE;

    CopyProcessingRecord(&caller, &plan.record);
    plan.PointAtOwnBlocks();
    const auto* callerShading = static_cast<const ShadingDescriptor*>(caller.stepData[kDataShading]);
    // The descriptor is copied so that the engine works on the plan's shading and not on the
    // caller's.
    if (callerShading != nullptr) {
        plan.shading = *callerShading;
        plan.record.stepData[kDataShading] = &plan.shading;
    }
    const auto* callerTransform = static_cast<const ColourTransformBlock*>(caller.stepData[kDataColourTransform]);
    const auto* callerMatrix = static_cast<const ColourMatrixBlock*>(caller.stepData[kDataColourMatrix]);
    if (callerTransform != nullptr) plan.transform = *callerTransform;
    if (callerMatrix != nullptr) plan.matrix = *callerMatrix;
    SetUnitFactors(plan.record.furtherFactors, 3);
    plan.firstRawStep = kRawNone;
    plan.dibOutput = false;
    plan.eightBitOutput = false;
    plan.stepCount = 0;
    for (int32_t& k : plan.kinds) k = kKindNone;

    int32_t* out = plan.record.steps;
    int32_t* kinds = plan.kinds;
    int32_t j = 0;
    // Ends the engine list at `n` steps; the runner stops at the first 0.
    auto finish = [&](int32_t n) {
        plan.stepCount = n;
        for (int32_t p = n; p < kMaxSteps; ++p) out[p] = 0;
    };
    auto refuse = [&]() {
        finish(j);
        return int32_t(kPlanRefused);
    };

    bool ended = false;
    for (int32_t i = 0; i < kMaxSteps && !ended; ++i) {
        int32_t code = caller.steps[i];
        // Only the first code of this group may stay a two-field one; later ones turn into their
        // plain forms. The list 29, 2 is therefore read as 29, 1.
        if (IsRawOrLinearity(code)) {
            if (rawOrLinearityMet) {
                if (code == 2) code = 1;
                else if (code == 4) code = 3;
                else if (code == 29) code = 28;
            }
            rawOrLinearityMet = true;
        }
        out[j] = code;
        // This is the last step kept, not the last one read, so a whole run of foldable steps ends
        // up in the first of them.
        const int32_t before = j > 0 ? out[j - 1] : 0;
        const int32_t kindBefore = j > 0 ? kinds[j - 1] : kKindNone;
        int32_t kind = kKindNone;
        bool dropped = false;
        switch (code) {
        case 0:
        case kStepEndAlt:
            // An empty list still gets one raw step with unit factors; after any other step a zero
            // just ends the list.
            if (i == 0) {
                out[0] = kStepRawFactors;
                kinds[0] = kKindRaw;
                SetUnitFactors(plan.record.rawFactors, 4);
                j = 1;
            }
            ended = true;
            continue;
        case 1:
        case 2:
        case 3:
        case 4: {
            const bool shading = code >= 3;
            if (interpCount > 0 || rawCount > 0) return refuse();
            if (shading && callerShading == nullptr) return refuse();
            ++rawCount;
            plan.firstRawStep = shading ? kRawShadingType : kRawFactorsType;
            // A linearity step has set these factors to 1, so a raw step behind it must bring the
            // caller's back.
            if (!shading) std::memcpy(plan.record.rawFactors, caller.rawFactors, sizeof caller.rawFactors);
            if (before == kStepLinearity || before == kStepLinearityTwoField) {
                dropped = true;  // the Linearity stage applies it after its tables
                break;
            }
            kind = (code == 2 || code == 4) ? kKindRawTwoField : kKindRaw;
            break;
        }
        case 5:
        case 6:
            if (caller.stepData[kDataDefects] == nullptr || interpCount > 0 || defectCount > 0) return refuse();
            ++defectCount;
            kind = kKindInPlaceMosaic;
            break;
        case 7:
        case 8:
        case 30:
        case 31:
        case 44:
        case 45:
            if (interpCount > 0) return refuse();
            ++interpCount;
            kind = kKindInterpolation;
            break;
        case kStepWhiteCorrection: {
            const double* f = caller.furtherFactors;
            // Both steps use the same caller factors, so a factor of 1.5 listed twice becomes
            // 2.25.
            if (before == kStepWhiteCorrection) {
                for (int c = 0; c < 3; ++c) plan.record.furtherFactors[c] *= f[c];
                dropped = true;
                break;
            }
            std::memcpy(plan.record.furtherFactors, f, sizeof caller.furtherFactors);
            // Written as a diagonal matrix, the factors can be multiplied into a transform or
            // matrix step just before them, which saves a pass over the image.
            double diag[9];
            DiagonalMatrix(f, diag);
            if (before == kStepColourTransform) {
                MultiplyMatrixModel(plan.transform.model, diag, plan.transform.model);
                dropped = true;
            } else if (before == kStepColourMatrix) {
                MultiplyMatrix3x3(diag, plan.matrix.m, plan.matrix.m);
                dropped = true;
            } else {
                kind = kKindPost;
            }
            break;
        }
        case 11:
            if (caller.stepData[kDataStep11] == nullptr) return refuse();
            kind = kKindPost;
            break;
        case 12:
            if (caller.stepData[kDataStep12] == nullptr) return refuse();
            kind = kKindPost;
            break;
        case 13:
            kind = kKindPost;
            break;
        case kStepColourTransform:
            if (callerTransform == nullptr) return refuse();
            kind = kKindPost;
            break;
        case kStepColourMatrix:
            // Codes 32 and 33 use the same matrix block on the mosaic, so a list that has one of
            // them may not apply it again here.
            if (callerMatrix == nullptr || rawMatrixCount > 0) return refuse();
            if (before == kStepColourTransform) {
                MultiplyMatrixModel(plan.transform.model, callerMatrix->m, plan.transform.model);
                dropped = true;
            } else if (before == kStepColourMatrix) {
                MultiplyMatrix3x3(callerMatrix->m, plan.matrix.m, plan.matrix.m);
                dropped = true;
            } else {
                kind = kKindPost;
            }
            break;
        case 28:
        case 29:
            if (linearity == nullptr || linearity->tableKind == 0 || linearity->entries == 0 ||
                linearity->tables == nullptr)
                return refuse();
            plan.linearity = *linearity;
            // Unit factors hold unless a raw step follows; that one is dropped as a step, but
            // leaves its factors and its type in the plan for the linearity stage.
            SetUnitFactors(plan.record.rawFactors, 4);
            plan.firstRawStep = kRawNone;
            ++linearityCount;
            kind = code == 29 ? kKindRawTwoField : kKindRaw;
            break;
        case 32:
        case 33:
            if (callerMatrix == nullptr || interpCount > 0) return refuse();
            ++rawMatrixCount;
            kind = kKindInPlaceMosaic;
            break;
        case kStepDibOutput:
            plan.dibOutput = true;
            // The variant depends on what the samples are at this point: the source's format for a
            // first step, else the kind of the step before. Kinds below kKindInterpolation still
            // have a mosaic. After a white correction or a matrix, both steps become one combined
            // DIB step. Whatever fits none of these keeps no kind and is refused below.
            if (j == 0) {
                if (threePlanes) out[0] = kStepDibFromPlanes, kind = kKindDibFromPlanes;
                else if (onePlane) out[0] = kStepDibFromRaw, kind = kKindDibFromRaw;
            } else if (kindBefore < kKindInterpolation) {
                out[j] = kStepDibFromRaw;
                kind = kKindDibFromRaw;
            } else if (kindBefore == kKindInterpolation) {
                out[j] = kStepDibFromPlanes;
                kind = kKindDibFromPlanes;
            } else if (before == kStepWhiteCorrection || before == kStepColourMatrix) {
                out[j - 1] = before == kStepWhiteCorrection ? kStepDibWhite : kStepDibMatrix;
                kinds[j - 1] = kKindDibFromPlanes;
                dropped = true;
            }
            break;
        case kStepEightBit:
            plan.eightBitOutput = true;
            if (j == 0) {
                if (threePlanes) out[0] = kStepEightBitPlanes, kind = kKindNoActionPost;
                else if (onePlane) out[0] = kStepEightBitPlane, kind = kKindRawTwoField;
            } else if (kindBefore == kKindInterpolation || kindBefore == kKindPost || kindBefore == kKindNoActionPost) {
                out[j] = kStepEightBitPlanes;
                kind = kKindNoActionPost;
            } else if (kindBefore < kKindInterpolation) {
                out[j] = kStepEightBitPlane;
                kind = kKindRawTwoField;
            }
            break;
        default:
            if (code >= 35 && code <= 40) kind = kKindNoActionRaw;
            else if (code >= 41 && code <= 43) kind = kKindNoActionPost;
            break;
        }
        if (dropped) {
            // Wipes the code stored above; `j` stays, so the next step takes this place.
            out[j] = 0;
            continue;
        }
        // A step without a kind has no place in the buffer plan.
        if (kind == kKindNone) return refuse();
        kinds[j] = kind;
        ++j;
    }
    finish(j);
    if (j == 0) return kPlanRefused;
    // A source that already has separate planes can neither take mosaic steps nor be interpolated.
    if (threePlanes && kinds[0] < kKindPost) return kPlanRefused;
    if (linearityCount > 1) return kPlanRefused;
    // Any failure in the buffer plan is reported as a refusal, so callers see only two results.
    if (AssignStepBuffers(kinds, j, sameBuffer, plan.buffers) != kPlanOk) return kPlanRefused;
    return kPlanOk;
}

// Collects every problem as a bit and does not stop at the first. `counts` is filled even when
// bits are set. With checkData false the data pointers play no part in the result.
int32_t CheckProcessingSteps(const DvcProcessParams& record, StepCounts& counts, bool checkData) {
    int32_t bits = 0;
    int32_t raw = 0, defects = 0, interp = 0, post = 0, rawMatrix = 0, dib = 0, g35 = 0, g38 = 0, g41 = 0;
    int32_t eightBitRaw = 0, eightBitPost = 0;
    int32_t n = 0;
    while (n < kMaxSteps && record.steps[n] != 0) ++n;
    const auto* shading = static_cast<const ShadingDescriptor*>(record.stepData[kDataShading]);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = record.steps[i];
        // Steps on the mosaic have to come before the interpolation, the post steps and the codes
        // 35 to 40.
        const bool lateForRaw = interp > 0 || post > 0 || g35 > 0 || g38 > 0;
        if (c >= 1 && c <= 4) {
            if (lateForRaw) bits |= kCheckOrder;
            ++raw;
            if (checkData && c >= 3 &&
                (shading == nullptr || (shading->gainMap == nullptr && shading->offsetMap == nullptr)))
                bits |= kCheckMissingData;
        } else if (c >= 100 && c <= 103) {
            raw = 2;
            if (c == 101 || c == 103) interp = 1;
        } else if (c == 5 || c == 6) {
            if (lateForRaw) bits |= kCheckOrder;
            ++defects;
            if (checkData && record.stepData[kDataDefects] == nullptr) bits |= kCheckMissingData;
        } else if (IsInterpolationCode(c)) {
            if (post > 0) bits |= kCheckOrder;
            ++interp;
        } else if (c >= 10 && c <= 15) {
            ++post;
            if (checkData) {
                const bool missing = (c == 11 && record.stepData[kDataStep11] == nullptr) ||
                                     (c == 12 && record.stepData[kDataStep12] == nullptr) ||
                                     (c == 13 && record.step13Data == nullptr) ||
                                     (c == 14 && record.stepData[kDataColourTransform] == nullptr) ||
                                     (c == 15 && (record.stepData[kDataColourMatrix] == nullptr || rawMatrix > 0));
                if (missing) bits |= kCheckMissingData;
            }
        } else if (c == 32 || c == 33) {
            if (interp > 0 || post > 0) bits |= kCheckOrder;
            ++rawMatrix;
            if (checkData && record.stepData[kDataColourMatrix] == nullptr) bits |= kCheckMissingData;
        } else if (c == kStepDibOutput) {
            ++dib;
            if (i != n - 1) bits |= kCheckDibNotLast;
        } else if (c >= 35 && c <= 37) {
            if (interp > 0 || post > 0 || g38 > 0) bits |= kCheckOrder;
            ++g35;
        } else if (c >= 38 && c <= 40) {
            if (interp > 0 || post > 0 || g35 > 0) bits |= kCheckOrder;
            ++g38;
        } else if (c >= 41 && c <= 43) {
            // Once raw or defect steps have run, these codes need an interpolation first; without
            // such steps the source may have planes already.
            if ((raw + defects > 0 && interp == 0) || post > 0) bits |= kCheckOrder;
            ++g41;
        } else if (c == kStepEightBit) {
            // Counted apart from `raw` and `post`, so that this step does not trip their order
            // checks; it joins the totals only at the end.
            if (interp > 1) bits |= kCheckOrder;
            if (interp > 0) ++eightBitPost;
            else ++eightBitRaw;
        }
    }
    // Each of these groups may occur once at most, whereas post steps may repeat.
    if (interp > 1 || raw > 1 || defects > 1 || rawMatrix > 1 || g35 > 1 || g38 > 1 || g41 > 1) bits |= kCheckOrder;
    counts.raw = raw + defects + eightBitRaw;
    counts.interpolation = interp;
    counts.post = post + eightBitPost;
    counts.dib = dib;
    return bits;
}

// Lists can only be compared when both pass the full check, data included. Each is then sorted by
// whether it contains an interpolation or a post step: one ending in raw output against one with
// an interpolation sets kCompareOutputKind. The DIB step does not affect that and is compared by
// its own bit.
int32_t CompareProcessingSteps(const DvcProcessParams& a, const DvcProcessParams& b) {
    StepCounts ca, cb;
    if (CheckProcessingSteps(a, ca, true) != 0 || CheckProcessingSteps(b, cb, true) != 0) return kCompareBadList;
    const int32_t kindA = (ca.interpolation > 0 || ca.post > 0) ? 3 : 1;
    const int32_t kindB = (cb.interpolation > 0 || cb.post > 0) ? 3 : 1;
    int32_t bits = 0;
    if (kindA != kindB) bits |= kCompareOutputKind;
    if (ca.dib != cb.dib) bits |= kCompareDibCount;
    return bits;
}

} // namespace devcore
