#pragma once
// The message queue of a thread and the loop that reads it, one message at
// a time, and window timers on the platform clock.
//
// A thread's queue yields, in this order: messages sent to its windows from
// other threads (served inside the read, never returned), posted messages,
// input (the test driver's clicks and keys, turned into messages for the
// window under the cursor, the capture or the focus when they are read),
// WM_PAINT for a window with something to paint, WM_TIMER for a timer that
// is due.
//
// A headless loop has nobody at the screen: when nothing is queued, no
// input is waiting, no timer is armed and no input source is registered,
// GetMessage ends the loop (it answers false, as for WM_QUIT) instead of
// waiting forever. A loop with armed timers waits for the earliest on the
// platform clock; on a clock that only a test moves it ends as well unless
// the test driver moves the clock when the loop is idle. A thread with a
// window on a desktop (ui/Screen.h) has a person at the screen: its loop
// waits for them as for an input source.
#include "ui/Messages.h"

#include <cstdint>

namespace pfui {

// false when the loop ends: WM_QUIT was read (msg holds it) or nothing can
// ever arrive (msg holds WM_NULL). `filter` limits the window (null: any
// window of the thread, and thread messages).
bool GetMessage(MSG* msg, HWND filter = nullptr);
// Never waits. false when nothing matching is there.
bool PeekMessage(MSG* msg, HWND filter, uint32_t removal);
// WM_KEYDOWN of a character key posts WM_CHAR (WM_SYSCHAR with Alt) with the
// character; VK_PACKET posts the character it carries. true when it posted.
bool TranslateMessage(const MSG* msg);
intptr_t DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
bool PostThreadMessage(uint64_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);
// One message: read, pre-translated through the target's chain of window
// objects and, when nobody took it, translated and dispatched. false when
// the loop has ended (see GetMessage).
bool PumpMessage();
// Runs PumpMessage until the loop ends; returns WM_QUIT's code (0 when the
// loop ended idle).
int RunMessageLoop();
// Handles everything that can be handled now without waiting (posted
// messages, input, paints, due timers) and returns.
void ProcessPendingMessages();

// The messages of the running thread's queue that are waiting now.
bool HasPendingMessages();

// Timers: WM_TIMER with the id reaches the window (or `proc` is called) once
// the platform clock has passed `periodMs` since it was set or last fired;
// setting an existing id restarts it. Returns the id, 0 for an invalid window.
uintptr_t SetTimer(HWND hwnd, uintptr_t id, uint32_t periodMs, TIMERPROC proc = nullptr);
bool KillTimer(HWND hwnd, uintptr_t id);

// An input source the loop waits for though nothing is queued (a worker
// that will post to the thread's windows). Registered for the calling
// thread while the object lives.
class ScopedInputSource {
public:
    ScopedInputSource();
    ~ScopedInputSource();
    ScopedInputSource(const ScopedInputSource&) = delete;
    ScopedInputSource& operator=(const ScopedInputSource&) = delete;

private:
    uint64_t thread_;
};

} // namespace pfui
