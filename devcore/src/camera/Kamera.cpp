/*
 * Brings the camera object's worker queues up and down, answers numbered requests and reads
 * version records from the camera. Reports are appended to a queue and followed by a status
 * message, on which the callbacks drain that queue; frame messages are routed to processing, data
 * delivery or end reports. A parameter record goes to the synthetic camera if one is set,
 * otherwise through the object's own codes, the stored settings and the camera dispatch in turn.
 * Attach sets the ids that the transport commands use, and Detach clears them again after a
 * started run.
 */
#include "camera/Kamera.h"

#include "camera/SyntheticCamera.h"
#include "image/ImageRecord.h"
#include "image/TestImageDump.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <algorithm>
#include <ctime>
#include <cstring>
#include <vector>

namespace devcore {

namespace {

int32_t* Words(void* record) { return static_cast<int32_t*>(record); }

} // namespace

CKamera::CKamera() = default;

// Detach stops the workers first, so that they no longer append reports when the queue is cleared.
CKamera::~CKamera() {
    Detach();
    reports_.Clear();
}

// A repeated attach detaches first, which also forgets synthetic_. The ids are stored only after
// that, because Detach zeroes them.
int32_t CKamera::Attach(uint32_t lo, uint32_t hi) {
    if (workers_.started()) Detach();
    workers_.Start();
    settings_.ResetForAttach();
    idLo_ = lo;
    idHi_ = hi;
    // A synthetic camera that refuses is rolled back through Detach, which stops the workers just
    // started and zeroes the ids.
    if (synthetic_ && !synthetic_->Attach()) {
        Detach();
        return DVC_CAMERA_NOT_OPEN;
    }
    return 0;
}

int32_t CKamera::Detach() {
    // Its delivery writes into the frame buffers freed below.
    if (synthetic_) synthetic_->Detach();
    // The pointer is dropped but not deleted here, even when the workers were never started.
    synthetic_ = nullptr;
    if (workers_.started()) {
        idLo_ = idHi_ = 0;
        // Cooperative stop; a worker that stays is only reported. The queues
        // are the object's last members, so their destructors still wait for
        // such a worker before anything it uses goes away.
        workers_.Stop();
    }
    transfer_.DropScanAliases();
    transfer_.ReleaseFrameBuffers();
    return 0;
}

// The mono flag passed in is overwritten: phases 1 to 4 mean a colour sensor, and other phases
// mean mono unless the sensor's traits forbid it.
void CKamera::SetSensorGeometry(const SensorGeometry& sensor) {
    sensor_ = sensor;
    sensor_.mono = !(sensor.bayerPhase >= 1 && sensor.bayerPhase <= 4) && !sensor.traits().neverMono;
    // 12 bits give (1 << 12) - 1 = 4095. Depths outside 1 to 30 give 0, which also keeps the shift
    // within a 32-bit int.
    engine_.SetMaxValue(sensor.bitDepth > 0 && sensor.bitDepth < 31 ? (1 << sensor.bitDepth) - 1 : 0);
    dualReadout_ = sensor.traits().dualReadout;
    readoutVariant_ = 1;
    engine_.DibTables().Init(GetLutLength(sensor.bitDepth));
    if (sensor.traits().lineGridWords) ReadSensorType20();
}

int32_t CKamera::GetDataSize(int32_t kind, uint32_t& size) const {
    return ReferenceBlockSize(sensor_, kind, size);
}

// The report is queued and its code stored before the message is posted, so the drain it triggers
// finds both.
void CKamera::AppendStatus(int32_t code, uintptr_t value) {
    reports_.Append(UtFrameStatus{code, value});
    lastReportCode_ = code;
    workers_.PostStatus(kStatusDrain);
}

void CKamera::OnStatusMessage(int message) {
    switch (message) {
    case kStatusDrain: case kStatusEnd: case kStatusDrainAgain:
        callbacks_.DrainReports(reports_, workers_.statusBusy());
        break;
    // Data messages carry no queued report; the callback gets the code that AppendStatus stored
    // last.
    case kStatusData: case kStatusDataEnd: callbacks_.CallData(lastReportCode_, workers_.statusBusy()); break;
    default: break;
    }
}

void CKamera::OnFrameMessage(int message) {
    switch (message) {
    case kFrameProcess: ProcessFrames(); break;
    case kFrameData: DeliverData(message); break;
    case kFrameEnd: case kFrameDataEnd: ReportEnd(message); break;
    default: break;
    }
}

// For a frame end, the last code is queued once more with value 0 and the delivered image is
// forgotten before the status queue is woken. A data end queues no report and only forgets the
// data record.
int32_t CKamera::ReportEnd(int32_t kind) {
    if (kind == kFrameEnd) {
        reports_.Append(UtFrameStatus{lastReportCode_, 0});
        deliveredImage_ = nullptr;
        workers_.PostStatus(kStatusEnd);
        return 0;
    }
    if (kind == kFrameDataEnd) {
        callbacks_.ForgetDataRecord();
        workers_.PostStatus(kStatusDataEnd);
        return 0;
    }
    return kind - 3;
}

// The order decides who answers: a synthetic camera takes every code, so none of the state below
// changes while one is set.
int32_t CKamera::Dispatch(int32_t code, void* record) {
    if (synthetic_) return synthetic_->Dispatch(code, record);
    int32_t* w = Words(record);
    switch (code) {
    case 2:
        return FirmwareInformation(record);
    case 4:
        if (!record) return 2;
        w[0] = sensor_.altWidth;
        w[1] = sensor_.altHeight;
        return 0;
    case 6:
        if (!record) return 2;
        StoreLinearity(w);
        return 0;
    case 23:
        // The frame path takes frame numbers modulo the count.
        if (!record || w[0] < 1 || w[0] > CRawIntake::kPhases) return 2;
        phaseCount_ = savedPhaseCount_ = w[0];
        engine_.SetPhaseCount(w[0]);
        return 0;
    default: break;
    }
    // kNotASetting means that the settings do not know the code, and only then is DispatchCamera
    // asked. Any other result, errors included, is final.
    const int32_t stored = settings_.Dispatch(code, record);
    return stored != CCameraSettings::kNotASetting ? stored : DispatchCamera(code, record);
}

// The length copied is that of settings_.linearity for either target, so the caller's array must
// hold that many bytes.
void CKamera::StoreLinearity(const int32_t* values) {
    // A single acquisition waiting for its image keeps the values for the
    // acquisition queued behind it.
    std::memcpy(singleState_ == 1 ? retrigger_.linearity : settings_.linearity, values,
                sizeof settings_.linearity);
}

namespace {

constexpr uint32_t kCommandTimeoutMs = 1000;
constexpr uint32_t kBlockTimeoutMs = 5000;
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
    // Low byte first: E4 and 07 hex give 7 * 256 + 228 = 2020.
    r.year = a[10] | (a[11] << 8);
    std::memset(r.text, 0, sizeof r.text);
    if (withText) {
        // The answer's text ends at the answer's end; the record holds 127
        // characters and its terminator.
        const size_t room = std::min<size_t>(sizeof r.text - 1, 128 - 12);
        // The room is min(127, 116) = 116 characters, so the last byte looked at is a[127]. The
        // zeroed field supplies the terminator.
        size_t n = 0;
        while (n < room && a[12 + n] != 0) ++n;
        std::memcpy(r.text, a + 12, n);
    }
}

// Command results that mean a malformed answer.
bool AnswerRefused(int32_t r) { return r >= BUSL_ERR_COMMAND_ANSWER && r <= BUSL_ERR_COMMAND_ANSWER + 255; }

} // namespace

// Returns the raw transport result, so that callers can tell a refused answer from other errors
// before they translate it. The callers here pass 128-byte answer buffers.
int32_t CKamera::Command(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t* answer) {
    CameraCommand c{};
    c.command[0] = code;
    c.command[1] = p1;
    c.command[2] = p2;
    c.command[3] = p3;
    c.response = answer;
    c.timeoutMs = kCommandTimeoutMs;
    return transport::BusL_OperateCommand(idLo_, idHi_, &c);
}

// Asks for the block's length with command 37, then reads the block with transfer 86. The record
// is written only after the last check, so a failure leaves it unchanged.
int32_t CKamera::ReadParameterBlockVersion(VersionRecord& record) {
    uint8_t answer[128] = {};
    if (Command(37, 86, 0, 0, answer) != BUSL_OK) return 7;
    uint32_t length = 0;
    std::memcpy(&length, answer + 12, 4);
    if (length == 0) return 7;
    // Rounds up to whole words, 13 to 16. A length of FFFFFFFF hex becomes 0 when cut back to 32
    // bits, which is why the unrounded length is checked as well.
    const uint32_t rounded = (uint64_t(length) + 3) & ~uint64_t(3);
    // The block must fit the buffer before anything is read into it.
    if (length > kParameterBlockCapacity || rounded > kParameterBlockCapacity) return 1;
    std::vector<uint8_t> block(kParameterBlockCapacity, 0);
    uint32_t address[2] = {0, 0};
    const BusLResult r = transport::BusL_ReadDataFromCamera(idLo_, idHi_, rounded, block.data(), 86, 0, address,
                                                             kBlockTimeoutMs);
    if (r != BUSL_OK) return TransportStatus(r);
    uint16_t magic = 0;
    std::memcpy(&magic, block.data(), 2);
    // A zero byte falls back to its neighbour: bytes 0 and 2 at offsets 8 and 9 give major 2.
    const int32_t major = block[8] ? block[8] : block[9];
    const int32_t minor = block[10] ? block[10] : block[11];
    // The time stamp ends at byte 16, so a shorter block cannot contain it.
    if (rounded < 16 || magic != kParameterMagic || (major == 0 && minor == 0)) return 1;
    uint32_t stamp = 0;
    std::memcpy(&stamp, block.data() + 12, 4);
    const std::time_t t = std::time_t(stamp);
    std::tm tm{};
    // The stamp is converted to the host's local time, so the day can differ between time zones.
    if (!localtime_r(&t, &tm)) return 1;
    record.major = major;
    record.minor = minor;
    record.year = tm.tm_year + 1900;
    record.month = tm.tm_mon + 1;
    record.day = tm.tm_mday;
    std::memset(record.text, 0, sizeof record.text);
    return 0;
}

// Results outside the transport's own codes are 1 for a malformed answer, 2 for an unknown kind,
// and 33 to 35 for firmware that gives no version or is absent.
int32_t CKamera::GetVersion(int32_t kind, VersionRecord& record) {
    if (synthetic_) return synthetic_->Version(kind, record);
    uint8_t answer[128] = {};
    switch (kind) {
    case 0: case 2: {
        const int32_t r = kind == 0 ? Command(11, 0, 0, 0, answer) : Command(11, 0, 0, 2, answer);
        if (AnswerRefused(r)) return 1;
        if (r != BUSL_OK) return TransportStatus(r);
        if (answer[0] != 11 || answer[1] != 0) return 1;
        VersionFromAnswer(answer, true, record);
        return 0;
    }
    case 1: case 3: {
        int32_t caps = 1;
        uint8_t capAnswer[128] = {};
        const int32_t c = Command(10, 0, 0, 0, capAnswer);
        // Bits 3 and 4 of byte 4 are the capabilities: 08 hex gives 1 and 18 hex gives 3. When the
        // command fails or the answer is too short, 1 stays, so kind 1 is tried and kind 3 returns
        // 35.
        if (c == BUSL_OK && capAnswer[2] > 3) caps = (capAnswer[4] >> 3) & 3;
        firmwareCaps_ = caps;
        if (kind == 1 && !(caps & 1)) return 34;
        if (kind == 3 && !(caps & 2)) return 35;
        const int32_t r = Command(11, 1, 0, 0, answer);
        // The firmware answers its version with status 82 hex.
        const int32_t status = r == BUSL_OK ? 0 : AnswerRefused(r) ? r - BUSL_ERR_COMMAND_ANSWER : -1;
        // The refused-answer range is a normal reply here: 82 hex has the top bit set and 2 below
        // it, and passes. A plain success leaves status 0 and ends in 33.
        if (status < 0) return TransportStatus(r);
        if (status == 1) return BUSL_ERR_COMMAND_ANSWER + 1;
        if (!(status & 0x80)) return 33;
        if ((status & 0x7F) != 2) return BUSL_ERR_COMMAND_ANSWER;
        VersionFromAnswer(answer, true, record);
        return 0;
    }
    case 4: return TransportStatus(transport::BusL_Get1394DriverVersion(idLo_, idHi_, &record));
    case 6: case 7: case 8: case 9: case 13: {
        // Indexed by kind: 6 sends selector 4, 7 sends 3, 8 sends 5, 9 sends 6 and 13 sends 7.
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

} // namespace devcore
