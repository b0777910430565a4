// The selector's form view.
#include "busswitch/FormView.h"

#include "ui/Controls.h"
#include "ui/Gdi.h"
#include "ui/Lists.h"

#include <vector>

namespace busswitch {

using namespace pfui;

namespace {

// Must equal the background of the bitmaps built in Resources.cpp, 0xFFFF00FF there, or the icons
// would show a magenta square.
constexpr COLORREF kMaskColour = RGB(255, 0, 255);

void InsertColumn(HWND list, int index, const char* title, int32_t width) {
    LVCOLUMN col{LVCF_TEXT | LVCF_WIDTH, LVCFMT_LEFT, width, const_cast<char*>(title), 0, index};
    SendMessage(list, LVM_INSERTCOLUMN, uintptr_t(index), reinterpret_cast<intptr_t>(&col));
}

// The local copy gives the structure a writable pointer and lives until SendMessage returns. An
// image below 0 leaves LVIF_IMAGE out of the mask, so the -1 stored in iImage is not used.
void InsertRow(HWND list, int row, const std::string& text, int image = -1) {
    std::string copy = text;
    LVITEM item{};
    item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0u);
    item.iItem = row;
    item.pszText = copy.data();
    item.iImage = image;
    SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&item));
}

void SetSubItem(HWND list, int row, int sub, const std::string& text) {
    std::string copy = text;
    LVITEM item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = sub;
    item.pszText = copy.data();
    SendMessage(list, LVM_SETITEM, 0, reinterpret_cast<intptr_t>(&item));
}

} // namespace

CSelect_Host_FormView::CSelect_Host_FormView(CSelect_Host_FormApp& app)
    : FormView(nullptr, pfres::ResourceName(uint32_t(kIddForm))), app_(app) {}

CSelect_Host_FormView::~CSelect_Host_FormView() {
    if (images_) ImageList_Destroy(images_);
}

void CSelect_Host_FormView::OnInitialUpdate() {
    FormView::OnInitialUpdate();
    // The frame fits the form. Its fixed size holds the form in the dialog
    // units of the system the form was drawn on; where the dialog font is
    // wider, so is the form, and the frame grows with it rather than cut it.
    if (FrameWindow* frame = GetParentFrame()) {
        frame->RecalcLayout();
        RECT form{0, 0, 410, 122};
        // Turns the dialog units into pixels in place; 410 by 122 must stay equal to the size of
        // the form template in Resources.cpp.
        MapDialogRect(handle(), &form);
        RECT client, window;
        GetClientRect(frame->handle(), &client);
        GetWindowRect(frame->handle(), &window);
        // The differences are surplus client pixels, taken off the outer window so that borders
        // and title keep their size. A client 600 wide for a form of 615 gives dx = -15, and the
        // window grows by 15.
        const int32_t dx = Width(client) - Width(form);
        const int32_t dy = Height(client) - Height(form);
        if (dx || dy) MoveWindow(frame->handle(), window.left, window.top, Width(window) - dx, Height(window) - dy, true);
    }
    HWND controllers = GetDlgItem(kIdControllerList);
    HWND cameras = GetDlgItem(kIdCameraList);
    const intptr_t styles = LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT;
    InsertColumn(controllers, 0, kControllerColumn, 220);
    // Sized to its header: the text's width and the margins the header draws.
    int32_t headerWidth = 60;
    if (HDC dc = GetDC(controllers)) {
        SIZE size{0, 0};
        // The extent is measured with the font selected into the device context, so the list's own
        // font goes in first and the old one goes back before the release. Without a device
        // context the width stays 60.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(controllers, WM_GETFONT)));
        GetTextExtentPoint32(dc, kProviderColumn, &size);
        if (old) SelectObject(dc, old);
        ReleaseDC(controllers, dc);
        headerWidth = size.cx + 12;
    }
    InsertColumn(controllers, 1, kProviderColumn, headerWidth);
    SendMessage(controllers, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, styles);
    // Image 0 draws nothing, image 1 is the device symbol.
    images_ = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 0);
    // The order fixes the image indices, empty as 0 and device as 1, which FillControllerList
    // picks by whether a controller has cameras.
    for (int id : {int(kIdbEmpty), int(kIdbDevice)}) {
        HBITMAP bitmap = LoadBitmap(nullptr, pfres::ResourceName(uint32_t(id)));
        if (bitmap) {
            ImageList_AddMasked(images_, bitmap, kMaskColour);
            DeleteObject(bitmap);
        }
    }
    SendMessage(controllers, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<intptr_t>(images_));
    SendMessage(controllers, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<intptr_t>(images_));
    InsertColumn(cameras, 0, kCameraColumn, 220);
    SendMessage(cameras, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, styles);
    FillControllerList();
    app_.QuerySystemInfo();
    const bool windows7 = app_.systemInfo().isWindows7;
    // The fill above has already set this button from the system info held before the query, so it
    // is set again from the new result. Visibility is decided only here in this view.
    HWND legacy = GetDlgItem(int(InstallButton::Legacy));
    ShowWindow(legacy, windows7 ? SW_SHOW : SW_HIDE);
    EnableWindow(legacy, windows7);
    install_.folder = GetProgramFolder();
    app_.setProgramFolder(install_.folder);
}

void CSelect_Host_FormView::DeleteCameraRows() { SendMessage(GetDlgItem(kIdCameraList), LVM_DELETEALLITEMS); }

// Sets the selection mark as well as the selected state, since the two are separate in a list view
// and the other methods read the mark to find the current controller. The row must exist.
void CSelect_Host_FormView::SelectController(int row) {
    HWND controllers = GetDlgItem(kIdControllerList);
    SetFocus(controllers);
    LVITEM state{};
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(controllers, LVM_SETITEMSTATE, uintptr_t(row), reinterpret_cast<intptr_t>(&state));
    SendMessage(controllers, LVM_SETSELECTIONMARK, 0, row);
}

void CSelect_Host_FormView::FillControllerList() {
    HWND controllers = GetDlgItem(kIdControllerList);
    DeleteCameraRows();
    // Read before the rows go, because the mark is what lets the rebuilt list return to the same
    // row.
    const int mark = int(SendMessage(controllers, LVM_GETSELECTIONMARK));
    SendMessage(controllers, LVM_DELETEALLITEMS);
    const ControllerTable& table = app_.controllers();
    if (table.empty()) {
        ShowControllerDetails(-1);
        return;
    }
    // Table keys double as row numbers: FillCameraList later looks the selection mark up as a key,
    // so keys need to run from 0 without gaps.
    for (const auto& entry : table) {
        InsertRow(controllers, entry.first, entry.second.description, entry.second.cameras.empty() ? 0 : 1);
        SetSubItem(controllers, entry.first, 1, entry.second.driverProvider);
    }
    // A remembered row beyond the controllers now there (one was removed)
    // falls back to the first, as no row does.
    int row = mark;
    // With two controllers left, a mark of 1 is kept, while a mark of 2 or -1 becomes 0.
    if (table.size() == 1 || mark < 0 || mark >= int(table.size())) row = 0;
    SelectController(row);
    FillCameraList();
    ShowControllerDetails(row);
    UpdateData(true);
}

// Follows the controller list's selection mark, so SelectController has to run first; with no mark
// or no matching table entry the list stays empty.
void CSelect_Host_FormView::FillCameraList() {
    HWND cameras = GetDlgItem(kIdCameraList);
    DeleteCameraRows();
    const int mark = int(SendMessage(GetDlgItem(kIdControllerList), LVM_GETSELECTIONMARK));
    if (mark < 0) return;
    const auto it = app_.controllers().find(mark);
    if (it == app_.controllers().end()) return;
    if (it->second.cameras.empty()) {
        InsertRow(cameras, 0, kNoCameraAttached);
        return;
    }
    for (const auto& camera : it->second.cameras) InsertRow(cameras, camera.first, camera.second.displayName);
}

void CSelect_Host_FormView::EnableItem(int id, bool enable) {
    if (HWND item = GetDlgItem(id)) EnableWindow(item, enable);
}

// Puts the form in one of two states. Without a matching controller it adds a placeholder row and
// disables the details, buttons and camera list; otherwise it enables them, Legacy only on Windows
// 7, and fills in the boxes. FillControllerList clears the rows first, so its placeholder stands
// alone at row 0.
void CSelect_Host_FormView::ShowControllerDetails(int index) {
    HWND controllers = GetDlgItem(kIdControllerList);
    HWND cameras = GetDlgItem(kIdCameraList);
    const ControllerTable& table = app_.controllers();
    const auto it = index < 0 ? table.end() : table.find(index);
    if (index < 0 || it == table.end()) {
        InsertRow(controllers, 0, kNoControllerFound);
        for (int id : {int(kIdSelectLabel), int(kIdServiceBox), int(kIdVersionBox), int(kIdDateBox),
                       int(kIdDetailsGroup), int(InstallButton::Legacy), int(InstallButton::Microsoft),
                       int(InstallButton::Vemor), int(kIdServiceLabel), int(kIdVersionLabel), int(kIdDateLabel)})
            EnableItem(id, false);
        SendMessage(cameras, LVM_DELETECOLUMN, 0);
        EnableWindow(cameras, false);
        UpdateData(true);
        return;
    }
    for (int id : {int(kIdSelectLabel), int(kIdServiceBox), int(kIdVersionBox), int(kIdDateBox), int(kIdDetailsGroup)})
        EnableItem(id, true);
    EnableWindow(cameras, true);
    // A controller that appeared after "no 1394 controller found" can be
    // switched: the buttons and their labels come back with it.
    for (int id : {int(InstallButton::Microsoft), int(InstallButton::Vemor), int(kIdServiceLabel),
                   int(kIdVersionLabel), int(kIdDateLabel)})
        EnableItem(id, true);
    EnableItem(int(InstallButton::Legacy), app_.systemInfo().isWindows7);
    // Removing the column before adding it keeps exactly one: after the no-controller state there
    // is none to remove, otherwise the old one would be joined by a second.
    SendMessage(cameras, LVM_DELETECOLUMN, 0);
    InsertColumn(cameras, 0, kCameraColumn, 220);
    const ControllerInfo& c = it->second;
    SetWindowText(GetDlgItem(kIdDateBox), c.driverDate);
    SetWindowText(GetDlgItem(kIdVersionBox), c.driverVersion);
    SetWindowText(GetDlgItem(kIdServiceBox), c.service);
    SetWindowText(GetDlgItem(kIdDetailsGroup), std::string(c.description) + " details");
    SelectController(index);
    UpdateData(true);
}

void CSelect_Host_FormView::Refresh() {
    // Enumeration comes first because the fill draws from the app's controller table.
    if (app_.EnumerateHostControllers() > 0) {
        FillControllerList();
        app_.QuerySystemInfo();
    } else {
        DeleteCameraRows();
        FillControllerList();
    }
}

void CSelect_Host_FormView::OnControllerClick() {
    if (app_.EnumerateHostControllers() == 0) {
        DeleteCameraRows();
        FillControllerList();
        return;
    }
    // Taken before the refill, which may move the mark. If row 2 was clicked and two controllers
    // remain, 2 is out of range and the fallback row 0 is shown.
    const int mark = int(SendMessage(GetDlgItem(kIdControllerList), LVM_GETSELECTIONMARK));
    FillControllerList();
    const int row = int(SendMessage(GetDlgItem(kIdControllerList), LVM_GETSELECTIONMARK));
    // The clicked row, unless it is gone (then the row the list fell back to).
    ShowControllerDetails(mark < 0 ? 0 : (mark < int(app_.controllers().size()) ? mark : row));
}

void CSelect_Host_FormView::Install(InstallButton button) {
    const int mark = int(SendMessage(GetDlgItem(kIdControllerList), LVM_GETSELECTIONMARK));
    HWND owner = GetParentFrame() ? GetParentFrame()->handle() : handle();
    // NoController refreshes too, which brings the list into line with the controllers now there;
    // Failed changes nothing in the view.
    switch (RunInstallCommand(app_, button, mark, install_, owner)) {
    case InstallOutcome::NoController:
    case InstallOutcome::Installed: Refresh(); break;
    // At the top, above the rows already there, one more for each press.
    case InstallOutcome::NothingSelected: InsertRow(GetDlgItem(kIdCameraList), 0, kNoControllerSelected); break;
    case InstallOutcome::Failed: break;
    }
}

bool CSelect_Host_FormView::OnCommand(uintptr_t wParam, intptr_t lParam) {
    // The low word carries the control or menu id. The hidden ids share the path of the visible
    // buttons, and other ids go to the base class.
    switch (LOWORD(wParam)) {
    case 32771: Refresh(); return true;
    case int(InstallButton::Vemor):
    case kIdHiddenVemor: Install(InstallButton::Vemor); return true;
    case int(InstallButton::Microsoft):
    case kIdHiddenMicrosoft: Install(InstallButton::Microsoft); return true;
    case int(InstallButton::Legacy):
    case kIdHiddenLegacy: Install(InstallButton::Legacy); return true;
    default: return FormView::OnCommand(wParam, lParam);
    }
}

bool CSelect_Host_FormView::OnNotify(uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != uintptr_t(kIdControllerList)) return FormView::OnNotify(wParam, lParam, result);
    if (hdr->code == NM_CLICK) {
        OnControllerClick();
        *result = 0;
        return true;
    }
    if (hdr->code == NM_RCLICK) {
        *result = 0;
        return true;
    }
    return FormView::OnNotify(wParam, lParam, result);
}

} // namespace busswitch
