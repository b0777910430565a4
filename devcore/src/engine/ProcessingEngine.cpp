/*
 * Turns raw camera samples into the delivered image by working through a planned list of steps.
 * PrepareIntermediateImages must come first: it fills m_plan and gives memory to the intermediate
 * images the plan names. ProcessFrame then passes the samples and the first step to the intake,
 * and ProcessSteps runs the remaining steps, with averaging and file dumps on request;
 * ProcessImage instead plans and runs the whole list on an image in memory. Both end in RunSteps,
 * where each step reads what the one before it wrote. The plan, the worker pool and the library
 * facade are shared by all of this.
 */
#include "engine/ProcessingEngine.h"

#include "image/ImageSteps.h"
#include "engine/pipeline/CpuInfo.h"
#include "image/BiaFile.h"
#include "image/ImageRecord.h"
#include "kernels/ColourMatrix.h"
#include "kernels/PlaneTools.h"

#include <pixcore/BildAlgorithmenInterface.h>
#include <pixcore/BlemishPixel.h>
#include <pixcore/DPAP_Blemishes.h>
#include <pixcore/Matrizen.h>
#include <pixcore/PavetAWBInterface.h>
#include <pixcore/PavetInterpolationsInterface.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace devcore {

namespace {

// 16383, the largest 14-bit value. For m_facade it is only a start value, which SetMaxValue
// replaces.
constexpr int kFacadeMaxGrey = 0x3FFF;
constexpr int kDefectMapCapacity = 10000;
constexpr int kAveragingBlock = 1100;
constexpr int kSharpeningBlock = 11001;
constexpr int kNoiseBlock = 6001;
constexpr int kDefectCorrectionBlock = 501;

// The words of a processing record that colour steps rewrite while a list runs; RunSteps takes
// them before the first step and puts them back after the last.
struct RegionWords {
    int32_t left, top, width, height, binning;
    static RegionWords Of(const DvcProcessParams& r) {
        return {r.regionLeft, r.regionTop, r.regionWidth, r.regionHeight, r.outputBinning};
    }
    void Restore(DvcProcessParams& r) const {
        r.regionLeft = left;
        r.regionTop = top;
        r.regionWidth = width;
        r.regionHeight = height;
        r.outputBinning = binning;
    }
};

int SizeRawImage(EngineImage& e, const DvcImage& like, int width, int height) {
    std::size_t bytes = 0;
    if (!PlaneBytes(width, height, like.bitDepth, bytes) || bytes == 0) return 2;
    if (e.blocks[0].Resize(bytes) != 0) return 2;
    // The copy brings over the other image's pointers as well, so `data` and `plane` are replaced
    // at once; left alone, a step would write into the image that served as the pattern.
    e.image = like;
    e.image.format = DVC_FORMAT_SINGLE_PLANE;
    e.image.data = e.blocks[0].GetBlock();
    for (auto& p : e.image.plane) p = nullptr;
    e.image.width = width;
    e.image.height = height;
    return 0;
}

// Size and attributes come from `like`, but the depth is `bits`: an 8-bit output can thus be
// prepared in planes of the source's depth. Gives 2 when the size is empty or does not compute, or
// a block cannot grow.
int SizeColourImage(EngineImage& e, const DvcImage& like, int bits) {
    std::size_t bytes = 0;
    if (!PlaneBytes(like.width, like.height, bits, bytes) || bytes == 0) return 2;
    for (auto& b : e.blocks)
        if (b.Resize(bytes) != 0) return 2;
    e.image = like;
    e.image.format = DVC_FORMAT_PLANES;
    e.image.bitDepth = bits;
    e.image.data = nullptr;
    for (int p = 0; p < 3; ++p) e.image.plane[p] = e.blocks[p].GetBlock();
    return 0;
}

// Reads a PixCore block, lets `edit` change it and writes it back.
template <typename Interface, typename Edit>
int EditBlock(Interface* object, int id, Edit edit) {
    int nInts = 0, nDoubles = 0;
    object->GetParameterLen(id, nInts, nDoubles);
    // One element more than reported, so that data() points at a real element even for a block
    // without values; a negative length counts as 0.
    std::vector<int> ints(std::size_t(std::max(nInts, 0)) + 1, 0);
    std::vector<double> doubles(std::size_t(std::max(nDoubles, 0)) + 1, 0.0);
    object->GetParameter(id, ints.data(), doubles.data());
    // `edit` is told the reported length because the vector is one longer. When it refuses,
    // nothing is written back and the block stays as it was.
    if (!edit(ints, nInts, doubles)) return 2;
    object->SetParameter(id, ints.data(), doubles.data());
    return 0;
}

bool ThreePlanes(const DvcImage& image) {
    return image.format == DVC_FORMAT_PLANES && ImageHasData(image);
}

} // namespace

CProcessingEngine::CProcessingEngine() {
    // An interface that cannot be had stays null: the steps that need it
    // then fail with their own result instead of the engine.
    try {
        m_facade = CreatePavetInterpolationsInterface(kFacadeMaxGrey);
    } catch (int) {
        m_facade = nullptr;
    } catch (const std::bad_alloc&) {
        m_facade = nullptr;
    }
    try {
        m_whiteBalance = CreatePavetAWBInterface();
    } catch (int) {
        m_whiteBalance = nullptr;
    } catch (const std::bad_alloc&) {
        m_whiteBalance = nullptr;
    }
    try {
        m_algorithms = CreateBildAlgorithmenInterface(kFacadeMaxGrey);
    } catch (int) {
        m_algorithms = nullptr;
    } catch (const std::bad_alloc&) {
        m_algorithms = nullptr;
    }
    // Without a facade the stage would make one of its own; it stays out.
    if (m_facade != nullptr) {
        try {
            m_blemishStage = new DPAP_Blemishes(m_facade);
        } catch (int) {
            m_blemishStage = nullptr;
        } catch (const std::bad_alloc&) {
            m_blemishStage = nullptr;
        }
    }
    // The engine's own defect list: every engine edits and searches into
    // its own, so a camera's list never lands in another camera's or the
    // global engine's.
    try {
        m_defects = std::make_unique<CBlemishPixel2>(kDefectMapCapacity);
    } catch (int) {
        m_defects.reset();
    } catch (const std::bad_alloc&) {
        m_defects.reset();
    }
    m_colour = std::make_unique<Colorinterpolation>(m_workers, m_slices);
    m_rawFactors = std::make_unique<RawFactors>(m_workers, m_slices);
    m_rowBands = std::make_unique<RowBands>(m_workers, m_slices);
    m_shading = std::make_unique<Shading>(m_workers, m_slices);
    m_dib = std::make_unique<DibFilters>(m_workers, m_slices);
    m_white = std::make_unique<WhiteCorrection>(m_workers, m_slices);
    m_rawMatrix = std::make_unique<RawMatrix>(m_workers, m_slices);
    m_linearity = std::make_unique<Linearity>(m_workers, m_slices);
    m_stepOne = std::make_unique<StepOne>(m_workers, m_slices);
    // Has to follow the creation of all nine stages, since it calls each of them without a null
    // test.
    DistributeThreadCount(DefaultThreadCount(std::string()));
    // 0x101 has bit 0 set and 1 in its second byte, which turns on both facade switches in
    // SetInterpolationOptions.
    SetInterpolationOptions(0x101);
}

CProcessingEngine::~CProcessingEngine() {
    // The queue thread may still be running a calibration on this object:
    // it stops before any member goes.
    Stop();
    // The worker threads end before the stages and library objects they work with are destroyed.
    m_workers.StopAll();
    m_colour.reset();
    m_rawFactors.reset();
    m_rowBands.reset();
    m_shading.reset();
    m_dib.reset();
    m_white.reset();
    m_rawMatrix.reset();
    m_linearity.reset();
    m_stepOne.reset();
    ReleaseInterfaces();
}

// The engine owns these four raw pointers. Each is set to null after its delete, so a second call
// does nothing.
void CProcessingEngine::ReleaseInterfaces() {
    delete m_facade;
    m_facade = nullptr;
    delete m_whiteBalance;
    m_whiteBalance = nullptr;
    delete m_algorithms;
    m_algorithms = nullptr;
    // Its destructor leaves the facade alone: the order is safe.
    delete m_blemishStage;
    m_blemishStage = nullptr;
}

// The engine keeps the clamped count, which CorrectDefects reads to decide whether to wake the
// workers early; the stages and the defect strips are given the count as it was asked for.
void CProcessingEngine::DistributeThreadCount(int count) {
    const ThreadSetting s = ClampThreadCount(count);
    m_threadCount = s.count;
    for (ParallelAbstraction* stage : std::initializer_list<ParallelAbstraction*>{
             m_colour.get(), m_rawFactors.get(), m_rowBands.get(), m_shading.get(), m_dib.get(), m_white.get(), m_rawMatrix.get(),
             m_linearity.get(), m_stepOne.get()})
        stage->SetThreadCount(count);
    m_defectStrips.SetThreadCount(count);
}

void CProcessingEngine::SetMaxValue(int maxValue) {
    // Writing the value makes the facade rebuild its grey-value tables
    // (tens of thousands of exponentials), and every frame asks for it: it
    // is written when it differs from what the facade reports, which also
    // catches a write through the facade's parameter blocks.
    if (maxValue != m_facadeMaxValue || FacadeBlockInt(m_facade, PVI_ID_MAXGRAUWERT, 0) != maxValue) {
        const double one = 1.0;
        SetFacadeBlockInt(m_facade, PVI_ID_MAXGRAUWERT, 0, maxValue, &one);
        // The facade keeps no block 2133; the value goes there all the same.
        SetFacadeBlockInt(m_facade, 2133, 0, maxValue, &one);
        m_facadeMaxValue = maxValue;
    }
    // Outside the test on purpose: the colour stage keeps its own value and is told on every call,
    // even when the facade was already right.
    m_colour->SetMaxValue(maxValue);
}

// Bit 0 is the border switch. Bits 8 to 15 form a number that turns the second switch on only when
// it is exactly 1: 0x100 sets that switch alone, and 0x200 sets neither. The colour stage gets the
// whole word.
void CProcessingEngine::SetInterpolationOptions(int optionWord) {
    m_interpolationOptions = optionWord;
    SetFacadeBlockInt(m_facade, ID_BMINTERPOLATION_PRM, kDemosaicBorderInt, optionWord & 1);
    SetFacadeBlockInt(m_facade, PVI_ID_HF_RANDSCHALTER, 0, ((optionWord >> 8) & 0xFF) == 1 ? 1 : 0);
    m_colour->SetInterpolationOptions(optionWord);
}

void CProcessingEngine::SetKernelParameters(const int32_t parameters[4]) {
    m_intake.SetKernelParameters(parameters);
}

void CProcessingEngine::SetBinning(int mode, int horizontal, int vertical, int horizontal2, int vertical2) {
    m_intake.SetBinning(mode, horizontal, vertical, horizontal2, vertical2);
}

// Lowers the recorded sizes and never raises them; no block is resized. With a width of 800, a
// region width of 1000 becomes 800 while 600 stays 600.
void CProcessingEngine::ClampImageSizes(int width, int height) {
    for (DvcImage* image : {&m_rawA.image, &m_rawB.image}) {
        image->width = std::min(image->width, width);
        image->height = std::min(image->height, height);
    }
    m_plan.record.regionWidth = std::min(m_plan.record.regionWidth, width);
    m_plan.record.regionHeight = std::min(m_plan.record.regionHeight, height);
}

int CProcessingEngine::PrepareIntermediateImages(const DvcImage& source, const DvcProcessParams& record,
                                                 const LinearityDescriptor* linearity, const DvcImage& destination,
                                                 int windowX, int windowY, bool doubledBuffer) {
    try {
        m_plan.PointAtOwnBlocks();
        m_windowX = windowX;
        m_windowY = windowY;
        // Cleared before planning, so that the output kind of an earlier plan does not carry over.
        m_plan.dibOutput = false;
        m_plan.eightBitOutput = false;
        if (PlanSteps(source, destination, linearity, record, m_plan) != kPlanOk) return 2;
        // Only buffers the plan names get memory. Step i reads entry i and writes entry i + 1, so
        // a plan of 3 steps uses entries 0 to 3; hence the <= in the loop. The range test keeps
        // other entry values from indexing outside the array.
        bool named[7] = {};
        for (int k = 0; k <= m_plan.stepCount && k < kPlanEntries; ++k)
            if (m_plan.buffers[k] >= kBufSource && m_plan.buffers[k] <= kBufColourB) named[m_plan.buffers[k]] = true;
        // Only raw image A is doubled, and only for DIB output: a source of 800 x 600 then gives A
        // 1600 x 1200, while B stays 800 x 600.
        const bool doubled = doubledBuffer && m_plan.dibOutput;
        const int rawWidth = doubled ? 2 * source.width : source.width;
        const int rawHeight = doubled ? 2 * source.height : source.height;
        if (named[kBufRawA] && SizeRawImage(m_rawA, source, rawWidth, rawHeight) != 0) return 2;
        if (named[kBufRawB] && SizeRawImage(m_rawB, source, source.width, source.height) != 0) return 2;
        // Eight-bit and DIB outputs are made from planes of the source's
        // depth, converted only by the last step.
        const int colourBits =
            (m_plan.dibOutput || m_plan.eightBitOutput) ? source.bitDepth : destination.bitDepth;
        // Colour images take their size from the destination, unlike the raw ones, which follow
        // the source.
        if (named[kBufColourA] && SizeColourImage(m_colourA, destination, colourBits) != 0) return 2;
        if (named[kBufColourB] && SizeColourImage(m_colourB, destination, colourBits) != 0) return 2;
    } catch (int) {
        return 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
    return 0;
}

// Turns a plan entry into the image it stands for. Null means that there is no separate image, and
// RunSteps then lets the step write onto its own input.
DvcImage* CProcessingEngine::BufferOf(int entry, DvcImage& source, DvcImage& destination) {
    switch (entry) {
    case kBufSource: return &source;
    case kBufDestination: return &destination;
    case kBufRawA: return &m_rawA.image;
    case kBufRawB: return &m_rawB.image;
    case kBufColourA: return &m_colourA.image;
    // Colour B is given out only when it is entry 2, the output of the step at index 1. In any
    // other plan the entry yields null and the step works in place.
    case kBufColourB: return m_plan.buffers[2] == kBufColourB ? &m_colourB.image : nullptr;
    default: return nullptr;
    }
}

// Runs the steps from `first` up to but not including `end`. The run stops at the end code, at the
// first result other than 0, or when there is no input image. Exceptions of type int and memory
// failures become results, so the clean-up after the loop takes place for them too.
int CProcessingEngine::RunSteps(DvcImage& source, DvcImage& destination, int first, int end, int interpolationMode,
                                int interpolationOption) {
    DvcProcessParams& record = m_plan.record;
    const RegionWords saved = RegionWords::Of(record);
    DvcImage* src = &source;
    // When entry 0 is the destination, the steps work on a copy made there. From here on `src` is
    // the destination, so an entry naming the source leads to the copy too, and the caller's
    // samples are not written.
    if (m_plan.buffers[0] == kBufDestination) {
        CopyImage(source, destination);
        src = &destination;
    }
    first = std::max(first, 0);
    end = std::min(end, kMaxSteps);
    // A run that begins in the middle finds its input through the plan: with first = 3 it reads
    // entry 3, which step 2 wrote.
    DvcImage* input = first == 0 ? src : BufferOf(m_plan.buffers[first], *src, destination);
    int result = 0;
    try {
        for (int i = first; i < end && input != nullptr; ++i) {
            const int code = record.steps[i];
            DvcImage* output = BufferOf(m_plan.buffers[i + 1], *src, destination);
            if (output == nullptr) output = input;
            if (code == kStepEnd) {
                // An end code at step 0 means an empty list, and the image still has to reach its
                // output. Later in the list the last step has already written it there.
                if (i == 0) result = CopyImage(*input, *output);
                break;
            }
            m_inputView.Bind(input);
            m_outputView.Bind(output);
            switch (code) {
            case kStepRawFactors:
            case kStepRawFactorsTwoField:
                result = m_rawFactors->RunStage(m_inputView, m_outputView, code, record);
                break;
            case kStepShading:
            case kStepShadingTwoField:
                result = m_shading->RunStage(m_inputView, m_outputView, code, record);
                break;
            case kStepLinearity:
            case kStepLinearityTwoField:
                // The tables belong to the current plan, so they are handed over before every run
                // instead of being kept from an earlier one.
                m_linearity->SetTables(m_plan.linearity, m_plan.firstRawStep);
                result = m_linearity->RunStage(m_inputView, m_outputView, code, record);
                break;
            case kStepRawMatrix32:
            case kStepRawMatrix33:
                result = m_rawMatrix->RunStage(m_inputView, m_outputView, code, record);
                break;
            case kStepWhiteCorrection:
                result = m_white->RunStage(m_inputView, m_outputView, code, record);
                break;
            case kStepDefects504:
            case kStepDefects509:
                // Only code 509 sets the algorithm flag. The window goes in with its row first.
                result = CorrectDefects(*input, code == kStepDefects509 ? 1 : 0,
                                        static_cast<const DefectListDescriptor*>(record.stepData[kDataDefects]),
                                        *output, m_windowY, m_windowX);
                break;
            case kStepPost11:
            case kStepPost12:
            case kStepPost13:
            case 100:
            case 101:
            case 102:
            case 103:
                // No samples change for these codes, but the next step reads from the next plan
                // entry, so the image has to be carried there.
                result = CopyImage(*input, *output);
                break;
            case kStepColourTransform: result = ApplyColourTransform(*input, *output); break;
            case kStepColourMatrix: result = ApplyColourMatrix(*input, *output); break;
            case kStepDibFromRaw:
            case kStepDibFromPlanes:
            case kStepDibWhite:
            case kStepDibMatrix:
                m_dib->SetTables(&m_dibTables);
                result = m_dib->RunStage(m_inputView, m_outputView, code, record);
                break;
            case kStepEightBitPlane:
            case kStepEightBitPlanes:
                output->bitDepth = 8;
                ConvertImageTo8Bit(*input, *output);
                break;
            default:
                if (IsInterpolationCode(code)) {
                    m_colour->SetMode(interpolationMode, interpolationOption);
                    // A DIB step right after takes its slices in the same
                    // round of the workers, on the rows each has just made.
                    const int nextCode = i + 1 < end ? record.steps[i + 1] : 0;
                    // The DIB step at i + 1 writes entry i + 2. Input, planes and DIB are all in
                    // use during a chained run, so chaining is tried only when the DIB image is
                    // neither of the other two.
                    DvcImage* dib = nextCode == kStepDibFromPlanes || nextCode == kStepDibWhite ||
                                            nextCode == kStepDibMatrix
                                        ? BufferOf(m_plan.buffers[i + 2], *src, destination)
                                        : nullptr;
                    int chained = PipelineStage::kNotChained;
                    if (dib != nullptr && dib != output && dib != input) {
                        m_dib->SetTables(&m_dibTables);
                        m_chainView.Bind(dib);
                        chained = m_colour->RunChained(m_inputView, m_outputView, m_chainView, code, *m_dib,
                                                       nextCode, record);
                        m_chainView.Bind(nullptr);
                    }
                    if (chained == PipelineStage::kNotChained) {
                        // Without chaining only the interpolation runs now; a DIB step after it
                        // gets its own turn of the loop.
                        result = m_colour->RunStage(m_inputView, m_outputView, code, record);
                    } else {
                        result = chained;
                        output = dib;
                        // Two steps are done, so the DIB step is skipped: chained at i = 2, the
                        // loop goes on with step 4 and reads the DIB image. Without this the DIB
                        // step would run twice.
                        ++i;
                    }
                }
                break;
            }
            if (result != 0) break;
            input = output;
        }
    } catch (int code) {
        // A thrown 0 would look like success, so it becomes 2.
        result = code != 0 ? code : 2;
    } catch (const std::bad_alloc&) {
        result = 2;
    }
    // The views are members and outlive the call, while the images may belong to the caller;
    // unbinding leaves no pointer to them behind.
    m_inputView.Bind(nullptr);
    m_outputView.Bind(nullptr);
    // Gives the next run of the same plan its planned region again, also after a failed step.
    saved.Restore(record);
    return result;
}

int CProcessingEngine::ProcessImage(DvcImage& source, const DvcProcessParams& record,
                                    const LinearityDescriptor* linearity, DvcImage& destination) {
    // Keeps the shift below in range. A 12-bit source gives (1 << 12) - 1 = 4095 as its largest
    // value.
    const int bits = std::clamp(source.bitDepth, 1, 16);
    SetMaxValue((1 << bits) - 1);
    // Tables that already exist are kept; they are made only when there are none.
    if (m_dibTables.Length() == 0 && m_dibTables.Init(GetLutLength(bits)) != 0) return 2;
    const int prepared = PrepareIntermediateImages(source, record, linearity, destination, 0, 0, false);
    if (prepared != 0) return prepared;
    // Written to the plan's own record, because the caller's is const. The region's size stays as
    // planned, only its corner moves to the origin.
    m_plan.record.regionLeft = 0;
    m_plan.record.regionTop = 0;
    const int result = RunSteps(source, destination, 0, kMaxSteps, 0, 0);
    if (result == 0) SetWhiteLevel(destination, 0, m_force8Bit);
    return result;
}

// Runs the plan from step 1 on, as the intake is given step 0 in ProcessFrame. With averaging,
// defects are corrected first, then the frame goes into the average, and the remaining steps run
// only once the average is complete.
int CProcessingEngine::ProcessSteps(DvcImage& source, DvcImage& destination, int interpolationMode,
                                    int interpolationOption, const AveragingRecord* averaging,
                                    const DumpRequest* dump) {
    // CorrectDefects skips an image that is marked as corrected, so a mark left by the previous
    // frame would leave this one uncorrected.
    for (DvcImage* image : {&source, &destination, &m_rawA.image, &m_rawB.image, &m_substitute.image,
                            &m_colourA.image, &m_colourB.image})
        image->defectsCorrected = 0;
    const bool dumping = dump != nullptr && dump->settings != nullptr && dump->counter != nullptr;
    // A raw-type dump of raw intermediate A: true when it wrote a file.
    auto dumpRaw = [&](int flag) {
        if (!dumping) return false;
        // The result holds two values: the low byte must be 1 and the part above it kBiaWritten
        // for a file to count as written.
        const int r = m_dump.DumpFrame(*dump->settings, flag, *dump->counter, m_rawA.image);
        return (r & 0xFF) == 1 && (r >> 8) == kBiaWritten;
    };
    auto advance = [&] {
        // The counter stops at INT_MAX instead of overflowing.
        if (dumping && *dump->counter < INT_MAX) ++*dump->counter;
    };
    int rest = 1;
    bool wroteBefore = false;
    if (averaging != nullptr) {
        // 0 can stand for "none found" because the search begins at step 1.
        int defectStep = 0;
        for (int i = 1; i < kMaxSteps && m_plan.record.steps[i] != 0; ++i)
            if (m_plan.record.steps[i] == kStepDefects504 || m_plan.record.steps[i] == kStepDefects509) {
                defectStep = i;
                break;
            }
        int r = 0;
        if (defectStep != 0) {
            // `end` is exclusive, so the defect step itself is included: found at step 2, steps 1
            // and 2 run here and the rest begins at 3.
            r = RunSteps(source, destination, 1, defectStep + 1, interpolationMode, interpolationOption);
            rest = defectStep + 1;
        } else {
            // The plan has no defect step, yet a list is there: raw image A is corrected in place,
            // so that defects do not enter the average.
            const auto* list = static_cast<const DefectListDescriptor*>(m_plan.record.stepData[kDataDefects]);
            // Without a defect list there is nothing to correct before averaging.
            if (list != nullptr) r = CorrectDefects(m_rawA.image, 0, list, m_rawA.image, m_windowY, m_windowX);
        }
        if (r != 0) return r;
        const bool wrote0 = dumpRaw(kDumpRaw);
        // A count of 0 means that no average is running, so this frame becomes the reference;
        // later frames are added to it.
        r = m_averagedFrames == 0 ? StartAveraging(m_rawA.image, *averaging) : AverageStep(m_rawA.image);
        const bool wrote1 = dumpRaw(kDumpLli);
        // True when either dump wrote a file. Both used the same number, so the counter goes up
        // once for the pair.
        if (wrote1 || wrote0 != wrote1) advance();
        // Until the average is complete the frame ends here, without the remaining steps and
        // without a result dump.
        if (r == DVC_AVERAGING_INCOMPLETE) return r;
        if (r != 0) return r;
        // The counter is not raised yet: the result dump below uses the same number, and one
        // advance then covers both.
        wroteBefore = dumpRaw(kDumpBlc);
    }
    const int result = RunSteps(source, destination, rest, kMaxSteps, interpolationMode, interpolationOption);
    if (dumping) {
        if (destination.format == DVC_FORMAT_SINGLE_PLANE || destination.format == DVC_FORMAT_PLANES) {
            const bool wrote3 = m_dump.DumpResult(*dump->settings, *dump->counter, destination);
            if (wrote3 || wroteBefore != wrote3) advance();
        } else if (wroteBefore) {
            // This output format gets no result dump, but the number used by the averaged raw
            // image must still be passed.
            advance();
        }
    }
    return result;
}

// Hands one frame or field to the intake together with step 0, whose output is plan entry 1.
// Without a planned step or that entry there is nowhere to write, and the call returns
// DVC_BAD_ARGUMENT.
int CProcessingEngine::ProcessFrame(int fieldIndex, const void* samples, int x, int y, int width, int height,
                                    int inputBits, int bits, int reductionX, int reductionY, DvcImage& target,
                                    int packing, bool mono) {
    if (m_plan.stepCount <= 0 || m_plan.buffers[1] == 0) return DVC_BAD_ARGUMENT;
    const DvcProcessParams& record = m_plan.record;
    FirstStepContext context;
    context.target = m_plan.buffers[1];
    context.firstCode = record.steps[0];
    context.firstRawStepType = m_plan.firstRawStep;
    context.linearity = m_plan.linearity;
    // The address of the plan's shading member is never null, so the record's data pointer decides
    // whether the intake is given shading at all.
    context.shading = record.stepData[kDataShading] ? &m_plan.shading : nullptr;
    context.region = KernelRegion{record.regionLeft, record.regionTop, record.regionWidth, record.regionHeight};
    std::copy(record.rawFactors, record.rawFactors + 4, context.rawFactors);
    context.transferMode = packing;
    // The intake writes through the records; the blocks stay the engine's.
    m_lentRawA.image = m_rawA.image;
    m_lentRawB.image = m_rawB.image;
    context.rawA = &m_lentRawA;
    context.rawB = &m_lentRawB;
    context.facade = m_facade;
    context.bands = m_rowBands.get();
    RawFrame frame;
    frame.fieldIndex = fieldIndex;
    frame.samples = samples;
    frame.x = x;
    frame.y = y;
    frame.width = width;
    frame.height = height;
    frame.inputWidth = inputBits;
    frame.bits = bits;
    frame.reductionX = reductionX;
    frame.reductionY = reductionY;
    frame.output = &target;
    frame.whiteLevelKind = packing;
    frame.mono = mono;
    int result = 2;
    try {
        result = m_intake.ProcessFrame(context, frame);
    } catch (int) {
        result = 2;
    } catch (const std::bad_alloc&) {
        result = 2;
    }
    // Only the attributes come back: a line-pair expansion gives the lent
    // records blocks of their own, which the engine's images never point at.
    for (auto pair : {std::make_pair(&m_lentRawA, &m_rawA), std::make_pair(&m_lentRawB, &m_rawB)}) {
        // When the pointers differ, the engine's image keeps its old attributes too, since the new
        // ones describe the other block.
        if (pair.first->image.data == pair.second->image.data) pair.second->image = pair.first->image;
    }
    return result;
}

// Begins an average with this frame as the reference. Success is reported as
// DVC_AVERAGING_INCOMPLETE, never as 0, because one frame does not finish an average here.
int CProcessingEngine::StartAveraging(DvcImage& image, const AveragingRecord& averaging) {
    if (m_algorithms == nullptr) return 1;
    if (image.data == nullptr || image.width <= 0 || image.height <= 0) return 1;
    try {
        EditBlock(m_algorithms, kAveragingBlock, [&](std::vector<int>& ints, int nInts, std::vector<double>&) {
            // Bounded by both lengths: at most seven settings are copied, and fewer when the
            // library's block is shorter.
            for (int i = 0; i < 7 && i < nInts; ++i) ints[std::size_t(i)] = averaging.settings[i];
            return true;
        });
        m_averagingLimit = averaging.frameLimit;
        CI2Matrix frame;
        frame.Init(image.height, image.width, static_cast<uint16_t*>(image.data));
        m_algorithms->InitRekursivenTiefpassReferenz(&frame, 0);
    } catch (int) {
        return 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
    // Set only after the library has taken the frame. A failure leaves the count at 0, so
    // ProcessSteps begins again with the next frame.
    m_averagedFrames = 1;
    return DVC_AVERAGING_INCOMPLETE;
}

// Adds one frame to the running average. With a limit of 4, frames 1 to 3 give
// DVC_AVERAGING_INCOMPLETE, the first of them from StartAveraging, and frame 4 gives 0.
int CProcessingEngine::AverageStep(DvcImage& image) {
    if (m_algorithms == nullptr || image.data == nullptr || image.width <= 0 || image.height <= 0) return 1;
    try {
        CI2Matrix frame;
        frame.Init(image.height, image.width, static_cast<uint16_t*>(image.data));
        m_algorithms->RekursiverTiefpassStep(&frame, 0);
    } catch (int) {
        return 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
    // Goes back to 0 instead of overflowing; ProcessSteps takes 0 as the sign to start a new
    // average.
    m_averagedFrames = m_averagedFrames == 0x7FFFFFFF ? 0 : m_averagedFrames + 1;
    // A negative limit makes every frame after the first a finished result. The count is not reset
    // on reaching the limit, so the frames that follow also return 0 and the average runs on.
    if (m_averagingLimit < 0 || m_averagedFrames >= m_averagingLimit) return 0;
    return DVC_AVERAGING_INCOMPLETE;
}

// Keeps the map of the last list, so that a list staying the same from frame to frame is read
// once. The words themselves are compared, not the pointer, so a list edited in place is noticed.
// Null when the list cannot be read.
CBlemishPixel2* CProcessingEngine::DefectMapOf(const DefectListDescriptor& list) {
    const std::size_t words = std::size_t(list.lengthBytes / 2);
    if (m_defectMap && m_defectMapWords.size() == words &&
        std::memcmp(m_defectMapWords.data(), list.words, words * sizeof(uint16_t)) == 0)
        return m_defectMap.get();
    // Old map and words go before the new list is read; after a failure the cache is empty and the
    // next call reads again.
    m_defectMap.reset();
    m_defectMapWords.clear();
    auto map = std::make_unique<CBlemishPixel2>(kDefectMapCapacity);
    if (map->ReadFromBuffer(int(words), list.words) != 0) return nullptr;
    // The words are stored before the map: if this copy throws, m_defectMap is still null and the
    // test at the top does not take half a cache for a hit.
    m_defectMapWords.assign(list.words, list.words + words);
    m_defectMap = std::move(map);
    return m_defectMap.get();
}

// Corrects the listed pixels in the destination, which may be the source itself; a separate
// destination first gets a copy of the samples. Needs two single-plane images of equal size and
// depth with two bytes a sample, and a list of at least one word.
int CProcessingEngine::CorrectDefects(DvcImage& source, int algorithmFlag, const DefectListDescriptor* list,
                                      DvcImage& destination, int windowY, int windowX) {
    if (source.defectsCorrected != 0) return 0;
    if (source.format != DVC_FORMAT_SINGLE_PLANE || destination.format != DVC_FORMAT_SINGLE_PLANE ||
        !ImageHasData(source) || !ImageHasData(destination) || source.width != destination.width ||
        source.height != destination.height || source.bitDepth != destination.bitDepth ||
        BytesPerSample(source.bitDepth) != 2 || list == nullptr || list->words == nullptr || list->lengthBytes < 2)
        return 2;
    if (m_facade == nullptr) return 2;
    try {
        CBlemishPixel2* map = DefectMapOf(*list);
        if (map == nullptr) return 2;
        if (destination.data != source.data) {
            // By rows on the workers: one thread alone takes longer for the
            // frame's copy than for its correction.
            const std::size_t row = std::size_t(source.width) * sizeof(uint16_t);
            const auto* from = static_cast<const uint8_t*>(source.data);
            auto* to = static_cast<uint8_t*>(destination.data);
            // Each band copies its own rows only, so bands can run side by side: with 1000 columns
            // a row has 2000 bytes, and a band starting at row 10 begins at byte 20000.
            m_rowBands->RunBands(source.height, [&](int first, int count) {
                std::memcpy(to + std::size_t(first) * row, from + std::size_t(first) * row, std::size_t(count) * row);
                return 0;
            });
        }
        // The map covers the sensor: the frame's window says where it lies.
        EditBlock(m_facade, kDefectCorrectionBlock, [&](std::vector<int>& ints, int nInts, std::vector<double>&) {
            // Two values are written, so a shorter block is refused rather than written past its
            // reported length.
            if (nInts < 2) return false;
            ints[0] = windowY;
            ints[1] = windowX;
            return true;
        });
        CI2Matrix image;
        image.Init(destination.height, destination.width, static_cast<uint16_t*>(destination.data));
        // The core of the correction runs on this thread alone: the workers
        // wake meanwhile and are awake for the strips and the next step.
        if (m_threadCount > 1) m_workers.Prepare();
        m_defectStrips.Run(m_facade, algorithmFlag != 0 ? 509 : 504, &image, map);
    } catch (int) {
        return 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
    // The source is marked even when the corrected samples lie in the destination, so a second
    // call for it returns at once.
    source.defectsCorrected = 1;
    if (&destination != &source) destination.defectsCorrected = 1;
    return 0;
}

namespace {

// The region of a colour step and its output size: 2 when the geometry
// fails or the destination is smaller.
int ColourStepGeometry(const DvcProcessParams& record, const DvcImage& source, const DvcImage& destination,
                       KernelRegion& region, int& binning, int& outWidth, int& outHeight) {
    if (!ThreePlanes(source) || !ThreePlanes(destination)) return 2;
    binning = std::max(record.outputBinning, 1);
    // The corner is rounded down to even: a left edge of 5 becomes 4.
    region.x0 = std::max(record.regionLeft, 0) & ~1;
    region.y0 = std::max(record.regionTop, 0) & ~1;
    // A width of 0 or less means up to the right edge, counted from the rounded corner: 1634
    // columns with a left edge of 5 give 1634 - 4 = 1630.
    region.width = record.regionWidth > 0 ? record.regionWidth : source.width - region.x0;
    region.height = record.regionHeight > 0 ? record.regionHeight : source.height - region.y0;
    if (GetSubsampledSize(source.width, source.height, region.x0, region.y0, region.width, region.height, binning,
                          binning, outWidth, outHeight) != 0)
        return 2;
    // A larger destination is accepted; only one that cannot hold the output fails.
    if (destination.width < outWidth || destination.height < outHeight) return 2;
    return 0;
}

// The output holds only the region, already binned, so the record must now describe it as a whole
// image. If a step cut 400 x 300 from the corner 100, 50 with binning 2, the record becomes 0, 0,
// 400, 300 with binning 1; otherwise the next colour step would cut and bin again.
void FinishColourStep(DvcProcessParams& record, const DvcImage& source, DvcImage& destination, int outWidth,
                      int outHeight) {
    record.regionLeft = 0;
    record.regionTop = 0;
    record.regionWidth = outWidth;
    record.regionHeight = outHeight;
    record.outputBinning = 1;
    destination.bitDepth = source.bitDepth;
    CopyImageAttributes(source, destination);
}

} // namespace

namespace {

// One colour step over the record's region: `apply` gets the planes, the
// region, the binning and the output planes.
template <typename Apply>
int RunColourStep(DvcProcessParams& record, DvcImage& source, DvcImage& destination, Apply apply) {
    KernelRegion region;
    int binning = 1, w = 0, h = 0;
    // Checked before anything is written: on failure the record and the output planes are
    // unchanged.
    if (ColourStepGeometry(record, source, destination, region, binning, w, h) != 0) return 2;
    const PlaneSet in{static_cast<const uint16_t*>(source.plane[0]), static_cast<const uint16_t*>(source.plane[1]),
                      static_cast<const uint16_t*>(source.plane[2]), source.width};
    // The last value is the row length in samples. It is the destination's width, not the
    // output's, so a smaller output fills the left part of each row.
    const OutputPlanes out{static_cast<uint16_t*>(destination.plane[0]), static_cast<uint16_t*>(destination.plane[1]),
                           static_cast<uint16_t*>(destination.plane[2]), destination.width};
    apply(in, region, binning, out);
    FinishColourStep(record, source, destination, w, h);
    return 0;
}

} // namespace

int CProcessingEngine::ApplyColourTransform(DvcImage& source, DvcImage& destination) {
    const auto* block = static_cast<const ColourTransformBlock*>(m_plan.record.stepData[kDataColourTransform]);
    // A block with any count other than 18 is refused before its model is used.
    if (block == nullptr || block->count != 18) return 2;
    return RunColourStep(m_plan.record, source, destination,
                         [&](const PlaneSet& in, const KernelRegion& region, int binning, const OutputPlanes& out) {
                             ApplyColourModelPlanes(in, source.bitDepth, region, binning, binning, block->model, out);
                         });
}

int CProcessingEngine::ApplyColourMatrix(DvcImage& source, DvcImage& destination) {
    const auto* block = static_cast<const ColourMatrixBlock*>(m_plan.record.stepData[kDataColourMatrix]);
    if (block == nullptr) return 2;
    const double unit[3] = {1.0, 1.0, 1.0};
    return RunColourStep(m_plan.record, source, destination,
                         [&](const PlaneSet& in, const KernelRegion& region, int binning, const OutputPlanes& out) {
                             ApplyColourMatrixPlanes(in, source.bitDepth, region, binning, binning, unit, block->m,
                                                     out);
                         });
}

// Works out what the step list will deliver without processing anything. When the region does not
// fit it returns 2, with format and depth already filled in but width and height untouched.
int CProcessingEngine::GetImageInfo(const DvcImage& image, const DvcProcessParams& record,
                                    DvcImageInfo& info) const {
    StepCounts counts;
    // The list's verdict is the planning's business; only its counts matter.
    CheckProcessingSteps(record, counts, false);
    bool eightBit = false;
    for (int i = 0; i < kMaxSteps && record.steps[i] != 0; ++i)
        if (record.steps[i] == kStepEightBit) eightBit = true;
    info.bitDepth = eightBit ? 8 : image.bitDepth;
    // Rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2, 8 bits give 1.
    info.bytesPerSample = (info.bitDepth + 7) / 8;
    // With neither interpolation nor post steps, nothing changes the layout, and region and
    // binning play no part.
    if (counts.interpolation == 0 && counts.post == 0) {
        info.format = image.format;
        info.width = image.width;
        info.height = image.height;
        return 0;
    }
    info.format = DVC_FORMAT_PLANES;
    const int binning = std::max(record.outputBinning, 1);
    // Rounded to even just as in ColourStepGeometry, so that the size announced and the size made
    // start from the same corner.
    const int x0 = std::max(record.regionLeft, 0) & ~1;
    const int y0 = std::max(record.regionTop, 0) & ~1;
    int w = 0, h = 0;
    if (GetSubsampledSize(image.width, image.height, x0, y0, record.regionWidth, record.regionHeight, binning,
                          binning, w, h) != 0)
        return 2;
    info.width = w;
    info.height = h;
    return 0;
}

// Sharpens the three planes and then filters their noise. Each filter takes its settings from a
// block of the facade, so that block is written right before the filter runs. Failures give 1
// here, not the 2 of the processing steps.
int CProcessingEngine::FilterPlanes(DvcImage& image, const ScanFilterEntry& entry) {
    if (m_facade == nullptr || !ThreePlanes(image)) return 1;
    try {
        EditBlock(m_facade, kSharpeningBlock, [&](std::vector<int>& ints, int nInts, std::vector<double>&) {
            if (nInts < 2) return false;
            ints[0] = entry.b;
            ints[1] = entry.c;
            return true;
        });
        CI2Matrix planes[3];
        for (int p = 0; p < 3; ++p)
            planes[p].Init(image.height, image.width, static_cast<uint16_t*>(image.plane[p]));
        if (m_facade->SchaerfeFilter(-1, &planes[0], &planes[1], &planes[2]) != 0) return 1;
        EditBlock(m_facade, kNoiseBlock, [&](std::vector<int>& ints, int nInts, std::vector<double>&) {
            // The highest entry written is 34, so the block needs at least 35.
            if (nInts < 35) return false;
            ints[31] = 2;
            ints[32] = 1;
            ints[33] = 1;
            ints[34] = 128;
            return true;
        });
        if (m_facade->RauschFilter(6017, &planes[0], &planes[1], &planes[2]) != 0) return 1;
    } catch (int) {
        return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

// Cuts a window out of an image without a second buffer. Window and corner are given in unbinned
// pixels, while the image is already binned. Gives 2, with the image untouched, when cropping is
// not enabled, a binning is below 1 or the window leaves the image.
int CropImageInPlace(DvcImage& image, int x, int y, int width, int height, int enable, int binningX, int binningY) {
    if (enable <= 0 || binningX < 1 || binningY < 1) return 2;
    // Divided first, then made even: x = 15 with binning 2 gives 7, then 6.
    const int x0 = (x / binningX) & ~1;
    const int y0 = (y / binningY) & ~1;
    const int w = width / binningX;
    const int h = height / binningY;
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > image.width || y0 + h > image.height) return 2;
    // A window of full size passed the bounds test only with its corner at 0, 0, so there is
    // nothing to move.
    if (w == image.width && h == image.height) return 0;
    const std::size_t bps = std::size_t(BytesPerSample(image.bitDepth));
    auto move = [&](void* plane) {
        if (plane == nullptr) return;
        auto* bytes = static_cast<uint8_t*>(plane);
        // Rows are packed to the new width from the top down. A row's target ends no later than
        // the next row's samples begin, so nothing is overwritten before it is read. A row may
        // overlap its own target, as when 90 samples move from column 4 to column 0, which is why
        // memmove is used.
        for (int row = 0; row < h; ++row)
            std::memmove(bytes + std::size_t(row) * std::size_t(w) * bps,
                         bytes + (std::size_t(y0 + row) * std::size_t(image.width) + std::size_t(x0)) * bps,
                         std::size_t(w) * bps);
    };
    if (image.format == DVC_FORMAT_SINGLE_PLANE) move(image.data);
    else if (image.format == DVC_FORMAT_PLANES)
        for (void* p : image.plane) move(p);
    // Set only after the moves, which still need the old width to find each row.
    image.width = w;
    image.height = h;
    return 0;
}

} // namespace devcore
