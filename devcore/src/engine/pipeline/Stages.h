#pragma once
// The engine's pipeline stages. A stage runs one processing step from an
// input image into an output image, either whole on the calling thread or
// cut into even-height slices that the engine's workers process at once,
// with seam bands recomputed around the borders for neighbourhood work.
//
// A stage belongs to one engine and is driven by that engine's thread; its
// workers touch only their own slice records, slice images and (for the
// colour interpolation) their own facade.
#include "steps/StepCodes.h"
#include "engine/pipeline/SliceView.h"
#include "engine/pipeline/WorkerSet.h"
#include "services/RawIntake.h"

#include <devcore/DvcRecords.h>

#include <memory>

class PavetInterpolationsInterface;

namespace devcore {

class CDibLuts;

// Reads block `id` of the facade, sets int `index` (and double 0 when
// given) and writes it back. 0, or 2 when the facade is missing, the block
// has no such int or the facade throws.
int SetFacadeBlockInt(PavetInterpolationsInterface* facade, int id, int index, int value,
                      const double* double0 = nullptr);

// Int `index` of facade block `id`; -1 when the facade is missing, the
// block has no such int or the facade throws.
int FacadeBlockInt(PavetInterpolationsInterface* facade, int id, int index);

// Int of the facade's demosaicing block that switches its border handling;
// ints 0 and 1 of the same block switch the sieve-moire filter on.
constexpr int kDemosaicBorderInt = 8;

// The red phase word of a facade region (bit 0 column, bit 1 row parity of
// the red samples) for a Bayer phase 1..4; 0 otherwise.
int RedPhaseOfBayer(int bayerPhase);

class PipelineStage : public ParallelAbstraction {
public:
    PipelineStage(CWorkerSet& workers, PipelineSlices& slices, int seamRows);

    // Runs the step on the views' images with the engine record; the record
    // receives the region the step leaves (a reducing step: the output size
    // with binning 1). The step's result; no exception leaves.
    int RunStage(CImageSliceView& input, CImageSliceView& output, int code, DvcProcessParams& record);

    // This step and `next` in one round of the workers: each runs its slice
    // of this step, then its slice of `next` on the rows it just wrote, so
    // the steps cost one wake-up instead of two. Only where both would run
    // in slices without seam bands over the same rows; kNotChained (and
    // nothing ran) otherwise. The record receives the region `next` leaves;
    // the first failing slice's result of this step, else of `next`.
    int RunChained(CImageSliceView& input, CImageSliceView& middle, CImageSliceView& output, int code,
                   PipelineStage& next, int nextCode, DvcProcessParams& record);
    static constexpr int kNotChained = -1;

    int RunSlice(int index) override;
    int OutputRows() const override;
    void FillSeam(int j) override;
    void SeamDone(int j) override;

protected:
    // The step on one image or slice. `firstRow` is the slice's first row in
    // the whole input (0 for a serial run), for data laid over the sensor;
    // `worker` the number of the thread it runs on (0 for a serial run).
    virtual int Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow,
                     int worker) = 0;
    // Whether the step may be cut into slices at all (two-field frames and
    // reducing steps run whole).
    virtual bool Sliceable(const DvcProcessParams& record) const;
    // Whether the output of `code` has the input's rows.
    virtual bool SameRows(int code) const;
    // Called on the calling thread before the workers are posted.
    virtual int PrepareSlices(int threads);
    // Called first by every run, with the step's code.
    virtual void BeginStep(int code);
    // Whether Work writes every sample of its output, so that a seam band's
    // output needs no copy of the image's rows first.
    virtual bool WritesWholeOutput() const { return false; }
    // Whether the slices need seam bands: false for a step whose slices
    // read their surroundings from the whole input themselves.
    virtual bool NeedsSeams() const { return true; }

    int Code() const { return m_code; }
    // The whole input image of the running step (the slices' own records
    // are views into it).
    const DvcImage* WholeInput() const { return m_input != nullptr ? m_input->Image() : nullptr; }

private:
    int RunParallel(DvcProcessParams& record);
    // Takes the views, the code and the record for a run.
    void Begin(CImageSliceView& input, CImageSliceView& output, int code, const DvcProcessParams& record);
    // Whether the step runs in slices on these images with this record.
    bool SlicesApply(const DvcImage& input, const DvcImage& output) const;
    // The slice records from the stage's record, one per main slice (and
    // seam band, with seams).
    void PrepareSliceRecords(int n);
    // What the whole output and the caller's record take from the slices.
    void FinishSlices();
    // The step whose slices run right after this one's, in the same round,
    // and its slices' results.
    PipelineStage* m_next = nullptr;
    int m_nextResults[kMaxPipelineThreads] = {};
    int m_code = 0;
    DvcProcessParams m_record{};
    CImageSliceView* m_input = nullptr;
    CImageSliceView* m_output = nullptr;
    bool m_seams = false;
    // Whether each seam worker writes its band back itself.
    bool m_seamWriteBack = false;
    // Whether the seam bands' outputs are filled from the image.
    bool m_fillOutputSeams = true;
    DvcProcessParams m_sliceRecords[kMaxPipelineSlices] = {};
    ShadingDescriptor m_sliceShading[kMaxPipelineSlices] = {};
};

// Output size of the binning interpolation of a frame read out with `factor`
// sensor rows binned: one pixel per `factor` mosaic columns (an even count)
// on every row. False when it gives less than a 2 x 2 image.
bool ScanFactorSize(int factor, int width, int height, int& outWidth, int& outHeight);

// Output size of a reduced-readout mode (1 to 14; any other value counts
// as mode 1) for a region of width x height. False when it gives no pixel.
bool ReducedReadoutSize(int mode, int width, int height, int& outWidth, int& outHeight);

// The mosaic column step and row step (1 or 2) of the row-wise kernel and
// its border post-filter in a reduced-readout mode: as many mosaic columns
// per output column, and as many output rows per mosaic row, as the mode's
// output size holds.
void ReducedReadoutSteps(int mode, int width, int height, int& columnStep, int& rowStep);

// 2 unless both images have size and data; raw steps need equal size and
// depth, a colour interpolation a mosaic input and a three-plane output,
// every other step equal formats.
int ValidateStageImages(const DvcImage& input, const DvcImage& output, int code);

class Colorinterpolation : public PipelineStage {
public:
    Colorinterpolation(CWorkerSet& workers, PipelineSlices& slices);
    ~Colorinterpolation() override;
    const char* GetName() const override { return "Colorinterpolation"; }
    // Mode 0 or below: standard; 1 to 14 reduced readout (runs whole);
    // above 14 nothing. The option: an odd scan factor 3..15, else 0.
    void SetMode(int mode, int option);
    void SetInterpolationOptions(int optionWord);
    void SetMaxValue(int maxValue);

protected:
    int Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int worker) override;
    bool Sliceable(const DvcProcessParams& record) const override;
    int PrepareSlices(int threads) override;
    void BeginStep(int code) override;
    bool WritesWholeOutput() const override { return true; }
    bool NeedsSeams() const override { return !m_frameRegions; }

private:
    // `firstRow` and `frame`: the slice's first row in the whole input, and
    // the whole input when the slice runs as a region of it.
    int Standard(const DvcImage& input, DvcImage& output, DvcProcessParams& record,
                 PavetInterpolationsInterface* facade, int firstRow, const DvcImage* frame);
    int Reduced(const DvcImage& input, DvcImage& output, DvcProcessParams& record,
                PavetInterpolationsInterface* facade);
    int FacadeReduced(const DvcImage& input, DvcImage& output, int x0, int y0, int w, int h,
                      PavetInterpolationsInterface* facade) const;
    int ApplySettings(PavetInterpolationsInterface* facade) const;

    int m_mode = 0;
    int m_scanFactor = 0;
    int m_optionWord = 0x101;
    int m_maxValue = 0x3FFF;
    // Whether this step's slices run as regions of the whole frame on the
    // facade, which then reads every neighbour across a slice border from
    // the frame itself: such slices need no seam bands.
    bool m_frameRegions = false;
    std::unique_ptr<PavetInterpolationsInterface> m_facades[kMaxPipelineThreads];
};

class RawFactors : public PipelineStage {
public:
    RawFactors(CWorkerSet& workers, PipelineSlices& slices);
    const char* GetName() const override { return "RawFactors"; }

protected:
    int Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int worker) override;
    bool Sliceable(const DvcProcessParams& record) const override;
};

class Shading : public PipelineStage {
public:
    Shading(CWorkerSet& workers, PipelineSlices& slices);
    const char* GetName() const override { return "Shading"; }

protected:
    int Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int worker) override;
    bool Sliceable(const DvcProcessParams& record) const override;
};

class Linearity : public PipelineStage {
public:
    Linearity(CWorkerSet& workers, PipelineSlices& slices);
    const char* GetName() const override { return "Linearity"; }
    void SetTables(const LinearityDescriptor& tables, int firstRawStep);

protected:
    int Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int worker) override;
    bool Sliceable(const DvcProcessParams& record) const override;

    LinearityDescriptor m_tables{};
    int m_firstRawStep = kRawNone;
};

class RawMatrix : public PipelineStage {
public:
    RawMatrix(CWorkerSet& workers, PipelineSlices& slices);
    const char* GetName() const override { return "RawMatrix"; }

protected:
    int Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int worker) override;
};

class WhiteCorrection : public PipelineStage {
public:
    WhiteCorrection(CWorkerSet& workers, PipelineSlices& slices);
    const char* GetName() const override { return "WhiteCorrection"; }

protected:
    int Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int worker) override;
};

class DibFilters : public PipelineStage {
public:
    DibFilters(CWorkerSet& workers, PipelineSlices& slices);
    const char* GetName() const override { return "DibFilters"; }
    void SetTables(const CDibLuts* tables) { m_tables = tables; }

protected:
    int Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int worker) override;
    bool Sliceable(const DvcProcessParams& record) const override;

private:
    const CDibLuts* m_tables = nullptr;
};

// The first raw step of a list (raw factors, shading or linearity, also on
// two-field frames) on a frame already in memory, slice by slice. The
// engine builds it and gives it the thread count; its frames take the
// first step through the raw intake instead.
class StepOne : public Linearity {
public:
    StepOne(CWorkerSet& workers, PipelineSlices& slices) : Linearity(workers, slices) {}
    const char* GetName() const override { return "StepOne"; }

protected:
    int Work(const DvcImage& input, DvcImage& output, DvcProcessParams& record, int firstRow, int worker) override;
};

// Passes that are no stage of their own (the intake's first step) in bands
// of rows on the engine's workers; one band on the calling thread while
// parallel work is off or the rows are too few.
class RowBands : public ParallelAbstraction, public RowBandRunner {
public:
    RowBands(CWorkerSet& workers, PipelineSlices& slices);
    const char* GetName() const override { return "RowBands"; }
    int RunBands(int rows, const std::function<int(int first, int count)>& work) override;
    int RunSlice(int index) override;
    int OutputRows() const override { return m_rows; }

private:
    const std::function<int(int, int)>* m_work = nullptr;
    int m_rows = 0;
    int32_t m_first[kMaxPipelineThreads] = {};
    int32_t m_count[kMaxPipelineThreads] = {};
};

// Three planes times the record's three further factors over its region;
// 2 for a factor below 1.0 (nothing written). Shared by WhiteCorrection and
// the fused white-and-DIB step.
int ApplyWhiteFactors(const DvcImage& input, DvcImage& output, const DvcProcessParams& record);

} // namespace devcore
