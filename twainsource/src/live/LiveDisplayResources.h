#pragma once
// The texts of the live window's live display, as the data source module's
// resource table takes them in.
#include "resources/Resources.h"

namespace live {

inline void AddLiveDisplayResources(pfres::ModuleResources* resources) {
    resources->strings[1603] = "%1 Frames/s";
    resources->strings[1604] = "Exposure %1 s, %2 s left";
}

} // namespace live
