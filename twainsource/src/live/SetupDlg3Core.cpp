// The live window's frame, the ground the other areas stand on: creation
// and the frame's set-up, the window position kept in the settings, layout,
// activation, the live display switch, the display rectangle and its
// mapping to image pixels, closing and destruction. It calls no area above
// it; the one way up, closing the open panel when the display stops for
// good, goes through the window's area hooks.
#include "live/SetupDlg3.h"

#include "live/ColorWheelDlg.h"
#include "live/DlgFullScreen.h"
#include "live/LiveControls.h"
#include "live/SetupDlg3Resources.h"
#include "model/LiveWindowHost.h"

#include "common/Dib.h"
#include "common/Registry.h"

#include "classlib/App.h"

#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Gdi.h"
#include "ui/Loop.h"
#include "ui/Menu.h"
#include "ui/Messages.h"
#include "ui/System.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

using namespace pfui;

namespace {

constexpr char kWindowPosSection[] = "WindowPos";
constexpr char kCameraParamsSection[] = "Camera params";
// The image database's source manager lists its sources here.
constexpr char kSourceListKey[] = "Software\\Bexora\\Folvara\\SourceManager\\Sources\\Vemor VXC410";

// The first place of the window, and where the system menu puts it back.
constexpr int32_t kDefaultLeft = 100, kDefaultTop = 100, kDefaultRight = 740, kDefaultBottom = 580;

int32_t Setting(const char* section, const char* name, int32_t fallback) {
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    return registry.GetInt(section, name, fallback);
}

void WriteSetting(const char* section, const char* name, int32_t value) {
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    registry.WriteInt(section, name, value, nullptr, pfreg::Root::CurrentUser);
}

// Answers in the dialog's client coordinates, the ones MoveWindow and CreateWindowEx expect for a
// child. A missing control gives an empty rectangle at 0,0, so callers can subtract its edges
// without a check of their own.
RECT ChildRect(HWND dialog, int id) {
    RECT r{0, 0, 0, 0};
    HWND child = GetDlgItem(dialog, id);
    if (!child) return r;
    GetWindowRect(child, &r);
    MapWindowRect(nullptr, dialog, &r);
    return r;
}

// A toolbar of one button in the place of a hidden place holder.
HWND CreateToolbar(HWND dialog, int placeHolder, int id, uint32_t bitmap, int command, uint8_t buttonStyle) {
    const RECT r = ChildRect(dialog, placeHolder);
    HWND bar = CreateWindowEx(0, TOOLBARCLASSNAME, "",
                              WS_CHILD | WS_VISIBLE | TBSTYLE_TRANSPARENT | TBSTYLE_FLAT | CCS_NODIVIDER |
                                  CCS_NOPARENTALIGN | CCS_NORESIZE,
                              r.left, r.top, r.right - r.left, r.bottom - r.top, dialog, id, live::LiveModule());
    if (!bar) return nullptr;
    // A toolbar made with CreateWindowEx has to be told the size of TBBUTTON before it gets
    // bitmaps or buttons; the control uses that size to tell which layout of the structure it is
    // handed.
    SendMessage(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBADDBITMAP add{live::LiveModule(), bitmap};
    SendMessage(bar, TB_ADDBITMAP, 1, reinterpret_cast<intptr_t>(&add));
    TBBUTTON button{};
    button.iBitmap = 0;
    // Both callers pass the place holder's own id as the command, so a click on the toolbar button
    // arrives under the id of the hidden control it stands in for.
    button.idCommand = command;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = buttonStyle;
    SendMessage(bar, TB_ADDBUTTONS, 1, reinterpret_cast<intptr_t>(&button));
    return bar;
}

} // namespace

// ---------------------------------------------------------------- creation

void CSetupDlg3::DoDataExchange(DataExchange* dx) {
    Dialog::DoDataExchange(dx);
    dx->Control(setupdlg::kHistogram, m_Histogram);
}

// Only a missing colour wheel makes the creation fail with -1. Without the system menu or the
// status bar the window still comes up, which is why later code checks m_hStatusBar before using
// it.
int CSetupDlg3::OnCreate() {
    // With false the call hands out this window's own copy of the system menu, so the added entry
    // appears in no other window.
    if (HMENU menu = GetSystemMenu(handle(), false)) {
        AppendMenu(menu, MF_SEPARATOR, 0, "");
        AppendMenu(menu, MF_STRING, live::kResetWindowPosition, SourceText(2606, "Reset window position"));
    }
    m_hStatusBar = CreateWindowEx(0, STATUSCLASSNAME, "",
                                  WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM | CCS_NOPARENTALIGN, 0, 0, 0, 0,
                                  handle(), setupdlg::kStatusBar, live::LiveModule());
    if (m_hStatusBar) {
        SendMessage(m_hStatusBar, SB_SIMPLE, 0, 0);
        // Right edges of the six parts, -1 meaning up to the bar's end. Part 0 is empty (0 to 0),
        // part 1 runs from 0 to 109 and takes the frame rate or exposure text, and part 2 is a gap
        // of 7 pixels up to 116.
        static const int32_t kEdges[6] = {0, 109, 116, 210, 330, -1};
        SendMessage(m_hStatusBar, SB_SETPARTS, 6, reinterpret_cast<intptr_t>(kEdges));
        for (uintptr_t part : {0, 2, 5})
            SendMessage(m_hStatusBar, SB_SETTEXT, part | SBT_NOBORDERS, reinterpret_cast<intptr_t>(""));
    }
    auto* wheel = new (std::nothrow) CColorWheelDlg(m_pSource->twain, handle());
    if (!wheel || !wheel->Create(handle())) {
        delete wheel;
        return -1;
    }
    ShowWindow(wheel->handle(), SW_HIDE);
    // Stored only once its window exists, so a non-null m_pColorWheel has been created
    // successfully. This window owns the object and deletes it in OnDestroy.
    m_pColorWheel = wheel;
    return 0;
}

void CSetupDlg3::SetUpFrame() {
    // Forces a button on the taskbar, which a window with an owner would otherwise not get.
    SetWindowLongPtr(handle(), GWL_EXSTYLE, GetWindowLongPtr(handle(), GWL_EXSTYLE) | WS_EX_APPWINDOW);
    // The small icon (the platform's ICON_SMALL).
    SendMessage(handle(), WM_SETICON, 0,
                reinterpret_cast<intptr_t>(LoadIcon(live::LiveModule(), pfres::ResourceName(live::kLiveWindowIcon))));

    m_hAutoExposureToolbar = CreateToolbar(handle(), setupdlg::kAutoExposurePlace, setupdlg::kAutoExposureToolbar,
                                           live::kAutoExposureBitmap, setupdlg::kAutoExposurePlace, TBSTYLE_CHECK);
    m_hWhiteBalanceToolbar = CreateToolbar(handle(), setupdlg::kWhiteBalancePlace, setupdlg::kWhiteBalanceToolbar,
                                           live::kWhiteBalanceBitmap, setupdlg::kWhiteBalancePlace,
                                           TBSTYLE_BUTTON);

    if (Setting(kWindowPosSection, "Zoomed", 0) != 0) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        // Filled in first so that only the show state changes: the normal rectangle handed back is
        // the one the window already has, and un-maximising returns to it. The stored edges are
        // not read in this branch.
        GetWindowPlacement(handle(), &placement);
        placement.showCmd = SW_MAXIMIZE;
        SetWindowPlacement(handle(), &placement);
    } else {
        // The settings hold edges, not a size. The defaults give a window of 740 - 100 = 640 by
        // 580 - 100 = 480 pixels, the same as the reset in OnSysCommand.
        const int32_t left = Setting(kWindowPosSection, "Left", kDefaultLeft);
        const int32_t top = Setting(kWindowPosSection, "Top", kDefaultTop);
        const int32_t right = Setting(kWindowPosSection, "Right", kDefaultRight);
        const int32_t bottom = Setting(kWindowPosSection, "Bottom", kDefaultBottom);
        // Used as stored, also off today's screen.
        MoveWindow(handle(), left, top, right - left, bottom - top, true);
    }
    m_ExposureUpdateInterval = Setting(kCameraParamsSection, "Exposure update interval", 1000);

    m_Histogram.ShowGammaCurve(m_pSource->twain->GetCapValue(CAP_SHOW_GAMMA_CURVE, 0, CAPITEM_CURRENT) != 0);

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The sum is made in int and capped before it is narrowed: 240 + 32 = 272 becomes 255, where a
    // plain uint8_t would wrap round to 16 and turn a light colour dark.
    auto lighter = [](uint8_t c) { return uint8_t(std::min(255, c + 32)); };
    SendDlgItemMessage(handle(), setupdlg::kTree, TVM_SETBKCOLOR, 0,
                       intptr_t(RGB(lighter(GetRValue(face)), lighter(GetGValue(face)), lighter(GetBValue(face)))));
}

// ---------------------------------------------------------------- position and layout

bool CSetupDlg3::OnSysCommand(uintptr_t id) {
    // Windows uses the low four bits of a system command for itself, so they are masked off before
    // the comparison. The command's id must therefore have these bits clear. False tells the
    // caller that the command was not handled here.
    if ((id & 0xFFF0) != live::kResetWindowPosition) return false;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    GetWindowPlacement(handle(), &placement);
    // The show state is reset together with the rectangle, so the entry also brings back a
    // maximised window, which would otherwise keep its size.
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = RECT{kDefaultLeft, kDefaultTop, kDefaultLeft + 640, kDefaultTop + 480};
    SetWindowPlacement(handle(), &placement);
    return true;
}

// Pauses the live display, moves the controls and starts the resume timer. Each further size
// message restarts that timer under the same id, so during a drag it fires only after 100 ms
// without another one. Flag 1 lacks the bit that closes the panel, so an open panel survives
// resizing.
void CSetupDlg3::OnSize(uint32_t, int32_t cx, int32_t cy) {
    SetLiveDisplay(1, false);
    HWND area = GetDlgItem(setupdlg::kImageArea);
    if (!area) return;
    RECT bar{0, 0, 0, 0};
    if (m_hStatusBar) {
        GetWindowRect(m_hStatusBar, &bar);
        // The bar keeps its own height; its bottom edge sits on the client's.
        const int32_t height = bar.bottom - bar.top;
        // The 110 pixels left free at the bar's left side hold the progress bar, placed further
        // down with a width of 100.
        MoveWindow(m_hStatusBar, 110, cy - height, std::max(0, cx - 110), height, true);
        GetWindowRect(m_hStatusBar, &bar);
        MapWindowRect(nullptr, handle(), &bar);
    }
    RECT client{};
    GetClientRect(handle(), &client);
    // Common lower edge of the image area, focus bar and tree, 2 pixels above the status bar: a
    // client height of 450 and a bar of 20 give 428. Without a status bar its height counts as 0.
    const int32_t bottom = client.bottom - (bar.bottom - bar.top) - 2;
    RECT r = ChildRect(handle(), setupdlg::kImageArea);
    MoveWindow(area, r.left, r.top, std::max(0, client.right - r.left), std::max(0, bottom - r.top), true);
    for (int id : {setupdlg::kFocusBar, setupdlg::kTree}) {
        if (HWND child = GetDlgItem(id)) {
            r = ChildRect(handle(), id);
            MoveWindow(child, r.left, r.top, r.right - r.left, std::max(0, bottom - r.top), true);
        }
    }
    // Read after the loop has resized the tree, so the panel is placed over the tree's new
    // rectangle and not its old one.
    const RECT tree = ChildRect(handle(), setupdlg::kTree);
    if (HWND progress = GetDlgItem(setupdlg::kProgressBar)) {
        MoveWindow(progress, tree.left, bar.top + 2, 100, std::max(0, int32_t(bar.bottom - bar.top - 2)), true);
        ShowWindow(progress, SW_SHOW);
    }
    m_AreaHooks.placePanel(tree);
    SetTimer(handle(), setupdlg::kTimerResume, 100);
}

// Works out the smallest client area that still shows the fixed controls whole, then adds the
// frame, because ptMinTrackSize counts the entire window. The positions are read from the live
// controls, so a control moved in the dialog template is taken into account by itself.
void CSetupDlg3::OnGetMinMaxInfo(MINMAXINFO* limits) {
    // What the tree and the image area keep at least.
    constexpr int32_t kLeastTreeHeight = 60, kLeastImageWidth = 120;
    HWND area = GetDlgItem(setupdlg::kImageArea);
    HWND tree = GetDlgItem(setupdlg::kTree);
    if (!limits || !area || !tree) return;
    RECT window{}, client{};
    GetWindowRect(handle(), &window);
    GetClientRect(handle(), &client);
    const int32_t frameWidth = Width(window) - client.right, frameHeight = Height(window) - client.bottom;
    int32_t barHeight = 0;
    if (m_hStatusBar) {
        RECT bar{};
        GetWindowRect(m_hStatusBar, &bar);
        barHeight = Height(bar);
    }
    // Every control but those that follow the window's size lies wholly
    // inside: the fixed ones above the tree and beside the image area.
    int32_t right = ChildRect(handle(), setupdlg::kImageArea).left + kLeastImageWidth;
    const int32_t treeTop = ChildRect(handle(), setupdlg::kTree).top;
    int32_t bottom = treeTop + kLeastTreeHeight;
    for (HWND child = GetWindow(handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Hidden controls, such as the toolbars' place holders, set no limit.
        if (child == area || child == tree || child == m_hStatusBar || !IsWindowVisible(child)) continue;
        const int id = GetDlgCtrlID(child);
        if (id == setupdlg::kFocusBar || id == setupdlg::kProgressBar) continue;
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowRect(nullptr, handle(), &r);
        if (r.top >= treeTop) continue;   // a panel in the tree's place
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
    }
    limits->ptMinTrackSize.x = std::max(limits->ptMinTrackSize.x, right + frameWidth);
    // The 2 is the gap OnSize leaves above the status bar and has to stay equal to it. With the
    // tree's top at 300 and no lower control, a bar of 20 and a frame of 39 give 300 + 60 + 2 + 20
    // + 39 = 421. A larger limit already set is kept.
    limits->ptMinTrackSize.y = std::max(limits->ptMinTrackSize.y, bottom + 2 + barHeight + frameHeight);
}

void CSetupDlg3::OnMove() {
    SetLiveDisplay(1, false);
    if (GetDlgItem(setupdlg::kImageArea)) SetTimer(handle(), setupdlg::kTimerResume, 100);
}

void CSetupDlg3::OnActivate(uint32_t state, HWND other, bool) {
    FLASHWINFO flash{sizeof(FLASHWINFO), handle(), FLASHW_STOP, 0, 0};
    if (state == WA_INACTIVE) {
        // An inactive window flashes its taskbar button, 999 times at 500 ms; the next activation
        // sends FLASHW_STOP and ends it.
        flash.dwFlags = FLASHW_TRAY;
        flash.uCount = 999;
        flash.dwTimeout = 500;
    }
    FlashWindowEx(&flash);
    if (!GetDlgItem(setupdlg::kImageArea)) return;
    // Moving to the colour wheel does not count as leaving: its marker follows the live image, so
    // the display has to go on.
    const bool byWheel = m_pColorWheel && other && other == m_pColorWheel->handle();
    if (state == WA_INACTIVE && !byWheel && m_pSource->twain->GetCapValue(ICAP_ALWAYS_LIVE, 0, CAPITEM_CURRENT) == 0) {
        SetLiveDisplay(1, false);
        InvalidateRect(GetDlgItem(setupdlg::kFocusBar), nullptr, true);
        InvalidateRect(GetDlgItem(setupdlg::kImageArea), nullptr, true);
    } else if (m_pSource->queueEmpty()) {
        // Also reached on deactivation, when the colour wheel took over or the display is set to
        // stay live. The timer starts only while the source's queue is empty.
        SetTimer(handle(), setupdlg::kTimerResume, 10);
    }
}

// ---------------------------------------------------------------- live display switch

void CSetupDlg3::SetLiveDisplay(int flags, bool on) {
    // Switching on needs hardware and no open scanner calibration panel. Otherwise the request
    // falls through and pauses the display, just as switching off does.
    if (on && m_pSource->liveHardware() && m_PanelId != setupdlg::kScannerCalibrationPanel) {
        // Everything is marked for repainting except the image itself, which is taken out again
        // because the next live frame covers it; repainting it here would only flicker.
        InvalidateRect(handle(), nullptr, false);
        const RECT display = GetDisplayRect();
        ValidateRect(handle(), &display);
        m_Paused = false;
        SetTimer(handle(), setupdlg::kTimerLive, 5);
        return;
    }
    // Set as well as killing the timer, since KillTimer does not remove a timer message already in
    // the queue. OnLiveTick checks the flag and then returns without starting its timer again.
    m_Paused = true;
    KillTimer(handle(), setupdlg::kTimerLive);
    // Bit 2 marks a stop for good. Resizing, moving and closing pass 1 and leave the panel alone.
    if ((flags & 2) && !on) m_AreaHooks.closePanel();
}

void CSetupDlg3::RestartZoomFocus() {
    m_pSource->twain->SetCapValue(CAP_USE_ZOOM_FOCUS, 0, CAPITEM_CURRENT, false);
    // Taken between off and on, so the frame at hand counts as already shown: if its number is 57,
    // OnLiveTick fetches nothing until the number differs from 57.
    if (ILiveHardware* hardware = m_pSource->liveHardware()) m_LastImageNumber = hardware->GetImageNumber();
    m_pSource->twain->SetCapValue(CAP_USE_ZOOM_FOCUS, 1, CAPITEM_CURRENT, false);
}

// ---------------------------------------------------------------- display rectangle

RECT CSetupDlg3::GetDisplayRect() {
    RECT result{0, 0, 0, 0};
    // ShowNewImage paints nothing into an empty rectangle, so without hardware the image area is
    // left as it is.
    if (!m_pSource->liveHardware()) return result;
    RECT frame = ChildRect(handle(), setupdlg::kImageArea);
    // Keeps the image off the control's border: an area from 0 to 100 leaves 2 to 97.
    frame.left += 2;
    frame.top += 2;
    frame.right -= 3;
    frame.bottom -= 3;
    // Only the size handed to FitRect is doubled. m_LiveWidth and m_LiveHeight stay in image
    // pixels, on which MapDisplayRect relies.
    const int32_t scale = m_pSource->twain->GetCapValue(CAP_LARGE_DISPLAY, 0, CAPITEM_CURRENT) != 0 ? 2 : 1;
    FitRect(&result, m_LiveWidth * scale, m_LiveHeight * scale, frame, true, true);
    return result;
}

// Converts between client coordinates and image pixels. Towards the image the display's corner is
// subtracted before scaling; on the way back it is added afterwards. With a display 640 wide
// starting at 10 and an image 1280 wide, x = 330 becomes 320 * 1280 / 640 = 640, and 640 comes
// back as 320 + 10 = 330. Products are made in 64 bits.
RECT CSetupDlg3::MapDisplayRect(const RECT& rect, bool toImage) {
    if (!m_pSource->liveHardware()) return rect;
    const RECT display = GetDisplayRect();
    const int64_t dw = display.right - display.left, dh = display.bottom - display.top;
    // An empty display maps nothing (callers use only a shown image).
    if (dw <= 0 || dh <= 0 || m_LiveWidth <= 0 || m_LiveHeight <= 0) return rect;
    auto scale = [](int64_t v, int64_t num, int64_t den) {
        return int32_t(std::trunc(double(v * num / den) + 0.5));
    };
    RECT out{};
    if (toImage) {
        out.left = scale(rect.left - display.left, m_LiveWidth, dw);
        out.right = scale(rect.right - display.left, m_LiveWidth, dw);
        out.top = scale(rect.top - display.top, m_LiveHeight, dh);
        out.bottom = scale(rect.bottom - display.top, m_LiveHeight, dh);
    } else {
        out.left = scale(rect.left, dw, m_LiveWidth) + display.left;
        out.right = scale(rect.right, dw, m_LiveWidth) + display.left;
        out.top = scale(rect.top, dh, m_LiveHeight) + display.top;
        out.bottom = scale(rect.bottom, dh, m_LiveHeight) + display.top;
    }
    return out;
}

bool CSetupDlg3::IsColorImage() {
    // Without hardware the image counts as colour, whereas a missing pixel type capability counts
    // as not colour.
    if (!m_pSource->liveHardware()) return true;
    CTWAINCap* cap = m_pSource->twain->GetCap(ICAP_PIXELTYPE);
    return cap && cap->GetCurrentValue() == TWPT_RGB;
}

void CSetupDlg3::SetCameraTitle() {
    ILiveHardware* hardware = m_pSource->liveHardware();
    if (!hardware) return;
    SetWindowText(handle(), hardware->GetCameraIdText());
}

// ---------------------------------------------------------------- closing

void CSetupDlg3::OnClose() {
    SetLiveDisplay(1, false);
    // The window is not destroyed here. In TWAIN a source only asks to be closed, and the
    // application then disables it.
    m_pSource->twain->CloseDSReq();
}

void CSetupDlg3::OnCancel() { OnClose(); }

// Takes things down from the outside in: the live thread is switched off first, then the windows
// that depend on this one go, and this window last. Handles and pointers are cleared on the way,
// so a repeated call finds nothing left to destroy.
bool CSetupDlg3::DestroyWindow() {
    if (m_pSource->liveHardware()) m_pSource->twain->SetCapValue(CAP_LIVE_THREAD_ACTIVE, 0, CAPITEM_CURRENT, false);
    for (HWND* bar : {&m_hAutoExposureToolbar, &m_hWhiteBalanceToolbar}) {
        // The qualifier is needed: inside the class a bare DestroyWindow means this method.
        if (*bar && IsWindow(*bar)) pfui::DestroyWindow(*bar);
        *bar = nullptr;
    }
    // The full-screen view deletes itself with its window.
    if (m_hFullScreen && IsWindow(m_hFullScreen)) pfui::DestroyWindow(m_hFullScreen);
    m_hFullScreen = nullptr;
    m_pFullScreen = nullptr;
    // A panel deletes itself with its window.
    if (m_pPanel && m_pPanel->handle()) m_pPanel->DestroyWindow();
    m_pPanel = nullptr;
    m_PanelId = 0;
    return Dialog::DestroyWindow();
}

void CSetupDlg3::OnDestroy() {
    // The window still exists while it is being destroyed, so its state and rectangle can still be
    // read here.
    const bool zoomed = IsZoomed(handle());
    WriteSetting(kWindowPosSection, "Zoomed", zoomed ? 1 : 0);
    // A maximised window leaves the stored edges untouched; its own would describe the full screen
    // and replace the last normal position.
    if (!zoomed) {
        RECT r{};
        GetWindowRect(handle(), &r);
        WriteSetting(kWindowPosSection, "Left", r.left);
        WriteSetting(kWindowPosSection, "Top", r.top);
        WriteSetting(kWindowPosSection, "Right", r.right);
        WriteSetting(kWindowPosSection, "Bottom", r.bottom);
    }
    if (m_pSource->liveHardware())
        WriteSetting(kCameraParamsSection, "Startup delay", int32_t(m_pSource->startupDelay()));
    WriteSetting(kCameraParamsSection, "Exposure update interval", m_ExposureUpdateInterval);
    {
        CRegistry registry;
        registry.WriteString("Settings", "TwainSourcesName", "VemorVXC410", kSourceListKey,
                             pfreg::Root::CurrentUser);
    }
    if (m_pColorWheel) {
        // Unlike the panel and the full-screen view, the wheel does not delete itself with its
        // window, so the window goes first and the object after it.
        if (m_pColorWheel->handle()) m_pColorWheel->DestroyWindow();
        delete m_pColorWheel;
        m_pColorWheel = nullptr;
    }
}

