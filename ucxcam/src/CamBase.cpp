/*
 * Holds what cameras share beneath their derived classes: default colour matrices, mode-adjustment
 * records, progress reporting, the type summary and control of the white-balance worker.
 * Construction sets defaults first, then lets the control core replace the records it answers. For
 * an acquisition, SetExpectedDuration fixes the tick interval, StartProgress starts the timer with
 * it, and OnTimer turns elapsed time into a percentage and may call the virtual AbortAcquisition.
 * The timer and the worker handlers come back to the object through a raw pointer, so the
 * destructor ends the timer and the white-balance worker first.
 */
#include "CamBase.h"

#include "CameraTypes.h"
#include "TypeCatalogue.h"
#include "UcxImpl.h"

#include <algorithm>
#include <cstring>

namespace ucx {

namespace {

struct MatrixRow {
    int32_t variant;
    int32_t reserved;
    double m[9];
};

// The camera maker's calibrated matrices are not available to us: every
// variant and the fallback carry the identity until a calibration of the
// camera supplies its rows.
#define UCX_IDENTITY_ROW(v) {v, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}}
// Row index and variant number must stay equal: DefaultColorMatrixOfVariant indexes this table
// directly, while RowOfVariant searches it by the variant field.
const MatrixRow kDefaultMatrices[kDefaultMatrixRows] = {
    UCX_IDENTITY_ROW(0),  UCX_IDENTITY_ROW(1),  UCX_IDENTITY_ROW(2),  UCX_IDENTITY_ROW(3),  UCX_IDENTITY_ROW(4),
    UCX_IDENTITY_ROW(5),  UCX_IDENTITY_ROW(6),  UCX_IDENTITY_ROW(7),  UCX_IDENTITY_ROW(8),  UCX_IDENTITY_ROW(9),
    UCX_IDENTITY_ROW(10), UCX_IDENTITY_ROW(11), UCX_IDENTITY_ROW(12), UCX_IDENTITY_ROW(13),
};
const MatrixRow kFallbackMatrix = UCX_IDENTITY_ROW(-1);
#undef UCX_IDENTITY_ROW

const MatrixRow& RowOfVariant(int32_t variant) {
    for (const MatrixRow& r : kDefaultMatrices)
        if (r.variant == variant) return r;
    return kFallbackMatrix;
}

constexpr uint32_t kDisposePower = 0x55505752;   // 'UPWR'
// Byte offset of a four-byte word inside UcxCameraTypeSummary; a change to that record's layout
// must be followed here.
constexpr size_t kPowerWordOffset = 3524;
const uint32_t kModeAdjustDefaults[8] = {2, 14, 6, 48, 6, 1, 6, 10};
constexpr int32_t kDispatchModeAdjustFirst = 35;

} // namespace

int32_t DefaultColorMatrixOfVariant(int32_t variant, double* out) {
    if (!out) return UCX_ERR_PARAMETER;
    if (variant < 0 || variant >= kDefaultMatrixRows) return UCX_ERR_NO_CAMERA;
    std::memcpy(out, kDefaultMatrices[variant].m, sizeof kDefaultMatrices[variant].m);
    return UCX_OK;
}

int32_t DefaultColorMatrixOfType(int32_t type, double* out) {
    int row;
    switch (type) {
    case 0: row = 0; break;
    case 1: row = 1; break;
    case 2:
    case 19: row = 5; break;
    case 3: row = 2; break;
    case 4: row = 9; break;
    case 5: row = 10; break;
    default: return UCX_ERR_NO_CAMERA;
    }
    if (!out) return UCX_ERR_NO_CAMERA;
    std::memcpy(out, kDefaultMatrices[row].m, sizeof kDefaultMatrices[row].m);
    return UCX_OK;
}

CamBase::CamBase(uint32_t guidLo, uint32_t guidHi, int32_t variant, UcxImpl* owner)
    : owner_(owner), variant_(variant), guidLo_(guidLo), guidHi_(guidHi) {
    InitTypeSummary(&summary_);
    for (auto& record : modeAdjust_) std::memcpy(record, kModeAdjustDefaults, sizeof record);
    // Copying at most 31 characters leaves the last byte of the zeroed array as terminator.
    std::strncpy(name_, "unknownnmbr", sizeof name_ - 1);
    std::memcpy(defaultMatrix_, RowOfVariant(variant).m, sizeof defaultMatrix_);
    ReadModeAdjustRecords();
}

// Without an owner the records keep their present content, which during construction is the
// defaults.
void CamBase::ReadModeAdjustRecords() {
    if (!owner_) return;
    const ControlCore& core = owner_->Core();
    for (int i = 0; i < 8; ++i) {
        // Codes 35 to 38 fill the first set, 39 to 42 the second. The core
        // writes into a scratch record, so a refusal leaves no half answer.
        uint32_t answer[8];
        std::memcpy(answer, modeAdjust_[i], sizeof answer);
        if (core.Dispatch(guidLo_, guidHi_, kDispatchModeAdjustFirst + i, static_cast<void*>(answer)) == 0)
            std::memcpy(modeAdjust_[i], answer, sizeof answer);
    }
}

CamBase::~CamBase() {
    // The timer thread calls OnTimer on this object, the AWB worker runs
    // calibrations on it: end both before the members they use go away.
    timer_.Shutdown();
    awbWorkerRunning_ = false;
    awbWorker_.Stop();
    {
        TKCriticalSectionAutoBlock hold(&messageLock_);
        messages_.Clear();
    }
}

void CamBase::MarkRemoved() { removed_ = true; }

// A null serial text keeps the current name; a longer one is cut to 31 characters. The serial
// number is ignored.
void CamBase::SetIdentity(int32_t type, int32_t code, int32_t subtype, const char* serialText, int32_t) {
    type_ = uint32_t(type);
    classification_ = code;
    subtype_ = subtype;
    if (serialText) {
        std::memset(name_, 0, sizeof name_);
        std::strncpy(name_, serialText, sizeof name_ - 1);
    }
}

int CamBase::OnTimer() {
    elapsedMs_ = TimerNowMs() - startMs_;
    uint32_t percent = 0;
    // With no expected duration the percentage stays 0, which avoids a division by zero and still
    // lets the client's procedure abort. Otherwise 150 ms of an expected 200 gives 75, and an
    // overrun stays at 100.
    if (expectedMs_ != 0) {
        const double p = elapsedMs_ / double(expectedMs_) * 100.0;
        percent = p >= 100.0 ? 100u : (p > 0 ? uint32_t(p) : 0u);
    }
    percent_ = percent;
    if (progressProc_) {
        // An abort answer once the run is complete changes nothing.
        if (progressProc_(int32_t(percent), int32_t(maxPercent_), progressUser_) != 0 && percent < 100) {
            // Set before the abort, so code running during AbortAcquisition already sees who
            // caused it.
            abortedByProgress_ = 1;
            AbortAcquisition();
        }
    }
    return 0;
}

int32_t CamBase::Dispose(void*, uint32_t) { return UCX_ERR_NO_CAMERA; }

int32_t CamBase::ConfigureBehavior(uint32_t flags) {
    behavior_ = int32_t(flags);
    return UCX_OK;
}

int32_t CamBase::IsAcquisitionModeSupported(int32_t mode) {
    // The count is capped at the array's size, so an excessive value cannot lead the loop past
    // AcqProps.
    const uint32_t count = std::min<uint32_t>(summary_.CountOfAMs, UCX_MAX_ACQ_MODES);
    for (uint32_t i = 0; i < count; ++i)
        if (summary_.AcqProps[i].AcqModeId == mode) return 1;
    return 0;
}

int32_t CamBase::GetAcquisParams(UcxAcquisParams* out) {
    if (!out) return UCX_ERR_PARAMETER;
    *out = stored_.params;
    return UCX_OK;
}

int32_t CamBase::StartWorker() {
    if (awbWorker_.Start(&CamBase::AwbWorkerHandler, this) != 0) return UCX_ERR_CAMERA_INIT;
    awbWorkerRunning_ = true;
    return UCX_OK;
}

int32_t CamBase::StopWorker() {
    awbWorkerRunning_ = false;
    return awbWorker_.Stop() == 0 ? UCX_OK : UCX_ERR_CAMERA_BUSY;
}

// Wake and stop are the queue's own signals and never reach OnMessage.
int CamBase::ImageWorkerHandler(int value, void* camera) {
    if (camera && value != TK_MESSAGE_WAKE && value != TK_MESSAGE_STOP)
        static_cast<CamBase*>(camera)->OnMessage(value);
    return 0;
}

int CamBase::AwbWorkerHandler(int value, void* camera) {
    if (camera && value != TK_MESSAGE_WAKE && value != TK_MESSAGE_STOP)
        static_cast<CamBase*>(camera)->RunAwbCalibration(value);
    return 0;
}

int32_t CamBase::GetTypeSummary(UcxCameraTypeSummary* summary) {
    // The base's GetSubtype answers -1, so a class that does not override it ends here with "not
    // implemented".
    const int32_t subtype = GetSubtype();
    if (type_ == uint32_t(kTypeUnknown) || subtype < 0) return UCX_ERR_NOT_IMPLEMENTED;
    uint32_t flagged = uint32_t(subtype);
    const CameraTypeTraits& traits = TraitsOf(int32_t(type_));
    if (traits.fineSensor == FineSensor::kWithIdBit15) {
        if (guidLo_ & 0x8000u) flagged |= 0x40000000u;
        // Needs version 3.5 or later: 3.4 fails, 3.5 passes, and 4.0 passes through the major
        // number alone.
        if (version_.major > 2 && (version_.minor > 4 || version_.major > 3)) flagged |= 0x20000000u;
    }
    if (!owner_) return UCX_ERR_NO_CAMERA;
    const int32_t result = FillTypeSummary(owner_->Core(), int32_t(type_), int32_t(flagged), summary);
    if (traits.powerWord && summary) {
        uint32_t power = 0;
        const int32_t r = Dispose(&power, kDisposePower);
        // The freshly filled power word stands only if the query succeeds with bit 30 set and bit
        // 29 clear. Otherwise it is zeroed, or taken from the camera's own summary while open; the
        // returned result stays that of FillTypeSummary.
        if (r != UCX_OK || !(power & 0x40000000u) || (power & 0x2000000u)) {
            auto* bytes = reinterpret_cast<uint8_t*>(summary);
            std::memset(bytes + kPowerWordOffset, 0, 4);
            if (IsOpen())
                std::memcpy(bytes + kPowerWordOffset, reinterpret_cast<const uint8_t*>(&summary_) + kPowerWordOffset, 4);
        }
    }
    return result;
}

void CamBase::SetExpectedDuration(uint32_t ms) {
    expectedMs_ = ms;
    // About ten ticks per run, but at least 20 ms apart: 5000 ms gives 500, 50 ms gives 20.
    tickInterval_ = std::max<uint32_t>(ms, 200) / 10;
}

void CamBase::StartProgress() {
    elapsedMs_ = 0;
    percent_ = 0;
    maxPercent_ = 100;
    abortedByProgress_ = 0;
    // The start time must be set before the timer runs, because OnTimer measures from it.
    startMs_ = TimerNowMs();
    timer_.Start(tickInterval_, true);
}

// The abort flag is left alone, so AbortedByProgress still answers for the finished run until the
// next StartProgress.
void CamBase::StopProgress() {
    timer_.Stop();
    startMs_ = 0;
    elapsedMs_ = 0;
    percent_ = 0;
    maxPercent_ = 100;
}

} // namespace ucx
