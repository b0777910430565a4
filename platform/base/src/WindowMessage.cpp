#include "base/WindowMessage.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace pfbase {
namespace {

using SharedReceiver = std::shared_ptr<const WindowMessageReceiver>;

// Receivers are held by shared pointer so that a send calls one outside the
// lock: a receiver may itself send, register or unregister. A receiver
// replaced while a send runs it stays alive until that call returns.
struct Table {
    std::mutex m;   // guards receivers and server
    std::map<WindowHandle, SharedReceiver> receivers;
    SharedReceiver server;
};

Table& TheTable() {
    static Table* table = new Table;   // outlives every static destructor
    return *table;
}

} // namespace

intptr_t SendWindowMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!window) return 0;
    Table& t = TheTable();
    SharedReceiver r;
    {
        std::lock_guard<std::mutex> lock(t.m);
        auto it = t.receivers.find(window);
        r = it != t.receivers.end() ? it->second : t.server;
    }
    return r ? (*r)(window, message, wParam, lParam) : 0;
}

bool SetWindowMessageReceiver(WindowHandle window, WindowMessageReceiver receiver) {
    if (!window) return false;
    Table& t = TheTable();
    try {
        std::lock_guard<std::mutex> lock(t.m);
        if (receiver)
            t.receivers[window] = std::make_shared<const WindowMessageReceiver>(std::move(receiver));
        else
            t.receivers.erase(window);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool SetWindowMessageServer(WindowMessageReceiver server) {
    Table& t = TheTable();
    try {
        SharedReceiver s = server ? std::make_shared<const WindowMessageReceiver>(std::move(server)) : nullptr;
        std::lock_guard<std::mutex> lock(t.m);
        t.server = std::move(s);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace pfbase
