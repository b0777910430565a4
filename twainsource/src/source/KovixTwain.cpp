#include "source/KovixTwain.h"

#include "hardware/parts/CameraApi.h"
#include "hardware/Hardware.h"
#include "model/ModuleState.h"
#include "live/SetupDlg3.h"
#include "model/SourceText.h"

#include "common/Dib.h"
#include "common/KbException.h"
#include "common/Registry.h"

#include "classlib/App.h"
#include "twain/Constants.h"
#include "ui/Loop.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include "base/Clock.h"
#include "base/DataFolders.h"
#include "base/DebugOutput.h"
#include "base/Delay.h"
#include "base/Path.h"
#include "base/Text.h"
#include "base/Thread.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

namespace {

constexpr TW_UINT32 kNoId = 0xFFFFFFFF;
constexpr char kModuleName[] = "VemorVXC410.ds";
constexpr char kModelName[] = "VXC410";
constexpr char kDirectSaveKey[] = "Software\\Bexora\\VemorVXC410";
constexpr char kDirectSaveFile[] = "NewImage.bmp";
// The watch thread's period and the pause after a removal.
constexpr uint32_t kWatchPeriodMs = 500;
constexpr uint32_t kAfterRemovalMs = 1000;

// Process-wide flags of the camera API's events, set on its threads and
// cleared by the watch thread.
std::atomic<bool> g_cameraArrived{false};
std::atomic<bool> g_cameraRemoved{false};

void LogLine(int32_t bit, const std::string& text, int line) { KbModuleLog().write(bit, text, "KovixTwain", line); }

void CopyText(TW_STR32& field, const char* text) { pfbase::CopyUtf8ToField(field, sizeof field, text); }

const char kModuleAnchor = 0;

// What the other threads hand the window's own thread, as thread messages
// its loop takes: a capability's value to show (wParam its id), the end of
// a transfer, the display gone.
constexpr uint32_t kShowCapabilityMessage = pfui::WM_APP + 0x310;
constexpr uint32_t kTransferEndedMessage = pfui::WM_APP + 0x311;
constexpr uint32_t kDisplayLostMessage = pfui::WM_APP + 0x312;

} // namespace

const void* SourceModuleAnchor() { return &kModuleAnchor; }

CKovixTwain::CKovixTwain()
    : CTWAINSource(OperationsOf(this)), m_Caps(*this, CapsPort()), m_Triplets(*this, TripletsPort()) {
    WireLiveWindowHost();
}

DeviceOperations CKovixTwain::OperationsOf(CKovixTwain* self) {
    // Called only once the triplets run, when the whole object is built.
    DeviceOperations device;
    device.identify = [self](TW_IDENTITY* identity) { return self->GetIdentity(identity); };
    device.openDevice = [self](TW_IDENTITY* identity) { return self->OpenDS(identity); };
    device.closeDevice = [self] { return self->CloseDS(); };
    device.enableDevice = [self](TW_USERINTERFACE* ui) { return self->EnableDS(ui); };
    device.disableDevice = [self](TW_USERINTERFACE* ui) { return self->DisableDS(ui); };
    device.findCapability = [self](uint32_t id) { return self->LookUpCap(id); };
    device.capabilityChanged = [self](CTWAINCap* cap) { self->ReactToCapChange(cap); };
    return device;
}

CKovixCaps::Port CKovixTwain::CapsPort() {
    CKovixCaps::Port port;
    port.hardware = [this] { return m_pHardware; };
    port.applyConfiguration = [this](const std::string& name) { LoadConfiguration(name, false); };
    // On the window's own thread only: the watch thread changes values
    // holding the hardware lock the window's handlers wait for, and catches
    // the window up by a posted message instead.
    port.showInLiveWindow = [this](CTWAINCap* cap) {
        if (std::this_thread::get_id() == m_MainDlgThread && m_pMainDlg) m_pMainDlg->OnChangeCapability(cap);
        else if (const uint64_t window = m_WindowThreadId)
            pfui::PostThreadMessage(window, kShowCapabilityMessage, cap->GetId(), 0);
    };
    return port;
}

CCustomTriplets::Port CKovixTwain::TripletsPort() {
    CCustomTriplets::Port port;
    port.hardware = [this] { return m_pHardware; };
    // The window of another thread is not the caller's to change.
    port.liveWindow = [this] { return WindowOnAnotherThread() ? nullptr : m_pMainDlg; };
    port.cameraArrivalPending = [] { return ArrivalPending(); };
    port.refillShadingList = [this] { UpdateShadingList(); };
    port.failWith = [this](TW_UINT16 code) { m_ConditionCode = code; };
    return port;
}

void CKovixTwain::CreateCapabilities() { m_Caps.Make(); }

CTWAINCap* CKovixTwain::LookUpCap(uint32_t id) { return m_Caps.Locate(id); }

void CKovixTwain::ReactToCapChange(CTWAINCap* cap) { m_Caps.React(cap); }

void CKovixTwain::GetValueText(CTWAINCap* cap, CCapItem* item, std::string* text, int) {
    m_Caps.DescribeValue(cap, item, text);
}

TW_UINT16 CKovixTwain::PreDispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return m_Triplets.Serve(dg, dat, msg, data);
}

int CKovixTwain::CallProgressInfo(int32_t value) { return m_Triplets.TellProgress(value); }

int CKovixTwain::CallProgressSteps(int32_t a, int32_t b, int32_t c) { return m_Triplets.TellProgressSteps(a, b, c); }

CKovixTwain::~CKovixTwain() {
    try {
        EndWindowThread();
        StopWatchThread();
    } catch (...) {
    }
    DeleteHardware();
    // Only a library this source bound: tests make sources beside a camera
    // API of their own.
    if (m_CameraApiMode != -1 || m_StartedCamera) camapi::UnloadCameraApiLibrary();
}

bool CKovixTwain::CheckConnection(const TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                  TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
        if (m_Connected || m_SourceIdentity.Id != kNoId) {
            m_ConditionCode = TWCC_MAXCONNECTIONS;
            return false;
        }
        // Without the caller's identity or the record the manager gave the
        // source its Id in, there is nobody to connect.
        if (!origin || !data) {
            m_ConditionCode = TWCC_BADVALUE;
            return false;
        }
        m_AppIdentity = *origin;
        std::memcpy(&m_SourceIdentity.Id, data, sizeof m_SourceIdentity.Id);
        m_Connected = true;
        m_ConditionCode = TWCC_SUCCESS;
        return true;
    }
    // The source manager's entry points come from the application's side
    // before anyone connected: the engine takes them in state 3 only.
    if (dg == DG_CONTROL && dat == DAT_ENTRYPOINT && msg == MSG_SET && !m_Connected) return true;
    if (origin && origin->Id != m_AppIdentity.Id && !(dat == DAT_IDENTITY && msg == MSG_GET)) {
        m_ConditionCode = TWCC_BADDEST;
        return false;
    }
    return true;
}

TW_UINT16 CKovixTwain::GetIdentity(TW_IDENTITY* identity) {
    // The Id is the source manager's.
    identity->Version.MajorNum = 7;
    identity->Version.MinorNum = 7;
    identity->Version.Language = TWLG_ENGLISH;
    identity->Version.Country = TWCY_SWITZERLAND;
    CopyText(identity->Version.Info, "7.7");
    identity->ProtocolMajor = 1;
    identity->ProtocolMinor = 9;
    // A TWAIN 2 source: on 64-bit Linux the source manager drops one that
    // names no DG_CONTROL, and sends DAT_ENTRYPOINT to a DF_DS2 one.
    identity->SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
    CopyText(identity->Manufacturer, "Bexora Doradodezurodezu AG");
    CopyText(identity->ProductFamily, "Vemor VXC Cameras");
    CopyText(identity->ProductName, "Vemor VXC410");
    return TWRC_SUCCESS;
}

// ---------------------------------------------------------------- lifecycle

TW_UINT16 CKovixTwain::Dispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    SharedHardwareLock lock(m_HardwareLock);
    // The triplets that write capabilities keep the hardware object; an
    // exposure report meanwhile waits for their end (CHardware::ReadExposure).
    struct HostChange {
        CHardware* hw;
        explicit HostChange(CHardware* h) : hw(h) {
            if (hw) hw->BeginHostChange();
        }
        ~HostChange() {
            if (hw) hw->EndHostChange();
        }
    } change(dat == DAT_CAPABILITY || dat == DAT_IMAGELAYOUT || dat == DAT_CUSTOMDSDATA ? m_pHardware : nullptr);
    const TW_UINT16 rc = DispatchTriplet2(dg, dat, msg, data);
    // The triplet's notifications have all unwound: what their reactions
    // retired can go.
    if (m_pHardware) m_pHardware->ReleaseRetiredCaps();
    return rc;
}

TW_UINT16 CKovixTwain::OpenDS(TW_IDENTITY*) {
    SetSourceClosing(false);
    CreateCapabilities();
    LoadConfiguration(kModelName, false);
    // Also without a camera: the capabilities and the user interface tell
    // of the missing camera.
    if (!m_pHardware) StartCamera();
    return TWRC_SUCCESS;
}

void CKovixTwain::StartCamera() {
    m_StartedCamera = true;
    m_Run = true;
    m_WatchStop.reset();
    m_WatchThread = std::make_unique<pfbase::WorkerThread>();
    m_WatchThread->start([this] {
        SourceModuleState moduleState;
        return CameraWatchThread();
    });
    m_CameraApiMode = camapi::ChooseCameraApiLibrary(m_AnchorModule.c_str());
    if (m_CameraApiMode == 0) {
        if (m_InitFlags & 2) m_InitFlags |= 0x80000000u;
        camapi::ucxInit2(&CKovixTwain::CameraEventProc, reinterpret_cast<uintptr_t>(this), m_InitFlags,
                         &m_InitResult);
    } else if (m_CameraApiMode == 1) {
        if (camapi::ucxInit(&CKovixTwain::CameraEventProc, reinterpret_cast<uintptr_t>(this)) == 0)
            m_InitResult |= 1;
    }
    DeleteHardware();
    m_pHardware = NewHardware();
    if (m_pHardware->Initialize()) SetHardwareInitialised(true);
    else DeleteHardware();
}

CHardware* CKovixTwain::NewHardware() {
    auto* hardware = new CHardware(this);
    ConnectHardware(hardware);
    return hardware;
}

void CKovixTwain::ConnectHardware(CHardware* hardware) {
    CHardware::SourceHooks& hooks = hardware->Hooks();
    hooks.refillLists = [this] {
        UpdateWhiteBalanceList();
        UpdateShadingList();
        UpdateConfigurationList();
    };
    hooks.refillShadingList = [this] { UpdateShadingList(); };
    // The camera index this source remembers is the one a (re)initialisation
    // opens when several cameras are found.
    hardware->RememberCamera(m_DeviceIndex);
    hooks.rememberIndexes = [this, hardware](int device, int capture, int live) {
        m_DeviceIndex = device;
        hardware->RememberCamera(device);
        m_CaptFormatIndex = capture;
        m_LiveFormatIndex = live;
    };
    hooks.rememberedIndexes = [this](int* capture, int* live) {
        if (m_CaptFormatIndex < 0 || m_LiveFormatIndex < 0) return false;
        *capture = m_CaptFormatIndex;
        *live = m_LiveFormatIndex;
        return true;
    };
    hooks.saveLastUsedConfiguration = [this] { SaveConfiguration("", false, false); };
    hooks.loadColorCalibration = [this](const std::string& name) { LoadColorCalibration(name); };
    hooks.reapplyConfiguration = [this] {
        if (CTWAINCap* configuration = GetCap(CAP_CONFIGURATION)) OnCapChanged(configuration);
    };
    hooks.progressInfo = [this](int32_t value) { return CallProgressInfo(value); };
}

void CKovixTwain::CameraEventProc(int32_t code, uintptr_t, uint32_t, uint32_t) {
    SourceModuleState moduleState;
    // Only flags: the watch thread reacts under the hardware lock, live
    // acquisition included.
    if (code == 2) g_cameraArrived = true;
    else if (code == 3) g_cameraRemoved = true;
}

bool CKovixTwain::ArrivalPending() { return g_cameraArrived; }

void CKovixTwain::WireLiveWindowHost() {
    CLiveWindowHost& host = m_LiveWindowHost;
    host.twain = this;
    host.liveHardware = [this]() -> ILiveHardware* { return m_pHardware; };
    host.hardwareLock = [this]() -> std::shared_timed_mutex& { return m_HardwareLock; };
    host.cameraArrivalPending = [] { return ArrivalPending(); };
    host.updateConfigurationList = [this] { UpdateConfigurationList(); };
    host.updateWhiteBalanceList = [this] { UpdateWhiteBalanceList(); };
    host.lastUsedName = [this] { return GetLastUsedName(); };
    host.saveConfiguration = [this](const std::string& name, bool doNotRecord, bool common) {
        return SaveConfiguration(name, doNotRecord, common);
    };
    host.saveColorCalibration = [this](const std::string& name) { return SaveColorCalibration(name); };
    host.sendTransferReady = [this](bool onThread) { return SendTransferReady(onThread); };
    host.queueEmpty = [this] { return IsQueueEmpty(); };
    host.setDirectSave = [this](bool directSave) { SetDirectSave(directSave); };
    host.markAcquisitionFinished = [this] { MarkAcquisitionFinished(); };
    host.startupDelay = [this] { return GetStartupDelay(); };
}

bool CKovixTwain::WatchThreadRunning() const {
    uint32_t code = 0;
    return m_WatchThread && m_WatchThread->exitCode(&code) && code == pfbase::kStillActive;
}

uint32_t CKovixTwain::CameraWatchThread() {
    // The hardware lock, taken for a reaction; given up when the source
    // closes meanwhile (the closing triplet holds the lock shared).
    auto lockWhileRunning = [this](std::unique_lock<std::shared_timed_mutex>& lock) {
        while (m_Run) {
            if (lock.try_lock()) return true;
            pfbase::Sleep(5);
        }
        return false;
    };
    // Its pauses end when the source stops the thread, so a close does not
    // sit out a round or a camera's settle time.
    while (m_Run) {
        if (pfbase::DelayUnlessSet(kWatchPeriodMs, m_WatchStop) || !m_Run) break;
        // A removal is handled before an arrival: a camera unplugged and
        // plugged in again between two rounds ends up rebuilt.
        if (g_cameraRemoved) {
            {
                // A capture waiting for its image would wait out its whole
                // time limit for a camera that is gone, holding the hardware
                // lock: it is woken as aborted and ends now, as a failed
                // acquisition, whose own clean-up aborts the camera API's
                // side (once: the camera API takes no two aborts at a time).
                SharedHardwareLock user(m_HardwareLock, std::try_to_lock);
                if (user.owns_lock() && m_pHardware) m_pHardware->WakeCaptureAsAborted();
            }
            {
                std::unique_lock<std::shared_timed_mutex> lock(m_HardwareLock, std::defer_lock);
                if (!lockWhileRunning(lock)) break;
                if (m_pHardware) {
                    SetCapValue(CAP_LIVE_THREAD_ACTIVE, 0, CAPITEM_CURRENT, false);
                    m_pHardware->SetLiveMode(false);
                }
                if (CTWAINCap* info = GetCap(CAP_VERSION_INFO)) {
                    info->RemoveAllItems();
                    info->SetString(GetSourceVersionText(),
                                    CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true, nullptr,
                                    false);
                    info->SetString(m_pHardware ? GetCameraLibVersionText() : std::string(),
                                    CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
                    info->SetString("", CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, false);
                }
            }
            if (pfbase::DelayUnlessSet(kAfterRemovalMs, m_WatchStop)) break;
            std::unique_lock<std::shared_timed_mutex> lock(m_HardwareLock, std::defer_lock);
            if (!lockWhileRunning(lock)) break;
            OnCameraRemoved();
        }
        if (g_cameraArrived) {
            CRegistry registry;
            registry.SetKeyName(kTwainSourceSettingsKey);
            m_StartupDelay = static_cast<uint32_t>(registry.GetInt("Camera params", "Startup delay", 3000));
            if (pfbase::DelayUnlessSet(m_StartupDelay, m_WatchStop)) break;
            std::unique_lock<std::shared_timed_mutex> lock(m_HardwareLock, std::defer_lock);
            if (!lockWhileRunning(lock)) break;
            OnCameraArrived();
        }
    }
    return 0;
}

void CKovixTwain::OnCameraArrived() {
    // A hardware object still standing has its camera: the removal of its
    // camera deletes it first. What arrived is another camera, and the
    // open one stays as it is, live run and all.
    if (m_pHardware) {
        g_cameraArrived = false;
        return;
    }
    // The new object starts without a live run, and the capability says so
    // before anyone reads it.
    SetCapValue(CAP_LIVE_THREAD_ACTIVE, 0, CAPITEM_CURRENT, false);
    m_pHardware = NewHardware();
    if (!m_pHardware->ChangeCamera(0, 0)) {
        DeleteHardware();
        SetCapValue(CAP_ERROR_INFO, 6, CAPITEM_CURRENT, false);
        pfbase::OutputDebugString(SourceText(2075, "Camera reconnected\n\nbut failed!"));
        // The window shows the box on its own thread.
        if (pfbase::WindowHandle window = m_MainDlgWindow)
            pfui::PostMessage(window, CSetupDlg3::kCameraChangedMessage, CSetupDlg3::kCameraFailed, 0);
    } else {
        // The initialisation loaded the current configuration again.
        SetCapValue(CAP_PROGRESS_INFO, 0, CAPITEM_CURRENT, false);
        if (pfbase::WindowHandle window = m_MainDlgWindow)
            pfui::PostMessage(window, CSetupDlg3::kCameraChangedMessage, CSetupDlg3::kCameraBack, 0);
    }
    g_cameraArrived = false;
}

void CKovixTwain::OnCameraRemoved() {
    if (m_pHardware) m_pHardware->EndLiveRestarts();
    SaveConfiguration("", false, false);
    DeleteHardware();
    if (CTWAINCap* device = GetCap(CAP_DEVICE)) {
        std::string current;
        if (device->GetString(&current, CAPITEM_CURRENT, nullptr))
            device->SetString(current, CAPITEM_REMOVE, false, nullptr, false);
    }
    if (pfbase::WindowHandle window = m_MainDlgWindow)
        pfui::PostMessage(window, CSetupDlg3::kCameraChangedMessage, CSetupDlg3::kCameraRemoved, 0);
    g_cameraRemoved = false;
}

void CKovixTwain::StopWatchThread() {
    if (!m_WatchThread) return;
    m_Run = false;
    m_WatchStop.set();
    m_WatchThread->join(pfbase::kInfinite);
    m_WatchThread.reset();
}

int CKovixTwain::DeleteHardware() {
    delete m_pHardware;
    m_pHardware = nullptr;
    return 0;
}

TW_UINT16 CKovixTwain::CloseDS() {
    // As the disable: not from inside an acquisition's message pump.
    if (m_AcquisitionRunning) {
        m_ConditionCode = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    // The window goes before the hardware object it reaches.
    EndWindowThread();
    DestroyMainDlg();
    m_UIWindow = nullptr;
    SetSourceClosing(true);
    // The watch thread ends before the hardware object goes: it never meets
    // a deleted one.
    StopWatchThread();
    if (m_pHardware) {
        SaveConfiguration("", false, false);
        DeleteHardware();
    }
    if (HardwareInitialised()) SaveConfiguration(kModelName, false, false);
    camapi::ucxExit();
    return TWRC_SUCCESS;
}

TW_UINT16 CKovixTwain::EnableDS(TW_USERINTERFACE* userInterface) {
    if (g_cameraArrived) {
        m_ConditionCode = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    // The dialog is always modeless.
    userInterface->ModalUI = TW_FALSE;
    if (userInterface->ShowUI) {
        // A TWAIN 2 application that hands no parent (a Linux one, which
        // waits for the manager's callback and runs no loop) gets the
        // window on a thread of the source's own. Any other runs its loop
        // and sends the events (DAT_EVENT): the window is made on its
        // thread.
        const auto parent = static_cast<pfbase::WindowHandle>(userInterface->hParent);
        const bool ownThread = !parent && (m_AppIdentity.SupportedGroups & DF_APP2) != 0;
        const bool created = ownThread ? StartWindowThread() : CreateMainDlg(parent);
        if (!created) {
            AfxMessageBox(
                SourceText(2402, "Creation of user interface failed!\n(Probably not enough free memory available.)"),
                pfbase::kMbOk | pfbase::kMbTopmost);
            m_ConditionCode = TWCC_OPERATIONERROR;
            return TWRC_FAILURE;
        }
        return TWRC_SUCCESS;
    }
    return SendTransferReady(false);
}

bool CKovixTwain::CreateMainDlg(pfbase::WindowHandle parent) {
    DestroyMainDlg();
    std::unique_ptr<CSetupDlg3> dialog;
    try {
        dialog = std::make_unique<CSetupDlg3>(&m_LiveWindowHost, parent);
        if (!dialog->Create(parent)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_pMainDlg = dialog.release();
    m_UIWindow = m_pMainDlg->handle();
    m_MainDlgWindow = m_pMainDlg->handle();
    m_MainDlgThread = std::this_thread::get_id();
    // The window starts consistent with every value in force (the watch
    // thread replaces the hardware object only under the lock held here).
    SharedHardwareLock lock(m_HardwareLock);
    const CTWAINCapArray* caps = m_pHardware ? &m_pHardware->Caps() : m_Caps.Owned();
    if (caps)
        for (int i = 0; i < caps->GetSize() && m_pMainDlg; ++i)
            if (CTWAINCap* cap = caps->GetAt(i)) m_pMainDlg->OnChangeCapability(cap);
    return true;
}

void CKovixTwain::DestroyMainDlg() {
    if (!m_pMainDlg) return;
    CSetupDlg3* dialog = m_pMainDlg;
    m_pMainDlg = nullptr;
    m_MainDlgWindow = nullptr;
    // Its destruction reaches the hardware object: not while the watch
    // thread replaces it.
    SharedHardwareLock lock(m_HardwareLock);
    pfui::ShowWindow(dialog->handle(), pfui::SW_HIDE);
    dialog->DestroyWindow();
    delete dialog;
}

TW_UINT16 CKovixTwain::DisableDS(TW_USERINTERFACE*) {
    if (m_WindowThread.joinable()) {
        // The window's thread ends it, in whatever state it is; nothing of
        // it runs on once this returns (but for a disable from that thread
        // itself, which ends once the handler that called out returns).
        m_UIWindow = nullptr;
        EndWindowThread();
        if (GetCapValue(CAP_ZOOM_FOCUS, 0, CAPITEM_CURRENT) != 0)
            SetCapValue(CAP_USE_ZOOM_FOCUS, 0, CAPITEM_CURRENT, false);
        return TWRC_SUCCESS;
    }
    // Arriving through the message pump of an acquisition the window started,
    // the disable would destroy the window under its own Acquire handler.
    if (m_AcquisitionRunning) {
        m_ConditionCode = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    m_UIWindow = nullptr;
    if (m_pMainDlg) {
        DestroyMainDlg();
        if (GetCapValue(CAP_ZOOM_FOCUS, 0, CAPITEM_CURRENT) != 0)
            SetCapValue(CAP_USE_ZOOM_FOCUS, 0, CAPITEM_CURRENT, false);
    }
    return TWRC_SUCCESS;
}

TW_UINT16 CKovixTwain::OnEndXfer(TW_PENDINGXFERS*) {
    m_Busy = false;
    if (WindowOnAnotherThread()) pfui::PostThreadMessage(m_WindowThreadId, kTransferEndedMessage, 0, 0);
    else ShowTransferEnded();
    CallProgressInfo(0);
    if (GetCapValue(CAP_CLOSE_AFTER_ACQUIRE, 0, CAPITEM_CURRENT) != 0) CloseDSReq();
    return TWRC_SUCCESS;
}

void CKovixTwain::ShowTransferEnded() {
    if (!m_pMainDlg) return;
    pfui::EnableWindow(m_pMainDlg->handle(), true);
    m_pMainDlg->OnAcquisitionDone();
    if (pfui::IsWindowVisible(m_pMainDlg->handle())) {
        pfui::SetActiveWindow(m_pMainDlg->handle());
        pfui::SetFocus(m_pMainDlg->handle());
    }
}

bool CKovixTwain::WindowOnAnotherThread() const {
    const uint64_t window = m_WindowThreadId;
    return window != 0 && window != pfbase::CurrentThreadId();
}

bool CKovixTwain::StartWindowThread() {
    // A thread an earlier disable asked to end from its own thread.
    EndWindowThread();
    m_WindowThreadEnd = false;
    m_WindowThreadEnded.reset();
    auto created = std::make_shared<WindowCreation>();
    try {
        m_WindowThread = std::thread([this, created] { WindowThreadMain(created.get()); });
    } catch (const std::system_error&) {
        return false;
    }
    // The window's creation activates it: the window active so far (one of
    // the caller's) hears of it meanwhile.
    ServeWhileWaiting(created->done);
    if (created->made) return true;
    m_WindowThread.join();
    return false;
}

void CKovixTwain::ServeWhileWaiting(pfbase::Event& event) {
    while (event.wait(10) != pfbase::WaitResult::Signaled) pfui::HasPendingMessages();
}

void CKovixTwain::WindowThreadMain(WindowCreation* created) {
    pthread_setname_np(pthread_self(), "vxc410-window");
    SourceModuleState moduleState;
    // Headless too the loop waits for the end rather than ending idle.
    pfui::ScopedInputSource untilTheEnd;
    m_WindowThreadId = pfbase::CurrentThreadId();
    // A display that goes away ends this window only, not the application
    // that loaded the source: the presenter tells this thread.
    const uint64_t self = m_WindowThreadId;
    const int lossListener =
        pfui::AddDisplayLossListener([self] { pfui::PostThreadMessage(self, kDisplayLostMessage, 0, 0); });
    bool made = false;
    try {
        made = CreateMainDlg(nullptr);
    } catch (...) {
    }
    created->made = made;
    created->done.set();   // the enable goes on
    if (made) {
        pfui::MSG msg{};
        while (!m_WindowThreadEnd && pfui::GetMessage(&msg)) {
            if (!msg.hwnd && msg.message == kShowCapabilityMessage) {
                SharedHardwareLock lock(m_HardwareLock);
                if (CTWAINCap* cap = GetCap(uint32_t(msg.wParam)); cap && m_pMainDlg) m_pMainDlg->OnChangeCapability(cap);
                if (m_pHardware) m_pHardware->ReleaseRetiredCaps();
                continue;
            }
            if (!msg.hwnd && msg.message == kTransferEndedMessage) {
                ShowTransferEnded();
                continue;
            }
            if (!msg.hwnd && msg.message == kDisplayLostMessage) {
                // Nobody can see the window or press in it any more.
                DestroyMainDlg();
                CloseDSReq();
                continue;
            }
            if (!pfui::WalkPreTranslateTree(pfui::GetAncestorRoot(msg.hwnd), &msg)) {
                pfui::TranslateMessage(&msg);
                pfui::DispatchMessage(&msg);
            }
        }
    }
    pfui::RemoveDisplayLossListener(lossListener);
    DestroyMainDlg();
    m_MainDlgThread = std::thread::id{};
    m_WindowThreadId = 0;
    m_WindowThreadEnded.set();
}

void CKovixTwain::EndWindowThread() {
    if (!m_WindowThread.joinable()) return;
    m_WindowThreadEnd = true;
    // Nested loops (a dialog, a message box, a capture's pump) end too.
    if (const uint64_t window = m_WindowThreadId) pfui::PostThreadMessage(window, pfui::WM_QUIT, 0, 0);
    if (std::this_thread::get_id() == m_WindowThread.get_id()) return;
    // The window's destruction may send to the caller's own windows (the
    // activation passes to one): they are answered while it ends.
    ServeWhileWaiting(m_WindowThreadEnded);
    m_WindowThread.join();
}

TW_UINT16 CKovixTwain::OnResetXfers(TW_PENDINGXFERS*) {
    m_Busy = false;
    return TWRC_SUCCESS;
}

bool CKovixTwain::IsQueueEmpty() { return GetPendingCount() == 0 && !m_Busy; }

void CKovixTwain::OnProgress(uint32_t done, uint32_t total, uint32_t code) {
    // The window is told on its own thread only (the hardware's filters
    // report from the acquisition thread).
    if (m_pMainDlg && std::this_thread::get_id() == m_MainDlgThread)
        m_pMainDlg->SetProgress(int32_t(done), int32_t(total), code);
    switch (code) {
    case 100: CallProgressSteps(1, static_cast<int32_t>(done), static_cast<int32_t>(total)); break;
    case 101: SetCapValue(CAP_PROGRESS_INFO, 2, CAPITEM_CURRENT, false); break;
    case 103: SetCapValue(CAP_PROGRESS_INFO, 3, CAPITEM_CURRENT, false); break;
    case 104: SetCapValue(CAP_PROGRESS_INFO, 4, CAPITEM_CURRENT, false); break;
    default: break;
    }
}

// ---------------------------------------------------------------- image blocks

// The block of the last image that went without handing its block to the
// application. A native transfer detaches the block from its image, so a
// block the application owns never reaches this keeper; a block taken for
// an acquisition is no longer kept, so no queued image shares it.
class CImageBlockKeeper {
public:
    CImageBlockKeeper() = default;
    CImageBlockKeeper(const CImageBlockKeeper&) = delete;
    CImageBlockKeeper& operator=(const CImageBlockKeeper&) = delete;
    ~CImageBlockKeeper() {
        if (m_Block) pfbase::GlobalFree(m_Block);
    }
    // Keeps `block` (unlocked); a block kept before goes.
    void Keep(pfbase::GlobalHandle block) {
        pfbase::GlobalHandle old = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            old = m_Block;
            m_Block = block;
        }
        if (old) pfbase::GlobalFree(old);
    }
    pfbase::GlobalHandle Take() {
        std::lock_guard<std::mutex> guard(m_Lock);
        pfbase::GlobalHandle block = m_Block;
        m_Block = nullptr;
        return block;
    }
    pfbase::GlobalHandle Peek() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Block;
    }

private:
    std::mutex m_Lock;   // images go on the application's thread, blocks are taken on the acquisition thread
    pfbase::GlobalHandle m_Block = nullptr;
};

namespace {

// An acquired image: when it goes with its block still in it, the block is
// kept for the next memory acquisition instead of being freed.
class CKeptBlockDIB : public CDIB {
public:
    explicit CKeptBlockDIB(std::shared_ptr<CImageBlockKeeper> keeper) : m_Keeper(std::move(keeper)) {}
    ~CKeptBlockDIB() override {
        pfbase::GlobalHandle block = Detach();
        if (!block) return;
        // Attach locked it once; a kept block is unlocked.
        while (pfbase::GlobalFlags(block) & pfbase::kGmemLockCount) pfbase::GlobalUnlock(block);
        m_Keeper->Keep(block);
    }

private:
    std::shared_ptr<CImageBlockKeeper> m_Keeper;
};

} // namespace

std::shared_ptr<CImageBlockKeeper> CKovixTwain::NewImageBlockKeeper() { return std::make_shared<CImageBlockKeeper>(); }

pfbase::GlobalHandle CKovixTwain::KeptImageBlock() const { return m_BlockKeeper->Peek(); }

void CKovixTwain::AcquireToDIB() {
    CHardware* hardware = m_pHardware;
    if (!hardware) return;
    TW_IMAGEINFO info{};
    // Only a memory acquisition gets the kept block: its rows are copied
    // out and the block comes back. A native transfer hands its block to
    // the application, so it gets a new one and leaves the kept block be.
    pfbase::GlobalHandle previous = nullptr;
    if (GetCapValue(ICAP_XFERMECH, TWSX_NATIVE, CAPITEM_CURRENT) == TWSX_MEMORY) previous = m_BlockKeeper->Take();
    // `previous` is the hardware object's from here: reused, or freed on
    // failure.
    pfbase::GlobalHandle block = hardware->AcquireImage(&info, previous);
    if (!block) return;
    auto image = std::make_unique<CKeptBlockDIB>(m_BlockKeeper);
    const uint32_t samples = info.SamplesPerPixel ? info.SamplesPerPixel : 1;
    const uint32_t bytes = (static_cast<uint32_t>(info.BitsPerSample[0]) + 7) / 8;
    if (!image->Attach(block, samples, bytes ? bytes : 1)) {
        pfbase::GlobalFree(block);
        return;
    }
    m_pCurrentImage = image.release();
}

TW_UINT16 CKovixTwain::SendTransferReady(bool onThread) {
    m_Busy = true;
    m_ProgressEnabled = true;
    m_AcquisitionFinished = false;
    m_pCurrentImage = nullptr;
    m_StartTick = pfbase::GetTickCount();
    static const char kFunction[] = "CKovixTwain::SendTransferReady()";
    std::unique_ptr<CKbException, void (*)(CKbException*)> errors(CKbException::Create(),
                                                                   [](CKbException* e) {
                                                                       if (e) e->Delete();
                                                                   });
    bool handedOn = false;
    auto fail = [&](int line) {
        if (errors) errors->AddError(0, "Caught system exception.", kModuleName, kFunction, line, __FILE__);
        LogLine(1, std::string(kFunction) + ": Caught system exception.\n", line);
    };
    try {
        double factor = m_pHardware ? m_pHardware->GetShotFactor() : 1.0;
        if (GetCapValue(ICAP_USE_QVORA, 0, CAPITEM_CURRENT) != 0 && factor == 1.0) factor *= 5;
        double seconds = GetCapValue(ICAP_EXPOSURETIME, 0, CAPITEM_CURRENT) * factor;
        if (onThread) {
            // The capture's capability changes happen here, where this
            // thread's windows read the capabilities meanwhile.
            struct ExposureHold {
                CHardware* hardware;
                CHardware::AutoExposureHold hold;
                ~ExposureHold() {
                    if (hardware) hardware->ReleaseAutoExposure(hold);
                }
            } exposure{m_pHardware, m_pHardware ? m_pHardware->HoldAutoExposure() : CHardware::AutoExposureHold{}};
            pfbase::WorkerThread thread;
            thread.start([this] {
                SourceModuleState moduleState;
                try {
                    SharedHardwareLock lock(m_HardwareLock);
                    m_AcquisitionFinished = false;
                    AcquireToDIB();
                } catch (CException* e) {
                    e->Delete();
                } catch (...) {
                }
                return 0u;
            });
            seconds += 0.6;
            uint32_t total = static_cast<uint32_t>(seconds * 33);
            uint32_t step = 0;
            // The bar keeps moving: the estimate grows every third step.
            // Each round pumps one window message, so the windows stay
            // responsive; a message that is not there yet is not waited for.
            m_AcquisitionRunning = true;
            struct Running {
                std::atomic<bool>& flag;
                ~Running() { flag = false; }
            } running{m_AcquisitionRunning};
            while (!thread.join(30)) {
                if (!m_AcquisitionFinished && m_ProgressEnabled) {
                    OnProgress(step, total, 100);
                    if (++step % 3 == 0) ++total;
                }
                if (pfui::HasPendingMessages()) pfui::PumpMessage();
            }
        } else {
            m_AcquisitionFinished = false;
            AcquireToDIB();
        }
        if (m_pCurrentImage) {
            CDIB* image = m_pCurrentImage;
            m_pCurrentImage = nullptr;
            // An image no source manager can be told of is gone: no
            // transfer will end this acquisition.
            if (m_DirectSave) {
                handedOn = true;
                DirectSave(image);
            } else {
                handedOn = SendXferReady(image);
            }
        } else if (!IsUIEnabled()) {
            CloseDSReq();
        } else {
            fail(__LINE__);
        }
    } catch (CException* e) {
        e->Delete();
        fail(__LINE__);
    } catch (...) {
        fail(__LINE__);
    }
    char timing[96];
    std::snprintf(timing, sizeof timing, "Time in CVemorVXC3Twain::SendTransferReady() %u ms",
                  pfbase::GetTickCount() - m_StartTick);
    LogLine(4, timing, __LINE__);
    delete m_pCurrentImage;
    m_pCurrentImage = nullptr;
    // Nothing waits in the queue for this acquisition: no transfer will end it.
    if (!handedOn || m_DirectSave) m_Busy = false;
    // An acquisition that ended without an image, or in the direct-save
    // folder, gets no end of transfer: the window comes back here. Only an
    // acquisition of the window's own thread took the window; one run beside
    // it leaves the window alone (its thread may be waiting for this one).
    if ((!handedOn || m_DirectSave) && std::this_thread::get_id() == m_MainDlgThread && m_pMainDlg) {
        pfui::EnableWindow(m_pMainDlg->handle(), true);
        m_pMainDlg->OnAcquisitionDone();
        if (pfui::IsWindowVisible(m_pMainDlg->handle())) pfui::SetActiveWindow(m_pMainDlg->handle());
    }
    if (m_DirectSave) m_AcquisitionFinished = true;
    m_DirectSave = false;
    return TWRC_SUCCESS;
}

bool CKovixTwain::DirectSave(CDIB* image) {
    std::unique_ptr<CDIB> owned(image);
    CRegistry registry;
    std::string folder = registry.ReadString(nullptr, "DirectSaveFolder", "", kDirectSaveKey,
                                             pfreg::Root::LocalMachine);
    if (folder.empty() && !pfbase::GetDataFolder(pfbase::DataFolder::Temp, true, &folder)) folder.clear();
    bool saved = false;
    std::string path;
    if (!folder.empty() && owned) {
        path = pfbase::JoinPath(folder, kDirectSaveFile);
        // A link in place of the file is refused; the file is written beside
        // it and renamed over it, which never follows a link.
        struct stat st {};
        const bool isLink = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (!isLink) {
            std::string temporary = path + ".XXXXXX";
            const int fd = ::mkstemp(temporary.data());
            if (fd >= 0) {
                ::close(fd);
                saved = owned->SaveToFile(temporary) && std::rename(temporary.c_str(), path.c_str()) == 0;
                if (!saved) std::remove(temporary.c_str());
            }
        }
    }
    if (!saved) {
        SetCapValue(CAP_ERROR_INFO, 201, CAPITEM_CURRENT, false);
        LogLine(1, "CKovixTwain::DirectSave(): cannot write '" + path + "'\n", __LINE__);
    }
    return saved;
}
