// The core's side of the desktop: calls the installed desktop, or nothing.
#include "core/Desktop.h"

namespace pfui {
namespace detail {

namespace {
// Constant-initialised, so an installation while the layer loads finds it.
Desktop g_desktop;
} // namespace

void InstallDesktop(const Desktop& desktop) { g_desktop = desktop; }

bool DesktopActive() { return g_desktop.active && g_desktop.active(); }

void PresentOnDesktop(uint64_t thread) {
    if (g_desktop.presentThread) g_desktop.presentThread(thread);
}

void NoteDrawnOnDesktop(const DcData& dc) {
    if (g_desktop.noteDrawn) g_desktop.noteDrawn(dc);
}

uint32_t TrackPopupOnDesktop(const std::vector<PopupItem>& items, uint32_t flags, POINT at, HWND owner) {
    return g_desktop.trackPopup ? g_desktop.trackPopup(items, flags, at, owner) : 0;
}

bool ScreenOfOnDesktop(const RECT& window, RECT* screen) {
    return g_desktop.screenOf && screen && g_desktop.screenOf(window, screen);
}

bool PointerOnDesktop(POINT* at, bool* leftDown) {
    return g_desktop.pointer && at && leftDown && g_desktop.pointer(at, leftDown);
}

} // namespace detail
} // namespace pfui
