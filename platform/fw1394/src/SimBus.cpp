/*
 * Simulates the 1394 bus between host driver handles and camera nodes. Host calls enter through
 * request(), which either finishes at once or queues the request on its handle. Nodes then
 * complete queued requests from their side: nodeWrite() for address ranges and isoSend() for
 * isochronous buffers, both waiting on one condition variable when no buffer is ready. The bus
 * lock is taken before a handle's lock, never the other way round, and change listeners are called
 * with neither held.
 */
#include "fw1394/SimBus.h"

#include "HandleState.h"
#include "base/Thread.h"
#include "fw1394/SimCamera.h"

#include <algorithm>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <map>

namespace fw1394 {

namespace {

// Driver information: interface version 1.80, driver version 1.3.
constexpr uint8_t kIfMinor = 80, kIfMajor = 1, kDrvMinor = 3, kDrvMajor = 1;
// Both the smallest output buffer accepted for local host information and the size of the reply: 8
// leading bytes and 4032 bytes after them.
constexpr uint32_t kHostInfoSize = 4040;
// The 1394 speed code for 400 Mbit/s; codes 0 and 1 are S100 and S200.
constexpr uint8_t kSpeedS400 = 2;

// The range is shared with the handle that allocated it. The owner is weak so that a registered
// range does not keep its handle alive.
struct RangeEntry {
    std::shared_ptr<HostRange> range;
    std::weak_ptr<HandleState> owner;
};

// Reads one 32-bit word in host byte order, or 0 when the input is too short to hold it: index 1
// needs 8 bytes. Callers that must tell a missing word from a zero check inSize themselves.
uint32_t Word(const void* in, uint32_t inSize, int index) {
    uint32_t v = 0;
    if (in && inSize >= uint32_t(index + 1) * 4) std::memcpy(&v, static_cast<const uint8_t*>(in) + index * 4, 4);
    return v;
}

// Does no bounds check, so the caller has to verify the output size first.
void PutWord(void* out, int index, uint32_t v) { std::memcpy(static_cast<uint8_t*>(out) + index * 4, &v, 4); }

} // namespace

// The helpers below do not lock m; their callers hold it. Where a handle's own lock is needed too,
// it is taken second.
struct SimBus::Impl {
    mutable std::mutex m;   // guards every field below and every range's memory
    std::vector<std::shared_ptr<SimCamera>> cameras;
    std::vector<std::weak_ptr<HandleState>> handles;
    std::vector<RangeEntry> ranges;
    uint64_t hostId = kDefaultHostId;
    uint32_t splitTimeoutMs = 0;
    int resets = 0;
    bool resetFails = false;
    int nextNode = 1;
    std::map<int, ChangeListener> listeners;
    int nextListener = 1;
    // Notified whenever a host request is queued, so a node that finds no
    // buffer to write into can wait for one as a busy acknowledge would.
    std::condition_variable queued;
    uint64_t overruns = 0;

    // Finds the live handle that has allocated the channel, whether or not it is running. It locks
    // each handle in turn, so the caller must hold no handle's lock. Otherwise reaching that
    // handle would deadlock.
    std::shared_ptr<HandleState> isoReceiver(uint32_t channel) {
        for (auto& w : handles) {
            auto h = w.lock();
            if (!h) continue;
            std::lock_guard<std::mutex> g(h->m);
            if (!h->gone && h->isoAllocated && h->isoChannel == channel) return h;
        }
        return nullptr;
    }

    bool attached(const std::shared_ptr<SimCamera>& c) const {
        return std::find(cameras.begin(), cameras.end(), c) != cameras.end();
    }
    // Called on each request, so a handle already listed is left alone. Expired entries are swept
    // out only when a new handle is added.
    void track(const std::shared_ptr<HandleState>& h) {
        for (auto& w : handles)
            if (w.lock() == h) return;
        handles.erase(std::remove_if(handles.begin(), handles.end(),
                                     [](const std::weak_ptr<HandleState>& w) { return w.expired(); }),
                      handles.end());
        handles.push_back(h);
    }
    // Treats ranges as half open: 0x1000 with size 0x100 ends at 0x1100, so a range starting at
    // 0x1100 does not clash.
    bool overlaps(uint64_t start, uint32_t size) const {
        for (const auto& e : ranges) {
            uint64_t s = e.range->start, end = s + e.range->size;
            if (start < end && s < start + size) return true;
        }
        return false;
    }
    void dropRange(const std::shared_ptr<HostRange>& r) {
        ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                    [&](const RangeEntry& e) { return e.range == r; }),
                     ranges.end());
    }
    // Copied under the lock so that attach() and detach() can call the listeners after releasing
    // it. A listener may then call back into the bus without deadlocking.
    std::vector<ChangeListener> listenerCopy() const {
        std::vector<ChangeListener> v;
        for (auto& kv : listeners) v.push_back(kv.second);
        return v;
    }
};

SimBus& SimBus::Instance() {
    // Every driver handle touches the bus when it is made, so the bus is
    // built before, and destroyed after, any object that holds a handle.
    static SimBus bus;
    return bus;
}

SimBus::SimBus() : impl_(new Impl) {}

// A null or already attached camera is ignored, without a second notification. The node number is
// set before the camera enters the list, so a lookup cannot return one that is not numbered yet.
void SimBus::attach(const std::shared_ptr<SimCamera>& camera) {
    if (!camera) return;
    std::vector<ChangeListener> ls;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        if (impl_->attached(camera)) return;
        camera->setNodeNumber(impl_->nextNode++);
        impl_->cameras.push_back(camera);
        ls = impl_->listenerCopy();
    }
    for (auto& l : ls) l(true, camera->interfacePath(), camera->interfaceClass());
}

// Ends the open handles of the camera as well as removing it. They are marked gone, and attaching
// the same camera again does not clear that mark, so the host has to open new handles.
void SimBus::detach(const std::shared_ptr<SimCamera>& camera) {
    std::vector<std::shared_ptr<HandleState>> affected;
    std::vector<ChangeListener> ls;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        if (!impl_->attached(camera)) return;
        impl_->cameras.erase(std::find(impl_->cameras.begin(), impl_->cameras.end(), camera));
        for (auto& w : impl_->handles) {
            auto h = w.lock();
            if (h && h->node.lock() == camera) affected.push_back(h);
        }
        ls = impl_->listenerCopy();
    }
    for (auto& h : affected) {
        {
            std::lock_guard<std::mutex> g(h->m);
            h->gone = true;
        }
        // failAll() takes the handle's lock itself, so the scope above must end first. The mark is
        // set before the queue is emptied.
        h->failAll(status::kNoHandle);
    }
    // A sender waiting in isoSend() checks again, finds no live receiver and returns, instead of
    // sitting out its two seconds.
    wakeNodes();
    // A camera taken off the bus stops sending.
    camera->stopStream();
    for (auto& l : ls) l(false, camera->interfacePath(), camera->interfaceClass());
}

// Works on the copy returned by cameras(), because detach() changes the list and takes the bus
// lock for itself. Listeners, their ids and host ranges stay registered; only the values below
// return to their defaults.
void SimBus::clear() {
    for (auto& c : cameras()) detach(c);
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->hostId = kDefaultHostId;
    impl_->splitTimeoutMs = 0;
    impl_->resets = 0;
    impl_->resetFails = false;
    impl_->nextNode = 1;
    impl_->overruns = 0;
}

std::vector<std::shared_ptr<SimCamera>> SimBus::cameras() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->cameras;
}

uint64_t SimBus::hostUniqueId() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->hostId;
}

void SimBus::setHostUniqueId(uint64_t id) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->hostId = id;
}

// The time a read or write request to a silent node is held before it goes on. Zero means no
// delay.
void SimBus::setSplitTimeoutMs(uint32_t ms) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->splitTimeoutMs = ms;
}

uint32_t SimBus::splitTimeoutMs() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->splitTimeoutMs;
}

// Takes the bus lock and then each handle's lock. The mark stays with a running handle until its
// current buffer completes, and isoSend() then reports it as that buffer's status.
void SimBus::busReset() {
    std::lock_guard<std::mutex> g(impl_->m);
    ++impl_->resets;
    // The stream breaks off for the reset: every buffer being filled gets a gap.
    for (auto& w : impl_->handles) {
        auto h = w.lock();
        if (!h) continue;
        std::lock_guard<std::mutex> hg(h->m);
        if (h->isoRunning) h->isoStatus = status::kDiscontinuity;
    }
}

int SimBus::busResetCount() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->resets;
}

// Affects only the host's reset request, which then ends with kRequestTimeout. A direct call of
// busReset() still resets.
void SimBus::setBusResetFails(bool fails) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->resetFails = fails;
}

std::vector<std::pair<uint64_t, uint32_t>> SimBus::hostRanges() const {
    std::lock_guard<std::mutex> g(impl_->m);
    std::vector<std::pair<uint64_t, uint32_t>> v;
    for (auto& e : impl_->ranges) v.emplace_back(e.range->start, e.range->size);
    return v;
}

int SimBus::addChangeListener(ChangeListener listener) {
    std::lock_guard<std::mutex> g(impl_->m);
    int id = impl_->nextListener++;
    impl_->listeners[id] = std::move(listener);
    return id;
}

void SimBus::removeChangeListener(int id) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->listeners.erase(id);
}

// The index counts only cameras of the given class. With classes A, B, A attached in that order,
// index 1 of A is the third camera. An index that is too high or negative gives null.
std::shared_ptr<SimCamera> SimBus::instance(const Guid& interfaceClass, int index) const {
    std::lock_guard<std::mutex> g(impl_->m);
    int i = 0;
    for (auto& c : impl_->cameras) {
        if (c->interfaceClass() != interfaceClass) continue;
        if (i++ == index) return c;
    }
    return nullptr;
}

// Counts all attached cameras in order of attachment, whatever their class.
std::shared_ptr<SimCamera> SimBus::legacyInstance(int index) const {
    std::lock_guard<std::mutex> g(impl_->m);
    if (index < 0 || index >= int(impl_->cameras.size())) return nullptr;
    return impl_->cameras[index];
}

// Stores a node's write in the host range that holds it entirely, then completes one matching host
// request. A plain range with no request waiting still gives success, since the data stays in the
// range's memory. A buffered range gives kRequestTimeout in that case.
Status SimBus::nodeWrite(uint64_t address, const uint8_t* data, uint32_t length) {
    std::shared_ptr<HandleState> owner;
    std::vector<uint8_t> copy;
    uint32_t offset = 0;
    bool buffered = false;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        for (auto& e : impl_->ranges) {
            HostRange& r = *e.range;
            if (address < r.start || address + length > r.start + r.size) continue;
            // A mode 0 range must be enabled to be written, while a mode 1 range takes writes
            // without that. Both need the node-write access bit.
            if (!(r.access & kAccessNodeWrites) || (!r.enabled && r.mode == 0)) return status::kAddressError;
            offset = uint32_t(address - r.start);
            std::memcpy(r.memory.data() + offset, data, length);
            owner = e.owner.lock();
            buffered = r.mode == 1;
            copy.assign(data, data + length);
            break;
        }
    }
    if (!owner) return status::kAddressError;
    // Hand the write to the oldest request waiting for one. A buffered range
    // with no buffer submitted holds the node off for up to a second.
    uint32_t wanted = buffered ? ioctl::kBufferedReception : ioctl::kWaitRangeWrite;
    PendingRequest req{};
    bool found = false;
    // Returns true when there is no point in waiting longer: either a request was taken or the
    // owner is gone. The found flag tells the two apart afterwards. Taking the oldest match keeps
    // buffers in the order they were submitted.
    auto take = [&] {
        std::lock_guard<std::mutex> g(owner->m);
        if (owner->gone) return true;
        for (auto it = owner->pending.begin(); it != owner->pending.end(); ++it) {
            if (it->code == wanted) {
                req = *it;
                owner->pending.erase(it);
                found = true;
                return true;
            }
        }
        return false;
    };
    if (buffered) {
        std::unique_lock<std::mutex> g(impl_->m);
        impl_->queued.wait_for(g, std::chrono::seconds(1), [&] {
            g.unlock();
            bool done = take();
            g.lock();
            return done;
        });
    } else {
        take();
    }
    if (!found) return buffered ? status::kRequestTimeout : status::kSuccess;
    RangeNotice notice{};
    notice.bytes = length;
    notice.offset = offset;
    uint32_t n = 0;
    // The reply is the notice followed by as much of the data as fits. The notice carries the full
    // length, so the host can tell when the data was cut. The completed byte count includes the
    // notice.
    if (req.outSize >= sizeof notice) {
        std::memcpy(req.out, &notice, sizeof notice);
        n = std::min<uint32_t>(length, req.outSize - sizeof notice);
        std::memcpy(req.out + sizeof notice, copy.data(), n);
        n += sizeof notice;
    }
    HandleState::Finish(*req.ov, status::kSuccess, n);
    return status::kSuccess;
}

// Adds one packet to the oldest submitted read buffer of the channel's receiver, waiting up to two
// seconds for a buffer. kNoHandle means the send was cancelled or nobody is receiving. A packet
// lost for want of a buffer counts as an overrun but still returns kSuccess, so the sender goes on
// with the stream.
Status SimBus::isoSend(uint32_t channel, const uint8_t* data, uint32_t length, bool frameEnd, bool gap,
                       const std::atomic<bool>* cancel) {
    std::unique_lock<std::mutex> g(impl_->m);
    std::shared_ptr<HandleState> h;
    PendingRequest req{};
    bool have = false;
    impl_->queued.wait_for(g, std::chrono::seconds(2), [&] {
        if (cancel && cancel->load()) return true;
        h = impl_->isoReceiver(channel);
        if (!h) return true;
        std::lock_guard<std::mutex> hg(h->m);
        if (!h->isoRunning) return true;
        for (auto& p : h->pending) {
            // The buffer is only looked at, not removed, because several packets may go into it.
            // It leaves the queue when it completes.
            if (p.code == ioctl::kIsoSubmitRead) {
                req = p;
                have = true;
                break;
            }
        }
        return have;
    });
    if ((cancel && cancel->load()) || !h) return status::kNoHandle;
    if (!have) {
        bool running;
        {
            std::lock_guard<std::mutex> hg(h->m);
            running = h->isoRunning;
        }
        // Only a stream that is still received and found no buffer loses data.
        if (running) ++impl_->overruns;
        return running ? status::kSuccess : status::kNoHandle;
    }
    g.unlock();
    bool complete = false;
    Status st;
    uint32_t filled;
    {
        // Both locks were dropped in between, so the request is looked up again by its address
        // before its memory is touched.
        std::lock_guard<std::mutex> hg(h->m);
        // The host may have cancelled the buffer meanwhile.
        auto it = h->pending.begin();
        while (it != h->pending.end() && it->ov != req.ov) ++it;
        if (it == h->pending.end()) return status::kSuccess;
        if (gap) h->isoStatus = status::kDiscontinuity;
        uint32_t n = std::min(length, req.outSize - h->isoFilled);
        std::memcpy(req.out + h->isoFilled, data, n);
        h->isoFilled += n;
        // With a 3000-byte buffer and 1000-byte packets, the third packet completes it, or the
        // second does with 2000 bytes if it ends the frame. A frame end with nothing gathered does
        // not use up a buffer.
        if (h->isoFilled == req.outSize || (frameEnd && h->isoFilled > 0)) {
            complete = true;
            st = h->isoStatus;
            filled = h->isoFilled;
            h->pending.erase(it);
            // Fill level and status belong to the current buffer, so both start afresh for the
            // next one. A gap is reported on one buffer only.
            h->isoFilled = 0;
            h->isoStatus = status::kSuccess;
            ++h->isoCompleted;
        }
    }
    if (complete) HandleState::Finish(*req.ov, st, filled);
    return status::kSuccess;
}

// Counts a wait the host has begun on a read buffer, which is what isoDrained() watches. The
// handle's lock is released before wakeNodes() takes the bus lock, to keep the lock order.
void SimBus::noteIsoWait(const std::shared_ptr<HandleState>& handle) {
    {
        std::lock_guard<std::mutex> g(handle->m);
        ++handle->isoWaits;
    }
    wakeNodes();
}

// Waits until the host has begun more waits than there were buffers completed at the first look.
// With 5 completed, it needs the sixth wait, by which the host has come back for more after the
// fifth. It also returns true when cancelled, when nobody receives or when reception has stopped;
// false means the time ran out.
bool SimBus::isoDrained(uint32_t channel, uint32_t timeoutMs, const std::atomic<bool>* cancel) {
    std::unique_lock<std::mutex> g(impl_->m);
    uint64_t target = 0;
    bool first = true;
    return impl_->queued.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        if (cancel && cancel->load()) return true;
        auto h = impl_->isoReceiver(channel);
        if (!h) return true;
        std::lock_guard<std::mutex> hg(h->m);
        // The target is fixed once, so buffers completed during the wait do not move it further
        // away.
        if (first) {
            target = h->isoCompleted;
            first = false;
        }
        return !h->isoRunning || h->isoWaits > target;
    });
}

// Call this after the change a node waits for, with no lock held. Taking the bus lock first means
// a waiter that tests its condition under that lock either sees the change or is already asleep
// and gets the notification.
void SimBus::wakeNodes() {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->queued.notify_all();
}

uint64_t SimBus::isoOverruns() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->overruns;
}

// Like nodeWrite(), but then gives the host up to two seconds to hand back a buffer. With 3
// buffers out, the write uses one and leaves 2, and the call returns once 3 are queued again.
// Running out of time does not change the result, which is that of the write.
Status SimBus::nodeWriteHandled(uint64_t address, const uint8_t* data, uint32_t length) {
    std::shared_ptr<HandleState> owner;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        for (auto& e : impl_->ranges)
            if (address >= e.range->start && address + length <= e.range->start + e.range->size)
                owner = e.owner.lock();
    }
    auto buffersOut = [&] {
        std::lock_guard<std::mutex> g(owner->m);
        size_t n = 0;
        for (auto& p : owner->pending) n += p.code == ioctl::kBufferedReception;
        // The largest size_t stands for a handle that is gone, so the wait below ends instead of
        // counting buffers that will not come back.
        return owner->gone ? size_t(-1) : n;
    };
    const size_t before = owner ? buffersOut() : 0;
    Status st = nodeWrite(address, data, length);
    if (st != status::kSuccess || !owner) return st;
    std::unique_lock<std::mutex> g(impl_->m);
    impl_->queued.wait_for(g, std::chrono::seconds(2), [&] {
        g.unlock();
        size_t now = buffersOut();
        g.lock();
        return now == size_t(-1) || now >= before;
    });
    return st;
}

// Reads need the node-read access bit and an enabled range in either mode, unlike writes, which a
// mode 1 range takes while disabled.
Status SimBus::nodeRead(uint64_t address, uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> g(impl_->m);
    for (auto& e : impl_->ranges) {
        HostRange& r = *e.range;
        if (address < r.start || address + length > r.start + r.size) continue;
        if (!(r.access & kAccessNodeReads) || !r.enabled) return status::kAddressError;
        std::memcpy(data, r.memory.data() + (address - r.start), length);
        return status::kSuccess;
    }
    return status::kAddressError;
}

// Marks the handle gone, cancels what it has queued and gives its range back to the bus, so the
// addresses can be allocated again. The handle's lock is released before the bus lock is taken.
void SimBus::closeHandle(const std::shared_ptr<HandleState>& handle) {
    std::shared_ptr<HostRange> r;
    {
        std::lock_guard<std::mutex> g(handle->m);
        handle->gone = true;
        r.swap(handle->range);
    }
    handle->failAll(status::kCancelled);
    std::lock_guard<std::mutex> g(impl_->m);
    if (r) impl_->dropRange(r);
    impl_->handles.erase(std::remove_if(impl_->handles.begin(), impl_->handles.end(),
                                        [&](const std::weak_ptr<HandleState>& w) {
                                            auto h = w.lock();
                                            return !h || h == handle;
                                        }),
                         impl_->handles.end());
}

// The driver's entry point for host calls. Immediate results go through done(), which also sets
// the status, byte count and event of the overlapped, so a host may use the return value or wait.
// Only queued requests return kPending and are completed later by a node, a cancel, a detach or a
// close.
Status SimBus::request(const std::shared_ptr<HandleState>& h, Overlapped& ov, uint32_t code,
                       const void* in, uint32_t inSize, void* out, uint32_t outSize) {
    auto done = [&](Status st, uint32_t bytes) {
        HandleState::Finish(ov, st, bytes);
        return st;
    };
    // Hands the request to the bus thread when `accepted()` holds under the
    // handle's lock; refused at once otherwise.
    auto queueIf = [&](auto accepted) {
        bool queued = false;
        {
            std::lock_guard<std::mutex> g(h->m);
            // The test runs with the handle's lock held, so it may read the handle's fields but
            // must not lock. Binding and queueing under the same lock sets the pending status
            // before a node can find the request. Otherwise it could overwrite a finished status.
            if (accepted()) {
                h->bind(ov, code);
                h->pending.push_back(PendingRequest{&ov, code, static_cast<uint8_t*>(out), outSize});
                queued = true;
            }
        }
        if (!queued) return done(status::kBadArgument, 0);
        wakeNodes();
        return status::kPending;
    };
    std::shared_ptr<SimCamera> node = h->node.lock();
    uint32_t splitTimeout = 0;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        impl_->track(h);
        splitTimeout = impl_->splitTimeoutMs;
        // Three cases end in one null node: the camera no longer exists, it is not attached, or
        // the handle is gone. All of them give kNoHandle below.
        if (!node || !impl_->attached(node)) node.reset();
    }
    {
        std::lock_guard<std::mutex> g(h->m);
        if (h->gone) node.reset();
    }
    if (!node) return done(status::kNoHandle, 0);

    switch (code) {
    case ioctl::kDriverInfo: {
        if (!out || outSize < 12) return done(status::kBadArgument, 0);
        std::memset(out, 0, 12);
        auto* b = static_cast<uint8_t*>(out);
        b[0] = kIfMinor;
        b[1] = kIfMajor;
        b[2] = kDrvMinor;
        b[3] = kDrvMajor;
        return done(status::kSuccess, 12);
    }
    case ioctl::kDeviceCaps:
        if (!out || outSize < 8) return done(status::kBadArgument, 0);
        std::memset(out, 0, 8);
        PutWord(out, 0, 1);
        return done(status::kSuccess, 8);
    case ioctl::kBusReset: {
        if (inSize < 4) return done(status::kBadArgument, 0);
        bool fails;
        {
            // Only the flag is read under the lock, because busReset() takes the same mutex
            // itself.
            std::lock_guard<std::mutex> g(impl_->m);
            fails = impl_->resetFails;
        }
        if (fails) return done(status::kRequestTimeout, 0);
        busReset();
        return done(status::kSuccess, 0);
    }
    case ioctl::kDeviceInfo: {
        if (!out || outSize < 56) return done(status::kBadArgument, 0);
        auto* b = static_cast<uint8_t*>(out);
        std::memset(b, 0, 56);
        uint64_t id = node->uniqueId();
        // The 64-bit id goes out as two big-endian words, high word first, unlike the host id
        // below, which is stored low word first in host byte order.
        WriteBigEndian(b + 12, uint32_t(id >> 32));
        WriteBigEndian(b + 16, uint32_t(id));
        return done(status::kSuccess, 56);
    }
    case ioctl::kNodeId: {
        if (inSize < 8 || !out || outSize < 8) return done(status::kBadArgument, 0);
        std::memset(out, 0, 8);
        uint32_t which = Word(in, inSize, 1);
        // The upper ten bits are all ones, the 1394 address of the local bus, and the lower six
        // hold the node number: node 1 gives 0xFFC1.
        PutWord(out, 0, which == 0x200 ? kHostNodeId : uint32_t(0xFFC0 | (node->nodeNumber() & 0x3F)));
        return done(status::kSuccess, 8);
    }
    case ioctl::kLocalHostInfo: {
        if (inSize < 4 || !out || outSize < kHostInfoSize) return done(status::kBadArgument, 0);
        auto* b = static_cast<uint8_t*>(out);
        std::memset(b, 0, kHostInfoSize);
        uint32_t kind = Word(in, inSize, 0);
        if (kind == 0) {
            uint64_t id = hostUniqueId();
            PutWord(b, 0, uint32_t(id));
            PutWord(b, 1, uint32_t(id >> 32));
        } else if (kind == 5) {
            std::memset(b + 8, kSpeedS400, kHostInfoSize - 8);
        } else {
            return done(status::kBadArgument, 0);
        }
        return done(status::kSuccess, kHostInfoSize);
    }
    case ioctl::kAsyncWrite:
    case ioctl::kAsyncRead: {
        if (inSize < sizeof(AsyncRequest) || (!out && outSize)) return done(status::kBadArgument, 0);
        AsyncRequest r;
        std::memcpy(&r, in, sizeof r);
        if (r.offsetHi != RegisterModel::kWindowHigh) return done(status::kAddressError, 0);
        // Sleeps on the caller's thread with no lock held, so other handles keep working while
        // this one waits.
        if (node->silent() && splitTimeout) pfbase::Sleep(splitTimeout);
        auto* data = static_cast<uint8_t*>(out);
        // The out buffer serves both directions: for a write it holds the data to send.
        Status st = code == ioctl::kAsyncWrite ? node->asyncWrite(r.offsetLo, data, outSize)
                                               : node->asyncRead(r.offsetLo, data, outSize);
        return done(st, st == status::kSuccess ? outSize : 0);
    }
    case ioctl::kAllocRange: {
        if (inSize < sizeof(RangeRequest)) return done(status::kBadArgument, 0);
        RangeRequest r;
        std::memcpy(&r, in, sizeof r);
        // An empty range is refused, and mode 1 needs the longer request structure.
        if (r.size == 0 || r.mode > 1 || (r.mode == 1 && inSize < sizeof(BufferedRangeRequest)))
            return done(status::kBadArgument, 0);
        auto range = std::make_shared<HostRange>();
        // Joins the two address words: high 1 and low 0x1000 give 0x100001000.
        range->start = (uint64_t(r.startHi) << 32) | r.startLo;
        range->size = r.size;
        range->access = r.access;
        range->mode = r.mode;
        range->memory.assign(r.size, 0);
        bool busy;
        {
            std::lock_guard<std::mutex> g(h->m);
            busy = h->range != nullptr;
        }
        if (busy) return done(status::kBadArgument, 0);
        bool clash;
        {
            std::lock_guard<std::mutex> g(impl_->m);
            // The overlap test and the insertion share one hold of the bus lock, so two handles
            // cannot both claim the same addresses.
            clash = impl_->overlaps(range->start, range->size);
            if (!clash) impl_->ranges.push_back(RangeEntry{range, h});
        }
        if (clash) return done(status::kBadArgument, 0);
        {
            std::lock_guard<std::mutex> g(h->m);
            h->range = range;
        }
        return done(status::kSuccess, 0);
    }
    case ioctl::kFreeRange: {
        std::shared_ptr<HostRange> r;
        {
            std::lock_guard<std::mutex> g(h->m);
            r.swap(h->range);
        }
        if (!r) return done(status::kBadArgument, 0);
        {
            std::lock_guard<std::mutex> g(impl_->m);
            impl_->dropRange(r);
        }
        return done(status::kSuccess, 0);
    }
    case ioctl::kEnableRange:
    case ioctl::kDisableRange: {
        std::shared_ptr<HostRange> r;
        {
            std::lock_guard<std::mutex> g(h->m);
            r = h->range;
        }
        if (!r) return done(status::kBadArgument, 0);
        {
            std::lock_guard<std::mutex> g(impl_->m);
            r->enabled = code == ioctl::kEnableRange;
        }
        return done(status::kSuccess, 0);
    }
    case ioctl::kWriteRangeBuffer:
    case ioctl::kReadRangeBuffer: {
        std::shared_ptr<HostRange> r;
        {
            std::lock_guard<std::mutex> g(h->m);
            r = h->range;
        }
        // Word() gives 0 for a short input, so the size check on the next line is what keeps a
        // missing offset from being taken as offset 0.
        uint32_t offset = Word(in, inSize, 0);
        if (!r || inSize < 4 || (!out && outSize)) return done(status::kBadArgument, 0);
        Status st = status::kSuccess;
        {
            std::lock_guard<std::mutex> g(impl_->m);
            // The offset is tested first so that the subtraction cannot wrap below zero. In a
            // range of 100 bytes, offset 90 leaves 10, so 11 bytes are refused.
            if (offset > r->size || outSize > r->size - offset)
                st = status::kBadArgument;
            else if (code == ioctl::kWriteRangeBuffer)
                std::memcpy(r->memory.data() + offset, out, outSize);
            else
                std::memcpy(out, r->memory.data() + offset, outSize);
        }
        return done(st, st == status::kSuccess ? outSize : 0);
    }
    case ioctl::kWaitRangeWrite:
    case ioctl::kBufferedReception:
        return queueIf([&] {
            // The kind of wait has to match the range's mode, since nodeWrite() looks only for the
            // code belonging to that mode and would pass over the other.
            return h->range && out && outSize >= sizeof(RangeNotice) &&
                   (code == ioctl::kBufferedReception) == (h->range->mode == 1);
        });
    case ioctl::kCancelAll:
        h->failAll(status::kCancelled);
        {
            std::lock_guard<std::mutex> g(h->m);
            // The partly filled buffer was cancelled with the rest. Without this reset the next
            // buffer would be filled from the old offset and inherit the old status.
            h->isoFilled = 0;
            h->isoStatus = status::kSuccess;
        }
        return done(status::kSuccess, 0);
    case ioctl::kIsoAllocRes: {
        if (inSize < sizeof(IsochAllocRes)) return done(status::kBadArgument, 0);
        IsochAllocRes r;
        std::memcpy(&r, in, sizeof r);
        Status st = status::kSuccess;
        {
            std::lock_guard<std::mutex> g(impl_->m);
            // Channels run from 0 to 63 and have one receiver each. isoReceiver() locks every
            // handle it visits, this one included, so it must run before the handle's own lock is
            // taken. Holding the bus lock throughout keeps another handle from claiming the
            // channel between the test and the assignment.
            if (r.usedChannel > 63 || impl_->isoReceiver(r.usedChannel)) {
                st = status::kBadArgument;
            } else {
                std::lock_guard<std::mutex> hg(h->m);
                if (h->isoAllocated) {
                    st = status::kBadArgument;
                } else {
                    h->isoAllocated = true;
                    h->isoChannel = r.usedChannel;
                }
            }
        }
        return done(st, 0);
    }
    case ioctl::kIsoFreeRes: {
        bool was;
        {
            std::lock_guard<std::mutex> g(h->m);
            // Freeing also stops reception. A handle that had nothing allocated gets kBadArgument.
            was = h->isoAllocated;
            h->isoAllocated = false;
            h->isoRunning = false;
        }
        return done(was ? status::kSuccess : status::kBadArgument, 0);
    }
    case ioctl::kIsoStart:
    case ioctl::kIsoStop: {
        bool allocated;
        {
            std::lock_guard<std::mutex> g(h->m);
            allocated = h->isoAllocated;
            if (allocated) h->isoRunning = code == ioctl::kIsoStart;
        }
        if (!allocated) return done(status::kBadArgument, 0);
        // Lets a waiting sender look again: after a stop, isoSend() finds the handle not running
        // and returns without waiting out its time.
        wakeNodes();
        return done(status::kSuccess, 0);
    }
    case ioctl::kIsoSubmitRead:
        // Buffers may be queued before reception starts, since only the allocation is required. An
        // empty buffer is refused.
        return queueIf([&] { return h->isoAllocated && out && outSize && inSize >= 20; });
    default:
        return done(status::kBadArgument, 0);
    }
}

} // namespace fw1394
