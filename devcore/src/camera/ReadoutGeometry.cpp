/*
 * Turns a readout mode code, the mode parameters and a processing region into the window the
 * camera reads, and works out the size and format of the image that results. A start passes
 * through ConfigureGeometry, which fits the region, looks the code up in a table and leaves the
 * window in one record and the remaining region in the other. GetImageInfo predicts the output
 * from a copy of the same records with its own arithmetic per code, so a change to a code's
 * divisors has to be made in both. Both share AdjustRegion, which hands two-half sensors to the
 * seam rule. Nothing is kept between calls; the sensor fields and traits decide which branch
 * applies.
 */
#include "camera/ReadoutGeometry.h"

#include "camera/FeatureTable.h"
#include "engine/StepPlanning.h"

#include <algorithm>

namespace devcore {

int32_t FeatureTableBinning::CheckBinning(int32_t first, int32_t second, int32_t which) const {
    return table_.CheckBinning(first, second, which);
}
int32_t FeatureTableBinning::CheckSplitBinning(int32_t first, int32_t part, int32_t second) const {
    return table_.CheckSplitBinning(first, part, second);
}
int32_t FeatureTableBinning::CheckSplitBinning(int32_t first, int32_t part1, int32_t part2, int32_t second) const {
    return table_.CheckSplitBinning(first, part1, part2, second);
}

namespace {

// Added to region columns before they are aligned and taken off again afterwards, so the alignment
// grid starts 24 columns to the left of region column 0.
constexpr int32_t kSeamMargin = 24;

// Clearing the low bit rounds down, also below zero: 7 becomes 6 and -3 becomes -4.
int32_t Even(int32_t v) { return v & ~1; }
int32_t EvenUp(int32_t v) { return (v + 1) & ~1; }

// Entries after the end mark are leftovers of the fixed array and must not count, so the search
// stops there.
bool ListConvertsToDib(const DvcProcessParams& p) {
    for (int32_t s : p.steps) {
        if (s == kStepEnd) break;
        if (s == kStepDibOutput) return true;
    }
    return false;
}

// Both are needed: the option alone changes nothing on a sensor type whose traits do not widen the
// limits.
bool UsesAltLimits(const SensorGeometry& s, int32_t windowOption) {
    return windowOption != 0 && s.traits().windowOptionFullLimits;
}

// One row of the mode table.
struct ModeRow {
    int32_t code;
    ModeGroup group;           // the sensor types that take the code; kNone: every type
    // decV divides the window's rows, while redH and redV reduce the delivered image. Code 257 has
    // 6 for both decV and redH, while code 259 divides the rows only and keeps every column.
    int32_t decH, decV, redH, redV, extra;
    int32_t colourMode;        // when the list interpolates; 0 none
    bool reduceOnColour;       // output reduction h becomes 1 with colour
    int32_t fixedHeight;       // fixed window 1536 x this, 0 none
};

using G = ModeGroup;
const ModeRow kModeRows[] = {
    {257, G::kRowsBySix, 1, 6, 6, 1, 0, 1, true, 0},
    {258, G::kRowsBySix, 1, 6, 6, 1, 0, 2, true, 0},
    {259, G::kRowsBySix, 1, 6, 1, 1, 0, 0, false, 0},
    {273, G::kRowsByEight, 1, 8, 8, 1, 0, 3, true, 0},
    {274, G::kRowsByEight, 1, 8, 8, 1, 0, 4, true, 0},
    {275, G::kRowsByEight, 1, 2, 2, 1, 0, 5, true, 0},
    {276, G::kRowsByEight, 1, 2, 2, 1, 0, 6, true, 0},
    {277, G::kRowsByFour, 1, 4, 4, 1, 0, 7, true, 0},
    {278, G::kRowsByFour, 1, 4, 4, 1, 0, 8, true, 0},
    {290, G::kFixedWindows, 1, 1, 2, 1, 0, 9, true, 466},
    {291, G::kFixedWindows, 1, 1, 1, 1, 0, 10, false, 466},
    {292, G::kFixedWindows, 1, 1, 5, 1, 0, 11, true, 232},
    {293, G::kFixedWindows, 1, 2, 2, 1, 0, 12, true, 232},
    {294, G::kNone, 1, 5, 5, 1, 0, 13, true, 0},
    {295, G::kNone, 1, 5, 2, 1, 0, 14, true, 0},
    {308, G::kFixedWindows, 1, 1, 1, 1, 0, 0, false, 466},
    {310, G::kFixedWindows, 1, 1, 1, 1, 0, 0, false, 232},
    {311, G::kNone, 1, 1, 1, 1, 4, 0, false, 0},
    {312, G::kNone, 1, 1, 1, 1, 4, 0, false, 0},
    {313, G::kNone, 1, 1, 1, 1, 0, 0, false, 0},
    {320, G::kNone, 1, 1, 1, 1, 0, 0, false, 0},
    {321, G::kNone, 1, 5, 1, 1, 0, 0, false, 0},
};

// Null for a code without a row, such as 0, 289 or 304; callers must test for it. The search is
// linear, so the order of the rows is free but a second row with the same code would never be
// found.
const ModeRow* FindRow(int32_t code) {
    for (const ModeRow& r : kModeRows)
        if (r.code == code) return &r;
    return nullptr;
}

bool RowAllows(const ModeRow& r, const SensorTraits& traits) {
    return r.group == ModeGroup::kNone || r.group == traits.modes;
}

// Fixed-window codes; 304 and 305 reach the table only from an online change.
int32_t FixedHeight(int32_t code) {
    // These two have no row in the table, so their heights must be answered before the lookup,
    // which would give 0 and have them treated as free windows.
    if (code == 304) return 232;
    if (code == 305) return 50;
    const ModeRow* r = FindRow(code);
    return r ? r->fixedHeight : 0;
}

bool ModeClass2Code(int32_t code) { return code == 0 || code == 512 || code == 768; }

} // namespace

// Code 770 becomes mode 0 with variant 2, and code 305 becomes mode 0 with variant 5.
void TranslateModeCode(const SensorGeometry& sensor, bool dualReadout, int32_t& mode, int32_t& variant) {
    if (mode >= 768 && mode <= 771) {
        variant = mode - 768;
        mode = 0;
    } else if (mode == 304 || mode == 305) {
        variant = mode - 300;
        mode = 0;
    } else if (!dualReadout) {
        variant = 0;
    }
    // Comes last so that a mode the branches above have just set to 0 is caught too: on a sensor
    // read in phases, 770 ends as mode 312 with variant 2.
    if (mode == 0 && sensor.traits().phaseReadout) mode = 312;
}

// Code 512 is cleared before the sensor is looked at, so the caller's mode changes even when the
// answer is 0. Kinds 1 and 2 need a region that covers exactly the whole sensor, unbinned and at
// the origin; the window option selects which of the two sizes it is compared with.
int32_t ComputeReadoutKind(const SensorGeometry& sensor, int32_t& mode, int32_t windowOption,
                           const DvcProcessParams& region) {
    if (mode != 512) return 0;
    mode = 0;
    const SensorTraits& traits = sensor.traits();
    if (traits.twoHalf) return 3;
    if (!traits.wholeSensorKinds) return 0;
    if (region.regionLeft != 0 || region.regionTop != 0 || region.outputBinning != 1) return 0;
    if (windowOption == 0)
        return region.regionWidth == sensor.width && region.regionHeight == sensor.height ? 1 : 0;
    return region.regionWidth == sensor.altWidth && region.regionHeight == sensor.altHeight ? 2 : 0;
}

// Works in columns shifted by the margin: g is the first and e the last, m and l their aligned
// counterparts. The right half is aligned in mirrored columns, where v stands for H2 - 1 - v, so
// that both halves are grouped from their outer edge towards the seam.
int32_t ApplyTwoHalfWindow(int32_t sensorType, const int32_t modeParam[4], Rect& region) {
    const int32_t p1 = modeParam[0], p3 = modeParam[2], p4 = modeParam[3];
    const SensorTraits& traits = SensorTraitsOf(sensorType);
    // The walks below step by a and b; without a positive step they never end.
    if (p3 < 1 || p4 < 1 || !traits.twoHalf) return 2;
    const TwoHalfGeometry& k = traits.halves;
    const int64_t H = k.halfWidth, H2 = 2 * int64_t(k.halfWidth);
    const bool aEven = (p3 & 1) == 0;
    // An odd factor is doubled so that a group is both a multiple of the factor and an even number
    // of columns: 3 gives 6, 4 stays 4. The rows get the same treatment through b.
    const int64_t a = aEven ? p3 : int64_t(p3) * 2;
    const int64_t b = (p4 & 1) ? int64_t(p4) * 2 : p4;
    const int64_t g = int64_t(region.x) + kSeamMargin;
    const int64_t e = g + region.width - 1;
    int64_t m = 0, l = 0;
    // Lifts v to at least the floor in whole groups, so its position within a group is kept: with
    // a = 4 and a floor of 24, 16 becomes 24 but 19, the last column of a group, becomes 27.
    auto raiseTo = [a](int64_t v, int64_t floor) {
        if (v < floor) v += ((floor - v + a - 1) / a) * a;
        return v;
    };
    // With an even factor and p1 of 1 the seam needs no special care. For p3 = 4, x = 10 and width
    // 100, g is 34 and e is 133; m becomes 32 and l 131, which is 25 groups. Forcing an even count
    // leaves 24, so the region comes back as x = 8 and width 96.
    if (aEven && p1 == 1) {
        m = raiseTo(a * (g / a), kSeamMargin);
        l = raiseTo(a * ((e + 1) / a) - 1, kSeamMargin);
        l = (((l - m + 1) / a) & ~int64_t(1)) * a + m - 1;
    } else {
        // A start in the right half is rounded in mirrored columns, which moves it towards the
        // outer edge, whereas a start in the left half moves outwards to the left.
        if (region.x >= k.rightThreshold) {
            int64_t o = raiseTo(a * ((H2 - g) / a) - 1, kSeamMargin);
            // Too close to the seam, the start gives up one whole group, which keeps the
            // alignment. The end in the left half does the same below.
            if (o > H - a) o -= a;
            m = H2 - 1 - o;
        } else {
            m = raiseTo(a * (g / a), kSeamMargin);
        }
        // The end is mirrored, rounded down and mirrored back, so it can only grow. With a half
        // width of 1000 and a = 4, e = 1501 mirrors to 498, rounds to 496 and returns as 1503.
        if (e >= H) {
            const int64_t o = raiseTo(a * ((H2 - 1 - e) / a), kSeamMargin);
            l = H2 - 1 - o;
        } else {
            l = raiseTo(a * ((e + 1) / a) - 1, kSeamMargin);
            if (l > H - a) l -= a;
        }
    }
    // The top is rounded up and the bottom down to even rows, then the height is cut to whole
    // groups of b. For p4 = 3, y = 5 and height 100, b is 6, the top 6 and the bottom 104 if the
    // cap allows it, so the height becomes 96.
    const int64_t y = (int64_t(region.y) + 1) & ~int64_t(1);
    const int64_t bottom = std::min((int64_t(region.y) + region.height) & ~int64_t(1), int64_t(k.heightCap));
    region.x = int32_t(m - kSeamMargin);
    region.width = int32_t(l - m + 1);
    region.y = int32_t(y);
    region.height = int32_t(b * ((bottom - y) / b));
    return 0;
}

int32_t SpecialOutputSize(int32_t sensorType, const int32_t modeParam[4], const Rect& r, int32_t& width,
                          int32_t& height) {
    const int32_t p1 = modeParam[0], p3 = modeParam[2], p4 = modeParam[3];
    const SensorTraits& traits = SensorTraitsOf(sensorType);
    if (p3 < 1 || p4 < 1 || !traits.twoHalf) return 2;
    const TwoHalfGeometry& k = traits.halves;
    height = r.height / p4;
    const int64_t right = int64_t(r.x) + r.width + kSeamMargin;
    // A window that crosses the seam is counted per half, because a group does not continue over
    // it. Each half gives (columns - p1) / p3 + 1, and the two ones make the 2 at the end: 10
    // columns with p1 = 1 and p3 = 3 give 4. Otherwise the plain quotient is enough.
    if ((p1 != 1 || (p3 & 1)) && right >= k.halfWidth && r.x < k.rightThreshold)
        width = int32_t((right - p1 - k.halfWidth) / p3 + (k.rightThreshold - r.x - p1) / p3 + 2);
    else
        width = r.width / p3;
    return 0;
}

int32_t AdjustRegion(const SensorGeometry& sensor, int32_t modeClass, const int32_t modeParam[4],
                     DvcProcessParams& p) {
    // Without a mode class or output binning the region passes unchanged, odd values included.
    if (modeClass == 0 && p.outputBinning <= 1) return 0;
    if (sensor.traits().twoHalf && modeClass != 0) {
        Rect r{p.regionLeft, p.regionTop, p.regionWidth, p.regionHeight};
        if (ApplyTwoHalfWindow(sensor.sensorType, modeParam, r) != 0) return 2;
        p.regionLeft = r.x;
        p.regionTop = r.y;
        p.regionWidth = r.width;
        p.regionHeight = r.height;
        return 0;
    }
    // Each value is rounded down on its own, so the right edge can move by more than one column:
    // left 5 and width 7 end at 12, but become 4 and 6, ending at 10.
    p.regionLeft = Even(p.regionLeft);
    p.regionTop = Even(p.regionTop);
    p.regionWidth = Even(p.regionWidth);
    p.regionHeight = Even(p.regionHeight);
    return 0;
}

namespace {

// The binning family decides which mode parameters form the question. kFactors leaves the switch
// and shares the general check after it.
int32_t CheckModeClass2(const SensorGeometry& s, const int32_t* mp, const BinningSupport& b) {
    switch (s.traits().binning) {
    case BinningFamily::kLinesOnly: return b.CheckBinning(0, mp[3], 2);
    case BinningFamily::kTwoHalf: return b.CheckSplitBinning(mp[2], mp[0], mp[3]);
    case BinningFamily::kSplit: return b.CheckSplitBinning(mp[2], mp[0], mp[1], mp[3]);
    case BinningFamily::kFactors: break;
    }
    return b.CheckBinning(mp[2], mp[3], 3);
}

} // namespace

// Some failures return 2 at once, because what follows would divide by a bad value or lack a
// region. Others only set the result and go on, so the setup is still filled. The order matters:
// the region is fitted first, then divided by the table's row factor, checked against the limits,
// and only then reduced by the skip factors.
int32_t ConfigureGeometry(const SensorGeometry& sensor, const DvcAcquisParams& acq, int32_t readoutKind,
                          const BinningSupport& binning, DvcProcessParams& p, ReadoutSetup& out) {
    // The setup may be reused from an earlier start, so all fields but the window are reset here;
    // the window is assigned further down and keeps its old value on an early return.
    out.skipH = out.skipV = 1;
    out.colourMode = out.colourOption1 = out.colourOption2 = 0;
    out.specialWidth = out.specialHeight = 0;
    out.decimationH = out.decimationV = out.reductionH = out.reductionV = 1;
    out.extraFrames = 0;
    const int32_t mode = acq.modeCode;
    const int32_t* mp = acq.modeParam;
    const bool mono = sensor.mono;

    StepCounts counts;
    if (CheckProcessingSteps(p, counts, true) != 0) return 2;
    // Steps counted as post have nothing to work on unless the list interpolates.
    if (counts.post > 0 && counts.interpolation == 0) return 2;
    const bool colour = counts.interpolation > 0;

    if (readoutKind == 1 || readoutKind == 2) {
        out.window = Rect{0, 0, sensor.altWidth, sensor.altHeight};
        // Output binning becomes a reduction only for a sensor without a mosaic phase and a list
        // without interpolation; otherwise the reduction stays 1.
        if (sensor.bayerPhase == 0 && !colour) {
            if (p.outputBinning < 1) return 2;
            out.reductionH = out.reductionV = p.outputBinning;
        }
        return 0;
    }

    int32_t result = 0;
    int32_t widthLimit = sensor.width, heightLimit = sensor.height;
    if (UsesAltLimits(sensor, acq.windowOption)) {
        widthLimit = sensor.altWidth;
        heightLimit = sensor.altHeight;
    }
    const int32_t fixed = FixedHeight(mode);
    // A fixed window overrides the caller's region and binning in the record itself, and it also
    // sets the limits, so the checks below compare it with its own size.
    if (fixed != 0) {
        p.regionLeft = p.regionTop = 0;
        p.regionWidth = 1536;
        p.regionHeight = fixed;
        p.outputBinning = 1;
        widthLimit = 1536;
        heightLimit = fixed;
    } else if (AdjustRegion(sensor, acq.modeClass, mp, p) != 0) {
        return 2;
    }

    const ModeRow* row = FindRow(mode);
    if (row) {
        if (!RowAllows(*row, sensor.traits())) result = 2;
        if ((mode == 308 || mode == 310) && acq.windowOption != 0) result = 2;
        out.decimationH = row->decH;
        out.decimationV = row->decV;
        out.reductionH = row->redH;
        out.reductionV = row->redV;
        out.extraFrames = row->extra;
        // Interpolating changes the row's factors. Code 258 has an output reduction of 6 across;
        // with interpolation it becomes 1 and colour mode 2 is set.
        if (colour && row->colourMode != 0) {
            out.colourMode = row->colourMode;
            if (row->reduceOnColour) out.reductionH = 1;
            // Must happen before the window is built, which divides the region's rows by this
            // factor.
            if (mode == 293) out.decimationV = 1;
        }
    } else if (mode == 0 && acq.modeClass == 1) {
        if (mp[0] < 1 || mp[3] < 1) return 2;
        // A refused factor does not stop the setup, since it is at least 1 and can still be
        // divided by.
        if (binning.CheckBinning(0, mp[3], 2) != 0) result = 2;
        out.reductionH = mp[0];
        out.extraFrames = sensor.framesPerImage - 1;
        out.colourMode = -1;
        // The camera bins the rows by the second factor (its frame
        // configuration asks for it): the frame holds a row per that many
        // rows of the window, as a skip would.
        out.skipV = mp[3];
        // With one frame per image, an odd row factor from 3 to 15 goes into the colour option and
        // the column reduction falls back to 1: parameters 5 and 5 give option 5, reduction 1 and
        // a row skip that is still 5.
        if (out.extraFrames == 0 && (mp[3] & 1) && mp[3] >= 3 && mp[3] <= 15) {
            out.colourOption1 = mp[3];
            out.reductionH = 1;
        }
    } else if (mode == 0 && acq.modeClass == 2) {
        if (mp[2] < 1 || mp[3] < 1) return 2;
        if (CheckModeClass2(sensor, mp, binning) != 0) result = 2;
        // The size is taken from the region AdjustRegion has already moved onto the seam grid, so
        // this cannot come earlier.
        if (sensor.traits().twoHalf)
            SpecialOutputSize(sensor.sensorType, mp,
                              Rect{p.regionLeft, p.regionTop, p.regionWidth, p.regionHeight}, out.specialWidth,
                              out.specialHeight);
        out.extraFrames = sensor.framesPerImage - 1;
        out.colourMode = -1;
        out.skipH = mp[2];
        out.skipV = mp[3];
        // Unlike the class above, the factors here are skips in both directions, so no output
        // reduction has to be taken back.
        if (mp[0] == 1 && out.extraFrames == 0 && (mp[3] & 1) && mp[3] >= 3 && mp[3] <= 15)
            out.colourOption2 = mp[3];
    } else {
        out.extraFrames = sensor.framesPerImage - 1;
        if (sensor.bayerPhase == 0 && !colour) {
            if (p.outputBinning < 1) return 2;
            out.reductionH = out.reductionV = p.outputBinning;
        }
    }

    // Readout window from the processing region.
    Rect w{p.regionLeft, p.regionTop / out.decimationV, p.regionWidth, p.regionHeight / out.decimationV};
    // On a mosaic sensor the window has to start and end on whole 2 x 2 cells, or the colours
    // would change places.
    if (!mono) {
        const bool raise = mode == 257 || mode == 258 || mode == 273 || mode == 274 || mode == 277 || mode == 278;
        // These codes round an odd size up instead of down: 1006 rows divided by 6 are 167, which
        // becomes 168 here but 166 for code 259. The rounding down below then changes nothing in
        // the size.
        if (raise) {
            w.width = EvenUp(w.width);
            w.height = EvenUp(w.height);
        }
        w.x = Even(w.x);
        w.y = Even(w.y);
        w.width = Even(w.width);
        w.height = Even(w.height);
    }
    if (sensor.traits().binning == BinningFamily::kLinesOnly && acq.modeClass == 2) w.width = Even(w.width / mp[2]) * mp[2];
    // Added in 64 bits so that a huge offset plus width cannot wrap round and pass.
    if (w.x < 0 || w.y < 0 || int64_t(w.x) + w.width > widthLimit) result = 2;
    // Every code whose row divides the rows is exempt, so decimationV is still 1 for the codes
    // that are checked and the test amounts to top plus height. The skip factor is not in it yet.
    const bool tallCheck = !((mode >= 257 && mode <= 259) || (mode >= 273 && mode <= 278) ||
                             (mode >= 290 && mode <= 295) || mode == 321);
    if (tallCheck && int64_t(out.decimationV) * w.height + w.y > heightLimit) result = 2;
    // From here on the region describes the delivered frame, in which the window's corner is the
    // origin.
    p.regionLeft = p.regionTop = 0;
    p.regionWidth = w.width;
    p.regionHeight = w.height;
    // The window stays in sensor rows; only the processing region shrinks to what the frame holds.
    // A window of 1000 rows with a factor of 3 leaves 333, and 332 on a mosaic sensor.
    if (out.skipV > 1) {
        out.decimationV = std::max(mp[3], 1);
        p.regionHeight /= out.decimationV;
        if (!mono) p.regionHeight = Even(p.regionHeight);
    }
    if (out.skipH >= 2) {
        out.decimationH = mp[2];
        p.regionWidth /= out.decimationH;
        if (!mono) p.regionWidth = Even(p.regionWidth);
    }
    // Set after the region has taken its height, so processing does not see the extra rows, and
    // after the limit check, which code 310 would fail with 234 against its limit of 232.
    if (mode == 292 || mode == 293 || mode == 310) w.height = 234;
    out.window = w;
    return result;
}

// The caller's records are not changed, because the region is adjusted in a copy. A failed bound
// is remembered while the calculation goes on; invalid divisors, a refused step list or a region
// that cannot be adjusted return 2 at once and leave the info as it was.
int32_t GetImageInfo(const SensorGeometry& s, const DvcAcquisParams& acq, const DvcProcessParams& caller,
                     DvcImageInfo& info) {
    const bool dib = ListConvertsToDib(caller);
    // Output kind 4 already delivers 8 bits and cannot be combined with a list that converts to a
    // DIB.
    if (acq.outputKind == 4 && dib) return 2;
    DvcProcessParams p = caller;
    const int32_t* mp = acq.modeParam;
    if (AdjustRegion(s, acq.modeClass, mp, p) != 0) return 2;
    StepCounts counts;
    if (CheckProcessingSteps(p, counts, false) != 0) return 2;
    const bool colour = counts.interpolation > 0;

    const SensorTraits& traits = s.traits();
    int64_t wl = s.width, hl = s.height;
    if (UsesAltLimits(s, acq.windowOption)) {
        wl = s.altWidth;
        hl = s.altHeight;
    }
    const int32_t mode = acq.modeCode;
    const int32_t bits = acq.outputKind == 4 ? 8 : s.bitDepth;
    if (traits.fixedStripModes && (mode == 304 || mode == 305)) {
        info.width = 1536;
        info.height = mode == 304 ? 232 : 50;
        info.bitDepth = s.bitDepth;
        // Rounds up to whole bytes: 12 bits take 2, 8 bits take 1.
        info.bytesPerSample = (s.bitDepth + 7) / 8;
        info.format = DVC_FORMAT_SINGLE_PLANE;
        return 0;
    }
    int64_t x = p.regionLeft, y = p.regionTop, w = p.regionWidth, h = p.regionHeight;
    if (traits.variant1ColumnTrim != 0 && mode == 769) {
        wl = s.width - traits.variant1ColumnTrim;
        hl = s.height;
        // A region beyond the trimmed width is replaced by the full trimmed width rather than
        // refused, and the rows are treated alike.
        if (x + w > wl) {
            x = 0;
            w = wl;
        }
        if (y + h > hl) {
            y = 0;
            h = hl;
        }
    }

    // Output binning as the processing will apply it.
    int32_t n = p.outputBinning;
    // On a mosaic sensor an odd factor goes up to the next even one, so 3 counts as 4 in the sizes
    // below.
    if (n > 1 && !s.mono && !traits.phaseReadout) n = EvenUp(n);

    const bool mono = s.mono;
    // Offsets round down and sizes mostly up, and on a mono sensor both leave the value alone.
    auto dn = [mono](int64_t v) { return mono ? v : (v & ~int64_t(1)); };
    auto up = [mono](int64_t v) { return mono ? v : ((v + 1) & ~int64_t(1)); };
    int32_t result = 0;
    // Once failed, the result stays 2; a later bound that holds does not clear it.
    auto bound = [&result](bool ok) {
        if (!ok) result = 2;
    };
    int64_t ow = 0, oh = 0;
    bool divideByBinning = false;
    auto typed = [&bound](bool ok) { bound(ok); };

    switch (mode) {
    case 257: case 258:
        typed(traits.modes == ModeGroup::kRowsBySix);
        // Interpolation yields finer output than the plain code: a region of 1000 x 1000 gives 334
        // x 332 here, but 166 x 166 in the other branch.
        if (mode == 258 && colour) {
            ow = up((w + 2) / 3);
            oh = up(h / 6) * 2;
            bound(dn(x / 3) + ow <= 694 && dn(y / 6) * 2 + oh <= 516);
        } else {
            ow = up(w / 6);
            oh = up(h / 6);
            bound(dn(x / 6) + ow <= 346 && dn(y / 6) + oh <= 258);
        }
        bound(x >= 0 && y >= 0);
        break;
    case 259:
        typed(traits.modes == ModeGroup::kRowsBySix);
        ow = up(w);
        oh = up(h / 6);
        bound(x >= 0 && y >= 0 && dn(x) + ow <= wl && dn(y / 6) + oh <= 258);
        break;
    case 273: case 274:
        typed(traits.modes == ModeGroup::kRowsByEight);
        if (mode == 274 && colour) {
            ow = up((w + 3) / 4);
            oh = up(h / 8) * 2;
            bound(dn(x / 4) + ow <= 646 && dn(y / 8) * 2 + oh <= 488);
        } else {
            ow = up(w / 8);
            oh = up(h / 8);
            bound(dn(x / 8) + ow <= 322 && dn(y / 8) + oh <= 244);
        }
        bound(x >= 0 && y >= 0);
        break;
    case 275: case 276:
        typed(traits.modes == ModeGroup::kRowsByEight);
        // Interpolation restores the full size: the rows are halved, rounded and doubled again,
        // and the columns are not divided at all.
        if (mode == 276 && colour) {
            ow = up(w);
            oh = up(h / 2) * 2;
            bound(dn(x) + ow <= wl && dn(y / 2) * 2 + oh <= hl);
        } else {
            ow = up(w / 2);
            oh = up(h / 2);
            bound(dn(x / 2) + ow <= wl / 2 && dn(y / 2) + oh <= hl / 2);
        }
        bound(x >= 0 && y >= 0);
        break;
    case 277: case 278:
        typed(traits.modes == ModeGroup::kRowsByFour);
        if (mode == 277 || (!colour && s.altBayerPhase != 0)) {
            // 277 always, 278 only without interpolation on a second phase
            ow = up(w / 4);
            oh = up(h / 4);
            bound(dn(x / 4) + ow <= 340 && dn(y / 4) + oh <= 256);
        } else {
            ow = up((w + 1) / 2);
            oh = up(h / 4) * 2;
            bound(dn(x / 2) + ow <= 680 && dn(y / 4) * 2 + oh <= 512);
        }
        bound(x >= 0 && y >= 0);
        break;
    case 289:
        typed(traits.modes == ModeGroup::kMode289);
        ow = up(w);
        oh = up(h);
        bound(x >= 0 && y >= 0 && dn(x) + ow <= wl && dn(y) + oh <= hl);
        break;
    default:
        // Tested before the mode classes, so on a sensor read in phases the mode class has no say
        // in the size.
        if (traits.phaseReadout) {
            const int64_t h5 = h / 5, a5 = s.altHeight / 5;
            switch (mode) {
            case 290: ow = 614; oh = a5; bound(x + 614 <= wl && y + a5 <= hl); break;
            case 291: ow = 1228; oh = 2 * a5; bound(x + 1228 <= wl && y + 2 * a5 <= hl); break;
            // The row test leaves no room for a top below row 0, as the strip fills the whole
            // height of 232.
            case 292: ow = 306; oh = 232; bound(x + 306 <= wl && y + 232 <= 232); break;
            case 293: ow = 614; oh = 466; bound(x + 614 <= wl && y + 466 <= hl); break;
            case 294:
                ow = (w / 5 + 1) & ~int64_t(1);
                oh = (h5 + 1) & ~int64_t(1);
                bound(((x / 5) & ~int64_t(1)) + ow <= wl / 5 && ((y / 5) & ~int64_t(1)) + oh <= hl / 5);
                break;
            case 295:
                // Columns are doubled before the division and rows after it, so equal sizes can
                // differ: 1009 gives 403, rounded to 404, across, but 201 doubled to 402 down.
                ow = (2 * w / 5 + 1) & ~int64_t(1);
                oh = (2 * h5 + 1) & ~int64_t(1);
                bound(((2 * x / 5) & ~int64_t(1)) + ow <= wl && ((2 * (y / 5)) & ~int64_t(1)) + oh <= 932);
                break;
            case 308: ow = wl / 2; oh = a5; bound(x + wl / 2 <= wl && y + a5 <= a5); break;
            case 310: ow = wl / 2; oh = 232; bound(x + wl / 2 <= wl && y + 232 <= 232); break;
            case 311: case 312:
                ow = w;
                oh = h;
                bound((w & 1) == 0 && (h & 1) == 0 && h <= hl && x + w <= wl && y + h <= hl);
                break;
            case 313: case 320:
                ow = w;
                oh = h;
                // The height must be a multiple of 10, which is both even and divisible by the 5
                // phases.
                bound((w & 1) == 0 && h % 10 == 0 && x + w <= wl && y + h <= hl);
                break;
            case 321: ow = w; oh = h5; bound(x + w <= wl && y / 5 + h5 <= hl / 5); break;
            default: ow = w; oh = h; bound(x + w <= wl && y + h <= hl); break;
            }
        } else if (mode == 0 && acq.modeClass == 1) {
            const int32_t p1 = mp[0], p4 = mp[3];
            if (p1 < 1 || p4 < 1) return 2;
            ow = dn(w / p1);
            oh = dn(h / p4);
            const int64_t ox = dn(x / p1), oy = dn(y / p4);
            // Offset and size are rounded first and then scaled back to sensor pixels, so the test
            // covers what is really read and not what was asked for.
            bound(x >= 0 && y >= 0 && (ox + ow) * p1 <= wl && (oy + oh) * p4 <= hl);
        } else if (ModeClass2Code(mode) && acq.modeClass == 2) {
            const int32_t p3 = mp[2], p4 = mp[3];
            if (p3 < 1 || p4 < 1) return 2;
            if (traits.twoHalf) {
                int32_t sw = 0, sh = 0;
                SpecialOutputSize(s.sensorType, mp, Rect{int32_t(x), int32_t(y), int32_t(w), int32_t(h)}, sw, sh);
                ow = sw;
                oh = sh;
                // The size from the seam rule is final; a binning factor left in n would divide it
                // again below when the list interpolates.
                n = 1;
            } else {
                ow = dn(w / p3);
                oh = dn(h / p4);
                const int64_t ox = dn(x / p3), oy = dn(y / p4);
                bound(x >= 0 && y >= 0 && (ox + ow) * p3 <= wl && (oy + oh) * p4 <= hl);
            }
        } else {
            ow = up(w);
            oh = up(h);
            bound(x >= 0 && y >= 0 && dn(x) + ow <= wl && dn(y) + oh <= hl);
            // Only noted here, because the bound above is in sensor pixels and must see the
            // undivided size.
            divideByBinning = s.bayerPhase == 0 && !colour && n > 1;
        }
        break;
    }
    if (divideByBinning) {
        ow /= n;
        oh /= n;
    }

    info.bitDepth = bits;
    info.bytesPerSample = (bits + 7) / 8;
    info.format = DVC_FORMAT_SINGLE_PLANE;
    if (colour || counts.post > 0) {
        info.format = DVC_FORMAT_PLANES;
        if (n > 1) {
            // Counts the groups that start within the plane less its last two pixels, which can
            // give one more than a plain division: 1002 by 4 gives 251, not 250.
            ow = (ow - 2) / n + 1;
            oh = (oh - 2) / n + 1;
        }
    }
    // Comes last because a DIB has 8 bits per sample whatever the sensor delivers, and replaces
    // the plane format an interpolating list has just set.
    if (dib) {
        info.format = DVC_FORMAT_DIB;
        info.bitDepth = 8;
        info.bytesPerSample = 1;
    }
    info.width = int32_t(ow);
    info.height = int32_t(oh);
    return result;
}

} // namespace devcore
