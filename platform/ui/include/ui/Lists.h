#pragma once
// The list controls: the combo box (an edit field over a drop-down list),
// the tree view and the list view in report view. Texts are UTF-8; item
// handles and item data are pointer-width.
#include "ui/Controls.h"
#include "ui/Messages.h"
#include "ui/Types.h"

#include <cstdint>

namespace pfui {

constexpr const char* WC_COMBOBOX = "ComboBox";
constexpr const char* WC_TREEVIEW = "SysTreeView32";
constexpr const char* WC_LISTVIEW = "SysListView32";

// The common controls are always registered; this answers true for the
// programs that ask for them first.
struct INITCOMMONCONTROLSEX {
    uint32_t dwSize;
    uint32_t dwICC;
};
enum : uint32_t { ICC_LISTVIEW_CLASSES = 0x01, ICC_TREEVIEW_CLASSES = 0x02, ICC_BAR_CLASSES = 0x04, ICC_WIN95_CLASSES = 0xFF };
bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// ---- combo box ------------------------------------------------------------------
// The edit field is a child EDIT with id 1001. Up and down keys in it move
// the selection through the list (CBN_SELCHANGE); typing sends
// CBN_EDITUPDATE and CBN_EDITCHANGE.
enum : uint32_t {
    CBS_SIMPLE = 0x0001,
    CBS_DROPDOWN = 0x0002,
    CBS_DROPDOWNLIST = 0x0003,
    CBS_AUTOHSCROLL = 0x0040,
    CBS_SORT = 0x0100,
    CBS_HASSTRINGS = 0x0200,
};
enum : uint32_t {
    CB_GETEDITSEL = 0x0140,
    CB_LIMITTEXT = 0x0141,
    CB_SETEDITSEL = 0x0142,
    CB_ADDSTRING = 0x0143,        // lParam: text; answers the index
    CB_DELETESTRING = 0x0144,     // answers the count left
    CB_GETCOUNT = 0x0146,
    CB_GETCURSEL = 0x0147,
    CB_GETLBTEXT = 0x0148,        // lParam: buffer big enough (CB_GETLBTEXTLEN + 1)
    CB_GETLBTEXTLEN = 0x0149,
    CB_INSERTSTRING = 0x014A,
    CB_RESETCONTENT = 0x014B,
    CB_FINDSTRING = 0x014C,       // wParam: start (-1 all); prefix without case
    CB_SELECTSTRING = 0x014D,     // the same search, then selected
    CB_SETCURSEL = 0x014E,
    CB_SHOWDROPDOWN = 0x014F,
    CB_GETITEMDATA = 0x0150,
    CB_SETITEMDATA = 0x0151,
    CB_GETDROPPEDSTATE = 0x0157,
    CB_FINDSTRINGEXACT = 0x0158,  // the whole text without case
};
constexpr intptr_t CB_ERR = -1;
enum : uint32_t {
    CBN_SELCHANGE = 1,
    CBN_DBLCLK = 2,
    CBN_SETFOCUS = 3,
    CBN_KILLFOCUS = 4,
    CBN_EDITCHANGE = 5,
    CBN_EDITUPDATE = 6,
    CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8,
    CBN_SELENDOK = 9,
};
constexpr int kComboEditId = 1001;

// ---- tree view ----------------------------------------------------------------------
struct HtreeitemTag;
using HTREEITEM = HtreeitemTag*;
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(intptr_t(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFE));

enum : uint32_t {
    TVS_HASBUTTONS = 0x0001,
    TVS_HASLINES = 0x0002,
    TVS_LINESATROOT = 0x0004,
    TVS_DISABLEDRAGDROP = 0x0010,
    TVS_SHOWSELALWAYS = 0x0020,
    TVS_CHECKBOXES = 0x0100,
    TVS_TRACKSELECT = 0x0200,
    TVS_INFOTIP = 0x0800,
    TVS_FULLROWSELECT = 0x1000,
    TVS_NOSCROLL = 0x2000,
    TVS_NOHSCROLL = 0x8000,
};
enum : uint32_t {
    TVIF_TEXT = 0x0001,
    TVIF_IMAGE = 0x0002,
    TVIF_PARAM = 0x0004,
    TVIF_STATE = 0x0008,
    TVIF_HANDLE = 0x0010,
    TVIF_SELECTEDIMAGE = 0x0020,
    TVIF_CHILDREN = 0x0040,
};
enum : uint32_t {
    TVIS_SELECTED = 0x0002,
    TVIS_CUT = 0x0004,
    TVIS_DROPHILITED = 0x0008,
    TVIS_BOLD = 0x0010,
    TVIS_EXPANDED = 0x0020,
    TVIS_STATEIMAGEMASK = 0xF000,
};
inline uint32_t INDEXTOSTATEIMAGEMASK(uint32_t i) { return i << 12; }
enum : uint32_t { TVE_COLLAPSE = 0x0001, TVE_EXPAND = 0x0002, TVE_TOGGLE = 0x0003 };
enum : uint32_t {
    TVGN_ROOT = 0x0000,
    TVGN_NEXT = 0x0001,
    TVGN_PREVIOUS = 0x0002,
    TVGN_PARENT = 0x0003,
    TVGN_CHILD = 0x0004,
    TVGN_FIRSTVISIBLE = 0x0005,
    TVGN_NEXTVISIBLE = 0x0006,
    TVGN_CARET = 0x0009,
};
enum : uint32_t { TVSIL_NORMAL = 0, TVSIL_STATE = 2 };
enum : uint32_t {
    TVHT_NOWHERE = 0x0001,
    TVHT_ONITEMICON = 0x0002,
    TVHT_ONITEMLABEL = 0x0004,
    TVHT_ONITEMINDENT = 0x0008,
    TVHT_ONITEMBUTTON = 0x0010,
    TVHT_ONITEMRIGHT = 0x0020,
    TVHT_ONITEMSTATEICON = 0x0040,
    TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON,
    TVHT_ABOVE = 0x0100,
    TVHT_BELOW = 0x0200,
    TVHT_TORIGHT = 0x0400,
    TVHT_TOLEFT = 0x0800,
};
enum : uint32_t {
    TVM_INSERTITEM = 0x1100 + 50,   // lParam: TVINSERTSTRUCT*; answers the item
    TVM_DELETEITEM = 0x1100 + 1,    // lParam: item, or TVI_ROOT for all
    TVM_EXPAND = 0x1100 + 2,        // wParam: TVE_*; lParam: item
    TVM_GETITEMRECT = 0x1100 + 4,   // wParam: text only; lParam: RECT* holding the item in
    TVM_GETCOUNT = 0x1100 + 5,
    TVM_GETINDENT = 0x1100 + 6,
    TVM_SETINDENT = 0x1100 + 7,
    TVM_GETIMAGELIST = 0x1100 + 8,
    TVM_SETIMAGELIST = 0x1100 + 9,  // wParam: TVSIL_*; answers the previous list
    TVM_GETNEXTITEM = 0x1100 + 10,  // wParam: TVGN_*; lParam: item
    TVM_SELECTITEM = 0x1100 + 11,   // wParam: TVGN_CARET
    TVM_HITTEST = 0x1100 + 17,      // lParam: TVHITTESTINFO*
    TVM_ENSUREVISIBLE = 0x1100 + 20,
    TVM_SETBKCOLOR = 0x1100 + 29,
    TVM_SETTEXTCOLOR = 0x1100 + 30,
    TVM_GETBKCOLOR = 0x1100 + 31,
    TVM_GETITEMHEIGHT = 0x1100 + 28,
    TVM_GETITEMSTATE = 0x1100 + 39, // wParam: item; lParam: mask
    TVM_GETITEM = 0x1100 + 62,      // lParam: TVITEM* with hItem and mask
    TVM_SETITEM = 0x1100 + 63,
};
// TVM_GETITEMRECT takes the item through the rectangle's memory.
struct TVITEM {
    uint32_t mask;
    HTREEITEM hItem;
    uint32_t state;
    uint32_t stateMask;
    char* pszText;       // UTF-8; TVM_GETITEM copies into it
    int32_t cchTextMax;  // bytes
    int32_t iImage;
    int32_t iSelectedImage;
    int32_t cChildren;
    intptr_t lParam;
};
struct TVINSERTSTRUCT {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    TVITEM item;
};
struct TVHITTESTINFO {
    POINT pt;   // client coordinates
    uint32_t flags;
    HTREEITEM hItem;
};
enum : uint32_t {
    TVN_SELCHANGED = uint32_t(-451),
    TVN_ITEMEXPANDING = uint32_t(-454),
    TVN_ITEMEXPANDED = uint32_t(-455),
    TVN_GETINFOTIP = uint32_t(-414),
};
struct NMTREEVIEW {
    NMHDR hdr;
    uint32_t action;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};
// The owner writes the tip into pszText (cchTextMax bytes, zero-terminated).
struct NMTVGETINFOTIP {
    NMHDR hdr;
    char* pszText;
    int32_t cchTextMax;
    HTREEITEM hItem;
    intptr_t lParam;
};
enum : uint32_t { CDIS_SELECTED = 0x0001, CDIS_FOCUS = 0x0010 };
struct NMCUSTOMDRAW {
    NMHDR hdr;
    uint32_t dwDrawStage;
    HDC hdc;
    RECT rc;
    uintptr_t dwItemSpec;   // tree: the item handle
    uint32_t uItemState;
    intptr_t lItemlParam;
};
struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int32_t iLevel;
};
// Asks the tree which tip it would show over an item (the test driver uses
// it as a hover would): the tip text, "" for none.
std::string TreeInfoTip(HWND tree, HTREEITEM item);

// ---- list view ---------------------------------------------------------------------
enum : uint32_t {
    LVS_ICON = 0x0000,
    LVS_REPORT = 0x0001,
    LVS_SMALLICON = 0x0002,
    LVS_LIST = 0x0003,
    LVS_SINGLESEL = 0x0004,
    LVS_SHOWSELALWAYS = 0x0008,
    LVS_NOCOLUMNHEADER = 0x4000,
    LVS_NOSORTHEADER = 0x8000,
};
enum : uint32_t { LVS_EX_GRIDLINES = 0x01, LVS_EX_SUBITEMIMAGES = 0x02, LVS_EX_FULLROWSELECT = 0x20 };
enum : uint32_t { LVIF_TEXT = 0x01, LVIF_IMAGE = 0x02, LVIF_PARAM = 0x04, LVIF_STATE = 0x08 };
enum : uint32_t { LVIS_FOCUSED = 0x01, LVIS_SELECTED = 0x02 };
enum : uint32_t { LVCF_FMT = 0x01, LVCF_WIDTH = 0x02, LVCF_TEXT = 0x04, LVCF_SUBITEM = 0x08 };
enum : int32_t { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
enum : uint32_t { LVNI_ALL = 0x00, LVNI_FOCUSED = 0x01, LVNI_SELECTED = 0x02 };
enum : uint32_t { LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2 };
enum : uint32_t { LVHT_NOWHERE = 0x01, LVHT_ONITEMICON = 0x02, LVHT_ONITEMLABEL = 0x04, LVHT_ONITEM = 0x0E };
enum : uint32_t {
    LVM_SETBKCOLOR = 0x1000 + 1,
    LVM_SETIMAGELIST = 0x1000 + 3,     // wParam: LVSIL_*; answers the previous list
    LVM_GETITEMCOUNT = 0x1000 + 4,
    LVM_DELETEITEM = 0x1000 + 8,
    LVM_DELETEALLITEMS = 0x1000 + 9,
    LVM_GETNEXTITEM = 0x1000 + 12,     // wParam: start (-1 from the top); lParam: LVNI_*
    LVM_GETITEMRECT = 0x1000 + 14,
    LVM_HITTEST = 0x1000 + 18,
    LVM_ENSUREVISIBLE = 0x1000 + 19,
    LVM_DELETECOLUMN = 0x1000 + 28,
    LVM_GETCOLUMNWIDTH = 0x1000 + 29,
    LVM_SETCOLUMNWIDTH = 0x1000 + 30,
    LVM_SETITEMSTATE = 0x1000 + 43,    // wParam: row (-1 every row); lParam: LVITEM* state, stateMask
    LVM_GETITEMSTATE = 0x1000 + 44,    // wParam: row; lParam: mask
    LVM_GETSELECTEDCOUNT = 0x1000 + 50,
    LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1000 + 54,   // wParam: mask (0 all); lParam: bits
    LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1000 + 55,
    LVM_SUBITEMHITTEST = 0x1000 + 57,
    LVM_GETSELECTIONMARK = 0x1000 + 66,
    LVM_SETSELECTIONMARK = 0x1000 + 67,
    LVM_GETITEM = 0x1000 + 75,
    LVM_SETITEM = 0x1000 + 76,
    LVM_INSERTITEM = 0x1000 + 77,
    LVM_GETCOLUMN = 0x1000 + 95,
    LVM_SETCOLUMN = 0x1000 + 96,
    LVM_INSERTCOLUMN = 0x1000 + 97,    // wParam: position
    LVM_GETITEMTEXT = 0x1000 + 115,    // wParam: row; lParam: LVITEM* with iSubItem, pszText, cchTextMax
    LVM_SETITEMTEXT = 0x1000 + 116,
    LVM_GETCOLUMNCOUNT = 0x1000 + 200, // this layer's: the number of columns
};
struct LVCOLUMN {
    uint32_t mask;
    int32_t fmt;
    int32_t cx;
    char* pszText;
    int32_t cchTextMax;
    int32_t iSubItem;
};
struct LVITEM {
    uint32_t mask;
    int32_t iItem;
    int32_t iSubItem;
    uint32_t state;
    uint32_t stateMask;
    char* pszText;
    int32_t cchTextMax;
    int32_t iImage;
    intptr_t lParam;
};
struct LVHITTESTINFO {
    POINT pt;
    uint32_t flags;
    int32_t iItem;
    int32_t iSubItem;
};
enum : uint32_t { LVN_ITEMCHANGED = uint32_t(-101) };
struct NMLISTVIEW {
    NMHDR hdr;
    int32_t iItem;
    int32_t iSubItem;
    uint32_t uNewState;
    uint32_t uOldState;
    uint32_t uChanged;
    POINT ptAction;
    intptr_t lParam;
};
// NM_CLICK and NM_RCLICK of a list view.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int32_t iItem;
    int32_t iSubItem;
    uint32_t uNewState;
    uint32_t uOldState;
    uint32_t uChanged;
    POINT ptAction;
    intptr_t lParam;
    uint32_t uKeyFlags;
};

} // namespace pfui
