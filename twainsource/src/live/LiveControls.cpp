// What the live window's own controls share.
#include "live/LiveControls.h"

#include "resources/Resources.h"

#include "ui/Window.h"

namespace live {
namespace {

const char kModuleAnchor = 0;

} // namespace

pfbase::ModuleHandle LiveModule() { return pfbase::ModuleHandleOf(&kModuleAnchor); }

std::string LiveText(uint32_t id) {
    std::string text;
    // Through the bound satellite, when there is one.
    pfres::LoadOwnerString(LiveModule(), id, &text);
    return text;
}

void ForwardToParent(pfui::HWND control, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const pfui::HWND parent = pfui::GetParent(control);
    if (!parent) return;
    pfui::POINT p{pfui::GET_X_LPARAM(lParam), pfui::GET_Y_LPARAM(lParam)};
    pfui::MapWindowPoints(control, parent, &p, 1);
    pfui::SendMessage(parent, message, wParam, pfui::MAKELPARAM(p.x, p.y));
}

} // namespace live
