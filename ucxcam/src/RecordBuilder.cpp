/*
 * Translates run kinds and global mode numbers into mode codes, binning factors and the ordered
 * list of processing steps. The lookups keep no state and answer unknown numbers with a default.
 * WriteStepList combines the mode with the correction switches and writes its codes, and in some
 * cases factors, straight into the process record.
 */
#include "RecordBuilder.h"

#include "CameraTypes.h"
#include "devcore/DvcReports.h"

#include <initializer_list>

namespace ucx {
namespace {

bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
bool OneOf(int32_t v, std::initializer_list<int32_t> values) {
    for (int32_t x : values)
        if (v == x) return true;
    return false;
}

// Holds the list to 19 codes, so at least the last of the 20 entries is 0. Call end on every path:
// it overwrites what an earlier list left behind the new codes.
class StepWriter {
public:
    explicit StepWriter(DvcProcessParams& p) : p_(p) {}
    void add(int32_t code) {
        if (n_ < 19) p_.steps[n_++] = code;
    }
    void end() {
        for (int i = n_; i < 20; ++i) p_.steps[i] = 0;
    }

private:
    DvcProcessParams& p_;
    int n_ = 0;
};

} // namespace

// An unknown runas is treated like a single run.
AcquisitionKind KindOfRunas(int32_t runas) {
    switch (runas) {
    case UCX_RUNAS_LIVE: return {3, AcquisitionState::kLive, DVC_RUN_ONLINE, true};
    case UCX_RUNAS_LIVE_TRIGGERED: return {3, AcquisitionState::kLiveTriggered, DVC_RUN_ONLINE, true};
    case UCX_RUNAS_LIVE_FEATURES_6_5: return {3, AcquisitionState::kLiveFeatures65, DVC_RUN_ONLINE, true};
    case UCX_RUNAS_LIVE_FEATURES_5_6: return {3, AcquisitionState::kLiveFeatures56, DVC_RUN_ONLINE, true};
    case UCX_RUNAS_CONTINUOUS: return {2, AcquisitionState::kContinuous, DVC_RUN_SINGLE, false};
    case UCX_RUNAS_CALLER_LIST: return {1, AcquisitionState::kContinuous, DVC_RUN_SINGLE, false};
    default: return {1, AcquisitionState::kIdleOrSingle, DVC_RUN_SINGLE, false};
    }
}

bool IsLiveState(AcquisitionState state) {
    return state == AcquisitionState::kLive || state == AcquisitionState::kLiveTriggered ||
           state == AcquisitionState::kLiveFeatures65 || state == AcquisitionState::kLiveFeatures56;
}

// The fixed resolution code is tested first, because modes 50, 54 and 55 would otherwise fall
// through to 0.
int32_t ModeCodeOf(int32_t type, int32_t g, const UcxAcquisParams& params) {
    const CameraTypeTraits& traits = TraitsOf(type);
    if (traits.fixedResolution && params.fixedResolution && params.runas == UCX_RUNAS_SINGLE &&
        OneOf(g, {50, 54, 55}))
        return 512;
    switch (g) {
    case 0: return traits.phaseSensor ? 312 : 0;
    case 1: return traits.vgaModeCode;
    case 2: return traits.vgaModeCode + 1;
    case 9: case 11: return 275;
    case 10: return 276;
    case 15: case 30: return 277;
    case 16: case 31: return 278;
    case 21: case 34: return 1;
    case 22: case 35: case 38: return 2;
    case 36: return 3;
    case 37: return 4;
    case 42: case 44: return 313;
    case 43: return 312;
    case 45: return 294;
    case 46: return 295;
    case 47: return 290;
    case 48: return 291;
    case 49: return 292;
    default: return 0;
    }
}

// Must cover the same modes as BinningFactorsOf: kind 2 is where all four factors are equal and
// above 1, kind 1 where they differ, 0 where all are 1.
int32_t BinningKindOf(int32_t g) {
    if (In(g, 5, 8) || g == 32 || g == 33 || In(g, 51, 53) || In(g, 56, 62)) return 1;
    if (In(g, 17, 20) || In(g, 23, 27) || g == 40 || g == 41) return 2;
    return 0;
}

// Some results: mode 5 gives 2, 1, 1, 2; mode 23 gives 6 four times; mode 52 gives 1, 5, 5, 5;
// mode 56 gives 2, 1, 2, 2.
void BinningFactorsOf(int32_t g, int32_t f[4]) {
    auto set = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        f[0] = a;
        f[1] = b;
        f[2] = c;
        f[3] = d;
    };
    set(1, 1, 1, 1);
    if (In(g, 5, 8)) set(g - 3, 1, 1, g - 3);
    else if (In(g, 17, 20)) set(g - 15, g - 15, g - 15, g - 15);
    else if (In(g, 23, 27)) set(g - 17, g - 17, g - 17, g - 17);
    else if (g == 32) set(3, 3, 1, 3);
    else if (g == 33) set(5, 5, 1, 5);
    else if (g == 40 || g == 41) set(g - 38, g - 38, g - 38, g - 38);
    else if (In(g, 51, 53)) set(1, 2 * (g - 51) + 3, 2 * (g - 51) + 3, 2 * (g - 51) + 3);
    else if (In(g, 56, 62)) set(g - 54, 1, g - 54, g - 54);
}

int32_t OutputBinningOf(int32_t g) { return g == 14 || g == 29 ? 2 : 1; }

int32_t InterpolationStep(int32_t choice) {
    static const int32_t kSteps[6] = {7, 8, 30, 31, 44, 45};
    return choice >= 0 && choice <= 5 ? kSteps[choice] : 7;
}

// The order of the add calls is the order of the steps in the record. With a colour module, mode
// 1, code 1, black, defects and matrix set, choice 0, colour word 0, bit selection 2 and no extra
// step, the list is 3, 5, 7, 15, 42.
void WriteStepList(const StepInputs& in, DvcProcessParams& process) {
    StepWriter s(process);
    const int32_t g = in.globalMode;
    const int32_t c = in.modeCode;
    const ModuleSteps moduleSteps = TraitsOf(in.type).moduleSteps;
    const uint32_t w = uint32_t(in.colourWord);
    const bool high = (w & 0xFFFF0000u) != 0;
    // Covers bits 12 to 27 and so overlaps high: 0x00001000 sets only mid, 0x10000000 only high.
    const bool mid = (w & 0x0FFFF000u) != 0;
    const bool firstKind = OneOf(c, {257, 258, 273, 274, 277, 278});
    const bool secondKind = In(c, 0, 4) || OneOf(c, {275, 276, 290, 291, 292, 294, 295, 312, 313, 512});
    // An unknown mode code gives an empty list, without even the extra step.
    if (!firstKind && !secondKind) {
        s.end();
        return;
    }
    if (firstKind) {
        if (In(g, 1, 10) || In(g, 28, 38)) {
            s.add(in.black ? 3 : 1);
            if (in.defects) s.add(5);
            // With black, defects and matrix set, a colour word of 0x1001 gives 3, 5, 7, 33, 7:
            // this 7 for the empty upper half, 33 and the last 7 because mid is set.
            if (w == 0 || (w >> 16) == 0) s.add(7);
            if (in.matrix && (w & 0xFFFFu) != 0) s.add(mid ? 33 : 15);
            if (mid) s.add(7);
        } else if ((g == 15 || g == 16) && in.modeBlackShading && in.black) {
            s.add(3);
        }
    } else {
        if (g == 0 || g == 11) {
            if (in.defects) s.add(5);
        } else {
            if (in.black) s.add(3);
            else if (In(g, 1, 10) || In(g, 28, 31) || In(g, 34, 41) || In(g, 43, 50) || g == 54) s.add(1);
            if (in.defects) s.add(5);
            const int32_t interp = InterpolationStep(in.choice);
            if (OneOf(g, {1, 2, 3, 9, 10, 43, 44, 54}) || In(g, 28, 31) || In(g, 34, 41) || In(g, 47, 50) ||
                In(g, 5, 8)) {
                if (high && in.matrix) s.add(33);
                s.add(interp);
            } else if (g == 4) {
                s.add(8);
            } else if (g == 45 || g == 46) {
                if (high && in.matrix) s.add(33);
                // Choice 2 would give step 30 through the table; these two modes take 7 instead.
                s.add(in.choice == 2 || in.choice > 5 ? 7 : interp);
            } else if (OneOf(g, {32, 33}) || In(g, 51, 53)) {
                s.add(interp);
                if (in.whiteBalance) {
                    s.add(10);
                    if (moduleSteps == ModuleSteps::kColour) {
                        // These factors last only if matrix is off; otherwise the colour branch
                        // below sets them all to 1.
                        process.furtherFactors[0] = in.q[1];
                        process.furtherFactors[1] = (in.q[0] + in.q[3]) / 2;
                        process.furtherFactors[2] = in.q[2];
                    }
                }
            }
            if (in.matrix) {
                // For mode 1, step 15 follows the interpolation step when high is clear, while
                // step 33 precedes it when high is set. Modes 32 and 33 get no 33 above, so they
                // take 15 either way.
                if (!high && (In(g, 1, 10) || In(g, 28, 41) || In(g, 43, 49))) s.add(15);
                if (high && (g == 32 || g == 33)) s.add(15);
            }
        }
        const int32_t b = in.bitSelection;
        if (moduleSteps == ModuleSteps::kColour) {
            if (in.matrix) {
                for (double& f : process.furtherFactors) f = 1.0;
                if (In(g, 50, 54) && w != 0) s.add(15);
            }
            // Selections 1 to 3 become steps 41 to 43 here and 35 to 37 for monochrome modules;
            // mode 0 uses 38 for each of them.
            if (In(b, 1, 3)) s.add(g == 0 ? 38 : 40 + b);
        } else if (moduleSteps == ModuleSteps::kMonochrome && (g == 0 || In(g, 55, 62)) && In(b, 1, 3)) {
            s.add(g == 0 ? 38 : 34 + b);
        }
    }
    if (in.extraStep) s.add(34);
    s.end();
}

UcxImageInfo InfoOf(const DvcImageInfo& answer) {
    UcxImageInfo info{};
    info.DimX = uint32_t(answer.width);
    info.DimY = uint32_t(answer.height);
    info.BitDeepth = uint32_t(answer.bitDepth);
    // PlaneBytes receives the bytes per sample, not the size of a plane.
    info.PlaneBytes = uint32_t(answer.bytesPerSample);
    info.Channels = uint32_t(answer.format);
    return info;
}

} // namespace ucx
