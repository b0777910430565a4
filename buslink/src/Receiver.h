#pragma once
// A host range one channel of the camera writes into, with its own driver
// handle, and a receiver thread that keeps buffers of it submitted for
// buffered reception and hands each filled one to a handler.
#include "base/Sync.h"
#include "base/Thread.h"
#include "fw1394/Vhpd.h"

#include <functional>
#include <memory>
#include <vector>

namespace buslink {

struct ChannelRange {
    fw1394::Device handle;
    uint64_t start = 0;
    uint32_t size = 0;
    bool listed = false;       // entry in the admin's HostRangeList
    bool registered = false;   // announced to the camera
};

class BufferedReceiver {
public:
    // `name` as in the traces: "Command", "Message", "Framestatus".
    explicit BufferedReceiver(const char* name);
    ~BufferedReceiver();
    BufferedReceiver(const BufferedReceiver&) = delete;
    BufferedReceiver& operator=(const BufferedReceiver&) = delete;

    using Handler = std::function<void(uint8_t* data, uint32_t bytes)>;

    // Allocates the channel's range again as a buffered reception range.
    bool setup(ChannelRange& range, int bufferCount, uint32_t bufferSize, uint64_t endAddress);
    // Starts the thread on the range's handle. Runs at the highest priority.
    bool start(ChannelRange& range, Handler handler, uint32_t reportBits);
    // Asks the thread to stop and cancels its requests every 40 ms until it
    // has ended.
    void stop();
    bool running() const { return thread_.isRunning(); }
    uint64_t threadId() const { return thread_.id(); }
    // The buffers filled by now and not yet handed to the handler are
    // handed to nobody: what came in before a new start is about what went
    // before it. So is the one the thread holds, if its handler has not
    // yet asked heldIsEarlier. Any thread; it does not wait for the receiver
    // thread.
    void dropFilled();
    // For the handler, on the receiver thread: whether a dropFilled came
    // since the thread took the buffer it is handling now. The thread takes
    // a buffer before its handler can tell anyone, so a handler held up in
    // between may only begin after a new start: what it holds is about the
    // time before that start.
    bool heldIsEarlier();

private:
    void run(fw1394::Device* handle, Handler handler, uint32_t reportBits);

    const char* name_;
    int count_ = 0;
    uint32_t size_ = 0;
    fw1394::Device* handle_ = nullptr;
    // The buffers' requests, made by start, submitted and resubmitted by the
    // thread in turn, so they fill in that order.
    std::vector<std::unique_ptr<fw1394::Overlapped>> ovs_;
    // Guards what follows: which buffer the thread takes next, whether it
    // holds one taken (handed on or dropped, not yet submitted again), how
    // many of the next ones it drops, and whether the buffers are submitted.
    pfbase::CriticalSection progressLock_;
    int next_ = 0;
    bool taken_ = false;
    bool takenEarlier_ = false;   // a dropFilled came since the take
    int drop_ = 0;
    bool live_ = false;
    pfbase::Thread thread_;
};

} // namespace buslink
