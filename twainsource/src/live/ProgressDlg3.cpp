// The progress panel.
#include "live/ProgressDlg3.h"

#include "live/SidePanelResources.h"

#include "resources/Resources.h"
#include "ui/Controls.h"

using namespace pfui;

// The source is only stored and handed back by Source(); the panel itself calls nothing on it.
CProgressDlg3::CProgressDlg3(const CSidePanelHost* host, CTWAINSource* source)
    : CSidePanel(host, live::kPanelProgress), m_Source(source) {}

// Searches a fixed table and loads the string it names. Code 101 gives string 3203 and true; code
// 105 has no row and gives an empty string and false.
std::string CProgressDlg3::PhaseText(uint32_t code, bool* cancellable) {
    struct Phase {
        uint32_t code;
        uint32_t text;
        bool cancel;
    };
    static const Phase phases[] = {
        {0, 3206, false},  {100, 3200, true},  {101, 3203, true},
        {102, 3204, true}, {103, 3207, false}, {104, 3202, false},
    };
    *cancellable = false;
    for (const Phase& p : phases) {
        if (p.code != code) continue;
        std::string text;
        pfres::LoadOwnerString(live::LiveModule(), p.text, &text);
        *cancellable = p.cancel;
        return text;
    }
    return std::string();
}

// The base class goes first, then the bar and the text get their starting state.
bool CProgressDlg3::OnInitDialog() {
    CSidePanel::OnInitDialog();
    if (HWND bar = GetDlgItem(live::kIdProgressBar)) SendMessage(bar, PBM_SETSTEP, 1, 0);
    SetDlgItemText(handle(), live::kIdProgressText, "");
    return true;
}

// Text and Cancel state change only when the test below asks for it, but the bar is set on every
// report.
void CProgressDlg3::ShowProgress(int32_t position, int32_t range, uint32_t code) {
    if (!(code == m_LastKind && position >= m_LastPosition)) {
        bool cancellable = false;
        m_Text = PhaseText(code, &cancellable);
        SetDlgItemText(handle(), live::kIdProgressText, m_Text);
        // A code without a phase clears the text and disables the button as well, because
        // PhaseText answers it with an empty string and false.
        if (HWND cancel = GetDlgItem(live::kIdProgressCancel)) EnableWindow(cancel, cancellable);
        m_LastKind = code;
        m_LastPosition = position;
    }
    if (HWND bar = GetDlgItem(live::kIdProgressBar)) {
        // The range has to go before the position, since the bar limits a position to the range it
        // has at that moment.
        SendMessage(bar, PBM_SETRANGE32, 0, intptr_t(uint16_t(range)));
        SendMessage(bar, PBM_SETPOS, uintptr_t(position), 0);
    }
    // Paints at once, so progress shows even while the thread is too busy to get back to its
    // message loop.
    if (handle()) UpdateWindow(handle());
}

// Only a click on Cancel is handled here; other commands go to the base class. Nothing of the
// panel is used after closePanel.
bool CProgressDlg3::OnCommand(uintptr_t wParam, intptr_t lParam) {
    if (LOWORD(wParam) == live::kIdProgressCancel && HIWORD(wParam) == BN_CLICKED) {
        // The host marks the acquisition finished and wakes the capture
        // before the panel goes.
        if (Host()) {
            Host()->cancelAcquisition();
            Host()->closePanel();
        }
        return true;
    }
    return CSidePanel::OnCommand(wParam, lParam);
}

bool CProgressDlg3::OnNotify(uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    // The bar draws itself.
    if (int(wParam) == live::kIdProgressBar) {
        *result = 0;
        // Claims the notification with a result of 0, so the base class does not see it.
        return true;
    }
    return CSidePanel::OnNotify(wParam, lParam, result);
}
