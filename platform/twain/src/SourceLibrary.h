#pragma once
// Data source libraries: the ".ds" files below a folder, the identities they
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

// Why a source's identity keeps it from an application, as the TWAIN
// Working Group's manager decides on 64-bit Linux; null when it does not.
// A source must name DG_CONTROL and DG_IMAGE and a protocol of 1.5 to 1.91
// or 2.0 to 3.9 (a source built with 8-byte TW_INT32 answers neither), and
// share a data group besides DG_CONTROL with the application.
const char* RefusalOf(const TW_IDENTITY& source, const TW_IDENTITY& app);

// Loads each ".ds" file of `folder` and of every folder below it (as the
// TWAIN Working Group's manager looks below its twain folder, where each
// source has a folder of its own), a folder's files in name order before
// the folders it holds, and asks it for its
// identity (DG_CONTROL/DAT_IDENTITY/MSG_GET with the application's identity
// as origin, as the TWAIN Working Group's manager asks on Linux). Files
// that do not load, have no DS_Entry, do not answer or whose identity
// RefusalOf refuses are left out, each with a line on the debugger output
// that says why. `take` sees each source while it is loaded; when it
// answers true the scan stops there and returns that library, still
// loaded. Otherwise every library is let go again and the result is null.
using SourceVisitor = std::function<bool(const SourceEntry&)>;
std::shared_ptr<SourceLibrary> ScanSources(const std::string& folder, const TW_IDENTITY& app,
                                           const SourceVisitor& take);

// Every source below `folder` the application may open, loaded only while it
// is asked.
std::vector<SourceEntry> ListSources(const std::string& folder, const TW_IDENTITY& app);

} // namespace twaindsm
