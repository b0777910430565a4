#pragma once
// The texts of the live window's exposure, gain and saturation controls:
// labels, tool tips of the two toolbar buttons, the colour wheel's caption.
// (The toolbar pictures come with the window's template.)
#include "resources/Resources.h"

#include <cstdint>
#include <utility>

namespace live {

// Adds the texts; one another part of the window has added already under
// the same id stays.
inline void AddControlsResources(pfres::ModuleResources* resources) {
    const std::pair<uint32_t, const char*> texts[] = {
        {1000, "Automatic white balance"},
        {1001, "Automatic Exposure"},
        {1206, "&Brightness:"},
        {1207, "&Exposure time:"},
        {2059, "Color Saturation"},
        {2500, "&Acquire"},
        {2501, "&Gain:"},
        {2502, "Color Correction"},
    };
    for (const auto& text : texts) resources->strings.emplace(text.first, text.second);
}

} // namespace live
