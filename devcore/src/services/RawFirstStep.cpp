// The first step of a frame's processing, run straight from the frame
// buffer (or the reorder buffer) into the buffer the plan names.
#include "services/RawIntake.h"

#include "image/ImageSteps.h"
#include "kernels/RawFactors.h"
#include "kernels/Shading.h"
#include "kernels/TransferExpansion.h"

#include <algorithm>

namespace devcore {

namespace {

// The region of the engine's record, or the whole frame.
KernelRegion FrameRegion(const FirstStepContext& c, const RawFrame& f) {
    // Both sides must be positive for the record's region to count; a zero in either one selects
    // the full frame, and the region's own offsets are then dropped as well.
    if (c.region.width > 0 && c.region.height > 0) return c.region;
    return KernelRegion{0, 0, f.width, f.height};
}

// An intermediate described like `like` but of the frame's size.
bool MakeIntermediate(CImageBuffer* buffer, const DvcImage& like, const RawFrame& f) {
    // The kernels write 16-bit samples whatever the depth.
    if (!buffer || buffer->Create(f.width, f.height, std::max(f.bits, 9)) != kBufferOk || !buffer->image.data)
        return false;
    DvcImage& im = buffer->image;
    // Creation asks for at least 9 bits, so an 8-bit frame still gets two bytes per sample. The
    // record is then set back to the frame's true depth, because later steps read the depth from
    // it.
    im.bitDepth = f.bits;
    im.bayerPhase = like.bayerPhase;
    im.rawState = like.rawState;
    im.defectsCorrected = like.defectsCorrected;
    im.interpolated = like.interpolated;
    im.exposureTicks = like.exposureTicks;
    im.fineExposure = like.fineExposure;
    im.whiteLevel = like.whiteLevel;
    return true;
}

} // namespace

// Chooses one of four kernels by two tests: whole frame or single field, and word or byte samples.
// Input of 12 bits for a 12-bit output takes the word path, 8 bits for 12 takes the byte path, and
// 10 bits for 12 writes nothing. Without a descriptor, or with neither map left after the mode
// test, the target also stays as it was.
void CRawIntake::FirstStepShading(const FirstStepContext& c, const RawFrame& f, const double* const tables[4],
                                  int tableLength, DvcImage& target) const {
    const ShadingDescriptor* d = c.shading;
    if (!d) return;
    ShadingMaps maps;
    // As the engine's shading stage: mode 0 is computed from a white block
    // alone and holds only the gain map, modes 3 and 4 from black data alone
    // and hold only the offset map.
    maps.gain = d->shadingMode == 3 || d->shadingMode == 4 ? nullptr : d->gainMap;
    maps.offset = d->shadingMode == 0 ? nullptr : d->offsetMap;
    maps.stride = d->mapWidth;
    maps.height = d->mapHeight;
    if (!maps.gain && !maps.offset) return;
    // BinnedPosition overwrites its arguments, so it gets copies. Only the map lookup uses the
    // binned position.
    int mapX = f.x, mapY = f.y;
    BinnedPosition(mapX, mapY);
    const KernelRegion region = FrameRegion(c, f);
    auto* dst = static_cast<uint16_t*>(target.data);
    const bool whole = f.fieldIndex > 1;
    // Equal widths above 8 mean the samples are already words at the output depth and need no
    // transfer expansion. A frame with 8 bits in and 8 bits out fails the second test and goes to
    // the byte kernels.
    if (f.inputWidth == f.bits && f.inputWidth > 8) {
        const auto* src = static_cast<const uint16_t*>(f.samples);
        if (whole)
            ApplyShading(f.mono, tables, tableLength, src, mapX, mapY, f.width, f.bits, region, f.reductionX,
                         f.reductionY, maps, dst, target.width, target.height);
        else
            ApplyShadingField(f.fieldIndex, tables, tableLength, src, mapX, mapY, f.width, f.bits, region,
                              f.reductionX, maps, dst, target.width, target.height);
    } else {
        if (f.inputWidth > 8) return;
        const auto* src = static_cast<const uint8_t*>(f.samples);
        ByteTransfer transfer;
        transfer.inputBits = f.inputWidth;
        transfer.outputBits = f.bits;
        transfer.kind = c.transferMode;
        if (whole)
            ApplyShading8(f.mono, tables, tableLength, src, mapX, mapY, f.width, transfer, region, f.reductionX,
                          f.reductionY, maps, dst, target.width, target.height);
        else
            ApplyShadingField8(f.fieldIndex, src, mapX, mapY, f.width, transfer, region, maps, dst, target.width);
    }
    // Without the gain map the channel levels come from the descriptor.
    if (whole && !maps.gain && d->factorMark != 0) {
        // This pass works in place on the finished target, with source and destination the same
        // pointer. It covers the whole target with reductions of 1, since the shading pass has
        // already applied the frame's own region and reductions; passing those again would reduce
        // the image twice.
        RawFactorSet set;
        std::copy(d->channelFactors, d->channelFactors + 4, set.factors);
        ApplyRawFactorsNoTables(f.mono, set, dst, target.width, f.bits, KernelRegion{0, 0, target.width, target.height},
                                1, 1, dst, target.width, target.height);
    }
}

// Applies the context's four factors together with the offsets stored by SetKernelParameters, and
// the linearity tables if there are any. The choice between word and byte kernels follows the same
// width tests as the shading form.
void CRawIntake::FirstStepRawFactors(const FirstStepContext& c, const RawFrame& f, const double* const tables[4],
                                     int tableLength, DvcImage& target) const {
    KernelRegion region = FrameRegion(c, f);
    const int rx = std::max(f.reductionX, 1), ry = std::max(f.reductionY, 1);
    // Cuts the region to whole reduction groups, so a width of 101 with a reduction of 2 becomes
    // 100. The lower limit of 1 on rx and ry keeps a reduction of 0 from dividing by zero here.
    region.width -= region.width % rx;
    region.height -= region.height % ry;
    RawFactorSet set;
    std::copy(c.rawFactors, c.rawFactors + 4, set.factors);
    std::copy(m_offsets, m_offsets + 4, set.offsets);
    auto* dst = static_cast<uint16_t*>(target.data);
    const bool whole = f.fieldIndex > 1;
    if (f.inputWidth == f.bits && f.inputWidth > 8) {
        const auto* src = static_cast<const uint16_t*>(f.samples);
        // Bands need a vertical reduction of 1, because the same row number then serves as the
        // offset into both source and output. With a reduction of 2, output row 8 would start at
        // source row 16 and the offsets below would not fit.
        if (whole && c.bands != nullptr && ry == 1 && dst != nullptr) {
            // Each output row comes from one source row: bands of rows run
            // at once and give the whole pass's values.
            const int rows = f.mono ? KernelAxis::Pixel(region.y0, region.height, 1, target.height).Count()
                                    : KernelAxis::Bayer(region.y0, region.height, 1, target.height).Count();
            // The Bayer form starts on an even row to keep the colour order. With y0 = 5 it starts
            // at 4, and as bands begin on even rows, a band with first = 8 starts at source row
            // 12. The mono form has no colour order and keeps 5.
            const int y0 = f.mono ? region.y0 : region.y0 & ~1;
            // Each band writes only its own rows, from dst plus first rows onward. The lambda
            // holds references to locals of this call, so RunBands must not return before its last
            // band has finished.
            c.bands->RunBands(rows, [&](int first, int count) {
                const KernelRegion band{region.x0, y0 + first, region.width, count};
                return ApplyRawFactors(f.mono, tables, tableLength, set, src, f.width, f.bits, band, f.reductionX, 1,
                                       dst + std::size_t(first) * std::size_t(target.width), target.width, count);
            });
        } else if (whole)
            ApplyRawFactors(f.mono, tables, tableLength, set, src, f.width, f.bits, region, f.reductionX,
                            f.reductionY, dst, target.width, target.height);
        else
            ApplyRawFactorsField(f.fieldIndex, tables, tableLength, set, src, f.width, f.bits, region, f.reductionX,
                                 dst, target.width, target.height);
        return;
    }
    // Words whose width differs from the output depth end here with the target unwritten; what
    // remains is 8 bits or less, held as bytes.
    if (f.inputWidth >= 9) return;
    // The source is bytes; the kernels may spread packed pairs in place.
    auto* src = static_cast<uint8_t*>(const_cast<void*>(f.samples));
    if (whole) {
        ExpandTransfer(f.mono, tables, tableLength, set.factors, set.offsets, src, f.width, f.height, f.inputWidth,
                       f.bits, region, f.reductionX, f.reductionY, dst, target.width, target.height, c.transferMode);
    } else {
        const double two[2] = {set.factors[0], set.factors[1]};
        ExpandTransferField(f.fieldIndex, two, src, f.width, f.height, f.inputWidth, f.bits, region, dst,
                            target.height, c.transferMode);
    }
}

// The intake comes first because it may replace the samples, the size and the field index, and all
// later decisions use the replaced values. They are kept in a local copy, so the caller's record
// does not change.
int CRawIntake::ProcessFrame(const FirstStepContext& c, const RawFrame& in) {
    if (!in.samples || !in.output || in.width <= 0 || in.height <= 0) return DVC_BAD_ARGUMENT;
    RawFrame f = in;
    IntakeFrame intake{f.samples, f.fieldIndex, f.width, f.height};
    // Nothing has been written to the output yet when this returns, so a phase that does not
    // complete its frame leaves the last image intact.
    if (!TakeFrame(intake)) return 1;
    f.samples = intake.samples;
    f.fieldIndex = intake.fieldIndex;
    f.width = intake.width;
    f.height = intake.height;

    DvcImage& output = *f.output;
    // Uses the height after the intake. A mono frame of 500 rows with reductionX 2 counts as line
    // pairs for an output of 1000 rows, but not for one of 500.
    const bool linePairs = f.mono && f.reductionX > 1 && f.height < output.height;
    DvcImage* target = nullptr;   // where the step writes
    DvcImage* expanded = nullptr; // filled from the target afterwards (line pairs)
    switch (c.target) {
        case kBufDestination:
            if (linePairs) {
                if (!MakeIntermediate(c.rawA, output, f)) return DVC_BAD_ARGUMENT;
                target = &c.rawA->image;
                expanded = &output;
            } else {
                target = &output;
            }
            break;
        case kBufRawA:
            if (!c.rawA || !c.rawA->image.data) return DVC_BAD_ARGUMENT;
            // Must come before MakeIntermediate, which copies whiteLevel from this record into the
            // second intermediate.
            SetWhiteLevel(c.rawA->image, f.whiteLevelKind, false);
            // The pairs go to the other raw buffer, so that the expansion never reads and writes
            // the same image.
            if (linePairs) {
                if (!MakeIntermediate(c.rawB, c.rawA->image, f)) return DVC_BAD_ARGUMENT;
                target = &c.rawB->image;
                expanded = &c.rawA->image;
            } else {
                target = &c.rawA->image;
            }
            break;
        case kBufRawB:
            if (!c.rawB || !c.rawB->image.data) return DVC_BAD_ARGUMENT;
            target = &c.rawB->image;
            break;
        default: return DVC_BAD_ARGUMENT;
    }
    if (!target->data) return DVC_BAD_ARGUMENT;

    FirstStepContext call = c;
    if (expanded) {
        // The line pairs are processed at full width, then expanded.
        f.reductionX = 1;
        // Set on the copied context, which leaves the engine's own region alone. It matters only
        // when the region has a height; otherwise FrameRegion takes the whole frame anyway.
        call.region.width = f.width;
    }
    const double* tables[4] = {nullptr, nullptr, nullptr, nullptr};
    int tableLength = 0;
    const bool linearity = c.firstCode == kStepLinearity || c.firstCode == kStepLinearityTwoField;
    if (linearity && c.linearity.tables && c.linearity.entries > 0) {
        // Kind 4 stores four tables one after another, so with 4096 entries the pointer for k = 2
        // starts at entry 8192. For other kinds the offset is 0 and all four pointers share one
        // table.
        for (int k = 0; k < 4; ++k)
            tables[k] = c.linearity.tables +
                        (c.linearity.tableKind == 4 ? std::size_t(k) * std::size_t(c.linearity.entries) : 0);
        tableLength = c.linearity.entries;
    }
    // A linearity step is merged into the pass that follows it, so the raw step type then decides
    // between shading and raw factors. Without linearity the first code itself decides.
    if (linearity ? c.firstRawStepType == kRawShadingType
                  : (c.firstCode == kStepShading || c.firstCode == kStepShadingTwoField))
        FirstStepShading(call, f, tables, tableLength, *target);
    else
        FirstStepRawFactors(call, f, tables, tableLength, *target);
    if (expanded) ExpandLinePairs(c.facade, *target, *expanded);
    // The output record gets its white level even when the samples went to a raw intermediate.
    SetWhiteLevel(output, f.whiteLevelKind, false);
    return DVC_SUCCESS;
}

} // namespace devcore
