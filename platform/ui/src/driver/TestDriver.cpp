// The test driver: input through the hardware queue, steps for loops that
// run elsewhere, the clock moved when a loop is idle, and reading windows.
#include "core/State.h"

#include "ui/Controls.h"
#include "ui/TestDriver.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <sstream>

namespace pfui {

using namespace detail;

// Holds the driver's state and is also the idle handler that the constructor registers for its
// thread. Events go out through push(), while OnIdle() feeds steps and clock moves to whichever
// loop asks, run() included.
struct TestDriver::Impl : IdleHandler {
    uint64_t thread = ThisThread();
    std::deque<std::function<void()>> steps;
    pfbase::ManualClock* clock = nullptr;
    int64_t budget = 0;
    pfbase::InteractionCapture interaction;

    // Returns true when it did something, so the caller should look for messages again. False
    // means no step and no clock move was left, which is what ends run(). Steps go before the
    // clock, so time stands still while any are queued.
    bool OnIdle(int64_t nextTimerDue) override {
        if (!steps.empty()) {
            // Taken off the queue before it is called: a step may queue more steps or enter a
            // nested loop that calls OnIdle() again, and must not find itself still in front.
            std::function<void()> step = std::move(steps.front());
            steps.pop_front();
            step();
            return true;
        }
        // A negative due time means there is no timer to move to. With a budget of 1000 and a
        // timer due in 300 ms, the clock moves 300 and 700 remain; a next timer 900 ms away then
        // gets only 700, and after that the clock stays put.
        if (clock && nextTimerDue >= 0 && budget > 0) {
            int64_t now = pfbase::GetTickCount64();
            int64_t d = std::max<int64_t>(0, nextTimerDue - now);
            d = std::min(d, budget);
            clock->advanceMillis(d);
            budget -= d;
            // A zero step still counts: the due timer fires now.
            return true;
        }
        return false;
    }
    bool HasSteps() const override { return !steps.empty(); }

    // Queues one raw event with the key state after it.
    void push(uint32_t message, POINT pt, uint32_t vk = 0, uint32_t character = 0, bool doubleClick = false) {
        // Events go to the thread that built the driver, even when another thread calls.
        InputEvent ev{message, pt, vk, character, doubleClick, {}};
        QueueInput(ev, thread);
    }

    POINT cursor() {
        POINT p;
        GetCursorPos(&p);
        return p;
    }

    // Sends one key event for each modifier bit set, so kShift | kAlt gives VK_SHIFT and then
    // VK_MENU. The cursor position is read when the event is queued, not when it is handled.
    void modifiers(uint32_t mods, bool down) {
        const uint32_t keys[] = {VK_SHIFT, VK_CONTROL, VK_MENU};
        const uint32_t bits[] = {kShift, kCtrl, kAlt};
        for (int i = 0; i < 3; ++i)
            if (mods & bits[i]) push(down ? WM_KEYDOWN : WM_KEYUP, cursor(), keys[i]);
    }

    // The move comes first so that the pointer is at the point before the button goes down. For
    // two clicks the sequence is down, up, down marked as double, up; only the second press (i ==
    // 1) carries the mark.
    void mouse(POINT pt, uint32_t down, uint32_t up, uint32_t mods, int clicks) {
        modifiers(mods, true);
        push(WM_MOUSEMOVE, pt);
        for (int i = 0; i < clicks; ++i) {
            push(down, pt, 0, 0, i == 1);
            push(up, pt);
        }
        modifiers(mods, false);
    }
};

// The idle map holds a plain pointer that owns nothing, so the destructor has to take it out
// again. A second driver on the same thread replaces the entry of the first.
TestDriver::TestDriver() : impl_(new Impl) {
    Global& g = G();
    Lock lock(g.m);
    QueueOf(impl_->thread);
    g.idle[impl_->thread] = impl_.get();
}

TestDriver::~TestDriver() {
    Global& g = G();
    Lock lock(g.m);
    auto it = g.idle.find(impl_->thread);
    // The entry is removed only if it is still ours, since a later driver on this thread may have
    // put its own handler there.
    if (it != g.idle.end() && it->second == impl_.get()) g.idle.erase(it);
    // Input nobody read is dropped with the driver that gave it, and so are
    // its popup answers and records.
    g.input.clear();
    g.popupAnswers.clear();
    g.popups.clear();
}

void TestDriver::moveMouse(POINT screen) { impl_->push(WM_MOUSEMOVE, screen); }

// The wheel event has its own field for the distance, so it is built here and not by push(). The
// sign of notches is kept: -2 gives minus two times WHEEL_DELTA.
void TestDriver::wheel(POINT screen, int notches) {
    impl_->push(WM_MOUSEMOVE, screen);
    InputEvent ev{WM_MOUSEWHEEL, screen, 0, 0, false, {}};
    ev.wheel = notches * WHEEL_DELTA;
    QueueInput(ev, impl_->thread);
}

void TestDriver::click(POINT screen, uint32_t modifiers) {
    impl_->mouse(screen, WM_LBUTTONDOWN, WM_LBUTTONUP, modifiers, 1);
}

void TestDriver::doubleClick(POINT screen, uint32_t modifiers) {
    impl_->mouse(screen, WM_LBUTTONDOWN, WM_LBUTTONUP, modifiers, 2);
}

void TestDriver::rightClick(POINT screen, uint32_t modifiers) {
    impl_->mouse(screen, WM_RBUTTONDOWN, WM_RBUTTONUP, modifiers, 1);
}

// For points A, B, C this queues move A, press A, move B, move C, release C. A single point
// becomes a plain click, and an empty path sends nothing, not even the modifiers.
void TestDriver::drag(const std::vector<POINT>& screenPath, uint32_t modifiers) {
    if (screenPath.empty()) return;
    impl_->modifiers(modifiers, true);
    impl_->push(WM_MOUSEMOVE, screenPath.front());
    impl_->push(WM_LBUTTONDOWN, screenPath.front());
    for (size_t i = 1; i < screenPath.size(); ++i) impl_->push(WM_MOUSEMOVE, screenPath[i]);
    impl_->push(WM_LBUTTONUP, screenPath.back());
    impl_->modifiers(modifiers, false);
}

namespace {

POINT ToScreen(HWND window, POINT client) {
    ClientToScreen(window, &client);
    return client;
}

} // namespace

void TestDriver::clickAt(HWND window, POINT client, uint32_t modifiers) { click(ToScreen(window, client), modifiers); }

void TestDriver::doubleClickAt(HWND window, POINT client, uint32_t modifiers) {
    doubleClick(ToScreen(window, client), modifiers);
}

void TestDriver::rightClickAt(HWND window, POINT client, uint32_t modifiers) {
    rightClick(ToScreen(window, client), modifiers);
}

// All points are converted before anything is queued, so a window that moves during the drag does
// not shift the later points. An empty path stays empty and drag() ignores it.
void TestDriver::dragOn(HWND window, const std::vector<POINT>& clientPath, uint32_t modifiers) {
    std::vector<POINT> screen;
    for (POINT p : clientPath) screen.push_back(ToScreen(window, p));
    drag(screen, modifiers);
}

// Aims at the middle of the window: a rectangle from 100,40 to 180,64 is clicked at 140,52. The
// event carries only that position, so true means the click was queued, not that this window
// received it.
bool TestDriver::clickWindow(HWND window, uint32_t modifiers) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, modifiers);
    return true;
}

// A null parent makes findById() search every top-level window, and the first control with the id
// is taken.
bool TestDriver::clickControl(HWND parent, int id, uint32_t modifiers) {
    HWND control = findById(parent, id);
    return control && clickWindow(control, modifiers);
}

bool TestDriver::clickCloseBox(HWND window) {
    RECT r;
    if (!CloseBoxRect(window, &r)) return false;
    click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return true;
}

// The modifiers stay down after this call; keyUp() with the same modifiers must follow to release
// them.
void TestDriver::keyDown(uint32_t vk, uint32_t modifiers) {
    impl_->modifiers(modifiers, true);
    impl_->push(WM_KEYDOWN, impl_->cursor(), vk);
}

// Reverse order of keyDown(): the key goes up while its modifiers are still held, as when a
// shortcut is typed by hand.
void TestDriver::keyUp(uint32_t vk, uint32_t modifiers) {
    impl_->push(WM_KEYUP, impl_->cursor(), vk);
    impl_->modifiers(modifiers, false);
}

void TestDriver::key(uint32_t vk, uint32_t modifiers) {
    keyDown(vk, modifiers);
    keyUp(vk, modifiers);
}

namespace {

// The key of a character on a US keyboard; false when it has none.
bool KeyOf(uint32_t ch, uint32_t* vk, bool* shift) {
    *shift = false;
    // Letter keys are numbered by their capital letters, so 'q' becomes 'Q' without shift, and 'Q'
    // the same key with shift.
    if (ch >= 'a' && ch <= 'z') {
        *vk = ch - 'a' + 'A';
        return true;
    }
    if (ch >= 'A' && ch <= 'Z') {
        *vk = ch;
        *shift = true;
        return true;
    }
    if (ch >= '0' && ch <= '9') {
        *vk = ch;
        return true;
    }
    // The position in the string is the digit on the same key: '%' stands at index 5, so it
    // becomes the key '5' with shift.
    static const char* const shifted = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i)
        if (uint32_t(shifted[i]) == ch) {
            *vk = uint32_t('0' + i);
            *shift = true;
            return true;
        }
    static const struct {
        char plain, withShift;
        uint32_t vk;
    } signs[] = {{';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC}, {'-', '_', 0xBD}, {'.', '>', 0xBE},
                 {'/', '?', 0xBF}, {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC}, {']', '}', 0xDD},
                 {'\'', '"', 0xDE}};
    for (const auto& s : signs) {
        if (uint32_t(s.plain) == ch || uint32_t(s.withShift) == ch) {
            *vk = s.vk;
            *shift = uint32_t(s.withShift) == ch;
            return true;
        }
    }
    if (ch == ' ') {
        *vk = VK_SPACE;
        return true;
    }
    // Control characters such as a line feed, and letters outside ASCII, end up here; type() sends
    // those as packets.
    return false;
}

} // namespace

void TestDriver::type(const std::string& utf8) {
    // Typed texts are often passwords: the driver keeps no copy.
    std::u32string characters = CodePointsOf(utf8);
    for (uint32_t ch : characters) {
        // KeyOf() sets vk only when it returns true, so it must not be read in the other branch.
        uint32_t vk;
        bool shift;
        if (KeyOf(ch, &vk, &shift)) {
            key(vk, shift ? kShift : kNone);
        } else {
            // VK_PACKET names no real key; the character travels in the event itself, and no
            // modifiers are pressed for it.
            impl_->push(WM_KEYDOWN, impl_->cursor(), VK_PACKET, ch);
            impl_->push(WM_KEYUP, impl_->cursor(), VK_PACKET, ch);
        }
    }
    SecureWipe(characters);
}

void TestDriver::run() {
    for (;;) {
        ProcessPendingMessages();
        int64_t due;
        {
            // The lock covers only the timer lookup. OnIdle() runs without it because a step may
            // call driver methods that take the same lock, such as popupMenus().
            Lock lock(G().m);
            due = NextTimerDue(impl_->thread);
        }
        if (!impl_->OnIdle(due)) break;
    }
}

// An empty function is dropped here, since calling it from OnIdle() would throw.
void TestDriver::whenIdle(std::function<void()> step) {
    if (step) impl_->steps.push_back(std::move(step));
}

size_t TestDriver::stepsPending() const { return impl_->steps.size(); }

// The clock is borrowed and must stay alive while it is set; null turns the moves off. The limit
// replaces what was left of an earlier budget, and a negative one counts as zero.
void TestDriver::advanceClockWhenIdle(pfbase::ManualClock* clock, int64_t limitMillis) {
    impl_->clock = clock;
    impl_->budget = std::max<int64_t>(0, limitMillis);
}

void TestDriver::answerMessageBoxes(const std::vector<int>& answers) { impl_->interaction.script(answers); }

std::vector<pfbase::MessageBoxRecord> TestDriver::messageBoxes() const { return impl_->interaction.boxes(); }

std::vector<uint32_t> TestDriver::beeps() const { return impl_->interaction.beeps(); }

// Answers are added behind those still waiting, so repeated calls build one sequence.
void TestDriver::answerPopupMenus(const std::vector<PopupAnswer>& answers) {
    Global& g = G();
    Lock lock(g.m);
    g.popupAnswers.insert(g.popupAnswers.end(), answers.begin(), answers.end());
}

std::vector<PopupRecord> TestDriver::popupMenus() const {
    Global& g = G();
    Lock lock(g.m);
    return g.popups;
}

namespace {

// With a root, only windows below it can match, not the root itself. Without one, each top-level
// window is searched in turn, its descendants before the window itself.
HWND FindIn(HWND root, const std::function<bool(HWND)>& match) {
    std::vector<HWND> roots = root ? std::vector<HWND>{root} : GetTopLevelWindows();
    for (HWND r : roots) {
        HWND found = nullptr;
        EnumChildWindows(r, [&](HWND h) {
            if (match(h)) {
                found = h;
                // False stops the enumeration, so the first match is kept and not overwritten by a
                // later one.
                return false;
            }
            return true;
        });
        if (found) return found;
        if (!root && match(r)) return r;
    }
    return nullptr;
}

} // namespace

HWND TestDriver::findById(HWND root, int id) {
    // The style test is needed because a control id has meaning only for child windows.
    return FindIn(root, [id](HWND h) { return (GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) && GetDlgCtrlID(h) == id; });
}

HWND TestDriver::findByText(HWND root, const std::string& text) {
    return FindIn(root, [&](HWND h) { return GetWindowText(h) == text; });
}

HWND TestDriver::findTopLevel(const std::string& caption) {
    std::vector<HWND> tops = GetTopLevelWindows();
    // Searched from the back, so when two windows share a caption the later one in the list is
    // returned.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (GetWindowText(*it) == caption) return *it;
    return nullptr;
}

TestDriver::ControlState TestDriver::state(HWND window) {
    ControlState s;
    // A window that is gone gives the default state, so callers get no error to tell it from a
    // real one.
    if (!IsWindow(window)) return s;
    s.className = GetClassName(window);
    s.text = GetWindowText(window);
    s.id = GetDlgCtrlID(window);
    s.visible = IsWindowVisible(window);
    s.enabled = IsWindowEnabled(window);
    s.focused = GetFocus() == window;
    s.style = uint32_t(GetWindowLongPtr(window, GWL_STYLE));
    RECT r;
    GetWindowRect(window, &r);
    // Children are given in their parent's client coordinates, top-level windows in screen
    // coordinates. A child at 110,70 on the screen, in a parent whose client area starts at
    // 100,50, is reported at 10,20.
    if (s.style & WS_CHILD) MapWindowRect(nullptr, GetParent(window), &r);
    s.rect = r;
    const std::string cls = Lower(s.className);
    if (cls == "button") {
        s.check = int(SendMessage(window, BM_GETCHECK, 0, 0));
    } else if (cls == "edit") {
        s.limit = int(SendMessage(window, EM_GETLIMITTEXT, 0, 0));
        s.passwordChar = int(SendMessage(window, EM_GETPASSWORDCHAR, 0, 0));
    } else if (cls == TRACKBAR_CLASS) {
        s.position = int(SendMessage(window, TBM_GETPOS, 0, 0));
        s.rangeMin = int(SendMessage(window, TBM_GETRANGEMIN, 0, 0));
        s.rangeMax = int(SendMessage(window, TBM_GETRANGEMAX, 0, 0));
    } else if (cls == PROGRESS_CLASS) {
        PBRANGE range{};
        SendMessage(window, PBM_GETRANGE, 0, reinterpret_cast<intptr_t>(&range));
        s.position = int(SendMessage(window, PBM_GETPOS, 0, 0));
        s.rangeMin = range.iLow;
        s.rangeMax = range.iHigh;
    } else if (cls == UPDOWN_CLASS) {
        int lo = 0, hi = 0;
        // Both ends come back through pointers in the message parameters; SendMessage returns only
        // after handling, so locals will do.
        SendMessage(window, UDM_GETRANGE32, reinterpret_cast<uintptr_t>(&lo), reinterpret_cast<intptr_t>(&hi));
        s.position = int(SendMessage(window, UDM_GETPOS32, 0, 0));
        s.rangeMin = lo;
        s.rangeMax = hi;
    }
    return s;
}

namespace {

void DumpOne(HWND h, int depth, std::ostringstream& out) {
    TestDriver::ControlState s = TestDriver::state(h);
    std::string text = s.text;
    // Always eight stars, whatever the length, so the dump does not tell how long the text is; an
    // empty field still shows as empty.
    if (s.passwordChar) text = std::string(text.empty() ? 0 : 8, '*');   // never the password itself
    out << std::string(size_t(depth) * 2, ' ') << s.className;
    if (s.style & WS_CHILD) out << " #" << s.id;
    out << " \"" << text << "\" [" << s.rect.left << "," << s.rect.top << "," << s.rect.right << ","
        << s.rect.bottom << "]";
    // Tests the window's own style, not s.visible, which is also false when a parent is hidden.
    // Only the window that was itself hidden gets the mark.
    if (!(s.style & WS_VISIBLE)) out << " hidden";
    if (!s.enabled) out << " disabled";
    if (s.focused) out << " focus";
    const std::string cls = Lower(s.className);
    if (cls == "button") out << " check=" << s.check;
    if (cls == "edit") out << " limit=" << s.limit << (s.passwordChar ? " masked" : "");
    if (cls == TRACKBAR_CLASS || cls == PROGRESS_CLASS || cls == UPDOWN_CLASS)
        out << " pos=" << s.position << " range=" << s.rangeMin << ".." << s.rangeMax;
    out << "\n";
    for (HWND c : GetChildren(h)) DumpOne(c, depth + 1, out);
}

} // namespace

std::string TestDriver::dump(HWND root) {
    std::ostringstream out;
    std::vector<HWND> roots = root ? std::vector<HWND>{root} : GetTopLevelWindows();
    // A root that no longer exists is skipped, which leaves the result empty.
    for (HWND r : roots)
        if (IsWindow(r)) DumpOne(r, 0, out);
    return out.str();
}

std::vector<FLASHWINFO> TestDriver::flashes() const {
    Lock lock(G().m);
    return G().flashes;
}

std::string TestDriver::lastToolTip() const {
    Lock lock(G().m);
    return G().lastToolTip;
}

void TestDriver::hover(POINT screen) { moveMouse(screen); }

} // namespace pfui
