#pragma once
// What the self-contained controls of the live window share: their
// resource ids and message numbers, the module that carries their
// resources, and the forwarding of right-button presses to the host.
#include "ui/Messages.h"
#include "ui/Types.h"

#include "base/Module.h"
#include "resources/Resources.h"

#include <cstdint>
#include <string>

namespace live {

// Resources of the data source module.
enum : uint32_t {
    kColorWheelTemplate = 22031,   // the "Color correction" tool window
    kColorWheelImageId = 362,      // its picture control
    kColorWheelBitmap = 210,       // the wheel picture
    kFullScreenTemplate = 22061,   // the borderless full-screen popup
    kHistogramControlId = 255,     // the static the histogram control takes over
};

// Messages to the host.
enum : uint32_t {
    kMsgColorWheelChange = pfui::WM_USER + 41,   // 0x0429: wParam hue, lParam saturation
    kMsgTrackerRect = pfui::WM_USER + 29,        // 0x041D: lParam -> four int32 of the rectangle
    kGradationChangeCode = 1127,                 // WM_NOTIFY code of the histogram control
};

// The data source module (the one whose resources hold the templates and
// pictures above); the program when the controls are linked into one.
pfbase::ModuleHandle LiveModule();

// String `id` of that module; empty when it has none.
std::string LiveText(uint32_t id);

// Re-sends a right-button press or release to the parent with the same key
// flags and the point in the parent's client coordinates.
void ForwardToParent(pfui::HWND control, uint32_t message, uintptr_t wParam, intptr_t lParam);

} // namespace live
