#include "FrameReceiver.h"

#include "Device.h"
#include "Quadlets.h"
#include "SecndAdmin.h"
#include "Trace.h"
#include "base/Clock.h"
#include "base/Delay.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace buslink {

namespace {
constexpr uint32_t kAnswerRange = 192;
constexpr uint32_t kCodeOpen = 0, kCodeStart = 1, kCodeAbort = 10, kCodeConfigure = 12, kCodeQuery = 13,
                   kCodeClose = 15;
constexpr uint32_t kMaxSlicePackets = 800;
constexpr uint64_t kMaxSubmitted = 0x2000000;   // 32 MiB of read buffers at once
constexpr int kMaxFrameTypes = 44;
// Frame statuses of the camera that the status receiver handles itself.
constexpr int32_t kStatusUser = 254;      // report the user status instead
constexpr int32_t kStatusSilent = 255;    // count, but report nothing
// How long after a frame's bytes its status may still come: the time the
// camera is given to answer the abort request. Later, a holding run takes
// the status as lost.
constexpr int64_t kStatusDueMs = 3000;

// Result of a configure or query request from sendFrameRequest's result.
BusLResult MapFeatureResult(int r) {
    if (r == FrameReceiver::kRequestUnanswered) return BUSL_ERR_TIMEOUT;
    if (r >= 16 && r <= 21) return BUSL_ERR_COMMAND_ANSWER + r;
    return r == 0 ? BUSL_OK : BUSL_ERR_FAILED;
}

void PutIdBytes(uint32_t* payload, const int32_t* ids, size_t stride, int n) {
    for (int k = 0; k < n; ++k)
        payload[k / 4] |= uint32_t(ids[size_t(k) * stride] & 0xFF) << (8 * (k % 4));
}
} // namespace

FrameReceiver::FrameReceiver(Device& device) : dev_(device) {}

FrameReceiver::~FrameReceiver() {
    stop(false);
    stopStatus();
}

// --- channel 5 and the frame thread -------------------------------------

bool FrameReceiver::prepare() {
    if (thread_.isRunning()) return true;
    if (!dev_.reserveChannel(answerRange_, 5, kAnswerRange, true, 1)) return false;
    {
        pfbase::CriticalSection::Guard g(lock_);
        std::memset(request_, 0, sizeof request_);
        request_[0] = kCodeClose;
        if (sendFrameRequest(3000) == 0) transferOpen_ = false;
    }
    if (isoHandle_.OpenByClass(dev_.interfaceClass(), dev_.instanceIndex()) != fw1394::status::kSuccess) {
        dev_.releaseChannel(answerRange_);
        return false;
    }
    if (!thread_.start([this] { threadRoutine(); })) {
        isoHandle_.Close();
        dev_.releaseChannel(answerRange_);
        return false;
    }
    thread_.setPriority(pfbase::kPriorityAboveNormal);
    Trace(dev_.reportBits(), kReportGeneral, "Image-Thread running, ThreadID=0x%8.8X\n", uint32_t(thread_.id()));
    return true;
}

void FrameReceiver::stop(bool protocol) {
    if (thread_.isRunning()) {
        if (protocol && dev_.isConnected()) {
            abortAcquisition();
            closeFrameTransfer();
        }
        thread_.requestStop();
        do {
            aborting_ = true;
            isoHandle_.CancelAll();
            handBackEvent_.set();
            startEvent_.set();
        } while (!thread_.join(40));
    }
    thread_.join(pfbase::kInfinite);
    answerRange_.handle.CancelAll();
    dev_.releaseChannel(answerRange_);
    freeResources();
    isoHandle_.Close();
    transferOpen_ = false;
    // Drop the buffer plan.
    slices_.clear();
    free_.clear();
    submitted_.clear();
    planCount_ = -1;
    selectionValid_ = false;
    // Asked for by the caller of this connection only.
    holdFrames_ = false;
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
        isoFunc();
    }
    idleEvent_.set();
    Trace(bits, kReportIso, "RecvFrames ThreadRoutine terminated TreadID = %d (0x%8.8x)\n", tid, tid);
}

// --- frame requests -----------------------------------------------------

int FrameReceiver::sendFrameRequest(uint32_t timeoutMs) {
    pfbase::CriticalSection::Guard g(lock_);
    const uint32_t code = request_[0] & 0xFF;
    uint32_t wire[12];
    std::memcpy(wire, request_, sizeof wire);
    if (timeoutMs == 0)
        return dev_.writeRegister(kRegFrameRequest, wire, 12, pfbase::kInfinite) == fw1394::status::kSuccess ? 0 : 1;
    const uint32_t bits = dev_.reportBits();
    if (code == kCodeAbort) {
        abortRequested_ = true;
        Trace(bits, kReportIso, "Abort requested\n");
    }
    uint8_t notice[sizeof(fw1394::RangeNotice) + kAnswerRange] = {};
    fw1394::Overlapped ov;
    fw1394::Status st =
        answerRange_.handle.Submit(ov, fw1394::ioctl::kWaitRangeWrite, nullptr, 0, notice, sizeof notice);
    if (st != fw1394::status::kPending && st != fw1394::status::kSuccess) return kRequestFailed;
    st = dev_.writeRegister(kRegFrameRequest, wire, 12, pfbase::kInfinite);
    if (st != fw1394::status::kSuccess) {
        answerRange_.handle.Wait(ov, 0);
        if (code == kCodeAbort) Trace(bits, kReportIso, "Abort sending failed vhpdstate=%8.8X\n", st);
        return kRequestFailed;
    }
    if (code == kCodeAbort) Trace(bits, kReportIso, "Abort successful sended\n");
    if (answerRange_.handle.Wait(ov, timeoutMs) != fw1394::status::kSuccess) return kRequestUnanswered;
    fw1394::RangeNotice n;
    std::memcpy(&n, notice, sizeof n);
    if (n.bytes > kAnswerRange || n.bytes < 4) return kRequestFailed;
    std::memset(answer_, 0, sizeof answer_);
    std::memcpy(answer_, notice + sizeof n, n.bytes);
    BusToHost(answer_, n.bytes);
    // The payload length may not claim more than arrived.
    if (uint32_t(answerLength()) > n.bytes - 4) answer_[0] = (answer_[0] & ~0xFF00u) | ((n.bytes - 4) << 8);
    if ((answer_[0] & 0xFF) != code) {
        Trace(bits, kReportIso, "error:SendFrameRequest\n");
        Trace(bits, kReportIso, "request=%X, answer=%X\n", request_[0], answer_[0]);
        return kRequestFailed;
    }
    return int(answer_[0] >> 24);
}

BusLResult FrameReceiver::configure(FRAME_FEATURES* list, int variant) {
    if (!list || list->count < 0) return BUSL_ERR_BAD_PARAMETER;
    pfbase::CriticalSection::Guard g(lock_);
    std::memset(request_, 0, sizeof request_);
    request_[0] = kCodeConfigure | (((uint32_t(list->count) * 4u) & 0xFF) << 8) | ((list->selector & 0xFF) << 16) |
                  (uint32_t(variant & 0xFF) << 24);
    int n = std::min<int>(list->count, 11);
    for (int k = 0; k < n; ++k)
        request_[1 + k] = (uint32_t(list->entries[k].id & 0xFF) << 24) | (uint32_t(list->entries[k].value) & 0xFFFFFF);
    return MapFeatureResult(sendFrameRequest(1000));
}

BusLResult FrameReceiver::query(FRAME_FEATURES* list) {
    if (!list || list->count < 0) return BUSL_ERR_BAD_PARAMETER;
    return queryInto(list, list->count);
}

// `capacity` is how many entries the caller's record holds: answers that
// list more are cut there.
BusLResult FrameReceiver::queryInto(FRAME_FEATURES* list, int32_t capacity) {
    pfbase::CriticalSection::Guard g(lock_);
    const uint32_t kind = list->selector >> 24;
    auto request = [&](uint32_t length, uint32_t p1, uint32_t p2) {
        std::memset(request_, 0, sizeof request_);
        request_[0] = kCodeQuery | ((length & 0xFF) << 8) | ((p1 & 0xFF) << 16) | ((p2 & 0xFF) << 24);
    };
    // A request without parameters: 0 once answered into a record with room
    // for at least one entry.
    auto ask = [&](uint32_t code) -> BusLResult {
        request(0, 0, code);
        const int r = sendFrameRequest(1000);
        if (r != 0) return MapFeatureResult(r);
        return capacity < 1 ? BUSL_ERR_BAD_PARAMETER : BUSL_OK;
    };
    int r;
    switch (kind) {
    case 0x0A:
        if (const BusLResult a = ask(0x0A)) return a;
        list->entries[0].id = int32_t(answer_[1] & 0xFFFF);
        list->entries[0].value = int32_t(answer_[1] >> 16);
        return BUSL_OK;
    case 0x11: {
        if (const BusLResult a = ask(0x11)) return a;
        const int len = answerLength();
        list->entries[0].value = len;
        for (int i = 0; i < len && i + 1 < capacity; ++i) list->entries[i + 1].id = answerByte(i);
        return BUSL_OK;
    }
    case 0x0B: {
        if (capacity < 1) return BUSL_ERR_BAD_PARAMETER;
        std::vector<uint8_t> tmpBlock(offsetof(FRAME_FEATURES, entries) + 47 * sizeof(FrameFeatureEntry), 0);
        auto* tmp = reinterpret_cast<FRAME_FEATURES*>(tmpBlock.data());
        tmp->count = 47;
        tmp->selector = 0x11000000;
        int chunks = 1;
        BusLResult q = queryInto(tmp, 47);
        if (q != BUSL_OK) return q;
        bool hasChunks = false;
        for (int i = 1; i <= std::min(tmp->entries[0].value, 46); ++i)
            if (tmp->entries[i].id == 10) hasChunks = true;
        if (hasChunks) {
            tmp->selector = 0x0A000000;
            q = queryInto(tmp, 47);
            if (q != BUSL_OK) return q;
            chunks = tmp->entries[0].value;
        }
        if (chunks <= 0) return BUSL_ERR_FAILED;
        list->entries[0].value = 0;
        for (int c = 0; c < chunks; ++c) {
            request(0, uint32_t(c), 0x0B);
            r = sendFrameRequest(1000);
            if (r != 0) return MapFeatureResult(r);
            const int t = list->entries[0].value, values = answerLength() / 4;
            list->entries[0].value = t + values;
            for (int k = t; k < std::min(t + values, capacity); ++k)
                list->entries[k].id = int32_t(answer_[1 + k - t] >> 24);
        }
        return BUSL_OK;
    }
    case 0x10: {
        if (const BusLResult a = ask(0x10)) return a;
        const int len = answerLength();
        list->entries[0].value = len;
        for (int i = 0; i < std::min(capacity, len); ++i) list->entries[i].id = answerByte(i);
        return BUSL_OK;
    }
    default: {
        const int n = std::min<int>(capacity, kMaxFrameTypes);
        request(uint32_t(n), list->selector & 0xFF, kind);
        PutIdBytes(request_ + 1, &list->entries[0].id, 2, n);
        r = sendFrameRequest(1000);
        if (r != 0) return MapFeatureResult(r);
        const int answered = std::min(capacity, (answerLength() - 1) / 4 + 1);
        for (int k = 0; k < answered && k < 47; ++k) {
            list->entries[k].id = int32_t(answer_[1 + k] >> 24);
            list->entries[k].value = int32_t(answer_[1 + k] & 0xFFFF);
        }
        return BUSL_OK;
    }
    }
}

BusLResult FrameReceiver::openFrameTransfer(FRAME_SEQUENCE* seq) {
    if (!seq || seq->count <= 0 || seq->count > kMaxFrameTypes) return BUSL_ERR_BAD_PARAMETER;
    pfbase::CriticalSection::Guard g(lock_);
    closeFrameTransfer();
    const int count = seq->count;
    std::memset(request_, 0, sizeof request_);
    std::memset(answer_, 0, sizeof answer_);
    request_[0] = kCodeOpen | (uint32_t(count) << 8);
    PutIdBytes(request_ + 1, &seq->entries[0].id, 3, count);
    const int r = sendFrameRequest(1000);
    BusLResult result = BUSL_OK;
    if (r == kRequestUnanswered) result = BUSL_ERR_TIMEOUT;
    else if (r == kRequestFailed) result = BUSL_ERR_OPEN_FAILED;
    else if (r > 10) result = BUSL_ERR_OPEN_STATUS_HIGH;
    else if (r > 0) result = BUSL_ERR_OPEN_STATUS + r;
    if (result == BUSL_OK) {
        channel_ = answer_[1] & 0xFF;
        speed_ = (answer_[1] >> 8) & 0x1F;
        packetSize_ = answer_[1] >> 16;
        uint32_t described = (uint32_t(answerLength()) - 4) / 4;
        // Never more entries than the caller's record holds.
        const int d = int(std::min<uint32_t>({described, 40u, uint32_t(count)}));
        totalPackets_ = 0;
        for (int k = 0; k < d; ++k) {
            const uint32_t q = answer_[2 + k];
            seq->entries[k].frames = int32_t(q >> 24);
            seq->entries[k].bytes = int32_t((q & 0xFFFFFF) * packetSize_);
            totalPackets_ += uint64_t(q >> 24) * (q & 0xFFFFFF);
        }
        seq->count = d;
        Trace(dev_.reportBits(), kReportIso, "IsoPacketSize=%d, PacketCount=%d\n", int(packetSize_),
              int(totalPackets_));
        open_.assign(seq->entries, seq->entries + d);
        transferOpen_ = true;
    }
    selectionValid_ = false;
    selectionUnchanged_ = false;
    return result;
}

BusLResult FrameReceiver::closeFrameTransfer() {
    pfbase::CriticalSection::Guard g(lock_);
    std::memset(request_, 0, sizeof request_);
    request_[0] = kCodeClose;
    if (sendFrameRequest(3000) != 0) return BUSL_ERR_FAILED;
    transferOpen_ = false;
    return BUSL_OK;
}

void FrameReceiver::setTransferMode(uint32_t) {
    if (transferOpen_) {
        abortAcquisition();
        closeFrameTransfer();
    }
}

// --- start --------------------------------------------------------------

BusLResult FrameReceiver::buildPlan(const ACQPARA& acq, int32_t passes) {
    const int32_t count = acq.count;
    int64_t perPass = 0, bytesPerPass = 0;
    for (const auto& e : selected_) {
        perPass += e.frames;
        bytesPerPass += int64_t(e.frames) * e.bytes;
    }
    const bool same = planCount_ == count && planFrames_ == acq.frames && planSequence_.size() == selected_.size() &&
                      std::equal(selected_.begin(), selected_.end(), planSequence_.begin(),
                                 [](const FrameSequenceEntry& a, const FrameSequenceEntry& b) {
                                     return a.id == b.id && a.frames == b.frames && a.bytes == b.bytes;
                                 }) &&
                      planWords_ == std::vector<int32_t>(acq.words, acq.words + acq.n) &&
                      std::equal(planBuffers_.begin(), planBuffers_.end(), acq.buffers,
                                 [](const FrameBufferEntry& a, const FrameBufferEntry* b) {
                                     return a.address == b->address && a.size == b->size;
                                 });
    if (same) return BUSL_OK;

    const int32_t P = int32_t(count / perPass);
    const int32_t absFrames = acq.frames < 0 ? -acq.frames : acq.frames;
    if (acq.frames == -1) {
        if (P < 2) return BUSL_ERR_BAD_PARAMETER;
    } else if (count < 1 || (count == 1 ? int64_t(acq.buffers[0]->size) < absFrames * bytesPerPass : P < absFrames)) {
        return BUSL_ERR_BAD_PARAMETER;
    }
    // The stream is written into each buffer for the whole frame it
    // receives: a buffer shorter than that frame would be overrun.
    if (count > 1) {
        int64_t frame = 0;
        for (int32_t p = 0; p < passes; ++p)
            for (const auto& e : selected_)
                for (int32_t f = 0; f < e.frames; ++f, ++frame)
                    if (int64_t(acq.buffers[frame % count]->size) < int64_t(e.bytes)) return BUSL_ERR_BAD_PARAMETER;
    }
    // Header flag per selected frame type: bit 9 of its feature 48.
    std::vector<bool> header;
    for (const auto& e : selected_) {
        uint8_t block[offsetof(FRAME_FEATURES, entries) + sizeof(FrameFeatureEntry)] = {};
        auto* q = reinterpret_cast<FRAME_FEATURES*>(block);
        q->count = 1;
        q->selector = uint32_t(e.id);
        q->entries[0] = FrameFeatureEntry{48, 0};
        if (queryInto(q, 1) != BUSL_OK) return BUSL_ERR_BAD_PARAMETER;
        header.push_back((q->entries[0].value >> 9) & 1);
    }
    ring_ = acq.frames == -1;
    // A finite run plans the frames it asked for; a ring plans every buffer.
    const int32_t planned = passes;
    planBuffers_.clear();
    for (int32_t i = 0; i < count; ++i) planBuffers_.push_back(*acq.buffers[i]);
    frameEntries_.clear();
    slices_.clear();
    firstSlice_.clear();
    largest_ = 0;
    uint64_t offset = 0;
    const bool several = count > 1;
    for (int32_t p = 0; p < planned; ++p) {
        for (size_t t = 0; t < selected_.size(); ++t) {
            for (int32_t f = 0; f < selected_[t].frames; ++f) {
                const size_t frame = frameEntries_.size();
                const uint32_t size = uint32_t(selected_[t].bytes);
                FrameBufferEntry e;
                if (several) {
                    e = planBuffers_[frame % size_t(count)];
                } else {
                    e.address = static_cast<uint8_t*>(planBuffers_[0].address) + offset;
                    e.size = uint32_t(planBuffers_[0].size - offset);
                    offset += size;
                }
                frameEntries_.push_back(e);
                const uint32_t packets = packetSize_ ? size / packetSize_ : 0;
                std::vector<uint32_t> sizes;
                if (packets <= kMaxSlicePackets) {
                    sizes.push_back(size);
                } else {
                    const uint32_t whole = packets / kMaxSlicePackets;
                    const uint32_t rest = size - whole * kMaxSlicePackets * packetSize_;
                    if (rest) sizes.push_back(rest);
                    for (uint32_t k = 0; k < whole; ++k) sizes.push_back(kMaxSlicePackets * packetSize_);
                }
                uint32_t at = 0;
                firstSlice_.push_back(int(slices_.size()));
                for (size_t k = 0; k < sizes.size(); ++k) {
                    Slice s;
                    s.frame = int(frame);
                    s.size = sizes[k];
                    s.data = static_cast<uint8_t*>(e.address) + at;
                    if (k == 0) s.header = header[t];
                    s.last = k + 1 == sizes.size();
                    at += sizes[k];
                    largest_ = std::max(largest_, s.size);
                    slices_.push_back(std::move(s));
                }
            }
        }
    }
    // Entry pointers only once the vector no longer moves.
    size_t frame = 0;
    for (auto& s : slices_) {
        if (frame < frameEntries_.size() && s.data == frameEntries_[frame].address) s.entry = &frameEntries_[frame++];
    }
    // A finite run over fewer buffers than frames (a scan's three buffers in
    // rotation) plans several frames into one buffer.
    sharing_.clear();
    sharingOf_.assign(frameEntries_.size(), 0);
    std::map<const void*, int> sharingByAddress;
    for (size_t f = 0; f < frameEntries_.size(); ++f) {
        const auto group = sharingByAddress.emplace(frameEntries_[f].address, int(sharing_.size())).first->second;
        if (size_t(group) == sharing_.size()) sharing_.emplace_back();
        sharing_[size_t(group)].push_back(int(f));
        sharingOf_[f] = group;
    }
    planSequence_ = selected_;
    planCount_ = count;
    planFrames_ = acq.frames;
    planWords_.assign(acq.words, acq.words + acq.n);
    return BUSL_OK;
}

BusLResult FrameReceiver::startAcquisition(ACQPARA* acq) {
    const uint32_t bits = dev_.reportBits();
    startConfirmed_ = false;
    abortRetryPending_ = false;
    abortRequested_ = false;
    if (!acq || acq->n > kMaxFrameTypes || acq->n < 0 || acq->count < 0 || (acq->count > 0 && !acq->buffers)) {
        Trace(bits, kReportIso, "ILLEGAL_PARAMETER\n");
        return BUSL_ERR_BAD_PARAMETER;
    }
    for (int32_t i = 0; i < acq->count; ++i)
        if (!acq->buffers[i] || !acq->buffers[i]->address) return BUSL_ERR_BAD_PARAMETER;
    if (receptionRunning_ && !everyFrameReported()) return BUSL_ERR_ACQUISITION_RUNNING;
    Trace(bits, kReportIso, "SecndVhpd:StartAcquisition called\n");
    // The frame thread may still be waiting for the last statuses of a
    // finite run that has ended, or taking back the buffers of one whose
    // every frame was reported.
    waitIdle();
    // The camera reports no frame of this run before its start request: a
    // status already in but not yet handled is about an earlier run (the
    // frame a reset cut, whose run ended with its tail). Taken for this
    // run's first status, it would report this run's first frame under its
    // own status, and that frame's own status would find nothing.
    // Under the report lock, which a status handler holds from before it
    // asks whether its status came before this point until it has made its
    // report: one that took its status before it either ends its report
    // first (to nobody, the run it was about having ended) or finds it
    // dropped. A report waiting for a frame of the ended run looks again
    // and gives up, rather than keep this start waiting until it is due.
    frameHandledEvent_.set();
    {
        pfbase::CriticalSection::Guard rg(reportLock_);
        status_.dropFilled();
    }
    bool failedRun = false;
    BusLResult result;
    {
        pfbase::CriticalSection::Guard g(lock_);
        result = setupRequest(acq, &failedRun);
    }
    if (failedRun) {
        // The run may already have been under way: a failed start returns
        // only once it has ended and no report of it is being made, so
        // nothing is reported afterwards and the next start finds the
        // device idle. Waited for without the receiver lock, which a frame
        // callback may need to finish.
        waitIdle();
        waitForReports();
    }
    return result;
}

// Caller holds lock_. `failedRun` is set when the run was handed to the
// frame thread and then failed: the caller waits for it to end.
BusLResult FrameReceiver::setupRequest(const ACQPARA* acq, bool* failedRun) {
    const uint32_t bits = dev_.reportBits();
    const bool continuous = acq->frames == -1;
    aborting_ = false;

    // Selection of frame types.
    if (acq->n == 0) {
        selected_ = open_;
    } else {
        {
            pfbase::CriticalSection::Guard sg(statusLock_);
            if (!statusCopy_ || statusBuffers_ != acq->count) {
                selectionValid_ = false;
                selectionUnchanged_ = false;
            }
        }
        if (selectionValid_) {
            bool same = size_t(acq->n) == selected_.size() && int32_t(planBuffers_.size()) == acq->count;
            for (int32_t k = 0; same && k < acq->n; ++k) same = acq->words[k] == selected_[k].id;
            for (int32_t i = 0; same && i < acq->count; ++i)
                same = planBuffers_[i].address == acq->buffers[i]->address &&
                       planBuffers_[i].size == acq->buffers[i]->size;
            selectionUnchanged_ = same;
        }
        if (!selectionUnchanged_) {
            if (acq->n > 40) return BUSL_ERR_BAD_PARAMETER;
            std::vector<FrameSequenceEntry> sel;
            for (int32_t k = 0; k < acq->n; ++k) {
                auto it = std::find_if(open_.begin(), open_.end(),
                                       [&](const FrameSequenceEntry& e) { return e.id == acq->words[k]; });
                if (it == open_.end()) return BUSL_ERR_BAD_PARAMETER;
                sel.push_back(*it);
            }
            selected_ = sel;
            selectionValid_ = true;
        }
    }
    int64_t F = 0;
    for (const auto& e : selected_) F += e.frames;
    // Nothing to receive, or frames the stream would never end with.
    if (F <= 0 || packetSize_ == 0 || acq->count == 0 || acq->frames == 0 || acq->frames < -1)
        return BUSL_ERR_BAD_PARAMETER;
    const int64_t passes = continuous ? acq->count / F : acq->frames;
    const int64_t T = F * passes;
    if (T <= 0 || T > 0x100000) return BUSL_ERR_BAD_PARAMETER;

    BusLResult plan = buildPlan(*acq, int32_t(passes));
    if (plan != BUSL_OK) return plan;

    // Frame buffer table: one entry per frame of the run.
    {
        pfbase::CriticalSection::Guard tableGuard(statusLock_);
        table_.clear();
        for (int64_t i = 0; i < T; ++i) {
            auto e = std::make_unique<TableEntry>();
            e->address = static_cast<uint8_t*>(frameEntries_[size_t(i)].address);
            size_t k = 0;
            int64_t left = i % F;
            for (; k < selected_.size() && left >= selected_[k].frames; ++k) left -= selected_[k].frames;
            e->expected = uint32_t(selected_[std::min(k, selected_.size() - 1)].bytes);
            e->wholeAbove = e->expected > packetSize_ ? e->expected - packetSize_ : 0;
            if (frameEntries_[size_t(i)].size != e->expected) {
                Trace(bits, kReportIso, "BusL:SetExpectedBytes_A:idxBuf=%d\n", int(i));
                Trace(bits, kReportIso, "   bufLen=%d, frmSize=%d\n", int(frameEntries_[size_t(i)].size),
                      int(e->expected));
            }
            table_.push_back(std::move(e));
        }
        cursor_ = 0;
        currentFrame_ = -1;
    }

    free_.clear();
    submitted_.clear();
    for (size_t i = 0; i < slices_.size(); ++i) free_.push_back(int(i));
    lastSubmitted_ = -1;

    freeResources();
    fw1394::IsochAllocRes res{2, channel_, 1u << speed_, packetSize_, uint32_t(slices_.size()), largest_, 1};
    Trace(bits, kReportIso, "VHPD_ISOCH_ALLOC_RES AllocRes;");
    Trace(bits, kReportIso, "AllocRes.Flags = 0x%8.8X\n", res.flags);
    Trace(bits, kReportIso, "AllocRes.UsedChannel = %d\n", int(res.usedChannel));
    Trace(bits, kReportIso, "AllocRes.mBusSpeed = %d\n", int(res.busSpeed));
    Trace(bits, kReportIso, "AllocRes.ExpMaxBytesPerFrame = %d\n", int(res.expMaxBytesPerFrame));
    Trace(bits, kReportIso, "AllocRes.MaxNmbOfBuffersUsed = %d\n", int(res.maxNmbOfBuffersUsed));
    Trace(bits, kReportIso, "AllocRes.MaxBufferSizeUsed = %d\n", int(res.maxBufferSizeUsed));
    Trace(bits, kReportIso, "AllocRes.QuadsToStrip = %d\n", int(res.quadsToStrip));
    // A reset announced before this allocation took nothing of it.
    resetSeen_ = false;
    allocRes_ = res;
    fw1394::Status st = isoHandle_.IoControl(fw1394::ioctl::kIsoAllocRes, &res, sizeof res, nullptr, 0);
    Trace(bits, kReportIso, "IsoAllocResources(&AllocRes) Result= 0x%8.8X\n", st);
    if (st != fw1394::status::kSuccess) {
        Trace(bits, kReportIso, "IsoAllocResources FAILED\n");
        return BUSL_ERR_ISO_RESOURCES;
    }
    Trace(bits, kReportIso, "IsoAllocResources OK\n");
    resourcesAllocated_ = true;
    isoReady_ = true;
    continuous_ = continuous;
    // A ring gives a buffer to the driver again within the run, and so does
    // a finite run that planned several frames into one buffer.
    holding_ = holdFrames_.load();
    frameOut_.assign(firstSlice_.size(), 0);
    handBackEvent_.reset();
    {
        pfbase::CriticalSection::Guard sg(statusLock_);
        statusPerCycle_ = uint32_t(T);
        statusCounter_ = 0;
        cycleCounter_ = 0;
        cycles_ = uint32_t(passes);
    }
    framesHandled_ = 0;
    completionsReported_ = 0;
    framesGiven_ = 0;
    framesReportedLost_ = 0;
    frameHandledEvent_.reset();

    // The start request.
    std::memset(request_, 0, sizeof request_);
    request_[0] = kCodeStart | (uint32_t(acq->n) << 8) | ((continuous ? 1u : uint32_t(acq->frames) & 0xFF) << 16) |
                  ((2u | (acq->n > 0 ? 1u : 0u) | (continuous ? 16u : 0u)) << 24);
    PutIdBytes(request_ + 1, acq->words, 1, acq->n);
    const uint32_t startRequest[12] = {request_[0], request_[1], request_[2], request_[3], request_[4], request_[5],
                                       request_[6], request_[7], request_[8], request_[9], request_[10], request_[11]};

    frameCb_ = acq->callback;
    frameUser_ = acq->user;
    readyEvent_.reset();
    const BusLResult result = handOver(acq, startRequest, failedRun);
    Trace(bits, kReportIso, result == BUSL_OK ? "SetupRequest() OK\n" : "SetupRequest() FAILED\n");
    return result;
}

// Caller holds lock_: starts the frame thread's run, then the camera.
BusLResult FrameReceiver::handOver(const ACQPARA* acq, const uint32_t* startRequest, bool* failedRun) {
    const uint32_t bits = dev_.reportBits();
    if (pfbase::SignalAndWait(startEvent_, readyEvent_, pfbase::kInfinite) != pfbase::WaitResult::Signaled ||
        !startConfirmed_) {
        internalAbort();
        *failedRun = true;
        return BUSL_ERR_NO_MEMORY;
    }
    if (startWithoutRequest_) return BUSL_OK;
    {
        pfbase::CriticalSection::Guard sg(statusLock_);
        const int64_t T = int64_t(table_.size());
        // One entry per buffer, and per frame where a single buffer holds
        // several: each completed frame is reported with its own place and
        // size, never as a frame without a buffer.
        statusEntries_.clear();
        for (int64_t i = 0; i < std::max<int64_t>(acq->count, T); ++i) {
            FrameBufferEntry e = i < acq->count ? *acq->buffers[i] : FrameBufferEntry{nullptr, 0};
            if (i < T) {
                e.address = table_[size_t(i)]->address;
                e.size = table_[size_t(i)]->expected;
            }
            statusEntries_.push_back(e);
        }
        statusBuffers_ = acq->count;
        statusCopy_ = true;
    }
    statusCb_ = acq->callback;
    statusUser_ = acq->user;
    std::memcpy(request_, startRequest, 12 * sizeof(uint32_t));
    if (sendFrameRequest(2000) == 0) {
        Trace(bits, kReportIso, "signal to start acquisition sended\n");
        return BUSL_OK;
    }
    internalAbort();
    // The camera may have taken the start and only its answer been lost:
    // it is told to stop as well, or it would go on streaming.
    const int r = sendAbortRequest();
    Trace(bits, kReportIso, "AbortRequest to Camera: result=%d\n", r);
    *failedRun = true;
    return BUSL_ERR_START_REFUSED;
}

// --- the frame thread -----------------------------------------------------

bool FrameReceiver::submit(int slice, bool first) {
    Slice& s = slices_[size_t(slice)];
    uint32_t in[5] = {0, first ? packetSize_ : s.size, 0, 0, 0};
    s.received = 0;
    s.status = 0;
    fw1394::Status st = isoHandle_.Submit(*s.ov, fw1394::ioctl::kIsoSubmitRead, in, sizeof in, s.data, s.size);
    if (st != fw1394::status::kPending && st != fw1394::status::kSuccess) {
        Trace(dev_.reportBits(), kReportIso, "IsoSubmitReadBuffer failed\n");
        Trace(dev_.reportBits(), kReportIso, "IsoSubmitReadBuffer: Buf->mStatus=%lX\n", static_cast<unsigned long>(st));
        return false;
    }
    Trace(dev_.reportBits(), kReportIso, "Submit Buffer Nr. %d for %d Bytes\n", slice, int(s.size));
    if (s.frame >= 0 && size_t(s.frame) < frameOut_.size()) ++frameOut_[size_t(s.frame)];
    submitted_.push_back(slice);
    lastSubmitted_ = slice;
    return true;
}

void FrameReceiver::isoFunc() {
    const uint32_t bits = dev_.reportBits();
    uint64_t queued = 0;
    bool ok = true;
    bool ranToItsEnd = false;
    // Set when a reset left the run without its resources: the caller's
    // status callback, taken away so that it hears only the run's end.
    bool lost = false;
    FrameCB lostCb = nullptr;
    if (!aborting_) {
        submitted_.clear();
        bool first = true;
        while (!free_.empty() && queued + slices_[size_t(free_.front())].size <= kMaxSubmitted &&
               mayGive(free_.front())) {
            int d = free_.front();
            free_.pop_front();
            if (!submit(d, first)) {
                free_.push_front(d);
                ok = false;
                break;
            }
            queued += slices_[size_t(d)].size;
            first = false;
        }
    }
    if (!ok) {
        readyEvent_.set();
    } else {
        if (!receptionRunning_ && isoReady_ &&
            isoHandle_.IoControl(fw1394::ioctl::kIsoStart, nullptr, 0, nullptr, 0) == fw1394::status::kSuccess)
            receptionRunning_ = true;
        startConfirmed_ = receptionRunning_.load();
        readyEvent_.set();
        if (!thread_.stopRequested() && !slices_.empty() && !aborting_ && receptionRunning_) {
            runBytes_ = 0;
            restarted_ = false;
            while (!submitted_.empty() || (holding_ && (ring_ || !free_.empty()))) {
                // A reset announced before the wait below: that wait might
                // never end, as the stream no longer reaches the driver.
                const AfterReset announced = onReset({});
                if (announced == AfterReset::kLost) {
                    lost = true;
                    break;
                }
                if (announced == AfterReset::kStop) break;
                if (announced == AfterReset::kGoOn) continue;
                if (submitted_.empty()) {
                    // Every buffer is with the caller: on with the first one
                    // it hands back.
                    if (ring_) submitReleased();
                    else submitPlanned();
                    if (submitted_.empty()) awaitHandBack();
                    if (aborting_ || thread_.stopRequested()) break;
                    continue;
                }
                // Every frame of the run was reported: nothing more comes
                // into the buffers still with the driver.
                takeBackOnceReported();
                const TakenBack t = takeOldest();
                Slice& s = slices_[size_t(t.slice)];
                Trace(bits, kReportIso, "CVhpd-Buffer received: mStatus=%u (0x%x ), %ld Bytes at 0x%8.8lX\n", t.status,
                      t.status, long(t.bytes), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(s.data)));
                // The wait may have ended for a reset (nodesChanged cancels
                // the buffers): this one is the first taken back.
                const AfterReset cut = onReset({t});
                if (cut == AfterReset::kLost) {
                    lost = true;
                    break;
                }
                if (cut == AfterReset::kStop) break;
                if (cut == AfterReset::kGoOn) continue;
                completeSlice(s, t.status, t.bytes);
                if (aborting_ || thread_.stopRequested()) break;
                // A finite run submits each slice once. A ring, once all
                // are out, goes on with the slice after the last one
                // submitted: the submitted slices are always a run of
                // neighbours ending there, so every buffer takes its turn
                // even when the 32 MiB limit keeps some of them back.
                if (holding_ && !ring_) {
                    submitPlanned();
                } else if (!free_.empty()) {
                    int next = free_.front();
                    free_.pop_front();
                    submit(next, false);
                } else if (holding_) {
                    submitReleased();
                } else if (ring_) {
                    submit((lastSubmitted_ + 1) % int(slices_.size()), false);
                }
            }
            ranToItsEnd = !lost && !aborting_ && !thread_.stopRequested();
        }
    }
    // Taken before reception is marked stopped, which lets a status waiting
    // for its frame report it not found.
    if (lost) lostCb = statusCb_.exchange(nullptr);
    // Take every buffer still with the driver back before the run ends.
    while (!submitted_.empty()) {
        const TakenBack t = takeOldest();
        Trace(bits, kReportIso, "#Buffer Nr. %d received: %ld Bytes at 0x%8.8lX,mark=%ld\n", t.slice, long(t.bytes),
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(slices_[size_t(t.slice)].data)), 0L);
    }
    std::fill(frameOut_.begin(), frameOut_.end(), 0);
    free_.clear();
    for (size_t i = 0; i < slices_.size(); ++i) free_.push_back(int(i));
    if (receptionRunning_.exchange(false)) isoHandle_.IoControl(fw1394::ioctl::kIsoStop, nullptr, 0, nullptr, 0);
    // A status receiver waiting for a frame of this run waits no longer.
    frameHandledEvent_.set();
    // A finite run's last statuses may still come; a next start waits for
    // this (waitIdle), as it rebuilds the frame table.
    if (holding_ && !ring_ && ranToItsEnd) awaitLastStatuses();
    if (lostCb) {
        // After any report under way, as one more status of the run.
        pfbase::CriticalSection::Guard rg(reportLock_);
        lostCb(BUSL_FRAME_RECEIVED, statusUser_.load(), nullptr);
    }
    Trace(bits, kReportIso, "IsoFunc() finished\n");
}

void FrameReceiver::nodesChanged() {
    resetSeen_ = true;
    if (!receptionRunning_) return;
    Trace(dev_.reportBits(), kReportIso, "bus reset during reception\n");
    // Wakes the frame thread, in its wait on the oldest buffer or for a
    // hand-back; it takes the flag after the submissions it waits on, so a
    // buffer it gives after this cancel is found by its own.
    isoHandle_.CancelAll();
    handBackEvent_.set();
}

FrameReceiver::TakenBack FrameReceiver::takeOldest() {
    const int d = submitted_.front();
    submitted_.pop_front();
    Slice& s = slices_[size_t(d)];
    uint32_t got = 0;
    const fw1394::Status st = isoHandle_.Wait(*s.ov, pfbase::kInfinite, &got);
    if (s.frame >= 0 && size_t(s.frame) < frameOut_.size()) --frameOut_[size_t(s.frame)];
    return TakenBack{d, st, got};
}

FrameReceiver::AfterReset FrameReceiver::onReset(std::vector<TakenBack> back) {
    if (!resetSeen_.exchange(false)) return AfterReset::kNone;
    if (!restartAfterReset(std::move(back))) return AfterReset::kLost;
    return aborting_ || thread_.stopRequested() ? AfterReset::kStop : AfterReset::kGoOn;
}

bool FrameReceiver::restartAfterReset(std::vector<TakenBack> back) {
    const uint32_t bits = dev_.reportBits();
    Trace(bits, kReportIso, "bus reset: taking the buffers back\n");
    isoHandle_.CancelAll();
    while (!submitted_.empty()) back.push_back(takeOldest());
    // What the driver filled before the reset is the stream's; from the
    // first buffer that did not end normally on, the reset cut it (a buffer
    // completed later holds what came after the break, in the wrong place).
    int cut = -1;
    for (const TakenBack& b : back) {
        if (b.status != fw1394::status::kSuccess) {
            cut = b.slice;
            break;
        }
        completeSlice(slices_[size_t(b.slice)], b.status, b.bytes);
    }
    const int n = int(slices_.size());
    if (cut >= 0 && n > 0) {
        const int frame = slices_[size_t(cut)].frame;
        const int first = frame >= 0 && size_t(frame) < firstSlice_.size() ? firstSlice_[size_t(frame)] : cut;
        if (first != cut) {
            // Its first part was counted: the frame is lost, not torn.
            pfbase::CriticalSection::Guard sg(statusLock_);
            const int cur = currentFrame_.load();
            if (cur >= 0 && size_t(cur) < table_.size()) table_[size_t(cur)]->received = 0;
        }
        Trace(bits, kReportIso, "frame %d cut by the reset\n", frame);
        if (holding_ && ring_) {
            // The released frames take their turn again from the cut one
            // on (submitReleased), never a held one.
            free_.clear();
        } else {
            // The cut frame's buffers and the ones after it, in the order
            // they were given, before those not given yet.
            std::deque<int> again;
            for (int k = first, left = n; left > 0; k = (k + 1) % n, --left) {
                again.push_back(k);
                if (k == lastSubmitted_) break;
            }
            free_.insert(free_.begin(), again.begin(), again.end());
        }
        lastSubmitted_ = (first + n - 1) % n;
    }
    if (aborting_ || thread_.stopRequested()) return true;

    // The reset dropped the allocation; what is left of it is freed so that
    // it can be made again on this handle.
    isoHandle_.IoControl(fw1394::ioctl::kIsoStop, nullptr, 0, nullptr, 0);
    freeResources();
    // The camera is still on the bus, under its new node number.
    uint32_t nodeIn[2] = {0, 0}, node[2] = {};
    if (isoHandle_.IoControl(fw1394::ioctl::kNodeId, nodeIn, 8, node, 8) != fw1394::status::kSuccess) {
        Trace(bits, kReportIso, "camera gone after the reset\n");
        return false;
    }
    Trace(bits, kReportIso, "node after the reset: %X\n", node[0]);
    const fw1394::Status st = isoHandle_.IoControl(fw1394::ioctl::kIsoAllocRes, &allocRes_, sizeof allocRes_, nullptr, 0);
    Trace(bits, kReportIso, "IsoAllocResources(&AllocRes) Result= 0x%8.8X\n", st);
    if (st != fw1394::status::kSuccess) {
        Trace(bits, kReportIso, "IsoAllocResources FAILED\n");
        return false;
    }
    resourcesAllocated_ = true;
    // An abort that came meanwhile may have freed before this allocation.
    if (aborting_ || thread_.stopRequested()) {
        freeResources();
        return true;
    }
    if (holding_ && ring_) submitReleased();
    else submitPlanned();
    if (submitted_.empty() && ring_ && !holding_ && n > 0) submit((lastSubmitted_ + 1) % n, false);
    if (isoHandle_.IoControl(fw1394::ioctl::kIsoStart, nullptr, 0, nullptr, 0) != fw1394::status::kSuccess)
        return false;
    restarted_ = true;
    // A status waiting for a frame of the cut stream looks again.
    frameHandledEvent_.set();
    Trace(bits, kReportIso, "reception goes on after the reset\n");
    return true;
}

bool FrameReceiver::awaitingStatus() {
    pfbase::CriticalSection::Guard sg(statusLock_);
    for (const auto& e : table_)
        if (e->held.load() && !e->given.load() && e->whole(e->received.load())) return true;
    return false;
}

int FrameReceiver::releaseOverdue(int64_t now, int64_t* nextDue) {
    pfbase::CriticalSection::Guard sg(statusLock_);
    int released = 0;
    for (auto& e : table_) {
        if (!e->held.load() || e->given.load() || !e->whole(e->received.load())) continue;
        const int64_t due = e->completedAt.load() + kStatusDueMs;
        if (now >= due) {
            e->received = 0;
            e->held = false;
            ++released;
        } else if (nextDue) {
            *nextDue = std::min(*nextDue, due);
        }
    }
    if (released) Trace(dev_.reportBits(), kReportIso, "status of %d frame(s) lost\n", released);
    return released;
}

void FrameReceiver::awaitHandBack() {
    // With every frame away at the caller's, only a hand-back helps.
    if (!awaitingStatus()) {
        handBackEvent_.wait(uint32_t(kStatusDueMs));
        return;
    }
    {
        // A frame's status follows it within moments, well before the next
        // frame is in: while a later one waits too, that status was lost.
        // Waiting for it to fall due would keep the stream without a buffer.
        pfbase::CriticalSection::Guard sg(statusLock_);
        if (releaseLostStatuses() > 0) return;
    }
    const int64_t now = pfbase::GetTickCount64();
    int64_t due = now + kStatusDueMs;
    if (releaseOverdue(now, &due) > 0) return;
    // Until the due time itself: a limit counted from `now` would end late
    // by however far the clock moved since it was read.
    handBackEvent_.waitUntil(due);
    releaseOverdue(pfbase::GetTickCount64(), nullptr);
}

void FrameReceiver::freeResources() {
    if (resourcesAllocated_.exchange(false)) isoHandle_.IoControl(fw1394::ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0);
}

void FrameReceiver::awaitLastStatuses() {
    // Besides the held frames, a frame whose bytes came in without being
    // whole has its status still to come: the camera reports it, and that
    // report (without a buffer) is the run's word on it. Waited for as long
    // as a status may still come after the run's last bytes.
    // The clock is read only while a status is still to come, and under the
    // status lock: the status thread takes that lock before it reports the
    // frame, so every reading comes before the report the caller waits for,
    // and a caller that then ends (a test that removes its clock with it)
    // never meets this thread still reading.
    const auto settledOrNow = [this](int64_t* now) {
        pfbase::CriticalSection::Guard sg(statusLock_);
        if (completionsReported_.load() >= framesHandled_.load() && !awaitingStatus()) return true;
        *now = pfbase::GetTickCount64();
        return false;
    };
    int64_t ended = 0;
    bool settled = settledOrNow(&ended);
    while (!aborting_ && !settled) {
        int64_t now = 0;
        if (settledOrNow(&now)) break;
        int64_t due = INT64_MAX;
        releaseOverdue(now, &due);
        const bool toCome = completionsReported_.load() < framesHandled_.load() && now < ended + kStatusDueMs;
        if (toCome) due = std::min(due, ended + kStatusDueMs);
        if (due == INT64_MAX || (!toCome && !awaitingStatus())) break;
        // Until the due time itself, as in awaitHandBack.
        handBackEvent_.waitUntil(std::min(due, now + kStatusDueMs));
    }
    if (aborting_ || framesGiven_.load() >= table_.size()) return;
    // After a report under way, so that it has been made before the run
    // is idle and a next start resets the counts.
    pfbase::CriticalSection::Guard rg(reportLock_);
    // Every frame was reported by its status, with its buffer or without.
    if (framesGiven_.load() + framesReportedLost_.load() >= table_.size()) return;
    // Nothing more comes for the frames of this run that the caller never
    // got: the run ended without them.
    Trace(dev_.reportBits(), kReportIso, "run ended with %d of %d frames\n", int(framesGiven_.load()),
          int(table_.size()));
    if (FrameCB cb = statusCb_.load()) cb(BUSL_FRAME_RECEIVED, statusUser_.load(), nullptr);
}

bool FrameReceiver::everyFrameReported() const {
    return holding_ && !ring_ && !continuous_ && framesGiven_.load() + framesReportedLost_.load() >= table_.size();
}

void FrameReceiver::takeBackOnceReported() {
    if (!receptionRunning_ || !everyFrameReported()) return;
    // A frame reported not found may still have its buffers with the
    // driver, which no byte will ever fill: the frame thread would wait on
    // them until an abort.
    Trace(dev_.reportBits(), kReportIso, "every frame of the run reported: buffers taken back\n");
    isoHandle_.CancelAll();
}

void FrameReceiver::releaseUnreported() {
    const size_t n = table_.size();
    const size_t start = cursor_.load();
    for (size_t k = 0; k < n; ++k) {
        TableEntry& e = *table_[(start + k) % n];
        if (e.given.load() || !e.whole(e.received.load())) continue;
        e.received = 0;
        e.held = false;
        cursor_ = (start + k + 1) % n;
        handBackEvent_.set();
        return;
    }
}

int FrameReceiver::releaseLostStatuses() {
    if (!holding_ || !continuous_) return 0;
    auto waiting = [](const TableEntry& e) {
        return e.held.load() && !e.given.load() && e.whole(e.received.load());
    };
    uint64_t newest = 0;
    for (const auto& e : table_)
        if (waiting(*e)) newest = std::max(newest, e->completedSeq.load());
    int released = 0;
    for (auto& e : table_) {
        if (!waiting(*e) || e->completedSeq.load() == newest) continue;
        e->received = 0;
        e->held = false;
        ++released;
    }
    if (!released) return 0;
    // Counted as if their statuses had come, so that a later status that
    // overtakes its frame still waits for it.
    completionsReported_ += uint64_t(released);
    handBackEvent_.set();
    Trace(dev_.reportBits(), kReportIso, "status of %d frame(s) lost\n", released);
    return released;
}

bool FrameReceiver::frameFree(int frame) const {
    if (frame < 0 || size_t(frame) >= table_.size() || size_t(frame) >= sharingOf_.size()) return false;
    for (int f : sharing_[size_t(sharingOf_[size_t(frame)])])
        if (frameOut_[size_t(f)] != 0 || table_[size_t(f)]->held.load()) return false;
    return true;
}

bool FrameReceiver::mayGive(int slice) const {
    const Slice& s = slices_[size_t(slice)];
    if (!holding_ || s.frame < 0 || size_t(s.frame) >= firstSlice_.size() || firstSlice_[size_t(s.frame)] != slice)
        return true;
    return frameFree(s.frame);
}

void FrameReceiver::submitPlanned() {
    uint64_t queued = 0;
    for (int d : submitted_) queued += slices_[size_t(d)].size;
    while (!free_.empty()) {
        const int next = free_.front();
        if (queued + slices_[size_t(next)].size > kMaxSubmitted || !mayGive(next)) return;
        if (!submit(next, false)) return;
        free_.pop_front();
        queued += slices_[size_t(next)].size;
    }
}

void FrameReceiver::submitReleased() {
    const int frames = int(firstSlice_.size());
    if (frames == 0) return;
    uint64_t queued = 0;
    for (int d : submitted_) queued += slices_[size_t(d)].size;
    for (;;) {
        int next = -1;
        const int last = lastSubmitted_;
        if (last >= 0 && slices_[size_t(last)].frame >= 0 && !slices_[size_t(last)].last) {
            // The rest of a frame follows its start: the stream fills the
            // buffers in the order they were given.
            next = last + 1;
        } else {
            // In ring order from the frame after the last one given, so
            // every frame the caller gives back takes its turn again.
            const int after = last >= 0 ? slices_[size_t(last)].frame + 1 : 0;
            for (int k = 0; k < frames && next < 0; ++k) {
                const int f = (after + k) % frames;
                if (frameFree(f)) next = firstSlice_[size_t(f)];
            }
        }
        if (next < 0 || queued + slices_[size_t(next)].size > kMaxSubmitted) return;
        if (!submit(next, false)) return;
        queued += slices_[size_t(next)].size;
    }
}

BusLResult FrameReceiver::handBack(const void* address) {
    if (!address) return BUSL_ERR_BAD_PARAMETER;
    {
        pfbase::CriticalSection::Guard sg(statusLock_);
        // Of the frames planned into one buffer only one is held at a time.
        for (auto& e : table_)
            if (e->address == address) {
                e->held = false;
                e->given = false;
            }
    }
    handBackEvent_.set();
    return BUSL_CONFIG_DONE;
}

void FrameReceiver::completeSlice(Slice& s, fw1394::Status st, uint32_t bytes) {
    const uint32_t bits = dev_.reportBits();
    if (st == fw1394::status::kDiscontinuity) {
        Trace(bits, kReportIso, "VHPD_STATUS_DISCONTINUITY\n");
        bytes = s.size;
    } else if (st != fw1394::status::kSuccess) {
        bytes = 0;
    }
    s.received = bytes;
    s.status = st;
    runBytes_ += bytes;
    if (s.entry && s.data == s.entry->address) {
        for (size_t i = 0; i < table_.size(); ++i) {
            if (table_[i]->address == s.data) {
                currentFrame_ = int(i);
                table_[i]->received = 0;
                Trace(bits, kReportIso, "actcomplindex=%d\n", int(i));
                break;
            }
        }
    }
    uint16_t first = 0xFFFF;
    if (s.header && bytes >= 2) std::memcpy(&first, s.data, 2);
    if (s.header && bytes >= 2 && first != 0xFFFF) {
        Trace(bits, kReportHeader, "Header %4.4X\n", first);
        FrameCB cb = frameCb_.load();
        if (cb && !aborting_) {
            // A frame's last packet may be short: its last slice is full
            // with all but the room of one packet.
            const bool whole = bytes >= s.size || (s.last && uint64_t(bytes) + packetSize_ > s.size);
            const bool full = whole && (st == fw1394::status::kSuccess || st == fw1394::status::kDiscontinuity);
            // Reported here with its buffer; such a frame is never held.
            if (s.entry) ++framesGiven_;
            cb(full ? BUSL_FRAME_RECEIVED : BUSL_FRAME_INCOMPLETE, frameUser_.load(), s.entry);
        }
        if (s.last) {
            restarted_ = false;
            frameHandled();
        }
        return;
    }
    bool tail = false;
    const int cur = currentFrame_.load();
    if (cur >= 0 && size_t(cur) < table_.size()) {
        TableEntry& e = *table_[size_t(cur)];
        uint32_t now;
        {
            // Marked and counted as one step under the status receiver's
            // lock: its scans of the frames waiting for a status then never
            // see this frame half way, held but not yet whole, and take it
            // for an older one.
            pfbase::CriticalSection::Guard sg(statusLock_);
            now = e.received.load() + bytes;
            tail = s.last && restarted_ && !e.whole(now);
            if (tail) {
                now = 0;
            } else if (holding_ && s.last && e.whole(now)) {
                // Held from before the status receiver can find it complete.
                e.completedAt = pfbase::GetTickCount64();
                e.completedSeq = framesHandled_.load() + 1;
                e.given = false;
                e.held = true;
            }
            e.received = now;
        }
        Trace(bits, kReportIso, "actcomplindex=%d, receivedBytes=%d\n", cur, int(now));
    }
    if (!s.last) return;
    restarted_ = false;
    // The tail of a frame cut before reception started again is no frame
    // the camera's statuses count.
    if (!tail) frameHandled();
}

void FrameReceiver::frameHandled() {
    ++framesHandled_;
    frameHandledEvent_.set();
}

// --- frame status (channel 4) ---------------------------------------------

bool FrameReceiver::prepareStatus() {
    if (!dev_.reserveChannel(statusRange_, 4, 8, false, 1)) return false;
    if (!status_.setup(statusRange_, 10, 8, statusRange_.start + 8 - 1) ||
        !status_.start(statusRange_, [this](uint8_t* d, uint32_t n) { onFrameStatus(d, n); }, dev_.reportBits())) {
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

int FrameReceiver::takeCompletedFrame(size_t start, uint32_t* bytes) {
    const size_t n = table_.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (start + k) % n;
        const uint32_t in = table_[i]->received.load();
        if (table_[i]->whole(in)) {
            table_[i]->received = 0;
            *bytes = in;
            return int(i);
        }
    }
    return -1;
}

void FrameReceiver::onFrameStatus(uint8_t* data, uint32_t bytes) {
    const uint32_t bits = dev_.reportBits();
    uint32_t q[2] = {};
    std::memcpy(q, data, std::min<uint32_t>(bytes, 8));
    BusToHost(q, 8);
    const int32_t frameStatus = int32_t((q[0] >> 16) & 0xFF), userStatus = int32_t(q[1] >> 24);
    Trace(bits, kReportIso, "\nfrmstatus=%d userstatus=%d\n", frameStatus, userStatus);
    Trace(bits, kReportIso, "FrameStatus[1]=0x%8.8X\n", q[1]);
    const bool completes = frameStatus == BUSL_FRAME_COMPLETE || frameStatus == BUSL_FRAME_COMPLETE_ALT;
    const bool counted = completes || frameStatus == kStatusUser || frameStatus == kStatusSilent;
    bool lastOfCycle = false;
    const int32_t report = frameStatus == kStatusUser ? userStatus : frameStatus;
    const bool reportsFrame = report == BUSL_FRAME_COMPLETE || report == BUSL_FRAME_COMPLETE_ALT;
    // The camera's status may overtake the frame's last data on its way
    // through the frame thread: wait for the frame thread rather than
    // report the frame without its buffer. A frame it has handled but not
    // found complete is lost. A holding run matches so every status about a
    // frame (the counted ones and the camera's "incomplete"), also one that
    // reports none: that frame goes back to the ring at once. A frame whose
    // status is lost, or that a camera event stood for, waits at most until
    // its status is overdue (awaitHandBack, awaitLastStatuses); in a
    // continuous run only until a later frame waits as well. Once reception
    // came back after a reset, and until a frame ends, the frame may have
    // gone out whole while nobody received it. Its bytes may also never
    // come because every packet of it found no buffer or was lost on the
    // bus: the status waits for them only as long as a status may follow
    // its frame, and the frame is then reported not found.
    auto awaitFrame = [this](uint64_t wanted, const std::function<bool()>& found) {
        int64_t due = -1;
        bool dueRestarted = false;
        for (;;) {
            const uint64_t handled = framesHandled_.load();
            const bool running = receptionRunning_ && !aborting_;
            if (found() || handled >= wanted || !running) return;
            const int64_t now = pfbase::GetTickCount64();
            // Reception that came back after a reset gives the frame its
            // time again.
            const bool restarted = restarted_;
            if (due < 0 || restarted != dueRestarted) {
                due = now + kStatusDueMs;
                dueRestarted = restarted;
            }
            if (now >= due) {
                Trace(dev_.reportBits(), kReportIso,
                      restarted ? "frame of the status lost to the reset\n" : "frame of the status never came\n");
                return;
            }
            frameHandledEvent_.waitUntil(due);
        }
    };
    const bool aboutFrame = counted || frameStatus == BUSL_FRAME_INCOMPLETE;
    // The frame's release and its report are one step for the frame thread,
    // which checks at the run's end, under this lock, whether every frame
    // was reported: woken by the release, it must not find the frame let go
    // but not yet reported and tell the caller the run ended without it.
    pfbase::CriticalSection::Guard rg(reportLock_);
    if (status_.heldIsEarlier()) {
        Trace(bits, kReportIso, "status of an earlier run dropped\n");
        return;
    }
    if (holding_ && aboutFrame && !reportsFrame) {
        awaitFrame(++completionsReported_, [this] { return awaitingStatus(); });
        pfbase::CriticalSection::Guard sg(statusLock_);
        releaseLostStatuses();
        releaseUnreported();
    }
    if (frameStatus != kStatusSilent) {
        FrameCB cb = statusCb_.load();
        if (cb) {
            FrameBufferEntry* entry = nullptr;
            int32_t reported = report;
            if (reportsFrame) {
                const size_t start = cursor_.load();
                bool found = false;
                awaitFrame(++completionsReported_, [&] {
                    pfbase::CriticalSection::Guard sg(statusLock_);
                    releaseLostStatuses();
                    uint32_t bytes = 0;
                    const int i = takeCompletedFrame(start, &bytes);
                    if (i >= 0 && size_t(i) < statusEntries_.size()) {
                        statusReport_ = statusEntries_[size_t(i)];
                        // A frame whose last packet came short holds no
                        // more than its bytes: what lies beyond them in its
                        // buffer is an earlier frame's.
                        statusReport_.size = std::min(statusReport_.size, bytes);
                        entry = &statusReport_;
                        if (holding_) {
                            table_[size_t(i)]->given = true;
                            ++framesGiven_;
                        }
                    } else if (i >= 0) {
                        // Reported without its buffer: nobody hands it back.
                        table_[size_t(i)]->held = false;
                    }
                    found = i >= 0;
                    return found;
                });
                if (found && holding_) handBackEvent_.set();
                {
                    pfbase::CriticalSection::Guard sg(statusLock_);
                    if (!table_.empty()) cursor_ = (start + 1) % table_.size();
                }
                if (!found) {
                    Trace(bits, kReportIso, "completed buffer not found\n");
                    reported = BUSL_FRAME_RECEIVED;
                    ++framesReportedLost_;
                }
                {
                    pfbase::CriticalSection::Guard sg(statusLock_);
                    lastOfCycle = statusCounter_ + 1 == statusPerCycle_;
                }
                if (found && lastOfCycle && !continuous_) {
                    for (int i = 0; i < 1000 && receptionRunning_; ++i) pfbase::Sleep(1);
                }
            }
            if (entry)
                Trace(bits, kReportIso, "status=%d,frame for buffer %8.8X,HEADER=%4.4X\n", reported,
                      uint32_t(reinterpret_cast<uintptr_t>(entry->address)), 0u);
            else
                Trace(bits, kReportIso, "status=%d for NULL-buffer\n", reported);
            // An abort that came while this report waited for the frame
            // thread has taken the callback away: nothing more is reported.
            cb = statusCb_.load();
            // A status about a frame that reports none (incomplete, a user
            // status) has told the caller of that frame: the run's end has
            // nothing more to tell of it.
            if (cb && aboutFrame && !reportsFrame) ++framesReportedLost_;
            if (cb) cb(reported, statusUser_.load(), entry);
            takeBackOnceReported();
        }
    }
    if (counted) {
        pfbase::CriticalSection::Guard sg(statusLock_);
        if (++statusCounter_ >= statusPerCycle_) {
            statusCounter_ = 0;
            if (++cycleCounter_ >= cycles_) cycleCounter_ = 0;
        }
    }
    // A finite run's frame thread waits for the last statuses.
    if (holding_) handBackEvent_.set();
}

// --- abort --------------------------------------------------------------

void FrameReceiver::internalAbort() {
    statusCb_ = nullptr;
    isoReady_ = false;
    aborting_ = true;
    isoHandle_.CancelAll();
    handBackEvent_.set();
    {
        pfbase::CriticalSection::Guard sg(statusLock_);
        statusCounter_ = 0;
        cycleCounter_ = 0;
        statusEntries_.clear();
        statusCopy_ = false;
    }
    if (receptionRunning_) isoHandle_.IoControl(fw1394::ioctl::kIsoStop, nullptr, 0, nullptr, 0);
    freeResources();
    selectionValid_ = false;
    Trace(dev_.reportBits(), kReportIso, "AbortIntern called\n");
}

int FrameReceiver::sendAbortRequest() {
    std::memset(request_, 0, sizeof request_);
    request_[0] = kCodeAbort;
    return sendFrameRequest(3000);
}

BusLResult FrameReceiver::abortAcquisition() {
    const uint32_t bits = dev_.reportBits();
    BusLResult result = BUSL_OK;
    {
        pfbase::CriticalSection::Guard g(lock_);
        statusCb_ = nullptr;
        if (receptionRunning_) aborting_ = true;
        if (transferOpen_ || abortRetryPending_) {
            uint64_t id = dev_.id();
            if (dev_.admin_.CanHandle(uint32_t(id), uint32_t(id >> 32), nullptr) == 1) {
                if (!abortRequested_) {
                    const int r = sendAbortRequest();
                    // A camera that does not answer counts as stopped.
                    abortRetryPending_ = r != 0 && r != kRequestUnanswered;
                    Trace(bits, kReportIso, "AbortRequest to Camera: result=%d\n", r);
                }
                for (int trial = 1; trial <= 5 && abortRetryPending_; ++trial) {
                    pfbase::Delay(20);
                    const int r = sendAbortRequest();
                    abortRetryPending_ = r != 0 && r != kRequestUnanswered;
                    Trace(bits, kReportIso, "AbortRequest trial : %d to Camera: result=%d\n", trial, r);
                }
                if (abortRetryPending_) result = BUSL_ERR_FAILED;
            } else {
                abortRetryPending_ = false;
            }
        }
        if (transferOpen_) internalAbort();
        else if (receptionRunning_) {
            aborting_ = true;
            isoHandle_.CancelAll();
            handBackEvent_.set();
        }
        selectionUnchanged_ = false;
    }
    // A report waiting for the frame thread gives up now: this may be the
    // frame thread itself, in a frame callback, and the report's lock is
    // waited for below.
    frameHandledEvent_.set();
    waitIdle();
    waitForReports();
    Trace(bits, kReportIso, "Ready for next start\n");
    return result;
}

void FrameReceiver::waitIdle() {
    // From a frame callback on the frame thread the run ends by itself once
    // the callback returns; waiting for it here would wait for ourselves.
    if (pfbase::CurrentThreadId() == thread_.id()) return;
    // A buffer resubmitted just as the stream was cancelled would keep the
    // run waiting; cancel again until the thread is idle.
    while (idleEvent_.wait(40) != pfbase::WaitResult::Signaled) {
        if (!aborting_) continue;
        isoHandle_.CancelAll();
        handBackEvent_.set();
    }
}

void FrameReceiver::waitForReports() {
    // The status callback is cleared by now; a report that took it before
    // ends under this lock. From inside such a report the lock is ours.
    pfbase::CriticalSection::Guard g(reportLock_);
}

} // namespace buslink
