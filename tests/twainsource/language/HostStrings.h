#pragma once
// The English strings of the module the language tests stand in for, shared
// by the program and its satellites.
#include "resources/Resources.h"

enum : uint32_t {
    kOffText = 193,
    kLanguageLabel = 2091,
};

pfres::ModuleResources MakeHostStrings();
