// Sending and posting, and the procedure chain a message runs through.
#include "core/State.h"

#include "base/Clock.h"

namespace pfui {

using namespace detail;

namespace detail {

// The end of the chain. The class state object comes first, then the class procedure, then
// DefWindowProc. All are read under the lock but called without it, since a procedure may take any
// time and call back in.
intptr_t CallClassProc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::shared_ptr<ClassState> state;
    WNDPROC proc = nullptr;
    pfbase::ModuleHandle module = nullptr;
    {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(hwnd);
        if (!rec) return 0;
        state = rec->state;   // kept alive for the call, even if the window goes meanwhile
        proc = rec->cls->proc;
        module = rec->module;
    }
    // Lives to the end of the function, so it covers whichever of the three handles the message.
    pfres::ScopedThreadModule moduleState(module);
    if (state) return state->Proc(hwnd, message, wParam, lParam);
    if (proc) return proc(hwnd, message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// level is the number of layers still to pass: level 3 runs layers[2], and level 0 runs the class
// procedure.
intptr_t CallWindowChain(HWND hwnd, size_t level, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Layer layer;
    {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(hwnd);
        if (!rec) return 0;
        // Layers may have been removed since the caller read the level, so it is cut to what is
        // left.
        if (level > rec->layers.size()) level = rec->layers.size();
        if (level == 0) {
            lock.unlock();
            return CallClassProc(hwnd, message, wParam, lParam);
        }
        // Copied because the list may change once the lock is released, even from inside the
        // layer's own handler.
        layer = rec->layers[level - 1];
    }
    pfres::ScopedThreadModule moduleState(layer.module);
    if (layer.object) return layer.object->WindowProc(message, wParam, lParam);
    // The hook decides whether the message goes on: without a call to this function the lower
    // layers do not see it. Each step looks the window up again, so a window destroyed meanwhile
    // gives 0.
    return layer.hook(hwnd, message, wParam, lParam, [hwnd, level](uint32_t m, uintptr_t w, intptr_t l) {
        return CallWindowChain(hwnd, level - 1, m, w, l);
    });
}

// Starts at the newest layer and runs on the calling thread. SendMessage is the way in that first
// moves to the window's thread.
intptr_t Deliver(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    size_t level;
    {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(hwnd);
        if (!rec) return 0;
        level = rec->layers.size();
    }
    return CallWindowChain(hwnd, level, message, wParam, lParam);
}

namespace {

// Serves the host services' window-message send for the windows of this
// layer, for as long as the layer is loaded.
struct ServerRegistration {
    ServerRegistration() {
        pfbase::SetWindowMessageServer([](HWND h, uint32_t m, uintptr_t w, intptr_t l) {
            return SendMessage(h, m, w, l);
        });
    }
    // Cleared so that no call reaches this function after the layer is unloaded.
    ~ServerRegistration() { pfbase::SetWindowMessageServer(nullptr); }
};
ServerRegistration g_server;

} // namespace
} // namespace detail

intptr_t SendMessage(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return 0;
    intptr_t result = 0;
    // The lambda writes to a local variable by reference, so it must not run after RunOnOwner has
    // returned. If it does not run, the result stays 0.
    RunOnOwner(rec, [&] { result = Deliver(hwnd, message, wParam, lParam); });
    return result;
}

intptr_t SendDlgItemMessage(HWND parent, int id, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    HWND item = GetDlgItem(parent, id);
    return item ? SendMessage(item, message, wParam, lParam) : 0;
}

bool RunOnWindowThread(HWND hwnd, const std::function<void()>& fn) {
    RecordPtr rec = Find(hwnd);
    return rec && RunOnOwner(rec, fn);
}

bool PostMessage(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Global& g = G();
    Lock lock(g.m);
    uint64_t thread;
    if (!ThreadFor(hwnd, &thread)) return false;
    ThreadQueue& q = QueueOf(thread);
    // Time and cursor position are those of the posting, not of the later retrieval.
    q.posted.push_back(MSG{hwnd, message, wParam, lParam, uint32_t(pfbase::GetTickCount()), g.cursor});
    q.cv.notify_all();
    return true;
}

bool PostThreadMessage(uint64_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Global& g = G();
    Lock lock(g.m);
    // A thread without a queue is refused. The message carries a null window because it is
    // addressed to the thread.
    if (g.queues.find(threadId) == g.queues.end()) return false;
    ThreadQueue& q = QueueOf(threadId);
    q.posted.push_back(MSG{nullptr, message, wParam, lParam, uint32_t(pfbase::GetTickCount()), g.cursor});
    q.cv.notify_all();
    return true;
}

void PostQuitMessage(int exitCode) {
    Global& g = G();
    Lock lock(g.m);
    ThreadQueue& q = QueueOf(ThisThread());
    // Quit is a flag beside the queue and not a queued message, so posted messages stay in place
    // and a second call just replaces the exit code.
    q.quit = true;
    q.quitCode = exitCode;
    q.cv.notify_all();
}

intptr_t CallWindowProc(WNDPROC proc, HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace pfui
