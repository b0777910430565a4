#pragma once
// The black and white shading references of a 1394 camera: the blocks the
// control core takes them into (a failed run keeps the reference in
// force), their save and restore, and the shading data of an acquisition
// computed from them into the processing record's correction buffers. A
// reference run is a control core acquisition of the camera's own: the
// part asks the owner to ready it and to run the client's progress
// procedure around it.
//
// Threads: the client's; the control core reads the correction buffers and
// the record on its thread while the acquisition they were made for runs.
#include "CoreLink.h"
#include "ExposureTimeState.h"
#include "FeatureInterfaces.h"
#include "ImageLists.h"
#include "RecordBuilder.h"
#include "tk/TKCriticalSection.h"

#include "devcore/DvcRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ucx {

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

class CamShading : public ShadingIF {
public:
    // An exposure conversion of the camera: value, acquisition mode, speed.
    using Conversion = std::function<int32_t(int32_t value, int32_t mode, int32_t speed)>;

    struct Port {
        const CoreLink& link;
        const int32_t& variant;
        const UcxCameraTypeSummary& summary;   // sensor size and depth, the modes
        const int32_t (&sensorWords)[2];       // the sensor size of the line-grid type
        const DefectListRecord& defects;
        CameraFeatureTable& features;          // the reference run's feature row
        const uint32_t (&maxTicks)[2];
        ExposureTimeState& exposure;           // under exposureLock
        TKCriticalSection& exposureLock;
        std::function<bool(int32_t mode)> shadingSupport;
        Conversion microSecondsToTicks;
        Conversion ticksToMSec;
        // Before a reference run: no abort and no end pending.
        std::function<void()> runStarts;
        // The client's progress procedure around a run that expects
        // `expectedMs`, and its end.
        std::function<void(UcxPercentProc procedure, uintptr_t user, uint32_t expectedMs)> progressStarts;
        std::function<void()> progressEnds;
    };

    explicit CamShading(Port port) : port_(std::move(port)) {}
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
    // The control core's data size of a block kind; false without one.
    bool DataSize(int32_t kind, int32_t* size) const;

    Port port_;
    std::vector<uint32_t> black_;
    std::vector<uint32_t> white_;
    std::vector<uint16_t> blackBuffer_;
    std::vector<uint16_t> whiteBuffer_;
    ShadingProcessRecord record_{};
};

} // namespace ucx
