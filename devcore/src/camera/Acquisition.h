#pragma once
// Records of a camera object's acquisitions and frame arrival: the frame
// header fields, the data transfer record, the held acquisition and process
// records and the run a start set up, plus the frame header parser and the
// status table the frame callback maps through.
#include "buslink/BusLink.h"
#include "camera/ReadoutGeometry.h"
#include "steps/StepCodes.h"
#include "tk/TKCriticalSection.h"

#include <devcore/DvcRecords.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devcore {

// What a camera frame header says about its frame (44 bytes).
struct FrameInfo {
    int32_t frameNumber;
    int32_t exposureTicks;
    int32_t exposureRemainder;
    int32_t windowStartA;
    int32_t windowStartB;
    int32_t windowSizeA;
    int32_t windowSizeB;
    int32_t bitsPerSample;
    int32_t flagA;
    int32_t flagB;
    int32_t flagC;
};
static_assert(sizeof(FrameInfo) == 44, "FrameInfo is eleven 32-bit words");

// A one-frame data transfer: the two values of frame configuration 1, the
// caller's buffer (null: only the size is asked) and its size in bytes (in:
// the capacity; out: the bytes copied, or the frame size of a size query).
struct DataTransferRecord {
    uint32_t first;
    uint32_t second;
    void* buffer;
    uint32_t size;
};

// Parses the camera header at the start of a frame of `bytes` bytes: the
// header length in 16-bit words, or 0 when the header is malformed (not
// 0xFFFF, shorter than its fixed words, longer than the frame). Reads never
// go beyond min(header length, frame). `packing` receives the sample
// packing code, `extension` (64 bytes) the extension of type 12.
int32_t ParseFrameHeader(const uint8_t* frame, std::size_t bytes, FrameInfo& info, int32_t& packing,
                         uint8_t* extension);

// The report code of a transport frame status (256 for one not in the table).
int32_t MapFrameStatus(int32_t status);

// The region a process record names within the frame, reduced as the
// frames are; on a colour sensor it starts and ends on even coordinates.
void ReduceRegion(DvcProcessParams& p, const ReadoutSetup& setup, bool mono);
// The region on even coordinates (a Bayer cell is two by two).
void EvenRegion(DvcProcessParams& p);

// An acquisition record with its line settings held by value, so it can be
// kept after the caller's call returns.
struct HeldAcquisition {
    DvcAcquisParams record{};
    LineSetting lines[21] = {};
    LineSetting* pointers[21] = {};

    HeldAcquisition() = default;
    HeldAcquisition(const HeldAcquisition& other) { Assign(other.record); }
    HeldAcquisition& operator=(const HeldAcquisition& other) {
        if (this != &other) Assign(other.record);
        return *this;
    }
    // Copies `source`, its line settings cut to 21. 1 when the record
    // names lines but gives no list.
    int32_t Assign(const DvcAcquisParams& source);
};

// A processing record with the blocks its step data points at held by
// value (colour matrix and shading descriptor), for the same reason.
struct HeldProcess {
    DvcProcessParams record{};
    ColourMatrixBlock matrix{};
    ShadingDescriptor shading{};

    HeldProcess() = default;
    HeldProcess(const HeldProcess& other) { Assign(other.record); }
    HeldProcess& operator=(const HeldProcess& other) {
        if (this != &other) Assign(other.record);
        return *this;
    }
    void Assign(const DvcProcessParams& source);
};

// The run a start set up, as the frame worker reads it: the held records,
// the readout geometry and window, the kinds its frames are processed by.
// The client thread writes it before the transport starts, the frame worker
// when it applies an online change; the frame worker reads it.
struct CameraRun {
    HeldAcquisition acq;           // the records the run started with
    HeldProcess process;
    HeldProcess workerProcess;     // the frame worker's copy, its region reduced
    ReadoutSetup setup;
    Rect outputWindow;
    int32_t readoutKind = 0;
    int32_t mode = -1;             // the mode code it runs
    int32_t runKind = -1;
    int32_t colourMode = 0;
    int32_t phase = 0;             // the Bayer phase of its frames
    int32_t specialWidth = 0;
    int32_t specialHeight = 0;
    int32_t extraInUse = 0;
    bool dibPreview = false;
    int32_t outputFormat = 0;
};

// Holds a toolkit lock for a scope.
class CsGuard {
public:
    explicit CsGuard(TKCriticalSection& lock) : lock_(lock) { lock_.Lock(); }
    ~CsGuard() { lock_.Unlock(); }
    CsGuard(const CsGuard&) = delete;
    CsGuard& operator=(const CsGuard&) = delete;

private:
    TKCriticalSection& lock_;
};

} // namespace devcore
