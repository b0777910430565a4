#pragma once
// Data source libraries: the ".ds" files of a folder, the identities they
// report, and one loaded library shared by everyone who opened it.
#include "twain/SourceManager.h"

#include "base/Module.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace twaindsm {

// One load of a ".ds" library, undone when the object goes. The loader
// counts loads, so a library opened by several applications (one object
// each) is unloaded when the last of them lets go.
class SourceLibrary {
public:
    // Null when the file does not load or has no DS_Entry.
    static std::shared_ptr<SourceLibrary> Load(const std::string& path);
    ~SourceLibrary();
    SourceLibrary(const SourceLibrary&) = delete;
    SourceLibrary& operator=(const SourceLibrary&) = delete;

    const std::string& path() const { return path_; }
    // The same for every object of one library: the loader counts each.
    pfbase::ModuleHandle handle() const { return handle_; }

    // Calls DS_Entry. A source that lets an exception out of its entry point
    // answers TWRC_FAILURE instead.
    TW_UINT16 call(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) const;

    // Leaves the library loaded when this object goes: for the manager's own
    // unload, where unloading other modules is not safe.
    void abandon() { handle_ = nullptr; }

private:
    SourceLibrary(std::string path, pfbase::ModuleHandle handle, DSENTRYPROC entry)
        : path_(std::move(path)), handle_(handle), entry_(entry) {}

    std::string path_;
    pfbase::ModuleHandle handle_;
    DSENTRYPROC entry_;
};

struct SourceEntry {
    std::string path;        // of the ".ds" file
    TW_IDENTITY identity;    // as the source reported it, Id 0
};

// Loads each ".ds" file of `folder` in name order and asks it for its
// identity (DG_CONTROL/DAT_IDENTITY/MSG_GET with a null origin, which a
// source answers in every state and for every caller). Files that do not
// load, have no DS_Entry or do not answer are left out. `take` sees each
// source while it is loaded; when it answers true the scan stops there and
// returns that library, still loaded. Otherwise every library is let go
// again and the result is null.
using SourceVisitor = std::function<bool(const SourceEntry&)>;
std::shared_ptr<SourceLibrary> ScanSources(const std::string& folder, const SourceVisitor& take);

// Every source of `folder`, loaded only while it is asked.
std::vector<SourceEntry> ListSources(const std::string& folder);

} // namespace twaindsm
