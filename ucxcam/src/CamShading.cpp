// The black and white shading references of the 1394 cameras.
#include "CamShading.h"

#include "AcquisitionModes.h"
#include "CameraTypes.h"
#include "TKTimer.h"

#include <devcore/DvcReports.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ucx {
namespace {

// Takes the black and white references through the control core and turns them into the correction
// maps an acquisition is processed with. A reference run gets a fresh block with its byte capacity
// in the first word, and the filled block then replaces black_ or white_. A white run needs a
// black block, because the control core is given it as input. PrepareShadingData later has
// whiteBuffer_ and blackBuffer_ computed from the blocks and points step data 0 of the processing
// record at record_, so these must stay in place while that acquisition runs.
constexpr int32_t kKindWhite = 0;
constexpr int32_t kKindBlack = 1;
constexpr int32_t kDvcAborted = 29;
constexpr int32_t kDvcBlackTooBright = 30;
constexpr int32_t kDvcWhiteTooDark = 31;
constexpr int32_t kDvcWhiteTooBright = 32;

} // namespace

// A missing core ends the test before the call and a nonzero answer counts as failure, so size may
// be used only after true.
bool CamShading::DataSize(int32_t kind, int32_t* size) const {
    const ControlCore* core = port_.link.core();
    return core && core->GetDataSize(port_.link.lo(), port_.link.hi(), kind, size) == 0;
}

// A block already there is left as it is, first word included. The reference runs therefore pass
// an empty vector, while restoring a saved block reuses the present one.
int32_t CamShading::Allocate(std::vector<uint32_t>& block, int32_t kind) {
    if (!block.empty()) return UCX_OK;
    int32_t size = 0;
    if (!DataSize(kind, &size) || size < 4) return UCX_ERR_PARAMETER;
    try {
        // Rounds up to whole 32-bit words: a size of 10 gives 3 words, or 12 bytes, while the
        // first word still says 10. Sizes below 4 are refused above because the length word itself
        // would not fit.
        block.assign((size_t(size) + 3) / 4, 0);
    } catch (const std::bad_alloc&) {
        return UCX_ERR_NO_MEMORY;
    }
    block[0] = uint32_t(size);
    return UCX_OK;
}

// Describes a single run in mode 0 that averages one frame. The record points at the owner's
// defect list without copying it, so the list must stay valid until the run is over.
void CamShading::BuildRecord(DvcShadingParams& record, int32_t exposureWord, bool) {
    record = DvcShadingParams{};
    const FeatureRows rows = TraitsOf(port_.link.type()).featureRows;
    const int32_t row = rows == FeatureRows::kByTrigger ? 0 : 1;
    const int32_t noConditions[3] = {0, 0, 0};
    if (rows != FeatureRows::kNone) port_.features.ApplyFeatures(port_.variant, row, 0, 0, noConditions);
    DvcAcquisParams& acq = record.acquisition;
    acq.modeCode = 0;
    acq.runKind = DVC_RUN_SINGLE;
    acq.features = port_.features.Descriptor(port_.features.rows() >= 2 ? 1 : -1);
    acq.exposureTicks = exposureWord;
    for (int32_t& f : acq.modeParam) f = 1;
    acq.optionFlag = 1;
    const DefectListRecord& defects = port_.defects;
    const bool listed = defects.lengthBytes != 0 && defects.words != nullptr;
    // An empty list is not handed on (the control core would correct with
    // nothing).
    record.defectList = listed ? const_cast<DefectListRecord*>(&defects) : nullptr;
    record.averageFrames = 1;
}

// Expects a control core, which both callers check first. The progress procedure is optional, and
// its start and end are paired around the run.
int32_t CamShading::Acquire(bool white, uint32_t expectedMs, UcxPercentProc procedure, uintptr_t user,
                                       DvcShadingParams& record, std::vector<uint32_t>& target) {
    const ControlCore& core = *port_.link.core();
    if (procedure) port_.progressStarts(procedure, user, expectedMs);
    port_.runStarts();
    const int32_t r = white
                          ? core.AcquireWhiteShading2(port_.link.lo(), port_.link.hi(), &record, black_.data(), target.data())
                          : core.AcquireBlackShading2(port_.link.lo(), port_.link.hi(), &record, 1, target.data());
    if (procedure) port_.progressEnds();
    // A reference in force stays when the new run fails; the first run's
    // block is kept whatever its answer.
    std::vector<uint32_t>& kept = white ? white_ : black_;
    if (r == 0 || kept.empty()) kept.swap(target);
    switch (r) {
    case 0: return UCX_OK;
    case kDvcAborted: return UCX_ERR_ABORTED;
    // An answer that belongs to the other kind of run becomes a parameter error: a black reference
    // reported too bright during a white run gives UCX_ERR_PARAMETER.
    case kDvcBlackTooBright: return white ? UCX_ERR_PARAMETER : UCX_ERR_BLACKREF_TOO_BRIGHT;
    case kDvcWhiteTooDark: return white ? UCX_ERR_WHITEREF_TOO_DARK : UCX_ERR_PARAMETER;
    case kDvcWhiteTooBright: return white ? UCX_ERR_WHITEREF_TOO_BRIGHT : UCX_ERR_PARAMETER;
    default: return UCX_ERR_PARAMETER;
    }
}

// The exposure comes from the camera type's traits, not from the client, and is converted for mode
// 0 and speed 0, the mode BuildRecord sets.
int32_t CamShading::GetBlackRef(UcxPercentProc procedure, uintptr_t user) {
    if (!port_.link.opened() || !port_.link.core()) return UCX_ERR_NO_CAMERA;
    const CameraTypeTraits& traits = TraitsOf(port_.link.type());
    const uint32_t us = traits.blackRefMicroSeconds;
    const uint32_t expected = traits.blackRefExpectedMs;
    const int32_t ticks = port_.microSecondsToTicks(int32_t(us), 0, 0);
    std::vector<uint32_t> fresh;
    const int32_t r = Allocate(fresh, kKindBlack);
    if (r != UCX_OK) return r;
    DvcShadingParams record;
    BuildRecord(record, ticks, false);
    return Acquire(false, expected, procedure, user, record, fresh);
}

// Asks the control core and not the stored block, so the length is available before a reference
// exists.
int32_t CamShading::GetBlackRefLength(uint32_t* length) {
    if (!length) return UCX_ERR_PARAMETER;
    int32_t size = 0;
    if (!DataSize(kKindBlack, &size) || size < 0) return UCX_ERR_PARAMETER;
    *length = uint32_t(size);
    return UCX_OK;
}

// Writes black_[0] bytes, so the buffer must have room for that many. The length travels as the
// first word, where RestoreBlackRef looks for it.
int32_t CamShading::SaveBlackRef(void* buffer) {
    if (!buffer || black_.empty()) return UCX_ERR_PARAMETER;
    std::memcpy(buffer, black_.data(), black_[0]);
    return UCX_OK;
}

int32_t CamShading::RestoreBlackRef(const void* buffer) {
    if (!buffer) return UCX_ERR_PARAMETER;
    const int32_t r = Allocate(black_, kKindBlack);
    if (r != UCX_OK) return r;
    // The block keeps the control core's length: a saved block of another
    // length is refused rather than copied past either end.
    uint32_t length = 0;
    std::memcpy(&length, buffer, sizeof length);
    if (length != black_[0]) return UCX_ERR_PARAMETER;
    std::memcpy(black_.data(), buffer, length);
    return UCX_OK;
}

// The black block is tested first, so its absence is what a client hears of even when the camera
// is closed.
int32_t CamShading::GetWhiteRef(int32_t ticks, UcxPercentProc procedure, uintptr_t user) {
    if (black_.empty()) return UCX_ERR_NO_BLACKREF_FOR_WHITE;
    if (!port_.link.opened() || !port_.link.core()) return UCX_ERR_NO_CAMERA;
    // The client's ticks are held between 0 and maxTicks[0]; -5, for example, becomes 0.
    uint32_t exposure = uint32_t(std::max(0, ticks));
    exposure = std::min(exposure, port_.maxTicks[0]);
    {
        // An exposure time requested in microseconds overrides the ticks passed in. The state is
        // set to mode 0 and speed 0 before CurrentTicks is asked, so that the ticks suit the
        // reference run. The lock is released before the run starts.
        TKCriticalSectionAutoBlock hold(&port_.exposureLock);
        ExposureTimeState& state = port_.exposure;
        if (state.requestedMicroSeconds != kNoExposure) {
            state.globalMode = ToGlobalAcquisitionMode(port_.link.type(), 0);
            state.speed = 0;
            exposure = state.CurrentTicks();
        }
    }
    std::vector<uint32_t> fresh;
    const int32_t r = Allocate(fresh, kKindWhite);
    if (r != UCX_OK) return r;
    DvcShadingParams record;
    BuildRecord(record, int32_t(exposure), true);
    // The estimate is used only for the progress procedure: 500 ms becomes 1000 ms for an old
    // sensor, while the exposure stays the same.
    uint32_t expected = uint32_t(std::max(0, port_.ticksToMSec(int32_t(exposure), 0, 0)));
    if (TraitsOf(port_.link.type()).oldSensor) expected *= 2;
    return Acquire(true, expected, procedure, user, record, fresh);
}

int32_t CamShading::GetWhiteRefLength(uint32_t* length) {
    if (!length) return UCX_ERR_PARAMETER;
    int32_t size = 0;
    if (!DataSize(kKindWhite, &size) || size < 0) return UCX_ERR_PARAMETER;
    *length = uint32_t(size);
    return UCX_OK;
}

int32_t CamShading::GetWhiteTable(void* buffer) {
    if (!buffer || white_.empty()) return UCX_ERR_PARAMETER;
    // The control core writes the block's own size into its first word; it
    // never reads past the block.
    std::memcpy(buffer, white_.data(), std::min<size_t>(white_[0], white_.size() * sizeof(uint32_t)));
    return UCX_OK;
}

int32_t CamShading::SetWhiteTable(const void* buffer) {
    if (!buffer) return UCX_ERR_PARAMETER;
    const int32_t r = Allocate(white_, kKindWhite);
    if (r != UCX_OK) return r;
    // A white block taken by the control core carries its own size, which
    // may be below the data size the block is allocated with: any size that
    // fits the block is taken, a larger one is refused rather than copied
    // past its end.
    uint32_t length = 0;
    std::memcpy(&length, buffer, sizeof length);
    if (length < sizeof length || length > white_.size() * sizeof(uint32_t)) return UCX_ERR_PARAMETER;
    std::memcpy(white_.data(), buffer, length);
    return UCX_OK;
}

// Leaves process untouched when no reference is requested, the mode has no shading support, there
// is no core, or the control core gives no size. After that, process either gets record_ as step
// data 0 or loses that pointer together with the black step.
void CamShading::PrepareShadingData(bool black, bool white, bool whiteBalance, int32_t exposureWord,
                                                int32_t modeCode, int32_t mode, bool infoOnly,
                                                const double quadruple[4], DvcProcessParams& process) {
    if ((!black && !white) || !port_.shadingSupport(mode) || !port_.link.core()) return;
    const ControlCore& core = *port_.link.core();
    const CameraTypeTraits& traits = TraitsOf(port_.link.type());
    const int32_t g = ToGlobalAcquisitionMode(port_.link.type(), mode);
    const int32_t kind = BinningKindOf(g);
    int32_t f[4];
    BinningFactorsOf(g, f);
    int32_t width = int32_t(port_.summary.SensorX), height = int32_t(port_.summary.SensorY);
    if (traits.sensorWords) {
        width = port_.sensorWords[0];
        height = port_.sensorWords[1];
    }
    const int32_t oldSensor = traits.oldSensor ? 1 : 0;
    const int32_t idFlag = g == 40 || g == 41 ? 1 : 0;
    int32_t w = 0, h = 0;
    if (core.GetShadingDataSizeEx4(modeCode, kind, f[0], f[1], f[2], f[3], width, height, oldSensor, idFlag, &w,
                                   &h) != 0)
        return;
    record_.width = w;
    record_.height = h;
    record_.bitDepth = int32_t(port_.summary.BitDepth);
    record_.word4 = 4;
    // Only the size fields have been rewritten here; the map pointers and factors stay as the last
    // full call left them.
    if (infoOnly) {
        process.stepData[0] = &record_;
        return;
    }
    // The step list ends at its first 0, and 3 is the black correction. The later steps move up
    // one place, so 1, 3, 5, 0 becomes 1, 5, 0; a 0 left in the gap would cut off the steps behind
    // it.
    auto dropBlackStep = [&] {
        process.stepData[0] = nullptr;
        for (int i = 0; i < 20 && process.steps[i] != 0; ++i) {
            if (process.steps[i] != 3) continue;
            for (int j = i; j < 19; ++j) process.steps[j] = process.steps[j + 1];
            process.steps[19] = 0;
            break;
        }
    };
    const size_t samples = size_t(std::max(0, w)) * size_t(std::max(0, h));
    // A requested reference whose block is missing has nothing to correct
    // with.
    if ((black && black_.empty()) || (white && white_.empty()) || samples == 0) {
        dropBlackStep();
        return;
    }
    try {
        // The white buffer is sized even for a black-only request, because gainMap points at it in
        // either case. Resizing can move the data, so the record takes its pointers afterwards.
        whiteBuffer_.resize(samples);
        if (black) blackBuffer_.resize(samples);
    } catch (const std::bad_alloc&) {
        dropBlackStep();
        return;
    }
    record_.gainMap = whiteBuffer_.data();
    record_.offsetMap = black ? blackBuffer_.data() : nullptr;
    record_.whiteBalance = whiteBalance ? 1 : 0;
    const bool unity = traits.unityShadingBinned && (mode == 5 || mode == 6);
    for (int i = 0; i < 4; ++i) record_.factors[i] = unity ? 1.0 : quadruple[i];
    record_.referenceMode = black && white ? 2 : (black ? 4 : 0);
    if (core.ComputeShadingDataEx4(modeCode, kind, f[0], f[1], f[2], f[3], oldSensor, idFlag,
                                   black ? black_.data() : nullptr, nullptr, white ? white_.data() : nullptr,
                                   exposureWord, &record_) != 0) {
        dropBlackStep();
        return;
    }
    process.stepData[0] = &record_;
}

// Swapping with an empty vector gives the memory back, which clearing alone would not do. A value
// of 6 releases both references.
void CamShading::Free(uint32_t parts) {
    if (parts & 2u) {
        std::vector<uint32_t>().swap(black_);
        std::vector<uint16_t>().swap(blackBuffer_);
    }
    if (parts & 4u) {
        std::vector<uint32_t>().swap(white_);
        std::vector<uint16_t>().swap(whiteBuffer_);
    }
}

} // namespace ucx
