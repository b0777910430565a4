#pragma once
// The folder of the running test program, where the build puts every
// library: a test loads the shipped modules from there, as a host loads them
// from its own folder.
#include "base/Module.h"
#include "base/Path.h"

#include <string>

namespace testmodules {

inline std::string ProgramFolder() {
    std::string program;
    pfbase::ModuleFilePath(nullptr, &program);
    return pfbase::DirName(program);
}

} // namespace testmodules
