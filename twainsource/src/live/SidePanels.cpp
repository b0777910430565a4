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

constexpr uint32_t kExclamation = 0x30;

} // namespace

namespace live {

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

CSidePanel::~CSidePanel() {
    if (m_Brush) DeleteObject(m_Brush);
}

bool CSidePanel::OnInitDialog() {
    Dialog::OnInitDialog();
    StretchLines();
    return true;
}

void CSidePanel::StretchLines() { StretchLine(live::kIdTitleLine, 4); }

void CSidePanel::StretchLine(int32_t id, int32_t margin) {
    HWND line = GetDlgItem(id);
    if (!line) return;
    RECT r{}, client{};
    GetWindowRect(line, &r);
    MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT*>(&r), 2);
    GetClientRect(handle(), &client);
    MoveWindow(line, r.left, r.top, std::max<int32_t>(0, client.right - margin - r.left), r.bottom - r.top, true);
}

intptr_t CSidePanel::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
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
        const intptr_t standard = Dialog::WindowProc(message, wParam, lParam);
        if (message == WM_CTLCOLOREDIT && !ColorsEdits()) return standard;
        SetBkColor(reinterpret_cast<HDC>(wParam), m_Light);
        return reinterpret_cast<intptr_t>(m_Brush);
    }
    case WM_SIZE: {
        // The host places the panel after its set-up; the line follows.
        const intptr_t result = Dialog::WindowProc(message, wParam, lParam);
        StretchLines();
        return result;
    }
    default: break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------ colour calibration

CColorCalibrationDlg2::CColorCalibrationDlg2(const CSidePanelHost* host)
    : CSidePanel(host, live::kPanelColorCalibration) {}

bool CColorCalibrationDlg2::OnCommand(uintptr_t wParam, intptr_t lParam) {
    if (LOWORD(wParam) == live::kIdCancelButton && HIWORD(wParam) == BN_CLICKED) {
        if (Host()) Host()->closePanel();
        return true;
    }
    return CSidePanel::OnCommand(wParam, lParam);
}

// ------------------------------------------------------------ message

CMessageDlg::CMessageDlg(const CSidePanelHost* host, std::string title, std::string text)
    : CSidePanel(host, live::kPanelMessage), m_Title(std::move(title)), m_Text(std::move(text)) {}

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

CAboutDlgVXC445::~CAboutDlgVXC445() {
    if (m_Bold) DeleteObject(m_Bold);
}

bool CAboutDlgVXC445::OnInitDialog() {
    CSidePanel::OnInitDialog();
    if (HWND product = GetDlgItem(live::kIdAboutProductLabel)) {
        LOGFONT font{};
        auto* current = reinterpret_cast<HFONT>(SendMessage(product, WM_GETFONT, 0, 0));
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
