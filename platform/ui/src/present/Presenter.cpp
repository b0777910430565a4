// The presenter: desktop windows for the layer's top-level windows, on
// SDL, and a person's input back into the layer's hardware queue.
#include "present/Presenter.h"
#include "present/DisplayLoss.h"

#include "core/State.h"
#include "gdi/Objects.h"

#include "ui/Screen.h"
#include "ui/System.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pfui {
namespace detail {
namespace {

// What the presenter knows of one top-level window. The owner thread
// writes the first part in PresentThread; the presenter thread keeps the
// second. Both under Presenter::m.
struct Mirror {
    HWND hwnd = nullptr;
    uint64_t thread = 0;
    RECT rect{};               // screen
    std::string title;
    bool popupMenu = false;    // a tracked popup menu: no frame, above the rest, not in the task bar
    bool minimized = false;
    bool maximized = false;
    bool active = false;
    RECT drag{};               // window coordinates: the caption a person moves the window by
    RECT client{};             // window coordinates
    bool sizable = false;      // a sizing border (not while maximised)
    Surface pixels;            // what the owner drew, as far as handed over
    Region dirty;              // pixels not yet on the screen
    bool gone = false;
    uint64_t updates = 0;      // pushes to the screen
    // Children someone counts the pushes of (ScreenUpdateCount): their
    // rectangle in window coordinates and the pushes that met it.
    struct Watched {
        RECT rect{};
        uint64_t updates = 0;
    };
    std::map<HWND, Watched> watched;

    SDL_Window* window = nullptr;
    uint32_t id = 0;
    RECT applied{};            // the placement last given to the desktop window
    std::string appliedTitle;
    bool appliedMinimized = false;
    bool appliedMaximized = false;   // as the window manager was told
    unsigned long xwindow = 0;       // the desktop window's X window
    bool appliedActive = false;
};
using MirrorPtr = std::shared_ptr<Mirror>;

enum class Mode { Undecided, Headless, Screen };

struct Presenter {
    std::mutex m;
    std::condition_variable started;
    std::map<HWND, MirrorPtr> mirrors;
    std::atomic<bool> ready{false};
    std::atomic<Mode> mode{Mode::Undecided};
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> wakePending{false};
    // The display went away and the program goes on: nothing reaches the
    // desktop library any more.
    std::atomic<bool> lost{false};
    uint32_t wakeEvent = 0;
    std::thread thread;
    std::string display;
    // Threads whose loops count the presenter as an input source (G().m).
    std::set<uint64_t> sources;
    POINT lastPoint{0, 0};     // presenter thread: the pointer, for the wheel
    // Presenter thread: a window manager moves and sizes the desktop
    // windows by their caption and border; without one the layer does.
    bool windowManager = false;
    // Presenter thread: the person was told that the display takes no
    // pictures of the windows.
    bool toldCannotDraw = false;
    std::function<void()> beforePush;   // under m
    // The display's screens (monitors), desktop coordinates: the presenter
    // thread writes them, the owner threads read them (both under m).
    std::vector<RECT> screens;
    // Presenter thread: the X display of the desktop windows (an Xlib
    // Display*), null until the first one is made or off X.
    void* x11 = nullptr;
    // The pointer as the display has it, asked by a window thread and
    // answered by the presenter's (under pointerM).
    std::mutex pointerM;
    std::condition_variable pointerAnswer;
    uint64_t pointerAsked = 0, pointerAnswered = 0;
    bool pointerKnown = false, pointerLeftDown = false;
    POINT pointerAt{};
    std::function<bool(uint32_t)> beforeButton;   // under m
    // Presenter thread: the X window whose move or size was handed to the
    // window manager, while its button may still be let go before the
    // manager takes the pointer (0 for none).
    unsigned long handedOver = 0;
    // Presenter thread: the last press handed to the window manager (the
    // desktop library's ticks, its desktop window and point), so that the
    // second press of a double click goes to the layer as one (the library
    // counts only the presses it saw itself).
    uint32_t handedTicks = 0, handedWindow = 0;
    POINT handedAt{}, dragPoint{};
    bool handedRecently = false, nextPressDoubles = false;
};

Presenter& P() {
    static Presenter* presenter = new Presenter;   // outlives static destructors
    return *presenter;
}

std::mutex& LostHandlerLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::function<int()>& LostHandler() {
    static auto* handler = new std::function<int()>;
    return *handler;
}
// The libraries listening for the loss (AddDisplayLossListener), under
// LostHandlerLock.
std::map<int, std::function<void()>>& LossListeners() {
    static auto* listeners = new std::map<int, std::function<void()>>;
    return *listeners;
}

// The presenter thread holds Presenter::m (while it applies the mirrors).
thread_local bool t_holdsPresenterLock = false;

// The program goes on without its display: the listeners are told, and
// this thread (the presenter's, inside the desktop library's call that
// heard the loss, which must not return into the library) stops here for
// good, giving up the presenter's lock for the window threads.
[[noreturn]] void LeaveTheDisplay(const std::string& why) {
    Presenter& p = P();
    // More than one connection may break: the first tells, the others stop.
    static std::atomic<bool> leaving{false};
    const bool first = !leaving.exchange(true);
    if (t_holdsPresenterLock) {
        t_holdsPresenterLock = false;
        p.m.unlock();
    }
    if (!first) {
        std::mutex never;
        std::condition_variable ended;
        std::unique_lock<std::mutex> lock(never);
        for (;;) ended.wait(lock);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    p.lost = true;
    std::vector<std::function<void()>> told;
    {
        std::lock_guard<std::mutex> lock(LostHandlerLock());
        for (auto& [id, heard] : LossListeners()) told.push_back(heard);
    }
    // Told from a thread of their own: this one is inside the display
    // library's call, holding its locks, which the listeners' posts must not
    // wait behind.
    std::thread([told] {
        for (const auto& heard : told) heard();
    }).detach();
    std::mutex never;
    std::condition_variable ended;
    std::unique_lock<std::mutex> lock(never);
    for (;;) ended.wait(lock);
}

// Who hears a lost display: the program (its handler, or none at all), or
// only the libraries that listen when the program set no handler.
bool OnlyListenersHear() {
    std::lock_guard<std::mutex> lock(LostHandlerLock());
    return !LostHandler() && !LossListeners().empty();
}

[[noreturn]] void EndProgramOnce(const std::string& why, bool displayLost) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    int status = 1;
    if (displayLost) {
        std::function<int()> handler;
        {
            std::lock_guard<std::mutex> lock(LostHandlerLock());
            handler = LostHandler();
        }
        if (handler) status = handler();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Other threads may hold the layer's locks or wait for the desktop: the
    // program ends here rather than unwinding into them.
    std::_Exit(status);
}

[[noreturn]] void EndProgram(const std::string& why, bool displayLost = false) {
    // More than one thread may hear the display go (each of its
    // connections breaks); the first ends the program, the others wait
    // here for it rather than cutting its clean-up short.
    static std::once_flag once;
    std::call_once(once, [&] { EndProgramOnce(why, displayLost); });
    std::mutex never;
    std::condition_variable ended;
    std::unique_lock<std::mutex> lock(never);
    for (;;) ended.wait(lock);
}

[[noreturn]] void OnDisplayLost(bool serverGone) {
    if (OnlyListenersHear())
        LeaveTheDisplay(serverGone ? "The display " + P().display + " went away; its windows are closed."
                                   : "The connection to the display " + P().display + " was cut; its windows are closed.");
    EndProgram(serverGone ? "The display " + P().display + " went away; the program ends."
                          : "The connection to the display " + P().display + " was cut; the program ends.",
               true);
}
[[noreturn]] void OnDisplayGone() { OnDisplayLost(true); }

Mode Decide() {
    Presenter& p = P();
    static std::once_flag once;
    std::call_once(once, [&p] {
        const char* headless = std::getenv("VXC_HEADLESS");
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool display = (x11 && *x11) || (wayland && *wayland);
        if (display) p.display = std::string("\"") + (x11 && *x11 ? x11 : wayland) + "\"";
        p.mode = display && !(headless && std::strcmp(headless, "1") == 0) ? Mode::Screen : Mode::Headless;
    });
    return p.mode.load();
}

// The window threads never call the desktop library: its wake-up writes
// to the display's connection, and a display lost meanwhile would stop the
// window's thread there for good. The presenter looks for what they handed
// over at least every kLookMs.
constexpr uint32_t kLookMs = 10;
void Wake() { P().wakePending = true; }

// ---- keys ----

uint32_t VkOf(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return 'A' + uint32_t(s - SDL_SCANCODE_A);
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + uint32_t(s - SDL_SCANCODE_1);
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return VK_F1 + uint32_t(s - SDL_SCANCODE_F1);
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return 0x61 + uint32_t(s - SDL_SCANCODE_KP_1);
    switch (s) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return 0xBD;
    case SDL_SCANCODE_EQUALS: return 0xBB;
    case SDL_SCANCODE_LEFTBRACKET: return 0xDB;
    case SDL_SCANCODE_RIGHTBRACKET: return 0xDD;
    case SDL_SCANCODE_BACKSLASH: return 0xDC;
    case SDL_SCANCODE_SEMICOLON: return 0xBA;
    case SDL_SCANCODE_APOSTROPHE: return 0xDE;
    case SDL_SCANCODE_GRAVE: return 0xC0;
    case SDL_SCANCODE_COMMA: return 0xBC;
    case SDL_SCANCODE_PERIOD: return 0xBE;
    case SDL_SCANCODE_SLASH: return 0xBF;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_KP_0: return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
    case SDL_SCANCODE_KP_PLUS: return 0x6B;
    case SDL_SCANCODE_KP_MINUS: return 0x6D;
    case SDL_SCANCODE_KP_PERIOD: return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return VK_SHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return VK_CONTROL;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT: return VK_MENU;
    default: return 0;
    }
}

// Ctrl and the left Alt make a key a command: its character comes from the
// key, and the desktop's typed text for it is not taken. The right Alt
// (AltGr) only chooses characters.
bool CommandModifiers() { return (SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) != 0; }

// A key the desktop also reports as typed text.
bool GivesText(SDL_Keycode key) { return key >= 32 && key != 127 && !(key & SDLK_SCANCODE_MASK); }

// ---- the presenter thread ----

MirrorPtr MirrorOfWindow(uint32_t id) {
    Presenter& p = P();
    std::lock_guard<std::mutex> lock(p.m);
    for (auto& [h, mirror] : p.mirrors)
        if (mirror->window && mirror->id == id) return mirror;
    return nullptr;
}

struct Target {
    HWND hwnd = nullptr;
    uint64_t thread = 0;
    POINT origin{};
    bool popupMenu = false;
};

bool TargetOf(uint32_t windowId, Target* t) {
    MirrorPtr m = MirrorOfWindow(windowId);
    if (!m) return false;
    std::lock_guard<std::mutex> lock(P().m);
    *t = Target{m->hwnd, m->thread, POINT{m->applied.left, m->applied.top}, m->popupMenu};
    return true;
}

void Mouse(uint32_t windowId, uint32_t message, int32_t x, int32_t y, bool doubleClick = false) {
    Target t;
    if (!TargetOf(windowId, &t)) return;
    POINT pt{t.origin.x + x, t.origin.y + y};
    P().lastPoint = pt;
    InputEvent ev{message, pt, 0, 0, doubleClick, {}};
    QueueInput(ev, t.thread);
}

void Key(uint32_t windowId, const SDL_KeyboardEvent& k) {
    const uint32_t vk = VkOf(k.keysym.scancode);
    if (!vk) return;
    Target t;
    if (!TargetOf(windowId, &t)) return;
    InputEvent ev{k.type == SDL_KEYDOWN ? uint32_t(WM_KEYDOWN) : uint32_t(WM_KEYUP), P().lastPoint, vk, 0, false, {}};
    ev.textFollows = k.type == SDL_KEYDOWN && GivesText(k.keysym.sym) && !CommandModifiers();
    QueueInput(ev, t.thread);
}

bool WellFormedUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!n || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void Text(uint32_t windowId, const char* typed) {
    if (CommandModifiers()) return;
    Target t;
    if (!TargetOf(windowId, &t)) return;
    // Without an input method the desktop library hands over what X's
    // plain key lookup gives: Latin-1 bytes for the characters of Latin-1.
    std::string text = typed;
    std::u32string characters;
    if (WellFormedUtf8(text)) {
        characters = CodePointsOf(text);
    } else {
        for (unsigned char c : text) characters.push_back(char32_t(c));
    }
    for (char32_t c : characters) {
        QueueInput(InputEvent{WM_KEYDOWN, P().lastPoint, VK_PACKET, uint32_t(c), false, {}}, t.thread);
        QueueInput(InputEvent{WM_KEYUP, P().lastPoint, VK_PACKET, uint32_t(c), false, {}}, t.thread);
    }
}

void WindowEvent(const SDL_WindowEvent& w) {
    MirrorPtr m = MirrorOfWindow(w.windowID);
    if (!m) return;
    Presenter& p = P();
    HWND hwnd;
    uint64_t thread;
    bool popup, minimized, maximized, toldMaximized, managed;
    {
        std::lock_guard<std::mutex> lock(p.m);
        hwnd = m->hwnd;
        thread = m->thread;
        popup = m->popupMenu;
        minimized = m->minimized;
        maximized = m->maximized;
        toldMaximized = m->appliedMaximized;
        managed = p.windowManager;
    }
    switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
        if (!popup) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case SDL_WINDOWEVENT_MOVED: {
        // The layer's lock is taken after the presenter's is given back,
        // never while it is held.
        {
            std::lock_guard<std::mutex> lock(p.m);
            if (m->applied.left == w.data1 && m->applied.top == w.data2) break;
            OffsetRect(&m->applied, w.data1 - m->applied.left, w.data2 - m->applied.top);
        }
        const int32_t x = w.data1, y = w.data2;
        RunOnThreadLater(thread, [hwnd, x, y] {
            SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        });
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        {
            std::lock_guard<std::mutex> lock(p.m);
            if (Width(m->applied) == w.data1 && Height(m->applied) == w.data2) break;
            m->applied.right = m->applied.left + w.data1;
            m->applied.bottom = m->applied.top + w.data2;
        }
        const int32_t cx = w.data1, cy = w.data2;
        RunOnThreadLater(thread, [hwnd, cx, cy] {
            SetWindowPos(hwnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        });
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED: {
        std::lock_guard<std::mutex> lock(p.m);
        m->dirty.add(RECT{0, 0, m->pixels.width, m->pixels.height});
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (popup) break;
        RunOnThreadLater(thread, [hwnd] {
            if (IsWindow(hwnd) && IsWindowEnabled(hwnd) && GetActiveWindow() != hwnd) SetActiveWindow(hwnd);
        });
        break;
    case SDL_WINDOWEVENT_MINIMIZED: {
        {
            std::lock_guard<std::mutex> lock(p.m);
            m->appliedMinimized = true;
        }
        if (!minimized) PostMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    }
    case SDL_WINDOWEVENT_RESTORED: {
        {
            std::lock_guard<std::mutex> lock(p.m);
            m->appliedMinimized = false;
        }
        if (minimized) {
            PostMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        } else if (managed && maximized && toldMaximized) {
            // The window manager restored the window the layer maximised.
            {
                std::lock_guard<std::mutex> lock(p.m);
                m->appliedMaximized = false;
            }
            PostMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
        break;
    }
    case SDL_WINDOWEVENT_MAXIMIZED:
        // Maximised by the window manager: the layer's window follows.
        if (!managed || maximized) break;
        {
            std::lock_guard<std::mutex> lock(p.m);
            m->appliedMaximized = true;
        }
        PostMessage(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        break;
    default: break;
    }
}

// The display's screens as the desktop library has them now; the layer's
// screen is the first one's size (lock not held).
void ReadScreens() {
    std::vector<RECT> screens;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayBounds(i, &r) == 0 && r.w > 0 && r.h > 0) screens.push_back(RECT{r.x, r.y, r.x + r.w, r.y + r.h});
    }
    if (screens.empty()) return;
    {
        std::lock_guard<std::mutex> lock(P().m);
        P().screens = screens;
    }
    SetScreenSize(Width(screens.front()), Height(screens.front()));
}

// As the desktop library counts clicks.
constexpr uint32_t kDoubleClickMs = 500;
constexpr int32_t kDoubleClickReach = 4;

// A press at the point would be the second of a double click whose first
// went to the window manager (presenter thread).
bool FollowsHandedPress(uint32_t window, POINT at) {
    const Presenter& p = P();
    return p.handedRecently && p.handedWindow == window && SDL_GetTicks() - p.handedTicks <= kDoubleClickMs &&
           std::abs(at.x - p.handedAt.x) <= kDoubleClickReach && std::abs(at.y - p.handedAt.y) <= kDoubleClickReach;
}

uint32_t ButtonMessage(uint8_t button, bool down) {
    switch (button) {
    case SDL_BUTTON_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
    }
}

void Handle(const SDL_Event& e) {
    Presenter& p = P();
    if (e.type == p.wakeEvent) {
        p.wakePending = false;
        return;
    }
    switch (e.type) {
    case SDL_QUIT:
        // Signals are left to the program and the last window closing does
        // not quit: the desktop itself has gone.
        OnDisplayGone();
    case SDL_WINDOWEVENT: WindowEvent(e.window); break;
    case SDL_DISPLAYEVENT: ReadScreens(); break;
    case SDL_MOUSEMOTION: Mouse(e.motion.windowID, WM_MOUSEMOVE, e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        const uint32_t message = ButtonMessage(e.button.button, down);
        if (!message) break;
        std::function<bool(uint32_t)> hook;
        {
            std::lock_guard<std::mutex> lock(p.m);
            hook = p.beforeButton;
        }
        if (hook && !hook(message)) break;
        if (down) {
            // A click gives the desktop window the keyboard, as a window
            // manager does; a popup menu never takes it.
            SDL_Window* w = SDL_GetWindowFromID(e.button.windowID);
            Target t;
            if (w && TargetOf(e.button.windowID, &t) && !t.popupMenu && SDL_GetKeyboardFocus() != w)
                SDL_SetWindowInputFocus(w);
        }
        bool doubleClick = down && e.button.clicks % 2 == 0;
        if (down && message == WM_LBUTTONDOWN) {
            doubleClick = doubleClick || (p.nextPressDoubles && FollowsHandedPress(e.button.windowID, POINT{e.button.x, e.button.y}));
            p.nextPressDoubles = false;
            p.handedRecently = false;
        }
        Mouse(e.button.windowID, message, e.button.x, e.button.y, doubleClick);
        break;
    }
    case SDL_MOUSEWHEEL: {
        Target t;
        if (!TargetOf(e.wheel.windowID, &t)) break;
        int32_t notches = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (!notches) break;
        InputEvent ev{WM_MOUSEWHEEL, POINT{t.origin.x + e.wheel.mouseX, t.origin.y + e.wheel.mouseY}, 0, 0, false, {}};
        ev.wheel = notches * WHEEL_DELTA;
        QueueInput(ev, t.thread);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: Key(e.key.windowID, e.key); break;
    case SDL_TEXTINPUT: Text(e.text.windowID, e.text.text); break;
    default: break;
    }
}

// With a window manager the caption and the sizing border are its (the
// press never reaches the layer); without one every press goes to the
// layer, whose own loop moves and sizes the window.
SDL_HitTestResult HitTest(SDL_Window*, const SDL_Point* pt, void* data) {
    auto* mirror = static_cast<Mirror*>(data);
    std::lock_guard<std::mutex> lock(P().m);
    if (!P().windowManager) return SDL_HITTEST_NORMAL;
    // A double click on the caption is the layer's (it maximises and
    // restores the window); its second press goes to the layer as one.
    if (PtInRect(mirror->drag, POINT{pt->x, pt->y}) && FollowsHandedPress(mirror->id, POINT{pt->x, pt->y})) {
        P().nextPressDoubles = true;
        return SDL_HITTEST_NORMAL;
    }
    P().dragPoint = POINT{pt->x, pt->y};
    // A press already let go is the layer's (a click): handed to the window
    // manager, its move would wait for a release that has come and gone.
    int32_t x = 0, y = 0;
    bool down = true;
    if (X11Pointer(P().x11, &x, &y, &down) && !down) return SDL_HITTEST_NORMAL;
    const POINT p{pt->x, pt->y};
    if (PtInRect(mirror->drag, p)) return SDL_HITTEST_DRAGGABLE;
    // Inside the border: the client area and the caption with its buttons.
    const RECT inner{mirror->client.left, mirror->client.left, mirror->client.right, mirror->client.bottom};
    if (!mirror->sizable || PtInRect(inner, p)) return SDL_HITTEST_NORMAL;
    constexpr int32_t kCorner = 16;
    const int32_t w = mirror->pixels.width, h = mirror->pixels.height;
    const bool left = p.x < kCorner, right = p.x >= w - kCorner, top = p.y < kCorner, bottom = p.y >= h - kCorner;
    if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
    if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
    if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    if (p.x < mirror->client.left) return SDL_HITTEST_RESIZE_LEFT;
    if (p.x >= mirror->client.right) return SDL_HITTEST_RESIZE_RIGHT;
    if (p.y >= mirror->client.bottom) return SDL_HITTEST_RESIZE_BOTTOM;
    return SDL_HITTEST_RESIZE_TOP;
}

// Brings the desktop windows up to what the owners handed over (lock held).
// The desktop gives no picture to draw a window into (an X server of 8 bits
// a pixel: "Unknown window pixel format"): no window can be seen, so the
// person hears why, once, rather than staring at empty frames.
void CannotDraw(Presenter& p, SDL_Window* window) {
    if (p.toldCannotDraw) return;
    p.toldCannotDraw = true;
    std::string why = "Cannot draw the windows on the display " + p.display + ": " + SDL_GetError() +
                      " (the windows need a display of 16, 24 or 32 bits a pixel";
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        if (const int depth = X11Depth(info.info.x11.display)) why += "; this one has " + std::to_string(depth);
    }
    why += "). Alt+F4 closes the window under the pointer; Ctrl+C where the program was started ends it.";
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
}

void Apply() {
    Presenter& p = P();
    for (auto it = p.mirrors.begin(); it != p.mirrors.end();) {
        Mirror& m = *it->second;
        if (m.gone) {
            if (m.window) SDL_DestroyWindow(m.window);
            it = p.mirrors.erase(it);
            continue;
        }
        ++it;
        const int32_t w = m.pixels.width, h = m.pixels.height;
        if (w <= 0 || h <= 0) continue;
        if (!m.window) {
            uint32_t flags = SDL_WINDOW_BORDERLESS;
            if (m.popupMenu) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
            // A window with a sizing border is sizable on the desktop too
            // (no fixed size hints); the window manager's sizes come back
            // as the layer's (SIZE_CHANGED).
            if (m.sizable) flags |= SDL_WINDOW_RESIZABLE;
            m.window = SDL_CreateWindow(m.title.c_str(), m.rect.left, m.rect.top, w, h, flags);
            if (!m.window) continue;
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(m.window, &info) && info.subsystem == SDL_SYSWM_X11) {
                p.windowManager = X11WindowManagerRuns(info.info.x11.display);
                p.x11 = info.info.x11.display;
                m.xwindow = info.info.x11.window;
            }
            m.id = SDL_GetWindowID(m.window);
            SDL_SetWindowHitTest(m.window, HitTest, &m);
            m.applied = m.rect;
            m.appliedTitle = m.title;
            m.dirty.add(RECT{0, 0, w, h});
        }
        if (m.rect.left != m.applied.left || m.rect.top != m.applied.top)
            SDL_SetWindowPosition(m.window, m.rect.left, m.rect.top);
        if (Width(m.rect) != Width(m.applied) || Height(m.rect) != Height(m.applied)) {
            SDL_SetWindowSize(m.window, w, h);
            m.dirty.add(RECT{0, 0, w, h});
        }
        m.applied = m.rect;
        if (m.title != m.appliedTitle) {
            SDL_SetWindowTitle(m.window, m.title.c_str());
            m.appliedTitle = m.title;
        }
        if (m.minimized != m.appliedMinimized) {
            if (m.minimized) SDL_MinimizeWindow(m.window);
            else SDL_RestoreWindow(m.window);
            m.appliedMinimized = m.minimized;
        }
        // The layer maximises its windows itself; a window manager hears
        // of it, so that it keeps the window as it is and shows its state.
        if (m.maximized != m.appliedMaximized) {
            if (p.windowManager) X11SetMaximized(p.x11, m.xwindow, m.maximized);
            m.appliedMaximized = m.maximized;
        }
        if (m.active && !m.appliedActive) SDL_RaiseWindow(m.window);
        m.appliedActive = m.active;
        if (m.dirty.empty()) continue;
        SDL_Surface* screen = SDL_GetWindowSurface(m.window);
        if (!screen) CannotDraw(p, m.window);
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(m.pixels.px.data(), w, h, 32, w * 4,
                                                                 SDL_PIXELFORMAT_RGB888);
        if (!screen || !source) {
            if (source) SDL_FreeSurface(source);
            continue;
        }
        std::vector<SDL_Rect> rects;
        for (RECT r : m.dirty.rects()) {
            IntersectRect(&r, r, RECT{0, 0, std::min(w, screen->w), std::min(h, screen->h)});
            if (IsRectEmpty(r)) continue;
            SDL_Rect s{r.left, r.top, Width(r), Height(r)};
            SDL_Rect d = s;
            SDL_BlitSurface(source, &s, screen, &d);
            rects.push_back(s);
        }
        SDL_FreeSurface(source);
        m.dirty.clear();
        if (!rects.empty() && p.beforePush) p.beforePush();
        if (!rects.empty() && SDL_UpdateWindowSurfaceRects(m.window, rects.data(), int(rects.size())) == 0) {
            ++m.updates;
            for (auto& [child, w] : m.watched)
                for (const SDL_Rect& s : rects) {
                    RECT pushed{s.x, s.y, s.x + s.w, s.y + s.h}, met{};
                    if (IntersectRect(&met, pushed, w.rect)) {
                        ++w.updates;
                        break;
                    }
                }
        }
    }
}

// A move or size handed to the window manager must not outlive its button:
// let go before the manager took the pointer, the request is taken back
// (presenter thread).
void WatchHandedOver() {
    Presenter& p = P();
    if (!p.handedOver) return;
    int32_t x = 0, y = 0;
    bool down = true;
    if (X11Pointer(p.x11, &x, &y, &down) && down) return;
    X11CancelMoveResize(p.x11, p.handedOver);
    p.handedOver = 0;
}

// Sees the desktop library's events as it makes them, on the presenter's
// thread: the hand-over of a move to the window manager right after the
// request went out, and the manager taking the pointer.
int WatchEvents(void*, SDL_Event* e) {
    Presenter& p = P();
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_HIT_TEST) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window* w = SDL_GetWindowFromID(e->window.windowID);
        p.handedRecently = true;
        p.handedTicks = SDL_GetTicks();
        p.handedWindow = e->window.windowID;
        p.handedAt = p.dragPoint;
        if (w && SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11) {
            p.handedOver = info.info.x11.window;
            WatchHandedOver();
        }
    } else if (e->type == SDL_SYSWMEVENT && p.handedOver && e->syswm.msg &&
               e->syswm.msg->subsystem == SDL_SYSWM_X11 &&
               X11PointerTakenFrom(&e->syswm.msg->msg.x11.event, p.handedOver)) {
        // The manager has the pointer and hears the release itself, unless
        // the button went up before.
        WatchHandedOver();
        p.handedOver = 0;
    }
    return 0;
}

// Answers the window threads' question for the pointer (presenter thread,
// lock not held), from the display itself: the desktop library's events
// may never tell of a release (its pointer grab, taken and let go as it
// reads the press, can send the rest of a drag to another window).
void AnswerPointer() {
    Presenter& p = P();
    uint64_t asked;
    {
        std::lock_guard<std::mutex> lock(p.pointerM);
        if (p.pointerAnswered >= p.pointerAsked) return;
        asked = p.pointerAsked;
    }
    int32_t x = 0, y = 0;
    bool left = false;
    const bool known = p.x11 && X11Pointer(p.x11, &x, &y, &left);
    {
        std::lock_guard<std::mutex> lock(p.pointerM);
        p.pointerAnswered = asked;
        p.pointerKnown = known;
        p.pointerLeftDown = left;
        p.pointerAt = POINT{x, y};
    }
    p.pointerAnswer.notify_all();
}

void Run() {
    Presenter& p = P();
    // A write to a display that went away, or whose connection was cut,
    // raises SIGPIPE on the thread that wrote, and the signal would end the
    // program before the X library tells the loss. Blocked here (and in the
    // threads the desktop library starts from here), the write fails, the
    // library hears the failure and the program ends as a lost display
    // does. The rest of the process keeps the signal as it had it.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The layer's pixels go to the display as they are (shared memory
    // images on X11); a GL renderer in between would only add a copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    IgnoreRefusedWakeUps();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        EndProgram("Cannot show windows on the display " + p.display + ": " + SDL_GetError() +
                   " (VXC_HEADLESS=1 runs without a screen).");
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) OnX11DisplayLost(OnDisplayLost);
    // Before the first window is placed: a maximised window fills the
    // display's screen, not a screen size of the layer's own.
    ReadScreens();
    {
        std::lock_guard<std::mutex> lock(p.m);
        p.wakeEvent = SDL_RegisterEvents(1);
        p.ready = true;
    }
    p.started.notify_all();
    SDL_StartTextInput();
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_AddEventWatch(WatchEvents, nullptr);
    for (;;) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, p.wakePending.exchange(false) ? 0 : int(kLookMs))) {
            Handle(e);
            while (SDL_PollEvent(&e)) Handle(e);
        }
        AnswerPointer();
        WatchHandedOver();
        std::lock_guard<std::mutex> lock(p.m);
        t_holdsPresenterLock = true;
        Apply();
        t_holdsPresenterLock = false;
        // Read under the lock Stop sets it with: once this thread sees it,
        // Stop's wake event is in the queue, so the teardown below never
        // destroys the queue while Stop is still pushing into it.
        if (p.stop) break;
    }
    {
        std::lock_guard<std::mutex> lock(p.m);
        for (auto& [h, m] : p.mirrors)
            if (m->window) SDL_DestroyWindow(m->window);
        p.mirrors.clear();
    }
    SDL_StopTextInput();
    SDL_DelEventWatch(WatchEvents, nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void Stop() {
    Presenter& p = P();
    // A presenter that lost its display stays where it stopped.
    if (!p.running || !p.ready || p.lost) return;
    {
        std::lock_guard<std::mutex> lock(p.m);
        p.stop = true;
        SDL_Event e{};
        e.type = p.wakeEvent;
        SDL_PushEvent(&e);
    }
    if (p.thread.joinable()) p.thread.join();
}

// Every thread that starts it goes on once it runs.
void Start() {
    Presenter& p = P();
    const bool first = !p.running.exchange(true);
    if (first) p.thread = std::thread(Run);
    std::unique_lock<std::mutex> lock(p.m);
    p.started.wait(lock, [&] { return p.ready.load(); });
    lock.unlock();
    if (!first) return;
    ShowMessageBoxesOnScreen();
    std::atexit(Stop);
}

bool IsPopupMenu(const WindowRecord& rec) { return rec.cls && rec.cls->name == "#32768"; }

} // namespace

bool PresenterActive() { return P().running.load(std::memory_order_relaxed) && P().ready && !P().lost; }

bool ScreenOf(const RECT& window, RECT* screen) {
    Presenter& p = P();
    if (!p.ready || !screen) return false;
    std::lock_guard<std::mutex> lock(p.m);
    if (p.screens.empty()) return false;
    const RECT* best = &p.screens.front();
    int64_t most = 0;
    for (const RECT& s : p.screens) {
        RECT met{};
        if (!IntersectRect(&met, window, s)) continue;
        const int64_t area = int64_t(Width(met)) * Height(met);
        if (area > most) {
            most = area;
            best = &s;
        }
    }
    *screen = *best;
    return true;
}

bool PointerNow(POINT* at, bool* leftDown) {
    Presenter& p = P();
    if (!PresenterActive() || !at || !leftDown) return false;
    std::unique_lock<std::mutex> lock(p.pointerM);
    const uint64_t asked = ++p.pointerAsked;
    Wake();
    // The presenter looks every kLookMs; one that does not answer (its
    // display gone) leaves the question open, and the caller goes on as if
    // the desktop could not tell.
    if (!p.pointerAnswer.wait_for(lock, std::chrono::seconds(2), [&] { return p.pointerAnswered >= asked; }))
        return false;
    if (!p.pointerKnown) return false;
    *at = p.pointerAt;
    *leftDown = p.pointerLeftDown;
    return true;
}

void NoteDrawn(const DcData& dc) {
    if (!P().running.load(std::memory_order_relaxed) || P().lost || !dc.window || dc.memory) return;
    const RECT area = dc.effectiveClip().bounds();
    if (IsRectEmpty(area)) return;
    Lock lock(G().m);
    RecordPtr top = FindLocked(TopLevelOf(dc.window));
    if (top) top->drawn.add(area);
}

void PresentThread(uint64_t thread) {
    Presenter& p = P();
    if (Decide() != Mode::Screen || p.lost) return;
    // What contexts still held drew (a tracker's band while it is dragged)
    // goes with the rest: only this thread's, whose state only this thread
    // changes (another thread may be drawing with its own meanwhile).
    if (p.running.load(std::memory_order_relaxed))
        for (const DcPtr& dc : DrawnWindowDcs()) {
            bool mine = false;
            {
                Lock lock(G().m);
                RecordPtr rec = FindLocked(dc->window);
                mine = rec && rec->thread == thread;
            }
            if (mine && TakeDrawn(*dc)) NoteDrawn(*dc);
        }
    Global& g = G();
    Lock lock(g.m);
    if (!p.running) {
        bool shown = false;
        for (HWND h : g.topLevels) {
            RecordPtr rec = FindLocked(h);
            if (rec && rec->thread == thread && (rec->style & WS_VISIBLE)) shown = true;
        }
        if (!shown) return;
        lock.unlock();
        Start();
        lock.lock();
    }
    bool changed = false, any = false;
    std::set<HWND> living;
    std::lock_guard<std::mutex> presenterLock(p.m);
    for (HWND h : g.topLevels) {
        RecordPtr rec = FindLocked(h);
        if (!rec || rec->thread != thread) continue;
        living.insert(h);
        auto it = p.mirrors.find(h);
        const bool visible = (rec->style & WS_VISIBLE) && !rec->destroying && rec->surface;
        if (!visible) {
            if (it != p.mirrors.end() && !it->second->gone) {
                it->second->gone = true;
                changed = true;
            }
            continue;
        }
        any = true;
        bool full = false;
        if (it == p.mirrors.end()) {
            auto mirror = std::make_shared<Mirror>();
            mirror->hwnd = h;
            mirror->thread = thread;
            it = p.mirrors.emplace(h, mirror).first;
            full = true;
            changed = true;
        } else if (it->second->gone) {
            // Hidden and shown again before its desktop window went.
            it->second->gone = false;
            full = true;
            changed = true;
        }
        Mirror& m = *it->second;
        if (std::memcmp(&m.rect, &rec->rect, sizeof m.rect) != 0) {
            m.rect = rec->rect;
            changed = true;
        }
        if (m.title != rec->text) {
            m.title = rec->text;
            changed = true;
        }
        m.popupMenu = IsPopupMenu(*rec);
        const bool minimized = rec->showState == SW_SHOWMINIMIZED;
        const bool maximized = rec->showState == SW_SHOWMAXIMIZED;
        const bool active = g.active == h;
        if (minimized != m.minimized || maximized != m.maximized || active != m.active) changed = true;
        m.minimized = minimized;
        m.maximized = maximized;
        m.active = active;
        m.drag = CaptionDragArea(*rec);
        m.client = rec->client;
        m.sizable = (rec->style & WS_THICKFRAME) && rec->showState != SW_SHOWMAXIMIZED;
        for (auto w = m.watched.begin(); w != m.watched.end();) {
            RECT r{};
            if (!GetWindowRect(w->first, &r)) {
                w = m.watched.erase(w);
                continue;
            }
            w->second.rect = RECT{r.left - rec->rect.left, r.top - rec->rect.top, r.right - rec->rect.left,
                                  r.bottom - rec->rect.top};
            ++w;
        }
        const Surface& s = *rec->surface;
        if (m.pixels.width != s.width || m.pixels.height != s.height) {
            m.pixels.resize(s.width, s.height, 0);
            full = true;
        }
        Region copy;
        if (full) {
            copy.add(RECT{0, 0, s.width, s.height});
        } else {
            copy = rec->drawn;
            copy.intersect(RECT{0, 0, s.width, s.height});
        }
        rec->drawn.clear();
        for (const RECT& r : copy.rects()) {
            for (int32_t y = r.top; y < r.bottom; ++y)
                std::copy_n(&s.px[size_t(y) * size_t(s.width) + size_t(r.left)], Width(r),
                            &m.pixels.px[size_t(y) * size_t(s.width) + size_t(r.left)]);
            m.dirty.add(r);
            changed = true;
        }
    }
    for (auto& [h, mirror] : p.mirrors)
        if (mirror->thread == thread && !mirror->gone && !living.count(h)) {
            mirror->gone = true;
            changed = true;
        }
    // While a window of the thread is on the desktop, a person can always
    // give input: the loop waits instead of ending idle.
    const bool held = p.sources.count(thread) != 0;
    if (any && !held) {
        p.sources.insert(thread);
        ++QueueOf(thread).inputSources;
    } else if (!any && held) {
        p.sources.erase(thread);
        ThreadQueue& q = QueueOf(thread);
        if (q.inputSources > 0) --q.inputSources;
    }
    if (changed) Wake();
}

} // namespace detail

bool ShowsWindowsOnScreen() { return detail::Decide() == detail::Mode::Screen; }

void OnDisplayLost(std::function<int()> handler) {
    std::lock_guard<std::mutex> lock(detail::LostHandlerLock());
    detail::LostHandler() = std::move(handler);
}

void BeforeScreenPush(std::function<void()> hook) {
    detail::Presenter& p = detail::P();
    std::lock_guard<std::mutex> lock(p.m);
    p.beforePush = std::move(hook);
}

int AddDisplayLossListener(std::function<void()> heard) {
    static int last = 0;
    std::lock_guard<std::mutex> lock(detail::LostHandlerLock());
    detail::LossListeners()[++last] = std::move(heard);
    return last;
}

void RemoveDisplayLossListener(int id) {
    std::lock_guard<std::mutex> lock(detail::LostHandlerLock());
    detail::LossListeners().erase(id);
}

void BeforeScreenButton(std::function<bool(uint32_t message)> hook) {
    detail::Presenter& p = detail::P();
    std::lock_guard<std::mutex> lock(p.m);
    p.beforeButton = std::move(hook);
}

uint64_t ScreenUpdateCount(HWND hwnd) {
    detail::Presenter& p = detail::P();
    // The layer's lock before the presenter's, as the owner threads take them.
    detail::Lock layer(detail::G().m);
    const HWND top = detail::TopLevelOf(hwnd);
    std::lock_guard<std::mutex> lock(p.m);
    auto it = p.mirrors.find(top);
    if (it == p.mirrors.end()) return 0;
    if (top == hwnd) return it->second->updates;
    // A child is counted from the first time it is asked about; its
    // rectangle follows at the owner's next hand-over.
    return it->second->watched[hwnd].updates;
}

} // namespace pfui
