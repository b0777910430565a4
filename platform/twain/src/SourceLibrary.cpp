#include "SourceLibrary.h"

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

std::shared_ptr<SourceLibrary> ScanSources(const std::string& folder, const SourceVisitor& take) {
    for (const std::string& name : pfbase::FindFiles(folder, "*.ds")) {
        SourceEntry entry{pfbase::JoinPath(folder, name), TW_IDENTITY{}};
        std::shared_ptr<SourceLibrary> library = SourceLibrary::Load(entry.path);
        if (!library) continue;
        if (library->call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &entry.identity) != TWRC_SUCCESS) continue;
        entry.identity.Id = 0;
        if (take(entry)) return library;
    }
    return nullptr;
}

std::vector<SourceEntry> ListSources(const std::string& folder) {
    std::vector<SourceEntry> sources;
    ScanSources(folder, [&sources](const SourceEntry& s) {
        sources.push_back(s);
        return false;
    });
    return sources;
}

} // namespace twaindsm
