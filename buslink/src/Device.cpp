/*
 * Runs one camera on the 1394 bus from opening to disconnecting. Requests go out as writes to
 * camera registers, and answers and messages come back as writes the camera makes into host
 * address ranges announced to it. open1394 finds the camera, initConnection claims it for this
 * host, and the prepare methods reserve channels 1 to 3 and start the receivers; operateCommand
 * then pairs a register write with a wait on channel 1. disconnect tells the camera to stop before
 * it takes the ranges away. Separate locks guard identity, status, commands, awaited answers and
 * transfers.
 */
#include "Device.h"

#include "FrameReceiver.h"
#include "InterfaceClasses.h"
#include "Quadlets.h"
#include "SecndAdmin.h"
#include "Trace.h"
#include "base/Delay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace buslink {

namespace {

// One leading quadlet and 128 answer bytes: 4 + 128 = 132. operateCommand reads the range into 33
// quadlets on this basis.
constexpr uint32_t kOcRangeSize = 132;
constexpr uint32_t kCmdRespSize = 132;
constexpr uint32_t kMessageSize = 128;
constexpr int kReceiveBuffers = 10;
constexpr uint32_t kHostInfoSize = 4040;

// After either time-out the request may still have reached the camera, so callers treat both
// alike: sendOwnGuid reads the register back, operateCommand reports BUSL_ERR_TIMEOUT.
bool IsTimeout(fw1394::Status st) {
    return st == fw1394::status::kRequestTimeout || st == fw1394::status::kWaitTimeout;
}

} // namespace

// Byte 24 starts at 3 and disconnect restores that, so camStatusByte(24) gives 3 until
// createCamStatus has copied a real answer.
Device::Device(SecndAdmin& admin) : admin_(admin), frames_(new FrameReceiver(*this)) {
    camStatus_[24] = 3;
}

// The frame receiver goes first, which is why stopReceivers tests frames_ for null. Threads are
// stopped before their ranges are released, and handle_ closes last.
Device::~Device() {
    frames_.reset();
    stopReceivers();
    releaseChannel(oc_);
    handle_.Close();
}

// A device that was never opened has a negative index and holds nothing. disconnect keeps the
// index and the id, so a closed device still answers for its last camera.
bool Device::holds(uint32_t lo, uint32_t hi) const {
    pfbase::CriticalSection::Guard g(state_);
    return index_ >= 0 && lo_ == lo && hi_ == hi;
}

// The high half goes on top: hi 1 and lo 2 give 0x0000000100000002. The lock keeps the two halves
// from belonging to different cameras.
uint64_t Device::id() const {
    pfbase::CriticalSection::Guard g(state_);
    return (uint64_t(hi_) << 32) | lo_;
}

// The list belongs to the admin and is still used by releaseChannel in the destructor, so the
// admin must outlive its devices.
HostRangeList& Device::hostRanges() { return admin_.hostRanges(); }

// Clears what the last connection left behind before a new attempt. Zero default report bits mean
// no default, and the bits already set stay.
void Device::beginConnect(uint32_t defaultReportBits, bool defaultCommandArea) {
    connected_ = false;
    ownGuidWritten_ = false;
    versionKnown_ = false;
    commandChannel_ = false;
    if (defaultReportBits) setReportBits(defaultReportBits);
    commandArea_ = defaultCommandArea;
}

// Sends quadlets given in host order. They are swapped in a copy, so the caller's array stays as
// it was. A blockSize of 0 stands for the byte length, count * 4. Only a pending request is waited
// for; any other status, success included, is returned at once.
fw1394::Status Device::writeRegister(uint32_t offset, const uint32_t* quadlets, int count, uint32_t timeoutMs,
                                     uint32_t blockSize, uint32_t fourth) {
    std::vector<uint32_t> wire(quadlets, quadlets + count);
    HostToBus(wire.data(), wire.size() * 4);
    uint32_t bytes = uint32_t(count) * 4;
    fw1394::AsyncRequest r{offset, kRegWindowHigh, blockSize ? blockSize : bytes, fourth};
    fw1394::Overlapped ov;
    fw1394::Status st = handle_.Submit(ov, fw1394::ioctl::kAsyncWrite, &r, sizeof r, wire.data(), bytes);
    if (st != fw1394::status::kPending) return st;
    return handle_.Wait(ov, timeoutMs);
}

// Fills quadlets in host order, and only on success: after a failure the caller's array still has
// its old content, so the status must be checked before the values are used.
fw1394::Status Device::readRegister(uint32_t offset, uint32_t* quadlets, int count, uint32_t timeoutMs,
                                    uint32_t blockSize, uint32_t fourth) {
    uint32_t bytes = uint32_t(count) * 4;
    std::vector<uint32_t> wire(size_t(count), 0);
    fw1394::AsyncRequest r{offset, kRegWindowHigh, blockSize ? blockSize : bytes, fourth};
    fw1394::Overlapped ov;
    fw1394::Status st = handle_.Submit(ov, fw1394::ioctl::kAsyncRead, &r, sizeof r, wire.data(), bytes);
    if (st == fw1394::status::kPending) st = handle_.Wait(ov, timeoutMs);
    if (st != fw1394::status::kSuccess) return st;
    BusToHost(wire.data(), bytes);
    std::copy(wire.begin(), wire.end(), quadlets);
    return st;
}

// Tries the instances of the interface class in turn until one reports the wanted id. The handle
// of the match stays open for all later register access; every other one is closed before the next
// try.
bool Device::open1394(uint32_t lo, uint32_t hi, const fw1394::Guid& interfaceClass) {
    const uint32_t bits = reportBits();
    handle_.Close();
    fw1394::Status st = fw1394::status::kNoMoreItems;
    for (int index = 0; index <= 62; ++index) {
        st = handle_.OpenByClass(interfaceClass, index);
        if (st != fw1394::status::kSuccess) break;
        uint32_t nodeIn[2] = {0, 0}, nodeOut[2] = {};
        uint8_t info[56];
        // Both queries have to succeed, although the node answer itself is not used further. The
        // id is compared as two big-endian quadlets, the high half at offset 12 and the low half
        // at 16.
        if (handle_.IoControl(fw1394::ioctl::kNodeId, nodeIn, 8, nodeOut, 8) == fw1394::status::kSuccess &&
            handle_.IoControl(fw1394::ioctl::kDeviceInfo, nullptr, 0, info, sizeof info) ==
                fw1394::status::kSuccess &&
            LoadBigEndian(info + 12) == hi && LoadBigEndian(info + 16) == lo) {
            // These bytes only feed the trace below, so a failing query just shows zeros and does
            // not stop the opening.
            uint8_t drv[12] = {};
            handle_.IoControl(fw1394::ioctl::kDriverInfo, nullptr, 0, drv, sizeof drv);
            {
                pfbase::CriticalSection::Guard g(state_);
                // holds() and id() read these fields under the same lock, so other threads see
                // either the old camera or the new one, never a mixture.
                lo_ = lo;
                hi_ = hi;
                index_ = index;
                guid_ = interfaceClass;
                SplitDevicePath(handle_.DevicePath(), pathParts_);
            }
            open_ = true;
            Trace(bits, kReportGeneral, "Open1394 OK vhpdstate=%8.8lX\n", 0UL);
            Trace(bits, kReportGeneral, "Secnd:IFVersion(hi,lo)= %u,%u DriverVersion(hi,lo) = %u,%u\n", drv[1],
                  drv[0], drv[3], drv[2]);
            return true;
        }
        handle_.Close();
        // Replaces the success of the open with a failure, so that running out of indexes after a
        // mismatch is traced as a failed open.
        st = fw1394::status::kOpenFailed;
    }
    Trace(bits, kReportGeneral, "Open1394 FAILED vhpdstate=%8.8lX\n", static_cast<unsigned long>(st));
    return false;
}

// Makes two attempts, 100 ms apart. *owner is written only on success, with the first quadlet as
// the high half.
bool Device::getHostGuidFromCamera(uint64_t* owner) {
    const uint32_t bits = reportBits();
    uint32_t q[2] = {};
    fw1394::Status st = fw1394::status::kSuccess;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt) pfbase::Delay(100);
        // A time-out here means the camera did not tell us its owner; taking
        // the stale buffer as an answer could claim a camera of another host.
        st = readRegister(kRegOwner, q, 2, pfbase::kInfinite);
        Trace(bits, kReportGeneral, "GetHostGUIDFromCamera: AsyncReadSync: vhpdstate=%8.8lX\n",
              static_cast<unsigned long>(st));
        if (st == fw1394::status::kSuccess) break;
    }
    Trace(bits, kReportGeneral, "GetHostGUIDFromCamera: res=%d\n", st == fw1394::status::kSuccess ? 1 : 0);
    if (st != fw1394::status::kSuccess) return false;
    *owner = (uint64_t(q[0]) << 32) | q[1];
    return true;
}

bool Device::sendValidInfo(uint32_t marker) {
    const uint32_t bits = reportBits();
    const char* name = marker == kHostIdValid ? "C1394_HOSTGUID_VALID" : "C1394_HOSTGUID_INVALID";
    fw1394::Status st = writeRegister(kRegValid, &marker, 1, pfbase::kInfinite);
    if (st == fw1394::status::kSuccess) {
        Trace(bits, kReportGeneral, "ValidInfo %s succesfull sended\n", name);
        return true;
    }
    Trace(bits, kReportGeneral, "ValidInfo %s send failed\n", name);
    Trace(bits, kReportGeneral, "SendValidInfo: vhpdstate=%8.8lX\n", static_cast<unsigned long>(st));
    return false;
}

// Writes this host's id, high half first. Only a time-out leads to reading it back; any other
// failure counts as not sent.
bool Device::sendOwnGuid() {
    uint32_t q[2] = {uint32_t(hostId_ >> 32), uint32_t(hostId_)};
    fw1394::Status st = writeRegister(kRegOwner, q, 2, pfbase::kInfinite);
    bool sent = st == fw1394::status::kSuccess;
    if (IsTimeout(st)) {
        // The write may have landed and only its acknowledge been lost: the
        // owner register tells.
        uint32_t back[2] = {};
        sent = readRegister(kRegOwner, back, 2, 1000) == fw1394::status::kSuccess &&
               ((uint64_t(back[0]) << 32) | back[1]) == hostId_;
    }
    Trace(reportBits(), kReportGeneral, "SendOwnGUIDToCamera: res=%d\n", sent ? 1 : 0);
    return sent;
}

// Decides whether this host may have the camera. Without the valid marker the camera is free and
// gets claimed; with the marker and our id it is taken up again; with the marker and another id
// the result is false and nothing is written.
bool Device::initConnection() {
    const uint32_t bits = reportBits();
    uint32_t lo, hi;
    {
        pfbase::CriticalSection::Guard g(state_);
        lo = lo_;
        hi = hi_;
    }
    // One group of ids gets the longer pause: hi 0x52E7A900 with lo 0x00201234 gives lo >> 16 =
    // 0x0020 and so 500 ms, while other ids wait 300 ms.
    pfbase::Delay(hi == 0x52E7A900 && (lo >> 16) == 0x0020 ? 500 : 300);

    uint32_t kind = 0;
    std::vector<uint8_t> info(kHostInfoSize);
    fw1394::Status st = handle_.IoControl(fw1394::ioctl::kLocalHostInfo, &kind, 4, info.data(), kHostInfoSize);
    if (st != fw1394::status::kSuccess) {
        Trace(bits, kReportGeneral, "GetLocalHostInfo: vhpdstate=%8.8lX\n", static_cast<unsigned long>(st));
        return false;
    }
    uint32_t hostLo, hostHi;
    // The driver gives the local id low half first and it is used without swapping, whereas the
    // owner register has the high half first and passes through BusToHost.
    std::memcpy(&hostLo, info.data(), 4);
    std::memcpy(&hostHi, info.data() + 4, 4);
    hostId_ = (uint64_t(hostHi) << 32) | hostLo;

    uint64_t owner = 0;
    if (!getHostGuidFromCamera(&owner)) return false;
    const bool ours = owner == hostId_;

    uint32_t valid = 0;
    st = readRegister(kRegValid, &valid, 1, 1000);
    Trace(bits, kReportGeneral, "ReadValidInfoFromCamera: resv=%d, ValidInfo=%8.8lX\n",
          st == fw1394::status::kSuccess ? 1 : 0, static_cast<unsigned long>(valid));
    if (st != fw1394::status::kSuccess) return false;

    // The marker goes out before the id, so a failure in between leaves a camera that is marked
    // but has no owner, which the branch below has to undo.
    if (valid != kHostIdValid) {
        bool ok = sendValidInfo(kHostIdValid);
        Trace(bits, kReportGeneral, "SendValidInfoToCamera: res=%d, ValidInfo=%8.8lX\n", ok ? 1 : 0,
              static_cast<unsigned long>(kHostIdValid));
        if (!ok) return false;
        if (!sendOwnGuid()) {
            // Marked valid with nobody's id in it, the camera would refuse
            // every host until it is reset: release it again.
            sendValidInfo(kHostIdInvalid);
            return false;
        }
        ownGuidWritten_ = true;
        return true;
    }
    // The camera already carries our id, so just the marker is taken away and set again, with a
    // pause between; the id is not rewritten and ownGuidWritten_ stays false.
    if (ours) {
        sendValidInfo(kHostIdInvalid);
        pfbase::Delay(100);
        sendValidInfo(kHostIdValid);
        Trace(bits, kReportGeneral, "BusL_ConnectCamera: connecting with suitable host\n");
        return true;
    }
    return false;
}

// connected_ decides whether disconnect writes the invalid marker, so this belongs after
// initConnection has succeeded.
void Device::markConnected(const fw1394::Guid& interfaceClass) {
    {
        pfbase::CriticalSection::Guard g(state_);
        guid_ = interfaceClass;
    }
    connected_ = true;
}

// Opens a handle of its own for the channel, allocates a host address range and announces it to
// the camera. A failure on the way gives back what was taken so far. The handle uses the class and
// index stored by open1394, which must have run before.
bool Device::reserveChannel(ChannelRange& r, int channel, uint32_t size, bool plain, int registerTries) {
    fw1394::Status st = r.handle.OpenByClass(interfaceClass(), instanceIndex());
    // An instance reported as already open gets one close and one more try.
    if (st == fw1394::status::kAlreadyOpen) {
        r.handle.Close();
        st = r.handle.OpenByClass(interfaceClass(), instanceIndex());
    }
    if (st != fw1394::status::kSuccess) return false;
    // The result is ignored, since a freshly opened handle need not have a range to free.
    r.handle.IoControl(fw1394::ioctl::kFreeRange, nullptr, 0, nullptr, 0);
    uint64_t start = 0;
    if (!hostRanges().allocate(r.handle, size, fw1394::kAccessNodeWrites, 32, &start)) {
        r.handle.Close();
        return false;
    }
    r.start = start;
    r.size = size;
    // From here on releaseChannel has to take the range off the host list, so this is set before
    // the first step that can fail.
    r.listed = true;
    // A plain channel is enabled on the spot. For the others the driver's range is freed while the
    // address stays on the host list, kept for the receiver that is set up on it next.
    fw1394::Status prep = plain ? r.handle.IoControl(fw1394::ioctl::kEnableRange, nullptr, 0, nullptr, 0)
                                : r.handle.IoControl(fw1394::ioctl::kFreeRange, nullptr, 0, nullptr, 0);
    if (prep != fw1394::status::kSuccess) {
        releaseChannel(r);
        return false;
    }
    // The second quadlet has the channel in its upper half and address bits 32 to 47 in its lower
    // half. Channel 2 with start 0x100002000 gives 0x00002000 and 0x00020001.
    uint32_t q[2] = {uint32_t(start), (uint32_t(channel) << 16) | uint32_t((start >> 32) & 0xFFFF)};
    for (int i = 0; i < registerTries && !r.registered; ++i)
        r.registered = writeRegister(kRegRange, q, 2, pfbase::kInfinite) == fw1394::status::kSuccess;
    if (!r.registered) {
        releaseChannel(r);
        return false;
    }
    return true;
}

// Can be called at any stage and more than once, as the open test and the listed flag skip what is
// not there. It does not tell the camera; disconnect must do that first, while registered is still
// set.
void Device::releaseChannel(ChannelRange& r) {
    if (r.handle.IsOpen()) {
        r.handle.IoControl(fw1394::ioctl::kDisableRange, nullptr, 0, nullptr, 0);
        r.handle.IoControl(fw1394::ioctl::kFreeRange, nullptr, 0, nullptr, 0);
    }
    if (r.listed) hostRanges().remove(r.start, r.size);
    r.listed = false;
    r.registered = false;
    r.handle.Close();
}

// Channel 1 carries the answers operateCommand waits for. It has no thread, and commandChannel_
// tells getCameraVersion whether asking the camera is possible.
bool Device::prepareOCReception() {
    bool ok = reserveChannel(oc_, 1, kOcRangeSize, true, 1);
    commandChannel_ = ok;
    Trace(reportBits(), kReportGeneral, ok ? "PrepareOCReception() OK\n" : "PrepareOCReception()FAILED\n");
    return ok;
}

bool Device::prepareCmdResponse() {
    const uint32_t bits = reportBits();
    Trace(bits, kReportGeneral, "ReceiveCmdResponse::PrepareReception() start\n");
    Trace(bits, kReportGeneral, "guidwin=%s\n", fw1394::GuidText(interfaceClass()).c_str());
    if (!reserveChannel(cmdRespRange_, 2, kCmdRespSize, false, 2)) {
        Trace(bits, kReportGeneral, "ReceiveCmdResponse::PrepareReception() Mapping failed\n");
        return false;
    }
    Trace(bits, kReportGeneral, "ReceiveCmdResponse::PrepareReception() Open OK\n");
    {
        // Sequence numbers and awaited answers belong to this reception.
        pfbase::CriticalSection::Guard g(pendingLock_);
        sequence_ = 0;
        awaited_.clear();
    }
    // The end address is inclusive: a start of 0x1000 with 132 bytes ends at 0x1083.
    if (!cmdResp_.setup(cmdRespRange_, kReceiveBuffers, kCmdRespSize, cmdRespRange_.start + kCmdRespSize - 1)) {
        Trace(bits, kReportGeneral, "ReceiveCmdResponse::PrepareReception() Setup failed\n");
        releaseChannel(cmdRespRange_);
        return false;
    }
    // The callback captures this and runs from the receiver, so cmdResp_ has to be stopped before
    // the device goes away.
    if (!cmdResp_.start(cmdRespRange_, [this](uint8_t* d, uint32_t n) { onCommandAnswer(d, n); }, bits)) {
        releaseChannel(cmdRespRange_);
        return false;
    }
    Trace(bits, kReportGeneral, "Command-Thread running, ThreadID=0x%8.8X\n", uint32_t(cmdResp_.threadId()));
    return true;
}

// Without a callback it fails before anything is reserved. Callback and user value are stored
// before the receiver starts, because onMessage may need them at once.
bool Device::prepareMessages(MsgCB msgCb, uintptr_t msgUser) {
    const uint32_t bits = reportBits();
    if (!msgCb) return false;
    msgCb_ = msgCb;
    msgUser_ = msgUser;
    if (!reserveChannel(msgRange_, 3, kMessageSize, false, 1)) return false;
    // The message channel's buffered range is announced with start + 3 as end.
    if (!msg_.setup(msgRange_, kReceiveBuffers, kMessageSize, msgRange_.start + 3) ||
        !msg_.start(msgRange_, [this](uint8_t* d, uint32_t n) { onMessage(d, n); }, bits)) {
        releaseChannel(msgRange_);
        return false;
    }
    Trace(bits, kReportGeneral, "Message-Thread running, ThreadID=0x%8.8X\n", uint32_t(msg_.threadId()));
    return true;
}

bool Device::prepareFrames() { return frames_->prepare(); }

bool Device::prepareFrameStatus() { return frames_->prepareStatus(); }


// The buffer is cleared first so that a short message shows zeros and not the tail of the one
// before; a long one is cut to the buffer. The callback gets the member buffer itself, which the
// next message overwrites, so it must copy what it wants to keep.
void Device::onMessage(uint8_t* data, uint32_t bytes) {
    std::memset(message_, 0, sizeof message_);
    std::memcpy(message_, data, std::min<uint32_t>(bytes, sizeof message_));
    BusToHost(message_, sizeof message_);
    if (msgCb_) msgCb_(0, msgUser_, message_);
}

// Each receiver is stopped before its range is released, so none is left waiting on a closed
// handle. Channel 1 is not touched here.
void Device::stopReceivers() {
    if (frames_) frames_->stopStatus();
    msg_.stop();
    releaseChannel(msgRange_);
    cmdResp_.stop();
    releaseChannel(cmdRespRange_);
}

// Takes the connection down from the frames to the main handle. Each channel is withdrawn at the
// camera, then stopped, then released; in another order the camera could write into a range
// already given up. A second call returns at once because open_ is false.
void Device::disconnect() {
    if (!open_) return;
    const uint32_t bits = reportBits();
    Trace(bits, kReportGeneral, "Device:: OnDisconnect start \n");
    commandArea_ = false;

    frames_->stop(true);
    frames_->stopStatus();

    // Tells the camera to stop sending into a range it was given.
    auto unregister = [this](const ChannelRange& r, uint32_t first, uint32_t second) {
        if (!r.registered) return;
        uint32_t q[2] = {first, second};
        writeRegister(kRegRange, q, 2, pfbase::kInfinite);
    };

    // The announcement for channel 3 was 3 << 16, or 0x00030000; the same word with the top bit
    // set withdraws it.
    unregister(msgRange_, 0, 0x80030000);
    msg_.stop();
    releaseChannel(msgRange_);
    Trace(bits, kReportGeneral, "ReceiveMsg::ExitReception() end\n");

    {
        // Awaited answers are dropped without a call.
        pfbase::CriticalSection::Guard g(pendingLock_);
        awaited_.clear();
    }
    unregister(cmdRespRange_, 0, 0x80020000);
    cmdResp_.stop();
    releaseChannel(cmdRespRange_);
    Trace(bits, kReportGeneral, "ReceiveCmdResponse::ExitReception() end\n");

    {
        // Taking the lock keeps these handles from closing under a thread that holds it for a
        // transfer.
        pfbase::CriticalSection::Guard g(transferLock_);
        completionHandle_.Close();
        transferHandle_.Close();
    }
    // Unlike the two buffered channels, this one is withdrawn with its address: start 0x100002000
    // gives 0x00002000 and 0x80010001.
    unregister(oc_, uint32_t(oc_.start), uint32_t((oc_.start >> 32) & 0xFFFF) | 0x80010000u);
    releaseChannel(oc_);
    commandChannel_ = false;

    // The marker is withdrawn only if this host had the camera, so a refused attempt does not
    // release another host's camera. It needs handle_, hence its place before the close.
    if (connected_) {
        uint32_t invalid = kHostIdInvalid;
        writeRegister(kRegValid, &invalid, 1, pfbase::kInfinite);
        connected_ = false;
    }
    versionKnown_ = false;
    ownGuidWritten_ = false;
    handle_.Close();
    open_ = false;
    {
        pfbase::CriticalSection::Guard g(state_);
        for (auto& p : pathParts_) p.clear();
    }
    {
        pfbase::CriticalSection::Guard g(statusLock_);
        std::memset(camStatus_, 0, sizeof camStatus_);
        camStatus_[24] = 3;
    }
    Trace(bits, kReportGeneral, "Device:: OnDisconnect end \n");
}

// The first quadlet packs tag, kind and sequence: for a kind other than kKindSingle, tag 5, kind 2
// and sequence 3 give 0x00030205. The 32 command bytes follow, making nine quadlets, and
// writeRegister swaps them along with the first.
fw1394::Status Device::sendCommandPacket(const CameraCommand& cmd, int kind, uint32_t sequence) {
    uint32_t packet[9];
    packet[0] = uint32_t(kind == kKindSingle ? 0 : cmd.tag) | (uint32_t(kind) << 8) | (sequence << 16);
    std::memcpy(packet + 1, cmd.command, 32);
    return writeRegister(kRegCommand, packet, 9, pfbase::kInfinite);
}

BusLResult Device::operateCommand(CameraCommand* cmd) {
    if (!cmd || cmd->timeoutMs == 0xFFFFFFFFu) return BUSL_ERR_BAD_PARAMETER;
    const uint32_t bits = reportBits();
    if (bits & kReportCommand) {
        char text[64] = {};
        int pos = 0;
        for (int i = 0; i < 8; ++i) pos += std::snprintf(text + pos, sizeof text - pos, " %2.2X", cmd->command[i]);
        Trace(bits, kReportCommand, "%s\n", text);
    }
    // With no place for an answer the packet is just sent: no lock, no wait, and success means
    // only that the write went through.
    if (!cmd->response)
        return sendCommandPacket(*cmd, kKindSendOnly, 0) == fw1394::status::kSuccess ? BUSL_OK : BUSL_ERR_FAILED;

    // Channel 1 has room for one answer, and these packets all carry sequence 0, so a second
    // command in flight could not be told from the first.
    pfbase::CriticalSection::Guard g(commandLock_);
    // A slot keeps the id of the camera it disconnected; its device is
    // closed, so the packet cannot be written.
    if (!open_) return BUSL_ERR_COMMAND_WRITE;
    uint8_t notice[sizeof(fw1394::RangeNotice) + kOcRangeSize];
    fw1394::Overlapped ov;
    // The wait is posted before the command goes out; posted afterwards, it could miss the answer
    // of a quick camera.
    fw1394::Status st =
        oc_.handle.Submit(ov, fw1394::ioctl::kWaitRangeWrite, nullptr, 0, notice, sizeof notice);
    if (st != fw1394::status::kPending && st != fw1394::status::kSuccess) return BUSL_ERR_FAILED;
    st = sendCommandPacket(*cmd, kKindSingle, 0);
    if (st != fw1394::status::kSuccess) {
        // The posted wait still refers to ov and notice on this stack, so it is ended through Wait
        // before returning.
        oc_.handle.Wait(ov, 0);
        return IsTimeout(st) ? BUSL_ERR_TIMEOUT : BUSL_ERR_COMMAND_WRITE;
    }
    st = oc_.handle.Wait(ov, cmd->timeoutMs);
    if (st != fw1394::status::kSuccess) return IsTimeout(st) ? BUSL_ERR_TIMEOUT : BUSL_ERR_FAILED;
    uint32_t answer[33] = {};
    uint32_t offset = 0;
    if (oc_.handle.IoControl(fw1394::ioctl::kReadRangeBuffer, &offset, 4, answer, sizeof answer) !=
        fw1394::status::kSuccess)
        return BUSL_ERR_FAILED;
    BusToHost(answer, sizeof answer);
    // A nonzero low half of the leading quadlet fails the command before the caller's response is
    // touched.
    if ((answer[0] & 0xFFFF) != 0) return BUSL_ERR_COMMAND_ANSWER;
    const uint8_t* proper = reinterpret_cast<const uint8_t*>(answer + 1);
    // The response buffer must hold 128 bytes. It is filled before the status byte is looked at,
    // so the caller also has the answer when the camera reports an error.
    std::memcpy(cmd->response, proper, 128);
    // The camera's status is added to the base code: status 4 returns BUSL_ERR_COMMAND_ANSWER + 4,
    // which getCameraVersion looks for. With status 0 the answer must still echo the command byte.
    if (proper[1] != 0) return BUSL_ERR_COMMAND_ANSWER + proper[1];
    return proper[0] == cmd->command[0] ? BUSL_OK : BUSL_ERR_COMMAND_ANSWER;
}

// Needs channel 1, as it goes through operateCommand. If the command fails, the status held before
// stays in place.
bool Device::createCamStatus() {
    uint8_t answer[128] = {};
    CameraCommand cmd{};
    cmd.command[0] = kCmdStatus;
    cmd.response = answer;
    cmd.timeoutMs = 10000;
    BusLResult r = operateCommand(&cmd);
    Trace(reportBits(), kReportGeneral, "SecndVhpd:CreateCamStatus:rescamstate=%d\n", r);
    if (r != BUSL_OK) return false;
    pfbase::CriticalSection::Guard g(statusLock_);
    std::memcpy(camStatus_, answer, sizeof camStatus_);
    return true;
}

// An index outside 0 to 31 gives 0, which a caller cannot tell from a status byte that is 0.
uint8_t Device::camStatusByte(int index) const {
    pfbase::CriticalSection::Guard g(statusLock_);
    return index >= 0 && index < 32 ? camStatus_[index] : 0;
}

// Asks the camera when the command channel is up, and otherwise falls back on the version learnt
// earlier, if there is one.
BusLResult Device::getCameraVersion(VersionRecord* out) {
    if (!out) return BUSL_ERR_BAD_PARAMETER;
    if (connected_ && commandChannel_) {
        uint8_t answer[128] = {};
        CameraCommand cmd{};
        cmd.command[0] = kCmdVersion;
        cmd.response = answer;
        cmd.timeoutMs = 1000;
        // Cleared before asking, so a failed query ends in BUSL_ERR_NO_CAMERA_VERSION and does not
        // pass off the old version as current.
        versionKnown_ = false;
        BusLResult r = operateCommand(&cmd);
        if (r == BUSL_OK) {
            pfbase::CriticalSection::Guard g(statusLock_);
            std::memset(version_, 0, sizeof version_);
            std::memcpy(version_, answer, 124);
            versionKnown_ = true;
        } else if (r == BUSL_ERR_TIMEOUT || r == BUSL_ERR_COMMAND_ANSWER + 1 || r == BUSL_ERR_COMMAND_ANSWER + 4) {
            // No answer, or camera status 1 or 4: perhaps the loader runs.
            std::memset(answer, 0, sizeof answer);
            cmd.command[0] = kCmdLoaderVersion;
            // The text at offset 12 has to begin with 1394 before the answer is taken for the
            // loader's. The answer buffer was cleared above, so nothing from the first query can
            // match.
            if (operateCommand(&cmd) == BUSL_OK && std::memcmp(answer + 12, "1394", 4) == 0) {
                pfbase::CriticalSection::Guard g(statusLock_);
                std::memset(version_, 0, sizeof version_);
                // Bytes 0 and 1 stay zero; the rest keeps its offsets, so the decoding below
                // serves both kinds of answer.
                std::memcpy(version_ + 2, answer + 2, 10);
                std::memcpy(version_ + 12, answer + 12, 116);
                versionKnown_ = true;
            }
        }
    }
    if (!versionKnown_) return BUSL_ERR_NO_CAMERA_VERSION;
    pfbase::CriticalSection::Guard g(statusLock_);
    out->major = version_[4];
    out->minor = version_[5];
    // The year is stored low byte first: 0xD7 and 0x07 give 0x07D7, which is 2007.
    out->year = version_[10] | (version_[11] << 8);
    out->month = version_[9];
    out->day = version_[8];
    // The text need not be terminated within the record, so its length is bounded by the record
    // and by the output, with one byte left for the terminator.
    size_t n = strnlen(reinterpret_cast<const char*>(version_ + 12), sizeof version_ - 12);
    n = std::min<size_t>(n, sizeof out->text - 1);
    std::memcpy(out->text, version_ + 12, n);
    out->text[n] = 0;
    return BUSL_OK;
}

// The date is fixed and is written even if the driver query then fails. Only major and minor come
// from the driver, and the text is the device path, cut to fit.
BusLResult Device::driverVersion(VersionRecord* out) {
    out->day = 15;
    out->month = 2;
    out->year = 2007;
    uint8_t drv[12] = {};
    if (handle_.IoControl(fw1394::ioctl::kDriverInfo, nullptr, 0, drv, sizeof drv) != fw1394::status::kSuccess)
        return BUSL_ERR_FAILED;
    out->major = drv[3];
    out->minor = drv[2];
    std::string path = handle_.DevicePath();
    size_t n = std::min<size_t>(path.size(), sizeof out->text - 1);
    std::memcpy(out->text, path.data(), n);
    out->text[n] = 0;
    return BUSL_OK;
}

fw1394::Status Device::busReset() {
    uint32_t zero = 0;
    return handle_.IoControl(fw1394::ioctl::kBusReset, &zero, 4, nullptr, 0);
}

// Whether value is a number or an address depends on the type: types 2, 6 and 9 and the hand-back
// use it as a pointer, which must lead to memory of the size that case reads or writes.
BusLResult Device::internConfig(uintptr_t value, uint32_t type) {
    switch (type) {
    case 0:
        // Kept at full pointer width, but type 2 hands it back as 32 bits, so the upper half of a
        // larger value does not return.
        type0Value_ = value;
        return BUSL_OK;
    case 1:
        frames_->setStartWithoutRequest(value != 0);
        return BUSL_OK;
    case 2:
        if (!value) return BUSL_ERR_BAD_PARAMETER;
        *reinterpret_cast<int32_t*>(value) = static_cast<int32_t>(type0Value_.load());
        return BUSL_CONFIG_DONE;
    case 3:
        setReportBits(uint32_t(value));
        return BUSL_CONFIG_DONE;
    case 4:
        frames_->setSelectionUnchanged(value != 0);
        return BUSL_CONFIG_DONE;
    case 5:
        if (value == 0) return BUSL_ERR_NOT_AVAILABLE;
        frames_->setTransferMode(uint32_t(value));
        return BUSL_OK;
    case 6: {
        auto* rec = reinterpret_cast<uint8_t*>(value);
        if (!rec) return BUSL_ERR_BAD_PARAMETER;
        // The record starts with three 32-bit numbers: kind, offset and length. Copying them out
        // means the caller's record needs no alignment.
        int32_t kind, offset, length;
        std::memcpy(&kind, rec, 4);
        std::memcpy(&offset, rec + 4, 4);
        std::memcpy(&length, rec + 8, 4);
        if (kind < 1 || kind > 5) return BUSL_ERR_FAILED;
        // For these kinds the whole record is stored without a look at offset and length, so
        // whoever uses commandRecord_ cannot take them as checked.
        if (kind == 2 || kind == 4 || kind == 5) {
            pfbase::CriticalSection::Guard g(statusLock_);
            std::memcpy(commandRecord_, rec, sizeof commandRecord_);
            return BUSL_CONFIG_DONE;
        }
        // The span has to stay within 128 bytes: offset 124 with length 4 ends at 128 and passes,
        // length 5 is refused.
        if (offset < 0 || offset > 124 || length <= 0 || offset + length > 128) return BUSL_ERR_BAD_PARAMETER;
        // No operation of this system grants the command-area capability.
        const bool capability = false;
        if (!(capability && commandArea_)) return kind == 1 ? BUSL_ERR_NOT_AVAILABLE : BUSL_ERR_FAILED;
        return BUSL_CONFIG_DONE;
    }
    case 7:
        commandArea_ = value != 0;
        return BUSL_CONFIG_DONE;
    case 8:
        type8Value_ = value;
        return BUSL_CONFIG_DONE;
    case 9: {
        auto* out = reinterpret_cast<int32_t*>(value);
        if (!out) return BUSL_ERR_BAD_PARAMETER;
        // The same query runs twice, first with zeros for the camera's node number and then with
        // 0x200 in the second word for the host's. The low six bits are the number.
        uint32_t in[2] = {0, 0}, node[2] = {};
        if (handle_.IoControl(fw1394::ioctl::kNodeId, in, 8, node, 8) != fw1394::status::kSuccess)
            return BUSL_ERR_FAILED;
        uint32_t camNode = node[0] & 0x3F;
        in[1] = 0x200;
        if (handle_.IoControl(fw1394::ioctl::kNodeId, in, 8, node, 8) != fw1394::status::kSuccess)
            return BUSL_ERR_FAILED;
        uint32_t hostNode = node[0] & 0x3F;
        std::vector<uint8_t> info(kHostInfoSize);
        uint32_t kind = 5, got = 0;
        if (handle_.IoControl(fw1394::ioctl::kLocalHostInfo, &kind, 4, info.data(), kHostInfoSize, &got) !=
            fw1394::status::kSuccess)
            return BUSL_ERR_FAILED;
        // Node numbers up to 63 on both sides would reach past the answer.
        size_t at = 8 + size_t(camNode) * 64 + hostNode;
        // Camera node 2 and host node 1 give 8 + 128 + 1 = 137. The position must lie within what
        // the driver returned as well as within the buffer.
        if (at >= std::min<size_t>(got, kHostInfoSize)) return BUSL_ERR_FAILED;
        int speed = info[at];
        Trace(reportBits(), kReportIso, "SpeedCap=%d\n", speed);
        *out = speed;
        return BUSL_OK;
    }
    case BUSL_CONFIG_HOLD_FRAMES:
        frames_->setHoldFrames(value != 0);
        return BUSL_CONFIG_DONE;
    case BUSL_CONFIG_HAND_BACK:
        return frames_->handBack(reinterpret_cast<const void*>(value));
    default:
        return BUSL_ERR_BAD_PARAMETER;
    }
}

} // namespace buslink
