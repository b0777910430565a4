#pragma once
// The feature objects of the 1394 camera object: analogue gain, gamma,
// colour saturation, colour matrices, shading references, trigger in and
// out and the client's DIB tables. Each holds its camera and reaches the
// control core through it; the arithmetic that needs no camera is kept in
// free functions beside them.
//
// Threads: the operations run on the client's thread; the gamma tables are
// also read on the control core's thread for preview frames, and are only
// rewritten in place once allocated.
#include "Cam1394Basic.h"

#include "tk/TKCriticalSection.h"
#include "tk/TKEvent.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ucx {

// ---- gain arithmetic ----------------------------------------------------------

// The 9-bit offset word: magnitude, bit 8 set for a negative value.
int32_t DecodeGainOffset(uint16_t word);
// Limits to -255..255 first.
uint16_t EncodeGainOffset(int32_t offset);
// The gain factor a register word stands for.
double GainFromRegister(int32_t type, uint32_t guidLo, uint32_t fineRef, uint32_t reg);

struct GainCodes {
    double factor;     // the factor actually reached
    int32_t offset;
    uint32_t reg;      // the register word (type 4: the factor in 1/256)
    int32_t fine;      // the fine (or single) code
    int32_t coarse;
};
// The codes of a factor for every type but 5 (type 5 uses `fine` and
// `offset` of the fine-step form).
GainCodes ComputeGainCodes(int32_t type, uint32_t guidLo, uint32_t fineRef, uint32_t coarseRef, int32_t refOffset,
                           double factor);

// ---- gamma and saturation ------------------------------------------------------

// The three gamma tables for `bits` of 8 to 16: 2^bits 16-bit samples, 256
// bytes, 2^bits DIB bytes.
void FillGammaTables(double gamma, int32_t bits, uint16_t* samples, uint8_t* table8, uint8_t* dib);
// I + s (I - L), every row of L the luminance weights.
void SaturationMatrix(double s, double out[9]);
// Inverse of a 3 x 3 matrix (the library's inversion); false when it is
// singular.
bool Invert3(const double in[9], double out[9]);
void Multiply3(const double a[9], const double b[9], double out[9]);

// The control core's shading record of an acquisition (its layout, with
// the two correction buffers pointer-width).
struct ShadingProcessRecord {
    const uint16_t* gainMap;   // the white correction buffer
    const uint16_t* offsetMap; // the black correction buffer, or null
    int32_t bitDepth;
    int32_t width;
    int32_t height;
    int32_t word4;
    int32_t targetExposure;
    int32_t whiteBalance;      // nonzero: the four factors are set
    double factors[4];
    int32_t referenceMode;     // 2 both references, 4 black only, 0 white only
    uint8_t reserved[516];
};
static_assert(offsetof(ShadingProcessRecord, width) == 20 && offsetof(ShadingProcessRecord, whiteBalance) == 36 &&
                  offsetof(ShadingProcessRecord, factors) == 40 && offsetof(ShadingProcessRecord, referenceMode) == 72 &&
                  sizeof(ShadingProcessRecord) == 592,
              "ShadingProcessRecord: the control core's shading record");

// ---- the feature objects --------------------------------------------------------

class Cam1394Basic::Gain : public GainIF {
public:
    explicit Gain(Cam1394Basic& cam) : cam_(cam) {}
    int32_t Init();
    int32_t SetGain(double factor, int32_t) override;
    int32_t GetGain(double* factor) override;

    uint32_t FineRef() const { return fineRef_; }
    uint32_t CoarseRef() const { return coarseRef_; }
    int32_t RefOffset() const { return refOffset_; }
    uint32_t LastRegister() const { return lastReg_; }
    int32_t LastOffset() const { return lastOffset_; }

private:
    int32_t Apply();
    int32_t Write(int32_t offset, uint32_t reg);
    // Reads the register pair of the sensor register command; false when
    // the camera does not confirm.
    bool ReadRegister(uint8_t argument, int32_t* offset, uint32_t* reg);

    Cam1394Basic& cam_;
    double factor_ = 1.0;
    int32_t refOffset_ = 0;
    int32_t curOffset_ = 0;
    uint32_t curReg_ = 0;
    uint32_t fineRef_ = 0;
    uint32_t coarseRef_ = 0;
    int32_t lastOffset_ = 0;
    uint32_t lastReg_ = 0;
};

class Cam1394Basic::Gamma : public GammaIF {
public:
    explicit Gamma(Cam1394Basic& cam) : cam_(cam) {}
    int32_t ActivateGammaProcessing(const UcxGamma* record) override;
    int32_t IsGammaActive() override { return active_; }
    int32_t SetGammaActive(int32_t flag) override;
    double Value() const { return gamma_; }
    const std::vector<uint16_t>& SampleTable() const { return samples_; }
    const std::vector<uint8_t>& Table8() const { return table8_; }
    const std::vector<uint8_t>& DibTable() const { return dib_; }
    // Sends or removes the camera's DIB tables for an acquisition's
    // transfer code (also at every acquisition start).
    void UpdateCameraTables(int32_t transferCode);
    // Maps a preview image in place (non-DIB images, while active).
    void ApplyToPreview(DvcImage& image, int32_t transferCode) const;

private:
    int32_t Bits() const;
    Cam1394Basic& cam_;
    std::atomic<int32_t> active_{0};   // also read for preview frames
    double gamma_ = 0.5;
    std::vector<uint16_t> samples_;
    std::vector<uint8_t> table8_;
    std::vector<uint8_t> dib_;
};

class Cam1394Basic::ColorMatrix : public ColorMatrixIF {
public:
    explicit ColorMatrix(Cam1394Basic& cam);
    int32_t Init();
    int32_t CalibrateColors(int32_t model, const void* measured, UcxColorMatrix* out, int32_t option) override;
    int32_t SetColorMatrix(const UcxColorMatrix* matrix) override;
    int32_t ResetColorMatrix() override;
    int32_t GetColorMatrix(UcxColorMatrix* matrix) override;
    // Index 0 to 3 (3: the client matrix); larger does nothing.
    void Select(int32_t index);
    int32_t Index() const { return index_; }
    // The matrix processing uses, its inverse and whether that is valid.
    double* Current() { return bank_[1]; }
    const double* CurrentInverse() const { return bank_[2]; }
    bool CurrentInverseValid() const { return currentInverseValid_; }
    const double* Base() const { return base_; }
    // Saturation: the matrix and the product with the base.
    void ApplySaturation(bool active, double s);
    const double* SaturationInverse() const { return bank_[0]; }
    bool SaturationInverseValid() const { return saturationInverseValid_; }
    const double* SaturationMatrixValues() const { return saturation_; }
    void SetPreset(int slot, const double m[9]);

private:
    // Makes matrix j (3: the client's) the base and the current matrix.
    void Load(int32_t j);
    Cam1394Basic& cam_;
    double working_[9];
    double base_[9];
    double baseInverse_[9];
    double saturation_[9];
    double bank_[7][9];
    int32_t index_ = -1;
    bool baseInverseValid_ = false;
    bool currentInverseValid_ = false;
    bool saturationInverseValid_ = true;
};

class Cam1394Basic::Saturation : public SaturationIF {
public:
    explicit Saturation(Cam1394Basic& cam) : cam_(cam) {}
    int32_t ActivateSaturationControl(const UcxSaturation* record) override;
    bool Active() const { return active_ != 0; }
    double Value() const { return value_; }

private:
    Cam1394Basic& cam_;
    // Written by the caller's thread while a live run's records are rebuilt
    // on the camera's own (a restart after a bad frame reads them).
    std::atomic<int32_t> active_{0};
    std::atomic<double> value_{0.0};
};

class Cam1394Basic::Shading : public ShadingIF {
public:
    explicit Shading(Cam1394Basic& cam) : cam_(cam) {}
    bool HasBlackRef() override { return true; }
    int32_t GetBlackRef(UcxPercentProc procedure, uintptr_t user) override;
    int32_t GetBlackRefLength(uint32_t* length) override;
    int32_t SaveBlackRef(void* buffer) override;
    int32_t RestoreBlackRef(const void* buffer) override;
    int32_t GetWhiteRef(int32_t ticks, UcxPercentProc procedure, uintptr_t user) override;
    int32_t GetWhiteRefLength(uint32_t* length) override;
    int32_t GetWhiteTable(void* buffer) override;
    int32_t SetWhiteTable(const void* buffer) override;
    // Bit 1 (2): the black block and its buffer; bit 2 (4): the white ones.
    void Free(uint32_t parts);
    bool HasBlack() const { return !black_.empty(); }
    bool HasWhite() const { return !white_.empty(); }
    void* BlackBlock() { return black_.empty() ? nullptr : black_.data(); }
    void* WhiteBlock() { return white_.empty() ? nullptr : white_.data(); }
    std::vector<uint16_t>& BlackBuffer() { return blackBuffer_; }
    std::vector<uint16_t>& WhiteBuffer() { return whiteBuffer_; }
    ShadingProcessRecord& Record() { return record_; }
    // The shading data of an acquisition: asks the control core for the
    // correction buffers of the references requested and points the
    // processing record at them; without them the black correction step
    // goes. `infoOnly` only sizes the record.
    void PrepareShadingData(bool black, bool white, bool whiteBalance, int32_t exposureWord, int32_t modeCode,
                            int32_t mode, bool infoOnly, const double quadruple[4], DvcProcessParams& process);

private:
    // Allocates a block of the control core's size for the kind (1 black,
    // 0 white) when missing: 0, 8 or 7.
    int32_t Allocate(std::vector<uint32_t>& block, int32_t kind);
    void BuildRecord(DvcShadingParams& record, int32_t exposureWord, bool white);
    // Takes a reference into `target`, a fresh block whose first word is
    // its capacity: the control core reads that word as the room it has and
    // leaves the reference's own size there, so a block once filled cannot
    // take the next reference; and a failed run must not spoil the
    // reference in force. The block becomes the reference on success, or
    // when there was none.
    int32_t Acquire(bool white, uint32_t expectedMs, UcxPercentProc procedure, uintptr_t user,
                    DvcShadingParams& record, std::vector<uint32_t>& target);

    Cam1394Basic& cam_;
    std::vector<uint32_t> black_;
    std::vector<uint32_t> white_;
    std::vector<uint16_t> blackBuffer_;
    std::vector<uint16_t> whiteBuffer_;
    ShadingProcessRecord record_{};
};

class Cam1394Basic::Trigger : public TriggerIF {
public:
    explicit Trigger(Cam1394Basic& cam) : cam_(cam) {}
    int32_t ActivateTriggerOut(const UcxTriggerOut* conditions) override;
    int32_t SetTriggerOut(int32_t on) override;
    int32_t GetTriggerOut(int32_t* on) override;
    int32_t ActivateTriggerIn(int32_t value) override;
    bool IsTriggerInActive() override { return triggerIn_ != 0; }
    int32_t TriggerIn() const { return triggerIn_; }
    const int32_t* Conditions() const { return conditions_; }

private:
    Cam1394Basic& cam_;
    int32_t triggerIn_ = 0;
    int32_t conditions_[3] = {0, 0, 0};
};

class Cam1394Basic::DIBLut : public LutIF {
public:
    explicit DIBLut(Cam1394Basic& cam) : cam_(cam) {}
    int32_t SetDIBLuts(const uint8_t* mono, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                       int32_t length) override;

private:
    Cam1394Basic& cam_;
};

// ---- automatic exposure and focus ---------------------------------------------

// The brightness statistic of a test image over a region (clipped to the
// image; an empty region is the whole image): mode 0 the lower edge of the
// brightest one percent, 1 the rounded mean, 2 the highest level; -1 for a
// depth without a statistic.
int32_t BrightnessLevel(const UcxImage& image, const int32_t roi[4], int mode);

// The mean brightness of a preview frame over a region, scaled to 0..255
// for the camera type and transfer code; -1 without a usable region.
int32_t PreviewBrightness(const DvcImage& image, const int32_t roi[4], int32_t type, int32_t transferCode);

// The sharpness of a preview frame in a region: -1 for an unusable image or
// region. `channels` enables the planes (or DIB colour bytes) to measure;
// a monochrome camera's DIB image has one.
struct FocusHistograms {
    uint32_t level[256];
    uint32_t gradient[512];
};
int32_t FocusMeasure(const DvcImage& image, const int32_t rect[4], const int32_t channels[3], int32_t transferCode,
                     bool monochrome, FocusHistograms& work);

// The tick offset of a type added to the ticks before they are scaled.
double ExposureTickOffset(int32_t type);

class Cam1394Basic::AutoExposure : public AutoExposureIF {
public:
    explicit AutoExposure(Cam1394Basic& cam) : cam_(cam) { ResetHistory(); }
    int32_t GetOptimalExposureTime(const UcxExpCtrl* control, UcxAcquisParams* pars, uintptr_t user) override;
    int32_t ActivateExposureControl(const UcxExpCtrl* control, uintptr_t user) override;
    int32_t EnableExposureReports(int32_t procedure, uintptr_t user) override;
    // The continuous control on a preview frame (the control core's thread).
    void OnPreview(const DvcImage& image);
    // What the last preview proposed: ticks, and whether it changed anything.
    uint32_t LastProposal() const { return lastProposal_; }
    bool ChangedByControl() const { return changed_; }
    int32_t LastBrightness() const { return lastBrightness_; }
    // The completion procedure of the search's test grabs.
    static int32_t UCX_CALL TestImageDone(int32_t status, UcxImage* image, uintptr_t self);

private:
    void ResetHistory();
    uint32_t SmallestOfHistory() const;
    void Push(uint32_t ticks);
    // One test grab at `ticks`: 0 with the measured level, the grab's
    // answer, or 31 when no image came within `waitMs`.
    int32_t TestGrab(UcxAcquisParams& work, uint32_t ticks, uint32_t waitMs, int32_t* level, uint32_t* fullScale);

    Cam1394Basic& cam_;
    TKCriticalSection lock_;
    UcxExpCtrl control_{};
    uintptr_t user_ = 0;
    int32_t reportProc_ = 0;
    uintptr_t reportUser_ = 0;
    uint32_t history_[32];
    uint32_t historyIndex_ = 0;
    std::atomic<int32_t> lastBrightness_{0};
    TKEvent event_;
    std::atomic<int32_t> measured_{-1};
    std::atomic<uint32_t> fullScale_{0};
    uint32_t lastProposal_ = 0;
    bool changed_ = false;
};

class Cam1394Basic::Focus : public FocusIF {
public:
    explicit Focus(Cam1394Basic& cam) : cam_(cam) {}
    int32_t SetFocusCallback(const UcxFocusSetup* setup, uintptr_t user) override;
    void ClearFocus() override;
    // Measures a preview frame (the control core's thread).
    void OnPreview(const DvcImage& image, bool aborting);
    // Reports the last value with a delivered image.
    void Report();
    int32_t Value() const { return value_; }

private:
    Cam1394Basic& cam_;
    TKCriticalSection lock_;
    UcxFocusProc procedure_ = nullptr;
    uintptr_t user_ = 0;
    int32_t channels_[3] = {1, 1, 1};
    int32_t rect_[4] = {0, 0, 0, 0};
    std::atomic<int32_t> value_{-2};
    FocusHistograms work_{};
};

} // namespace ucx
