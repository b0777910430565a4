/*
 * Turns requests for versions, sensor registers, FPGA uploads and firmware updates into transport
 * calls, and their answers into caller records and status codes. Short answers come through
 * Command into a 128-byte buffer, while blocks stored in the camera are read into a temporary
 * vector and used only once their magic value matches. GetVersion chooses between these two ways
 * by kind, after letting a bound synthetic camera answer instead. LoadFpga brackets its upload
 * with two status queries, the first to see whether an upload is needed and the second to confirm
 * that it took effect.
 */
#include "camera/CameraLink.h"

#include "camera/SyntheticCamera.h"
#include "firmware/FirmwareLoader.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

namespace devcore {

namespace {

constexpr uint32_t kCommandTimeoutMs = 1000;
constexpr uint32_t kBlockTimeoutMs = 5000;
// Blocks stored in the camera: word 0 the size, word 1 the magic.
constexpr uint32_t kMagicFirmwareDigest = 0x4749444D;   // "MDIG"
constexpr uint32_t kMagicWhiteShading = 0x57485445;     // "ETHW"
constexpr uint32_t kMagicQualityList = 0x4C514D44;      // "DMQL"
constexpr uint32_t kFirmwareBlockBytes = 262144;
constexpr uint32_t kFirmwareBlockKind = 6;
constexpr uint32_t kQualityBlockBytes = 10000;
constexpr uint32_t kQualityBlockKind = 5;
constexpr uint32_t kQualityBlockAddress = 6;
// Word 22, which is byte 88, holds the time stamp that ReadBlockVersion turns into a date.
constexpr std::size_t kWhiteStampOffset = 22 * 4;

// The copy avoids an unaligned or aliased read through a cast pointer; the bytes are taken in the
// host's order.
uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The buffer the camera parameter block is read into.
constexpr uint32_t kParameterBlockCapacity = 32760;
constexpr uint16_t kParameterMagic = 0x2345;

// Version fields of a command-11 answer: major at 4, minor at 5, day at 8,
// month at 9, the year at 10 (little-endian), the text from 12.
void VersionFromAnswer(const uint8_t* a, bool withText, VersionRecord& r) {
    r.major = a[4];
    r.minor = a[5];
    r.day = a[8];
    r.month = a[9];
    // Low byte first: E8 07 hex gives 7E8 hex, the year 2024.
    r.year = a[10] | (a[11] << 8);
    std::memset(r.text, 0, sizeof r.text);
    if (withText) {
        // The answer's text ends at the answer's end; the record holds 127
        // characters and its terminator.
        const size_t room = std::min<size_t>(sizeof r.text - 1, 128 - 12);
        // The record's text was zeroed above and at least its last byte is not copied over, so it
        // stays terminated even when the answer's 116 text bytes contain no zero.
        size_t n = 0;
        while (n < room && a[12 + n] != 0) ++n;
        std::memcpy(r.text, a + 12, n);
    }
}

// Command results that mean a malformed answer.
bool AnswerRefused(int32_t r) { return r >= BUSL_ERR_COMMAND_ANSWER && r <= BUSL_ERR_COMMAND_ANSWER + 255; }

} // namespace

// Stores references and reads nothing through them, so the owner can set the values after
// construction but must outlive the link.
CCameraLink::CCameraLink(const SensorGeometry& sensor, const uint32_t& lo, const uint32_t& hi,
                         CSyntheticCamera* const& synthetic)
    : sensor_(sensor), lo_(lo), hi_(hi), synthetic_(synthetic) {}

// Returns the transport's result untranslated, because GetVersion has to tell a refused answer
// from a transport failure by its range. The command record starts zeroed, so members not set here
// are zero.
int32_t CCameraLink::Command(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t* answer) {
    CameraCommand c{};
    c.command[0] = code;
    c.command[1] = p1;
    c.command[2] = p2;
    c.command[3] = p3;
    c.response = answer;
    c.timeoutMs = kCommandTimeoutMs;
    return transport::BusL_OperateCommand(lo_, hi_, &c);
}

// Works in two steps: command 37 gives the block's length at answer byte 12, then the block is
// read with that length. The caller's record is filled after the last check, so a failure leaves
// it unchanged.
int32_t CCameraLink::ReadParameterBlockVersion(VersionRecord& record) {
    uint8_t answer[128] = {};
    if (Command(37, 86, 0, 0, answer) != BUSL_OK) return 7;
    uint32_t length = 0;
    std::memcpy(&length, answer + 12, 4);
    if (length == 0) return 7;
    // Rounds up to whole 32-bit words, so 13 becomes 16. A length close to the 32-bit limit
    // narrows to 0 here, which is why the check below tests the length as well as the rounded
    // value.
    const uint32_t rounded = (uint64_t(length) + 3) & ~uint64_t(3);
    // The block must fit the buffer before anything is read into it.
    if (length > kParameterBlockCapacity || rounded > kParameterBlockCapacity) return 1;
    // Allocated at full capacity and zeroed, so the header reads below stay in bounds even when
    // the block is shorter than its header.
    std::vector<uint8_t> block(kParameterBlockCapacity, 0);
    uint32_t address[2] = {0, 0};
    const BusLResult r = transport::BusL_ReadDataFromCamera(lo_, hi_, rounded, block.data(), 86, 0, address,
                                                             kBlockTimeoutMs);
    if (r != BUSL_OK) return TransportStatus(r);
    uint16_t magic = 0;
    std::memcpy(&magic, block.data(), 2);
    // Each number has two possible places, the second used when the first is zero: bytes 8 to 11
    // holding 0, 3, 0, 2 give version 3.2.
    const int32_t major = block[8] ? block[8] : block[9];
    const int32_t minor = block[10] ? block[10] : block[11];
    // Fewer than 16 bytes would leave the stamp at bytes 12 to 15 unread, and its zeros would pass
    // for a date.
    if (rounded < 16 || magic != kParameterMagic || (major == 0 && minor == 0)) return 1;
    uint32_t stamp = 0;
    std::memcpy(&stamp, block.data() + 12, 4);
    const std::time_t t = std::time_t(stamp);
    std::tm tm{};
    // Converts in the host's time zone, so the day can differ between hosts. The tm years count
    // from 1900 and its months from 0, hence the additions below.
    if (!localtime_r(&t, &tm)) return 1;
    record.major = major;
    record.minor = minor;
    record.year = tm.tm_year + 1900;
    record.month = tm.tm_mon + 1;
    record.day = tm.tm_mday;
    std::memset(record.text, 0, sizeof record.text);
    return 0;
}

int32_t CCameraLink::GetVersion(int32_t kind, VersionRecord& record) {
    if (synthetic_) return synthetic_->Version(kind, record);
    uint8_t answer[128] = {};
    switch (kind) {
    case 0: case 2: {
        const int32_t r = kind == 0 ? Command(11, 0, 0, 0, answer) : Command(11, 0, 0, 2, answer);
        // The refused range is tested before the general failure, so a malformed answer gives 1
        // and other failures keep their translated transport status.
        if (AnswerRefused(r)) return 1;
        if (r != BUSL_OK) return TransportStatus(r);
        // The answer has to repeat command code 11 and carry status 0 before its version bytes are
        // used.
        if (answer[0] != 11 || answer[1] != 0) return 1;
        VersionFromAnswer(answer, true, record);
        return 0;
    }
    case 1: case 3: {
        int32_t caps = 1;
        uint8_t capAnswer[128] = {};
        const int32_t c = Command(10, 0, 0, 0, capAnswer);
        // Bits 3 and 4 of byte 4 are the capabilities: 10 hex gives 2, which refuses kind 1 with
        // 34 and lets kind 3 go on. When the query fails or the answer is too short, the default
        // of 1 does the reverse and kind 3 returns 35.
        if (c == BUSL_OK && capAnswer[2] > 3) caps = (capAnswer[4] >> 3) & 3;
        firmwareCaps_ = caps;
        if (kind == 1 && !(caps & 1)) return 34;
        if (kind == 3 && !(caps & 2)) return 35;
        const int32_t r = Command(11, 1, 0, 0, answer);
        // The firmware answers its version with status 82 hex.
        const int32_t status = r == BUSL_OK ? 0 : AnswerRefused(r) ? r - BUSL_ERR_COMMAND_ANSWER : -1;
        if (status < 0) return TransportStatus(r);
        if (status == 1) return BUSL_ERR_COMMAND_ANSWER + 1;
        // Success here arrives as a refused answer whose offset is 82 hex: bit 7 is set and the
        // low seven bits are 2. A plain BUSL_OK counts as status 0 and so ends with 33.
        if (!(status & 0x80)) return 33;
        if ((status & 0x7F) != 2) return BUSL_ERR_COMMAND_ANSWER;
        VersionFromAnswer(answer, true, record);
        return 0;
    }
    case 4: return TransportStatus(transport::BusL_Get1394DriverVersion(lo_, hi_, &record));
    case 6: case 7: case 8: case 9: case 13: {
        // Indexed by kind: 6, 7, 8, 9 and 13 select 4, 3, 5, 6 and 7. The zeros fill places that
        // the case labels do not admit, so a new kind needs both a label and an entry.
        static const uint8_t selectors[14] = {0, 0, 0, 0, 0, 0, 4, 3, 5, 6, 0, 0, 0, 7};
        const int32_t r = Command(11, selectors[kind], 0, 0, answer);
        if (AnswerRefused(r)) return 1;
        if (r != BUSL_OK) return TransportStatus(r);
        if (answer[0] != 11 || answer[1] != 0) return 1;
        VersionFromAnswer(answer, false, record);
        return 0;
    }
    case 10: case 11: return ReadBlockVersion(kind, record);
    case 12: return ReadParameterBlockVersion(record);
    default: return 2;
    }
}

int32_t CCameraLink::ReadSensorRegister(int32_t& value, int32_t& second, int32_t flags, int32_t index) {
    uint8_t p = 0;
    if (sensor_.traits().packedRegisterSelector) {
        // Flags 2 with index 1 give selector 18.
        p = uint8_t(flags + 16 * index);
    } else {
        // The lowest set flag wins. A positive index then adds 4 whatever its size, so flags 2
        // give 6 for index 1 and for index 3.
        p = (flags & 1) ? 1 : (flags & 2) ? 2 : (flags & 4) ? 10 : 0;
        if (index > 0) p = uint8_t(p + 4);
    }
    uint8_t answer[128] = {};
    if (Command(82, p, 0, 0, answer) != BUSL_OK) return 1;
    // Low byte first. Where the sensor's values are signed, bit 8 is the sign and the low eight
    // bits the magnitude, so 105 hex becomes -5.
    int32_t v = answer[6] | (answer[7] << 8);
    // Sensor type 1 answers a signed 9-bit magnitude.
    if (sensor_.traits().signedRegisterValue && (v & 0x100)) v = -(v & 0xFF);
    value = v;
    second = answer[4] | (answer[5] << 8);
    return 0;
}

int32_t CCameraLink::ReadBlockVersion(int32_t kind, VersionRecord& record) {
    const uint32_t bytes = kind == 10 ? kFirmwareBlockBytes : kQualityBlockBytes;
    std::vector<uint8_t> block;
    // A failed allocation is turned into a status code here instead of leaving as an exception.
    try {
        block.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return DVC_FAILURE;
    }
    uint32_t address[2] = {kind == 10 ? 0u : kQualityBlockAddress, 0};
    const BusLResult r = transport::BusL_ReadDataFromCamera(
        lo_, hi_, bytes, block.data(), kind == 10 ? kFirmwareBlockKind : kQualityBlockKind, 0, address,
        kBlockTimeoutMs);
    if (r != BUSL_OK) return TransportStatus(r);
    const uint32_t magic = Word(block.data() + 4);
    // Filled locally and copied to the caller's record at the end, so an unrecognised block leaves
    // that record untouched.
    VersionRecord v{};
    if ((kind == 10 && magic == kMagicFirmwareDigest) || (kind == 11 && magic == kMagicQualityList)) {
        // Header: major at byte 8, minor at 9, day at 12, month at 13, the
        // year at 14 (little-endian).
        v.major = block[8];
        v.minor = block[9];
        v.day = block[12];
        v.month = block[13];
        v.year = block[14] | (block[15] << 8);
    } else if (kind == 10 && magic == kMagicWhiteShading) {
        // This block carries a time stamp but no version number, so it is given the fixed version
        // 0.1 with the stamp's local date.
        const std::time_t t = std::time_t(Word(block.data() + kWhiteStampOffset));
        std::tm tm{};
        if (!localtime_r(&t, &tm)) return DVC_FAILURE;
        v.major = 0;
        v.minor = 1;
        v.year = tm.tm_year + 1900;
        v.month = tm.tm_mon + 1;
        v.day = tm.tm_mday;
    } else {
        return DVC_FAILURE;
    }
    record.major = v.major;
    record.minor = v.minor;
    record.year = v.year;
    record.month = v.month;
    record.day = v.day;
    std::memset(record.text, 0, sizeof record.text);
    return DVC_SUCCESS;
}

int32_t CCameraLink::LoadFpga(const void* image, int32_t length) {
    int32_t status = 0;
    int32_t r = TransportStatus(transport::BusL_GetFPGAStatus(lo_, hi_, &status));
    // For a synthetic camera this replaces both the result and the status of the query above.
    if (synthetic_) r = synthetic_->FpgaStatus(status);
    if (r != DVC_SUCCESS) return r;
    if (status == 1) return DVC_FPGA_LOAD_FAILED;
    // Status 2 means the camera is already configured, so the image is neither needed nor
    // examined.
    if (status == 2) return DVC_SUCCESS;
    if (image == nullptr || length <= 4) return DVC_FPGA_LENGTH_MISMATCH;
    uint32_t bits = 0;
    std::memcpy(&bits, image, 4);
    // The image starts with a 32-bit bit count, followed by the data: 1001 bits need 126 bytes, so
    // the length must be 130. The 64-bit sum keeps a count near the 32-bit limit from wrapping.
    const uint64_t bytes = (uint64_t(bits) + 7) / 8;
    if (bytes + 4 != uint64_t(length)) return DVC_FPGA_LENGTH_MISMATCH;
    // The camera takes the byte count as its address words.
    uint32_t address[2] = {uint32_t(bytes), 0};
    // The time allowed grows with the size: 126 bytes give 10 * 6 + 50 = 110 ms.
    const uint32_t timeoutMs = uint32_t(10 * (bytes / 20) + 50);
    void* data = const_cast<uint8_t*>(static_cast<const uint8_t*>(image) + 4);
    const int32_t written = TransportStatus(
        transport::BusL_WriteDataToCamera(lo_, hi_, uint32_t(bytes), data, 2, 0, address, timeoutMs));
    if (written != DVC_SUCCESS) return written;
    // A camera that took the bytes but not the configuration (another
    // bitstream length than it expects) is not opened as configured.
    const int32_t after = TransportStatus(transport::BusL_GetFPGAStatus(lo_, hi_, &status));
    if (after != DVC_SUCCESS) return after;
    return status == 2 ? DVC_SUCCESS : DVC_FPGA_LOAD_FAILED;
}

int32_t CCameraLink::UpdateFirmware(const char* hexText, int32_t modeFlag, FirmwareProgressProc progress,
                                uintptr_t user) {
    // The namespace qualifier is needed, as the plain name would find this member instead of the
    // loader's function.
    return TransportStatus(devcore::UpdateFirmware(lo_, hi_, hexText, modeFlag, progress, user));
}

int32_t CCameraLink::UpdateFirmwareEx(const char* hexText, int32_t modeFlag, FirmwareProgressProc progress,
                                  uintptr_t user, const MappingData& mapping) {
    return TransportStatus(devcore::UpdateFirmwareEx(lo_, hi_, hexText, modeFlag, progress, user, mapping));
}

int32_t CCameraLink::FirmwareInformation(void* record) {
    if (record == nullptr) return DVC_BAD_ARGUMENT;
    VersionRecord version{};
    const int32_t r = GetLoaderVersion(lo_, hi_, version);
    // The caller's record is written when the loader succeeds and is otherwise left as it was.
    if (r == 0) std::memcpy(record, &version, sizeof version);
    return TransportStatus(r);
}

} // namespace devcore
