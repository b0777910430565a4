#pragma once
// Window handles and the synchronous window-message send. Until the window
// layer exists, a message to a window reaches the receiver registered for it
// (a test, or a later window layer serving every window through the server
// hook); with neither, the send answers 0 as it would for a window that does
// not handle the message.
//
// The receiver runs on the sending thread, before the send returns, as a
// send to a window of the same thread does. Registration and sends may come
// from any thread; a receiver may send, register and unregister in turn. A
// send that picked a receiver up before it was replaced still calls it.
#include <cstdint>
#include <functional>

namespace pfbase {

// Pointer-width and opaque: only the window layer gives it meaning.
using WindowHandle = void*;

enum : uint32_t {
    kWmNotify = 0x004E,
    kWmUser = 0x0400,
};

using WindowMessageReceiver =
    std::function<intptr_t(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)>;

// Sends one message and returns the receiver's result (0 when nobody takes
// it). A null window reaches nobody.
intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// One receiver per window; a new registration replaces the old one, an empty
// function removes it. false for a null window or when memory runs out.
bool SetWindowMessageReceiver(WindowHandle window, WindowMessageReceiver receiver);

// Serves every window that has no receiver of its own (the window layer).
// An empty function removes it. false when memory runs out.
bool SetWindowMessageServer(WindowMessageReceiver server);

// Registers a receiver for a scope.
class ScopedWindowMessageReceiver {
public:
    ScopedWindowMessageReceiver(WindowHandle window, WindowMessageReceiver receiver) : window_(window) {
        SetWindowMessageReceiver(window, std::move(receiver));
    }
    ~ScopedWindowMessageReceiver() { SetWindowMessageReceiver(window_, nullptr); }
    ScopedWindowMessageReceiver(const ScopedWindowMessageReceiver&) = delete;
    ScopedWindowMessageReceiver& operator=(const ScopedWindowMessageReceiver&) = delete;

private:
    WindowHandle window_;
};

} // namespace pfbase
