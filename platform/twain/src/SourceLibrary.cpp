/*
 * Turns a folder into the sources an application may open, one library at a time. The folder tree
 * is first flattened into an ordered list of paths; the scan then loads each file, asks for its
 * identity, checks it against the application and shows it to a visitor. The visitor's answer
 * decides whether the scan goes on or hands back the loaded library. Order matters throughout,
 * since a visitor that takes the first match gets the earliest path.
 */
#include "SourceLibrary.h"

#include "base/DebugOutput.h"
#include "base/Path.h"
#include "twain/Constants.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace twaindsm {

std::shared_ptr<SourceLibrary> SourceLibrary::Load(const std::string& path) {
    pfbase::ModuleHandle handle = pfbase::LoadModule(path);
    if (!handle) return nullptr;
    auto entry = reinterpret_cast<DSENTRYPROC>(pfbase::ModuleSymbol(handle, "DS_Entry"));
    if (!entry) {
        // No object owns the handle yet, so this path has to undo the load itself.
        pfbase::FreeModule(handle);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<SourceLibrary>(new SourceLibrary(path, handle, entry));
}

SourceLibrary::~SourceLibrary() { pfbase::FreeModule(handle_); }

TW_UINT16 SourceLibrary::call(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              TW_MEMREF data) const {
    try {
        return entry_(origin, dg, dat, msg, data);
    } catch (...) {
        return TWRC_FAILURE;
    }
}

namespace {

// The minor number is compared as a whole number: 1.91 arrives as minor 91 and needs its own test,
// while 1.4 and 2.10 are refused.
bool KnownProtocol(TW_UINT16 major, TW_UINT16 minor) {
    if (major >= 3) return minor <= 9;
    if (major == 2) return minor <= 9;
    return major == 1 && ((minor >= 5 && minor <= 9) || minor == 91);
}

void Dropped(const std::string& path, const std::string& why) {
    pfbase::OutputDebugString("TWAINDSM: source " + path + " dropped: " + why + "\n");
}

} // namespace

const char* RefusalOf(const TW_IDENTITY& source, const TW_IDENTITY& app) {
    if ((source.SupportedGroups & (DG_CONTROL | DG_IMAGE)) != (DG_CONTROL | DG_IMAGE) ||
        !KnownProtocol(source.ProtocolMajor, source.ProtocolMinor))
        return "DG_CONTROL,DAT_IDENTITY,MSG_GET failed (rejected as old 64-bit TW_INT32/TW_UINT32)";
    // DG_MASK strips the DF_ flags, such as the DF_DSM2 that openManager adds. DG_CONTROL goes
    // too, as every source that gets here has it and would always match.
    if (!(app.SupportedGroups & DG_MASK & ~DG_CONTROL & source.SupportedGroups)) return "The SupportedGroups do not match.";
    return nullptr;
}

namespace {

// The folders below `folder` at every depth, each after the folder that
// holds it, in name order. A link to a folder is not followed (as the
// Working Group's manager, which looks with lstat): a link back up
// cannot make the walk endless.
std::vector<std::string> FoldersFrom(const std::string& folder) {
    std::vector<std::string> all{folder};
    // Indexed because the insert below grows the vector and would invalidate iterators.
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string dir = pfbase::ResolvePath(all[i].empty() ? "." : all[i]);
        DIR* d = ::opendir(dir.c_str());
        // A folder that can't be opened stays in the list but adds none below it.
        if (!d) continue;
        std::vector<std::string> below;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st;
            if (::lstat(pfbase::JoinPath(dir, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                below.push_back(pfbase::JoinPath(all[i], name));
        }
        ::closedir(d);
        std::sort(below.begin(), below.end());
        // Inserting right behind the parent gives depth-first order: {a} becomes {a, a/b, a/c},
        // then {a, a/b, a/b/d, a/c}.
        all.insert(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, below.begin(), below.end());
    }
    return all;
}

std::vector<std::string> SourceFiles(const std::string& folder) {
    std::vector<std::string> files;
    for (const std::string& dir : FoldersFrom(folder))
        for (const std::string& name : pfbase::FindFiles(dir, "*.ds")) files.push_back(pfbase::JoinPath(dir, name));
    return files;
}

} // namespace

std::shared_ptr<SourceLibrary> ScanSources(const std::string& folder, const TW_IDENTITY& app,
                                           const SourceVisitor& take) {
    for (const std::string& path : SourceFiles(folder)) {
        SourceEntry entry{path, TW_IDENTITY{}};
        std::shared_ptr<SourceLibrary> library = SourceLibrary::Load(entry.path);
        if (!library) {
            Dropped(entry.path, "it does not load or has no DS_Entry");
            continue;
        }
        // A fresh copy for each source, since DS_Entry gets a writable pointer and must not alter
        // what later sources are asked with.
        TW_IDENTITY origin = app;
        if (library->call(&origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &entry.identity) != TWRC_SUCCESS) {
            Dropped(entry.path, "DG_CONTROL,DAT_IDENTITY,MSG_GET failed");
            continue;
        }
        if (const char* why = RefusalOf(entry.identity, app)) {
            Dropped(entry.path, why);
            continue;
        }
        // Clears whatever Id the source wrote; openSource assigns the real one.
        entry.identity.Id = 0;
        if (take(entry)) return library;
    }
    return nullptr;
}

std::vector<SourceEntry> ListSources(const std::string& folder, const TW_IDENTITY& app) {
    std::vector<SourceEntry> sources;
    // Answering false each time runs the scan to its end, so each library is released before the
    // next loads.
    ScanSources(folder, app, [&sources](const SourceEntry& s) {
        sources.push_back(s);
        return false;
    });
    return sources;
}

} // namespace twaindsm
