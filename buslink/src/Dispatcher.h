#pragma once
// The one object every BusL_ export forwards to: it owns the admin slots,
// routes each camera to the admin that serves it, keeps the general callback
// list, reads the transport's registry settings, switches the processor power
// state around the first and last connection and answers the version query.
#include "DevAdmin.h"
#include "PowerPolicy.h"
#include "base/Sync.h"
#include "base/SystemInfo.h"

#include <list>

namespace buslink {

class Notification;

class BusLinkDispatcher {
public:
    static constexpr int kAdminSlots = 3;

    BusLinkDispatcher();
    ~BusLinkDispatcher();
    BusLinkDispatcher(const BusLinkDispatcher&) = delete;
    BusLinkDispatcher& operator=(const BusLinkDispatcher&) = delete;

    BusLResult init(GenCB cb, uintptr_t user);
    BusLResult exit();
    BusLResult getVersion(int32_t type, VersionRecord* out) const;
    BusLResult unregister(GenCB cb, uintptr_t user);
    BusLResult findCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber, uint64_t* list);
    BusLResult canHandle(uint32_t lo, uint32_t hi);
    BusLResult connect(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser, int loader);
    BusLResult disconnect(uint32_t lo, uint32_t hi);
    BusLResult internConfig(uint32_t lo, uint32_t hi, int32_t* pValue, uint32_t type);

    // Routing rule 1: the admin that holds the camera, or null.
    DevAdmin* holder(uint32_t lo, uint32_t hi);

    // Calls every registered GenCB. The list is copied under its lock and the
    // callbacks run outside it, so a callback may call back into the API;
    // the round holds the call lock, so an unregistration made elsewhere
    // returns only once no call of it is under way.
    void notifyAll(int32_t code, uint32_t lo, uint32_t hi);
    // Tells every admin that the bus's nodes changed for the camera `id`,
    // or for all of them when `named` is false.
    void nodesChanged(bool named, uint64_t id);
    uint32_t reportBits() const;
    // The system's version, taken when the library was loaded.
    pfbase::OsVersion osVersion() const { return os_; }

private:
    struct GenCbNode {
        GenCB cb;
        uintptr_t user;
    };

    void createAdmins();
    void readVersion();
    DevAdmin* admin(int slot) const;
    int connectedCount();
    void powerAfterConnect();
    void powerAfterDisconnect();

    // Declared first: taken before, and released after, everything else.
    const pfbase::OsVersion os_;
    PowerPolicy power_;
    // Held around each power decision and switch, so the count a decision
    // reads and the switch it makes are not overtaken by another thread's.
    pfbase::CriticalSection powerLock_;
    bool c3Disabled_ = false;   // switched off and not restored since; guarded by powerLock_

    mutable pfbase::CriticalSection listLock_;   // guards genCbs_
    pfbase::CriticalSection callLock_;           // held while GenCBs are called
    std::list<GenCbNode> genCbs_;
    mutable pfbase::CriticalSection lock_;       // guards the fields below
    uint32_t reportBits_ = 0;
    bool reportsRead_ = false;
    uint32_t transferMode_ = 0;
    DevAdmin* admins_[kAdminSlots] = {};
    VersionRecord version_{};
    BusLResult versionStatus_ = BUSL_ERR_VERSION_UNREADABLE;
    Notification* notification_;
};

BusLinkDispatcher& Dispatcher();

} // namespace buslink
