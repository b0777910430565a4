#pragma once
// Windows: a tree of windows with a class, an id, a text, styles, a window
// and a client rectangle, a parent and children in order, a visible and an
// enabled state; and the messages that reach them.
//
// Threads: a window belongs to the thread that created it. Its procedure
// always runs on that thread: a message sent from another thread, and every
// function below that sends messages, is carried to the owner thread and
// waits there until that thread reads its queue (as a window of another
// thread answers). Posting and the pure queries may come from any thread.
//
// Coordinates: a child window's rectangle is in its parent's client
// coordinates, a top-level window's in screen coordinates. GetWindowRect
// always answers in screen coordinates.
#include "ui/Messages.h"
#include "ui/Types.h"

#include "base/Module.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pfui {

// ---- classes ----------------------------------------------------------------
enum : uint32_t { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_SAVEBITS = 0x0800 };

struct WNDCLASS {
    uint32_t style;
    WNDPROC lpfnWndProc;
    pfbase::ModuleHandle hInstance;
    HBRUSH hbrBackground;   // filled by the default WM_ERASEBKGND; null for none
    const char* lpszClassName;
};

// Registers a program class; false when the name is taken or invalid. Class
// names compare without case. The built-in classes ("#32770", "STATIC",
// "BUTTON", "EDIT" and the common controls) are always registered.
bool RegisterClass(const WNDCLASS& wc);
bool UnregisterClass(const char* className);
bool GetClassInfo(const char* className, WNDCLASS* wc);
std::string GetClassName(HWND hwnd);

// ---- creation and destruction -------------------------------------------------
constexpr int32_t CW_USEDEFAULT = int32_t(0x80000000);

// Sends WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE; a window whose WM_CREATE
// answers -1 (or WM_NCCREATE 0) is destroyed again and null returned. `id`
// is the control id of a child window. Null for an unknown class, a child
// without a valid parent, or when memory runs out.
HWND CreateWindowEx(uint32_t exStyle, const char* className, const char* text, uint32_t style, int32_t x,
                    int32_t y, int32_t cx, int32_t cy, HWND parent, intptr_t id,
                    pfbase::ModuleHandle instance = nullptr, void* param = nullptr);
// Destroys the window with its children and owned windows: WM_DESTROY to the
// window first, then to its children, then WM_NCDESTROY from the innermost
// out. false for a handle that names no window.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// ---- the tree ---------------------------------------------------------------
HWND GetParent(HWND hwnd);        // parent of a child, owner of a popup
HWND GetAncestorRoot(HWND hwnd);  // the top-level window holding hwnd
HWND GetWindow(HWND hwnd, uint32_t relation);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);
bool IsChild(HWND parent, HWND hwnd);   // any depth
// Children in order (first created first), one level.
std::vector<HWND> GetChildren(HWND hwnd);
// Every descendant, parents before their children; the callback ends the
// walk by returning false.
bool EnumChildWindows(HWND parent, const std::function<bool(HWND)>& callback);
// The top-level windows of the process, oldest first.
std::vector<HWND> GetTopLevelWindows();

// ---- state --------------------------------------------------------------------
bool SetWindowText(HWND hwnd, const std::string& text);   // sends WM_SETTEXT
std::string GetWindowText(HWND hwnd);                      // sends WM_GETTEXT
int GetWindowTextLength(HWND hwnd);
intptr_t GetWindowLongPtr(HWND hwnd, int index);
// GWL_STYLE and GWL_EXSTYLE send WM_STYLECHANGED; the previous value is
// returned.
intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value);
bool ShowWindow(HWND hwnd, int command);   // true when it was visible before
bool IsWindowVisible(HWND hwnd);           // it and every ancestor
bool EnableWindow(HWND hwnd, bool enable); // true when it was disabled before
bool IsWindowEnabled(HWND hwnd);
bool IsZoomed(HWND hwnd);
bool IsIconic(HWND hwnd);

// ---- geometry -----------------------------------------------------------------
bool GetWindowRect(HWND hwnd, RECT* rect);   // screen coordinates
bool GetClientRect(HWND hwnd, RECT* rect);   // (0, 0, width, height)
bool ClientToScreen(HWND hwnd, POINT* pt);
bool ScreenToClient(HWND hwnd, POINT* pt);
// Converts points from one window's client coordinates to another's; null
// stands for the screen.
void MapWindowPoints(HWND from, HWND to, POINT* points, int count);
void MapWindowRect(HWND from, HWND to, RECT* rect);
bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint);
bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
// The deepest visible, enabled window under a screen point that does not
// answer HTTRANSPARENT; null outside every window.
HWND WindowFromPoint(POINT screen);
// The child of `parent` under a point in its client coordinates, or parent.
HWND ChildWindowFromPoint(HWND parent, POINT client);

// ---- messages -----------------------------------------------------------------
intptr_t SendMessage(HWND hwnd, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
intptr_t SendDlgItemMessage(HWND parent, int id, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// Runs `fn` on the window's thread, as a message sent there is (at once on
// that thread), and returns once it ran: how a program reads what a window
// of another thread drew. false for an invalid window or an ended thread.
bool RunOnWindowThread(HWND hwnd, const std::function<void()>& fn);
// Queues the message for the window's thread; false for an invalid window.
bool PostMessage(HWND hwnd, uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
// The default processing every procedure falls back on.
intptr_t DefWindowProc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Calls a procedure as the window's own would be called (subclass chains).
intptr_t CallWindowProc(WNDPROC proc, HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- focus, capture, activation ------------------------------------------------
HWND SetFocus(HWND hwnd);   // the previous focus; null (and no change) for an invalid window
HWND GetFocus();
HWND SetCapture(HWND hwnd);
bool ReleaseCapture();
HWND GetCapture();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
bool SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// Recorded, not shown: FlashRecords() in the test driver reads them back.
bool FlashWindowEx(const FLASHWINFO* info);

// ---- painting -----------------------------------------------------------------
// Null rectangles mean the whole client area.
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);
bool ValidateRect(HWND hwnd, const RECT* rect);
bool RedrawWindow(HWND hwnd, const RECT* rect, uint32_t flags);
// Delivers the pending WM_PAINT of the window and its children now.
bool UpdateWindow(HWND hwnd);
bool GetUpdateRect(HWND hwnd, RECT* rect, bool erase);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// A device context on the client area (GetWindowDC: the whole window).
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);

// ---- the system menu -----------------------------------------------------------
// The window's system menu (created on first use with Restore, Move, Size,
// Minimize, Maximize, a separator and Close). `revert` drops the items a
// program added and answers null; the next request gives the standard menu.
HMENU GetSystemMenu(HWND hwnd, bool revert);

// ---- a program's window object ---------------------------------------------------
// A program class that handles a window's messages before the window's own
// procedure: it either creates its window (CreateEx) or takes over an
// existing one (SubclassWindow, SubclassDlgItem). Messages reach WindowProc;
// what it does not handle goes on with DefWindowProc, which continues with
// the procedure the window had before (the control's class, or the default).
//
// The object must outlive its window or detach first; when the window is
// destroyed the object is detached after WM_NCDESTROY and PostNcDestroy is
// called (where an object that owns itself deletes itself). Destroying an
// object that is still attached destroys its window.
class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND handle() const { return hwnd_; }
    operator HWND() const { return hwnd_; }

    bool CreateEx(uint32_t exStyle, const char* className, const char* text, uint32_t style, const RECT& rect,
                  HWND parent, intptr_t id, pfbase::ModuleHandle instance = nullptr);
    bool SubclassWindow(HWND hwnd);
    bool SubclassDlgItem(int id, HWND parent);
    // Stops handling the window's messages; the window stays. Returns it.
    HWND Detach();
    bool DestroyWindow();

    // The object attached to a window, or null.
    static Window* FromHandle(HWND hwnd);

    virtual intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Gives the object a look at a message before it is dispatched; true
    // when it took the message (it goes no further). The default takes
    // nothing.
    virtual bool PreTranslateMessage(MSG* msg);
    virtual void PostNcDestroy() {}

protected:
    intptr_t DefWindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    friend struct WindowAccess;
    HWND hwnd_ = nullptr;
};

// Gives the objects of `msg`'s window and its ancestors, up to and including
// `stop`, their PreTranslateMessage in that order; true when one took it.
bool WalkPreTranslateTree(HWND stop, MSG* msg);

// A hook below the program's object: the up-down control uses one on its
// buddy. Hooks run after the attached object, newest first; `next` continues
// with the older ones and then the window's class procedure.
using WindowHook = std::function<intptr_t(HWND, uint32_t, uintptr_t, intptr_t,
                                          const std::function<intptr_t(uint32_t, uintptr_t, intptr_t)>& next)>;
// Returns a key for RemoveWindowHook; 0 when the window is invalid.
uint64_t AddWindowHook(HWND hwnd, WindowHook hook);
void RemoveWindowHook(HWND hwnd, uint64_t key);

} // namespace pfui
