// The side panels' shared look and closing, and the three panels that only
// show texts.
#include "live/SidePanels.h"

#include "model/HardwareLock.h"
#include "model/LiveWindowHost.h"

#include "live/SidePanelResources.h"

#include "resources/Resources.h"
#include "ui/Controls.h"
#include "ui/System.h"

#include <algorithm>
#include <mutex>

using namespace pfui;

namespace {

// The sound CMessageDlg asks of MessageBeep, the value of MB_ICONEXCLAMATION in the Windows API.
constexpr uint32_t kExclamation = 0x30;

} // namespace

namespace live {

// The cap comes before the channels are packed, as a channel must fit a byte: 192 becomes 224,
// while 240 would reach 272 and is held at 255.
COLORREF PanelColor(COLORREF face) {
    auto up = [](uint32_t c) { return std::min(255u, c + 32); };
    return RGB(up(GetRValue(face)), up(GetGValue(face)), up(GetBValue(face)));
}

std::string CutBeforeLastPoint(const std::string& version) {
    const size_t point = version.rfind('.');
    return point == std::string::npos ? version : version.substr(0, point);
}

} // namespace live

// ------------------------------------------------------------ every panel

CSidePanel::CSidePanel(const CSidePanelHost* host, uint32_t templateId)
    : Dialog(live::LiveModule(), pfres::ResourceName(templateId)),
      m_Host(host),
      m_Light(live::PanelColor(GetSysColor(COLOR_BTNFACE))),
      m_Brush(CreateSolidBrush(m_Light)) {}

// The object is deleted in PostNcDestroy, after its window is gone, so no control can still be
// painting with the brush.
CSidePanel::~CSidePanel() {
    if (m_Brush) DeleteObject(m_Brush);
}

// Derived panels call this first and set their texts afterwards.
bool CSidePanel::OnInitDialog() {
    Dialog::OnInitDialog();
    StretchLines();
    return true;
}

void CSidePanel::StretchLines() { StretchLine(live::kIdTitleLine, 4); }

// The left edge, top and height are taken from where the control is now and only the width is
// worked out anew, so repeated calls do not drift and a scrolled line keeps its place. With a
// client width of 240, a left edge of 8 and a margin of 4 the width becomes 228.
void CSidePanel::StretchLine(int32_t id, int32_t margin) {
    HWND line = GetDlgItem(id);
    if (!line) return;
    RECT r{}, client{};
    GetWindowRect(line, &r);
    // Converts both corners from screen to client coordinates, which MoveWindow expects for a
    // child.
    MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT*>(&r), 2);
    GetClientRect(handle(), &client);
    MoveWindow(line, r.left, r.top, std::max<int32_t>(0, client.right - margin - r.left), r.bottom - r.top, true);
}

intptr_t CSidePanel::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Declared outside the condition so that it is held until the function returns; without a
    // source it stays empty.
    SharedHardwareLock hardware;
    // The lock under which the source replaces the hardware object, held
    // shared while the panel handles the message.
    if (const CLiveWindowHost* source = WindowSource()) hardware = SharedHardwareLock(source->hardwareLock());
    switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLOREDIT: {
        // Runs first so that its settings on the device context are in place before the background
        // colour is replaced. Its brush is returned only for edits in panels that do not colour
        // them.
        const intptr_t standard = Dialog::WindowProc(message, wParam, lParam);
        if (message == WM_CTLCOLOREDIT && !ColorsEdits()) return standard;
        // The text background must match the brush, or letters would stand on boxes of another
        // colour.
        SetBkColor(reinterpret_cast<HDC>(wParam), m_Light);
        // The panel keeps ownership of the brush; the receiver only paints with it.
        return reinterpret_cast<intptr_t>(m_Brush);
    }
    case WM_SIZE: {
        // The host places the panel after its set-up; the line follows.
        const intptr_t result = Dialog::WindowProc(message, wParam, lParam);
        StretchLines();
        return result;
    }
    case WM_VSCROLL:
        // Up-down controls report through WM_VSCROLL too, so the handle tells the panel's own bar
        // from the spins of a form.
        if (m_ScrollBar && reinterpret_cast<HWND>(lParam) == m_ScrollBar) {
            ScrollContentTo(int32_t(SendMessage(m_ScrollBar, SBM_GETPOS, 0, 0)));
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        // The wheel anywhere over the panel (its controls hand it on) moves
        // its content.
        if (m_ScrollBar) return SendMessage(m_ScrollBar, message, wParam, lParam);
        break;
    default: break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

namespace {

// The scroll bar's steps, in pixels: a line of the wheel or an arrow.
constexpr int32_t kScrollStep = 8;
// Lies above the control ids used in the panel templates, so looking up a control cannot find the
// bar.
constexpr int kScrollBarId = 0x7F00;

} // namespace

// Without a bar m_ScrollStep is always 0, as the bar goes away only after the content is back at
// its top. A bar that exists is moved and keeps its step, so resizing does not throw the user back
// to the start.
void CSidePanel::FitContent(int32_t contentHeight) {
    RECT client{};
    GetClientRect(handle(), &client);
    const int32_t height = client.bottom;
    if (contentHeight <= height) {
        ScrollContentTo(0);
        if (m_ScrollBar) pfui::DestroyWindow(m_ScrollBar);
        m_ScrollBar = nullptr;
        return;
    }
    constexpr int32_t kBarWidth = 16;
    if (!m_ScrollBar)
        m_ScrollBar = CreateWindowEx(0, WC_SCROLLBAR, "", WS_CHILD | WS_VISIBLE, client.right - kBarWidth, 0, kBarWidth,
                                     height, handle(), kScrollBarId);
    else
        MoveWindow(m_ScrollBar, client.right - kBarWidth, 0, kBarWidth, height, true);
    if (!m_ScrollBar) return;
    // Rounded up so that a last partial step can be reached: a content of 500 pixels gives 63
    // steps and the range 0 to 62. A panel 400 high then has a page of 50.
    const int32_t steps = (contentHeight + kScrollStep - 1) / kScrollStep;
    SendMessage(m_ScrollBar, SBM_SETRANGE, 0, steps - 1);
    SendMessage(m_ScrollBar, SBM_SETPAGE, uintptr_t(std::max(1, height / kScrollStep)), 0);
    ScrollContentTo(int32_t(SendMessage(m_ScrollBar, SBM_SETPOS, uintptr_t(m_ScrollStep), 0)));
}

// Moves the controls by the difference to the last step, so m_ScrollStep must match their real
// offset. From step 2 to 5 they go up 24 pixels, from 5 to 0 down 40.
void CSidePanel::ScrollContentTo(int32_t step) {
    const int32_t by = (m_ScrollStep - step) * kScrollStep;
    m_ScrollStep = step;
    if (by == 0) return;
    for (HWND child = GetWindow(handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == m_ScrollBar) continue;
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT*>(&r), 2);
        // Not repainted one by one; the whole panel is invalidated once after the loop.
        MoveWindow(child, r.left, r.top + by, r.right - r.left, r.bottom - r.top, false);
    }
    InvalidateRect(handle(), nullptr, true);
}

// ------------------------------------------------------------ colour calibration

CColorCalibrationDlg2::CColorCalibrationDlg2(const CSidePanelHost* host)
    : CSidePanel(host, live::kPanelColorCalibration) {}

bool CColorCalibrationDlg2::OnCommand(uintptr_t wParam, intptr_t lParam) {
    if (LOWORD(wParam) == live::kIdCancelButton && HIWORD(wParam) == BN_CLICKED) {
        // Closing destroys the window and with it this object, through PostNcDestroy, so no member
        // may be touched after the call.
        if (Host()) Host()->closePanel();
        return true;
    }
    return CSidePanel::OnCommand(wParam, lParam);
}

// ------------------------------------------------------------ message

CMessageDlg::CMessageDlg(const CSidePanelHost* host, std::string title, std::string text)
    : CSidePanel(host, live::kPanelMessage), m_Title(std::move(title)), m_Text(std::move(text)) {}

// The texts wait in members because the controls do not exist yet when the constructor runs.
bool CMessageDlg::OnInitDialog() {
    CSidePanel::OnInitDialog();
    SetDlgItemText(handle(), live::kIdTitle, m_Title);
    SetDlgItemText(handle(), live::kIdMessageText, m_Text);
    MessageBeep(kExclamation);
    return true;
}

bool CMessageDlg::OnCommand(uintptr_t wParam, intptr_t lParam) {
    if (LOWORD(wParam) == live::kIdMainButton && HIWORD(wParam) == BN_CLICKED) {
        if (Host()) Host()->closePanel();
        return true;
    }
    return CSidePanel::OnCommand(wParam, lParam);
}

// ------------------------------------------------------------ about

CAboutDlgVXC445::CAboutDlgVXC445(const CSidePanelHost* host) : CSidePanel(host, live::kPanelAbout) {}

// WM_SETFONT does not hand over the font, so it is freed here, once the labels using it are gone.
CAboutDlgVXC445::~CAboutDlgVXC445() {
    if (m_Bold) DeleteObject(m_Bold);
}

bool CAboutDlgVXC445::OnInitDialog() {
    CSidePanel::OnInitDialog();
    if (HWND product = GetDlgItem(live::kIdAboutProductLabel)) {
        LOGFONT font{};
        auto* current = reinterpret_cast<HFONT>(SendMessage(product, WM_GETFONT, 0, 0));
        // The bold font is made only from a complete description of the label's current one;
        // otherwise m_Bold stays null and the labels keep their font.
        if (current && GetObject(current, sizeof(font), &font) == int(sizeof(font))) {
            font.lfWeight = FW_BOLD;
            m_Bold = CreateFontIndirect(&font);
        }
    }
    if (m_Bold)
        for (int id : {live::kIdAboutProductLabel, live::kIdAboutCameraLabel, live::kIdAboutCompanyLabel,
                       live::kIdAboutYear})
            if (HWND item = GetDlgItem(id)) SendMessage(item, WM_SETFONT, reinterpret_cast<uintptr_t>(m_Bold), 1);

    std::string product, camera;
    if (Host()) {
        product = Host()->productName() + "\n" + live::CutBeforeLastPoint(Host()->sourceVersionText()) + ", " +
                  live::LiveText(929);
        std::string id, firmware, library;
        // The three strings are used only when the call reports a camera; otherwise, as without a
        // host, the "No Camera" text is shown.
        if (Host()->cameraLines(&id, &firmware, &library)) camera = id + "\n" + firmware + "\n" + library;
        else camera = live::LiveText(804);
    } else {
        camera = live::LiveText(804);
    }
    SetDlgItemText(handle(), live::kIdAboutProduct, product);
    SetDlgItemText(handle(), live::kIdAboutCamera, camera);
    SetDlgItemText(handle(), live::kIdTitle, live::LiveText(2503));
    SetDlgItemText(handle(), live::kIdAboutCameraLabel, live::LiveText(2505));
    SetDlgItemText(handle(), live::kIdAboutProductLabel, live::LiveText(2506));
    SetDlgItemText(handle(), live::kIdAboutCompanyLabel, live::LiveText(2507));
    SetDlgItemText(handle(), live::kIdMainButton, live::LiveText(139));
    return true;
}

bool CAboutDlgVXC445::OnCommand(uintptr_t wParam, intptr_t lParam) {
    if (LOWORD(wParam) == live::kIdMainButton && HIWORD(wParam) == BN_CLICKED) {
        if (Host()) Host()->closePanel();
        return true;
    }
    return CSidePanel::OnCommand(wParam, lParam);
}
