/*
 * Fixes the numbers and record layouts that windows, the message loop and the controls exchange. A
 * message travels as a MSG: its number says how to read wParam and lParam, and lParam often points
 * to one of the records below, which the receiver casts back. Flag sets are meant to be combined
 * with |, while messages, commands, hit-test answers and keys are plain codes to compare whole.
 * Some values serve twice or contain one another, so a test has to match the context and, for
 * combined flags, the full mask.
 */
#pragma once
// Messages, window styles, key codes and the records that travel with
// messages, under their published names and values. Only what the layer
// serves or its callers use is listed.
#include "ui/Types.h"

#include "base/Module.h"

#include <cstdint>

namespace pfui {

// ---- window messages --------------------------------------------------------
enum : uint32_t {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETREDRAW = 0x000B,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SYSCOLORCHANGE = 0x0015,
    WM_SHOWWINDOW = 0x0018,
    WM_ACTIVATEAPP = 0x001C,
    WM_CANCELMODE = 0x001F,
    WM_SETCURSOR = 0x0020,
    WM_MOUSEACTIVATE = 0x0021,
    WM_GETMINMAXINFO = 0x0024,
    WM_NEXTDLGCTL = 0x0028,
    WM_DRAWITEM = 0x002B,
    WM_SETFONT = 0x0030,
    WM_GETFONT = 0x0031,
    WM_WINDOWPOSCHANGING = 0x0046,
    WM_WINDOWPOSCHANGED = 0x0047,
    // Taken from the base module, as WM_USER is, so that both layers use the same number.
    WM_NOTIFY = pfbase::kWmNotify,
    WM_CONTEXTMENU = 0x007B,
    WM_STYLECHANGED = 0x007D,
    WM_GETICON = 0x007F,
    WM_SETICON = 0x0080,
    // Numeric order is not sending order: on the platform WM_NCCREATE comes before WM_CREATE, and
    // WM_NCDESTROY after WM_DESTROY.
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_NCCALCSIZE = 0x0083,
    WM_NCHITTEST = 0x0084,
    WM_NCPAINT = 0x0085,
    WM_NCACTIVATE = 0x0086,
    WM_GETDLGCODE = 0x0087,
    // The non-client mouse messages lie 0x0160 below their client twins: 0x00A1 + 0x0160 = 0x0201,
    // WM_LBUTTONDOWN.
    WM_NCMOUSEMOVE = 0x00A0,
    WM_NCLBUTTONDOWN = 0x00A1,
    WM_NCLBUTTONUP = 0x00A2,
    WM_NCLBUTTONDBLCLK = 0x00A3,
    WM_NCRBUTTONDOWN = 0x00A4,
    WM_NCRBUTTONUP = 0x00A5,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    // Each Alt-key form is its plain form plus 4: WM_CHAR 0x0102 gives WM_SYSCHAR 0x0106.
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_INITMENU = 0x0116,
    WM_INITMENUPOPUP = 0x0117,
    WM_MENUSELECT = 0x011F,
    WM_ENTERIDLE = 0x0121,
    // The WM_CTLCOLOR messages fill 0x0132 to 0x0138 without a gap, so a range test catches them
    // all; a new message must not be given a number in between.
    WM_CTLCOLORMSGBOX = 0x0132,
    WM_CTLCOLOREDIT = 0x0133,
    WM_CTLCOLORLISTBOX = 0x0134,
    WM_CTLCOLORBTN = 0x0135,
    WM_CTLCOLORDLG = 0x0136,
    WM_CTLCOLORSCROLLBAR = 0x0137,
    WM_CTLCOLORSTATIC = 0x0138,
    WM_MOUSEMOVE = 0x0200,
    // Down, up and double-click follow each other for a button, and the next button starts 3
    // higher: 0x0201 left, 0x0204 right, 0x0207 middle.
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,
    WM_PARENTNOTIFY = 0x0210,
    WM_ENTERMENULOOP = 0x0211,
    WM_EXITMENULOOP = 0x0212,
    WM_CAPTURECHANGED = 0x0215,
    WM_ENTERSIZEMOVE = 0x0231,
    WM_EXITSIZEMOVE = 0x0232,
    WM_CUT = 0x0300,
    WM_COPY = 0x0301,
    WM_PASTE = 0x0302,
    WM_CLEAR = 0x0303,
    WM_UNDO = 0x0304,
    WM_PRINTCLIENT = 0x0318,
    // Start of the private range, where a number has meaning just for the window class that
    // defines it. The dialog messages DM_* below count from here, so the same number sent to
    // another class means something else.
    WM_USER = pfbase::kWmUser,
    WM_APP = 0x8000,
};

// WM_ACTIVATE states, WM_SIZE kinds.
enum : uint32_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// WM_NCHITTEST answers.
enum : int {
    // Negative answers are the reason this enum is signed; kept in an unsigned variable, they
    // would fail a test such as hit < 0.
    HTERROR = -2,
    HTTRANSPARENT = -1,
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTSYSMENU = 3,
    HTMINBUTTON = 8,
    HTMAXBUTTON = 9,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
    HTBORDER = 18,
    HTCLOSE = 20,
};

// WM_SYSCOMMAND commands; the low four bits are the platform's own.
enum : uint32_t {
    // Mask before comparing: a wParam of 0xF012 & 0xFFF0 gives 0xF010, SC_MOVE.
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_KEYMENU = 0xF100,
    SC_RESTORE = 0xF120,
};

// Key and mouse-button flags of mouse messages.
enum : uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };
// WM_MOUSEWHEEL: the distance of one notch of the wheel.
constexpr int WHEEL_DELTA = 120;

// WM_GETDLGCODE answers.
enum : uint32_t {
    DLGC_WANTARROWS = 0x0001,
    DLGC_WANTTAB = 0x0002,
    DLGC_WANTALLKEYS = 0x0004,
    // Same bit as DLGC_WANTALLKEYS, so the two answers cannot be told apart.
    DLGC_WANTMESSAGE = 0x0004,
    DLGC_HASSETSEL = 0x0008,
    DLGC_DEFPUSHBUTTON = 0x0010,
    DLGC_UNDEFPUSHBUTTON = 0x0020,
    DLGC_RADIOBUTTON = 0x0040,
    DLGC_WANTCHARS = 0x0080,
    DLGC_STATIC = 0x0100,
    DLGC_BUTTON = 0x2000,
};

// Dialog messages and the standard command ids.
enum : uint32_t { DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1, DM_REPOSITION = WM_USER + 2 };
// On the platform DM_GETDEFID answers this in the high word and the id in the low word: for IDOK,
// 0x534B0001. The mark tells a real id from the answer 0, which means no default button.
constexpr uint32_t DC_HASDEFID = 0x534B;
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    IDCLOSE = 8,
    IDHELP = 9,
    IDC_STATIC = -1,
};

// ---- window styles ----------------------------------------------------------
enum : uint32_t {
    // Zero, so testing it with & yields false for every window; an overlapped window is one with
    // neither WS_POPUP nor WS_CHILD.
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_MAXIMIZE = 0x01000000,
    // WS_BORDER | WS_DLGFRAME. A window with just a border passes (style & WS_CAPTION) != 0, so
    // compare the masked value with WS_CAPTION itself.
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    // Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. Controls read the bits
    // as group and tab stop, framed top-level windows as caption buttons, so check the kind of
    // window first.
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                          WS_MAXIMIZEBOX,
    WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU,
};

enum : uint32_t {
    WS_EX_DLGMODALFRAME = 0x00000001,
    WS_EX_NOPARENTNOTIFY = 0x00000004,
    WS_EX_TOPMOST = 0x00000008,
    WS_EX_TRANSPARENT = 0x00000020,
    WS_EX_TOOLWINDOW = 0x00000080,
    WS_EX_WINDOWEDGE = 0x00000100,
    WS_EX_CLIENTEDGE = 0x00000200,
    WS_EX_CONTEXTHELP = 0x00000400,
    WS_EX_CONTROLPARENT = 0x00010000,
    WS_EX_STATICEDGE = 0x00020000,
    WS_EX_APPWINDOW = 0x00040000,
};

// Dialog template styles.
enum : uint32_t {
    DS_ABSALIGN = 0x0001,
    DS_SYSMODAL = 0x0002,
    DS_3DLOOK = 0x0004,
    DS_FIXEDSYS = 0x0008,
    DS_NOFAILCREATE = 0x0010,
    DS_SETFONT = 0x0040,
    DS_MODALFRAME = 0x0080,
    DS_NOIDLEMSG = 0x0100,
    DS_SETFOREGROUND = 0x0200,
    DS_CONTROL = 0x0400,
    DS_CENTER = 0x0800,
    DS_CENTERMOUSE = 0x1000,
    DS_CONTEXTHELP = 0x2000,
    // Two bits, 0x0040 | 0x0008 = 0x0048; DS_SETFONT alone is not a shell font, so test for both.
    DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS,
};

// ShowWindow commands.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_NORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_MAXIMIZE = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
    SW_SHOWDEFAULT = 10,
};

// SetWindowPos flags and z-order places.
enum : uint32_t {
    // The SWP_NO* flags switch parts of the call off: with flags 0, size, position and z-order are
    // all applied.
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_FRAMECHANGED = 0x0020,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
};
// Null is a real place here, the top of the z-order. To leave the order alone, pass SWP_NOZORDER
// rather than a null window.
inline HWND HWND_TOP() { return nullptr; }
// A marker value, not a window; it must not be dereferenced.
inline HWND HWND_BOTTOM() { return reinterpret_cast<HWND>(uintptr_t(1)); }

// GetWindow relations and window-long indices.
enum : uint32_t { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5 };
enum : int {
    // Negative indices name the window's own fields, whereas indices from 0 up address its extra
    // bytes. DWLP_MSGRESULT is 0 and so makes sense just for dialogs.
    GWL_STYLE = -16,
    GWL_EXSTYLE = -20,
    GWLP_ID = -12,
    GWLP_USERDATA = -21,
    GWLP_HWNDPARENT = -8,
    DWLP_MSGRESULT = 0,
};

// RedrawWindow flags.
enum : uint32_t {
    RDW_INVALIDATE = 0x0001,
    RDW_INTERNALPAINT = 0x0002,
    RDW_ERASE = 0x0004,
    RDW_VALIDATE = 0x0008,
    RDW_NOINTERNALPAINT = 0x0010,
    RDW_NOERASE = 0x0020,
    RDW_NOCHILDREN = 0x0040,
    RDW_ALLCHILDREN = 0x0080,
    RDW_UPDATENOW = 0x0100,
    RDW_ERASENOW = 0x0200,
    RDW_FRAME = 0x0400,
    RDW_NOFRAME = 0x0800,
};

// PeekMessage removal.
enum : uint32_t { PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002 };

// Taskbar flashing.
enum : uint32_t {
    FLASHW_STOP = 0,
    FLASHW_CAPTION = 1,
    FLASHW_TRAY = 2,
    FLASHW_ALL = 3,
    FLASHW_TIMER = 4,
    // Contains FLASHW_TIMER (0xC & 4 = 4), so test for this value before the plain timer flag.
    FLASHW_TIMERNOFG = 0xC,
};

// ---- keys -------------------------------------------------------------------
// Letters and digits are their upper-case characters ('A', '0').
enum : uint32_t {
    // Codes, not bits: the middle button is 0x04 here but 0x10 as MK_MBUTTON, and 0x03 is
    // VK_CANCEL, not left plus right.
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    // The function keys are consecutive, so Fn is VK_F1 + n - 1: F10 is 0x70 + 9 = 0x79.
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
    VK_F9 = 0x78,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
    // A character typed without a key of its own (any Unicode character):
    // TranslateMessage turns it into WM_CHAR with the character.
    VK_PACKET = 0xE7,
};

// ---- records that travel with messages ---------------------------------------
struct MSG {
    HWND hwnd;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    uint32_t time;   // tick count when it was queued
    POINT pt;        // cursor position (screen) when it was queued
};

// Notification header of WM_NOTIFY; `code` carries the negative codes as
// unsigned values, as they were published.
struct NMHDR {
    // Larger notification records begin with this header, so a receiver can read lParam as NMHDR*,
    // look at the code, and then cast to the full record. Keep the header first in any new record.
    HWND hwndFrom;
    uintptr_t idFrom;
    // A code of -451 is stored as 0xFFFFFE3D; compare it with the unsigned constants, not with a
    // negative number in a wider signed type.
    uint32_t code;
};

// lParam of WM_CREATE and WM_NCCREATE.
struct CREATESTRUCT {
    void* lpCreateParams;
    pfbase::ModuleHandle hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Height comes before width and y before x, so positional initialisation in the usual x, y,
    // width, height order would swap them.
    int32_t cy;
    int32_t cx;
    int32_t y;
    int32_t x;
    uint32_t style;
    const char* lpszName;
    const char* lpszClass;
    uint32_t dwExStyle;
};

struct WINDOWPLACEMENT {
    uint32_t length;
    uint32_t flags;
    uint32_t showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

struct PAINTSTRUCT {
    HDC hdc;
    bool fErase;
    RECT rcPaint;
};

struct FLASHWINFO {
    uint32_t cbSize;
    HWND hwnd;
    uint32_t dwFlags;
    uint32_t uCount;
    uint32_t dwTimeout;
};

// Window procedures and timer callbacks.
using WNDPROC = intptr_t (*)(HWND, uint32_t, uintptr_t, intptr_t);
using TIMERPROC = void (*)(HWND, uint32_t message, uintptr_t id, uint32_t tickCount);

} // namespace pfui
