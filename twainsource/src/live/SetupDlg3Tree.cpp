// The capability tree of the live window: the user-facing capabilities in
// three groups, drawn in two columns (name and value), booleans switched by
// a click, values and commands offered on a right click, and the open groups
// remembered in CAP_EXPANDED_CAPS.
#include "live/SetupDlg3.h"

#include "live/LiveControls.h"
#include "live/TreeResources.h"
#include "model/LiveWindowHost.h"

#include "common/TWAINCap.h"

#include "base/Interaction.h"
#include "base/Text.h"
#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Gdi.h"
#include "ui/Loop.h"
#include "ui/Menu.h"
#include "ui/System.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace pfui;

namespace {

// A tree item that is partly expanded counts as open.
constexpr uint32_t kExpandedPartial = 0x0200;
// The language repair timer of the window (one shot after every fill).
constexpr uintptr_t kLanguageTimer = 7;
// The filler the labels of the two format capabilities end in.
constexpr char kFormatFiller[] = "     .";

// The children of the three groups, with their icons.
struct TreeRow {
    uint32_t capId;
    // For a boolean, 0 asks for the plain on/off pair. Another number is the "off" picture of the
    // row's own pair, whose "on" picture is the next index.
    int icon;
};
// The order here is the order in the tree. A capability the source does not have is skipped when
// the group is filled, so a row may stand here for a camera that lacks it.
constexpr TreeRow kCapturedRows[] = {
    {ICAP_WHITE_BALANCE, 0}, {ICAP_SHADING_REFERENCE, 0}, {ICAP_BITDEPTH, 0}, {ICAP_PIXELTYPE, 0},
    {ICAP_CAPT_FORMAT_ID, 0}, {ICAP_SHARPEN2, 0},         {ICAP_USE_QVORA, 0}, {ICAP_USE_ROI, live::kIconRoiOff},
};
constexpr TreeRow kLiveRows[] = {
    {ICAP_LIVE_FORMAT_ID, 0},
    {ICAP_LIVE_MODE, 0},
    {CAP_LARGE_DISPLAY, 0},
    {ICAP_SHOW_UO_EXPOSURE, 0},
    {CAP_USE_ZOOM_FOCUS, live::kIconFocusOff},
    {CAP_FIND_FOCUS, live::kIconFocusOff},
    {ICAP_USE_AE_RECT, live::kIconSpotOff},
    {ICAP_CHECK_COLOR, live::kIconCheckColorOff},
    {ICAP_LIVE_SHADING, 0},
    {ICAP_LIVE_SHARPENING, 0},
};
constexpr TreeRow kExtraRows[] = {
    {CAP_LANGUAGE, 0},         {ICAP_ALWAYS_LIVE, 0},     {ICAP_FLIP_VERTICAL, 0},
    {ICAP_FLIP_HORIZONTAL, 0}, {CAP_SHOW_COLOR_WHEEL, 0}, {CAP_CLOSE_AFTER_ACQUIRE, 0},
};

// Every `from` replaced by `to`, left to right, once over the text.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind each match, so text put in is not searched again: ",,," with ",,"
    // turned into "," gives ",,". `from` must not be empty, or `at` would not advance and the loop
    // would not end.
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size())
        out.append(text, at, found - at).append(to);
    out.append(text, at, std::string::npos);
    return out;
}

// The current value's text as the tree shows it: tabs as ", ", no doubled
// commas.
std::string ShownValueText(CTWAINCap* cap) {
    std::string text;
    // A value that gives no text is shown as an empty one, which callers need not tell apart.
    if (!cap->GetItemText(&text, CAPITEM_CURRENT, nullptr)) return "";
    // Tabs go first, because a comma before a tab becomes a doubled one: "a,\tb" turns into "a,,
    // b" and then into "a, b".
    return ReplaceAll(ReplaceAll(text, "\t", ", "), ",,", ",");
}

bool IsFormatCap(uint32_t id) { return id == ICAP_CAPT_FORMAT_ID || id == ICAP_LIVE_FORMAT_ID; }

COLORREF Lighter(COLORREF colour, int add) {
    // The sum is made in 32 bits and capped before it is narrowed, so a bright channel stays
    // bright: 240 + 40 gives 255, not 24.
    auto up = [add](uint32_t c) { return uint8_t(std::min<uint32_t>(255, c + uint32_t(add))); };
    return RGB(up(GetRValue(colour)), up(GetGValue(colour)), up(GetBValue(colour)));
}

TVITEM ItemOf(HWND tree, HTREEITEM item, uint32_t mask) {
    // Without a tree or an item the answer is all zeros, so lParam reads 0. No text buffer is set
    // here, so the mask must not ask for TVIF_TEXT.
    TVITEM tv{};
    tv.mask = mask | TVIF_HANDLE;
    tv.hItem = item;
    if (tree && item) SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&tv));
    return tv;
}

void SetIcon(HWND tree, HTREEITEM item, int icon) {
    if (!tree || !item) return;
    TVITEM tv{};
    // Both pictures are set alike; with only iImage changed, the row would show its old picture
    // while it is selected.
    tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    tv.iImage = icon;
    tv.iSelectedImage = icon;
    SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<intptr_t>(&tv));
}

bool IsGroup(intptr_t data) {
    // A row's lParam holds either a capability id or one of the tree's own markers. The group
    // markers are also the values kept in CAP_EXPANDED_CAPS.
    return data == live::kTreeDataCaptured || data == live::kTreeDataLive || data == live::kTreeDataExtra;
}

// Whether the user-changeable list (CAP_USER_CHANGEABLE_CAPS) holds `id`.
bool UserMayChange(const CLiveWindowHost* source, uint32_t id) {
    // Without the list nothing counts as changeable. The ids are kept as doubles, which hold every
    // 32-bit number exactly, so comparing with == is sound.
    CTWAINCap* list = source->twain->GetCap(CAP_USER_CHANGEABLE_CAPS);
    double value = 0;
    if (list)
        for (int position = -1; list->GetValue(&value, CAPITEM_CURRENT, &position);)
            if (value == double(id)) return true;
    return false;
}

// The item and hit flags under the cursor, in the tree's coordinates.
HTREEITEM HitUnderCursor(HWND tree, uint32_t* flags) {
    POINT at{0, 0};
    // The place is asked for now, because the click notifications carry none. It comes in screen
    // coordinates and must be turned into the tree's before the hit test.
    GetCursorPos(&at);
    ScreenToClient(tree, &at);
    TVHITTESTINFO hit{};
    hit.pt = at;
    auto item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit)));
    *flags = hit.flags;
    return item;
}

} // namespace

void CSetupDlg3::MakeTreeImages() {
    // The list is made once and outlives the refills of the tree. If it could not be made, the
    // next fill tries again.
    if (m_TreeImages) return;
    m_TreeImages = ImageList_Create(16, 16, ILC_COLOR8 | ILC_MASK, 14, 0);
    if (!m_TreeImages) return;
    // The live::kIcon... numbers are positions in this list, so the order of kTreeIconIds must
    // agree with them.
    for (uint32_t id : live::kTreeIconIds) {
        HICON icon = LoadIcon(live::LiveModule(), pfres::ResourceName(id));
        ImageList_AddIcon(m_TreeImages, icon);
        // The image list holds its own copy of the picture, so the loaded icon is no longer
        // needed.
        if (icon) DestroyIcon(icon);
    }
    if (HWND tree = GetDlgItem(setupdlg::kTree))
        SendMessage(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<intptr_t>(m_TreeImages));
}

// Adds one row at the end of `parent` and notes its handle. Gives null, and adds nothing, when the
// source has no such capability; a group then simply has one row less.
HTREEITEM CSetupDlg3::AddCapabilityItem(HTREEITEM parent, uint32_t capId, int icon) {
    const HWND tree = GetDlgItem(setupdlg::kTree);
    CTWAINCap* cap = m_pSource ? m_pSource->twain->GetCap(capId) : nullptr;
    if (!tree || !cap) return nullptr;
    // Only booleans have their picture chosen by value. A row given kIconFocusOff shows that
    // picture at 0 and the next one at 1; other types keep the icon passed in.
    if (cap->GetItemType() == TWTY_BOOL) {
        const double value = cap->GetCurrentValue();
        if (icon == 0)
            icon = value > 0 ? live::kIconBoolOn : live::kIconBoolOff;
        else if (value != 0)
            icon += 1;
    }
    std::string name = cap->GetName();
    TVINSERTSTRUCT insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    // The tree copies the text during the insertion, so a local string is enough. It is not const
    // because pszText points to writable characters.
    insert.item.pszText = name.data();
    insert.item.iImage = icon;
    insert.item.iSelectedImage = icon;
    // The id stored here is the only link from a row back to its capability: clicks, drawing and
    // tips all look it up again with GetCap.
    insert.item.lParam = intptr_t(capId);
    auto item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&insert)));
    // UpdateTreeIcon and UpdateTreeStates find the row through this map. It keeps one handle for
    // each id, so a capability added twice would be known by its last row only.
    if (item) m_CapItems[capId] = item;
    return item;
}

void CSetupDlg3::FillCapabilityTree() {
    // The flag is down while the rows are being replaced, and every way out of this function
    // raises it again.
    m_TreeReady = false;
    // The handles die with the rows deleted below, so the map is emptied with them and filled anew
    // by AddCapabilityItem.
    m_CapItems.clear();
    const HWND tree = GetDlgItem(setupdlg::kTree);
    if (!tree || !m_pSource) {
        m_TreeReady = true;
        return;
    }
    MakeTreeImages();
    // Drawing is off until the rows are in, which spares the flicker. From here to the matching
    // call near the end there must be no return, or the tree would stay frozen.
    SendMessage(tree, WM_SETREDRAW, 0, 0);
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<intptr_t>(TVI_ROOT));
    // The items deleted, nothing clicked is left.
    m_ClickedItem = nullptr;

    // The markers of the groups that were open, as MarkGroup left them. Without the capability the
    // list is empty and every group starts closed.
    std::vector<double> open;
    if (CTWAINCap* expanded = m_pSource->twain->GetCap(CAP_EXPANDED_CAPS)) {
        double value = 0;
        for (int position = -1; expanded->GetValue(&value, CAPITEM_CURRENT, &position);) open.push_back(value);
    }
    // Adds a bold group row, its capability rows and, if wanted, the "About" row as its last
    // child. `data` is the group's marker, by which IsGroup and the list of open groups know it.
    auto addGroup = [&](uint32_t textId, intptr_t data, const TreeRow* rows, size_t count, bool withAbout) {
        std::string text = live::LiveText(textId);
        TVINSERTSTRUCT insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
        insert.item.pszText = text.data();
        insert.item.iImage = live::kIconGroupClosed;
        insert.item.iSelectedImage = live::kIconGroupClosed;
        insert.item.lParam = data;
        insert.item.state = TVIS_BOLD;
        insert.item.stateMask = TVIS_BOLD;
        auto group =
            reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&insert)));
        if (!group) return;
        for (size_t i = 0; i < count; ++i) AddCapabilityItem(group, rows[i].capId, rows[i].icon);
        if (withAbout) {
            std::string about = live::LiveText(live::kStrAbout);
            TVINSERTSTRUCT child{};
            child.hParent = group;
            child.hInsertAfter = TVI_LAST;
            child.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
            child.item.pszText = about.data();
            child.item.iImage = live::kIconAbout;
            child.item.iSelectedImage = live::kIconAbout;
            child.item.lParam = live::kTreeDataAbout;
            SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&child));
        }
        // This has to follow the children, since a tree does not expand an item that has none.
        const bool isOpen = std::find(open.begin(), open.end(), double(data)) != open.end();
        // The folder stays closed (icon 9) until the user toggles the group.
        SendMessage(tree, TVM_EXPAND, isOpen ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<intptr_t>(group));
    };

    // A camera that has just arrived is not there until the device source
    // has built it.
    const bool hardware = m_pSource->liveHardware() != nullptr && !m_pSource->cameraArrivalPending();
    // The camera row is added before the hardware is looked at, so that a camera can be chosen
    // when none is running.
    AddCapabilityItem(TVI_ROOT, CAP_DEVICE, live::kIconValue);
    if (hardware) {
        AddCapabilityItem(TVI_ROOT, CAP_CONFIGURATION, live::kIconValue);
        addGroup(live::kStrGroupCaptured, live::kTreeDataCaptured, kCapturedRows, std::size(kCapturedRows), false);
        addGroup(live::kStrGroupLive, live::kTreeDataLive, kLiveRows, std::size(kLiveRows), false);
        addGroup(live::kStrGroupExtra, live::kTreeDataExtra, kExtraRows, std::size(kExtraRows), true);
    } else {
        // With no camera the three groups are left out. Language and "About", otherwise found in
        // the extra group, then stand at the top level.
        AddCapabilityItem(TVI_ROOT, CAP_LANGUAGE, live::kIconValue);
        std::string about = live::LiveText(live::kStrAbout);
        TVINSERTSTRUCT insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        insert.item.pszText = about.data();
        insert.item.iImage = live::kIconAbout;
        insert.item.iSelectedImage = live::kIconAbout;
        insert.item.lParam = live::kTreeDataAbout;
        SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&insert));
        // This path only disables the button; a fill with a camera leaves its state alone.
        if (HWND acquire = GetDlgItem(setupdlg::kAcquireButton)) EnableWindow(acquire, false);
    }

    for (int id : {setupdlg::kHiddenText1, setupdlg::kHiddenText2, setupdlg::kHiddenText3})
        if (HWND hidden = GetDlgItem(id)) ShowWindow(hidden, SW_HIDE);
    SetControlTexts();

    // Setting a timer that is already running starts it over, so several fills in quick succession
    // leave one timer, counted from the last of them.
    SetTimer(handle(), kLanguageTimer, 200);
    // Turning drawing on again does not paint what changed meanwhile, hence the InvalidateRect
    // after it.
    SendMessage(tree, WM_SETREDRAW, 1, 0);
    InvalidateRect(tree, nullptr, true);
    m_TreeReady = true;
}

void CSetupDlg3::UpdateTreeIcon(CTWAINCap* cap) {
    if (!cap || cap->GetItemType() != TWTY_BOOL) return;
    const auto found = m_CapItems.find(cap->GetId());
    if (found == m_CapItems.end()) return;
    // Capabilities with an overlay rectangle take their "off" picture from the table, the others
    // the plain one. The "on" picture must be the next index in both cases: a base of 5 shows 5 at
    // value 0 and 6 otherwise.
    int base = live::kIconBoolOff;
    for (const OverlayRect& row : OverlayRectTable)
        if (row.enableCap == cap->GetId()) {
            base = row.treeIcon;
            break;
        }
    const HWND tree = GetDlgItem(setupdlg::kTree);
    SetIcon(tree, found->second, base + (cap->GetCurrentValue() != 0 ? 1 : 0));
    if (tree) InvalidateRect(tree, nullptr, false);
}

bool CSetupDlg3::OnTreeNotify(NMHDR* header, intptr_t* result) {
    // The return value says whether the notification was dealt with; the answer for the tree goes
    // through `result`. Only custom drawing sets that to something other than 0.
    if (!header || !result) return false;
    *result = 0;
    switch (header->code) {
    case NM_CLICK: OnTreeClick(); return true;
    case NM_RCLICK: OnTreeRClick(); return true;
    case NM_CUSTOMDRAW: *result = OnTreeCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(header)); return true;
    case TVN_GETINFOTIP: OnTreeGetInfoTip(reinterpret_cast<NMTVGETINFOTIP*>(header)); return true;
    case TVN_ITEMEXPANDED: OnTreeItemExpanded(reinterpret_cast<NMTREEVIEW*>(header)); return true;
    default: return false;
    }
}

namespace {

// Opens or closes a group item as the user asked, and remembers it.
void MarkGroup(const CLiveWindowHost* source, HWND tree, HTREEITEM item, intptr_t data, bool open) {
    SetIcon(tree, item, open ? live::kIconGroupOpen : live::kIconGroupClosed);
    // An open group's marker is written among the current values, a closed one's is taken out with
    // the remove flag. FillCapabilityTree reads the list back at its next run.
    if (source)
        source->twain->SetCapValue(CAP_EXPANDED_CAPS, double(data),
                            open ? uint32_t(CAPITEM_CURRENT) : uint32_t(CAPITEM_REMOVE | CAPITEM_CURRENT), true);
}

void ToggleGroup(const CLiveWindowHost* source, HWND tree, HTREEITEM item, intptr_t data) {
    // The state is read before the change, and its opposite is what gets recorded. MarkGroup is
    // called here directly, so remembering a click on the folder does not depend on a notification
    // from the tree.
    const auto state = uint32_t(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(item),
                                            TVIS_EXPANDED | kExpandedPartial));
    const bool wasOpen = (state & (TVIS_EXPANDED | kExpandedPartial)) != 0;
    SendMessage(tree, TVM_EXPAND, wasOpen ? TVE_COLLAPSE : TVE_EXPAND, reinterpret_cast<intptr_t>(item));
    MarkGroup(source, tree, item, data, !wasOpen);
}

} // namespace

void CSetupDlg3::OnTreeItemExpanded(NMTREEVIEW* view) {
    const HWND tree = GetDlgItem(setupdlg::kTree);
    if (!view || !tree) return;
    // The marker is asked from the tree by handle, so the code does not rely on the notification
    // having filled in lParam.
    const intptr_t data = ItemOf(tree, view->itemNew.hItem, TVIF_PARAM).lParam;
    if (!IsGroup(data)) return;
    // The expansion is over by now, so the state read is the new one. This also covers groups
    // opened by other means than a click on the folder.
    const auto state =
        uint32_t(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(view->itemNew.hItem), TVIS_EXPANDED));
    MarkGroup(m_pSource, tree, view->itemNew.hItem, data, (state & TVIS_EXPANDED) != 0);
}

namespace {

// The three clicks the tree ignores: spot exposure while zoomed, zoom focus
// in a live format that cannot zoom, and the quality mode while it is
// read-only.
// The status bar's last part, empty but for the sign of a refused change.
constexpr uintptr_t kPartRefused = 5;

// A change the item does not take: the beep, which a desktop may neither
// play nor show, and a sign in the status bar that stays until the next
// click in the tree.
void RefuseChange(HWND statusBar, HWND tree, HTREEITEM item) {
    pfui::MessageBeep(pfbase::kMbIconExclamation);
    if (!statusBar) return;
    char text[128] = {0};
    TVITEM tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    // Without an item the text stays empty and the sign reads "This item cannot be changed".
    // Longer names are cut to the buffer.
    if (item) SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&tv));
    std::string name = text[0] ? text : "This item";
    const std::string said = " cannot be changed";
    std::string sign = name + said;
    // The part is narrow in a small window: the item's name gives way, with
    // an ellipsis, so that what the sign says stays whole.
    RECT part{};
    // If the device context or the part's rectangle cannot be had, the sign is set below at full
    // length.
    HDC dc = GetDC(statusBar);
    if (dc && SendMessage(statusBar, SB_GETRECT, kPartRefused, reinterpret_cast<intptr_t>(&part))) {
        const int32_t room = Width(part) - 6;   // the part's text margins
        // The bar's own font, as it draws its parts.
        HFONT barFont = reinterpret_cast<HFONT>(SendMessage(statusBar, WM_GETFONT, 0, 0));
        if (!barFont) barFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        SelectGuard<HFONT> font(dc, barFont);
        // Measured in the selected font, so the bar's font must be in the DC before the first
        // call. A failed measurement counts as not fitting.
        auto fits = [&](const std::string& s) {
            SIZE size{};
            return GetTextExtentPoint32(dc, s, &size) && size.cx <= room;
        };
        // Each round drops one character and measures again with the ellipsis. It ends when the
        // sign fits or the name is used up; what is left then is shown even if it is too wide.
        while (!fits(sign) && !name.empty()) {
            // One character less, never half of one.
            while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
            if (!name.empty()) name.pop_back();
            sign = name + "\xE2\x80\xA6" + said;
        }
    }
    if (dc) ReleaseDC(statusBar, dc);
    SendMessage(statusBar, SB_SETTEXT, kPartRefused | SBT_NOBORDERS, reinterpret_cast<intptr_t>(sign.c_str()));
}

void ClearRefusal(HWND statusBar) {
    // Both click handlers call this before anything else, so an old sign goes away even when the
    // click hits nothing.
    if (statusBar) SendMessage(statusBar, SB_SETTEXT, kPartRefused | SBT_NOBORDERS, reinterpret_cast<intptr_t>(""));
}

// These clicks end without beep or sign, unlike those that reach RefuseChange. Both mouse buttons
// ask here before acting.
bool IgnoredClick(const CLiveWindowHost* source, double zoom, intptr_t data) {
    if (data == ICAP_USE_AE_RECT && zoom > 0) return true;
    if (data == CAP_USE_ZOOM_FOCUS) {
        // With no camera there is nothing that could zoom, so the click is ignored then too.
        ILiveHardware* hardware = source ? source->liveHardware() : nullptr;
        if (!hardware || !hardware->LiveModeIsKindOne()) return true;
    }
    if (data == ICAP_USE_QVORA) {
        CTWAINCap* qvora = source ? source->twain->GetCap(ICAP_USE_QVORA) : nullptr;
        if (qvora && qvora->GetAccess() == CAPACCESS_READONLY) return true;
    }
    return false;
}

} // namespace

void CSetupDlg3::OnTreeClick() {
    const HWND tree = GetDlgItem(setupdlg::kTree);
    if (!tree || !m_pSource) return;
    ClearRefusal(m_hStatusBar);
    uint32_t flags = 0;
    const HTREEITEM item = HitUnderCursor(tree, &flags);
    const TVITEM tv = ItemOf(tree, item, TVIF_PARAM | TVIF_IMAGE);
    const intptr_t data = item ? tv.lParam : 0;
    // The clicked row and its capability are noted before any test, so they are replaced even by a
    // click that is then ignored and do not linger from an earlier one.
    m_ClickedItem = item;
    m_pContextCap = item ? m_pSource->twain->GetCap(uint32_t(data)) : nullptr;
    m_ContextCapId = m_pContextCap ? uint32_t(data) : 0;
    if (!item || IgnoredClick(m_pSource, m_Zoom, data)) return;

    // A group is toggled only by its folder picture. A click on its name just selects it.
    if (IsGroup(data) && (flags & TVHT_ONITEMICON) &&
        (tv.iImage == live::kIconGroupClosed || tv.iImage == live::kIconGroupOpen)) {
        ToggleGroup(m_pSource, tree, item, data);
        return;
    }
    // Clicks on the indent, on the expand button or to the right of the name change nothing.
    if (!(flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) return;
    if (data == live::kTreeDataAbout) {
        ShowAboutPanel();
        return;
    }
    CTWAINCap* cap = m_pContextCap;
    if (!cap || cap->GetItemType() != TWTY_BOOL) return;
    // These two mean something only for a colour image; with any other they are refused like a
    // read-only item.
    const bool colourOnly = data == ICAP_CHECK_COLOR || data == CAP_SHOW_COLOR_WHEEL;
    if (!cap->IsChangeable() || (colourOnly && !IsColorImage())) {
        RefuseChange(m_hStatusBar, tree, item);
        return;
    }
    // Any value other than 0 counts as on and is switched to 0. The row's picture is not touched
    // here; UpdateTreeIcon derives it from the capability's value.
    cap->SetValue(cap->GetCurrentValue() == 0 ? 1.0 : 0.0, CAPITEM_CURRENT, false, nullptr, false);
}

void CSetupDlg3::AppendValueItems(HMENU menu, bool enable) {
    CTWAINCap* cap = m_pContextCap;
    if (!menu || !cap) return;
    // The n-th entry gets the command first + n, counted from 0, and OnValueCommand subtracts
    // `first` again. Order and count must therefore match the capability's own index.
    const uint32_t first = setupdlg::kFirstValueCommand;
    const uint32_t grey = enable ? uint32_t(MF_ENABLED) : uint32_t(MF_GRAYED);
    if (cap->GetItemType() == TWTY_BOOL) {
        // "On" comes first, so index 0 means the value 1 and index 1 the value 0. OnValueCommand
        // relies on this order.
        AppendMenu(menu, MF_STRING | grey, first, live::LiveText(live::kStrOn));
        AppendMenu(menu, MF_STRING | grey, first + 1, live::LiveText(live::kStrOff));
        CheckMenuItem(menu, cap->GetCurrentValue() != 0 ? first : first + 1,
                      MF_BYCOMMAND | MF_CHECKED | MFT_RADIOCHECK);
        return;
    }
    // A frame has no list of values to choose from, so nothing is added.
    if (cap->GetItemType() == TWTY_FRAME) return;
    // The camera list is offered only while the camera may be changed.
    uint32_t flags = grey;
    if (cap->GetId() == CAP_DEVICE && m_pSource->twain->GetCapValue(CAP_CHANGE_CAMERA_ALLOWED, 0, CAPITEM_CURRENT) == 0)
        flags = MF_GRAYED;
    // Both ends belong to the range of commands, hence the + 1. Entries beyond it are not offered,
    // as their ids would run into other commands.
    const uint32_t room = setupdlg::kLastValueCommand - first + 1;
    uint32_t count = 0;
    if (cap->GetContainer() == TWON_RANGE) {
        // A range offers its steps, as the index of a value counts them.
        double low = 0, step = 0;
        const int values = cap->GetCount(CAPITEM_ALLOWED);
        cap->GetValue(&low, CAPITEM_MIN, nullptr);
        cap->GetValue(&step, CAPITEM_STEP, nullptr);
        for (int i = 0; i < values && count < room; ++i, ++count) {
            char text[64];
            // With low = 1 and step = 0.5 the entry i = 3 reads "2.5". Multiplying from the low
            // end, and not adding step by step, keeps rounding errors from piling up.
            std::snprintf(text, sizeof text, "%g", low + i * step);
            AppendMenu(menu, MF_STRING | flags, first + count, text);
        }
    } else {
        CCapItem* item = nullptr;
        for (int position = -1; count < room && cap->FindItem(CAPITEM_ALLOWED, &item, &position);) {
            // Hidden entries may be current but are never offered; the
            // index of a value counts only the offered ones.
            if (item->GetFlags() & CAPITEM_HIDDEN) continue;
            std::string text;
            item->GetText(&text, 1);
            AppendMenu(menu, MF_STRING | flags, first + count++, text);
        }
    }
    if (count > 0) {
        const int current = cap->GetCurrentIndex();
        // No mark is set when the current value has no index or lies beyond the entries that were
        // added.
        if (current >= 0 && uint32_t(current) < count)
            CheckMenuItem(menu, first + uint32_t(current), MF_BYCOMMAND | MF_CHECKED | MFT_RADIOCHECK);
    }
}

void CSetupDlg3::OnTreeRClick() {
    const HWND tree = GetDlgItem(setupdlg::kTree);
    if (!tree || !m_pSource) return;
    ClearRefusal(m_hStatusBar);
    uint32_t flags = 0;
    HTREEITEM item = HitUnderCursor(tree, &flags);
    // A hit beside the rows or on the indent counts as no item, and ends in the refusal below with
    // the general text.
    if (!(flags & TVHT_ONITEM)) item = nullptr;
    const intptr_t data = item ? ItemOf(tree, item, TVIF_PARAM).lParam : 0;
    m_ClickedItem = item;
    m_pContextCap = item ? m_pSource->twain->GetCap(uint32_t(data)) : nullptr;
    m_ContextCapId = m_pContextCap ? uint32_t(data) : 0;
    if (item && IgnoredClick(m_pSource, m_Zoom, data)) return;

    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // The extra group has no capability behind it but a menu of its own, so it is served before
    // the test for a changeable capability.
    if (data == live::kTreeDataExtra) {
        m_AreaHooks.showExtraMenu(POINT{cursor.x - 3, cursor.y - 3});
        return;
    }
    CTWAINCap* cap = m_pContextCap;
    if (!cap || !cap->IsChangeable()) {
        RefuseChange(m_hStatusBar, tree, item);
        return;
    }
    ILiveHardware* hardware = m_pSource->liveHardware();
    // The general menu, used for each capability not named below. It is also the one whose leading
    // separators are removed further down.
    uint32_t menuId = 22019;
    switch (cap->GetId()) {
    case ICAP_WHITE_BALANCE: menuId = 22020; break;
    case CAP_CONFIGURATION: menuId = 22014; break;
    case ICAP_SHADING_REFERENCE: menuId = 22017; break;
    case CAP_FIND_FOCUS:
    case ICAP_USE_ROI:
    case ICAP_USE_AE_RECT:
    case ICAP_CHECK_COLOR: menuId = 22015; break;
    default: break;
    }
    // The menus of the commands come with the module's resources; without
    // them the value items stand alone.
    HMENU bar = LoadMenu(live::LiveModule(), menuId);
    // The popup is part of `bar` and goes with it, so `bar` must live until the menu has been
    // tracked. Only a popup made here is kept in `own`.
    HMENU popup = bar ? GetSubMenu(bar, 0) : nullptr;
    HMENU own = nullptr;
    if (!popup) popup = own = CreatePopupMenu();
    if (!popup) {
        if (bar) DestroyMenu(bar);
        return;
    }
    bool valuesEnabled = true;
    switch (cap->GetId()) {
    case ICAP_WHITE_BALANCE: EnableMenuCommand(popup, 32877, UserMayChange(m_pSource, 0x8040)); break;
    case CAP_CONFIGURATION:
        EnableMenuCommand(popup, 32882, UserMayChange(m_pSource, 0x8041));
        EnableMenuCommand(popup, 32877, UserMayChange(m_pSource, 0x8041));
        break;
    case ICAP_SHADING_REFERENCE:
        EnableMenuCommand(popup, 32878, hardware != nullptr);
        EnableMenuCommand(popup, 32879, hardware != nullptr && hardware->References().m_bBlackRefValid);
        break;
    // The row shows a switch, but its menu works on the rectangle that belongs to it. The context
    // moves from the one to the other here, as it does for the next three cases.
    case CAP_FIND_FOCUS: m_pContextCap = m_pSource->twain->GetCap(ICAP_FOCUS_RECT); break;
    case ICAP_USE_ROI: m_pContextCap = m_pSource->twain->GetCap(ICAP_ROI); break;
    case ICAP_USE_AE_RECT:
        m_pContextCap = m_pSource->twain->GetCap(ICAP_AE_RECT);
        EnableMenuCommand(popup, 32870, m_Zoom == 0);
        break;
    case ICAP_CHECK_COLOR:
        m_pContextCap = m_pSource->twain->GetCap(ICAP_COLOR_RECT);
        EnableMenuCommand(popup, 32870, IsColorImage());
        break;
    case CAP_SHOW_COLOR_WHEEL: valuesEnabled = IsColorImage(); break;
    // Live shading can be switched only once there is a white reference; the test for the hardware
    // must come first, as there may be none.
    case ICAP_LIVE_SHADING: valuesEnabled = hardware != nullptr && hardware->References().m_bWhiteRefValid; break;
    default: break;
    }
    // The id has to follow the pointer after the exchanges above, because OnValueCommand looks the
    // capability up by id and gives up when the two disagree.
    m_ContextCapId = m_pContextCap ? m_pContextCap->GetId() : 0;
    // Where no command stands before it, a separator would be the first thing in the menu, above
    // the values appended next.
    if (menuId == 22019)
        while (GetMenuItemCount(popup) > 0 && (GetMenuState(popup, 0, MF_BYPOSITION) & MF_SEPARATOR))
            DeleteMenu(popup, 0, MF_BYPOSITION);
    AppendValueItems(popup, valuesEnabled);
    // The choice arrives as a command at this window, so the context members must keep their
    // values when this function returns.
    TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, handle());
    DestroyMenu(bar ? bar : own);
}

void CSetupDlg3::OnValueCommand(uint32_t id) {
    // Only the lower end is tested here; the caller must pass no id above kLastValueCommand.
    if (!m_pContextCap || !m_ClickedItem || !m_pSource || id < setupdlg::kFirstValueCommand) return;
    // The capability is found again by its id: a reconnected camera brings
    // new ones, and the old pointer must not be used then.
    CTWAINCap* cap = m_pSource->twain->GetCap(m_ContextCapId);
    if (!cap || cap != m_pContextCap) return;
    const int index = int(id - setupdlg::kFirstValueCommand);
    // A copy, so that the test after the change still speaks of the capability that was chosen,
    // whatever the change does to the members.
    const uint32_t capId = m_ContextCapId;
    // Paired with the call at the end of the function; there must be no return between the two.
    SetLiveDisplay(1, false);
    if (cap->GetItemType() == TWTY_BOOL) {
        cap->SetValue(index == 0 ? 1.0 : 0.0, CAPITEM_CURRENT, false, nullptr, false);
        SetIcon(GetDlgItem(setupdlg::kTree), m_ClickedItem, index == 0 ? live::kIconBoolOn : live::kIconBoolOff);
    } else {
        cap->SetCurrentIndex(index, CAPITEM_CURRENT);
    }
    // These two choices rebuild the whole tree. That deletes the rows and clears m_ClickedItem, so
    // it must come after the last use of the clicked row.
    if (capId == CAP_CONFIGURATION || capId == ICAP_CAPT_FORMAT_ID) FillCapabilityTree();
    if (HWND image = GetDlgItem(setupdlg::kImageArea)) InvalidateRect(image, nullptr, false);
    if (HWND tree = GetDlgItem(setupdlg::kTree)) InvalidateRect(tree, nullptr, false);
    SetLiveDisplay(1, true);
}

intptr_t CSetupDlg3::OnTreeCustomDraw(NMTVCUSTOMDRAW* draw) {
    if (!draw) return CDRF_DODEFAULT;
    // The tree first announces the whole drawing. Only this answer makes it call again for each
    // item, which is where the rows are drawn.
    if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw->nmcd.dwDrawStage != CDDS_ITEMPREPAINT || !m_pSource) return CDRF_DODEFAULT;
    const intptr_t data = draw->nmcd.lItemlParam;
    // Item data outside 1 to 65535 is not looked up as a capability id; such rows are drawn by the
    // tree itself, as are booleans and frames.
    if (data <= 0 || data > 0xFFFF) return CDRF_DODEFAULT;
    CTWAINCap* cap = m_pSource->twain->GetCap(uint32_t(data));
    if (!cap || cap->GetItemType() == TWTY_BOOL || cap->GetItemType() == TWTY_FRAME) return CDRF_DODEFAULT;

    const std::string text = ShownValueText(cap);
    std::string name = cap->GetName();
    std::string value = text;
    if (IsFormatCap(cap->GetId())) {
        // "1360 x 1024, Standard": the size is the name, the mode the value.
        const size_t comma = text.find(',');
        name = text.substr(0, comma);
        value.clear();
        if (comma != std::string::npos) {
            const size_t next = text.find(", ", comma);
            value = next == std::string::npos ? text.substr(comma + 1) : text.substr(next + 2);
        }
    }
    const HDC dc = draw->nmcd.hdc;
    // The row as the tree gives it: beside its scroll bar when it has one.
    const RECT row = draw->nmcd.rc;
    // The value column begins at five ninths of the width: at 180 pixels the split is at 100, the
    // name ends at 102 and the value field starts at 104.
    const int32_t column = row.right * 5 / 9;
    // The device context belongs to the tree and serves for other rows too, so colours and mode
    // are put back before leaving.
    const COLORREF oldText = GetTextColor(dc);
    const COLORREF oldBack = GetBkColor(dc);
    const int oldMode = GetBkMode(dc);

    // Each level moves the name 18 pixels to the right: 22 at the top level, 40 inside a group.
    RECT nameRect{draw->iLevel * 18 + 22, row.top, column + 2, row.bottom};
    SetBkMode(dc, TRANSPARENT);
    // The selected item is drawn as the tree draws its own selection.
    const bool selected = (draw->nmcd.uItemState & CDIS_SELECTED) != 0;
    if (selected) {
        RECT mark{nameRect.left - 2, row.top, nameRect.right, row.bottom};
        HBRUSH highlight = CreateSolidBrush(draw->clrTextBk);
        FillRect(dc, &mark, highlight);
        DeleteObject(highlight);
    }
    SetTextColor(dc, selected ? draw->clrText : RGB(56, 56, 56));
    DrawText(dc, name, &nameRect, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);

    const COLORREF field = Lighter(GetSysColor(COLOR_BTNFACE), 40);
    RECT valueRect{column + 4, row.top, row.right, row.bottom};
    HBRUSH brush = CreateSolidBrush(field);
    FillRect(dc, &valueRect, brush);
    DeleteObject(brush);
    // The text is drawn on the field's own colour, so its background does not show as a box.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, field);
    TextOut(dc, column + 6, row.top + 3, value);

    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    SetBkMode(dc, oldMode);
    // The tree must not draw the row as well, or its own text would lie over the two columns.
    return CDRF_SKIPDEFAULT;
}

void CSetupDlg3::OnTreeGetInfoTip(NMTVGETINFOTIP* tip) {
    if (!tip) return;
    std::string text;
    CTWAINCap* cap = m_pSource && tip->lParam > 0 && tip->lParam <= 0xFFFF
                         ? m_pSource->twain->GetCap(uint32_t(tip->lParam))
                         : nullptr;
    if (cap) {
        const uint32_t id = cap->GetId();
        // For these the tip stays empty, and the empty text is still copied below so that the
        // buffer holds nothing old.
        const bool quiet = cap->GetItemType() == TWTY_BOOL || cap->GetItemType() == TWTY_FRAME ||
                           id == ICAP_BITDEPTH || id == ICAP_PIXELTYPE || id == ICAP_SHARPEN2 || id == ICAP_LIVE_MODE;
        if (!quiet) {
            std::string name = cap->GetName();
            if (IsFormatCap(id)) name = ReplaceAll(name, kFormatFiller, "");
            // Two tabs in a row arrive here as ", , ", since the space keeps ShownValueText from
            // seeing a doubled comma: "a, , b" becomes "a, b".
            const std::string value = ReplaceAll(ShownValueText(cap), ", , ", ", ");
            text = pfbase::FormatMessageText(live::LiveText(live::kStrTipFormat), {name, value});
        }
    }
    if (tip->pszText && tip->cchTextMax > 0) pfbase::CopyUtf8ToField(tip->pszText, size_t(tip->cchTextMax), text);
    m_TooltipShown = true;
}

void CSetupDlg3::UpdateTreeStates() {
    if (!m_pSource) return;
    const HWND tree = GetDlgItem(setupdlg::kTree);
    const auto qvora = m_CapItems.find(ICAP_USE_QVORA);
    if (tree && qvora != m_CapItems.end()) {
        CTWAINCap* cap = m_pSource->twain->GetCap(ICAP_USE_QVORA);
        TVITEM tv{};
        tv.mask = TVIF_HANDLE | TVIF_STATE;
        tv.hItem = qvora->second;
        tv.stateMask = TVIS_CUT;
        // A read-only quality mode is shown dimmed, in the look of a cut item. IgnoredClick tests
        // the same access, so the dimmed row is also the one that takes no clicks.
        tv.state = cap && cap->GetAccess() == CAPACCESS_READONLY ? uint32_t(TVIS_CUT) : 0u;
        const uint32_t before =
            uint32_t(SendMessage(tree, TVM_GETITEMSTATE, reinterpret_cast<uintptr_t>(qvora->second), TVIS_CUT));
        // The row is set and repainted only on a real change, so calling this often does not make
        // the tree flicker.
        if (before != tv.state) {
            SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<intptr_t>(&tv));
            InvalidateRect(tree, nullptr, false);
        }
    }
    // With automatic exposure off the text beside the slider is taken from the capability; while
    // it is on, this function leaves the text alone.
    if (m_pSource->twain->GetCapValue(ICAP_AUTOBRIGHT, 0, CAPITEM_CURRENT) == 0)
        if (CTWAINCap* exposure = m_pSource->twain->GetCap(ICAP_EXPOSURETIME)) {
            std::string text;
            if (exposure->GetItemText(&text, CAPITEM_CURRENT, nullptr))
                SetDlgItemText(handle(), setupdlg::kExposureText, text);
        }
}

void CSetupDlg3::EnableMenuCommand(HMENU menu, uint32_t id, bool enable) {
    // An id the menu does not hold changes nothing, so this may also be called on the empty popup
    // made when the resource menu is absent.
    EnableMenuItem(menu, id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}
