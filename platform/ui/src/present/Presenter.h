#pragma once
// The desktop side of the layer: with a display and not VXC_HEADLESS=1,
// every visible top-level window is shown in a desktop window of its own
// and a person's mouse and keys come back as the layer's input.
//
// The desktop library runs on a thread of its own. The thread that owns a
// window hands its state and the pixels drawn since the last time over in
// PresentThread, called each time its loop reads its queue, so pixels are
// only ever read by the thread that draws them. Input comes back through
// the hardware queue (QueueInput), the way the test driver gives it.
#include "core/Desktop.h"
#include "ui/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pfui {
namespace detail {

struct DcData;

// true once the presenter runs (windows are on a desktop).
bool PresenterActive();
// Called on the thread that owns windows whenever its loop reads its
// queue: starts the presenter when the first window shows, hands over
// what changed and keeps the loop waiting for a person while the thread
// has a window on the desktop. Nothing when headless.
void PresentThread(uint64_t thread);
// A window context is given back: what it may have drawn is due on the
// screen.
void NoteDrawn(const DcData& dc);

// Shows the menu at `at` (screen) and runs its loop on the calling thread
// until the person picks an item (its id) or dismisses the menu (0).
uint32_t TrackPopupOnScreen(const std::vector<PopupItem>& items, uint32_t flags, POINT at, HWND owner);

// The display's screen that a window rectangle is on (most of it, else the
// first): false until the presenter runs.
bool ScreenOf(const RECT& window, RECT* screen);

// The pointer as the display has it now (its place on the screen, whether
// the left button is down), asked of the presenter's thread; false while
// headless or when the display does not answer in time.
bool PointerNow(POINT* at, bool* leftDown);

// From now on a message box no script answers is a window a person answers.
void ShowMessageBoxesOnScreen();

} // namespace detail
} // namespace pfui
