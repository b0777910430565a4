#pragma once
// The state of the source manager: the applications that opened it, the
// sources each has open, and the notifications waiting for them.
//
// Thread rules: an application calls on its own thread; sources notify from
// any thread. One lock guards every table below and is never held while a
// source library is called, loaded or unloaded: a source calls back into the
// manager from inside its own entry point (a transfer announced while it is
// being enabled), and loading runs the library's constructors.
#include "SourceLibrary.h"

#include "twain/Constants.h"

#include "base/WindowMessage.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace twaindsm {

class SourceManager {
public:
    static SourceManager& Instance();
    ~SourceManager();

    TW_UINT16 entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);
    void setSourceFolder(const std::string& folder);

    // Records `cc` as the caller's condition code and answers TWRC_FAILURE.
    // Never throws, so it can answer for a failure that escaped as one.
    TW_UINT16 fail(const TW_IDENTITY* origin, TW_UINT16 cc) noexcept;

private:
    SourceManager() = default;

    // One source opened by one application.
    struct Connection {
        TW_IDENTITY sourceIdentity;              // with the Id the manager gave it
        std::shared_ptr<SourceLibrary> library;  // this connection's load of it
        std::deque<TW_UINT16> notifications;     // oldest first, without a callback
        // The application's DAT_CALLBACK or DAT_CALLBACK2, null for none.
        DSMENTRYPROC callback = nullptr;
        uintptr_t refCon = 0;
        // The application runs its callback now: a triplet of its own to
        // this source meanwhile is a sequence error.
        bool inCallback = false;
    };

    struct Application {
        TW_IDENTITY identity;                    // with the Id the manager gave it
        pfbase::WindowHandle parent = nullptr;
        TW_UINT16 condition = TWCC_SUCCESS;
        bool listing = false;                    // MSG_GETFIRST has run
        std::vector<SourceEntry> listed;
        std::size_t nextListed = 0;
        std::map<TW_UINT32, std::shared_ptr<Connection>> connections;   // by source Id
    };

    TW_UINT16 ownTriplet(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 route(const TW_IDENTITY& origin, const TW_IDENTITY& dest, TW_UINT32 dg, TW_UINT16 dat,
                    TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 notify(const TW_IDENTITY& origin, const TW_IDENTITY* dest, TW_UINT16 msg);

    TW_UINT16 openManager(pTW_IDENTITY origin, TW_MEMREF data);
    TW_UINT16 closeManager(TW_UINT32 appId);
    TW_UINT16 status(TW_UINT32 appId, TW_STATUS* status);
    TW_UINT16 getFirst(TW_UINT32 appId, TW_IDENTITY* out);
    TW_UINT16 getNext(TW_UINT32 appId, TW_IDENTITY* out);
    TW_UINT16 getDefault(TW_UINT32 appId, TW_IDENTITY* out);
    TW_UINT16 openSource(TW_UINT32 appId, TW_IDENTITY* wanted);
    TW_UINT16 entryPoint(TW_UINT32 appId, TW_UINT16 msg, TW_ENTRYPOINT* out);
    TW_UINT16 registerCallback(const TW_IDENTITY& origin, const TW_IDENTITY* dest, TW_UINT16 dat, TW_UINT16 msg,
                               TW_MEMREF data);
    TW_UINT16 closeSource(TW_UINT32 appId, TW_IDENTITY* source);

    // The folder to look for sources in and the application's identity,
    // when `appId` has opened the manager; false (and the sequence error
    // recorded) when it has not.
    bool folderFor(TW_UINT32 appId, std::string* folder, TW_IDENTITY* app);
    TW_UINT16 failLocked(TW_UINT32 appId, TW_UINT16 cc);
    TW_UINT16 failId(TW_UINT32 appId, TW_UINT16 cc);
    Application* findLocked(TW_UINT32 appId);

    std::mutex m_;   // guards every member below
    std::map<TW_UINT32, std::unique_ptr<Application>> apps_;        // by application Id
    TW_UINT16 looseCondition_ = TWCC_SUCCESS;  // of callers that have not opened the manager
    TW_UINT32 nextId_ = 1;                     // 0 is never given out
    std::string folder_;                       // "" = the manager's own folder
};

} // namespace twaindsm
