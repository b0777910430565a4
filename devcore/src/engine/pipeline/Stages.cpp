#include "engine/pipeline/Stages.h"

#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "kernels/ColourMatrix.h"
#include "kernels/Demosaic.h"
#include "kernels/KernelResult.h"
#include "kernels/RawFactors.h"
#include "kernels/Shading.h"

#include <pixcore/Matrizen.h>
#include <pixcore/PavetInterpolationsInterface.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace devcore {

namespace {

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
    r.width = record.regionWidth > 0 ? record.regionWidth : image.width - r.x0;
    r.height = record.regionHeight > 0 ? record.regionHeight : image.height - r.y0;
    return r;
}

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
    maps.gain = (descriptor->shadingMode == 3 || descriptor->shadingMode == 4) ? nullptr : descriptor->gainMap;
    maps.offset = descriptor->shadingMode == 0 ? nullptr : descriptor->offsetMap;
    maps.stride = descriptor->mapWidth;
    maps.height = descriptor->mapHeight;
    if (maps.gain == nullptr && maps.offset == nullptr) return 2;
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
        KernelRegion whole{0, 0, std::min(region.width, output.width), std::min(region.height, output.height)};
        r = ApplyRawFactorsNoTables(oneTable, set, Samples(output), output.width, input.bitDepth, whole, 1, 1,
                                    Samples(output), output.width, output.height);
        if (r != kKernelOk) return 2;
    }
    FinishOutput(input, output);
    output.rawState = 1;
    return 0;
}

} // namespace

int SetFacadeBlockInt(PavetInterpolationsInterface* facade, int id, int index, int value, const double* double0) {
    if (facade == nullptr || index < 0) return 2;
    try {
        int nInts = 0, nDoubles = 0;
        facade->GetParameterLen(id, nInts, nDoubles);
        if (index >= nInts || (double0 != nullptr && nDoubles < 1)) return 2;
        std::vector<int> ints(std::size_t(nInts) + 1, 0);
        std::vector<double> doubles(std::size_t(std::max(nDoubles, 0)) + 1, 0.0);
        facade->GetParameter(id, ints.data(), doubles.data());
        ints[std::size_t(index)] = value;
        if (double0 != nullptr) doubles[0] = *double0;
        facade->SetParameter(id, ints.data(), doubles.data());
    } catch (int) {
        return 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return 0;
}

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

bool PipelineStage::Sliceable(const DvcProcessParams&) const { return true; }
bool PipelineStage::SameRows(int) const { return true; }
int PipelineStage::PrepareSlices(int) { return 0; }
void PipelineStage::BeginStep(int) {}

int PipelineStage::OutputRows() const {
    return (m_output != nullptr && m_output->Image() != nullptr) ? m_output->Image()->height : 0;
}

int PipelineStage::RunStage(CImageSliceView& input, CImageSliceView& output, int code, DvcProcessParams& record) {
    m_input = &input;
    m_output = &output;
    m_code = code;
    BeginStep(code);
    m_record = record;
    DvcImage* in = input.Image();
    DvcImage* out = output.Image();
    if (in == nullptr || out == nullptr) return 2;
    try {
        const int v = ValidateStageImages(*in, *out, code);
        if (v != 0) return v;
        const int n = ThreadCount();
        const int seam = SeamRows();
        const KernelRegion region = RegionOf(m_record, *in);
        // Slices stand for the whole image: a region that is a window of it
        // runs whole, so the result never depends on the thread count.
        const bool wholeRegion = region.x0 == 0 && region.y0 == 0 && region.width >= in->width &&
                                 region.height >= in->height && m_record.outputBinning <= 1;
        if (Parallel() && n > 1 && in->height >= std::max(seam, 1) * n * 3 && wholeRegion && Sliceable(m_record) &&
            SameRows(code) && out->height == in->height)
            return RunParallel(record);
        const int r = Work(*in, *out, m_record, 0, 0);
        record = m_record;
        return r;
    } catch (int code2) {
        return code2 != 0 ? code2 : 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

int PipelineStage::RunParallel(DvcProcessParams& record) {
    const int n = ThreadCount();
    const int seam = SeamRows();
    if (m_input->GetMainSlices(n) != 0) return 2;
    if (m_output->GetMainSlices(n) != 0) return 2;
    m_seams = seam > 0 && OutputRows() >= 3 * seam;
    if (m_seams) {
        if (m_input->GetSeamSlices(n, seam) != 0 || m_output->GetSeamSlices(n, seam) != 0) return 2;
    }
    const auto* shading = static_cast<const ShadingDescriptor*>(m_record.stepData[kDataShading]);
    for (int i = 0; i < 2 * n - 1; ++i) {
        DvcProcessParams& rec = m_sliceRecords[i];
        rec = m_record;
        const DvcImage& band = i < n ? m_input->Main(i) : m_input->Seam(i - n);
        if (i >= n && !m_seams) continue;
        rec.regionLeft = 0;
        rec.regionTop = 0;
        rec.regionWidth = band.width;
        rec.regionHeight = band.height;
        if (shading != nullptr) {
            m_sliceShading[i] = *shading;
            rec.stepData[kDataShading] = &m_sliceShading[i];
        }
    }
    const int prepared = PrepareSlices(n);
    if (prepared != 0) return prepared;
    const int result = RunSlices();
    DvcImage* out = m_output->Image();
    if (m_seams) m_output->WriteBackSeams(seam);
    if (result == 0) {
        // The slices described their part of the output; the whole takes
        // what they all wrote alike.
        const DvcImage& first = m_output->Main(0);
        out->format = first.format;
        out->bitDepth = first.bitDepth;
        CopyImageAttributes(first, *out);
    }
    record.regionWidth = out->width;
    record.regionHeight = out->height;
    record.outputBinning = m_sliceRecords[0].outputBinning;
    return result;
}

int PipelineStage::RunSlice(int index) {
    const int n = ThreadCount();
    if (index < n) {
        return Work(m_input->Main(index), m_output->Main(index), m_sliceRecords[index], m_input->FirstRow(index),
                    index);
    }
    const int j = index - n;
    return Work(m_input->Seam(j), m_output->Seam(j), m_sliceRecords[index], m_input->SeamFirstRow(j), j);
}

// ---------------------------------------------------------------------------
// Colour interpolation

Colorinterpolation::Colorinterpolation(CWorkerSet& workers, PipelineSlices& slices)
    : PipelineStage(workers, slices, 32) {}

Colorinterpolation::~Colorinterpolation() = default;

void Colorinterpolation::SetMode(int mode, int option) {
    m_mode = mode;
    m_scanFactor = (option >= 3 && option <= 15 && (option & 1) != 0) ? option : 0;
    SetSeamRows(mode != 0 ? kSerialSeamRows : 32);
}

int Colorinterpolation::ApplySettings(PavetInterpolationsInterface* facade) const {
    const double one = 1.0;
    int r = SetFacadeBlockInt(facade, ID_BMINTERPOLATION_PRM, 0, m_optionWord & 1);
    r |= SetFacadeBlockInt(facade, PVI_ID_HF_RANDSCHALTER, 0, ((m_optionWord >> 8) & 0xFF) == 1 ? 1 : 0);
    r |= SetFacadeBlockInt(facade, PVI_ID_MAXGRAUWERT, 0, m_maxValue, &one);
    // The facade keeps no block 2133; the value goes there all the same.
    SetFacadeBlockInt(facade, 2133, 0, m_maxValue, &one);
    return r != 0 ? 2 : 0;
}

void Colorinterpolation::SetInterpolationOptions(int optionWord) {
    m_optionWord = optionWord;
    SetSeamRows(optionWord != 0 ? 32 : 16);
    for (auto& f : m_facades)
        if (f) ApplySettings(f.get());
}

void Colorinterpolation::SetMaxValue(int maxValue) {
    m_maxValue = maxValue;
    for (auto& f : m_facades)
        if (f) ApplySettings(f.get());
}

int Colorinterpolation::PrepareSlices(int threads) {
    // Made on the calling thread: each worker then uses only its own.
    for (int i = 0; i < threads && i < kMaxPipelineThreads; ++i) {
        if (m_facades[i]) continue;
        PavetInterpolationsInterface* f = CreatePavetInterpolationsInterface(kFacadeMaxGrey);
        if (f == nullptr) return 2;
        m_facades[i].reset(f);
        if (ApplySettings(f) != 0) return 2;
    }
    return 0;
}

void Colorinterpolation::BeginStep(int code) {
    // The colour-difference kernel recomputes 18 rows at a frame's top
    // bilinear: the seams must replace all of them, or a slice border would
    // show in the result.
    if (m_mode == 0 && code == kStepInterpolation31 && SeamRows() < kColourDifferenceSeamRows)
        SetSeamRows(kColourDifferenceSeamRows);
}

bool Colorinterpolation::Sliceable(const DvcProcessParams&) const {
    return m_mode == 0 && m_scanFactor == 0;
}

int Colorinterpolation::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int, int worker) {
    if (m_mode > 14) return 0;
    if (m_mode >= 1) return Reduced(input, output, record);
    if (worker < 0 || worker >= kMaxPipelineThreads) return 2;
    // Slices find their facades made by PrepareSlices; a whole run makes
    // the first one here, on the calling thread.
    if (!m_facades[worker] && (worker != 0 || PrepareSlices(1) != 0)) return 2;
    return Standard(input, output, record, m_facades[worker].get());
}

int Colorinterpolation::Standard(const DvcImage& input, DvcImage& output, DvcProcessParams& record,
                                 PavetInterpolationsInterface* facade) {
    if (!IsBayerPhase(input.bayerPhase)) return 2;
    const int binning = std::max(record.outputBinning, 1);
    const KernelRegion whole = RegionOf(record, input);
    const int x0 = whole.x0 & ~1;
    const int y0 = whole.y0;
    const int w = whole.width & ~1;
    const int h = whole.height;
    int outWidth = 0, outHeight = 0;
    if (GetSubsampledSize(input.width, input.height, x0, y0, w, h, binning, binning, outWidth, outHeight) != 0)
        return 2;
    if (output.width < outWidth || output.height < outHeight) return 2;
    int phaseCode = input.bayerPhase - 1;
    if ((y0 & 1) != 0) phaseCode = PhaseForOddRow(phaseCode);
    uint16_t* planes[3] = {Samples(output, 0), Samples(output, 1), Samples(output, 2)};
    const int code = Code();
    int r = 0;
    if ((code == kStepInterpolation30 || code == kStepInterpolation31) && binning < 2) {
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
        r = BayerCellsToRgb(input.bayerPhase - 1, Samples(input), input.width, input.bitDepth, x0, y0, w, h, binning,
                            binning, planes[0], planes[1], planes[2], output.width);
        if (r != 0) return 2;
    } else if (m_scanFactor != 0) {
        // The binning interpolation of a scan factor is not in this library.
        return 2;
    } else {
        if (facade == nullptr) return 2;
        const int id = code == kStepInterpolation8 ? 2133 : code == kStepInterpolation44 ? 2019
                     : code == kStepInterpolation45 ? 2020 : 2018;
        CI2Matrix raw, red, green, blue;
        raw.Init(input.height, input.width, const_cast<uint16_t*>(Samples(input)));
        red.Init(output.height, output.width, planes[0]);
        green.Init(output.height, output.width, planes[1]);
        blue.Init(output.height, output.width, planes[2]);
        CBereich_Offset region;
        region.Init(x0, y0, x0 + w - 1, y0 + h - 1);
        region.flag = 0;
        region.redPhase = RedPhaseOfBayer(input.bayerPhase);
        r = facade->Farbinterpolation(id, &region, &raw, &red, &green, &blue);
        if (r != 0) return r;
    }
    FinishOutput(input, output);
    output.interpolated = 1;
    SetRegion(record, outWidth, outHeight);
    return 0;
}

int Colorinterpolation::Reduced(const DvcImage& input, DvcImage& output, DvcProcessParams& record) {
    const int binning = std::max(record.outputBinning, 1);
    // Reduced-readout frames are only interpolated cell by cell here.
    if (binning < 2 || !IsBayerPhase(input.bayerPhase)) return 2;
    const KernelRegion region = RegionOf(record, input);
    const int x0 = region.x0 & ~1, w = region.width & ~1;
    int outWidth = 0, outHeight = 0;
    if (GetSubsampledSize(input.width, input.height, x0, region.y0, w, region.height, binning, binning, outWidth,
                          outHeight) != 0 ||
        output.width < outWidth || output.height < outHeight)
        return 2;
    if (BayerCellsToRgb(input.bayerPhase - 1, Samples(input), input.width, input.bitDepth, x0, region.y0, w,
                        region.height, binning, binning, Samples(output, 0), Samples(output, 1), Samples(output, 2),
                        output.width) != 0)
        return 2;
    FinishOutput(input, output);
    output.interpolated = 1;
    SetRegion(record, outWidth, outHeight);
    return 0;
}

// ---------------------------------------------------------------------------
// Raw stages

RawFactors::RawFactors(CWorkerSet& workers, PipelineSlices& slices) : PipelineStage(workers, slices, 16) {}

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
    m_tables = tables;
    m_firstRawStep = firstRawStep;
}

bool Linearity::Sliceable(const DvcProcessParams&) const { return !IsTwoField(Code()); }

int Linearity::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int) {
    if (m_tables.tables == nullptr || m_tables.entries <= 0) return 2;
    const double* linear[4];
    for (int k = 0; k < 4; ++k)
        linear[k] = m_tables.tableKind == 4 ? m_tables.tables + std::size_t(k) * std::size_t(m_tables.entries)
                                            : m_tables.tables;
    const bool twoField = Code() == kStepLinearityTwoField;
    if (m_firstRawStep == kRawShadingType)
        return ShadingWork(input, output, record, firstRow, twoField, linear, m_tables.entries);
    return RawFactorsWork(input, output, record, twoField, linear, m_tables.entries);
}

RawMatrix::RawMatrix(CWorkerSet& workers, PipelineSlices& slices) : PipelineStage(workers, slices, 0) {}

int RawMatrix::Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int, int) {
    const auto* matrix = static_cast<const ColourMatrixBlock*>(record.stepData[kDataColourMatrix]);
    if (matrix == nullptr || !IsBayerPhase(input.bayerPhase)) return 2;
    ApplyColourMatrixMosaic(Samples(input), input.width, input.height, input.bitDepth, input.bayerPhase - 1,
                            matrix->m, Code() == kStepRawMatrix33 ? 1 : 0, Samples(output));
    FinishOutput(input, output);
    return 0;
}

// ---------------------------------------------------------------------------
// Colour stages

int ApplyWhiteFactors(const DvcImage& input, DvcImage& output, const DvcProcessParams& record) {
    if (input.format != DVC_FORMAT_PLANES || !ImageHasData(input) || !ImageHasData(output) ||
        output.format != DVC_FORMAT_PLANES)
        return 2;
    for (double f : record.furtherFactors)
        if (!(f >= 1.0)) return 2;
    const KernelRegion region = RegionOf(record, input);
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

bool DibFilters::Sliceable(const DvcProcessParams&) const { return true; }

namespace {

// 0 when the input converts into the output's memory as a DIB of its size.
int ConvertToDib(const CDibLuts& tables, const DvcImage& input, DvcImage& output) {
    const std::size_t size = GetDibSize(input.width, input.height);
    uint8_t* dib = static_cast<uint8_t*>(output.data);
    if (size == 0 || dib == nullptr) return 1;
    int r;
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
