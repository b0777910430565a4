/*
 * Simulates an IEEE 1394 bus in memory, with host handles on one side and cameras on the other.
 * Host requests come in through HandleState::submit() and request(), which completes them at once
 * or leaves them queued on the handle. Traffic from a node finds the handle that owns the address
 * or channel, copies its data into a queued buffer and completes that buffer once the handle's
 * lock is released. The bus mutex is taken before a handle's mutex where both are needed, and the
 * condition variable `queued` wakes node threads when a handle's state changes. With a NodeSide
 * routed, the node's calls are passed to it instead.
 */
#include "fw1394/SimBus.h"

#include "HandleState.h"
#include "base/Delay.h"
#include "fw1394/SimCamera.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>

namespace fw1394 {

namespace {

// Driver information: interface version 1.80, driver version 1.3.
constexpr uint8_t kIfMinor = 80, kIfMajor = 1, kDrvMinor = 3, kDrvMajor = 1;
constexpr uint32_t kHostInfoSize = 4040;
constexpr uint8_t kSpeedS400 = 2;

// The range is shared with the handle that allocated it, while the owner is weak so that the list
// keeps no handle open. writeToHost() answers kAddressError when the owner has expired.
struct RangeEntry {
    std::shared_ptr<HostRange> range;
    std::weak_ptr<HandleState> owner;
};

// Reads a 32-bit word in host byte order and gives 0 when the input is null or ends before the
// word does: index 1 needs 8 bytes. A caller that must tell a missing word from a zero checks
// inSize itself.
uint32_t Word(const void* in, uint32_t inSize, int index) {
    uint32_t v = 0;
    if (in && inSize >= uint32_t(index + 1) * 4) std::memcpy(&v, static_cast<const uint8_t*>(in) + index * 4, 4);
    return v;
}

// Does no bounds check: the caller has made sure that `out` holds at least index * 4 + 4 bytes.
void PutWord(void* out, int index, uint32_t v) { std::memcpy(static_cast<uint8_t*>(out) + index * 4, &v, 4); }

} // namespace

struct ChangeRegistration {
    Guid interfaceClass;
    DeviceChangeCallback callback;
};

// Lock order is `announcing`, then m, then a handle's own m. hookLock and routeLock are held just
// long enough to copy or replace what they guard.
struct SimBus::Impl {
    mutable std::mutex m;   // guards every field below and every range's memory
    std::vector<std::shared_ptr<SimCamera>> cameras;
    // Weak, because a handle keeps the bus alive and not the other way round. A handle is entered
    // by its first request rather than when it is opened; before that, request() has queued
    // nothing on it that detach() would have to fail.
    std::vector<std::weak_ptr<HandleState>> handles;
    std::vector<RangeEntry> ranges;
    uint64_t hostId = kDefaultHostId;
    uint32_t splitTimeoutMs = 0;
    int resets = 0;
    bool resetFails = false;
    int nextNode = 1;
    std::map<int, ChangeRegistration> registrations;
    int nextRegistration = 1;
    // Notified whenever a host request is queued, so a node that finds no
    // buffer to write into can wait for one as a busy acknowledge would.
    std::condition_variable queued;
    // overruns counts packets a running stream lost, either for want of a buffer or while waiting
    // for a frame start. heldOff counts sends that had to wait for a buffer, unheard counts
    // packets sent without `hold` that nobody was receiving, and drainsRunOut counts isoDrained()
    // calls that reached their time limit.
    uint64_t overruns = 0;
    uint64_t heldOff = 0;
    uint64_t unheard = 0;
    uint64_t drainsRunOut = 0;
    // The first kIsoReadLog read sizes and the count of all: a log of every
    // read grew with each frame for as long as a live run lasted.
    std::vector<uint32_t> isoReads;
    uint64_t isoReadCount = 0;
    // The last allocation granted. Freeing it or resetting the bus leaves this record in place;
    // clear() empties it.
    IsochAllocRes isoAllocation{};

    // Held while announcing a device change, without m, so an ended
    // registration can wait until no announcement still calls it. Recursive:
    // a callback may end its own registration.
    std::recursive_mutex announcing;

    // A gate is copied out under this lock and called after its release, so it may block, call
    // into the bus or even replace itself.
    std::mutex hookLock;   // guards the two gates
    std::function<void()> submitGate, overrunGate;

    std::mutex routeLock;   // guards route
    std::shared_ptr<NodeSide> route;

    // Caller holds m and no handle's lock, since each handle is locked in turn. At most one handle
    // matches, because kIsoAllocRes refuses a channel that already has a receiver. The handle
    // returned need not be running, and its state can change once its lock is released, so callers
    // look at isoRunning again.
    std::shared_ptr<HandleState> isoReceiver(uint32_t channel) {
        for (auto& w : handles) {
            auto h = w.lock();
            if (!h) continue;
            std::lock_guard<std::mutex> g(h->m);
            if (!h->gone && h->isoAllocated && h->isoChannel == channel) return h;
        }
        return nullptr;
    }

    // Caller holds m: the bandwidth the allocations hold, but that of the
    // channel `except`.
    uint32_t unitsInUse(uint32_t except = 0xFFFFFFFF) {
        // The default `except` excludes nothing, as kIsoAllocRes refuses channels above 63.
        // Handles are locked one at a time, so the caller must hold none of their locks.
        uint32_t n = 0;
        for (auto& w : handles) {
            auto h = w.lock();
            if (!h) continue;
            std::lock_guard<std::mutex> g(h->m);
            if (!h->gone && h->isoAllocated && h->isoChannel != except) n += h->isoUnits;
        }
        return n;
    }
    bool attached(const std::shared_ptr<SimCamera>& c) const {
        return std::find(cameras.begin(), cameras.end(), c) != cameras.end();
    }
    // Caller holds m. This runs for each request, so a handle already listed returns early, and
    // expired entries are swept out just when a new one is added.
    void track(const std::shared_ptr<HandleState>& h) {
        for (auto& w : handles)
            if (w.lock() == h) return;
        handles.erase(std::remove_if(handles.begin(), handles.end(),
                                     [](const std::weak_ptr<HandleState>& w) { return w.expired(); }),
                      handles.end());
        handles.push_back(h);
    }
    // Ranges are half open, so neighbours may touch: beside a range at 0x1000 of size 0x100, a new
    // one at 0x1100 is accepted while one at 0x10FF overlaps.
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
};

// The first call creates the bus and installs it as the backend. The function-local static makes
// that happen once, even when several threads arrive together.
SimBus& SimBus::Instance() {
    // The driver interface holds the bus as its backend from here on; the
    // handles it gives out hold it too, so it outlives every one of them.
    static const std::shared_ptr<SimBus> bus = [] {
        std::shared_ptr<SimBus> b(new SimBus);
        InstallBackend(b);
        return b;
    }();
    return *bus;
}

SimBus::SimBus() : impl_(new Impl) {}

SimBus::~SimBus() = default;

// Calls the callbacks registered for the camera's interface class on the calling thread, oldest
// registration first. `announcing` is held throughout but m just for the look-ups, so a callback
// may use the bus, and the caller must not hold m. A registration made during the announcement is
// not called for it.
void SimBus::announce(uint32_t event, const SimCamera& camera) {
    const Guid cls = camera.interfaceClass();
    const std::string path = camera.interfacePath();
    std::lock_guard<std::recursive_mutex> a(impl_->announcing);
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        for (const auto& kv : impl_->registrations)
            if (kv.second.interfaceClass == cls) ids.push_back(kv.first);
    }
    // Looked up one by one: a callback may end registrations, its own too.
    for (int id : ids) {
        DeviceChangeCallback cb;
        {
            std::lock_guard<std::mutex> g(impl_->m);
            auto it = impl_->registrations.find(id);
            if (it == impl_->registrations.end()) continue;
            // Copied, so that a callback which ends its own registration does not destroy the
            // function that is running.
            cb = it->second.callback;
        }
        cb(event, path);
    }
}

// Gives the camera a node number and a channel before it becomes visible on the bus. A null camera
// or one already attached is ignored.
void SimBus::attach(const std::shared_ptr<SimCamera>& camera) {
    if (!camera) return;
    // The camera's lock is never taken under the bus's: the camera holds its
    // own while it waits on its events, which a host's thread may wait on
    // while it holds a device that takes the bus's lock.
    int node = 0;
    std::vector<std::shared_ptr<SimCamera>> others;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        if (impl_->attached(camera)) return;
        node = impl_->nextNode++;
        others = impl_->cameras;
    }
    camera->setNodeNumber(node);
    // The channels are the bus's to hand out: a camera keeps its own unless
    // another camera on the bus holds it, and then gets the lowest free one,
    // so two cameras never stream into one channel.
    uint64_t held = 0;
    // One bit per channel in use. If others hold channels 1 and 2, `held` is 0b110, and a camera
    // whose own channel is 1 moves to 3. The search starts at 1, so 0 is not handed out here,
    // though a camera may keep it. With no channel free the camera keeps its own.
    for (const auto& other : others) {
        const uint32_t c = other->isoChannel();
        if (c < kIsoChannels) held |= uint64_t(1) << c;
    }
    const uint32_t own = camera->isoChannel();
    if (own < kIsoChannels && (held >> own & 1)) {
        for (uint32_t c = 1; c < kIsoChannels; ++c)
            if (!(held >> c & 1)) {
                camera->setIsoChannel(c);
                break;
            }
    }
    {
        std::lock_guard<std::mutex> g(impl_->m);
        // Asked again because m was released to talk to the cameras, and another thread may have
        // attached this one meanwhile.
        if (impl_->attached(camera)) return;
        impl_->cameras.push_back(camera);
    }
    // Announced after the insertion, so that a callback can already find and open the camera.
    announce(devchange::kArrival, *camera);
}

void SimBus::nodesChanged(const std::shared_ptr<SimCamera>& camera) {
    if (camera) announce(devchange::kNodesChanged, *camera);
}

// The camera leaves the list first, so requests that arrive afterwards find no node and end with
// kNoHandle. Its handles are then marked gone, which makes isoReceiver() pass over them, and their
// queued requests fail.
void SimBus::detach(const std::shared_ptr<SimCamera>& camera) {
    std::vector<std::shared_ptr<HandleState>> affected;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        if (!impl_->attached(camera)) return;
        impl_->cameras.erase(std::find(impl_->cameras.begin(), impl_->cameras.end(), camera));
        for (auto& w : impl_->handles) {
            auto h = w.lock();
            if (h && h->node.lock() == camera) affected.push_back(h);
        }
    }
    for (auto& h : affected) {
        {
            std::lock_guard<std::mutex> g(h->m);
            h->gone = true;
        }
        h->failAll(status::kNoHandle);
    }
    // A sender waiting for a buffer on one of these handles looks again now and gives up, rather
    // than sitting out its time limit.
    wakeNodes();
    // A camera taken off the bus stops sending.
    camera->stopStream();
    announce(devchange::kRemoveComplete, *camera);
}

// Null brings the node's calls back to this bus.
void SimBus::routeNodes(std::shared_ptr<NodeSide> side) {
    std::lock_guard<std::mutex> g(impl_->routeLock);
    impl_->route = std::move(side);
}

// Returns a strong reference, so a side that is replaced while a call is passing through it lives
// until that call returns.
std::shared_ptr<NodeSide> SimBus::routed() const {
    std::lock_guard<std::mutex> g(impl_->routeLock);
    return impl_->route;
}

// The gate runs on the thread that submits an isochronous read, before the buffer is queued, so a
// gate that blocks holds the submission back. Null removes it.
void SimBus::onIsoSubmit(std::function<void()> submit) {
    std::lock_guard<std::mutex> g(impl_->hookLock);
    impl_->submitGate = std::move(submit);
}

// The gate runs on the sending thread after a packet was lost because no buffer was queued.
// Packets let pass while waiting for a frame start do not trigger it.
void SimBus::onIsoOverrun(std::function<void()> overrun) {
    std::lock_guard<std::mutex> g(impl_->hookLock);
    impl_->overrunGate = std::move(overrun);
}

// Brings the bus back to its starting values. The gates and the route go first, so detaching the
// cameras neither runs a gate nor wakes a routed side. Registrations and host ranges stay: they
// last until they are unregistered, freed or their handle is closed.
void SimBus::clear() {
    onIsoSubmit(nullptr);
    onIsoOverrun(nullptr);
    routeNodes(nullptr);
    // cameras() returns a copy, which lets detach() erase from the live list during the loop.
    for (auto& c : cameras()) detach(c);
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->hostId = kDefaultHostId;
    impl_->splitTimeoutMs = 0;
    impl_->resets = 0;
    impl_->resetFails = false;
    impl_->nextNode = 1;
    impl_->overruns = 0;
    impl_->heldOff = 0;
    impl_->unheard = 0;
    impl_->drainsRunOut = 0;
    impl_->isoReads.clear();
    impl_->isoReadCount = 0;
    impl_->isoAllocation = IsochAllocRes{};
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

// Applies to asynchronous requests to a silent camera, which are held for this long before they go
// to it. Zero means no delay.
void SimBus::setSplitTimeoutMs(uint32_t ms) {
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->splitTimeoutMs = ms;
}

uint32_t SimBus::splitTimeoutMs() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->splitTimeoutMs;
}

// Collects the paced cameras without the bus lock, changes the bookkeeping under it, and then
// renumbers, wakes and announces with the lock released again.
void SimBus::busReset() {
    // The cameras' locks are not taken under the bus's (attach).
    std::vector<std::shared_ptr<SimCamera>> paced;
    for (const auto& c : cameras())
        if (c->paced()) paced.push_back(c);
    std::vector<std::shared_ptr<SimCamera>> renumbered;
    std::vector<int> numbers;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        ++impl_->resets;
        // Must come before the loop below: it looks for running streams, and the loop stops those
        // of the paced nodes.
        markResetGaps();
        // A paced node is a node of a real bus: it gets a new number, and
        // the isochronous resources allocated for it are gone until its host
        // allocates them again.
        for (const auto& c : paced) {
            // The list was copied before m was taken, so a camera may have been detached since.
            if (!impl_->attached(c)) continue;
            numbers.push_back(impl_->nextNode++);
            renumbered.push_back(c);
            for (auto& w : impl_->handles) {
                auto h = w.lock();
                if (!h || h->node.lock() != c) continue;
                std::lock_guard<std::mutex> hg(h->m);
                // Until the host allocates and starts again, the channel has no receiver. Read
                // buffers already queued stay in the queue.
                h->isoAllocated = false;
                h->isoRunning = false;
                h->isoUnits = 0;
            }
        }
    }
    for (size_t i = 0; i < renumbered.size(); ++i) renumbered[i]->setNodeNumber(numbers[i]);
    wakeNodes();
    for (const auto& c : renumbered) nodesChanged(c);
}

// Caller holds m. The marked buffer goes on being filled and its data is still delivered, but it
// completes with kDiscontinuity. Later buffers are left unmarked, since their data comes after the
// break.
void SimBus::markResetGaps() {
    // The stream breaks off for the reset: the buffer being filled (the
    // oldest one submitted) gets a gap.
    for (auto& w : impl_->handles) {
        auto h = w.lock();
        if (!h) continue;
        std::lock_guard<std::mutex> hg(h->m);
        if (!h->isoRunning) continue;
        for (auto& p : h->pending) {
            if (p.code == ioctl::kIsoSubmitRead) {
                p.gap = true;
                break;
            }
        }
    }
}

int SimBus::busResetCount() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->resets;
}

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

std::vector<uint32_t> SimBus::isoReadSizes() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->isoReads;
}

uint64_t SimBus::isoReadsSubmitted() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->isoReadCount;
}

IsochAllocRes SimBus::isoAllocation() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->isoAllocation;
}

// Ids count up and are not reused, so ending a registration late cannot hit a newer one.
Status SimBus::registerDeviceChange(const Guid& interfaceClass, DeviceChangeCallback callback,
                                    int* registration) {
    if (!callback || !registration) return status::kBadArgument;
    std::lock_guard<std::mutex> g(impl_->m);
    *registration = impl_->nextRegistration++;
    impl_->registrations[*registration] = ChangeRegistration{interfaceClass, std::move(callback)};
    return status::kSuccess;
}

// Once this returns, no other thread is inside the callback, so its owner may free what the
// callback uses. The caller must not hold a lock the callback takes, or the two would wait for
// each other. Called from within a callback, it passes at once because the lock is recursive.
void SimBus::unregisterDeviceChange(int registration) {
    {
        std::lock_guard<std::mutex> g(impl_->m);
        impl_->registrations.erase(registration);
    }
    // An announcement that looked the registration up before may be calling
    // it right now; wait until it is through.
    std::lock_guard<std::recursive_mutex> a(impl_->announcing);
}

// kNoMoreItems ends an enumeration that counts the index up from 0. The handle refers to the
// camera weakly, so an open handle does not keep a detached camera alive.
Status SimBus::openByClass(const Guid& interfaceClass, int index, std::shared_ptr<BackendHandle>* handle) {
    auto node = instance(interfaceClass, index);
    if (!node) return status::kNoMoreItems;
    *handle = std::make_shared<HandleState>(shared_from_this(), node, node->interfacePath());
    return status::kSuccess;
}

// Here the index runs over all attached cameras whatever their interface class, and one out of
// range is kOpenFailed.
Status SimBus::openByLegacyIndex(int index, std::shared_ptr<BackendHandle>* handle) {
    std::shared_ptr<SimCamera> node;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        if (index < 0 || index >= int(impl_->cameras.size())) return status::kOpenFailed;
        node = impl_->cameras[size_t(index)];
    }
    *handle = std::make_shared<HandleState>(shared_from_this(), node, std::string());
    return status::kSuccess;
}

std::vector<std::string> SimBus::presentInterfaces(const Guid& interfaceClass) {
    std::vector<std::string> paths;
    std::lock_guard<std::mutex> g(impl_->m);
    for (auto& c : impl_->cameras)
        if (c->interfaceClass() == interfaceClass) paths.push_back(c->interfacePath());
    return paths;
}

// The index counts matching cameras in the order they were attached: with classes A, B, A on the
// bus, index 1 of A is the third camera. A negative index finds nothing.
std::shared_ptr<SimCamera> SimBus::instance(const Guid& interfaceClass, int index) const {
    std::lock_guard<std::mutex> g(impl_->m);
    int i = 0;
    for (auto& c : impl_->cameras) {
        if (c->interfaceClass() != interfaceClass) continue;
        if (i++ == index) return c;
    }
    return nullptr;
}

Status SimBus::nodeWrite(uint64_t address, const uint8_t* data, uint32_t length) {
    if (auto side = routed()) return side->nodeWrite(address, data, length);
    std::shared_ptr<HandleState> owner;
    return writeToHost(address, data, length, &owner, nullptr);
}

// Works in two steps: under m the data goes into the range's memory and the owning handle is
// found, then a waiting request of that handle receives a notice and the data. `landed` is set to
// the buffer of the request that completed, for nodeWriteHandled() to look for, and stays null
// when there was none.
Status SimBus::writeToHost(uint64_t address, const uint8_t* data, uint32_t length,
                           std::shared_ptr<HandleState>* ownerOut, const uint8_t** landed) {
    std::shared_ptr<HandleState>& owner = *ownerOut;
    if (landed) *landed = nullptr;
    std::vector<uint8_t> copy;
    uint32_t offset = 0;
    bool buffered = false;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        for (auto& e : impl_->ranges) {
            HostRange& r = *e.range;
            // A write must lie inside one range and is not split. In a range at 0x1000 of size
            // 0x100, 16 bytes at 0x10F0 just fit, while 16 bytes at 0x10F4 do not.
            if (address < r.start || address + length > r.start + r.size) continue;
            // A mode 1 range takes writes without having been enabled; a mode 0 range needs
            // kEnableRange first.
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
    auto take = [&] {
        std::lock_guard<std::mutex> g(owner->m);
        // True here ends the wait without a request; `found` is what tells the two outcomes apart.
        if (owner->gone) return true;
        for (auto it = owner->pending.begin(); it != owner->pending.end(); ++it) {
            if (it->code == wanted) {
                req = owner->take(it);
                found = true;
                return true;
            }
        }
        return false;
    };
    if (buffered) {
        // Checked with the bus lock held (the handle's lock nests inside
        // it), so a buffer submitted between check and wait still wakes us.
        std::unique_lock<std::mutex> g(impl_->m);
        impl_->queued.wait_for(g, std::chrono::seconds(1), take);
    } else {
        take();
    }
    // An unbuffered write succeeds with nobody waiting, because the data is already in the range's
    // memory where kReadRangeBuffer finds it. A buffered one reports kRequestTimeout, also when
    // the handle went away during the wait.
    if (!found) return buffered ? status::kRequestTimeout : status::kSuccess;
    RangeNotice notice{};
    notice.bytes = length;
    notice.offset = offset;
    uint32_t n = 0;
    // The notice comes first and the data follows, cut to the room left. notice.bytes keeps the
    // full length, so the host can notice a cut: 12 bytes into a buffer with 8 left after the
    // notice copy 8, report 12 in the notice and complete with sizeof notice + 8.
    if (req.outSize >= sizeof notice) {
        std::memcpy(req.out, &notice, sizeof notice);
        n = std::min<uint32_t>(length, req.outSize - sizeof notice);
        std::memcpy(req.out + sizeof notice, copy.data(), n);
        n += sizeof notice;
    }
    if (landed) *landed = req.out;
    owner->Land(req, status::kSuccess, n);
    return status::kSuccess;
}

namespace {

// With kNoBuffer the packet was not taken and is still the caller's to deal with; the other three
// results mean it has been used up.
enum BufferFill { kNoBuffer, kBufferFilled, kBufferCompleted, kAwaitingFrameStart };

// One packet into the oldest read buffer of `h` (its lock held): a packet
// longer than the room left is cut; `frameEnd` completes a partly filled
// buffer, which then leaves the pending list into `done`. While the handle
// waits for a frame start (it lost packets of this frame) the packet is let
// pass, the frame's last one included.
BufferFill IntoOldestRead(HandleState& h, const uint8_t* data, uint32_t length, bool frameEnd, bool gap,
                          PendingRequest& done) {
    auto it = std::find_if(h.pending.begin(), h.pending.end(),
                           [](const PendingRequest& p) { return p.code == ioctl::kIsoSubmitRead; });
    if (it == h.pending.end()) return kNoBuffer;
    // If a four-packet frame loses its second packet, the third and fourth are let pass. The
    // fourth carries frameEnd and clears the flag, so the first packet of the next frame is stored
    // again.
    if (h.isoAwaitFrameStart) {
        if (frameEnd) h.isoAwaitFrameStart = false;
        return kAwaitingFrameStart;
    }
    if (gap) it->gap = true;
    // With outSize 1000 and 900 bytes filled, a packet of 200 bytes stores 100 and completes the
    // buffer; its other 100 bytes are dropped and do not run over into the next buffer.
    const uint32_t room = it->filled < it->outSize ? it->outSize - it->filled : 0;
    const uint32_t n = std::min(length, room);
    if (n) std::memcpy(it->out + it->filled, data, n);
    it->filled += n;
    // The frame end needs filled > 0, so a closing packet without data does not hand back an empty
    // buffer.
    if (it->filled == it->outSize || (frameEnd && it->filled > 0)) {
        done = h.take(it);
        // Counted under the same lock as the removal, so while a buffer is still queued
        // isoCompleted covers just buffers that left before now, which noteIsoWait() relies on.
        ++h.isoCompleted;
        return kBufferCompleted;
    }
    return kBufferFilled;
}

} // namespace

// Sends one packet to the handle that has the channel. With `hold` it waits up to two seconds for
// a read buffer and returns kNoHandle when nobody receives; without it the packet is gone either
// way and the result is kSuccess unless cancelled. A running receiver without a buffer loses the
// packet in both cases, which counts as an overrun but still returns kSuccess.
Status SimBus::isoSend(uint32_t channel, const uint8_t* data, uint32_t length, bool frameEnd, bool gap,
                       const std::atomic<bool>* cancel, bool hold) {
    if (auto side = routed()) return side->isoSend(channel, data, length, frameEnd, gap, cancel, hold);
    std::unique_lock<std::mutex> g(impl_->m);
    std::shared_ptr<HandleState> h;
    bool have = false, heldOff = false;
    // Also true when waiting is pointless: on a cancel, without a receiver or with the stream
    // stopped. What happened is therefore read from `h` and `have` afterwards, not from the result
    // of the wait. The receiver is looked up afresh on each wake-up, as it may have changed.
    const auto ready = [&] {
        if (cancel && cancel->load()) return true;
        h = impl_->isoReceiver(channel);
        if (!h) return true;
        std::lock_guard<std::mutex> hg(h->m);
        if (!h->isoRunning) return true;
        for (auto& p : h->pending) {
            if (p.code == ioctl::kIsoSubmitRead) {
                have = true;
                break;
            }
        }
        if (!have && !heldOff && hold) {
            // Set once, so a send counts as held off one time however often it is woken.
            heldOff = true;
            ++impl_->heldOff;
        }
        return have;
    };
    if (hold) impl_->queued.wait_for(g, std::chrono::seconds(2), ready);
    else ready();
    if (cancel && cancel->load()) return status::kNoHandle;
    // A node that does not wait sends into the cycle whether anybody
    // listens or not.
    if (!h) {
        if (!hold) ++impl_->unheard;
        return hold ? status::kNoHandle : status::kSuccess;
    }
    if (!have) {
        bool running;
        {
            // Asked again under the handle's lock, since the host may have stopped the stream
            // after the check in `ready`. When the lost packet was the last of its frame, the next
            // one starts a new frame and nothing needs to be let pass.
            std::lock_guard<std::mutex> hg(h->m);
            running = h->isoRunning;
            // Lost inside a frame: its rest is no use to the next buffer.
            if (running) h->isoAwaitFrameStart = !frameEnd;
        }
        // Only a stream that is still received and found no buffer loses data.
        if (running) ++impl_->overruns;
        else if (!hold) ++impl_->unheard;
        g.unlock();
        if (running) {
            std::function<void()> gate;
            {
                std::lock_guard<std::mutex> hg(impl_->hookLock);
                gate = impl_->overrunGate;
            }
            if (gate) gate();
        }
        return running || !hold ? status::kSuccess : status::kNoHandle;
    }
    g.unlock();
    // Filled under the handle's lock into whatever buffer is the oldest now:
    // the host may have taken back the one seen above meanwhile.
    PendingRequest done;
    BufferFill fill;
    {
        std::lock_guard<std::mutex> hg(h->m);
        fill = IntoOldestRead(*h, data, length, frameEnd, gap, done);
    }
    // A gap marked at any point while the buffer was queued reaches the host here as the
    // completion status, along with the bytes that did arrive.
    if (fill == kBufferCompleted) h->Land(done, done.gap ? status::kDiscontinuity : status::kSuccess, done.filled);
    if (fill == kAwaitingFrameStart) {
        // Taken after the handle's lock has been released, because m comes first in the lock
        // order.
        std::lock_guard<std::mutex> lg(impl_->m);
        ++impl_->overruns;
    }
    return status::kSuccess;
}

// Sends `count` packets laid end to end, filling a buffer under one hold of the handle's lock
// instead of locking for each packet. frameEnd applies to the last packet, and gapPacket is the
// index of the packet that follows a gap; an index of `count` or more marks none.
Status SimBus::isoSendPackets(uint32_t channel, const uint8_t* data, uint32_t packetSize, uint32_t count,
                              bool frameEnd, uint32_t gapPacket, const std::atomic<bool>* cancel, bool hold) {
    if (auto side = routed())
        return side->isoSendPackets(channel, data, packetSize, count, frameEnd, gapPacket, cancel, hold);
    uint32_t p = 0;
    while (p < count) {
        std::shared_ptr<HandleState> h;
        {
            std::lock_guard<std::mutex> g(impl_->m);
            h = impl_->isoReceiver(channel);
        }
        PendingRequest done;
        bool complete = false;
        uint64_t passed = 0;   // let pass while waiting for a frame start
        if (h) {
            // Into the oldest read buffer, packet by packet, as isoSend
            // fills it, until it completes or none is left.
            std::lock_guard<std::mutex> hg(h->m);
            // Ten packets of 100 bytes into buffers of 400: packets 0 to 3 complete the first
            // buffer, 4 to 7 the second, and 8 and 9 go into a third, which completes at 200 bytes
            // if frameEnd is set.
            while (p < count && h->isoRunning && !(cancel && cancel->load())) {
                const BufferFill fill = IntoOldestRead(*h, data + std::size_t(p) * packetSize, packetSize,
                                                       frameEnd && p + 1 == count, p == gapPacket, done);
                if (fill == kNoBuffer) break;
                ++p;
                if (fill == kAwaitingFrameStart) {
                    ++passed;
                    continue;
                }
                if (fill == kBufferCompleted) {
                    complete = true;
                    break;
                }
            }
        }
        if (passed) {
            std::lock_guard<std::mutex> lg(impl_->m);
            impl_->overruns += passed;
        }
        if (complete) {
            // Completed with the handle's lock released, as Land() requires. The loop then looks
            // the receiver up again, because the host may have freed the channel or closed the
            // handle meanwhile.
            h->Land(done, done.gap ? status::kDiscontinuity : status::kSuccess, done.filled);
            continue;
        }
        if (p >= count) break;
        // No buffer (or no receiver, or a cancel): this packet the way that
        // waits for one and counts what is lost.
        const Status st = isoSend(channel, data + std::size_t(p) * packetSize, packetSize,
                                  frameEnd && p + 1 == count, p == gapPacket, cancel, hold);
        // The first failure ends the call with the remaining packets unsent: a cancel, or with
        // `hold` a channel nobody receives.
        if (st != status::kSuccess) return st;
        ++p;
    }
    return status::kSuccess;
}

// When three buffers have completed and the host begins to wait on the fourth, which is still
// queued, isoTaken becomes 3 and an isoDrained() call waiting for 3 can return. Nodes are woken
// after the handle's lock is released, since wakeNodes() takes m.
void SimBus::noteIsoWait(const std::shared_ptr<HandleState>& handle, const Overlapped& ov) {
    {
        std::lock_guard<std::mutex> g(handle->m);
        for (const auto& p : handle->pending) {
            if (p.ov == &ov) {
                handle->isoTaken = handle->isoCompleted;
                break;
            }
        }
    }
    wakeNodes();
}

// Waits until the host is through with the buffers that had completed when the call first looked.
// With isoCompleted 5 and isoTaken 3 it waits for isoTaken to reach 5. A cancel, a stopped stream
// or a missing receiver also returns true; false means the time ran out.
bool SimBus::isoDrained(uint32_t channel, uint32_t timeoutMs, const std::atomic<bool>* cancel) {
    if (auto side = routed()) return side->isoDrained(channel, timeoutMs, cancel);
    std::unique_lock<std::mutex> g(impl_->m);
    uint64_t target = 0;
    bool first = true;
    const bool drained = impl_->queued.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        if (cancel && cancel->load()) return true;
        auto h = impl_->isoReceiver(channel);
        if (!h) return true;
        std::lock_guard<std::mutex> hg(h->m);
        if (first) {
            // Fixed on the first look, so buffers that complete during the wait do not move the
            // goal.
            target = h->isoCompleted;
            first = false;
        }
        return !h->isoRunning || h->isoTaken >= target;
    });
    if (!drained) ++impl_->drainsRunOut;
    return drained;
}

// Takes m itself, so the caller holds neither m nor a handle's lock. Waiters test their condition
// with m held; notifying under m after the change means a waiter has either seen the change or is
// already asleep and gets woken.
void SimBus::wakeNodes() {
    if (auto side = routed()) side->wakeNodes();
    std::lock_guard<std::mutex> g(impl_->m);
    impl_->queued.notify_all();
}

// The cost falls as the speed rises: at busSpeed 4 a packet costs its bytes plus the overhead, at
// 1 four times that. An unknown speed gives 0, which kIsoAllocRes refuses. The sum is done in 64
// bits and capped, so a huge packet size cannot wrap round to a small cost.
uint32_t SimBus::IsoUnits(uint32_t packetBytes, uint32_t busSpeed) {
    if (busSpeed != 1 && busSpeed != 2 && busSpeed != 4) return 0;
    const uint64_t units = (uint64_t(packetBytes) + kPacketOverheadBytes) * 4 / busSpeed;
    return uint32_t(std::min<uint64_t>(units, 0xFFFFFFFFu));
}

uint32_t SimBus::isoUnitsInUse() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->unitsInUse();
}

// Leaves out what the channel holds already, so a stream can ask about a new size for itself. If
// it holds 1000 units, others hold 2000 and it asks for 1500, then 3500 is compared with the limit
// and not 4500.
bool SimBus::isoFits(uint32_t channel, uint32_t units) const {
    std::lock_guard<std::mutex> g(impl_->m);
    return uint64_t(impl_->unitsInUse(channel)) + units <= kIsoUnits;
}

uint64_t SimBus::isoOverruns() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->overruns;
}

uint64_t SimBus::isoHeldOff() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->heldOff;
}

uint64_t SimBus::isoUnheard() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->unheard;
}

uint64_t SimBus::isoDrainsRunOut() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->drainsRunOut;
}

// Like nodeWrite(), but returns after the host has queued the buffer that took the data once more,
// or after two seconds at the latest.
Status SimBus::nodeWriteHandled(uint64_t address, const uint8_t* data, uint32_t length,
                                const std::atomic<bool>* cancel) {
    if (auto side = routed()) return side->nodeWriteHandled(address, data, length, cancel);
    std::shared_ptr<HandleState> owner;
    const uint8_t* landed = nullptr;
    Status st = writeToHost(address, data, length, &owner, &landed);
    // Without a buffer the data went into the range's memory alone, and there is nothing to wait
    // for.
    if (st != status::kSuccess || !landed) return st;
    // Handled once that buffer is queued again. As in nodeWrite: checked
    // under the bus lock, or a buffer put back between check and wait would
    // go unnoticed for the whole limit.
    auto putBack = [&] {
        std::lock_guard<std::mutex> g(owner->m);
        if (owner->gone) return true;
        // Compared by address alone: the buffer belongs to the host again and is not read here.
        for (auto& p : owner->pending)
            if (p.code == ioctl::kBufferedReception && p.out == landed) return true;
        return false;
    };
    std::unique_lock<std::mutex> g(impl_->m);
    // The result of the wait is dropped on purpose of the return value: the write itself has
    // succeeded, so a timeout, a cancel or a closed handle does not change its status.
    impl_->queued.wait_for(g, std::chrono::seconds(2), [&] { return (cancel && cancel->load()) || putBack(); });
    return st;
}

// A read needs both the access right and an enabled range, whatever its mode, unlike writes into a
// mode 1 range. The copy is made under m, which guards the range's memory.
Status SimBus::nodeRead(uint64_t address, uint8_t* data, uint32_t length) {
    if (auto side = routed()) return side->nodeRead(address, data, length);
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

// Marks the handle gone and takes its range out, cancels what is queued, and then removes its
// traces from the bus, without holding both locks at once. A second close finds no range and an
// empty list entry, so it does no harm.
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

// The handle must be owned by a shared_ptr, as the two open methods make it. The reference passed
// on keeps it alive for the whole request.
Status HandleState::submit(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                           uint32_t outSize) {
    return bus->request(std::static_pointer_cast<HandleState>(shared_from_this()), ov, code, in, inSize, out,
                        outSize);
}

void HandleState::cancel(Overlapped& ov) { requests.cancel(ov); }

void HandleState::close() { bus->closeHandle(std::static_pointer_cast<HandleState>(shared_from_this())); }

// Waits on other kinds of request say nothing about the stream and are ignored.
void HandleState::beginWait(Overlapped& ov) {
    if (CodeOf(ov) == ioctl::kIsoSubmitRead)
        bus->noteIsoWait(std::static_pointer_cast<HandleState>(shared_from_this()), ov);
}

// Lists the handle, checks that its camera is attached, and then carries out the request. The
// result is either kPending, with `ov` queued and `out` in use until it completes, or a final
// status with which `ov` has already been completed. A path that does not queue must go through
// `done`, or whoever waits on `ov` would not be released.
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
            if (accepted()) {
                h->queue(ov, code, static_cast<uint8_t*>(out), outSize);
                queued = true;
            }
        }
        if (!queued) return done(status::kBadArgument, 0);
        // Called after the handle's lock is released, because it takes m. A sender held in
        // isoSend() or writeToHost() then finds the new buffer.
        wakeNodes();
        return status::kPending;
    };
    // A strong reference for the rest of the request, so a detach on another thread cannot destroy
    // the camera while it is in use.
    std::shared_ptr<SimCamera> node = h->node.lock();
    uint32_t splitTimeout = 0;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        impl_->track(h);
        splitTimeout = impl_->splitTimeoutMs;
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
            std::lock_guard<std::mutex> g(impl_->m);
            fails = impl_->resetFails;
        }
        // A reset set to fail ends here, leaving the reset count, node numbers and streams as they
        // were.
        if (fails) return done(status::kRequestTimeout, 0);
        busReset();
        return done(status::kSuccess, 0);
    }
    case ioctl::kDeviceInfo: {
        if (!out || outSize < 56) return done(status::kBadArgument, 0);
        auto* b = static_cast<uint8_t*>(out);
        std::memset(b, 0, 56);
        uint64_t id = node->uniqueId();
        // The id goes out as big-endian quadlets, upper half first. kLocalHostInfo below gives its
        // id as two words in host order, lower half first.
        WriteBigEndian(b + 12, uint32_t(id >> 32));
        WriteBigEndian(b + 16, uint32_t(id));
        return done(status::kSuccess, 56);
    }
    case ioctl::kNodeId: {
        if (inSize < 8 || !out || outSize < 8) return done(status::kBadArgument, 0);
        std::memset(out, 0, 8);
        uint32_t which = Word(in, inSize, 1);
        // Node 5 gives 0xFFC5. Numbers go on counting with each attach and reset, but just six
        // bits fit, so node 65 shows up as 0xFFC1.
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
        // No lock is held during the delay, so other handles and the node threads carry on.
        if (node->silent() && splitTimeout) pfbase::Delay(splitTimeout);
        auto* data = static_cast<uint8_t*>(out);
        // For a write, `out` is where the data comes from, as the request header takes up `in`.
        // The camera is called without the bus lock.
        Status st = code == ioctl::kAsyncWrite ? node->asyncWrite(r.offsetLo, data, outSize)
                                               : node->asyncRead(r.offsetLo, data, outSize);
        return done(st, st == status::kSuccess ? outSize : 0);
    }
    case ioctl::kAllocRange: {
        if (inSize < sizeof(RangeRequest)) return done(status::kBadArgument, 0);
        RangeRequest r;
        std::memcpy(&r, in, sizeof r);
        // Mode 1 must come with the longer BufferedRangeRequest, though just the leading
        // RangeRequest is read from it.
        if (r.size == 0 || r.mode > 1 || (r.mode == 1 && inSize < sizeof(BufferedRangeRequest)))
            return done(status::kBadArgument, 0);
        auto range = std::make_shared<HostRange>();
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
            // Checked and inserted under one hold of m, so two handles cannot both register
            // overlapping ranges.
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
            // Swapped out, so freeing a second time finds nothing and gets kBadArgument.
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
            // The handle's lock guards the pointer and m guards the range's contents, so the
            // pointer is copied under the one and used under the other.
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
        uint32_t offset = Word(in, inSize, 0);
        if (!r || inSize < 4 || (!out && outSize)) return done(status::kBadArgument, 0);
        Status st = status::kSuccess;
        {
            std::lock_guard<std::mutex> g(impl_->m);
            // Written as a subtraction because offset + outSize could wrap in 32 bits; the first
            // test keeps the subtraction from wrapping. With size 0x100 and offset 0xF0, 0x10
            // bytes are left and a request for 0x20 is refused.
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
        // The kind of request has to match the range's mode, because writeToHost() looks for just
        // the one kind that belongs to the mode and a request of the other would stay queued.
        return queueIf([&] {
            return h->range && out && outSize >= sizeof(RangeNotice) &&
                   (code == ioctl::kBufferedReception) == (h->range->mode == 1);
        });
    case ioctl::kCancelAll:
        h->failAll(status::kCancelled);
        return done(status::kSuccess, 0);
    case ioctl::kIsoAllocRes: {
        if (inSize < sizeof(IsochAllocRes)) return done(status::kBadArgument, 0);
        IsochAllocRes r;
        std::memcpy(&r, in, sizeof r);
        Status st = status::kSuccess;
        const uint32_t units = IsoUnits(r.expMaxBytesPerFrame, r.busSpeed);
        {
            // Held from the checks to the grant, so two handles cannot both get one channel or the
            // last of the bandwidth.
            std::lock_guard<std::mutex> g(impl_->m);
            if (r.usedChannel > 63 || units == 0 || impl_->isoReceiver(r.usedChannel)) {
                st = status::kBadArgument;
            } else if (uint64_t(impl_->unitsInUse()) + units > kIsoUnits) {
                st = status::kNoBandwidth;
            } else {
                // Locked after isoReceiver() and unitsInUse() have returned: both lock each handle
                // in turn, this one included.
                std::lock_guard<std::mutex> hg(h->m);
                if (h->isoAllocated) {
                    st = status::kBadArgument;
                } else {
                    h->isoAllocated = true;
                    h->isoChannel = r.usedChannel;
                    h->isoUnits = units;
                    impl_->isoAllocation = r;
                }
            }
        }
        return done(st, 0);
    }
    case ioctl::kIsoFreeRes: {
        bool was;
        {
            std::lock_guard<std::mutex> g(h->m);
            // An allocation that a bus reset has already taken from a paced node is no longer
            // held, so freeing it gets kBadArgument.
            was = h->isoAllocated;
            h->isoAllocated = false;
            h->isoRunning = false;
            h->isoUnits = 0;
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
            // A fresh start stores the first packet that comes, without waiting for the end of a
            // frame cut short in an earlier run.
            if (allocated) h->isoAwaitFrameStart = false;
        }
        if (!allocated) return done(status::kBadArgument, 0);
        // Lets a send held on a stopped stream return, and isoDrained() as well.
        wakeNodes();
        return done(status::kSuccess, 0);
    }
    case ioctl::kIsoSubmitRead: {
        std::function<void()> gate;
        {
            std::lock_guard<std::mutex> hg(impl_->hookLock);
            gate = impl_->submitGate;
        }
        if (gate) gate();
        const Status st = queueIf([&] { return h->isoAllocated && out && outSize && inSize >= 20; });
        // Just accepted reads are logged. The size log stops at kIsoReadLog entries while the
        // count goes on. The buffer may already have completed on another thread by now.
        if (st == status::kPending) {
            std::lock_guard<std::mutex> g(impl_->m);
            if (impl_->isoReads.size() < kIsoReadLog) impl_->isoReads.push_back(outSize);
            ++impl_->isoReadCount;
        }
        return st;
    }
    default:
        return done(status::kBadArgument, 0);
    }
}

} // namespace fw1394
