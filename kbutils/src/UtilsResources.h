#pragma once
// The resources of KB_Utils: its string table and dialog templates, and the
// module they are registered for.
#include "resources/Resources.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kbutils {

std::map<uint32_t, std::string> MakeStrings();
std::vector<pfres::DialogTemplate> MakeDialogs();

// Any object of the library, for the module state and the resource lookups.
const void* LibraryAnchor();

} // namespace kbutils
