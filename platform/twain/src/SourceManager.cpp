#include "SourceManager.h"

#include "twain/AddressMemory.h"

#include "base/DebugOutput.h"
#include "base/Path.h"
#include "base/Text.h"

#include <utility>

namespace twaindsm {
namespace {

// The memory functions this manager hands out: a handle is the block's
// address, as the TWAIN Working Group's manager's are on Linux.
TW_HANDLE MemAllocate(TW_UINT32 bytes) { return twainmem::Allocate(bytes); }
void MemFree(TW_HANDLE handle) { twainmem::Free(handle); }
TW_MEMREF MemLock(TW_HANDLE handle) { return twainmem::Lock(handle); }
void MemUnlock(TW_HANDLE handle) { twainmem::Unlock(handle); }

TW_ENTRYPOINT OwnEntryPoints() {
    TW_ENTRYPOINT entry{};
    entry.Size = sizeof entry;
    entry.DSM_Entry = &DSM_Entry;
    entry.DSM_MemAllocate = &MemAllocate;
    entry.DSM_MemFree = &MemFree;
    entry.DSM_MemLock = &MemLock;
    entry.DSM_MemUnlock = &MemUnlock;
    return entry;
}

// Applications of TWAIN 2.3 and later may not call a source from inside
// their callback, as the TWAIN Working Group's manager enforces.
bool KeepsCallbackRule(const TW_IDENTITY& app) { return app.ProtocolMajor * 10 + app.ProtocolMinor > 22; }

bool IsNotification(TW_UINT16 msg) {
    return msg == MSG_XFERREADY || msg == MSG_CLOSEDSREQ || msg == MSG_CLOSEDSOK || msg == MSG_DEVICEEVENT;
}

std::string OwnFolder() {
    std::string path;
    if (!pfbase::ModulePathOf(reinterpret_cast<const void*>(&DSM_Entry), &path)) return ".";
    std::string dir = pfbase::DirName(path);
    return dir.empty() ? "." : dir;
}

} // namespace

SourceManager& SourceManager::Instance() {
    static SourceManager manager;
    return manager;
}

SourceManager::~SourceManager() {
    // Reached only when the manager itself is unloaded or the process ends,
    // inside the loader's shutdown: sources still open stay loaded rather
    // than being unloaded from there.
    for (auto& app : apps_)
        for (auto& conn : app.second->connections) conn.second->library->abandon();
}

void SourceManager::setSourceFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(m_);
    folder_ = folder;
}

SourceManager::Application* SourceManager::findLocked(TW_UINT32 appId) {
    auto it = apps_.find(appId);
    return it == apps_.end() ? nullptr : it->second.get();
}

TW_UINT16 SourceManager::failLocked(TW_UINT32 appId, TW_UINT16 cc) {
    if (Application* app = findLocked(appId))
        app->condition = cc;
    else
        looseCondition_ = cc;
    return TWRC_FAILURE;
}

TW_UINT16 SourceManager::fail(const TW_IDENTITY* origin, TW_UINT16 cc) noexcept {
    try {
        std::lock_guard<std::mutex> lock(m_);
        return failLocked(origin ? origin->Id : 0, cc);
    } catch (...) {
        return TWRC_FAILURE;
    }
}

TW_UINT16 SourceManager::entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF data) {
    if (!origin) return fail(nullptr, TWCC_BADVALUE);
    if (dg == DG_CONTROL && dat == DAT_NULL) return notify(*origin, dest, msg);
    // The manager's own, whatever the destination says.
    if (dg == DG_CONTROL && dat == DAT_ENTRYPOINT) return entryPoint(origin->Id, msg, static_cast<TW_ENTRYPOINT*>(data));
    if (dg == DG_CONTROL && (dat == DAT_CALLBACK || dat == DAT_CALLBACK2))
        return registerCallback(*origin, dest, dat, msg, data);
    // Opening and closing a source is the manager's business even when the
    // application names the source as destination: the source must never
    // be closed behind the manager's back.
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && (msg == MSG_OPENDS || msg == MSG_CLOSEDS))
        return ownTriplet(origin, dg, dat, msg, data ? data : dest);
    if (!dest) return ownTriplet(origin, dg, dat, msg, data);
    return route(*origin, *dest, dg, dat, msg, data);
}

TW_UINT16 SourceManager::ownTriplet(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                    TW_MEMREF data) {
    const TW_UINT32 appId = origin->Id;
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET)
        return status(appId, static_cast<TW_STATUS*>(data));
    {
        // Every other triplet starts from a clean condition code.
        std::lock_guard<std::mutex> lock(m_);
        if (Application* app = findLocked(appId))
            app->condition = TWCC_SUCCESS;
        else
            looseCondition_ = TWCC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_PARENT) {
        if (msg == MSG_OPENDSM) return openManager(origin, data);
        if (msg == MSG_CLOSEDSM) return closeManager(appId);
    } else if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        auto* identity = static_cast<TW_IDENTITY*>(data);
        switch (msg) {
        case MSG_GETFIRST: return getFirst(appId, identity);
        case MSG_GETNEXT: return getNext(appId, identity);
        case MSG_GETDEFAULT: return getDefault(appId, identity);
        case MSG_OPENDS: return openSource(appId, identity);
        case MSG_CLOSEDS: return closeSource(appId, identity);
        default: break;
        }
    }
    return fail(origin, TWCC_BADPROTOCOL);
}

TW_UINT16 SourceManager::status(TW_UINT32 appId, TW_STATUS* out) {
    std::lock_guard<std::mutex> lock(m_);
    if (!out) return failLocked(appId, TWCC_BADVALUE);
    TW_UINT16* condition = &looseCondition_;
    if (Application* app = findLocked(appId)) condition = &app->condition;
    out->ConditionCode = *condition;
    out->Data = 0;
    *condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::openManager(pTW_IDENTITY origin, TW_MEMREF data) {
    pfbase::WindowHandle parent = data ? *static_cast<pfbase::WindowHandle*>(data) : nullptr;
    auto app = std::make_unique<Application>();
    app->identity = *origin;
    app->parent = parent;
    std::lock_guard<std::mutex> lock(m_);
    if (findLocked(origin->Id)) return failLocked(origin->Id, TWCC_SEQERROR);
    const TW_UINT32 id = nextId_++;
    app->identity.Id = id;
    // A TWAIN 2 manager says so in the application's identity.
    app->identity.SupportedGroups |= DF_DSM2;
    apps_.emplace(id, std::move(app));
    origin->Id = id;
    origin->SupportedGroups |= DF_DSM2;
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::closeManager(TW_UINT32 appId) {
    std::lock_guard<std::mutex> lock(m_);
    Application* app = findLocked(appId);
    if (!app || !app->connections.empty()) return failLocked(appId, TWCC_SEQERROR);
    apps_.erase(appId);
    return TWRC_SUCCESS;
}

bool SourceManager::folderFor(TW_UINT32 appId, std::string* folder, TW_IDENTITY* app) {
    {
        std::lock_guard<std::mutex> lock(m_);
        Application* found = findLocked(appId);
        if (!found) {
            failLocked(appId, TWCC_SEQERROR);
            return false;
        }
        *folder = folder_;
        *app = found->identity;
    }
    // Asking the loader for our own path waits for its lock, which a
    // library being loaded may hold while it calls us: not under ours.
    if (folder->empty()) *folder = OwnFolder();
    return true;
}

TW_UINT16 SourceManager::entryPoint(TW_UINT32 appId, TW_UINT16 msg, TW_ENTRYPOINT* out) {
    std::lock_guard<std::mutex> lock(m_);
    Application* app = findLocked(appId);
    if (!app) return failLocked(appId, TWCC_SEQERROR);
    if (msg != MSG_GET) return failLocked(appId, TWCC_BADPROTOCOL);
    if (!out || out->Size == 0) return failLocked(appId, TWCC_BADVALUE);
    // Only a TWAIN 2 application asks, with the record's size filled in.
    if (!(app->identity.SupportedGroups & DF_APP2)) return failLocked(appId, TWCC_BADPROTOCOL);
    if (out->Size != sizeof(TW_ENTRYPOINT)) return failLocked(appId, TWCC_BADVALUE);
    *out = OwnEntryPoints();
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::registerCallback(const TW_IDENTITY& origin, const TW_IDENTITY* dest, TW_UINT16 dat,
                                          TW_UINT16 msg, TW_MEMREF data) {
    std::lock_guard<std::mutex> lock(m_);
    if (msg != MSG_REGISTER_CALLBACK) return failLocked(origin.Id, TWCC_BADPROTOCOL);
    Application* app = findLocked(origin.Id);
    if (!app || !dest) return failLocked(origin.Id, TWCC_BADPROTOCOL);
    auto it = app->connections.find(dest->Id);
    if (it == app->connections.end()) return failLocked(origin.Id, TWCC_BADPROTOCOL);
    if (!data) return failLocked(origin.Id, TWCC_BADVALUE);
    Connection& conn = *it->second;
    if (dat == DAT_CALLBACK) {
        const auto* callback = static_cast<const TW_CALLBACK*>(data);
        conn.callback = reinterpret_cast<DSMENTRYPROC>(callback->CallBackProc);
        conn.refCon = callback->RefCon;
    } else {
        const auto* callback = static_cast<const TW_CALLBACK2*>(data);
        conn.callback = reinterpret_cast<DSMENTRYPROC>(callback->CallBackProc);
        conn.refCon = callback->RefCon;
    }
    // From now on the callback hears every notification; none waits.
    conn.notifications.clear();
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::getFirst(TW_UINT32 appId, TW_IDENTITY* out) {
    std::string folder;
    TW_IDENTITY appIdentity{};
    if (!folderFor(appId, &folder, &appIdentity)) return TWRC_FAILURE;
    if (!out) return failId(appId, TWCC_BADVALUE);
    // Listing loads every library: never under the lock.
    std::vector<SourceEntry> sources = ListSources(folder, appIdentity);
    {
        std::lock_guard<std::mutex> lock(m_);
        Application* app = findLocked(appId);
        if (!app) return failLocked(appId, TWCC_SEQERROR);
        app->listed = std::move(sources);
        app->listing = true;
        app->nextListed = 0;
    }
    return getNext(appId, out);
}

TW_UINT16 SourceManager::getNext(TW_UINT32 appId, TW_IDENTITY* out) {
    std::lock_guard<std::mutex> lock(m_);
    Application* app = findLocked(appId);
    if (!app || !app->listing) return failLocked(appId, TWCC_SEQERROR);
    if (!out) return failLocked(appId, TWCC_BADVALUE);
    if (app->nextListed >= app->listed.size()) return TWRC_ENDOFLIST;
    *out = app->listed[app->nextListed++].identity;
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::getDefault(TW_UINT32 appId, TW_IDENTITY* out) {
    std::string folder;
    TW_IDENTITY appIdentity{};
    if (!folderFor(appId, &folder, &appIdentity)) return TWRC_FAILURE;
    if (!out) return failId(appId, TWCC_BADVALUE);
    // The default source is the first one found.
    bool found = false;
    ScanSources(folder, appIdentity, [out, &found](const SourceEntry& s) {
        *out = s.identity;
        found = true;
        return true;
    });
    return found ? TWRC_SUCCESS : failId(appId, TWCC_NODS);
}

TW_UINT16 SourceManager::openSource(TW_UINT32 appId, TW_IDENTITY* wanted) {
    std::string folder;
    TW_IDENTITY scanner{};
    if (!folderFor(appId, &folder, &scanner)) return TWRC_FAILURE;
    if (!wanted) return failId(appId, TWCC_BADVALUE);
    // The first source of that product name, or the first of all for an
    // empty one (the default), stays loaded from the scan on.
    const std::string name = pfbase::Utf8FromField(wanted->ProductName, sizeof wanted->ProductName);
    TW_IDENTITY sourceIdentity{};
    std::shared_ptr<SourceLibrary> library = ScanSources(folder, scanner, [&name, &sourceIdentity](const SourceEntry& s) {
        if (!name.empty() && pfbase::Utf8FromField(s.identity.ProductName, sizeof s.identity.ProductName) != name)
            return false;
        sourceIdentity = s.identity;
        return true;
    });
    if (!library) return failId(appId, TWCC_NODS);

    auto conn = std::make_shared<Connection>();
    conn->sourceIdentity = sourceIdentity;
    conn->library = library;
    TW_IDENTITY appIdentity;
    {
        std::lock_guard<std::mutex> lock(m_);
        Application* app = findLocked(appId);
        if (!app) return failLocked(appId, TWCC_SEQERROR);
        for (const auto& open : app->connections) {
            if (open.second->library->handle() == library->handle()) return failLocked(appId, TWCC_SEQERROR);
        }
        conn->sourceIdentity.Id = nextId_++;
        // Entered before the source hears of it, so a notification it sends
        // while opening already finds its application.
        app->connections.emplace(conn->sourceIdentity.Id, conn);
        appIdentity = app->identity;
    }
    *wanted = conn->sourceIdentity;
    // A TWAIN 2 source hears of the manager's entry points first; one that
    // refuses them is not opened.
    TW_UINT16 rc = TWRC_SUCCESS;
    if (conn->sourceIdentity.SupportedGroups & DF_DS2) {
        TW_ENTRYPOINT entry = OwnEntryPoints();
        rc = library->call(&appIdentity, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entry);
        if (rc != TWRC_SUCCESS) {
            pfbase::OutputDebugString("TWAINDSM: DAT_ENTRYPOINT failed for source " + library->path() + "\n");
            wanted->Id = 0;
            std::lock_guard<std::mutex> lock(m_);
            if (Application* app = findLocked(appId)) app->connections.erase(conn->sourceIdentity.Id);
            return failLocked(appId, TWCC_OPERATIONERROR);
        }
    }
    rc = library->call(&appIdentity, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, wanted);
    if (rc == TWRC_SUCCESS) return rc;

    // The source refused; its reason becomes ours, since the application
    // has no open source to ask. A null origin passes every source's check
    // of who is asking.
    TW_STATUS sourceStatus{};
    TW_UINT16 cc = TWCC_BUMMER;
    if (library->call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &sourceStatus) == TWRC_SUCCESS &&
        sourceStatus.ConditionCode != TWCC_SUCCESS)
        cc = sourceStatus.ConditionCode;
    wanted->Id = 0;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (Application* app = findLocked(appId)) app->connections.erase(conn->sourceIdentity.Id);
        failLocked(appId, cc);
    }
    // `conn` and `library` may hold the last references to the library: they
    // go on return, after the lock, since unloading runs its destructors.
    return TWRC_FAILURE;
}

TW_UINT16 SourceManager::closeSource(TW_UINT32 appId, TW_IDENTITY* source) {
    std::shared_ptr<Connection> conn;
    TW_IDENTITY appIdentity;
    {
        std::lock_guard<std::mutex> lock(m_);
        Application* app = findLocked(appId);
        if (!app || app->connections.empty()) return failLocked(appId, TWCC_SEQERROR);
        if (!source) return failLocked(appId, TWCC_BADVALUE);
        auto it = app->connections.find(source->Id);
        if (it == app->connections.end()) return failLocked(appId, TWCC_NODS);
        conn = it->second;
        appIdentity = app->identity;
    }
    TW_UINT16 rc = conn->library->call(&appIdentity, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, source);
    // A refusal leaves the source open; it keeps its reason for the
    // application to ask it.
    if (rc != TWRC_SUCCESS) return rc;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (Application* app = findLocked(appId)) app->connections.erase(conn->sourceIdentity.Id);
    }
    // The last holder of the library unloads it here, outside the lock.
    conn.reset();
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::route(const TW_IDENTITY& origin, const TW_IDENTITY& dest, TW_UINT32 dg,
                               TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    const bool processEvent = dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT;
    std::shared_ptr<Connection> conn;
    TW_IDENTITY appIdentity;
    {
        std::lock_guard<std::mutex> lock(m_);
        Application* app = findLocked(origin.Id);
        if (!app || app->connections.empty()) return failLocked(origin.Id, TWCC_SEQERROR);
        auto it = app->connections.find(dest.Id);
        if (it == app->connections.end()) return failLocked(origin.Id, TWCC_BADDEST);
        if (processEvent && !data) return failLocked(origin.Id, TWCC_BADVALUE);
        conn = it->second;
        appIdentity = app->identity;
        if (conn->inCallback && KeepsCallbackRule(appIdentity)) return failLocked(origin.Id, TWCC_SEQERROR);
        // A waiting notification is the answer to the event poll; the
        // source does not see that event.
        if (processEvent && !conn->notifications.empty()) {
            static_cast<TW_EVENT*>(data)->TWMessage = conn->notifications.front();
            conn->notifications.pop_front();
            return TWRC_DSEVENT;
        }
    }
    return conn->library->call(&appIdentity, dg, dat, msg, data);
}

TW_UINT16 SourceManager::notify(const TW_IDENTITY& origin, const TW_IDENTITY* dest, TW_UINT16 msg) {
    pfbase::WindowHandle parent = nullptr;
    std::shared_ptr<Connection> conn;
    DSMENTRYPROC callback = nullptr;
    uintptr_t refCon = 0;
    TW_IDENTITY appIdentity{};
    TW_IDENTITY sourceIdentity{};
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!dest) return failLocked(0, TWCC_BADVALUE);
        Application* app = findLocked(dest->Id);
        if (!app) return failLocked(0, TWCC_BADDEST);
        auto it = app->connections.find(origin.Id);
        if (it == app->connections.end()) return failLocked(0, TWCC_BADDEST);
        if (!IsNotification(msg)) return failLocked(dest->Id, TWCC_BADPROTOCOL);
        conn = it->second;
        callback = conn->callback;
        if (callback) {
            // Called without the lock: the application may ask the
            // manager for its status from there.
            conn->inCallback = true;
            refCon = conn->refCon;
            appIdentity = app->identity;
            sourceIdentity = conn->sourceIdentity;
        } else {
            conn->notifications.push_back(msg);
            parent = app->parent;
        }
    }
    if (callback) {
        // The application's callback answers for the notification, as the
        // TWAIN Working Group's manager passes it on: origin the source,
        // destination the application, RefCon as the data.
        TW_UINT16 rc = TWRC_FAILURE;
        try {
            rc = callback(&sourceIdentity, &appIdentity, DG_CONTROL, DAT_NULL, msg,
                          reinterpret_cast<TW_MEMREF>(refCon));
        } catch (...) {
            rc = TWRC_FAILURE;
        }
        std::lock_guard<std::mutex> lock(m_);
        conn->inCallback = false;
        return rc;
    }
    // Sent from the notifying thread; the receiver only wakes the
    // application, which takes the notification on its own thread.
    if (parent) pfbase::SendWindowMessage(parent, kDsmNotifyMessage, 0, 0);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::failId(TW_UINT32 appId, TW_UINT16 cc) {
    std::lock_guard<std::mutex> lock(m_);
    return failLocked(appId, cc);
}

} // namespace twaindsm
