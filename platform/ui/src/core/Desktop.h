#pragma once
// The desktop as the window core sees it: the few calls through which the
// core's loop, painting and popup menus reach the desktop side. The
// desktop side (present/) installs them when the layer is loaded; with
// none installed the layer is headless.
#include "ui/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pfui {
namespace detail {

struct DcData;

// One item of a popup menu on the screen.
struct PopupItem {
    std::string text;     // with '&' and a tab before the accelerator's text
    uint32_t id = 0;
    bool enabled = true;
    bool separator = false;
    bool checked = false;
    bool submenu = false; // shown, never chosen
};

struct Desktop {
    // true once windows are on a desktop.
    bool (*active)() = nullptr;
    // The thread that owns windows read its queue: hand over what changed.
    void (*presentThread)(uint64_t thread) = nullptr;
    // A window context is given back: what it may have drawn is due.
    void (*noteDrawn)(const DcData& dc) = nullptr;
    // Runs a popup menu on the screen until the person picks (its id) or
    // dismisses it (0).
    uint32_t (*trackPopup)(const std::vector<PopupItem>& items, uint32_t flags, POINT at, HWND owner) = nullptr;
    // The screen (in a desktop of several, the one the window rectangle is
    // on) that a maximised window fills; false when the desktop knows none.
    bool (*screenOf)(const RECT& window, RECT* screen) = nullptr;
    // Where the pointer is (screen) and whether its left button is down, as
    // the display has them now, whatever input is still on its way; false
    // when the desktop cannot tell.
    bool (*pointer)(POINT* at, bool* leftDown) = nullptr;
};

// Installed once, while the layer is loaded.
void InstallDesktop(const Desktop& desktop);

bool DesktopActive();
void PresentOnDesktop(uint64_t thread);
void NoteDrawnOnDesktop(const DcData& dc);
uint32_t TrackPopupOnDesktop(const std::vector<PopupItem>& items, uint32_t flags, POINT at, HWND owner);
bool ScreenOfOnDesktop(const RECT& window, RECT* screen);
bool PointerOnDesktop(POINT* at, bool* leftDown);

} // namespace detail
} // namespace pfui
