#pragma once
// The class library's own string table.
#include "base/Module.h"

#include <cstdint>

namespace classlib {

enum : uint32_t {
    kIdsMemoryException = 61700,
    kIdsInvalidArgException = 61701,
    kIdsResourceException = 61702,
    kIdsUnnamedFile = 61703,
    kIdsFileCause0 = 61710,      // + cause 0..14; "%1" is the file name
    kIdsArchiveCause0 = 61730,   // + cause 0..7
};

// The module of the class library, whose strings back every module's.
pfbase::ModuleHandle ClasslibModule();

} // namespace classlib
