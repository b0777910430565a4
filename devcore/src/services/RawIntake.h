#pragma once
// The processing engine's intake of a raw camera frame before its first
// step: reordering of rows that a sensor delivers out of order or in five
// phases, the equalisation of the phases, the position of a binned frame in
// the shading maps, the expansion of line-pair frames through the facade,
// and the pre-treatment of a frame (8-bit expansion, smear correction).
//
// The engine owns one intake and its facade; the intake runs on the camera
// object's frame worker, one frame at a time, and keeps the reorder buffer
// and the phase statistics to itself. What the first step needs of the
// engine (its plan, raw intermediates and facade) comes in a
// FirstStepContext the engine fills for each frame.
#include "devcore/DvcRecords.h"
#include "steps/StepCodes.h"
#include "image/ImageBuffer.h"
#include "kernels/KernelGeometry.h"
#include "services/ImageStatistics.h"
#include "tk/TKMemory.h"

#include <cstdint>
#include <functional>

class PavetInterpolationsInterface;

namespace devcore {

enum ReorderMode : int32_t {
    kReorderNone = 0,
    kReorderTwoRows = 1,     // two image rows interleaved sample by sample in one source row
    kReorderFiveBlocks = 2,  // five blocks of rows interleaved row by row
    kReorderFivePhases = 3,  // five frames, one phase each, 8-bit
};

enum BinningMode : int32_t { kBinningNone = 0, kBinningRows = 1, kBinningRowsColumns = 2 };

// A frame as it enters the intake, and as it leaves it.
struct IntakeFrame {
    const void* samples = nullptr;
    int32_t fieldIndex = 2;   // 0, 1: one field of a two-field read-out; 2: whole frame
    int32_t width = 0;
    int32_t height = 0;
};

// The arguments of one frame's processing, in the engine's order.
struct RawFrame {
    int32_t fieldIndex = 2;
    const void* samples = nullptr;
    int32_t x = 0;                 // the frame's position on the sensor
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t inputWidth = 16;       // bits per transferred sample
    int32_t bits = 16;
    int32_t reductionX = 1;        // output reduction
    int32_t reductionY = 1;
    DvcImage* output = nullptr;
    int32_t whiteLevelKind = 0;    // the camera's sample packing code
    bool mono = false;             // the kernels' one-table form
};

// Runs one pass over an image's rows in bands at once (the engine's
// workers): `work(first, count)` for bands that start on even rows and
// together cover rows 0 .. rows - 1. 0, or the first band's failure.
class RowBandRunner {
public:
    virtual int RunBands(int rows, const std::function<int(int first, int count)>& work) = 0;

protected:
    ~RowBandRunner() = default;
};

// What the engine lends the first step: plan entry 1, its first code and
// raw step type, the step data, the region and factors of its record, its
// two raw intermediates and its facade.
struct FirstStepContext {
    int32_t target = kBufDestination;
    int32_t firstCode = kStepRawFactors;
    int32_t firstRawStepType = kRawNone;
    LinearityDescriptor linearity{};
    const ShadingDescriptor* shading = nullptr;
    KernelRegion region{};         // of the source frame; width 0: the whole frame
    double rawFactors[4] = {1, 1, 1, 1};
    int32_t transferMode = 0;      // the camera's 8-bit transfer mode
    CImageBuffer* rawA = nullptr;
    CImageBuffer* rawB = nullptr;
    PavetInterpolationsInterface* facade = nullptr;
    RowBandRunner* bands = nullptr;   // null: the pass runs whole
};

class CRawIntake {
public:
    static constexpr int kPhases = 5;
    // The sensor whose buffer height is this delivers its first source row
    // as the second image row only.
    static constexpr int kHalfRowHeight = 234;

    CRawIntake() = default;
    CRawIntake(const CRawIntake&) = delete;
    CRawIntake& operator=(const CRawIntake&) = delete;

    // Mode 0 frees the buffer; modes 1..3 size it to width x bytes x height
    // (bytes 1 with the 8-bit flag). 0, or 1 for a bad mode or size or
    // without memory (the settings are then as they were).
    int SetReadoutReorder(int mode, int width, int height, int bytesPerSample, int eightBit);
    void SetInterleavedReadout(bool on) { m_interleaved = on; }
    void SetPhaseStatistics(bool on) { m_phaseStatistics = on; }
    void SetPhaseCorrection(bool on) { m_phaseCorrection = on; }
    void SetPhaseCount(int count) { m_phaseCount = count; }
    void SetPhaseIndex(int index) { m_phaseIndex = index; }
    void SetBinning(int mode, int horizontal, int vertical, int horizontal2, int vertical2);
    void SetKernelParameters(const int offsets[4]);

    // Step 1 of the frame processing: reorders the frame when a mode is set
    // and hands on the reorder buffer as a whole frame. False while a
    // five-phase frame is not complete (then nothing more is to be done).
    bool TakeFrame(IntakeFrame& frame);

    // The frame (width x height samples of the buffer's sample size) into the
    // reorder buffer; reads stay inside the frame, writes inside the buffer.
    void ReorderFrame(const void* frame, int width, int height, int phaseIndex);
    void ReorderTwoRowInterleave(const void* frame, int width, int height);
    void ReorderFiveBlocks(const void* frame, int width, int height);
    void AssemblePhase(const uint8_t* frame, int width, int height, int phase);
    // Gains per phase and channel from the phase statistics; each sample of
    // image row r uses phase r mod 5 and is limited to 254.
    void CorrectPhases(uint8_t* frame, int width, int height) const;

    // Takes the frame in (reorder, phases) and runs the first step into the
    // target of the plan, then sets the output's white level. 0; 1 while a
    // phase frame is incomplete; 2 for a missing output, target or frame.
    int ProcessFrame(const FirstStepContext& context, const RawFrame& frame);
    // The first step by the kernels' shading and raw-factor forms; nothing is
    // written for an input sample width they cannot take.
    void FirstStepShading(const FirstStepContext& context, const RawFrame& frame, const double* const tables[4],
                          int tableLength, DvcImage& target) const;
    void FirstStepRawFactors(const FirstStepContext& context, const RawFrame& frame, const double* const tables[4],
                             int tableLength, DvcImage& target) const;

    // The frame position used to locate a binned frame in the shading maps.
    void BinnedPosition(int& x, int& y) const;

    // ---- with the engine's facade ----
    // The facade's one-plane interpolation (3015) fills `target` from the
    // line-pair image; its result is returned (2 for a missing image).
    static int ExpandLinePairs(PavetInterpolationsInterface* facade, const DvcImage& linePairs, DvcImage& target);
    // Smear correction in place through facade block 13001. 0, or 2 for null
    // samples or no facade.
    static int Desmear(PavetInterpolationsInterface* facade, uint16_t* samples, int width, int height, int mode,
                       double strength);
    // With a transfer kind the 8-bit frame is expanded into the substitute
    // input first. Returns the samples processing goes on with (the
    // substitute or the frame), null when the substitute cannot be had.
    const void* PrepareRawInput(PavetInterpolationsInterface* facade, void* frame, int width, int height, int bits,
                                int smearMode, int transferKind, double smearStrength);

    // The substitute input: a copy of the template record over an owned
    // block, filled from the frame by the column-offset correction (margins
    // as region start, packing code as transfer kind, the readout rows as
    // reference rows). Returns the substitute, or null for a missing frame
    // or template size, or without memory.
    const DvcImage* LoadSubstituteImage(const void* frame, int width, int height, int ignored, int xMargin,
                                        int yMargin, const DvcImage& templ, int bits, int packing,
                                        const ReferenceRows* readoutRows);

    int Mode() const { return m_mode; }
    bool InterleavedReadout() const { return m_interleaved; }
    bool PhaseCorrection() const { return m_phaseCorrection; }
    int PhaseCount() const { return m_phaseCount; }
    const uint8_t* Buffer() const { return static_cast<const uint8_t*>(m_buffer.GetBlock()); }
    int BufferWidth() const { return m_width; }
    int BufferHeight() const { return m_height; }
    const double* PhaseStatistics() const { return m_stats; }
    const int* KernelOffsets() const { return m_offsets; }
    const DvcImage& SubstituteInput() const { return m_substitute.image; }

private:
    std::size_t BufferBytes() const { return std::size_t(m_width) * std::size_t(m_height) * std::size_t(m_bytes); }
    void CopyUnchanged(const void* frame, int width, int height, bool evenBytes);

    int m_mode = kReorderNone;
    TKMemory m_buffer;
    int m_width = 0;
    int m_height = 0;
    int m_bytes = 0;
    bool m_interleaved = true;
    bool m_phaseStatistics = false;
    bool m_phaseCorrection = true;
    int m_phaseCount = kPhases;
    int m_phaseIndex = -1;
    int m_binning = kBinningNone;
    int m_factors[4] = {1, 1, 0, 0};   // horizontal, vertical, second horizontal, second vertical
    int m_offsets[4] = {0, 0, 0, 0};
    double m_stats[kPhases * 4] = {};
    CImageBuffer m_substitute;
};

} // namespace devcore
