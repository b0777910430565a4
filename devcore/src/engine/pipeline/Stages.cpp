/*
 * Runs the processing steps on an image, either whole on the calling thread or cut into horizontal
 * slices that worker threads process. RunStage stores the step through Begin, checks the images
 * and calls Work once, or lets RunParallel cut both images, give every slice a record of its own
 * and start the round in which RunSlice calls Work per slice. RunChained puts two steps without
 * seams into one such round. The subclasses supply Work and say through Sliceable and BeginStep
 * when and how slicing fits the step. Work returns 0 for success and a non-zero code otherwise.
 */
#include "engine/pipeline/Stages.h"

#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "kernels/ColourMatrix.h"
#include "kernels/Demosaic.h"
#include "kernels/KernelResult.h"
#include "kernels/RawFactors.h"
#include "kernels/Shading.h"

#include <pixcore/DPAP_Binning.h>
#include <pixcore/Matrizen.h>
#include <pixcore/PavetInterpolationsInterface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace devcore {

namespace {

// Starting value of a new facade only; ApplySettings then writes the stage's own maximum over it.
constexpr int kFacadeMaxGrey = 0x3FFF;
// A stage seam height that no image reaches: the stage runs whole.
constexpr int kSerialSeamRows = 10000;
// Twice the widest border band of the colour-difference kernel, rounded up
// to a multiple of 4 so the seam rows stay even.
constexpr int kColourDifferenceSeamRows = 2 * 20;

bool IsRawCode(int code) { return (code >= 1 && code <= 6) || code == 32 || code == 33 || code == 28 || code == 29; }
bool IsTwoField(int code) { return code == 2 || code == 4 || code == 29; }

const uint16_t* Samples(const DvcImage& image, int p = 0) {
    return static_cast<const uint16_t*>(ImagePlane(image, p));
}
uint16_t* Samples(DvcImage& image, int p = 0) { return static_cast<uint16_t*>(ImagePlane(image, p)); }

// The record's region, cut to the image: a region that names no size
// stands for the whole image.
KernelRegion RegionOf(const DvcProcessParams& record, const DvcImage& image) {
    KernelRegion r;
    r.x0 = std::max(record.regionLeft, 0);
    r.y0 = std::max(record.regionTop, 0);
    // With regionLeft 100 and no width, an image 1000 wide gives x0 100 and width 900. A width
    // that the record names passes through as it is, so callers that need it inside the image test
    // it themselves.
    r.width = record.regionWidth > 0 ? record.regionWidth : image.width - r.x0;
    r.height = record.regionHeight > 0 ? record.regionHeight : image.height - r.y0;
    return r;
}

// Resets the record to a plain whole image once a step has applied its region and binning. Left as
// they were, the next step would crop and bin the result a second time.
void SetRegion(DvcProcessParams& record, int width, int height) {
    record.regionLeft = 0;
    record.regionTop = 0;
    record.regionWidth = width;
    record.regionHeight = height;
    record.outputBinning = 1;
}

// What every stage leaves on its output.
void FinishOutput(const DvcImage& input, DvcImage& output) {
    output.bitDepth = input.bitDepth;
    CopyImageAttributes(input, output);
}

int RawFactorsWork(const DvcImage& input, DvcImage& output, const DvcProcessParams& record, bool twoField,
                   const double* const linear[4], int linearLength) {
    RawFactorSet set;
    for (int k = 0; k < 4; ++k) set.factors[k] = record.rawFactors[k];
    // An image without a Bayer phase has no colour positions to tell apart, so the kernel is asked
    // to use one table for all samples.
    const bool oneTable = !IsBayerPhase(input.bayerPhase);
    const KernelRegion region = RegionOf(record, input);
    int r;
    if (!twoField) {
        r = ApplyRawFactors(oneTable, linear, linearLength, set, Samples(input), input.width, input.bitDepth, region,
                            1, 1, Samples(output), output.width, output.height);
    } else {
        // Odd rows in the upper half, even rows in the lower half.
        const uint16_t* lower = Samples(input) + std::size_t(input.height / 2) * std::size_t(input.width);
        r = ApplyRawFactorsField(0, linear, linearLength, set, Samples(input), input.width, input.bitDepth, region, 1,
                                 Samples(output), output.width, output.height);
        if (r == kKernelOk)
            r = ApplyRawFactorsField(1, linear, linearLength, set, lower, input.width, input.bitDepth, region, 1,
                                     Samples(output), output.width, output.height);
    }
    if (r != kKernelOk) return 2;
    FinishOutput(input, output);
    output.rawState = 2;
    return 0;
}

int ShadingWork(const DvcImage& input, DvcImage& output, const DvcProcessParams& record, int firstRow, bool twoField,
                const double* const linear[4], int linearLength) {
    const auto* descriptor = static_cast<const ShadingDescriptor*>(record.stepData[kDataShading]);
    if (descriptor == nullptr) return 2;
    ShadingMaps maps;
    // Mode 0 takes the gain map alone, modes 3 and 4 the offset map alone, and the other modes
    // both. A descriptor whose chosen maps are all missing is refused below.
    maps.gain = (descriptor->shadingMode == 3 || descriptor->shadingMode == 4) ? nullptr : descriptor->gainMap;
    maps.offset = descriptor->shadingMode == 0 ? nullptr : descriptor->offsetMap;
    maps.stride = descriptor->mapWidth;
    maps.height = descriptor->mapHeight;
    if (maps.gain == nullptr && maps.offset == nullptr) return 2;
    // The maps belong to the whole frame, not to the slice: a slice of 250 rows that starts at
    // frame row 500 needs at least 750 map rows. The kernel gets firstRow for the same reason, to
    // read the map rows at the slice's place.
    if (descriptor->mapWidth < input.width || descriptor->mapHeight < firstRow + input.height) return 2;
    const bool oneTable = !IsBayerPhase(input.bayerPhase);
    const KernelRegion region = RegionOf(record, input);
    int r;
    if (!twoField) {
        r = ApplyShading(oneTable, linear, linearLength, Samples(input), 0, firstRow, input.width, input.bitDepth,
                         region, 1, 1, maps, Samples(output), output.width, output.height);
    } else {
        const uint16_t* lower = Samples(input) + std::size_t(input.height / 2) * std::size_t(input.width);
        r = ApplyShadingField(0, linear, linearLength, Samples(input), 0, 0, input.width, input.bitDepth, region, 1,
                              maps, Samples(output), output.width, output.height);
        if (r == kKernelOk)
            r = ApplyShadingField(1, linear, linearLength, lower, 0, 0, input.width, input.bitDepth, region, 1, maps,
                                  Samples(output), output.width, output.height);
    }
    if (r != kKernelOk) return 2;
    // Without the gain map the channel levels come from the descriptor.
    if (maps.gain == nullptr && descriptor->factorMark != 0) {
        RawFactorSet set;
        for (int k = 0; k < 4; ++k) set.factors[k] = descriptor->channelFactors[k];
        // This pass works on the output in place, so its region starts at 0, 0 and not at the
        // input region's corner. It takes no linearity tables, since the shading pass above
        // already received them.
        KernelRegion whole{0, 0, std::min(region.width, output.width), std::min(region.height, output.height)};
        r = ApplyRawFactorsNoTables(oneTable, set, Samples(output), output.width, input.bitDepth, whole, 1, 1,
                                    Samples(output), output.width, output.height);
        if (r != kKernelOk) return 2;
    }
    FinishOutput(input, output);
    output.rawState = 1;
    return 0;
}

// The region's mosaic as rows of the region's own width: the input's own
// samples when the region spans whole rows from column 0.
const uint16_t* RegionMosaic(const DvcImage& input, int x0, int y0, int w, int h, std::vector<uint16_t>& copy) {
    // The result points either into the input or into `copy`, so the caller must keep both alive
    // while using it. Rows lie w samples apart in either case, which lets a kernel take the region
    // as a full image.
    const uint16_t* all = Samples(input);
    if (x0 == 0 && w == input.width) return all + std::size_t(y0) * std::size_t(input.width);
    copy.resize(std::size_t(w) * std::size_t(h));
    for (int row = 0; row < h; ++row)
        std::memcpy(&copy[std::size_t(row) * std::size_t(w)],
                    all + std::size_t(y0 + row) * std::size_t(input.width) + std::size_t(x0),
                    std::size_t(w) * sizeof(uint16_t));
    return copy.data();
}

// Runs a kernel that writes three planes of outWidth x outHeight samples
// (its rows outWidth apart) on the top-left part of the output planes.
// With `keep` the kernel sees what the output held there (a border
// recomputation). 0, or 2 when the kernel fails.
template <typename Fill>
int IntoOutput(DvcImage& output, int outWidth, int outHeight, bool keep, Fill&& fill) {
    uint16_t* planes[3] = {Samples(output, 0), Samples(output, 1), Samples(output, 2)};
    // Equal widths mean equal row spacing, so the kernel may write in place and sees the old
    // contents anyway. Otherwise rows must be moved: with outWidth 614 in an output 640 wide, row
    // 2 starts at sample 1228 of the temporary plane but at 1280 of the output.
    if (output.width == outWidth) return fill(planes) == kKernelOk ? 0 : 2;
    const std::size_t n = std::size_t(outWidth) * std::size_t(outHeight);
    std::vector<uint16_t> temp(3 * n, 0);
    uint16_t* t[3] = {temp.data(), temp.data() + n, temp.data() + 2 * n};
    const std::size_t rowBytes = std::size_t(outWidth) * sizeof(uint16_t);
    auto at = [&](int p, int row) { return planes[p] + std::size_t(row) * std::size_t(output.width); };
    auto tempRow = [&](int p, int row) { return t[p] + std::size_t(row) * std::size_t(outWidth); };
    if (keep)
        for (int p = 0; p < 3; ++p)
            for (int row = 0; row < outHeight; ++row) std::memcpy(tempRow(p, row), at(p, row), rowBytes);
    // A failing kernel leaves the output untouched on this path, because the rows are copied back
    // only afterwards.
    if (fill(t) != kKernelOk) return 2;
    for (int p = 0; p < 3; ++p)
        for (int row = 0; row < outHeight; ++row) std::memcpy(at(p, row), tempRow(p, row), rowBytes);
    return 0;
}

using ReducedOperation = int (PavetInterpolationsInterface::*)(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*,
                                                                CI2Matrix*, CI2Matrix*);

// The facade's read-out interpolation of modes 1 to 14 (index mode - 1).
constexpr ReducedOperation kReducedOperations[14] = {
    &PavetInterpolationsInterface::HFInterpolationA12,
    &PavetInterpolationsInterface::HFInterpolationB12,
    &PavetInterpolationsInterface::HFInterpolationA16,
    &PavetInterpolationsInterface::HFInterpolationB16,
    &PavetInterpolationsInterface::HFInterpolationA4,
    &PavetInterpolationsInterface::HFInterpolationB4,
    &PavetInterpolationsInterface::HFInterpolationA8,
    &PavetInterpolationsInterface::HFInterpolationB8,
    &PavetInterpolationsInterface::HFZeilenInterpolation_10_4__1_1,
    &PavetInterpolationsInterface::HFZeilenInterpolation_10_8__1_2,
    &PavetInterpolationsInterface::HFZeilenInterpolation_10_2__1_1,
    &PavetInterpolationsInterface::HFZeilenInterpolation_10_4__1_2,
    &PavetInterpolationsInterface::HFInterpolationA10,
    &PavetInterpolationsInterface::HFInterpolationD10,
};

// Border widths of the interpolation post-filter: the facade's method of
// code 8 leaves a wider border.
constexpr int kPostFilterBorder = 6;
constexpr int kPostFilterBorderCode8 = 26;

} // namespace

bool ScanFactorSize(int factor, int width, int height, int& outWidth, int& outHeight) {
    outWidth = 0;
    outHeight = 0;
    if (factor < 1 || width <= 0 || height <= 0) return false;
    // Rounded down to an even width: 1000 columns at factor 3 give 333, then 332. Rows are not
    // reduced.
    const int w = (width / factor) & ~1;
    if (w < 2 || height < 2) return false;
    outWidth = w;
    outHeight = height;
    return true;
}

bool ReducedReadoutSize(int mode, int width, int height, int& outWidth, int& outHeight) {
    outWidth = 0;
    outHeight = 0;
    if (width <= 0 || height <= 0) return false;
    // 64-bit arithmetic, since terms such as 4 * w + 3 can exceed the int range before the
    // division; the result is checked against that range at the end.
    const long long w = width, h = height;
    long long ow, oh;
    switch (mode) {
    case 2: ow = w / 3; oh = 2 * h; break;
    case 3: ow = w / 8; oh = h; break;
    case 4: ow = w / 4; oh = 2 * h; break;
    case 5: ow = w / 2; oh = h; break;
    case 6: ow = w; oh = 2 * h; break;
    // The eight-column patterns: the facade's operations for these modes
    // make one output column per four mosaic columns (two rows per row in
    // mode 8), and the camera's image information sizes them alike.
    case 7: ow = w / 4; oh = h; break;
    case 8: ow = w / 2; oh = 2 * h; break;
    case 9: ow = 614; oh = h; break;
    case 10: ow = 1228; oh = 932; break;
    case 11: ow = 306; oh = h; break;
    case 12: ow = 614; oh = 466; break;
    // A width that is no multiple of ten keeps part of its last group: 3007 columns give 6015 / 10
    // = 601 in mode 13 and 12031 / 10 = 1203 in mode 14.
    case 13: ow = (2 * w + 1) / 10; oh = h; break;
    case 14: ow = (4 * w + 3) / 10; oh = 2 * h; break;
    default: ow = w / 6; oh = h; break;
    }
    if (ow <= 0 || oh <= 0 || ow > INT32_MAX || oh > INT32_MAX) return false;
    outWidth = int(ow);
    outHeight = int(oh);
    return true;
}

void ReducedReadoutSteps(int mode, int width, int height, int& columnStep, int& rowStep) {
    int ow = 0, oh = 0;
    columnStep = 1;
    rowStep = 1;
    if (!ReducedReadoutSize(mode, width, height, ow, oh)) return;
    // Derived back from the output size: mode 3 on 1600 columns gives 200, hence a step of 8. The
    // maximum keeps the step at 1 where a fixed output width exceeds the mosaic's. Mode 10 has a
    // row step of 2 up to a height of 466, since its 932 rows are then at least twice the input's.
    columnStep = std::max(1, width / ow);
    rowStep = (long long)oh >= 2LL * height ? 2 : 1;
}

namespace {

// Reads block `id` of the facade and lets `use` have it; 2 when the facade
// is missing, the block is shorter than `index` ints (or `doubles`
// doubles) or the facade throws, else what `use` returns.
template <class Use>
int WithFacadeBlock(PavetInterpolationsInterface* facade, int id, int index, int doubles, Use use) {
    if (facade == nullptr || index < 0) return 2;
    try {
        int nInts = 0, nDoubles = 0;
        facade->GetParameterLen(id, nInts, nDoubles);
        if (index >= nInts || nDoubles < doubles) return 2;
        // One element more than the block holds, so the vectors are never empty and data() points
        // at real storage even for a block without doubles.
        std::vector<int> ints(std::size_t(nInts) + 1, 0);
        std::vector<double> values(std::size_t(std::max(nDoubles, 0)) + 1, 0.0);
        facade->GetParameter(id, ints.data(), values.data());
        // Still inside the try block, so that a throw from SetParameter in the caller's lambda
        // also turns into 2.
        return use(ints, values);
    } catch (int) {
        return 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

} // namespace

int SetFacadeBlockInt(PavetInterpolationsInterface* facade, int id, int index, int value, const double* double0) {
    // Reads the whole block, changes one value and writes everything back, because the facade is
    // given a block as a whole and the other entries must keep their values. With double0 the
    // block must have at least one double, or nothing is written.
    return WithFacadeBlock(facade, id, index, double0 != nullptr ? 1 : 0,
                           [&](std::vector<int>& ints, std::vector<double>& doubles) {
                               ints[std::size_t(index)] = value;
                               if (double0 != nullptr) doubles[0] = *double0;
                               facade->SetParameter(id, ints.data(), doubles.data());
                               return 0;
                           });
}

int FacadeBlockInt(PavetInterpolationsInterface* facade, int id, int index) {
    // Stays -1 when the block cannot be read, which is why the helper's result is not looked at. A
    // stored -1 looks the same to the caller.
    int value = -1;
    WithFacadeBlock(facade, id, index, 0, [&](std::vector<int>& ints, std::vector<double>&) {
        value = ints[std::size_t(index)];
        return 0;
    });
    return value;
}

// Not the same as bayerPhase - 1, which the kernels take: phases 1 and 2 trade places here, so the
// two numberings must not be mixed. Callers test IsBayerPhase first, as an unknown phase would
// pass for 0.
int RedPhaseOfBayer(int bayerPhase) {
    switch (bayerPhase) {
    case 1: return 1;   // red at row 0, column 1
    case 2: return 0;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

int ValidateStageImages(const DvcImage& input, const DvcImage& output, int code) {
    // Holds for DIB outputs as well: they must already carry a known format, a positive size and
    // memory before the step runs.
    if (!ImageHasData(input) || !ImageHasData(output)) return 2;
    if (IsRawCode(code)) {
        if (input.width != output.width || input.height != output.height || input.bitDepth != output.bitDepth ||
            input.format != DVC_FORMAT_SINGLE_PLANE || output.format != DVC_FORMAT_SINGLE_PLANE)
            return 2;
        return 0;
    }
    if (IsInterpolationCode(code)) {
        if (input.format != DVC_FORMAT_SINGLE_PLANE || output.format != DVC_FORMAT_PLANES) return 2;
        return 0;
    }
    // The DIB outputs change the format by design; their own checks decide.
    if (code >= kStepDibFromRaw && code <= kStepDibMatrix) return 0;
    return input.format == output.format ? 0 : 2;
}

// ---------------------------------------------------------------------------
// Stage base

PipelineStage::PipelineStage(CWorkerSet& workers, PipelineSlices& slices, int seamRows)
    : ParallelAbstraction(workers, slices) {
    SetSeamRows(seamRows);
}

// Defaults for a step whose rows stand alone: it may be sliced, keeps the row count and has
// nothing to prepare. A step that breaks one of these must override it, or slicing would change
// its result.
bool PipelineStage::Sliceable(const DvcProcessParams&) const { return true; }
bool PipelineStage::SameRows(int) const { return true; }
int PipelineStage::PrepareSlices(int) { return 0; }
void PipelineStage::BeginStep(int) {}

int PipelineStage::OutputRows() const {
    return (m_output != nullptr && m_output->Image() != nullptr) ? m_output->Image()->height : 0;
}

void PipelineStage::Begin(CImageSliceView& input, CImageSliceView& output, int code,
                          const DvcProcessParams& record) {
    m_input = &input;
    m_output = &output;
    m_code = code;
    // May raise the seam height or record how the step is run, so Begin has to come before
    // SlicesApply, which reads that height.
    BeginStep(code);
    m_record = record;
}

bool PipelineStage::SlicesApply(const DvcImage& in, const DvcImage& out) const {
    const int n = ThreadCount();
    const KernelRegion region = RegionOf(m_record, in);
    // Slices stand for the whole image: a region that is a window of it
    // runs whole, so the result never depends on the thread count.
    const bool wholeRegion = region.x0 == 0 && region.y0 == 0 && region.width >= in.width &&
                             region.height >= in.height && m_record.outputBinning <= 1;
    // The height limit leaves three seam heights of rows per thread: 32 seam rows on 4 threads
    // need 384 rows, while a seam height of 0 counts as 1 and needs 12. Equal output height is
    // required because both images are cut with the same slice heights.
    return Parallel() && n > 1 && in.height >= std::max(SeamRows(), 1) * n * 3 && wholeRegion &&
           Sliceable(m_record) && SameRows(m_code) && out.height == in.height;
}

int PipelineStage::RunStage(CImageSliceView& input, CImageSliceView& output, int code, DvcProcessParams& record) {
    Begin(input, output, code, record);
    DvcImage* in = input.Image();
    DvcImage* out = output.Image();
    if (in == nullptr || out == nullptr) return 2;
    try {
        const int v = ValidateStageImages(*in, *out, code);
        if (v != 0) return v;
        if (SlicesApply(*in, *out)) return RunParallel(record);
        // A whole run counts as worker 0 at frame row 0, and works on m_record so that the region
        // Work leaves there can be handed back.
        const int r = Work(*in, *out, m_record, 0, 0);
        record = m_record;
        return r;
    } catch (int code2) {
        // A thrown 0 must not pass for success, so it becomes 2.
        return code2 != 0 ? code2 : 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

void PipelineStage::PrepareSliceRecords(int n) {
    const auto* shading = static_cast<const ShadingDescriptor*>(m_record.stepData[kDataShading]);
    // Indices 0 to n - 1 are main slices, n to 2n - 2 the seam bands: with 4 threads, record 5
    // belongs to band 1.
    for (int i = 0; i < 2 * n - 1; ++i) {
        DvcProcessParams& rec = m_sliceRecords[i];
        rec = m_record;
        const DvcImage& band = i < n ? m_input->Main(i) : m_input->Seam(i - n);
        // Without seams the band records may still describe an earlier run, so their size must not
        // be used.
        if (i >= n && !m_seams) continue;
        rec.regionLeft = 0;
        rec.regionTop = 0;
        rec.regionWidth = band.width;
        rec.regionHeight = band.height;
        if (shading != nullptr) {
            // Each slice points to its own descriptor, kept in the stage so that the pointer stays
            // valid for the whole round.
            m_sliceShading[i] = *shading;
            rec.stepData[kDataShading] = &m_sliceShading[i];
        }
    }
}

void PipelineStage::FinishSlices() {
    DvcImage* out = m_output->Image();
    // The slices described their part of the output; the whole takes what
    // they all wrote alike.
    const DvcImage& first = m_output->Main(0);
    // Work wrote these on the slice records, which are separate from the output's record and share
    // only its pixels.
    out->format = first.format;
    out->bitDepth = first.bitDepth;
    CopyImageAttributes(first, *out);
}

int PipelineStage::RunParallel(DvcProcessParams& record) {
    const int n = ThreadCount();
    const int seam = SeamRows();
    if (m_input->GetMainSlices(n) != 0) return 2;
    if (m_output->GetMainSlices(n) != 0) return 2;
    m_seams = NeedsSeams() && seam > 0 && OutputRows() >= 3 * seam;
    if (m_seams) {
        if (m_input->PrepareSeamSlices(n, seam) != 0 || m_output->PrepareSeamSlices(n, seam) != 0) return 2;
    }
    // The workers fill the bands before the slices run and write their own
    // band back when it is done, unless the rows written back overlap
    // (then they go back here, in order).
    SetSeamFill(m_seams);
    // Decided before the round starts, since SeamDone reads the flag on the workers and may then
    // write bands back in any order.
    m_seamWriteBack = m_seams && m_output->WriteBacksApart(seam) && m_output->BeginWriteBack(seam) == 0;
    // If Work leaves part of the output unwritten, the output bands must start with what the image
    // holds there; otherwise the write-back would put old buffer contents into those rows.
    m_fillOutputSeams = !WritesWholeOutput();
    // While no slice writes what a band reads, each worker fills its band
    // and runs both its slices on one wake-up.
    SetSeamFused(m_seamWriteBack && !m_fillOutputSeams && !ImagesOverlap(*m_input->Image(), *m_output->Image()));
    PrepareSliceRecords(n);
    const int prepared = PrepareSlices(n);
    if (prepared != 0) return prepared;
    // Slices without seam bands run in one round; the stage keeps its seam
    // height, which still decides when an image is high enough to slice.
    const int keptSeam = SeamRows();
    if (!m_seams) SetSeamRows(0);
    const int result = RunSlices();
    SetSeamRows(keptSeam);
    SetSeamFill(false);
    SetSeamFused(false);
    DvcImage* out = m_output->Image();
    // Goes band by band from the top, so where two bands share rows the lower band's rows stand.
    if (m_seams && !m_seamWriteBack) m_output->WriteBackSeams(seam);
    m_seamWriteBack = false;
    if (result == 0) FinishSlices();
    record.regionWidth = out->width;
    record.regionHeight = out->height;
    // Taken from a slice's record, because Work may have applied the binning and reset it to 1
    // there.
    record.outputBinning = m_sliceRecords[0].outputBinning;
    return result;
}

// Slice i of the second step runs on the same thread right after slice i of the first and reads
// the rows just written. kNotChained comes back only before any pixel is processed, so the caller
// can still run the two steps one after the other; later failures return a step's own code or 2.
int PipelineStage::RunChained(CImageSliceView& input, CImageSliceView& middle, CImageSliceView& output, int code,
                              PipelineStage& next, int nextCode, DvcProcessParams& record) {
    DvcImage* in = input.Image();
    DvcImage* mid = middle.Image();
    DvcImage* out = output.Image();
    if (in == nullptr || mid == nullptr || out == nullptr || &next == this) return kNotChained;
    try {
        if (ValidateStageImages(*in, *mid, code) != 0 || ValidateStageImages(*mid, *out, nextCode) != 0)
            return kNotChained;
        const int n = ThreadCount();
        Begin(input, middle, code, record);
        // With seams, the first step would still replace rows around the borders after the second
        // had read them. The equal thread count makes slice i cover the same rows in both steps.
        if (!SlicesApply(*in, *mid) || NeedsSeams() || next.ThreadCount() != n) return kNotChained;
        // What this step's slices leave in the record: the whole middle image
        // at binning 1, as its run alone would hand on.
        DvcProcessParams between = record;
        SetRegion(between, mid->width, mid->height);
        next.Begin(middle, output, nextCode, between);
        if (!next.SlicesApply(*mid, *out) || (next.NeedsSeams() && next.SeamRows() > 0)) return kNotChained;
        if (input.GetMainSlices(n) != 0 || middle.GetMainSlices(n) != 0 || output.GetMainSlices(n) != 0)
            return kNotChained;
        m_seams = false;
        next.m_seams = false;
        PrepareSliceRecords(n);
        next.PrepareSliceRecords(n);
        if (PrepareSlices(n) != 0 || next.PrepareSlices(n) != 0) return 2;
        // RunSlice writes an entry only if the first step's slice succeeded, so results of an
        // earlier run would remain without this.
        for (int& r : m_nextResults) r = 0;
        m_next = &next;
        const int keptSeam = SeamRows();
        SetSeamRows(0);
        int result = RunSlices();
        SetSeamRows(keptSeam);
        // Must not survive the run, or a later RunStage would go on into the chained step. The
        // catch blocks clear it for the same reason.
        m_next = nullptr;
        if (result == 0) FinishSlices();
        record = between;
        if (result != 0) return result;
        for (int i = 0; i < n; ++i)
            if (m_nextResults[i] != 0) return m_nextResults[i];
        next.FinishSlices();
        record.regionWidth = out->width;
        record.regionHeight = out->height;
        record.outputBinning = next.m_sliceRecords[0].outputBinning;
        return 0;
    } catch (int code2) {
        m_next = nullptr;
        return code2 != 0 ? code2 : 2;
    } catch (const std::bad_alloc&) {
        m_next = nullptr;
        return 2;
    }
}

void PipelineStage::FillSeam(int j) {
    m_input->FillSeam(j);
    if (m_fillOutputSeams) m_output->FillSeam(j);
}

void PipelineStage::SeamDone(int j) {
    if (m_seamWriteBack) m_output->WriteBackSeam(j, SeamRows());
}

int PipelineStage::RunSlice(int index) {
    const int n = ThreadCount();
    if (index < n) {
        const int r = Work(m_input->Main(index), m_output->Main(index), m_sliceRecords[index],
                           m_input->FirstRow(index), index);
        // The chained step's slice reads the rows this one has just written.
        if (r == 0 && m_next != nullptr)
            m_nextResults[index] = m_next->Work(m_output->Main(index), m_next->m_output->Main(index),
                                                m_next->m_sliceRecords[index], m_output->FirstRow(index), index);
        // The chained step's result is not mixed in here: it waits in m_nextResults, so RunChained
        // can tell which step failed.
        return r;
    }
    const int j = index - n;
    // Band j takes worker number j, the same as main slice j, and so uses the same facade. The two
    // must not run at the same time.
    return Work(m_input->Seam(j), m_output->Seam(j), m_sliceRecords[index], m_input->SeamFirstRow(j), j);
}

// ---------------------------------------------------------------------------
// Colour interpolation

Colorinterpolation::Colorinterpolation(CWorkerSet& workers, PipelineSlices& slices)
    : PipelineStage(workers, slices, 32) {}

// Defined here, where the facade's type is complete, as m_facades destroys its facades through it.
Colorinterpolation::~Colorinterpolation() = default;

void Colorinterpolation::SetMode(int mode, int option) {
    m_mode = mode;
    // Only odd options from 3 to 15 name a scan factor: 5 gives 5, while 4, 17 and 0 all turn the
    // scan factor off.
    m_scanFactor = (option >= 3 && option <= 15 && (option & 1) != 0) ? option : 0;
    SetSeamRows(mode != 0 ? kSerialSeamRows : 32);
}

// The option word carries two settings for the facade: bit 0 goes into the border value as it is,
// and the second byte sets the first value of PVI_ID_HF_RANDSCHALTER to 1 only if it equals 1. So
// 0x0101 gives 1 and 1, and 0x0200 gives 0 and 0. The remaining blocks are written even after one
// failed, and the failures are joined into 2.
int Colorinterpolation::ApplySettings(PavetInterpolationsInterface* facade) const {
    const double one = 1.0;
    int r = SetFacadeBlockInt(facade, ID_BMINTERPOLATION_PRM, kDemosaicBorderInt, m_optionWord & 1);
    r |= SetFacadeBlockInt(facade, PVI_ID_HF_RANDSCHALTER, 0, ((m_optionWord >> 8) & 0xFF) == 1 ? 1 : 0);
    r |= SetFacadeBlockInt(facade, PVI_ID_MAXGRAUWERT, 0, m_maxValue, &one);
    // The facade keeps no block 2133; the value goes there all the same.
    SetFacadeBlockInt(facade, 2133, 0, m_maxValue, &one);
    return r != 0 ? 2 : 0;
}

void Colorinterpolation::SetInterpolationOptions(int optionWord) {
    const bool changed = optionWord != m_optionWord;
    m_optionWord = optionWord;
    // Set before the early return, because SetMode and BeginStep change the seam height too, even
    // when the option word has stayed the same.
    SetSeamRows(optionWord != 0 ? 32 : 16);
    // Every facade carries the settings since it was made; writing them
    // again rebuilds the facade's filter tables (tens of thousands of
    // exponentials each), which the engine asks for on every frame.
    if (!changed) return;
    // Facades not made yet are passed over; PrepareSlices gives them the current settings when it
    // creates them.
    for (auto& f : m_facades)
        if (f) ApplySettings(f.get());
}

void Colorinterpolation::SetMaxValue(int maxValue) {
    if (maxValue == m_maxValue) return;   // as above: the facades have it
    m_maxValue = maxValue;
    for (auto& f : m_facades)
        if (f) ApplySettings(f.get());
}

int Colorinterpolation::PrepareSlices(int threads) {
    // Made on the calling thread: each worker then uses only its own.
    for (int i = 0; i < threads && i < kMaxPipelineThreads; ++i) {
        // Facades are kept from run to run, so the cost of making them and their settings falls
        // only on the first use of a thread's slot.
        if (m_facades[i]) continue;
        PavetInterpolationsInterface* f = CreatePavetInterpolationsInterface(kFacadeMaxGrey);
        if (f == nullptr) return 2;
        m_facades[i].reset(f);
        if (ApplySettings(f) != 0) return 2;
    }
    return 0;
}

// The seam height of 40 is just enough. With 1004 rows on 4 threads the nominal border is 251 but
// the first slice has 252 rows; band 0 writes back rows 230 to 269, of which 252 to 269 are
// exactly the second slice's first 18. The height is only raised here and stays raised until
// SetMode or SetInterpolationOptions sets it again.
void Colorinterpolation::BeginStep(int code) {
    // The colour-difference kernel recomputes 18 rows at a frame's top
    // bilinear: the seams must replace all of them, or a slice border would
    // show in the result.
    if (m_mode == 0 && code == kStepInterpolation31 && SeamRows() < kColourDifferenceSeamRows)
        SetSeamRows(kColourDifferenceSeamRows);
    // 017 on a region of the frame gives the whole frame's colours over all
    // of the region: its core reads only inside, and its border strips read
    // their surroundings from the frame (mirrored only past the frame's own
    // edges). A slice run so costs its rows and its strips; a slice run as
    // a frame of its own needs two seam bands recomputed besides.
    m_frameRegions = m_mode == 0 && m_scanFactor == 0 && code == kStepInterpolation;
}

bool Colorinterpolation::Sliceable(const DvcProcessParams&) const {
    // The post-filter recomputes the borders of what it is given: on a
    // slice that would be a band across the image.
    return m_mode == 0 && m_scanFactor == 0 && m_optionWord != 2;
}

int Colorinterpolation::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow,
                             int worker) {
    if (m_mode > 14) return 0;
    if (worker < 0 || worker >= kMaxPipelineThreads) return 2;
    // Slices find their facades made by PrepareSlices; a whole run makes
    // the first one here, on the calling thread.
    if (!m_facades[worker] && (worker != 0 || PrepareSlices(1) != 0)) return 2;
    if (m_mode >= 1) return Reduced(input, output, record, m_facades[worker].get());
    const DvcImage* frame = m_frameRegions ? WholeInput() : nullptr;
    return Standard(input, output, record, m_facades[worker].get(), firstRow, frame);
}

// Binning of 2 or more goes to BayerCellsToRgb whatever the code or scan factor. Below that, a
// scan factor goes to DPAP_Binning, kStepInterpolation30 and kStepInterpolation31 to the
// whole-frame kernels, and the other codes to the facade. The result fills the top-left corner of
// the output, which may be larger than needed.
int Colorinterpolation::Standard(const DvcImage& input, DvcImage& output, DvcProcessParams& record,
                                 PavetInterpolationsInterface* facade, int firstRow, const DvcImage* frame) {
    if (!IsBayerPhase(input.bayerPhase)) return 2;
    const int binning = std::max(record.outputBinning, 1);
    const KernelRegion whole = RegionOf(record, input);
    // Column and width go down to even so that the region starts on the same Bayer column as the
    // image: left 101 and width 501 become 100 and 500. An odd first row stays and is answered by
    // a changed phase below.
    const int x0 = whole.x0 & ~1;
    const int y0 = whole.y0;
    const int w = whole.width & ~1;
    const int h = whole.height;
    int outWidth = 0, outHeight = 0;
    if (binning < 2 && m_scanFactor != 0) {
        if (x0 < 0 || y0 < 0 || x0 + w > input.width || y0 + h > input.height ||
            !ScanFactorSize(m_scanFactor, w, h, outWidth, outHeight))
            return 2;
    } else if (GetSubsampledSize(input.width, input.height, x0, y0, w, h, binning, binning, outWidth, outHeight) !=
               0) {
        return 2;
    }
    if (output.width < outWidth || output.height < outHeight) return 2;
    int phaseCode = input.bayerPhase - 1;
    if ((y0 & 1) != 0) phaseCode = PhaseForOddRow(phaseCode);
    uint16_t* planes[3] = {Samples(output, 0), Samples(output, 1), Samples(output, 2)};
    const int code = Code();
    int r = 0;
    if ((code == kStepInterpolation30 || code == kStepInterpolation31) && binning < 2 && m_scanFactor == 0) {
        // The kernels take whole frames: a window or a wider output goes
        // through frames of its own.
        const bool direct = x0 == 0 && y0 == 0 && w == input.width && h == input.height && output.width == w;
        std::vector<uint16_t> mosaic, temp;
        const uint16_t* m = Samples(input);
        uint16_t* p[3] = {planes[0], planes[1], planes[2]};
        if (!direct) {
            mosaic.resize(std::size_t(w) * std::size_t(h));
            for (int row = 0; row < h; ++row)
                std::memcpy(&mosaic[std::size_t(row) * std::size_t(w)],
                            Samples(input) + std::size_t(y0 + row) * std::size_t(input.width) + std::size_t(x0),
                            std::size_t(w) * sizeof(uint16_t));
            temp.resize(3 * mosaic.size());
            // Pointers are taken only after the resizes, which may move the vectors' memory.
            m = mosaic.data();
            for (int c = 0; c < 3; ++c) p[c] = temp.data() + std::size_t(c) * mosaic.size();
        }
        r = code == kStepInterpolation30
                ? DemosaicBilinear(phaseCode, m, w, h, input.bitDepth, p[0], p[1], p[2])
                : DemosaicColourDifferenceFull(phaseCode, m, w, h, input.bitDepth, p[0], p[1], p[2]);
        if (r != 0) return 2;
        if (!direct)
            for (int c = 0; c < 3; ++c)
                for (int row = 0; row < h; ++row)
                    std::memcpy(planes[c] + std::size_t(row) * std::size_t(output.width),
                                p[c] + std::size_t(row) * std::size_t(w), std::size_t(w) * sizeof(uint16_t));
    } else if (binning >= 2) {
        // Gets the whole image with the region's corner, so the phase is the image's own and not
        // phaseCode, which describes a mosaic that starts at the region.
        r = BayerCellsToRgb(input.bayerPhase - 1, Samples(input), input.width, input.bitDepth, x0, y0, w, h, binning,
                            binning, planes[0], planes[1], planes[2], output.width);
        if (r != 0) return 2;
    } else if (m_scanFactor != 0) {
        if (facade == nullptr) return 2;
        std::vector<uint16_t> copy;
        // The binning interpolation reads the mosaic only (its prefilter is
        // off), so the input's own rows may serve.
        uint16_t* mosaic = const_cast<uint16_t*>(RegionMosaic(input, x0, y0, w, h, copy));
        r = IntoOutput(output, outWidth, outHeight, false, [&](uint16_t* const p[3]) {
            DPAP_Binning stage(facade);
            stage.binningPrm[0] = m_scanFactor;
            stage.binningPrm[1] = 0;
            stage.binningPrm[2] = 1;
            stage.binningPrm[3] = 1;
            stage.binningPrm[4] = 2;
            // The mosaic here starts at the region, hence phaseCode; the stage counts phases from
            // 1, hence the added 1.
            return stage.Interpolate(w, h, phaseCode + 1, mosaic, outWidth, outHeight, p[0], p[1], p[2]);
        });
        if (r != 0) return 2;
    } else {
        if (facade == nullptr) return 2;
        const int id = code == kStepInterpolation8 ? 2133 : code == kStepInterpolation44 ? 2019
                     : code == kStepInterpolation45 ? 2020 : 2018;
        CI2Matrix raw, red, green, blue;
        // A slice of a frame-region step is the region of its rows in the
        // whole frame (slices start on even rows: the phase stays); the
        // facade writes the region's colours from the output's first row on.
        const bool inFrame = frame != nullptr && frame->width == input.width && x0 == 0 && y0 == 0 &&
                             firstRow >= 0 && firstRow + h <= frame->height && (firstRow & 1) == 0;
        const DvcImage& mosaic = inFrame ? *frame : input;
        const int top = inFrame ? firstRow : y0;
        raw.Init(mosaic.height, mosaic.width, const_cast<uint16_t*>(Samples(mosaic)));
        red.Init(output.height, output.width, planes[0]);
        green.Init(output.height, output.width, planes[1]);
        blue.Init(output.height, output.width, planes[2]);
        CBereich_Offset region;
        // The last column and row are inclusive: a slice of 250 rows from row 500 gives 500 to
        // 749.
        region.Init(x0, top, x0 + w - 1, top + h - 1);
        region.flag = 0;
        // The image's own phase, because the region lies in a matrix that starts at the frame's
        // first sample.
        region.redPhase = RedPhaseOfBayer(input.bayerPhase);
        r = facade->Farbinterpolation(id, &region, &raw, &red, &green, &blue);
        if (r != 0) return r;
        // Redoes only the border rows and columns, so IntoOutput must keep the facade's result for
        // the inside. Sliceable refuses this option, so the borders here are those of the run's
        // whole region.
        if (m_optionWord == 2) {
            std::vector<uint16_t> copy;
            const uint16_t* mosaic = RegionMosaic(input, x0, y0, w, h, copy);
            const int border = code == kStepInterpolation8 ? kPostFilterBorderCode8 : kPostFilterBorder;
            r = IntoOutput(output, w, h, true, [&](uint16_t* const p[3]) {
                return RedoBordersRowwise(phaseCode, mosaic, w, h, input.bitDepth, 0, 1, 1, p, w, h, border, border,
                                          border, border);
            });
            if (r != 0) return r;
        }
    }
    FinishOutput(input, output);
    output.interpolated = 1;
    SetRegion(record, outWidth, outHeight);
    return 0;
}

int Colorinterpolation::Reduced(const DvcImage& input, DvcImage& output, DvcProcessParams& record,
                                PavetInterpolationsInterface* facade) {
    if (!IsBayerPhase(input.bayerPhase)) return 2;
    const int binning = std::max(record.outputBinning, 1);
    const KernelRegion region = RegionOf(record, input);
    const int x0 = region.x0 & ~1, w = region.width & ~1, y0 = region.y0, h = region.height;
    int outWidth = 0, outHeight = 0;
    if (binning >= 2) {
        if (GetSubsampledSize(input.width, input.height, x0, y0, w, h, binning, binning, outWidth, outHeight) != 0 ||
            output.width < outWidth || output.height < outHeight)
            return 2;
        if (BayerCellsToRgb(input.bayerPhase - 1, Samples(input), input.width, input.bitDepth, x0, y0, w, h,
                            binning, binning, Samples(output, 0), Samples(output, 1), Samples(output, 2),
                            output.width) != 0)
            return 2;
    } else {
        if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > input.width || y0 + h > input.height) return 2;
        if (!ReducedReadoutSize(m_mode, w, h, outWidth, outHeight)) return 2;
        if (output.width < outWidth || output.height < outHeight) return 2;
        int phaseCode = input.bayerPhase - 1;
        if ((y0 & 1) != 0) phaseCode = PhaseForOddRow(phaseCode);
        int columnStep = 1, rowStep = 1;
        ReducedReadoutSteps(m_mode, w, h, columnStep, rowStep);
        std::vector<uint16_t> copy;
        const uint16_t* mosaic = RegionMosaic(input, x0, y0, w, h, copy);
        const int code = Code();
        int r;
        if (code == kStepInterpolation30 || code == kStepInterpolation31) {
            r = IntoOutput(output, outWidth, outHeight, false, [&](uint16_t* const p[3]) {
                return DemosaicSkippedColumns(phaseCode, mosaic, w, h, input.bitDepth, 0, columnStep, rowStep, p[0],
                                              p[1], p[2], outWidth, outHeight);
            });
        } else {
            r = FacadeReduced(input, output, x0, y0, w, h, facade);
            // The option's second byte asks for the border pass here: 0x0200 turns it on for modes
            // 1 to 8, on top of the facade's result. Modes 9 to 14 go without it.
            if (r == 0 && m_mode <= 8 && ((m_optionWord >> 8) & 0xFF) == 2)
                r = IntoOutput(output, outWidth, outHeight, true, [&](uint16_t* const p[3]) {
                    return RedoBordersRowwise(phaseCode, mosaic, w, h, input.bitDepth, 0, columnStep, rowStep, p,
                                              outWidth, outHeight, kPostFilterBorder, kPostFilterBorder,
                                              kPostFilterBorder, kPostFilterBorder);
                });
        }
        if (r != 0) return r;
    }
    FinishOutput(input, output);
    output.interpolated = 1;
    SetRegion(record, outWidth, outHeight);
    return 0;
}

int Colorinterpolation::FacadeReduced(const DvcImage& input, DvcImage& output, int x0, int y0, int w, int h,
                                      PavetInterpolationsInterface* facade) const {
    // The mode test also guards the table lookup below, whose index is mode - 1: mode 7 takes
    // entry 6, HFInterpolationA8.
    if (facade == nullptr || m_mode < 1 || m_mode > 14) return 2;
    CI2Matrix raw, red, green, blue;
    raw.Init(input.height, input.width, const_cast<uint16_t*>(Samples(input)));
    red.Init(output.height, output.width, Samples(output, 0));
    green.Init(output.height, output.width, Samples(output, 1));
    blue.Init(output.height, output.width, Samples(output, 2));
    CBereich_Offset region;
    region.Init(x0, y0, x0 + w - 1, y0 + h - 1);
    region.flag = 0;
    region.redPhase = RedPhaseOfBayer(input.bayerPhase);
    const int id = (m_mode & 1) != 0 ? 3014 : 3015;
    return (facade->*kReducedOperations[m_mode - 1])(id, &region, &raw, &red, &green, &blue);
}

// ---------------------------------------------------------------------------
// Raw stages

// Every output sample depends on its own input sample only: the slices
// need no seam bands (their copies and the extra round of wake-ups).
RawFactors::RawFactors(CWorkerSet& workers, PipelineSlices& slices) : PipelineStage(workers, slices, 0) {}

// The two fields lie one above the other, and Work looks for the second at half the height of what
// it is given. In a slice that point would not be where the second field starts, so these steps
// run whole.
bool RawFactors::Sliceable(const DvcProcessParams&) const { return !IsTwoField(Code()); }

int RawFactors::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int, int) {
    return RawFactorsWork(input, output, record, Code() == kStepRawFactorsTwoField, nullptr, 0);
}

Shading::Shading(CWorkerSet& workers, PipelineSlices& slices) : PipelineStage(workers, slices, 0) {}

bool Shading::Sliceable(const DvcProcessParams&) const { return !IsTwoField(Code()); }

int Shading::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int) {
    return ShadingWork(input, output, record, firstRow, Code() == kStepShadingTwoField, nullptr, 0);
}

Linearity::Linearity(CWorkerSet& workers, PipelineSlices& slices) : PipelineStage(workers, slices, 0) {}

void Linearity::SetTables(const LinearityDescriptor& tables, int firstRawStep) {
    // Copies the descriptor, not the tables behind its pointer: these must stay in place until the
    // last run that uses them.
    m_tables = tables;
    m_firstRawStep = firstRawStep;
}

bool Linearity::Sliceable(const DvcProcessParams&) const { return !IsTwoField(Code()); }

namespace {

// The linearity step: the raw factors or, after a shading step, the
// shading, each through the tables.
int LinearityWork(const LinearityDescriptor& tables, int firstRawStep, int code, const DvcImage& input,
                  DvcImage& output, DvcProcessParams& record, int firstRow) {
    if (tables.tables == nullptr || tables.entries <= 0) return 2;
    const double* linear[4];
    // Kind 4 has four tables one behind another: with 4096 entries they start at 0, 4096, 8192 and
    // 12288. Any other kind shares one table, so all four pointers are equal.
    for (int k = 0; k < 4; ++k)
        linear[k] = tables.tableKind == 4 ? tables.tables + std::size_t(k) * std::size_t(tables.entries)
                                          : tables.tables;
    const bool twoField = code == kStepLinearityTwoField;
    if (firstRawStep == kRawShadingType)
        return ShadingWork(input, output, record, firstRow, twoField, linear, tables.entries);
    return RawFactorsWork(input, output, record, twoField, linear, tables.entries);
}

} // namespace

int Linearity::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int) {
    return LinearityWork(m_tables, m_firstRawStep, Code(), input, output, record, firstRow);
}

// Picks the work by the step's code, so one stage object can run these six raw codes with the same
// helpers as the separate classes. A code outside them fails with 2 and leaves the output alone.
int StepOne::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int) {
    const int code = Code();
    switch (code) {
    case kStepRawFactors:
    case kStepRawFactorsTwoField:
        return RawFactorsWork(input, output, record, code == kStepRawFactorsTwoField, nullptr, 0);
    case kStepShading:
    case kStepShadingTwoField:
        return ShadingWork(input, output, record, firstRow, code == kStepShadingTwoField, nullptr, 0);
    case kStepLinearity:
    case kStepLinearityTwoField:
        return LinearityWork(m_tables, m_firstRawStep, code, input, output, record, firstRow);
    default: return 2;
    }
}

RawMatrix::RawMatrix(CWorkerSet& workers, PipelineSlices& slices) : PipelineStage(workers, slices, 0) {}

int RawMatrix::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int, int) {
    const auto* matrix = static_cast<const ColourMatrixBlock*>(record.stepData[kDataColourMatrix]);
    if (matrix == nullptr || !IsBayerPhase(input.bayerPhase)) return 2;
    // The kernel learns neither the record's region nor the output's size: it covers the whole
    // input, and the output must be just as large.
    ApplyColourMatrixMosaic(Samples(input), input.width, input.height, input.bitDepth, input.bayerPhase - 1,
                            matrix->m, Code() == kStepRawMatrix33 ? 1 : 0, Samples(output));
    FinishOutput(input, output);
    return 0;
}

RowBands::RowBands(CWorkerSet& workers, PipelineSlices& slices) : ParallelAbstraction(workers, slices) {
    SetSeamRows(0);
}

int RowBands::RunBands(int rows, const std::function<int(int first, int count)>& work) {
    if (rows <= 0) return 0;
    const int n = ThreadCount();
    // A band of fewer rows than this is not worth a worker's wake-up.
    constexpr int kMinBandRows = 16;
    // With 4 threads, fewer than 64 rows run in one call on the calling thread. 100 rows are cut
    // into 26, 24, 26 and 24.
    if (!Parallel() || n < 2 || rows < n * kMinBandRows) return work(0, rows);
    MainSliceHeights(rows, n, m_count);
    int first = 0;
    for (int i = 0; i < n; ++i) {
        m_first[i] = first;
        first += m_count[i];
    }
    // Only the address is kept: the function belongs to the caller and is needed until RunSlices
    // has returned. Clearing it afterwards makes a stray RunSlice fail with 2.
    m_work = &work;
    m_rows = rows;
    const int r = RunSlices();
    m_work = nullptr;
    return r;
}

int RowBands::RunSlice(int index) {
    if (m_work == nullptr || index < 0 || index >= ThreadCount()) return 2;
    return (*m_work)(m_first[index], m_count[index]);
}

// ---------------------------------------------------------------------------
// Colour stages

int ApplyWhiteFactors(const DvcImage& input, DvcImage& output, const DvcProcessParams& record) {
    if (input.format != DVC_FORMAT_PLANES || !ImageHasData(input) || !ImageHasData(output) ||
        output.format != DVC_FORMAT_PLANES)
        return 2;
    // Written as a negated test so that NaN is refused along with factors below 1.
    for (double f : record.furtherFactors)
        if (!(f >= 1.0)) return 2;
    const KernelRegion region = RegionOf(record, input);
    // The fewest rows that the region, the input below its top row and the output allow: a region
    // of 500 rows from row 600 of a 1000-row input gives 400.
    const int rows = std::min(region.height, std::min(input.height - region.y0, output.height));
    // Row by row: the kernel takes a table or computes each sample by the
    // number of samples it is given, and the two differ for samples above
    // the bit depth (the colour-difference interpolation leaves such). A
    // row is the same in every slicing, so the result never depends on the
    // thread count.
    for (int p = 0; p < 3; ++p)
        for (int j = 0; j < rows; ++j) {
            const KernelRegion row{region.x0, region.y0 + j, region.width, 1};
            if (ApplyPlaneGain(record.furtherFactors[p], Samples(input, p), input.width, input.bitDepth, row, 1, 1,
                               Samples(output, p) + std::size_t(j) * std::size_t(output.width),
                               output.width) != kKernelOk)
                return 2;
        }
    FinishOutput(input, output);
    return 0;
}

WhiteCorrection::WhiteCorrection(CWorkerSet& workers, PipelineSlices& slices) : PipelineStage(workers, slices, 0) {}

int WhiteCorrection::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int, int) {
    return ApplyWhiteFactors(input, output, record);
}

DibFilters::DibFilters(CWorkerSet& workers, PipelineSlices& slices) : PipelineStage(workers, slices, 0) {}

// Input and output may differ in row order: GetMainSlices places the slices of a bottom-up DIB
// from the end, so slice i covers the same picture rows in both images.
bool DibFilters::Sliceable(const DvcProcessParams&) const { return true; }

namespace {

// 0 when the input converts into the output's memory as a DIB of its size.
int ConvertToDib(const CDibLuts& tables, const DvcImage& input, DvcImage& output) {
    const std::size_t size = GetDibSize(input.width, input.height);
    uint8_t* dib = static_cast<uint8_t*>(output.data);
    if (size == 0 || dib == nullptr) return 1;
    int r;
    // The order matters: single planes with a Bayer phase are taken first, so the mono conversion
    // sees only those without one. Three planes need a Bayer phase as well.
    if (input.format == DVC_FORMAT_SINGLE_PLANE && input.data != nullptr && IsBayerPhase(input.bayerPhase))
        r = tables.ConvertBayer(input.data, input.width, input.height, input.bitDepth, input.bayerPhase, dib, size);
    else if (input.format == DVC_FORMAT_SINGLE_PLANE && input.data != nullptr)
        r = tables.ConvertMono(input.data, input.width, input.height, input.bitDepth, dib, size);
    else if (input.format == DVC_FORMAT_PLANES && input.plane[0] && input.plane[1] && input.plane[2] &&
             IsBayerPhase(input.bayerPhase)) {
        const void* const planes[3] = {input.plane[0], input.plane[1], input.plane[2]};
        r = tables.ConvertPlanes(planes, input.width, input.height, input.bitDepth, dib, size);
    } else
        return 1;
    if (r != 0) return 1;
    CopyImageAttributes(input, output);
    // Set after CopyImageAttributes, so that the values of the 8-bit DIB stand and not any taken
    // from the input.
    output.format = DVC_FORMAT_DIB;
    output.width = input.width;
    output.height = input.height;
    output.bitDepth = 8;
    output.whiteLevel = 255;
    return 0;
}

} // namespace

int DibFilters::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int, int) {
    const int code = Code();
    if (code == kStepDibFromRaw || code == kStepDibFromPlanes) {
        if (m_tables == nullptr || m_tables->Length() == 0) return 1;
        return ConvertToDib(*m_tables, input, output);
    }
    if (code == kStepDibWhite) {
        // The factors go into the input planes themselves, so the colour image is changed for
        // whoever reads it next. The DIB is an addition made only when tables are loaded.
        const int r = ApplyWhiteFactors(input, const_cast<DvcImage&>(input), record);
        if (r != 0) return r;
        if (m_tables != nullptr && m_tables->Length() > 0) ConvertToDib(*m_tables, input, output);
        return 0;
    }
    if (code == kStepDibMatrix) {
        const auto* matrix = static_cast<const ColourMatrixBlock*>(record.stepData[kDataColourMatrix]);
        if (m_tables == nullptr || m_tables->Length() == 0 || matrix == nullptr) return 2;
        if (input.format != DVC_FORMAT_PLANES || output.data == nullptr) return 2;
        const int binning = std::max(record.outputBinning, 1);
        KernelRegion region = RegionOf(record, input);
        region.x0 &= ~1;
        region.y0 &= ~1;
        int outWidth = 0, outHeight = 0;
        if (GetSubsampledSize(input.width, input.height, region.x0, region.y0, region.width, region.height, binning,
                              binning, outWidth, outHeight) != 0)
            return 2;
        // The output record first states the room available, which must be large enough; after
        // success it is set to the size really written.
        if (output.width < outWidth || output.height < outHeight) return 2;
        const PlaneSet planes{Samples(input, 0), Samples(input, 1), Samples(input, 2), input.width};
        const double unit[3] = {1.0, 1.0, 1.0};
        const int r = ApplyColourMatrixToDib(planes, input.bitDepth, region, binning, binning, unit, matrix->m,
                                             m_tables->GetColourTable(0), m_tables->GetColourTable(1),
                                             m_tables->GetColourTable(2), m_tables->Length(),
                                             static_cast<uint8_t*>(output.data), GetDibSize(outWidth, outHeight));
        if (r != 0) return 2;
        CopyImageAttributes(input, output);
        output.format = DVC_FORMAT_DIB;
        output.width = outWidth;
        output.height = outHeight;
        output.bitDepth = 8;
        output.whiteLevel = 255;
        SetRegion(record, outWidth, outHeight);
        return 0;
    }
    return 0;
}

} // namespace devcore
