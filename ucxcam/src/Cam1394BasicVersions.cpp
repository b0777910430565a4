// The 1394 camera object's version reports beyond the camera's own firmware
// record: the three records of the camera (report kinds 2, 0 and 1) and the
// three the library carries (firmware text and FPGA image), the sensor
// letter read without a camera object, and the requests the open makes only
// so that they show in the call trace.
#include "Cam1394Basic.h"

#include "CallTrace.h"
#include "CameraTypes.h"
#include "ControlCore.h"
#include "FirmwareResources.h"
#include "UcxImpl.h"
#include "buslink/BusLink.h"

namespace ucx {
namespace {

// Bits of the version requests: the camera's or loader's record, the
// firmware record, the FPGA record (record 0, 1 and 2).
enum : uint32_t {
    kVersionFirst = 1u,
    kVersionFirmware = 2u,
    kVersionFpga = 4u,
    kVersionAll = 7u,
};
// The camera's version report kinds behind the three records.
constexpr int32_t kReportFirmware = 0;
constexpr int32_t kReportFpga = 1;
constexpr int32_t kReportFirst = 2;

// Trace indices of the exports whose calls the open repeats.
constexpr int kTraceMSecToTicks = 36;
constexpr int kTraceVersionFromData = 73;
constexpr int kTraceVersionFromData2 = 74;
constexpr int kTraceVersionFromCamera2 = 76;

// The sensor letter: 4 bytes of the information transfer at {26, 0}.
constexpr uint32_t kInfoTransfer = 85;
constexpr uint32_t kLetterAddress = 26;
constexpr uint32_t kLetterBytes = 4;
constexpr uint32_t kLetterTimeoutMs = 3000;
constexpr int32_t kLetterUnread = 85;

void TraceResultOut(int index, uint64_t guid, int32_t result) {
    if (TraceOutOn(index)) TraceResult(index, guid, result);
}

// A version report of the camera; its text always ends within the record.
bool CameraReport(const ControlCore& core, uint32_t lo, uint32_t hi, int32_t kind, VersionRecord* out) {
    VersionRecord v{};
    if (core.GetCameraVersion(lo, hi, kind, &v) != 0) return false;
    v.text[sizeof v.text - 1] = 0;
    *out = v;
    return true;
}

} // namespace

// flags = {requested bits, number of records at `records`}. A record is
// written only when the caller's count holds it.
int32_t Cam1394Basic::GetFirmwareVersionFromCamera2(VersionRecord* records, uint32_t* flags) {
    if (!records || !flags || !owner_) return UCX_ERR_PARAMETER;
    const uint32_t requested = flags[0];
    const uint32_t count = flags[1];
    const ControlCore& core = owner_->Core();
    uint32_t delivered = 0;
    if ((requested & kVersionFirst) && count > 0 && CameraReport(core, guidLo_, guidHi_, kReportFirst, &records[0]))
        delivered |= kVersionFirst;
    if ((requested & kVersionFirmware) && count > 1 &&
        CameraReport(core, guidLo_, guidHi_, kReportFirmware, &records[1]))
        delivered |= kVersionFirmware;
    if ((requested & kVersionFpga) && count > 2) {
        // The camera's FPGA report only proves the camera answers; the bit
        // stands for the image this library configures it with.
        VersionRecord scratch{};
        if (CameraReport(core, guidLo_, guidHi_, kReportFpga, &scratch) && owner_->LoadFpgaForCamera(Guid()))
            delivered |= kVersionFpga;
    }
    return delivered == requested ? UCX_OK : UCX_ERR_GENERAL;
}

int32_t Cam1394Basic::GetFirmwareVersionFromData2(VersionRecord* records, uint32_t* flags) {
    if (!records || !flags || !owner_) return UCX_ERR_PARAMETER;
    const uint32_t requested = flags[0];
    const uint32_t count = flags[1];
    const ControlCore& core = owner_->Core();
    uint32_t delivered = 0;
    // A bit that cannot be delivered for lack of room, or that names no
    // record, fails like an unanswered request.
    int32_t failure = UCX_ERR_GENERAL;
    if ((requested & kVersionFirst) && count > 0) {
        if (CameraReport(core, guidLo_, guidHi_, kReportFirst, &records[0]))
            delivered |= kVersionFirst;
        else
            failure = UCX_ERR_PARAMETER;
    }
    if ((requested & kVersionFirmware) && count > 1) {
        const int32_t r = owner_->GetFirmwareVersionFromData(Guid(), &records[1]);
        TraceResultOut(kTraceVersionFromData, Guid(), r);
        if (r == UCX_OK)
            delivered |= kVersionFirmware;
        else
            failure = r;
    }
    if ((requested & kVersionFpga) && count > 2) {
        const uint8_t* image = nullptr;
        uint32_t size = 0;
        const int32_t r = owner_->GetFpgaImageForCamera(&image, &size, Guid());
        if (r != UCX_OK)
            failure = r;
        else if (!ReadFpgaVersion(image, size, &records[2]))
            failure = UCX_ERR_NOT_SUPPORTED;
        else
            delivered |= kVersionFpga;
    }
    return delivered == requested ? UCX_OK : failure;
}

int32_t Cam1394Basic::ReadVariantLetter(const ControlCore& core, uint64_t guid) {
    uint8_t letter[kLetterBytes] = {};
    uint32_t address[2] = {kLetterAddress, 0};
    if (core.ReadDataFromCamera(GuidLo(guid), GuidHi(guid), kLetterBytes, letter, kInfoTransfer, 0u, address,
                                kLetterTimeoutMs) != 0)
        return kLetterUnread;
    return letter[0];
}

void Cam1394Basic::TraceVersionRequests() {
    VersionRecord records[3] = {};
    uint32_t flags[2] = {kVersionAll, 3};
    TraceResultOut(kTraceVersionFromCamera2, Guid(), GetFirmwareVersionFromCamera2(records, flags));
    flags[0] = kVersionAll;
    flags[1] = 3;
    TraceResultOut(kTraceVersionFromData2, Guid(), GetFirmwareVersionFromData2(records, flags));
}

void Cam1394Basic::TraceType5Conversions() {
    constexpr int32_t kMSec = 10;
    for (int32_t speed : {2, 3}) {
        if (TraceInOn(kTraceMSecToTicks)) {
            TraceConvArgs("ucxMSecToTicks(camGUID,msec,am,speed);\n", Guid(), "msec=%ld\n", kMSec, 0, speed);
            TraceEnd();
        }
        TraceResultOut(kTraceMSecToTicks, Guid(), MSecToTicks(kMSec, 0, speed));
    }
}

void Cam1394Basic::ReadType5Words() {
    // Operate commands 0x0D000C53 and 0x0E000C53: the sensor's line start
    // and line offset, 23 bits in the answer's word at byte 4.
    const uint8_t selectors[2] = {0x0D, 0x0E};
    uint32_t words[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        uint8_t answer[128] = {};
        CameraCommand command{};
        command.command[0] = 0x53;
        command.command[1] = 0x0C;
        command.command[3] = selectors[i];
        command.response = answer;
        command.timeoutMs = 1000;
        if (owner_->Core().OperateCommand(guidLo_, guidHi_, &command) != 0) continue;
        words[i] = (uint32_t(answer[4]) | uint32_t(answer[5]) << 8 | uint32_t(answer[6]) << 16 |
                    uint32_t(answer[7]) << 24) & 0x7FFFFFu;
    }
    exposure_.type5Start = words[0];
    exposure_.type5Offset = words[1];
}

} // namespace ucx
