#pragma once
// What the data source's tests share: a registry of their own, the source
// manager loaded as an application loads it and looking for sources in the
// build's program folder (where VemorVXC410.ds is the only one), an
// application talking to it, and the data source loaded directly for the
// calls no manager passes on.
#include "twainsource/DataSource.h"

#include "../platform/TestFolder.h"
#include "twain/LoadedSourceManager.h"

#include "registry/Registry.h"
#include "twain/Constants.h"

#include "base/Module.h"
#include "base/Path.h"
#include "base/Text.h"
#include "base/WindowMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace dstest {

constexpr char kProductName[] = "Vemor VXC410";
constexpr char kFileName[] = "VemorVXC410.ds";

using twainsupport::ProgramFolder;

inline std::string DataSourcePath() { return pfbase::JoinPath(ProgramFolder(), kFileName); }

inline bool DataSourceLoaded() { return pfbase::LoadedModulePath(kFileName, nullptr); }

// A registry of the test's own, so the source's settings start empty.
class ScopedRegistry {
public:
    ScopedRegistry() : folder_("vxc410ds"), root_(folder_.path().string()) {}

private:
    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;
};

// The log mask the data source reads when it is loaded next.
class ScopedLogMask {
public:
    explicit ScopedLogMask(const char* mask) { ::setenv("VXC_TRACEX_LOGTYPE", mask, 1); }
    ~ScopedLogMask() { ::unsetenv("VXC_TRACEX_LOGTYPE"); }
    ScopedLogMask(const ScopedLogMask&) = delete;
    ScopedLogMask& operator=(const ScopedLogMask&) = delete;
};

// The source manager, looking for sources beside itself.
class Manager : public twainsupport::LoadedSourceManager {
public:
    Manager() {
        if (setFolder) setFolder(ProgramFolder().c_str());
    }
    ~Manager() {
        if (setFolder) setFolder(nullptr);
    }
};

// One application: its identity, its parent window (which counts the
// manager's wake-ups) and the source it opened.
class App {
public:
    App(Manager& manager, const char* name) : manager_(manager) {
        std::memset(&identity, 0, sizeof identity);
        std::memset(&source, 0, sizeof source);
        identity.ProtocolMajor = 2;
        identity.ProtocolMinor = 5;
        identity.SupportedGroups = DG_IMAGE | DG_CONTROL;
        pfbase::CopyUtf8ToField(identity.ProductName, sizeof identity.ProductName, name);
        pfbase::SetWindowMessageReceiver(window(), [this](pfbase::WindowHandle, uint32_t, uintptr_t, intptr_t) {
            ++wakeUps;
            return intptr_t{0};
        });
    }
    ~App() { pfbase::SetWindowMessageReceiver(window(), nullptr); }
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    pfbase::WindowHandle window() { return &wakeUps; }

    TW_UINT16 call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return manager_.entry(&identity, dest, dg, dat, msg, data);
    }
    TW_UINT16 toSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return call(&source, dg, dat, msg, data);
    }
    TW_UINT16 openManager() {
        pfbase::WindowHandle parent = window();
        return call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent);
    }
    TW_UINT16 closeManager() { return call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr); }
    TW_UINT16 openSource() {
        std::memset(&source, 0, sizeof source);
        pfbase::CopyUtf8ToField(source.ProductName, sizeof source.ProductName, kProductName);
        return call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source);
    }
    TW_UINT16 closeSource() { return call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source); }

    // The condition code the source (or, with `fromManager`, the manager)
    // keeps for this application; 0xFFFF when the query itself failed.
    TW_UINT16 condition(bool fromManager = false) {
        TW_STATUS status{};
        if (call(fromManager ? nullptr : &source, DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS)
            return 0xFFFF;
        return status.ConditionCode;
    }

    TW_UINT16 enable(TW_BOOL showUI) {
        TW_USERINTERFACE ui{showUI, TW_FALSE, window()};
        return toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    TW_UINT16 disable() {
        TW_USERINTERFACE ui{TW_FALSE, TW_FALSE, window()};
        return toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }
    // One round of event processing: the notification it brought, or
    // MSG_NULL, in `message`.
    TW_UINT16 processEvent(TW_UINT16* message) {
        TW_EVENT event{nullptr, MSG_NULL};
        const TW_UINT16 rc = toSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        *message = event.TWMessage;
        return rc;
    }

    TW_IDENTITY identity;
    TW_IDENTITY source;
    int wakeUps = 0;

private:
    Manager& manager_;
};

// The data source loaded by the test itself, for its entry points; the
// load counts, so the library stays while this object lives.
class DirectLoad {
public:
    DirectLoad() : handle_(pfbase::LoadModule(DataSourcePath())) {
        entry = reinterpret_cast<DSENTRYPROC>(pfbase::ModuleSymbol(handle_, "DS_Entry"));
    }
    ~DirectLoad() { pfbase::FreeModule(handle_); }
    DirectLoad(const DirectLoad&) = delete;
    DirectLoad& operator=(const DirectLoad&) = delete;

    pfbase::ModuleHandle handle() const { return handle_; }
    void* symbol(const char* name) const { return pfbase::ModuleSymbol(handle_, name); }

    DSENTRYPROC entry = nullptr;

private:
    pfbase::ModuleHandle handle_;
};

inline std::string Field(const char* field, std::size_t size) { return pfbase::Utf8FromField(field, size); }

} // namespace dstest
