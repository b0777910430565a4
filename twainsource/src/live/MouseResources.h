#pragma once
// The texts the live image's mouse handling shows in the status bar.
#include "resources/Resources.h"

namespace live {

enum : uint32_t {
    kStringPosition = 1601,   // image coordinates under the mouse, the dragged rectangle's corner
    kStringSize = 1602,       // the dragged rectangle's size
};

inline void AddMouseResources(pfres::ModuleResources* resources) {
    resources->strings.emplace(kStringPosition, "x/y: %1!d!, %2!d!");
    resources->strings.emplace(kStringSize, "w/h: %1!d! x %2!d!");
}

} // namespace live
