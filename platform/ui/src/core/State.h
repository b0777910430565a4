#pragma once
// The window layer's own state: window records, classes, thread queues,
// timers, the input queue, focus, capture and activation, the screen and
// the system settings.
//
// One recursive lock (Global::m) guards every field here. It is never held
// while a window procedure, a hook, a dialog procedure or a timer callback
// runs: code copies what it needs under the lock, releases it and then
// calls out. Waiting for a message happens on the calling thread's queue
// condition with the lock held exactly once.
#include "ui/Dialog.h"
#include "ui/Loop.h"
#include "ui/Menu.h"
#include "ui/System.h"
#include "ui/Window.h"

#include "gdi/Surface.h"
#include "gdi/TextCodes.h"

#include "resources/Resources.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pfui {
namespace detail {

using Lock = std::unique_lock<std::recursive_mutex>;

// The state of a built-in class's window (a control, a dialog); made when
// the window is created, freed after its last call has returned.
class ClassState {
public:
    virtual ~ClassState() = default;
    virtual intptr_t Proc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

struct ClassInfo {
    std::string name;
    uint32_t style = 0;
    WNDPROC proc = nullptr;                                   // program classes
    std::function<std::shared_ptr<ClassState>()> make;        // built-in classes
    pfbase::ModuleHandle instance = nullptr;
    HBRUSH background = nullptr;
    bool builtIn = false;
};

// One layer of a window's procedure chain above its class procedure.
struct Layer {
    uint64_t key = 0;
    Window* object = nullptr;   // a program object, or
    WindowHook hook;            // a hook of the layer
    pfbase::ModuleHandle module = nullptr;   // the module current when the layer was added
};

// What a dialog window keeps beside its record.
struct DialogData {
    DLGPROC proc = nullptr;
    intptr_t param = 0;
    pfbase::ModuleHandle instance = nullptr;
    bool modal = false;
    bool ended = false;
    intptr_t result = 0;
    int defId = IDOK;
    HWND savedFocus = nullptr;
    HFONT font = nullptr;       // owned: deleted with the dialog
};

struct WindowRecord {
    HWND handle = nullptr;
    std::shared_ptr<ClassInfo> cls;
    std::shared_ptr<ClassState> state;
    std::string text;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    intptr_t id = 0;
    pfbase::ModuleHandle instance = nullptr;
    // The module current on the creating thread when the window was made:
    // its class and dialog procedures run with it again (pfres::ThreadModule).
    pfbase::ModuleHandle module = nullptr;
    HWND parent = nullptr;   // WS_CHILD windows
    HWND owner = nullptr;    // top-level windows
    std::vector<HWND> children;   // z-order, top first (creation order)
    RECT rect{};             // child: parent's client coordinates; top-level: screen
    RECT client{};           // client area relative to the window's top-left corner
    uint64_t thread = 0;
    std::vector<Layer> layers;    // oldest first; the newest is called first
    Region update;           // client coordinates
    bool erase = false;
    bool ncPending = false;
    bool redraw = true;      // WM_SETREDRAW
    std::shared_ptr<Surface> surface;   // top-level windows only
    Region drawn;            // top-level windows: surface pixels drawn since the presenter took them
    HFONT font = nullptr;
    intptr_t userData = 0;
    intptr_t msgResult = 0;
    int showState = SW_SHOWNORMAL;      // SW_SHOWNORMAL, SW_SHOWMAXIMIZED, SW_SHOWMINIMIZED
    RECT normalRect{};                  // placement while maximised or minimised
    HMENU systemMenu = nullptr;
    HMENU menuBar = nullptr;            // destroyed with the window
    int menuBarDraws = 0;               // DrawMenuBar calls
    bool destroying = false;
    bool shownOnce = false;
    bool created = false;               // WM_CREATE has answered
    std::shared_ptr<DialogData> dialog;
};
using RecordPtr = std::shared_ptr<WindowRecord>;

struct Timer {
    HWND hwnd;
    uintptr_t id;
    uint32_t period;
    int64_t due;
    TIMERPROC proc;
    uint64_t thread;
    pfbase::ModuleHandle module;   // current when the timer was set; its procedure runs with it
};

// A message sent from another thread, waiting to be served by the owner.
struct SentItem {
    std::function<void()> run;
    bool done = false;
    uint64_t sender = 0;
};

struct ThreadQueue {
    uint64_t thread = 0;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentItem>> sent;
    bool quit = false;
    int quitCode = 0;
    int inputSources = 0;
    std::condition_variable_any cv;   // posts, sends, input, timers and ended sends
};

// Raw input as the hardware gives it; it becomes a message when read.
struct InputEvent {
    uint32_t message;       // WM_MOUSEMOVE, WM_LBUTTONDOWN, ..., WM_MOUSEWHEEL, WM_KEYDOWN, WM_KEYUP
    POINT pt;               // screen, mouse events
    uint32_t vk = 0;        // key events
    uint32_t character = 0; // VK_PACKET: the character
    bool doubleClick = false;
    uint8_t keys[8]{};      // VK_LBUTTON, VK_RBUTTON, VK_SHIFT, VK_CONTROL, VK_MENU after the event
    int32_t wheel = 0;      // WM_MOUSEWHEEL: the distance, WHEEL_DELTA per notch
    // A key whose character arrives as typed text of its own (a keyboard
    // with an input method): TranslateMessage makes no character of it.
    bool textFollows = false;
};

// lParam bit of a key message whose character comes as typed text.
constexpr uint64_t kKeyTextFollows = uint64_t(1) << 25;

// Queues one raw event as the hardware would, with the key and button
// state after it, and wakes `thread`, whose loop reads it (lock not held).
void QueueInput(InputEvent ev, uint64_t thread);
// Runs `fn` on `thread` when it next reads its queue; the caller does not
// wait for it.
void RunOnThreadLater(uint64_t thread, std::function<void()> fn);

// What the test driver offers a loop with nothing to do.
class IdleHandler {
public:
    virtual ~IdleHandler() = default;
    // true when the handler did something (ran a step, moved the clock) and
    // the loop should look again. `nextTimerDue` is -1 without timers.
    virtual bool OnIdle(int64_t nextTimerDue) = 0;
    // true while the handler still has steps: the loop keeps waiting.
    virtual bool HasSteps() const = 0;
};

struct Global {
    std::recursive_mutex m;
    std::unordered_map<HWND, RecordPtr> windows;
    std::vector<HWND> topLevels;   // oldest first
    uintptr_t nextHandle = 0x10000;
    uint64_t nextLayerKey = 1;
    std::map<std::string, std::shared_ptr<ClassInfo>> classes;   // by lower-case name

    HWND focus = nullptr;
    HWND capture = nullptr;
    HWND active = nullptr;

    std::vector<Timer> timers;
    std::map<uint64_t, std::shared_ptr<ThreadQueue>> queues;
    std::deque<InputEvent> input;
    std::map<uint64_t, IdleHandler*> idle;

    POINT cursor{100, 100};
    uint8_t asyncKeys[256]{};   // high bit: down
    uint8_t syncKeys[256]{};

    int metrics[SM_COUNT]{};
    COLORREF colours[COLOR_COUNT]{};

    std::vector<FLASHWINFO> flashes;
    std::string lastToolTip;
    // Scripted answers for tracked popup menus, oldest first, and what was
    // tracked (the test driver reads both).
    std::deque<PopupAnswer> popupAnswers;
    std::vector<PopupRecord> popups;
    HCURSOR cursorShape = nullptr;
};

Global& G();

// Records by handle; null when the handle names no (living) window.
RecordPtr Find(HWND hwnd);
RecordPtr FindLocked(HWND hwnd);   // with G().m held

uint64_t ThisThread();
ThreadQueue& QueueOf(uint64_t thread);   // created on first use; lock held
void WakeThread(uint64_t thread);        // lock held

// The thread a message or timer of `hwnd` belongs to: the window's owner,
// or the calling thread for no window. false for a window that is gone or
// going (lock held).
bool ThreadFor(HWND hwnd, uint64_t* thread);

// Copies a text into a caller's buffer of `size` bytes as WM_GETTEXT does
// (cut on a character boundary, zero-terminated); the bytes copied.
intptr_t CopyTextOut(const std::string& text, uintptr_t size, intptr_t buffer);

// The seven WM_CTLCOLOR* messages.
bool IsControlColourMessage(uint32_t message);

// Runs `fn` on the window's owner thread and waits for it (directly when
// the caller is that thread). false when the owner cannot serve it any more.
bool RunOnOwner(const RecordPtr& rec, const std::function<void()>& fn);
// Serves the messages other threads sent to the calling thread.
void ServeSentMessages();

// The procedure chain: the newest layer first, then older ones, then the
// class procedure.
intptr_t CallWindowChain(HWND hwnd, size_t level, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t CallClassProc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Delivers on the calling thread, which must be the owner.
intptr_t Deliver(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Geometry helpers (lock held).
RECT FrameInsets(uint32_t style, uint32_t exStyle);   // left, top, right, bottom
int CaptionHeight(uint32_t style, uint32_t exStyle);
POINT ClientOriginOnScreen(const WindowRecord& rec);
RECT WindowRectOnScreen(const WindowRecord& rec);
HWND TopLevelOf(HWND hwnd);
// The window's position in its top-level's surface.
POINT WindowOriginInSurface(const WindowRecord& rec);
// Where the window may draw in its top-level's surface (empty when it or
// an ancestor is hidden), for its client area or its whole window.
Region VisibleRegion(const WindowRecord& rec, bool client);
bool IsVisibleChain(const WindowRecord& rec);

// Painting (lock not held).
void InvalidateInternal(HWND hwnd, const RECT* clientRect, bool erase, bool children);
void InvalidateParentArea(HWND hwnd);
void PaintNow(HWND hwnd, bool children);
// The next window of the thread with something to paint, parents before
// children; null when none.
HWND FindWindowToPaint(uint64_t thread, HWND filter);
void DrawNonClient(HWND hwnd);
// The close box of a window's caption, in screen coordinates.
bool CloseBoxRect(HWND hwnd, RECT* screen);
// Where a person drags a top-level window by its caption: the caption
// left of its buttons, relative to the window's top-left corner; empty
// without a caption (lock held).
RECT CaptionDragArea(const WindowRecord& rec);

// Focus and activation internals.
void ForgetWindow(HWND hwnd);   // the window is going: focus, capture, active
void ActivateNext(HWND leaving);
// Marks the activations of the calling thread as caused by a click.
void SetClickActivation(bool on);
// The earliest due time of the thread's timers, -1 without timers (lock held).
int64_t NextTimerDue(uint64_t thread);

// Input (lock held): the key state snapshot for queued events.
void SnapshotKeys(InputEvent* ev);
void ApplySnapshot(uint8_t* keys, const InputEvent& ev);

// Text and class names.
std::string Lower(std::string s);
// Fills the class table; must not call G() (it runs while G() is made).
void RegisterBuiltInClasses(Global& g);
void ResetSystemDefaults(Global& g);

// Default processing of a dialog window.
intptr_t DefDlgProcInternal(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The first top-level show of a window, for the environment's pictures.
void OnFirstShow(HWND hwnd);

// The data of the dialog CreateWindowEx is making on this thread; taken by
// the new window before its first message.
extern thread_local std::shared_ptr<DialogData> t_pendingDialog;

} // namespace detail
} // namespace pfui
