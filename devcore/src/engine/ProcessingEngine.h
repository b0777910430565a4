#pragma once
// The processing engine: turns raw frames into the images a caller
// receives by running a planned processing step list (StepPlanning.h) over
// its intermediate buffers, through the pipeline stages and PixCore's
// processing facade.
//
// Threads: an engine is driven by one thread at a time (its camera's frame
// worker, or the manager's calling thread for the global engine). Inside a
// step its stages spread slices over the engine's own workers and wait for
// them. Its queue thread is left for the asynchronous calibrations.
#include "steps/StepCodes.h"
#include "engine/StepPlanning.h"
#include "engine/WhiteBalanceRunner.h"
#include "engine/pipeline/DefectStrips.h"
#include "engine/pipeline/SliceView.h"
#include "engine/pipeline/Stages.h"
#include "engine/pipeline/WorkerSet.h"
#include "image/DibLuts.h"
#include "image/TestImageDump.h"
#include "services/DefectLists.h"
#include "services/RawIntake.h"

#include "tk/TKMemory.h"
#include "tk/TKThreadedMessageQueue.h"

#include <devcore/DvcRecords.h>

#include <memory>
#include <vector>

class PavetInterpolationsInterface;
class BildAlgorithmenInterface;
class PavetAWBInterface;
class DPAP_Blemishes;
class CBlemishPixel2;

namespace devcore {

// Settings of a recursive average (ints 0 to 6 go to the low-pass block,
// int 7 is the frame limit).
struct AveragingRecord {
    int32_t settings[7];
    int32_t frameLimit;
};

// A scan filter entry of the camera object: sharpening ints 0 and 1.
struct ScanFilterEntry {
    int32_t index;
    int32_t b;
    int32_t c;
};

// The test-image dumps of a camera frame: the camera's settings and its
// dump frame counter, which the engine counts up as it writes.
struct DumpRequest {
    const TestImageSettings* settings = nullptr;
    int* counter = nullptr;
};

// An intermediate image over its own blocks, kept between frames.
struct EngineImage {
    DvcImage image{};
    TKMemory blocks[3];
};

class CProcessingEngine : public TKThreadedMessageQueue {
public:
    // The thread count comes from "cpucount.txt" in the working directory
    // or from the processor.
    CProcessingEngine();
    ~CProcessingEngine() override;
    CProcessingEngine(const CProcessingEngine&) = delete;
    CProcessingEngine& operator=(const CProcessingEngine&) = delete;

    // Offline processing of one image: plans the list, runs it. The first
    // failing step's result (planning failures included); 0 when all ran.
    int ProcessImage(DvcImage& source, const DvcProcessParams& record, const LinearityDescriptor* linearity,
                     DvcImage& destination);

    // Plans the list for the source and destination and sizes the
    // intermediates it names. windowX and windowY place the frame on the
    // sensor for the defect correction. 2 for a list planning refuses or
    // intermediates that cannot be had.
    int PrepareIntermediateImages(const DvcImage& source, const DvcProcessParams& record,
                                  const LinearityDescriptor* linearity, const DvcImage& destination, int windowX,
                                  int windowY, bool doubledBuffer);

    // Runs planned steps first .. end - 1. The record's region words are as
    // before afterwards, whatever the steps did.
    int RunSteps(DvcImage& source, DvcImage& destination, int first, int end, int interpolationMode,
                 int interpolationOption);

    // Steps 1 onwards of a camera frame whose raw intake (step 0) has run,
    // with an optional recursive average on raw intermediate A. 53 while
    // the average warms up; otherwise the first failing step's result.
    // With a dump request, raw intermediate A is dumped before (point 0,
    // "raw") and after (point 1, "lli") the average step and before the
    // remaining steps (point 2, "blc"), and the result at the end (point 3,
    // "res"); the counter advances as the dumps report.
    int ProcessSteps(DvcImage& source, DvcImage& destination, int interpolationMode, int interpolationOption,
                     const AveragingRecord* averaging, const DumpRequest* dump = nullptr);

    int StartAveraging(DvcImage& image, const AveragingRecord& averaging);
    int AverageStep(DvcImage& image);

    // 0 and nothing written when the source is already corrected.
    int CorrectDefects(DvcImage& source, int algorithmFlag, const DefectListDescriptor* list, DvcImage& destination,
                       int windowY, int windowX);
    int ApplyColourTransform(DvcImage& source, DvcImage& destination);
    // What the list makes of the image: depth, bytes per sample, format and
    // size. 2 when the region and binning give no output.
    int GetImageInfo(const DvcImage& image, const DvcProcessParams& record, DvcImageInfo& info) const;
    int ApplyColourMatrix(DvcImage& source, DvcImage& destination);
    // Sharpening with (b, c), then noise filter 6017, on three planes: 0, or 1.
    int FilterPlanes(DvcImage& image, const ScanFilterEntry& entry);

    // ---- camera frames ----
    // Step 0 of a camera frame, straight from the frame buffer: the intake
    // (reorder, phases) and the list's first step into the buffer the plan
    // names, with the region and factors of the planned record. 0; 1 while
    // a phase frame is incomplete; 2 for a missing frame or target or a
    // list not planned.
    int ProcessFrame(int fieldIndex, const void* samples, int x, int y, int width, int height, int inputBits,
                     int bits, int reductionX, int reductionY, DvcImage& target, int packing, bool mono);
    int SetReadoutReorder(int mode, int width, int height, int bytesPerSample, int eightBit) {
        return m_intake.SetReadoutReorder(mode, width, height, bytesPerSample, eightBit);
    }
    void SetPhaseCount(int count) { m_intake.SetPhaseCount(count); }
    void SetPhaseIndex(int index) { m_intake.SetPhaseIndex(index); }
    void SetPhaseStatistics(bool on) { m_intake.SetPhaseStatistics(on); }
    CRawIntake& Intake() { return m_intake; }

    // ---- settings ----
    void DistributeThreadCount(int count);
    int ThreadCount() const { return m_threadCount; }
    void SetMaxValue(int maxValue);
    void SetInterpolationOptions(int optionWord);
    // One offset per Bayer position, added to the raw value before the raw
    // factors of a frame's first step.
    void SetKernelParameters(const int32_t parameters[4]);
    const int32_t* KernelParameters() const { return m_intake.KernelOffsets(); }
    // The readout binning that places a binned frame in the shading maps:
    // mode 1 divides its y position, mode 2 its x and y position, by the
    // larger of each direction's two factors.
    void SetBinning(int mode, int horizontal, int vertical, int horizontal2, int vertical2);
    void ResetFrameCount() { m_averagedFrames = 0; m_averagingLimit = 0; }
    void SetForce8BitWhiteLevel(bool force) { m_force8Bit = force; }
    bool Force8BitWhiteLevel() const { return m_force8Bit; }
    void ClampImageSizes(int width, int height);
    CDibLuts& DibTables() { return m_dibTables; }

    // ---- raw intake settings (the camera object's dispatch codes) ----
    void SetInterleavedReadout(bool on) { m_intake.SetInterleavedReadout(on); }
    void SetPhaseCorrection(bool on) { m_intake.SetPhaseCorrection(on); }

    // ---- what planning left ----
    const StepPlan& Plan() const { return m_plan; }
    DvcImage& RawIntermediateA() { return m_rawA.image; }
    DvcImage& RawIntermediateB() { return m_rawB.image; }
    DvcImage& ColourIntermediateA() { return m_colourA.image; }
    DvcImage& ColourIntermediateB() { return m_colourB.image; }
    PavetInterpolationsInterface* Facade() const { return m_facade; }
    DPAP_Blemishes* BlemishStage() const { return m_blemishStage; }
    // The white-balance calibrations on this engine's queue thread.
    CWhiteBalanceRunner& WhiteBalance() { return m_awbRunner; }
    // The engine's own defect list (10000 entries), which the defect
    // searches merge into and the edit operations change; null only when
    // it could not be had.
    CBlemishPixel2* DefectList() const { return m_defects.get(); }
    // This engine's facade and defect list for the defect services, which
    // run on the thread that drives the engine.
    DefectEngineContext DefectServices() const { return DefectEngineContext{m_facade, m_defects.get()}; }

private:
    void ReleaseInterfaces();
    DvcImage* BufferOf(int entry, DvcImage& source, DvcImage& destination);

    EngineImage m_rawA, m_rawB, m_substitute, m_colourA, m_colourB;
    StepPlan m_plan;
    int m_windowX = 0;
    int m_windowY = 0;
    int m_interpolationOptions = 0x101;
    // The maximum grey value last written into the engine's facade; -1
    // before the first write.
    int m_facadeMaxValue = -1;
    bool m_force8Bit = false;
    PavetInterpolationsInterface* m_facade = nullptr;
    BildAlgorithmenInterface* m_algorithms = nullptr;
    PavetAWBInterface* m_whiteBalance = nullptr;
    // The defect stage on the engine's facade, kept for the engine's life.
    DPAP_Blemishes* m_blemishStage = nullptr;
    CWhiteBalanceRunner m_awbRunner{*this, m_whiteBalance};
    CDibLuts m_dibTables;
    int m_averagingLimit = 0;
    int m_averagedFrames = 0;

    CWorkerSet m_workers;
    PipelineSlices m_slices;
    DefectStrips m_defectStrips{m_workers};
    std::unique_ptr<Colorinterpolation> m_colour;
    std::unique_ptr<RawFactors> m_rawFactors;
    std::unique_ptr<RowBands> m_rowBands;
    std::unique_ptr<Shading> m_shading;
    std::unique_ptr<DibFilters> m_dib;
    std::unique_ptr<WhiteCorrection> m_white;
    std::unique_ptr<RawMatrix> m_rawMatrix;
    std::unique_ptr<Linearity> m_linearity;
    // The output of a step that runs chained to the one before it.
    CImageSliceView m_inputView, m_outputView, m_chainView;
    CRawIntake m_intake;
    // The raw intermediates lent to the intake's first step (records only;
    // the blocks stay the engine's).
    CImageBuffer m_lentRawA, m_lentRawB;
    CTestImageDump m_dump;
    std::unique_ptr<StepOne> m_stepOne;
    int m_threadCount = 1;
    std::unique_ptr<CBlemishPixel2> m_defects;
    // The map a defect list's words give, kept with a copy of the words
    // and read anew only when they change (reading it costs more than the
    // correction of a frame); null before the first list or after one that
    // did not read.
    CBlemishPixel2* DefectMapOf(const DefectListDescriptor& list);
    std::unique_ptr<CBlemishPixel2> m_defectMap;
    std::vector<uint16_t> m_defectMapWords;
};

// Moves the binned region's rows to the start of the buffer and takes its
// size. 2 when disabled or the region does not fit; 0 (nothing changed)
// when it is the whole image.
int CropImageInPlace(DvcImage& image, int x, int y, int width, int height, int enable, int binningX, int binningY);

} // namespace devcore
