// The thread's message queue, the loop that reads it, input turned into
// messages, and timers on the platform clock.
#include "core/State.h"
#include "core/Desktop.h"

#include "base/Clock.h"

#include <algorithm>
#include <chrono>

namespace pfui {

using namespace detail;

namespace {

thread_local MSG t_lastMessage{};

enum class Fetch { Got, Quit, None };

bool Matches(HWND filter, HWND h) { return !filter || h == filter || IsChild(filter, h); }

bool IsMouseEvent(uint32_t message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONUP; }

uint32_t MouseFlags(const InputEvent& ev) {
    // Order of SnapshotKeys: left, right, middle, shift, control, alt.
    uint32_t f = 0;
    if (ev.keys[0] & 0x80) f |= MK_LBUTTON;
    if (ev.keys[1] & 0x80) f |= MK_RBUTTON;
    if (ev.keys[2] & 0x80) f |= MK_MBUTTON;
    if (ev.keys[3] & 0x80) f |= MK_SHIFT;
    if (ev.keys[4] & 0x80) f |= MK_CONTROL;
    return f;
}

// The input at the front of the queue was left for another thread's window
// at this thread's last look: it is no input this thread waits for.
thread_local bool t_inputForAnother = false;

bool OwnedByMe(HWND h) {
    RecordPtr rec = Find(h);
    if (!rec) return false;
    Lock lock(G().m);
    return rec->thread == ThisThread();
}

// Takes the first input event off the queue (dropping it when nobody can
// take it) and turns it into a message for the capture, the window under
// the point or the focus.
bool TakeInput(MSG* msg, HWND filter, bool remove) {
    Global& g = G();
    for (;;) {
        InputEvent ev;
        {
            Lock lock(g.m);
            if (g.input.empty()) return false;
            ev = g.input.front();
        }
        auto consume = [&] {
            Lock lock(g.m);
            if (!g.input.empty()) g.input.pop_front();
            if (IsMouseEvent(ev.message)) g.cursor = ev.pt;
            ApplySnapshot(g.syncKeys, ev);
        };
        HWND target = nullptr;
        uint32_t message = ev.message;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
        // The capture or the window under the point takes the mouse and
        // the wheel (a person turns it over what they mean to scroll, as
        // today's desktops send it), the focus the keys. A window that does
        // not scroll hands the wheel to its parent (DefWindowProc).
        const bool wheel = ev.message == WM_MOUSEWHEEL;
        const HWND capture = IsMouseEvent(ev.message) || wheel ? GetCapture() : nullptr;
        const HWND focus = GetFocus();
        if (IsMouseEvent(ev.message) || wheel)
            target = capture && OwnedByMe(capture) ? capture : WindowFromPoint(ev.pt);
        else
            target = focus && OwnedByMe(focus) ? focus : GetActiveWindow();
        // Input for a window of another thread waits at the front for that
        // thread (as the input of one person comes in one order); only
        // input nobody's window takes is dropped.
        if (target && !OwnedByMe(target) && IsWindow(target)) {
            t_inputForAnother = true;
            return false;
        }
        if (!target) {
            if (!remove) return false;
            consume();
            continue;
        }
        if (!Matches(filter, target)) return false;
        if (IsMouseEvent(ev.message)) {
            intptr_t hit = capture == target ? intptr_t(HTCLIENT)
                                             : SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(ev.pt.x, ev.pt.y));
            const bool down = ev.message == WM_LBUTTONDOWN || ev.message == WM_RBUTTONDOWN ||
                              ev.message == WM_MBUTTONDOWN;
            uint32_t classStyle = 0;
            {
                Lock lock(g.m);
                RecordPtr rec = FindLocked(target);
                if (rec) classStyle = rec->cls->style;
            }
            if (hit == HTCLIENT) {
                POINT client = ev.pt;
                ScreenToClient(target, &client);
                wParam = MouseFlags(ev);
                lParam = MAKELPARAM(client.x, client.y);
            } else {
                message = ev.message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
                wParam = uintptr_t(hit);
                lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
            }
            if (down && ev.doubleClick && (classStyle & CS_DBLCLKS)) message += 2;
            if (remove && down) {
                HWND top = GetAncestorRoot(target);
                if (top && top != GetActiveWindow()) {
                    SetClickActivation(true);
                    SetActiveWindow(top);
                    SetClickActivation(false);
                }
            }
        } else if (wheel) {
            wParam = MAKEWPARAM(MouseFlags(ev), uint16_t(int16_t(ev.wheel)));
            lParam = MAKELPARAM(ev.pt.x, ev.pt.y);
        } else {
            const bool alt = (ev.keys[5] & 0x80) != 0;
            const bool up = ev.message == WM_KEYUP;
            if (alt || ev.vk == VK_F10) message = up ? WM_SYSKEYUP : WM_SYSKEYDOWN;
            wParam = ev.vk;
            uint64_t lp = 1;
            if (alt) lp |= 1u << 29;
            if (up) lp |= 3u << 30;
            if (ev.textFollows) lp |= kKeyTextFollows;
            lp |= uint64_t(ev.character) << 32;
            lParam = intptr_t(lp);
        }
        if (remove) consume();
        const bool pointed = IsMouseEvent(ev.message) || ev.message == WM_MOUSEWHEEL;
        *msg = MSG{target, message, wParam, lParam, uint32_t(pfbase::GetTickCount()), pointed ? ev.pt : POINT{}};
        if (!pointed) GetCursorPos(&msg->pt);
        return true;
    }
}

Fetch FetchOne(MSG* msg, HWND filter, bool remove) {
    t_inputForAnother = false;
    ServeSentMessages();
    Global& g = G();
    const uint64_t me = ThisThread();
    // What this thread's windows drew since the last read goes to the
    // screen before the next message is handled.
    PresentOnDesktop(me);
    {
        Lock lock(g.m);
        ThreadQueue& q = QueueOf(me);
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            // A WM_QUIT posted from another thread (PostThreadMessage) ends
            // the loops as the thread's own PostQuitMessage does.
            if (!it->hwnd && it->message == WM_QUIT) {
                *msg = *it;
                if (remove) q.posted.erase(it);
                return Fetch::Quit;
            }
            if (filter && !(it->hwnd && Matches(filter, it->hwnd))) continue;
            *msg = *it;
            if (remove) q.posted.erase(it);
            return Fetch::Got;
        }
        if (q.quit && !filter) {
            *msg = MSG{nullptr, WM_QUIT, uintptr_t(q.quitCode), 0, uint32_t(pfbase::GetTickCount()), g.cursor};
            if (remove) q.quit = false;
            return Fetch::Quit;
        }
    }
    if (TakeInput(msg, filter, remove)) return Fetch::Got;
    for (;;) {
        HWND p = FindWindowToPaint(me, filter);
        if (!p) break;
        {
            Lock lock(g.m);
            RecordPtr rec = FindLocked(p);
            if (!rec) break;
            if (!rec->update.empty()) {
                *msg = MSG{p, WM_PAINT, 0, 0, uint32_t(pfbase::GetTickCount()), g.cursor};
                return Fetch::Got;
            }
            if (!remove) break;
            rec->ncPending = false;
        }
        // Only the frame is out of date: it is painted here, not queued.
        Deliver(p, WM_NCPAINT, 1, 0);
    }
    {
        Lock lock(g.m);
        const int64_t now = pfbase::GetTickCount64();
        Timer* due = nullptr;
        for (Timer& t : g.timers) {
            if (t.thread != me || t.due > now) continue;
            if (filter && !(t.hwnd && Matches(filter, t.hwnd))) continue;
            if (!due || t.due < due->due) due = &t;
        }
        if (due) {
            *msg = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<intptr_t>(due->proc),
                       uint32_t(now), g.cursor};
            if (remove) due->due = now + due->period;
            return Fetch::Got;
        }
    }
    return Fetch::None;
}

bool ClockIsManual() { return dynamic_cast<pfbase::ManualClock*>(&pfbase::Clock()) != nullptr; }

} // namespace

namespace detail {

void QueueInput(InputEvent ev, uint64_t thread) {
    Global& g = G();
    Lock lock(g.m);
    switch (ev.message) {
    case WM_LBUTTONDOWN: g.asyncKeys[VK_LBUTTON] |= 0x80; break;
    case WM_LBUTTONUP: g.asyncKeys[VK_LBUTTON] &= 0x7F; break;
    case WM_RBUTTONDOWN: g.asyncKeys[VK_RBUTTON] |= 0x80; break;
    case WM_RBUTTONUP: g.asyncKeys[VK_RBUTTON] &= 0x7F; break;
    case WM_MBUTTONDOWN: g.asyncKeys[VK_MBUTTON] |= 0x80; break;
    case WM_MBUTTONUP: g.asyncKeys[VK_MBUTTON] &= 0x7F; break;
    case WM_KEYDOWN: g.asyncKeys[ev.vk & 0xFF] |= 0x80; break;
    case WM_KEYUP: g.asyncKeys[ev.vk & 0xFF] &= 0x7F; break;
    default: break;
    }
    SnapshotKeys(&ev);
    g.input.push_back(ev);
    WakeThread(thread);
}

void RunOnThreadLater(uint64_t thread, std::function<void()> fn) {
    Global& g = G();
    Lock lock(g.m);
    auto item = std::make_shared<SentItem>();
    item->run = std::move(fn);
    QueueOf(thread).sent.push_back(item);
    WakeThread(thread);
}

int64_t NextTimerDue(uint64_t thread) {
    int64_t next = -1;
    for (const Timer& t : G().timers)
        if (t.thread == thread && (next < 0 || t.due < next)) next = t.due;
    return next;
}

} // namespace detail

bool GetMessage(MSG* msg, HWND filter) {
    if (!msg) return false;
    Global& g = G();
    const uint64_t me = ThisThread();
    for (;;) {
        Fetch f = FetchOne(msg, filter, true);
        if (f == Fetch::Got) return true;
        if (f == Fetch::Quit) return false;
        IdleHandler* idle;
        int64_t nextDue;
        {
            Lock lock(g.m);
            auto it = g.idle.find(me);
            idle = it == g.idle.end() ? nullptr : it->second;
            nextDue = NextTimerDue(me);
        }
        if (idle && idle->OnIdle(nextDue)) continue;
        Lock lock(g.m);
        ThreadQueue& q = QueueOf(me);
        if (!q.posted.empty() || !q.sent.empty() || q.quit || (!g.input.empty() && !t_inputForAnother)) continue;
        nextDue = NextTimerDue(me);
        const bool sources = q.inputSources > 0 || (idle && idle->HasSteps());
        const bool manual = ClockIsManual();
        // Nobody at the screen and nothing that could still come: the loop
        // ends rather than waiting forever.
        if ((nextDue < 0 || manual) && !sources) {
            *msg = MSG{};
            return false;
        }
        int64_t waitMs = 50;
        if (nextDue >= 0 && !manual) waitMs = std::max<int64_t>(0, std::min<int64_t>(50, nextDue - pfbase::GetTickCount64()));
        if (waitMs > 0) q.cv.wait_for(lock, std::chrono::milliseconds(waitMs));
    }
}

bool PeekMessage(MSG* msg, HWND filter, uint32_t removal) {
    if (!msg) return false;
    return FetchOne(msg, filter, (removal & PM_REMOVE) != 0) != Fetch::None;
}

bool HasPendingMessages() {
    MSG msg;
    return FetchOne(&msg, nullptr, false) != Fetch::None;
}

namespace {

// A US keyboard: the character a key gives, 0 for none.
uint32_t CharOfKey(uint32_t vk, bool shift, bool ctrl) {
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return vk - 'A' + 1;
        return shift ? vk : vk - 'A' + 'a';
    }
    if (ctrl) return 0;
    if (vk >= '0' && vk <= '9') return shift ? uint32_t(")!@#$%^&*("[vk - '0']) : vk;
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    default: return 0;
    }
}

} // namespace

bool TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
    uint32_t ch;
    if (msg->wParam == VK_PACKET) {
        ch = uint32_t(uint64_t(msg->lParam) >> 32);
    } else if (uint64_t(msg->lParam) & kKeyTextFollows) {
        return false;
    } else {
        bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
        ch = CharOfKey(uint32_t(msg->wParam), shift, ctrl);
    }
    if (!ch) return false;
    return PostMessage(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam & 0xFFFFFFFF);
}

intptr_t DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // The procedure runs with the module that set the timer.
        pfbase::ModuleHandle module = nullptr;
        {
            Lock lock(G().m);
            for (const Timer& t : G().timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam) module = t.module;
        }
        pfres::ScopedThreadModule moduleState(module);
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd || !OwnedByMe(msg->hwnd)) return 0;
    intptr_t result = Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // Whatever the procedure did not validate counts as painted: a
        // window that ignores WM_PAINT must not get it forever.
        Lock lock(G().m);
        RecordPtr rec = FindLocked(msg->hwnd);
        if (rec) {
            rec->update.clear();
            rec->erase = false;
        }
    }
    return result;
}

bool PumpMessage() {
    MSG msg;
    if (!GetMessage(&msg)) {
        t_lastMessage = msg;
        return false;
    }
    t_lastMessage = msg;
    if (!WalkPreTranslateTree(GetAncestorRoot(msg.hwnd), &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return true;
}

int RunMessageLoop() {
    while (PumpMessage()) {
    }
    return t_lastMessage.message == WM_QUIT ? int(t_lastMessage.wParam) : 0;
}

void ProcessPendingMessages() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Left for the loop that runs the thread.
            PostQuitMessage(int(msg.wParam));
            return;
        }
        if (!WalkPreTranslateTree(GetAncestorRoot(msg.hwnd), &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

uintptr_t SetTimer(HWND hwnd, uintptr_t id, uint32_t periodMs, TIMERPROC proc) {
    Global& g = G();
    Lock lock(g.m);
    uint64_t thread;
    if (!ThreadFor(hwnd, &thread)) return 0;
    if (!hwnd) {
        if (!proc) return 0;
        // A thread timer gets an id of its own.
        static uintptr_t nextId = 0x7000;
        id = ++nextId;
    }
    const int64_t due = pfbase::GetTickCount64() + std::max<uint32_t>(periodMs, 1);
    for (Timer& t : g.timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.period = std::max<uint32_t>(periodMs, 1);
            t.due = due;
            t.proc = proc;
            t.module = pfres::ThreadModule();
            WakeThread(thread);
            return id ? id : 1;
        }
    g.timers.push_back(Timer{hwnd, id, std::max<uint32_t>(periodMs, 1), due, proc, thread, pfres::ThreadModule()});
    QueueOf(thread);
    WakeThread(thread);
    return id ? id : 1;
}

bool KillTimer(HWND hwnd, uintptr_t id) {
    Global& g = G();
    Lock lock(g.m);
    auto it = std::find_if(g.timers.begin(), g.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == g.timers.end()) return false;
    g.timers.erase(it);
    // A WM_TIMER already queued is not taken back; timers are generated when
    // read, so none is.
    return true;
}

ScopedInputSource::ScopedInputSource() : thread_(ThisThread()) {
    Global& g = G();
    Lock lock(g.m);
    ++QueueOf(thread_).inputSources;
}

ScopedInputSource::~ScopedInputSource() {
    Global& g = G();
    Lock lock(g.m);
    auto it = g.queues.find(thread_);
    if (it != g.queues.end() && it->second->inputSources > 0) --it->second->inputSources;
}

} // namespace pfui
