#include "FrameReceiver.h"

#include "Device.h"
#include "Quadlets.h"
#include "Trace.h"

#include <cstring>

namespace buslink {

namespace {
constexpr uint32_t kAnswerRange = 192;
constexpr uint32_t kCodeAbort = 10;
constexpr uint32_t kCodeClose = 15;
} // namespace

FrameReceiver::FrameReceiver(Device& device) : dev_(device) {}

FrameReceiver::~FrameReceiver() {
    stop(false);
    stopStatus();
}

bool FrameReceiver::prepare() {
    if (thread_.isRunning()) return true;
    if (!dev_.reserveChannel(answer_, 5, kAnswerRange, true, 1)) return false;
    std::memset(request_, 0, sizeof request_);
    request_[0] = kCodeClose;
    if (sendFrameRequest(3000) == 0) transferOpen_ = false;
    if (isoHandle_.OpenByClass(dev_.interfaceClass(), dev_.instanceIndex()) != fw1394::status::kSuccess) {
        dev_.releaseChannel(answer_);
        return false;
    }
    if (!thread_.start([this] { threadRoutine(); })) {
        isoHandle_.Close();
        dev_.releaseChannel(answer_);
        return false;
    }
    thread_.setPriority(pfbase::kPriorityAboveNormal);
    Trace(dev_.reportBits(), kReportGeneral, "Image-Thread running, ThreadID=0x%8.8X\n",
          uint32_t(thread_.id()));
    return true;
}

void FrameReceiver::stop(bool protocol) {
    if (thread_.isRunning()) {
        if (protocol && dev_.isConnected()) closeFrameTransfer();
        thread_.requestStop();
        do {
            isoHandle_.CancelAll();
            startEvent_.set();
        } while (!thread_.join(40));
    }
    thread_.join(pfbase::kInfinite);
    answer_.handle.CancelAll();
    dev_.releaseChannel(answer_);
    isoHandle_.Close();
    transferOpen_ = false;
}

bool FrameReceiver::prepareStatus() {
    if (!dev_.reserveChannel(statusRange_, 4, 8, false, 1)) return false;
    if (!status_.setup(statusRange_, 10, 8, statusRange_.start + 8 - 1) ||
        !status_.start(statusRange_, [this](uint8_t* d, uint32_t n) { onFrameStatus(d, n); },
                       dev_.reportBits())) {
        dev_.releaseChannel(statusRange_);
        return false;
    }
    Trace(dev_.reportBits(), kReportGeneral, "Framestatus-Thread running, ThreadID=0x%8.8X\n",
          uint32_t(status_.threadId()));
    return true;
}

void FrameReceiver::stopStatus() {
    status_.stop();
    dev_.releaseChannel(statusRange_);
}

void FrameReceiver::onFrameStatus(uint8_t*, uint32_t) {}

int FrameReceiver::sendFrameRequest(uint32_t timeoutMs) {
    pfbase::CriticalSection::Guard g(lock_);
    const uint32_t code = request_[0] & 0xFF;
    uint32_t wire[12];
    std::memcpy(wire, request_, sizeof wire);
    if (timeoutMs == 0) {
        return dev_.writeRegister(kRegFrameRequest, wire, 12, pfbase::kInfinite) == fw1394::status::kSuccess ? 0 : 1;
    }
    const uint32_t bits = dev_.reportBits();
    if (code == kCodeAbort) {
        abortRequested_ = true;
        Trace(bits, kReportIso, "Abort requested\n");
    }
    std::vector<uint8_t> notice(sizeof(fw1394::RangeNotice) + kAnswerRange);
    fw1394::Overlapped ov;
    fw1394::Status st = answer_.handle.Submit(ov, fw1394::ioctl::kWaitRangeWrite, nullptr, 0, notice.data(),
                                              uint32_t(notice.size()));
    if (st != fw1394::status::kPending && st != fw1394::status::kSuccess) return -1;
    st = dev_.writeRegister(kRegFrameRequest, wire, 12, pfbase::kInfinite);
    if (st != fw1394::status::kSuccess) {
        answer_.handle.Wait(ov, 0);
        if (code == kCodeAbort) Trace(bits, kReportIso, "Abort sending failed vhpdstate=%8.8X\n", st);
        return -1;
    }
    if (code == kCodeAbort) Trace(bits, kReportIso, "Abort successful sended\n");
    uint32_t got = 0;
    if (answer_.handle.Wait(ov, timeoutMs, &got) != fw1394::status::kSuccess) return -2;
    fw1394::RangeNotice n;
    std::memcpy(&n, notice.data(), sizeof n);
    if (n.bytes > kAnswerRange || n.bytes < 4) return -1;
    std::memset(answer_q_, 0, sizeof answer_q_);
    std::memcpy(answer_q_, notice.data() + sizeof n, n.bytes);
    BusToHost(answer_q_, n.bytes);
    if ((answer_q_[0] & 0xFF) != code) {
        Trace(bits, kReportIso, "error:SendFrameRequest\n");
        Trace(bits, kReportIso, "request=%X, answer=%X\n", request_[0], answer_q_[0]);
        return -1;
    }
    return int(answer_q_[0] >> 24);
}

BusLResult FrameReceiver::closeFrameTransfer() {
    pfbase::CriticalSection::Guard g(lock_);
    std::memset(request_, 0, sizeof request_);
    request_[0] = kCodeClose;
    if (sendFrameRequest(3000) != 0) return 1;
    transferOpen_ = false;
    return 0;
}

BusLResult FrameReceiver::configure(FRAME_FEATURES*, int) { return 1; }
BusLResult FrameReceiver::query(FRAME_FEATURES*) { return 1; }
BusLResult FrameReceiver::openFrameTransfer(FRAME_SEQUENCE*) { return 1; }
BusLResult FrameReceiver::startAcquisition(ACQPARA*) { return 1; }
BusLResult FrameReceiver::abortAcquisition() { return 0; }

void FrameReceiver::setTransferMode(uint32_t mode) {
    if (transferOpen_) closeFrameTransfer();
    if (mode >= 1 && mode <= 4) installTransferOperations();
}

void FrameReceiver::threadRoutine() {
    const uint32_t bits = dev_.reportBits();
    uint32_t tid = uint32_t(pfbase::CurrentThreadId());
    Trace(bits, kReportIso, "RecvFrames ThreadRoutine started TreadID = %d (0x%8.8x)\n", tid, tid);
    for (;;) {
        idleEvent_.set();
        startEvent_.wait(pfbase::kInfinite);
        idleEvent_.reset();
        if (thread_.stopRequested()) break;
        Trace(bits, kReportIso, "Next main loop\n");
        readyEvent_.set();
    }
    Trace(bits, kReportIso, "RecvFrames ThreadRoutine terminated TreadID = %d (0x%8.8x)\n", tid, tid);
}

} // namespace buslink
