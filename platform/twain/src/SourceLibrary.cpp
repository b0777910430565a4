#include "SourceLibrary.h"

#include "base/DebugOutput.h"
#include "base/Path.h"
#include "twain/Constants.h"

namespace twaindsm {

std::shared_ptr<SourceLibrary> SourceLibrary::Load(const std::string& path) {
    pfbase::ModuleHandle handle = pfbase::LoadModule(path);
    if (!handle) return nullptr;
    auto entry = reinterpret_cast<DSENTRYPROC>(pfbase::ModuleSymbol(handle, "DS_Entry"));
    if (!entry) {
        pfbase::FreeModule(handle);
        return nullptr;
    }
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
    if (!(app.SupportedGroups & DG_MASK & ~DG_CONTROL & source.SupportedGroups)) return "The SupportedGroups do not match.";
    return nullptr;
}

std::shared_ptr<SourceLibrary> ScanSources(const std::string& folder, const TW_IDENTITY& app,
                                           const SourceVisitor& take) {
    for (const std::string& name : pfbase::FindFiles(folder, "*.ds")) {
        SourceEntry entry{pfbase::JoinPath(folder, name), TW_IDENTITY{}};
        std::shared_ptr<SourceLibrary> library = SourceLibrary::Load(entry.path);
        if (!library) {
            Dropped(entry.path, "it does not load or has no DS_Entry");
            continue;
        }
        TW_IDENTITY origin = app;
        if (library->call(&origin, DG_CONTROL, DAT_IDENTITY, MSG_GET, &entry.identity) != TWRC_SUCCESS) {
            Dropped(entry.path, "DG_CONTROL,DAT_IDENTITY,MSG_GET failed");
            continue;
        }
        if (const char* why = RefusalOf(entry.identity, app)) {
            Dropped(entry.path, why);
            continue;
        }
        entry.identity.Id = 0;
        if (take(entry)) return library;
    }
    return nullptr;
}

std::vector<SourceEntry> ListSources(const std::string& folder, const TW_IDENTITY& app) {
    std::vector<SourceEntry> sources;
    ScanSources(folder, app, [&sources](const SourceEntry& s) {
        sources.push_back(s);
        return false;
    });
    return sources;
}

} // namespace twaindsm
