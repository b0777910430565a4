// The live window as host of its side panels: one panel at a time in the
// tree's place, the settings the colour calibration changes and gives back,
// the follow-up panel after a message, the named sets the panels save, the
// acquisition's progress and the full-screen view.
#include "live/SetupDlg3.h"

#include "live/DlgFullScreen.h"
#include "live/EditValuesDlg.h"
#include "live/LiveControls.h"
#include "live/ProgressDlg3.h"
#include "live/ReferencePanels.h"
#include "live/SidePanelResources.h"
#include "live/WorkPanels.h"
#include "model/DefaultDefinitions.h"
#include "model/LiveWindowHost.h"
#include "model/XmlNodeHolder.h"

#include "common/ModuleVersion.h"
#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/System.h"

#include <algorithm>
#include <shared_mutex>

using namespace pfui;

namespace {

constexpr int kPanelControlId = 100;
constexpr int kFullScreenTimer = 1;

// The settings the colour calibration works with, in the order they are
// saved and given back; the colour-matrix preset comes last and is given
// back on its own terms.
constexpr uint32_t kCalibrationSettings[8] = {ICAP_SHADOW,      ICAP_HIGHLIGHT,      ICAP_GAMMA,
                                              ICAP_SHOW_UO_EXPOSURE, ICAP_AUTO_SHADOW, ICAP_AUTO_HIGHLIGHT,
                                              ICAP_AUTO_GAMMA,  ICAP_USE_COLOR_MATRIX};
// The "User" preset: a calibrated matrix the user keeps.
constexpr double kUserMatrix = 1.0;

} // namespace

// ------------------------------------------------------------ placing

bool CSetupDlg3::MaxChildBottomProc(HWND child, CSetupDlg3* dialog) {
    RECT r{};
    if (dialog && GetWindowRect(child, &r)) {
        POINT bottom{r.left, r.bottom};
        ScreenToClient(dialog->handle(), &bottom);
        dialog->m_LargestChildBottom = std::max(dialog->m_LargestChildBottom, bottom.y);
    }
    return true;
}

void CSetupDlg3::ShowPanel() {
    if (!m_pPanel) return;
    HWND tree = GetDlgItem(setupdlg::kTree);
    RECT frame{};
    if (tree) {
        GetWindowRect(tree, &frame);
        MapWindowPoints(nullptr, handle(), reinterpret_cast<POINT*>(&frame), 2);
        ShowWindow(tree, SW_HIDE);
    }
    if (!m_pPanel->Create(handle())) {
        // Never attached to a window: nothing else frees it.
        delete m_pPanel;
        m_pPanel = nullptr;
        m_PanelId = 0;
        if (tree) ShowWindow(tree, SW_SHOW);
        return;
    }
    HWND panel = m_pPanel->handle();
    SetWindowLongPtr(panel, GWLP_ID, kPanelControlId);
    SetWindowLongPtr(panel, GWL_STYLE, GetWindowLongPtr(panel, GWL_STYLE) | WS_CHILD | WS_TABSTOP);
    MoveWindow(panel, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, false);
    m_LargestChildBottom = 0;
    EnumChildWindows(panel, [this](HWND child) { return MaxChildBottomProc(child, this); });
    PlacePanel(frame);
    ShowWindow(panel, SW_SHOW);
    // The window's own repaint of the tree's place was asked for before the
    // panel existed; done later it would cover a panel that painted itself
    // at once (the progress panel does on its first report).
    UpdateWindow(handle());
}

void CSetupDlg3::PlacePanel(const RECT& tree) {
    if (!m_pPanel || !m_pPanel->handle()) return;
    RECT frame = tree;
    if (frame.bottom >= m_LargestChildBottom + 8) frame.bottom = m_LargestChildBottom + 8;
    MoveWindow(m_pPanel->handle(), frame.left, frame.top, frame.right - frame.left,
               std::max<int32_t>(0, frame.bottom - frame.top), true);
    // The panel was measured where it was first put, with its content at
    // its top.
    if (auto* panel = dynamic_cast<CSidePanel*>(m_pPanel)) panel->FitContent(m_LargestChildBottom + 8 - tree.top);
}

// ------------------------------------------------------------ closing

void CSetupDlg3::ClosePanel() {
    if (!m_pPanel) return;
    const int closed = m_PanelId;
    if (closed == kColorCalibrationPanel) {
        for (int i = 0; i < 7; ++i)
            m_pSource->twain->SetCapValue(kCalibrationSettings[i], m_SavedImageSettings[i], CAPITEM_CURRENT, false);
        // A calibrated matrix ("User") stays; any other preset goes back.
        if (m_pSource->twain->GetCapValue(ICAP_USE_COLOR_MATRIX, 0, CAPITEM_CURRENT) != kUserMatrix)
            m_pSource->twain->SetCapValue(ICAP_USE_COLOR_MATRIX, m_SavedImageSettings[7], CAPITEM_CURRENT, false);
    }
    if (closed == kEditValuesPanel) {
        for (int id : {setupdlg::kExposureSlider, setupdlg::kGainSlider, setupdlg::kSaturationSlider})
            if (HWND slider = GetDlgItem(id)) EnableWindow(slider, true);
        if (m_hAutoExposureToolbar)
            SendMessage(m_hAutoExposureToolbar, TB_ENABLEBUTTON, uintptr_t(setupdlg::kAutoExposurePlace), 1);
    }
    m_Histogram.EnableBlackHandle(true);
    m_Histogram.EnableWhiteHandle(true);
    m_Histogram.EnableGammaHandle(true);
    // The panel object deletes itself with its window.
    const HWND panel = m_pPanel->handle();
    m_pPanel = nullptr;
    if (panel) pfui::DestroyWindow(panel);
    if (HWND tree = GetDlgItem(setupdlg::kTree)) {
        ShowWindow(tree, SW_SHOW);
        // Showing the tree leaves the window's area under it to be painted
        // as well: the window is painted first, then the tree over it. A
        // tree painted alone would be painted over once the window's turn
        // came (with no live display to repaint it, it stayed blank).
        UpdateWindow(handle());
    }
    // The panel is gone before the live display starts: the scanner
    // calibration's id still recorded would keep it stopped.
    m_PanelId = 0;
    SetLiveDisplay(1, true);
    if (closed != kMessagePanel) return;
    // The message's follow-up; its id stays for the next message to set.
    switch (m_FollowUpPanelId) {
    case kColorCalibrationPanel: ShowColorCalibrationPanel(); break;
    case kBlackReferencePanel: RequestWorkPanel(kBlackReferencePanel); break;
    case kWhiteReferencePanel: RequestWorkPanel(kWhiteReferencePanel); break;
    case kChipSizePanel: ShowChipSizePanel(); break;
    case setupdlg::kScannerCalibrationPanel: ShowScannerCalibrationPanel(); break;
    default: break;
    }
}

// ------------------------------------------------------------ openers

void CSetupDlg3::ClosePanelForOpener() {
    ClosePanel();
    // A message's follow-up has just come up: it gives way as well (a
    // follow-up is never a message, so this ends here).
    if (m_pPanel) ClosePanel();
}

void CSetupDlg3::ShowColorCalibrationPanel() {
    ClosePanelForOpener();
    for (int i = 0; i < 8; ++i)
        m_SavedImageSettings[i] = m_pSource->twain->GetCapValue(kCalibrationSettings[i], 0, CAPITEM_CURRENT);
    // Full-range levels, the default gamma, marked exposure zones, no
    // automatics and the 5000 K preset while the chart is measured.
    m_pSource->twain->SetCapValue(ICAP_SHADOW, 0, CAPITEM_CURRENT, false);
    m_pSource->twain->SetCapValue(ICAP_HIGHLIGHT, 255, CAPITEM_CURRENT, false);
    {
        SharedHardwareLock lock(m_pSource->hardwareLock());
        if (ILiveHardware* hardware = m_pSource->liveHardware())
            m_pSource->twain->SetCapValue(ICAP_GAMMA, hardware->DefaultParameter(kDefaultGamma), CAPITEM_CURRENT,
                                          false);
    }
    m_pSource->twain->SetCapValue(ICAP_SHOW_UO_EXPOSURE, 1, CAPITEM_CURRENT, false);
    m_pSource->twain->SetCapValue(ICAP_AUTO_SHADOW, 0, CAPITEM_CURRENT, false);
    m_pSource->twain->SetCapValue(ICAP_AUTO_HIGHLIGHT, 0, CAPITEM_CURRENT, false);
    m_pSource->twain->SetCapValue(ICAP_AUTO_GAMMA, 0, CAPITEM_CURRENT, false);
    m_pSource->twain->SetCapValue(ICAP_USE_COLOR_MATRIX, 5000, CAPITEM_CURRENT, false);
    m_Histogram.EnableBlackHandle(false);
    m_Histogram.EnableWhiteHandle(false);
    m_Histogram.EnableGammaHandle(false);
    m_pPanel = new CColorCalibrationDlg2(&m_PanelHost);
    m_PanelId = kColorCalibrationPanel;
    ShowPanel();
}

void CSetupDlg3::ShowAboutPanel() {
    ClosePanelForOpener();
    m_pPanel = new CAboutDlgVXC445(&m_PanelHost);
    m_PanelId = kAboutPanel;
    ShowPanel();
}

void CSetupDlg3::ShowMessagePanel(const std::string& title, const std::string& text, int followUpId) {
    ClosePanelForOpener();
    m_pPanel = new CMessageDlg(&m_PanelHost, title, text);
    m_PanelId = kMessagePanel;
    ShowPanel();
    m_FollowUpPanelId = followUpId;
}

void CSetupDlg3::ShowProgressPanel() {
    // Its only caller, the Acquire action, has just closed the open panel.
    m_pPanel = new CProgressDlg3(&m_PanelHost, m_pSource->twain);
    m_PanelId = setupdlg::kProgressPanel;
    ShowPanel();
}

void CSetupDlg3::ShowEditValuesPanel() {
    for (int id : {setupdlg::kExposureSlider, setupdlg::kGainSlider, setupdlg::kSaturationSlider})
        if (HWND slider = GetDlgItem(id)) EnableWindow(slider, false);
    if (m_hAutoExposureToolbar)
        SendMessage(m_hAutoExposureToolbar, TB_ENABLEBUTTON, uintptr_t(setupdlg::kAutoExposurePlace), 0);
    const bool automatic = int(m_pSource->twain->GetCapValue(ICAP_AUTOBRIGHT, 0, CAPITEM_CURRENT)) != 0;
    const bool colour = m_pSource->twain->GetCapValue(ICAP_PIXELTYPE, 0, CAPITEM_CURRENT) != TWPT_GRAY;
    CTWAINSource* source = m_pSource->twain;
    m_pPanel = new CEditValuesDlg(automatic, colour, source->GetCap(ICAP_EXPOSURETIME), source->GetCap(ICAP_BRIGHTNESS),
                                  source->GetCap(ICAP_GAIN), source->GetCap(ICAP_COLOR_SATURATION),
                                  source->GetCap(ICAP_SHADOW), source->GetCap(ICAP_GAMMA),
                                  source->GetCap(ICAP_HIGHLIGHT), &m_PanelHost);
    m_PanelId = kEditValuesPanel;
    ShowPanel();
}

// ------------------------------------------------------------ work panels

void CSetupDlg3::RequestWorkPanel(int panelId, uint32_t capId, uint32_t enableCapId, const std::string& suffix,
                                  const std::string& description, const std::string& caption) {
    m_LastPanelRequest = PanelRequest{panelId, capId, enableCapId, suffix, description, caption};
    pfui::Dialog* panel = nullptr;
    switch (panelId) {
    case kBlackReferencePanel: panel = new CBlackReferenceDlg(&m_PanelHost); break;
    case kWhiteReferencePanel:
        // The levels stay as the panel fixed them while it is shown.
        m_Histogram.EnableBlackHandle(false);
        m_Histogram.EnableWhiteHandle(false);
        m_Histogram.EnableGammaHandle(false);
        panel = new CWhiteReferenceDlg(&m_PanelHost);
        break;
    case setupdlg::kScannerCalibrationPanel: panel = new CPiezoCalibrationDlg(&m_PanelHost); break;
    case kChipSizePanel: panel = new CChipSizeDlg(&m_PanelHost); break;
    case kSaveDeletePanel: panel = new CSaveDeleteDlg2(&m_PanelHost, capId, suffix, description, caption); break;
    case kSetFramePanel:
        panel = new CSetFrameDlg(m_pSource->twain->GetCap(capId), m_pSource->twain->GetCap(enableCapId), &m_PanelHost);
        break;
    default: return;
    }
    m_pPanel = panel;
    m_PanelId = panelId;
    ShowPanel();
}

void CSetupDlg3::ShowChipSizePanel() {
    ClosePanelForOpener();
    RequestWorkPanel(kChipSizePanel);
}

void CSetupDlg3::ShowScannerCalibrationPanel() {
    ClosePanelForOpener();
    RequestWorkPanel(setupdlg::kScannerCalibrationPanel);
}

void CSetupDlg3::ShowSaveDeletePanel(uint32_t capId, const std::string& suffix, const std::string& description,
                                     const std::string& saveCaption) {
    ClosePanelForOpener();
    RequestWorkPanel(kSaveDeletePanel, capId, 0, suffix, description, saveCaption);
}

// ------------------------------------------------------------ what panels ask of the host

void CSetupDlg3::SaveNamedSet(const std::string& name) {
    ClosePanel();
    if (!m_pContextCap) return;
    switch (m_pContextCap->GetId()) {
    case ICAP_WHITE_BALANCE:
        m_pSource->saveColorCalibration(name);
        m_pSource->updateWhiteBalanceList();
        m_pSource->twain->SetCapString(ICAP_WHITE_BALANCE, name, CAPITEM_CURRENT, false);
        break;
    case CAP_CONFIGURATION: {
        // The last-used set belongs to this user; every other name is
        // shared by all users.
        const bool common = !EqualNoCase(name, m_pSource->lastUsedName());
        m_pSource->saveConfiguration(name, true, common);
        m_pSource->updateConfigurationList();
        m_pSource->twain->SetCapString(CAP_CONFIGURATION, name, CAPITEM_CURRENT, false);
        break;
    }
    case ICAP_SHADING_REFERENCE: {
        SharedHardwareLock lock(m_pSource->hardwareLock());
        if (ILiveHardware* hardware = m_pSource->liveHardware()) hardware->SaveShadingReference(name, false, false);
        break;
    }
    default: break;
    }
}

void CSetupDlg3::SetProgress(int32_t position, int32_t range, uint32_t code) {
    if (m_PanelId != setupdlg::kProgressPanel || !m_pPanel) return;
    static_cast<CProgressDlg3*>(m_pPanel)->ShowProgress(position, range, code);
}

void CSetupDlg3::SetExposureUpdate(bool update) { m_ExposureUpdate = update; }

void CSetupDlg3::CancelAcquisition() {
    m_pSource->markAcquisitionFinished();
    SharedHardwareLock lock(m_pSource->hardwareLock());
    if (ILiveHardware* hardware = m_pSource->liveHardware()) hardware->AbortAcquisition(true);
}

bool CSetupDlg3::CameraLines(std::string* idText, std::string* firmware, std::string* library) {
    SharedHardwareLock lock(m_pSource->hardwareLock());
    ILiveHardware* hardware = m_pSource->liveHardware();
    if (!hardware) return false;
    *idText = hardware->GetCameraIdText();
    *firmware = hardware->GetFirmwareText();
    *library = hardware->CameraLibVersionText();
    return true;
}

std::string CSetupDlg3::ProductName() {
    CModuleVersion version;
    if (!version.ReadVersionInfo("VemorVXC410.ds")) return std::string();
    return version.GetStringValue("ProductName");
}

std::string CSetupDlg3::SourceVersionText() { return ::GetSourceVersionText(); }

// ------------------------------------------------------------ acquisition

void CSetupDlg3::OnAcquire() {
    ClosePanel();
    SetLiveDisplay(2, true);
    m_AcquireHadFocus = GetFocus() == GetDlgItem(setupdlg::kAcquireButton);
    EnableWindow(GetDlgItem(setupdlg::kAcquireButton), false);
    if (m_pSource->twain->GetCapValue(CAP_INDICATORS, 0, CAPITEM_CURRENT) != 0) ShowProgressPanel();
    SetLiveDisplay(1, false);
    m_pSource->sendTransferReady(true);
    SetTimer(handle(), setupdlg::kTimerAfterAcquire, 100);
}

void CSetupDlg3::OnAcquisitionDone() {
    if (m_PanelId == setupdlg::kProgressPanel) ClosePanel();
    SendDlgItemMessage(handle(), setupdlg::kProgressBar, PBM_SETPOS, 0, 0);
}

// ------------------------------------------------------------ full screen

void CSetupDlg3::ShowFullScreen(CTWAINCap* liveMode) {
    if (!liveMode || liveMode->GetCurrentValue() == 0) return;
    // One view at a time: a second request while it is shown leaves it.
    if (m_hFullScreen && IsWindow(m_hFullScreen)) return;
    auto* view = new CDlgFullScreen(m_pSource->twain, handle());
    if (!view->Create(handle())) {
        delete view;
        return;
    }
    m_pFullScreen = view;
    m_pSource->twain->SetCapValue(ICAP_ALWAYS_LIVE, 1, CAPITEM_CURRENT, false);
    m_hFullScreen = view->handle();
    MoveWindow(m_hFullScreen, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), true);
    ShowWindow(m_hFullScreen, SW_SHOW);
    SetTimer(handle(), kFullScreenTimer, 5, nullptr);
}
