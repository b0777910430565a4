#pragma once
// The source manager loaded as an application loads it: from the program's
// folder (where the build puts every library) by the name applications
// use. A data source loaded meanwhile finds this copy by its plain name.
#include "twain/SourceManager.h"

#include "base/Module.h"
#include "base/Path.h"
#include "modules/ProgramFolder.h"

namespace twainsupport {

using testmodules::ProgramFolder;

class LoadedSourceManager {
public:
    LoadedSourceManager() : handle_(pfbase::LoadModule(pfbase::JoinPath(ProgramFolder(), "TWAIN_32.DLL"))) {
        entry = reinterpret_cast<DSMENTRYPROC>(pfbase::ModuleSymbol(handle_, "DSM_Entry"));
        setFolder = reinterpret_cast<DSMSETSOURCEFOLDERPROC>(pfbase::ModuleSymbol(handle_, "DSM_SetSourceFolder"));
    }
    ~LoadedSourceManager() { pfbase::FreeModule(handle_); }
    LoadedSourceManager(const LoadedSourceManager&) = delete;
    LoadedSourceManager& operator=(const LoadedSourceManager&) = delete;

    bool loaded() const { return entry && setFolder; }

    DSMENTRYPROC entry = nullptr;
    DSMSETSOURCEFOLDERPROC setFolder = nullptr;

private:
    pfbase::ModuleHandle handle_;
};

} // namespace twainsupport
