#pragma once
// The controls: static, button, edit, progress bar, trackbar, up-down,
// status bar and toolbar, each a window class with the messages and
// notifications callers use; and 16 x 16 masked image lists.
//
// Look: flat and legible, in the system colours (button face first). Every
// control asks its parent for its colours with WM_CTLCOLOR* as the platform's
// do, so a parent's brush and text colours show.
#include "ui/Messages.h"
#include "ui/Types.h"

#include "base/Module.h"

#include <cstdint>

namespace pfui {

// ---- class names --------------------------------------------------------------
constexpr const char* WC_DIALOG = "#32770";
constexpr const char* WC_STATIC = "Static";
constexpr const char* WC_BUTTON = "Button";
constexpr const char* WC_EDIT = "Edit";
constexpr const char* WC_SCROLLBAR = "ScrollBar";
constexpr const char* PROGRESS_CLASS = "msctls_progress32";
constexpr const char* TRACKBAR_CLASS = "msctls_trackbar32";
constexpr const char* UPDOWN_CLASS = "msctls_updown32";
constexpr const char* STATUSCLASSNAME = "msctls_statusbar32";
constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";

// ---- common notifications -------------------------------------------------------
enum : uint32_t {
    NM_OUTOFMEMORY = uint32_t(-1),
    NM_CLICK = uint32_t(-2),
    NM_DBLCLK = uint32_t(-3),
    NM_RETURN = uint32_t(-4),
    NM_RCLICK = uint32_t(-5),
    NM_RDBLCLK = uint32_t(-6),
    NM_SETFOCUS = uint32_t(-7),
    NM_KILLFOCUS = uint32_t(-8),
    NM_CUSTOMDRAW = uint32_t(-12),
    NM_HOVER = uint32_t(-13),
    TTN_GETDISPINFOA = uint32_t(-520),
    TTN_SHOW = uint32_t(-521),
    TTN_POP = uint32_t(-522),
    TTN_GETDISPINFOW = uint32_t(-530),
    TTN_NEEDTEXTA = TTN_GETDISPINFOA,
    TTN_NEEDTEXTW = TTN_GETDISPINFOW,
    UDN_DELTAPOS = uint32_t(-722),
};

// Common control styles.
enum : uint32_t {
    CCS_TOP = 0x01,
    CCS_NOMOVEY = 0x02,
    CCS_BOTTOM = 0x03,
    CCS_NORESIZE = 0x04,
    CCS_NOPARENTALIGN = 0x08,
    CCS_ADJUSTABLE = 0x20,
    CCS_NODIVIDER = 0x40,
    CCS_VERT = 0x80,
};

// Custom draw stages and answers (the tree of the next controls uses them).
enum : uint32_t {
    CDDS_PREPAINT = 0x00000001,
    CDDS_POSTPAINT = 0x00000002,
    CDDS_ITEM = 0x00010000,
    CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT,
    CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT,
    CDRF_DODEFAULT = 0x00,
    CDRF_NEWFONT = 0x02,
    CDRF_SKIPDEFAULT = 0x04,
    CDRF_NOTIFYPOSTPAINT = 0x10,
    CDRF_NOTIFYITEMDRAW = 0x20,
};

// ---- static -------------------------------------------------------------------
enum : uint32_t {
    SS_LEFT = 0x00,
    SS_CENTER = 0x01,
    SS_RIGHT = 0x02,
    SS_ICON = 0x03,
    SS_BLACKRECT = 0x04,
    SS_GRAYRECT = 0x05,
    SS_WHITERECT = 0x06,
    SS_BLACKFRAME = 0x07,
    SS_GRAYFRAME = 0x08,
    SS_WHITEFRAME = 0x09,
    SS_SIMPLE = 0x0B,
    SS_LEFTNOWORDWRAP = 0x0C,
    SS_OWNERDRAW = 0x0D,
    SS_BITMAP = 0x0E,
    SS_ETCHEDHORZ = 0x10,
    SS_ETCHEDVERT = 0x11,
    SS_ETCHEDFRAME = 0x12,
    SS_TYPEMASK = 0x1F,
    SS_NOPREFIX = 0x80,
    SS_NOTIFY = 0x100,
    SS_CENTERIMAGE = 0x200,
    SS_RIGHTJUST = 0x400,
    SS_REALSIZEIMAGE = 0x800,
    SS_SUNKEN = 0x1000,
    SS_ENDELLIPSIS = 0x4000,
    SS_PATHELLIPSIS = 0x8000,
    SS_WORDELLIPSIS = 0xC000,
    SS_ELLIPSISMASK = 0xC000,
};
enum : uint32_t { STM_SETICON = 0x0170, STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172, STM_GETIMAGE = 0x0173 };
enum : uint32_t { STN_CLICKED = 0, STN_DBLCLK = 1, STN_ENABLE = 2, STN_DISABLE = 3 };
enum : uint32_t { IMAGE_BITMAP = 0, IMAGE_ICON = 1 };

// ---- button -------------------------------------------------------------------
enum : uint32_t {
    BS_PUSHBUTTON = 0x0,
    BS_DEFPUSHBUTTON = 0x1,
    BS_CHECKBOX = 0x2,
    BS_AUTOCHECKBOX = 0x3,
    BS_RADIOBUTTON = 0x4,
    BS_3STATE = 0x5,
    BS_AUTO3STATE = 0x6,
    BS_GROUPBOX = 0x7,
    BS_AUTORADIOBUTTON = 0x9,
    BS_OWNERDRAW = 0xB,
    BS_TYPEMASK = 0xF,
    BS_LEFTTEXT = 0x20,
    BS_ICON = 0x40,
    BS_BITMAP = 0x80,
    BS_LEFT = 0x100,
    BS_RIGHT = 0x200,
    BS_CENTER = 0x300,
    BS_TOP = 0x400,
    BS_BOTTOM = 0x800,
    BS_VCENTER = 0xC00,
    BS_PUSHLIKE = 0x1000,
    BS_MULTILINE = 0x2000,
    BS_NOTIFY = 0x4000,
    BS_FLAT = 0x8000,
};
enum : uint32_t {
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
    BM_GETSTATE = 0x00F2,
    BM_SETSTATE = 0x00F3,
    BM_SETSTYLE = 0x00F4,
    BM_CLICK = 0x00F5,
    BM_GETIMAGE = 0x00F6,
    BM_SETIMAGE = 0x00F7,
};
enum : uint32_t { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8 };
enum : uint32_t { BN_CLICKED = 0, BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7 };

// ---- edit ---------------------------------------------------------------------
enum : uint32_t {
    ES_LEFT = 0x0000,
    ES_CENTER = 0x0001,
    ES_RIGHT = 0x0002,
    ES_MULTILINE = 0x0004,
    ES_UPPERCASE = 0x0008,
    ES_LOWERCASE = 0x0010,
    ES_PASSWORD = 0x0020,
    ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080,
    ES_NOHIDESEL = 0x0100,
    ES_READONLY = 0x0800,
    ES_WANTRETURN = 0x1000,
    ES_NUMBER = 0x2000,
};
// Positions and lengths of edit messages count characters (code points).
enum : uint32_t {
    EM_GETSEL = 0x00B0,
    EM_SETSEL = 0x00B1,
    EM_GETMODIFY = 0x00B8,
    EM_SETMODIFY = 0x00B9,
    EM_REPLACESEL = 0x00C2,
    EM_LIMITTEXT = 0x00C5,
    EM_SETLIMITTEXT = 0x00C5,
    EM_SETPASSWORDCHAR = 0x00CC,
    EM_SETREADONLY = 0x00CF,
    EM_GETPASSWORDCHAR = 0x00D2,
    EM_GETLIMITTEXT = 0x00D5,
};
enum : uint32_t {
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    EN_UPDATE = 0x0400,
    EN_MAXTEXT = 0x0501,
};

// ---- progress bar ---------------------------------------------------------------
enum : uint32_t { PBS_SMOOTH = 0x01, PBS_VERTICAL = 0x04 };
enum : uint32_t {
    PBM_SETRANGE = WM_USER + 1,
    PBM_SETPOS = WM_USER + 2,
    PBM_DELTAPOS = WM_USER + 3,
    PBM_SETSTEP = WM_USER + 4,
    PBM_STEPIT = WM_USER + 5,
    PBM_SETRANGE32 = WM_USER + 6,
    PBM_GETRANGE = WM_USER + 7,
    PBM_GETPOS = WM_USER + 8,
    PBM_SETBARCOLOR = WM_USER + 9,
    PBM_GETSTEP = WM_USER + 13,
    PBM_SETBKCOLOR = 0x2001,
};
struct PBRANGE {
    int32_t iLow;
    int32_t iHigh;
};

// ---- trackbar -----------------------------------------------------------------
enum : uint32_t {
    TBS_AUTOTICKS = 0x0001,
    TBS_VERT = 0x0002,
    TBS_HORZ = 0x0000,
    TBS_TOP = 0x0004,
    TBS_BOTTOM = 0x0000,
    TBS_LEFT = 0x0004,
    TBS_RIGHT = 0x0000,
    TBS_BOTH = 0x0008,
    TBS_NOTICKS = 0x0010,
    TBS_ENABLESELRANGE = 0x0020,
    TBS_FIXEDLENGTH = 0x0040,
    TBS_NOTHUMB = 0x0080,
    TBS_TOOLTIPS = 0x0100,
    TBS_REVERSED = 0x0200,
};
enum : uint32_t {
    TBM_GETPOS = WM_USER,
    TBM_GETRANGEMIN = WM_USER + 1,
    TBM_GETRANGEMAX = WM_USER + 2,
    TBM_SETPOS = WM_USER + 5,
    TBM_SETRANGE = WM_USER + 6,
    TBM_SETRANGEMIN = WM_USER + 7,
    TBM_SETRANGEMAX = WM_USER + 8,
    TBM_SETTICFREQ = WM_USER + 20,
    TBM_SETPAGESIZE = WM_USER + 21,
    TBM_GETPAGESIZE = WM_USER + 22,
    TBM_SETLINESIZE = WM_USER + 23,
    TBM_GETLINESIZE = WM_USER + 24,
    TBM_GETTHUMBRECT = WM_USER + 25,
    TBM_GETCHANNELRECT = WM_USER + 26,
};
// Scroll codes of WM_HSCROLL / WM_VSCROLL from a trackbar.
enum : uint32_t {
    TB_LINEUP = 0,
    TB_LINEDOWN = 1,
    TB_PAGEUP = 2,
    TB_PAGEDOWN = 3,
    TB_THUMBPOSITION = 4,
    TB_THUMBTRACK = 5,
    TB_TOP = 6,
    TB_BOTTOM = 7,
    TB_ENDTRACK = 8,
};
// The vertical scroll bar control (WC_SCROLLBAR): positions 0 to the range
// (SBM_SETRANGE's lParam) with a page (SBM_SETPAGE's wParam), the first
// position shown; each change reaches the parent as WM_VSCROLL with its
// code and the new position.
enum : uint32_t {
    SBM_SETPOS = 0x00E0,
    SBM_GETPOS = 0x00E1,
    SBM_SETRANGE = 0x00E2,
    SBM_SETPAGE = WM_USER + 0x60,   // the layer's own: the platform sets the page by SBM_SETSCROLLINFO
};
// The same codes as scroll bars name them.
enum : uint32_t {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};

// ---- up-down --------------------------------------------------------------------
enum : uint32_t {
    UDS_WRAP = 0x0001,
    UDS_SETBUDDYINT = 0x0002,
    UDS_ALIGNRIGHT = 0x0004,
    UDS_ALIGNLEFT = 0x0008,
    UDS_AUTOBUDDY = 0x0010,
    UDS_ARROWKEYS = 0x0020,
    UDS_HORZ = 0x0040,
    UDS_NOTHOUSANDS = 0x0080,
};
enum : uint32_t {
    UDM_SETRANGE = WM_USER + 101,   // lParam: low word maximum, high word minimum
    UDM_GETRANGE = WM_USER + 102,   // answers the same packing
    UDM_SETPOS = WM_USER + 103,     // lParam low word
    UDM_GETPOS = WM_USER + 104,     // low word position, high word non-zero on error
    UDM_SETBUDDY = WM_USER + 105,
    UDM_GETBUDDY = WM_USER + 106,
    UDM_SETBASE = WM_USER + 109,
    UDM_GETBASE = WM_USER + 110,
    UDM_SETRANGE32 = WM_USER + 111,  // wParam minimum, lParam maximum
    UDM_GETRANGE32 = WM_USER + 112,  // wParam, lParam: int* minimum, maximum
    UDM_SETPOS32 = WM_USER + 113,
    UDM_GETPOS32 = WM_USER + 114,    // lParam: bool* error, may be null
};
// WM_NOTIFY UDN_DELTAPOS before a change; a non-zero answer refuses it.
struct NMUPDOWN {
    NMHDR hdr;
    int32_t iPos;
    int32_t iDelta;
};

// ---- status bar -----------------------------------------------------------------
enum : uint32_t { SBARS_SIZEGRIP = 0x0100 };
enum : uint32_t {
    SB_SETTEXT = WM_USER + 1,   // wParam: part | SBT_* flags; lParam: UTF-8 text
    SB_GETTEXT = WM_USER + 2,   // lParam: buffer; answers MAKELONG(length, flags)
    SB_GETTEXTLENGTH = WM_USER + 3,
    SB_SETPARTS = WM_USER + 4,  // wParam: count; lParam: int32 right edges (-1: to the end)
    SB_GETPARTS = WM_USER + 6,
    SB_GETBORDERS = WM_USER + 7,
    SB_SETMINHEIGHT = WM_USER + 8,
    SB_SIMPLE = WM_USER + 9,
    SB_GETRECT = WM_USER + 10,
    SB_ISSIMPLE = WM_USER + 14,
    SB_SETTEXTW = SB_SETTEXT,
    SB_GETTEXTW = SB_GETTEXT,
};
enum : uint32_t { SBT_NOBORDERS = 0x0100, SBT_POPOUT = 0x0200, SB_SIMPLEID = 0x00FF };

// ---- toolbar ----------------------------------------------------------------------
enum : uint32_t {
    TBSTYLE_BUTTON = 0x0000,
    TBSTYLE_SEP = 0x0001,
    TBSTYLE_CHECK = 0x0002,
    TBSTYLE_GROUP = 0x0004,
    TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK,
    TBSTYLE_TOOLTIPS = 0x0100,
    TBSTYLE_WRAPABLE = 0x0200,
    TBSTYLE_FLAT = 0x0800,
    TBSTYLE_LIST = 0x1000,
    TBSTYLE_TRANSPARENT = 0x8000,
};
enum : uint8_t {
    TBSTATE_CHECKED = 0x01,
    TBSTATE_PRESSED = 0x02,
    TBSTATE_ENABLED = 0x04,
    TBSTATE_HIDDEN = 0x08,
    TBSTATE_INDETERMINATE = 0x10,
};
enum : uint32_t {
    TB_ENABLEBUTTON = WM_USER + 1,
    TB_CHECKBUTTON = WM_USER + 2,
    TB_PRESSBUTTON = WM_USER + 3,
    TB_HIDEBUTTON = WM_USER + 4,
    TB_ISBUTTONENABLED = WM_USER + 9,
    TB_ISBUTTONCHECKED = WM_USER + 10,
    TB_ISBUTTONPRESSED = WM_USER + 11,
    TB_ISBUTTONHIDDEN = WM_USER + 12,
    TB_SETSTATE = WM_USER + 17,
    TB_GETSTATE = WM_USER + 18,
    TB_ADDBITMAP = WM_USER + 19,
    TB_ADDBUTTONS = WM_USER + 20,
    TB_DELETEBUTTON = WM_USER + 22,
    TB_GETBUTTON = WM_USER + 23,
    TB_BUTTONCOUNT = WM_USER + 24,
    TB_COMMANDTOINDEX = WM_USER + 25,
    TB_GETITEMRECT = WM_USER + 29,
    TB_BUTTONSTRUCTSIZE = WM_USER + 30,
    TB_SETBUTTONSIZE = WM_USER + 31,
    TB_SETBITMAPSIZE = WM_USER + 32,
    TB_AUTOSIZE = WM_USER + 33,
    TB_SETPARENT = WM_USER + 37,   // the window that gets commands and tip requests
    TB_ADDBUTTONSW = TB_ADDBUTTONS,
};
struct TBBUTTON {
    int32_t iBitmap;
    int32_t idCommand;
    uint8_t fsState;
    uint8_t fsStyle;
    uint8_t bReserved[6];
    uintptr_t dwData;
    intptr_t iString;
};
// A bitmap of a module's resources (hInst, nID) or, with hInst null, an
// HBITMAP in nID.
struct TBADDBITMAP {
    pfbase::ModuleHandle hInst;
    uintptr_t nID;
};
// TTN_NEEDTEXTW asks the owner for a tool's tip: it fills szText, points
// lpszText at a text, or sets hinst with a resource string id in lpszText
// (MAKEINTRESOURCE). Texts are UTF-8.
struct NMTTDISPINFO {
    NMHDR hdr;
    const char* lpszText;
    char szText[80];
    pfbase::ModuleHandle hinst;
    uint32_t uFlags;
    intptr_t lParam;
};
enum : uint32_t { TTF_IDISHWND = 0x0001 };

// ---- image lists -------------------------------------------------------------------
enum : uint32_t {
    ILC_MASK = 0x0001,
    ILC_COLOR = 0x0000,
    ILC_COLOR4 = 0x0004,
    ILC_COLOR8 = 0x0008,
    ILC_COLOR24 = 0x0018,
    ILC_COLOR32 = 0x0020,
};
enum : uint32_t { ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001, ILD_BLEND50 = 0x0004, ILD_SELECTED = 0x0004 };
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int initial, int grow);
bool ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
bool ImageList_GetIconSize(HIMAGELIST list, int32_t* cx, int32_t* cy);
// Adds the bitmap cut into images of the list's width; pixels of the mask
// colour (or, with a mask bitmap, where the mask is white) are transparent.
// Answers the index of the first image, -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour);
// index -1 appends; the icon is scaled to the list's size.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
// -1 removes every image.
bool ImageList_Remove(HIMAGELIST list, int index);
bool ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int32_t x, int32_t y, uint32_t style);

} // namespace pfui
