#include "Dispatcher.h"

#include "Notification.h"
#include "SecndAdmin.h"
#include "Trace.h"
#include "UsbLinkAdmin.h"
#include "registry/Registry.h"

#include <cstring>
#include <vector>

namespace buslink {

namespace {

const char kRegistryKey[] = "Software\\Dravenik_QRN\\BusLink";
constexpr uint32_t kTypeBusReset = 0x42525354;   // "BRST"
constexpr uint32_t kTypeHres = 0x48524553;       // "HRES"
constexpr uint32_t kTypeHerr = 0x48455252;       // "HERR"

// Built when the library is loaded, destroyed when it is unloaded; the 1394
// admin, created later on first use, is destroyed before it.
BusLinkDispatcher g_dispatcher;

} // namespace

BusLinkDispatcher& Dispatcher() { return g_dispatcher; }

BusLinkDispatcher::BusLinkDispatcher()
    : os_(pfbase::GetOsVersion()), power_(os_), notification_(new Notification(*this)) {
    readVersion();
}

// A caller that unloads without BusL_Exit, or whose cameras the exit could
// not all disconnect, still gets the power state back: the admins are gone
// by now and their cameras with them.
BusLinkDispatcher::~BusLinkDispatcher() {
    delete notification_;
    notification_ = nullptr;
    pfbase::CriticalSection::Guard g(powerLock_);
    if (c3Disabled_) power_.EnableC3(reportBits());
}

DevAdmin* BusLinkDispatcher::admin(int slot) const {
    pfbase::CriticalSection::Guard g(lock_);
    return admins_[slot];
}

uint32_t BusLinkDispatcher::reportBits() const {
    pfbase::CriticalSection::Guard g(lock_);
    return reportBits_;
}

// The USB admin takes its slot only where UsbLink could be loaded; its load
// is tried once per library lifetime, outside our lock, since loading runs
// UsbLink's own start-up code.
void BusLinkDispatcher::createAdmins() {
    if (admin(0)) return;
    UsbLinkAdmin& usb = TheUsbLinkAdmin();
    const bool usable = usb.request();
    pfbase::CriticalSection::Guard g(lock_);
    if (admins_[0]) return;
    admins_[0] = &The1394Admin();
    if (usable) admins_[1] = &usb;
}

DevAdmin* BusLinkDispatcher::holder(uint32_t lo, uint32_t hi) {
    for (int i = 0; i < kAdminSlots; ++i) {
        DevAdmin* a = admin(i);
        if (a && a->FindDevice(lo, hi) == a) return a;
    }
    return nullptr;
}

BusLResult BusLinkDispatcher::init(GenCB cb, uintptr_t user) {
    bool hadAdmin = admin(0) != nullptr;
    createAdmins();
    BusLResult result = BUSL_OK;
    if (cb) {
        notification_->start();
        if (DevAdmin* usb = admin(1)) usb->SetCallback(cb, user);
        pfbase::CriticalSection::Guard g(listLock_);
        bool known = false;
        for (const auto& n : genCbs_)
            if (n.cb == cb && n.user == user) known = true;
        if (!known) genCbs_.push_back(GenCbNode{cb, user});
    } else {
        result = hadAdmin || admin(0) ? BUSL_OK : BUSL_ERR_FAILED;
    }

    bool readReports = false;
    {
        pfbase::CriticalSection::Guard g(lock_);
        readReports = !reportsRead_;
        reportsRead_ = true;
    }
    uint32_t bits = 0;
    if (readReports && pfreg::QueryDword(pfreg::Root::CurrentUser, kRegistryKey, "REPORTS", &bits)) {
        {
            pfbase::CriticalSection::Guard g(lock_);
            reportBits_ = bits;
        }
        Trace(bits, kReportGeneral, "reportbits=%8.8X\n", bits);
        for (int i = 0; i < 2; ++i)
            if (DevAdmin* a = admin(i)) a->SetReportBits(bits);
        if (cb)
            Trace(bits, kReportGeneral, "Devicenotification-Thread running, ThreadID=0x%8.8X\n",
                  uint32_t(notification_->threadId()));
    }
    uint32_t mode = 0;
    if (pfreg::QueryDword(pfreg::Root::CurrentUser, kRegistryKey, "XFERMODE", &mode)) {
        {
            pfbase::CriticalSection::Guard g(lock_);
            transferMode_ = mode;
        }
        for (int i = 0; i < 2; ++i)
            if (DevAdmin* a = admin(i)) a->SetTransferMode(mode);
    }
    return result;
}

BusLResult BusLinkDispatcher::exit() {
    {
        pfbase::CriticalSection::Guard g(listLock_);
        genCbs_.clear();
    }
    notification_->stop();
    DevAdmin* a1394;
    DevAdmin* usb;
    {
        pfbase::CriticalSection::Guard g(lock_);
        a1394 = admins_[0];
        usb = admins_[1];
        admins_[0] = admins_[1] = nullptr;
    }
    if (a1394) a1394->Shutdown();
    if (usb) usb->Shutdown();
    // Shutting down disconnected every camera without the disconnect rule;
    // when none is left connected, the power state goes back as it would
    // after the last disconnect. UsbLink has finalised its devices and is
    // not asked again after its exit.
    pfbase::CriticalSection::Guard g(powerLock_);
    const int left = a1394 ? a1394->GetConnectedCount() : 0;
    if (c3Disabled_ && left == 0) {
        power_.EnableC3(reportBits());
        c3Disabled_ = false;
    }
    return BUSL_OK;
}

BusLResult BusLinkDispatcher::getVersion(int32_t type, VersionRecord* out) const {
    if (type == 1) return BUSL_ERR_NOT_AVAILABLE;
    if (type != 0 || !out) return BUSL_ERR_BAD_PARAMETER;
    pfbase::CriticalSection::Guard g(lock_);
    *out = version_;
    return versionStatus_;
}

BusLResult BusLinkDispatcher::unregister(GenCB cb, uintptr_t user) {
    {
        pfbase::CriticalSection::Guard g(listLock_);
        auto it = genCbs_.begin();
        while (it != genCbs_.end() && !(it->cb == cb && it->user == user)) ++it;
        if (it == genCbs_.end()) return BUSL_ERR_FAILED;
        genCbs_.erase(it);
    }
    // A round that copied the list before may be calling this pair right
    // now; its caller may free the user value once we return. From inside a
    // callback the lock is our own and this does not wait.
    pfbase::CriticalSection::Guard wait(callLock_);
    return BUSL_OK;
}

void BusLinkDispatcher::notifyAll(int32_t code, uint32_t lo, uint32_t hi) {
    pfbase::CriticalSection::Guard calling(callLock_);
    std::vector<GenCbNode> copy;
    {
        pfbase::CriticalSection::Guard g(listLock_);
        copy.assign(genCbs_.begin(), genCbs_.end());
    }
    for (const auto& n : copy) n.cb(code, n.user, 0, 0, lo, hi);
}

void BusLinkDispatcher::nodesChanged(bool named, uint64_t id) {
    for (int i = 0; i < kAdminSlots; ++i)
        if (DevAdmin* a = admin(i)) a->NodesChanged(named, id);
}

BusLResult BusLinkDispatcher::findCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber, uint64_t* list) {
    if (!pNumber || !list) return BUSL_ERR_BAD_PARAMETER;
    const int32_t capacity = *pNumber;
    if (capacity < 0) return BUSL_ERR_BAD_PARAMETER;
    const std::vector<uint64_t> before(list, list + capacity);
    const uint64_t pattern = capacity > 0 ? list[0] : 0;
    *pNumber = 0;
    createAdmins();
    BusLResult result = BUSL_ERR_FAILED;
    int found = 0;
    for (int slot = 0; slot < kAdminSlots; ++slot) {
        DevAdmin* a = admin(slot);
        int32_t remaining = capacity - found;
        BusLResult r = BUSL_ERR_FAILED;
        if (a) r = a->FindCameras(maskLo, maskHi, &remaining, list + found);
        if (r != BUSL_OK) {
            if (found < capacity) list[found] = before[found];
            continue;
        }
        result = BUSL_OK;
        int got = remaining < 0 ? 0 : remaining;
        found += got;
        if (found >= capacity) break;
        list[found] = pattern;
    }
    if (found < capacity && result == BUSL_OK) list[found] = before[found];
    // Merge: drop repeated ids and zero ids. The count covers only the ids
    // that are left, so no caller takes a zero id for a camera.
    int kept = 0;
    for (int i = 0; i < found; ++i) {
        bool drop = list[i] == 0;
        for (int k = 0; k < kept && !drop; ++k) drop = list[k] == list[i];
        if (!drop) list[kept++] = list[i];
    }
    for (int i = kept; i < found; ++i) list[i] = 0;
    *pNumber = kept;
    return result;
}

BusLResult BusLinkDispatcher::canHandle(uint32_t lo, uint32_t hi) {
    for (int i = 0; i < kAdminSlots; ++i) {
        DevAdmin* a = admin(i);
        if (a && a->CanHandle(lo, hi, nullptr) == 1) return BUSL_OK;
    }
    return BUSL_ERR_FAILED;
}

int BusLinkDispatcher::connectedCount() {
    int n = 0;
    for (int i = 0; i < 2; ++i)
        if (DevAdmin* a = admin(i)) n += a->GetConnectedCount();
    return n;
}

// Whatever the connect gave: the check looks only at the number of cameras.
// The state is saved and switched once per connected period: a later check
// that still sees cameras (a failed or repeated connect beside a connected
// camera) would otherwise save our own setting as the one to restore.
void BusLinkDispatcher::powerAfterConnect() {
    pfbase::CriticalSection::Guard g(powerLock_);
    if (c3Disabled_ || connectedCount() < 1) return;
    power_.DisableC3(reportBits());
    c3Disabled_ = true;
}

void BusLinkDispatcher::powerAfterDisconnect() {
    pfbase::CriticalSection::Guard g(powerLock_);
    if (connectedCount() != 0) return;
    power_.EnableC3(reportBits());
    c3Disabled_ = false;
}

BusLResult BusLinkDispatcher::connect(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser, int loader) {
    BusLResult result = BUSL_ERR_NOT_HELD;
    for (int i = 0; i < kAdminSlots; ++i) {
        DevAdmin* a = admin(i);
        fw1394::Guid guid{};
        if (a && a->CanHandle(lo, hi, &guid) == 1) {
            result = a->ConnectCamera(lo, hi, msgCb, msgUser, loader, &guid);
            break;
        }
    }
    powerAfterConnect();
    return result;
}

BusLResult BusLinkDispatcher::disconnect(uint32_t lo, uint32_t hi) {
    DevAdmin* a = holder(lo, hi);
    if (!a) return BUSL_ERR_NOT_HELD;
    const BusLResult result = a->DisconnectCamera(lo, hi);
    powerAfterDisconnect();
    return result;
}

BusLResult BusLinkDispatcher::internConfig(uint32_t lo, uint32_t hi, int32_t* pValue, uint32_t type) {
    if (type == kTypeBusReset) {
        for (int i = 0; i < kAdminSlots; ++i) {
            DevAdmin* a = admin(i);
            if (a && a->CanHandle(lo, hi, nullptr) == 1)
                return a->InternConfig(lo, hi, reinterpret_cast<uintptr_t>(pValue), type);
        }
        return BUSL_ERR_NOT_HELD;
    }
    DevAdmin* a = holder(lo, hi);
    if (!a) return BUSL_ERR_NOT_HELD;
    if (type == kTypeHres || type == kTypeHerr) {
        if (a != admin(1)) return BUSL_ERR_NOT_HELD;
        int32_t local = 0;
        BusLResult r = a->InternConfig(lo, hi, reinterpret_cast<uintptr_t>(&local), type);
        if (pValue) *pValue = local;
        return r;
    }
    return a->InternConfig(lo, hi, reinterpret_cast<uintptr_t>(pValue), type);
}

} // namespace buslink
