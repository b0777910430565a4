/*
 * Keeps a ring of requests submitted on a channel's handle and passes the filled buffers to a
 * handler on a thread of its own. setup records the buffer count and size, start makes the
 * requests and the thread, and run submits them, waits for the oldest, deals with it and submits
 * it again. dropFilled and heldIsEarlier share their counters with run under progressLock_, while
 * the buffer memory belongs to run alone. setup has to succeed before start, which takes the count
 * from it.
 */
#include "Receiver.h"

#include "Trace.h"

#include <cstring>

namespace buslink {

BufferedReceiver::BufferedReceiver(const char* name) : name_(name) {}

BufferedReceiver::~BufferedReceiver() { stop(); }

bool BufferedReceiver::setup(ChannelRange& range, int bufferCount, uint32_t bufferSize, uint64_t endAddress) {
    fw1394::BufferedRangeRequest r{};
    r.range.mode = 1;
    r.range.startLo = uint32_t(range.start);
    r.range.startHi = uint32_t(range.start >> 32);
    r.range.size = range.size;
    r.range.access = fw1394::kAccessNodeWrites;
    r.range.flags = 32;
    r.range.endLo = uint32_t(endAddress);
    r.range.endHi = uint32_t(endAddress >> 32);
    r.bufferCount = uint32_t(bufferCount);
    r.bufferSize = bufferSize;
    if (range.handle.IoControl(fw1394::ioctl::kAllocRange, &r, sizeof r, nullptr, 0) != fw1394::status::kSuccess)
        return false;
    // Stored only once the driver has accepted the range, so a failed setup leaves the former
    // values in place.
    count_ = bufferCount;
    size_ = bufferSize;
    return true;
}

bool BufferedReceiver::start(ChannelRange& range, Handler handler, uint32_t reportBits) {
    handle_ = &range.handle;
    ovs_.clear();
    // Each request has its own heap block, so its address holds while the vector grows.
    for (int i = 0; i < count_; ++i) ovs_.emplace_back(new fw1394::Overlapped);
    fw1394::Device* h = handle_;
    bool ok = thread_.start([this, h, handler, reportBits] { run(h, handler, reportBits); });
    if (ok) thread_.setPriority(pfbase::kPriorityHighest);
    return ok;
}

void BufferedReceiver::stop() {
    if (!thread_.isRunning()) {
        // A thread that left its loop by itself, say after a failed wait, is still joined here.
        thread_.join(pfbase::kInfinite);
        return;
    }
    thread_.requestStop();
    // The thread may be blocked on a request or about to submit one; keep
    // cancelling every 40 ms until it has seen the stop flag.
    do {
        if (handle_) handle_->CancelAll();
    } while (!thread_.join(40));
}

void BufferedReceiver::dropFilled() {
    pfbase::CriticalSection::Guard g(progressLock_);
    if (!live_) return;
    if (taken_) takenEarlier_ = true;
    // From the next buffer on, those whose request has completed; the one
    // the thread holds is not yet submitted again and lies behind them.
    const int limit = count_ - (taken_ ? 1 : 0);
    // With count_ 4, next_ 2 and one buffer taken, limit is 3 and slots 2, 3 and 0 are looked at;
    // slot 1 is the one held.
    int filled = 0;
    while (filled < limit && !ovs_[size_t((next_ + filled) % count_)]->pending()) ++filled;
    // Those an earlier call marked and not yet dropped are among them.
    drop_ = filled;
}

bool BufferedReceiver::heldIsEarlier() {
    pfbase::CriticalSection::Guard g(progressLock_);
    return takenEarlier_;
}

void BufferedReceiver::run(fw1394::Device* handle, Handler handler, uint32_t reportBits) {
    // A RangeNotice comes in front of the data in each slot.
    const uint32_t slot = uint32_t(sizeof(fw1394::RangeNotice)) + size_;
    std::vector<uint8_t> memory(size_t(slot) * count_);
    bool ok = true;
    for (int i = 0; i < count_ && ok; ++i) {
        fw1394::Status st = handle->Submit(*ovs_[size_t(i)], fw1394::ioctl::kBufferedReception, nullptr, 0,
                                           memory.data() + size_t(slot) * i, slot);
        ok = st == fw1394::status::kPending || st == fw1394::status::kSuccess;
    }
    {
        pfbase::CriticalSection::Guard g(progressLock_);
        next_ = 0;
        taken_ = false;
        drop_ = 0;
        live_ = ok;
    }
    // The oldest submitted buffer completes first.
    int next = 0;
    while (ok && !thread_.stopRequested()) {
        uint32_t got = 0;
        fw1394::Status st = handle->Wait(*ovs_[size_t(next)], pfbase::kInfinite, &got);
        // A completion shorter than the notice must end the loop, or the subtraction for the
        // handler's byte count would wrap.
        if (st != fw1394::status::kSuccess || got < sizeof(fw1394::RangeNotice)) break;
        bool dropped;
        {
            pfbase::CriticalSection::Guard g(progressLock_);
            dropped = drop_ > 0;
            if (dropped) --drop_;
            taken_ = true;
            takenEarlier_ = false;
            // next_ moves on at the take, while the local next names the buffer in hand until it
            // is submitted again.
            next_ = (next + 1) % count_;
        }
        uint8_t* buf = memory.data() + size_t(slot) * next;
        if (dropped) Trace(reportBits, kReportGeneral, "%s: dropped, it came before the start\n", name_);
        else handler(buf + sizeof(fw1394::RangeNotice), got - uint32_t(sizeof(fw1394::RangeNotice)));
        if (thread_.stopRequested()) break;
        st = handle->Submit(*ovs_[size_t(next)], fw1394::ioctl::kBufferedReception, nullptr, 0, buf, slot);
        {
            pfbase::CriticalSection::Guard g(progressLock_);
            taken_ = false;
        }
        if (st != fw1394::status::kPending && st != fw1394::status::kSuccess) break;
        next = (next + 1) % count_;
    }
    {
        pfbase::CriticalSection::Guard g(progressLock_);
        // From here dropFilled returns early, so requests ended by the cancelling below are not
        // counted as filled.
        live_ = false;
    }
    // Nothing may still write into the buffers once they are gone.
    handle->CancelAll();
    for (auto& ov : ovs_)
        if (ov->pending()) handle->Wait(*ov, pfbase::kInfinite);
    Trace(reportBits, kReportGeneral, "%s-Thread exits, mThreadID=%8.8X\n", name_,
          uint32_t(pfbase::CurrentThreadId()));
}

} // namespace buslink
