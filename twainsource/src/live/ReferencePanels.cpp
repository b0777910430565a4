// The black and white reference panels and the scanner calibration panel.
#include "live/ReferencePanels.h"

#include "live/SidePanelResources.h"

#include "model/LiveWindowHost.h"
#include "model/ModuleState.h"

#include "resources/Resources.h"
#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/System.h"

#include <mutex>
#include <shared_mutex>

using namespace pfui;

namespace {

constexpr uintptr_t kPollTimer = 1;
constexpr uint32_t kPollMs = 250;

// WM_COMMAND carries the control's id in the low word and its notification in the high word. Both
// are compared, so other notifications of the same button, such as a focus change, do not start
// anything.
bool Clicked(uintptr_t wParam, int32_t id) { return LOWORD(wParam) == uint32_t(id) && HIWORD(wParam) == BN_CLICKED; }

} // namespace

// ------------------------------------------------------------ the worker

CWorkerPanel::CWorkerPanel(const CSidePanelHost* host, uint32_t templateId) : CSidePanel(host, templateId) {}

// After WM_DESTROY has stopped the worker m_Worker is null, and this returns at once.
CWorkerPanel::~CWorkerPanel() { StopWorker(); }

ILiveHardware* CWorkerPanel::Hardware() const {
    const CLiveWindowHost* source = WindowSource();
    return source ? source->liveHardware() : nullptr;
}

// A finished worker still counts as present until WorkerEnded or StopWorker releases it, so a
// second start is refused until then. The result fields are reset before the thread starts, since
// the worker writes them from then on.
bool CWorkerPanel::StartWorker() {
    const CLiveWindowHost* source = WindowSource();
    if (!source || m_Worker) return false;
    m_Done = false;
    m_ExitCode = 0;
    m_Message.clear();
    // The job starts here, before its Cancel can be pressed: a request left
    // from before ends, one from now on reaches the job (the worker may run
    // it only later). The window's message handling holds the hardware lock.
    if (ILiveHardware* hardware = source->liveHardware()) hardware->CancelRequest().ArmCancelRequest();
    auto worker = std::make_unique<pfbase::Thread>();
    // The thread gets the source, not the hardware pointer: the object may be replaced before the
    // thread runs, so it is asked for again under the lock.
    const bool started = worker->start([this, source] {
        SourceModuleState moduleState;
        int code = 0;
        {
            // Held for the whole operation: a camera removal waits for it
            // before the hardware object goes.
            SharedHardwareLock lock(source->hardwareLock());
            // Without hardware the code stays 0 and the message empty, which the poll treats as a
            // failed job.
            if (ILiveHardware* hardware = source->liveHardware()) code = RunJob(hardware, &m_Message);
        }
        // The code must be stored before m_Done is set. WorkerEnded reads it as soon as it sees
        // the flag, and in the other order a successful job could be read as 0.
        m_ExitCode = code;
        m_Done = true;
    });
    // m_Worker is still null here, so the user can try Start again.
    if (!started) return false;
    m_Worker = std::move(worker);
    // A job that ends before the first tick is not missed: m_Done stays set until the poll looks
    // at it.
    SetTimer(handle(), kPollTimer, kPollMs);
    m_Running = true;
    return true;
}

// Never waits for a running job, so the window stays responsive. With no worker at all it returns
// true with code 0. The join comes only after m_Done, when the thread has nothing left but to
// return.
bool CWorkerPanel::WorkerEnded(int* exitCode) {
    *exitCode = 0;
    if (!m_Worker) return true;
    if (!m_Done) return false;
    // The code is read; the thread object goes with its thread.
    m_Worker->join(UINT32_MAX);
    m_Worker.reset();
    *exitCode = m_ExitCode;
    return true;
}

void CWorkerPanel::RequestCancel() {
    const CLiveWindowHost* source = WindowSource();
    if (!source) return;
    // The worker holds this lock in shared mode for its whole run. Only because this one is shared
    // too can the request reach the job while it is running.
    SharedHardwareLock lock(source->hardwareLock());
    if (ILiveHardware* hardware = source->liveHardware()) hardware->CancelRequest().m_bAbort = true;
}

// Blocks the window's thread until the operation has noticed the request and returned. No outcome
// is shown, unlike an end seen by the poll.
void CWorkerPanel::StopWorker() {
    if (!m_Worker) return;
    RequestCancel();
    // A join that reports failure is repeated, so the thread object is not released while its
    // thread still uses the panel.
    while (!m_Worker->join(UINT32_MAX)) {
    }
    m_Worker.reset();
    m_Running = false;
}

// Clearing m_Running also changes what Cancel does: from here on it closes the panel instead of
// asking the job to stop.
void CWorkerPanel::StopTimer() {
    if (handle()) KillTimer(handle(), kPollTimer);
    m_Running = false;
}

intptr_t CWorkerPanel::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == kPollTimer) {
            OnPoll();
            return 0;
        }
        // Other timer ids end here as well and do not reach the base class.
        return 0;
    case WM_DESTROY:
        // The window goes with the host's panel or the host itself: the
        // worker ends first.
        StopWorker();
        break;
    default: break;
    }
    return CSidePanel::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------ black reference

CBlackReferenceDlg::CBlackReferenceDlg(const CSidePanelHost* host) : CWorkerPanel(host, live::kPanelBlackReference) {}

bool CBlackReferenceDlg::OnCommand(uintptr_t wParam, intptr_t lParam) {
    if (Clicked(wParam, live::kIdMainButton)) {
        Start();
        return true;
    }
    if (Clicked(wParam, live::kIdCancelButton)) {
        // While the job runs, Cancel only asks it to stop. The panel stays open until OnPoll sees
        // the worker's end and shows the outcome.
        if (IsRunning()) RequestCancel();
        else if (Host()) Host()->closePanel();
        return true;
    }
    return CWorkerPanel::OnCommand(wParam, lParam);
}

void CBlackReferenceDlg::Start() {
    SetCapture(handle());
    // Live mode goes off before the worker exists, so the switch does not fall into the middle of
    // the job.
    if (ILiveHardware* hardware = Hardware()) hardware->SetLiveMode(false);
    if (!StartWorker()) {
        // No poll will end it: the mouse is free again at once.
        ReleaseCapture();
        return;
    }
    EnableWindow(GetDlgItem(live::kIdMainButton), false);
    HWND bar = GetDlgItem(live::kIdProgressBar);
    // With one step per poll, a full pass takes 328 x 250 ms, about 82 seconds.
    SendMessage(bar, PBM_SETRANGE32, 0, 328);
    SendMessage(bar, PBM_SETPOS, 0, 0);
    SendMessage(bar, PBM_SETSTEP, 1, 0);
    ShowWindow(bar, SW_SHOW);
}

// The hardware reports 0 for success, the worker's exit code uses 1 for it. A result of 0 thus
// becomes 1, and a result of 5 becomes 0 with its error text in the message.
int CBlackReferenceDlg::RunJob(ILiveHardware* hardware, std::string* message) {
    const int result = hardware->TakeBlackReference();
    if (result != 0) *message = hardware->GetApiErrorText("CHardware::TakeBlackReference", result);
    return result == 0 ? 1 : 0;
}

void CBlackReferenceDlg::OnPoll() {
    // The bar starts over past its end: it moves however long the job takes.
    SendMessage(GetDlgItem(live::kIdProgressBar), PBM_STEPIT, 0, 0);
    // Another window may have taken the capture since the last tick, so each poll takes it again
    // until the job has ended.
    SetCapture(handle());
    int code = 0;
    if (!WorkerEnded(&code)) return;
    StopTimer();
    ShowWindow(GetDlgItem(live::kIdProgressBar), SW_HIDE);
    ReleaseCapture();
    // After a success the panel stays open with Cancel as its only button, under a new caption. It
    // closes the panel now, because StopTimer has cleared m_Running.
    if (code == 1) {
        ShowWindow(GetDlgItem(live::kIdMainButton), SW_HIDE);
        SetDlgItemText(handle(), live::kIdCancelButton, live::LiveText(139));
        SetDlgItemText(handle(), live::kIdExplanation, live::LiveText(140));
        return;
    }
    // The message panel replaces this one, which is gone afterwards: nothing
    // of it may be passed by reference.
    const std::string message = m_Message;
    if (const CSidePanelHost* host = Host())
        host->showMessagePanel(live::LiveText(2428), message, int(live::kPanelBlackReference));
}

// ------------------------------------------------------------ white reference

const uint32_t CWhiteReferenceDlg::kSaved[8] = {ICAP_AUTO_SHADOW, ICAP_AUTO_HIGHLIGHT, ICAP_AUTO_GAMMA,
                                                ICAP_HIGHLIGHT,   ICAP_SHADOW,         ICAP_LIVE_MODE,
                                                ICAP_GAMMA,       ICAP_SHOW_UO_EXPOSURE};

CWhiteReferenceDlg::CWhiteReferenceDlg(const CSidePanelHost* host) : CSidePanel(host, live::kPanelWhiteReference) {
    if (const CLiveWindowHost* source = WindowSource()) {
        // The marking's earlier state is read here, before it is switched on. OnInitDialog runs
        // later and therefore saves the value already changed.
        m_MarkingWasOn = source->twain->GetCapValue(ICAP_SHOW_UO_EXPOSURE, 0, CAPITEM_CURRENT) != 0;
        source->twain->SetCapValue(ICAP_SHOW_UO_EXPOSURE, 1, CAPITEM_CURRENT, false);
    }
}

// Has the last word on the marking. If it was off at first, the constructor sets 1, OnInitDialog
// saves that 1 and Restore writes it back; only this call returns it to 0.
CWhiteReferenceDlg::~CWhiteReferenceDlg() {
    if (const CLiveWindowHost* source = WindowSource())
        source->twain->SetCapValue(ICAP_SHOW_UO_EXPOSURE, m_MarkingWasOn ? 1 : 0, CAPITEM_CURRENT, false);
}

bool CWhiteReferenceDlg::OnInitDialog() {
    CSidePanel::OnInitDialog();
    const CLiveWindowHost* source = WindowSource();
    if (!source) return true;
    // m_Saved[i] belongs to kSaved[i]. All eight must be read before the loop below overwrites
    // them.
    for (int i = 0; i < 8; ++i) m_Saved[i] = source->twain->GetCapValue(kSaved[i], 0, CAPITEM_CURRENT);
    // Set only after the reads, so Restore cannot write the initial zeros to the camera's
    // settings.
    m_SavedValid = true;
    const std::pair<uint32_t, double> fixed[] = {
        {ICAP_AUTO_SHADOW, 0}, {ICAP_AUTO_HIGHLIGHT, 0}, {ICAP_AUTO_GAMMA, 0}, {ICAP_HIGHLIGHT, 255},
        {ICAP_SHADOW, 0},      {ICAP_LIVE_MODE, 1},      {ICAP_GAMMA, 1.0},    {ICAP_SHOW_UO_EXPOSURE, 1},
    };
    for (const auto& value : fixed) source->twain->SetCapValue(value.first, value.second, CAPITEM_CURRENT, false);
    // No shading correction while the white scene is measured.
    source->twain->SetCapString(ICAP_SHADING_REFERENCE, live::LiveText(1402), CAPITEM_CURRENT, false);
    return true;
}

void CWhiteReferenceDlg::Restore() {
    const CLiveWindowHost* source = WindowSource();
    if (!source || !m_SavedValid) return;
    // Cleared before the values are written, so they are put back at most once for each set-up.
    m_SavedValid = false;
    // Looks a value up by its id, because the order of writing below differs from that of kSaved.
    // Highlight, shadow and gamma go back before their automatic modes, and live mode comes last.
    // The 0.0 is not reached for the eight ids used.
    auto saved = [this](uint32_t id) {
        for (int i = 0; i < 8; ++i)
            if (kSaved[i] == id) return m_Saved[i];
        return 0.0;
    };
    for (uint32_t id : {ICAP_HIGHLIGHT, ICAP_SHADOW, ICAP_GAMMA, ICAP_SHOW_UO_EXPOSURE, ICAP_AUTO_SHADOW,
                        ICAP_AUTO_HIGHLIGHT, ICAP_AUTO_GAMMA, ICAP_LIVE_MODE})
        source->twain->SetCapValue(id, saved(id), CAPITEM_CURRENT, false);
}

intptr_t CWhiteReferenceDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_DESTROY) {
        // The base class handles the message first and its result is kept. Restore then still
        // needs WindowSource() to answer. Every way of closing the window passes here, so Cancel
        // and Proceed need no restoring of their own.
        const intptr_t result = CSidePanel::WindowProc(message, wParam, lParam);
        Restore();
        return result;
    }
    return CSidePanel::WindowProc(message, wParam, lParam);
}

bool CWhiteReferenceDlg::OnCommand(uintptr_t wParam, intptr_t lParam) {
    if (Clicked(wParam, live::kIdProceed)) {
        Proceed();
        return true;
    }
    if (Clicked(wParam, live::kIdCancelButton)) {
        if (Host()) Host()->closePanel();
        return true;
    }
    return CSidePanel::OnCommand(wParam, lParam);
}

// Runs on the window's thread and returns only when the reference is taken or has failed, hence
// the wait cursor. Without hardware, taken stays false and the failure panel appears with an empty
// message.
void CWhiteReferenceDlg::Proceed() {
    const CSidePanelHost* host = Host();
    const CLiveWindowHost* source = WindowSource();
    if (!source) return;
    bool taken = false;
    std::string message, suffix;
    {
        const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        // The lock covers just this block. The texts are kept in locals, so nothing of the
        // hardware object is needed when the next panel opens.
        SharedHardwareLock lock(source->hardwareLock());
        if (ILiveHardware* hardware = source->liveHardware()) {
            taken = hardware->GetWhiteReference();
            suffix = hardware->GetCameraFileTag() + " Srf";
            // GetWhiteReference tells only success or failure, so the error number is read
            // separately from CAP_PROGRESS_INFO, still under the lock.
            if (!taken)
                message =
                    hardware->GetApiErrorText("CHardware::GetWhiteReference",
                                              int(source->twain->GetCapValue(CAP_PROGRESS_INFO, 8, CAPITEM_CURRENT)));
        }
        SetCursor(previous);
    }
    // Either panel replaces this one, which is gone afterwards.
    if (taken) host->showSaveDeletePanel(ICAP_SHADING_REFERENCE, suffix, live::LiveText(136), std::string());
    else host->showMessagePanel(live::LiveText(2429), message, int(live::kPanelWhiteReference));
}

// ------------------------------------------------------------ scanner calibration

CPiezoCalibrationDlg::CPiezoCalibrationDlg(const CSidePanelHost* host)
    : CWorkerPanel(host, live::kPanelPiezoCalibration) {}

void CPiezoCalibrationDlg::StretchLines() {
    // Both lines run to the panel's right edge, without the usual margin.
    StretchLine(live::kIdTitleLine, 0);
    StretchLine(live::kIdSecondLine, 0);
}

bool CPiezoCalibrationDlg::OnCommand(uintptr_t wParam, intptr_t lParam) {
    if (Clicked(wParam, live::kIdMainButton)) {
        Start();
        return true;
    }
    if (Clicked(wParam, live::kIdCancelButton)) {
        // The bar disappears at once as an answer to the click, but the timer goes on: steps and
        // results are updated until the worker has really ended.
        if (IsRunning()) {
            ShowWindow(GetDlgItem(live::kIdProgressBar), SW_HIDE);
            RequestCancel();
        } else if (Host()) {
            Host()->closePanel();
        }
        return true;
    }
    return CWorkerPanel::OnCommand(wParam, lParam);
}

void CPiezoCalibrationDlg::ShowMarkers(bool show) {
    for (int32_t id : live::kPiezoMarkers) ShowWindow(GetDlgItem(id), show ? SW_SHOW : SW_HIDE);
}

void CPiezoCalibrationDlg::Start() {
    // The display is stopped first, then the camera's live mode, and only then does the worker
    // start.
    if (Host()) Host()->setLiveDisplay(1, false);
    if (ILiveHardware* hardware = Hardware()) hardware->SetLiveMode(false);
    if (!StartWorker()) return;
    // The first poll comes 250 ms later, so the first step is marked here at once.
    ShowWindow(GetDlgItem(live::kPiezoMarkers[0]), SW_SHOW);
    EnableWindow(GetDlgItem(live::kIdMainButton), false);
    HWND bar = GetDlgItem(live::kIdProgressBar);
    SendMessage(bar, PBM_SETRANGE32, 0, 10);
    SendMessage(bar, PBM_SETPOS, 0, 0);
    SendMessage(bar, PBM_SETSTEP, 1, 0);
    ShowWindow(bar, SW_SHOW);
}

int CPiezoCalibrationDlg::RunJob(ILiveHardware* hardware, std::string* message) {
    // The calibration fills the message itself; only its yes or no is turned into the exit code.
    return hardware->CalibrateScanner(message) ? 1 : 0;
}

void CPiezoCalibrationDlg::OnPoll() {
    int status = 0;
    if (const CLiveWindowHost* source = WindowSource()) {
        // Shared, like the worker's lock, so the steps can be read while the calibration is
        // running.
        SharedHardwareLock lock(source->hardwareLock());
        if (ILiveHardware* hardware = source->liveHardware())
            for (int step = 0; step < 4; ++step) {
                std::string text;
                bool current = false;
                // All four calls write the same status, so the bar shows the one left by step 3.
                // Without hardware it stays 0.
                hardware->GetScannerCalibrationStep(step, &text, &current, &status);
                ShowWindow(GetDlgItem(live::kPiezoMarkers[step]), current ? SW_SHOW : SW_HIDE);
                SetDlgItemText(handle(), live::kPiezoResults[step], text);
            }
    }
    // The range is 0 to 10: status 0 gives position 1, so the bar is never quite empty, and status
    // 9 fills it.
    SendMessage(GetDlgItem(live::kIdProgressBar), PBM_SETPOS, uintptr_t(status + 1), 0);
    int code = 0;
    // The end is checked after the steps have been read, so the last poll still brings the final
    // results onto the panel.
    if (!WorkerEnded(&code)) return;
    StopTimer();
    ShowWindow(GetDlgItem(live::kIdProgressBar), SW_HIDE);
    // The steps read just above may have left a marker showing, so all four are hidden once the
    // job is over.
    ShowMarkers(false);
    if (code == 1) {
        EnableWindow(GetDlgItem(live::kIdMainButton), false);
        SetDlgItemText(handle(), live::kIdCancelButton, live::LiveText(139));
        SetDlgItemText(handle(), live::kIdExplanation, live::LiveText(142));
        return;
    }
    const std::string message = m_Message;
    if (const CSidePanelHost* host = Host())
        host->showMessagePanel(live::LiveText(2430), message, int(live::kPanelPiezoCalibration));
}
