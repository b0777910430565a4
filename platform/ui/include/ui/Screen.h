#pragma once
// The desktop. With a display (DISPLAY or WAYLAND_DISPLAY) and unless
// VXC_HEADLESS=1 asks for none, every visible top-level window appears in
// a desktop window of its size, title and place, showing what the layer
// drew (only what changed is sent, within a frame of the drawing), and a
// person's mouse, wheel, keys and typed text become the layer's input the
// way the test driver's do. The desktop window's close request, focus,
// moves and minimising reach the window as the layer's own messages
// (WM_SYSCOMMAND SC_CLOSE, activation, WM_MOVE, SC_MINIMIZE, SC_RESTORE).
// Popup menus open as windows a person picks from.
//
// A loop of a thread with a window on the desktop waits for the person
// instead of ending idle. A display that goes away (or a connection to it
// that is cut) ends the program with a message saying which on the
// standard error, unless the program set no handler (OnDisplayLost) and a
// library that shows its windows inside a host program listens for the
// loss (AddDisplayLossListener): then the program goes on, the windows stay
// off the screen from then on and each listener is told.
#include "ui/Types.h"

#include <cstdint>
#include <functional>

namespace pfui {

// true when windows are shown on a desktop (decided once, from the
// environment, when first asked).
bool ShowsWindowsOnScreen();
// What the program does when its display goes away, run on the thread that
// heard it after the message: it may clean up files and gives the status
// the program ends with (1 without one). It must not wait for the window
// layer or its windows' threads, which may hold what it would wait for.
void OnDisplayLost(std::function<int()> handler);
// A library's windows inside a program not its own (a data source's
// window in the application that loaded it): while a listener is added and
// the program set no handler, a lost display ends no program; `heard` runs
// once, on a thread of the presenter's, and must only post (to the window's
// thread, which closes its windows). The id removes it again.
int AddDisplayLossListener(std::function<void()> heard);
void RemoveDisplayLossListener(int id);
// How often the window's drawing went to its desktop window; 0 while
// headless or before the window was first on the screen. For a child
// window: the pushes that reached its rectangle since it was first asked
// about.
uint64_t ScreenUpdateCount(HWND hwnd);
// For tests: runs on the presenter's thread just before each hand-over of a
// window's new pixels to the display (none when null), so that a test can
// take the display away at that moment.
void BeforeScreenPush(std::function<void()> hook);
// For tests: runs on the presenter's thread before a person's mouse button
// (WM_LBUTTONDOWN, WM_LBUTTONUP, ...) goes to the layer; false drops it, as
// a desktop that never told of it (none when null).
void BeforeScreenButton(std::function<bool(uint32_t message)> hook);

} // namespace pfui
