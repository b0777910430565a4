#pragma once
// CKovixTwain: the camera's data source on top of the TWAIN engine, the one
// object behind DS_Entry. It lets one application connect at a time and
// tells the source's identity.
//
// Its own capabilities (CKovixCaps, KovixCaps.h) are made at its first
// open and kept until the library is unloaded; every change of one passes
// through OnCapChanged. The custom triplets (CCustomTriplets,
// CustomTriplets.h) are served before the engine's. Both are parts it owns
// and calls; they reach it only through the callbacks it wires, so no call
// runs from them back into this class. Opening binds the camera API,
// starts the watch thread (camera removal and arrival) and builds the
// hardware object; closing saves the configurations and tears it all down.
// Until the live window exists it has no user interface to show.
//
// Configurations (Configurations.cpp) are named snapshots of the
// saved capabilities in files of the per-user and the all-users data
// folders; the same record is the settings blob of DAT_CUSTOMDSDATA.
//
// Threads and locks: triplets run on the application's thread. The live
// window runs on the application's thread, which runs the loop and sends
// the events with DAT_EVENT, unless a TWAIN 2 application hands no parent
// window: then on a thread of the source's own, from the enable to the disable or the close (docs/ARCHITECTURE.md,
// "TWAIN on Linux"); what other threads have for it is posted there. The watch
// thread rebuilds and deletes the hardware object and touches the
// capabilities only while it holds the hardware lock exclusively; whoever
// uses the hardware object (a triplet through Dispatch, the acquisition
// thread, the live window's handlers) holds it shared for as long as it
// uses the object, so nobody ever sees a deleted one. The camera API's
// event procedure only sets flags and, when it can take the lock at once,
// stops live acquisition.
#include "model/HardwareLock.h"
#include "model/LiveWindowHost.h"
#include "model/SourceText.h"
#include "source/CustomTriplets.h"
#include "source/KovixCaps.h"

#include "common/TwainSourceDD.h"

#include "base/GlobalMemory.h"
#include "base/Sync.h"
#include "base/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>

class CArchive;
class CHardware;
class CLanguageManager;
class CSetupDlg3;
// The image block a memory transfer left behind, kept for the next memory
// acquisition (KovixTwain.cpp).
class CImageBlockKeeper;


class CKovixTwain : public CTWAINSource {
public:
    // What the live window asks of this source, wired to its methods once
    // (the window keeps the pointer).
    const CLiveWindowHost* LiveWindowHost() const { return &m_LiveWindowHost; }

    // DS_Entry's check that the triplet comes from the one connected
    // application. MSG_OPENDS connects the caller when no application ever
    // connected to this load of the library; a second open is refused with
    // TWCC_MAXCONNECTIONS, also after the first application closed the
    // source. Any other triplet from an origin that is not the connected
    // application fails with TWCC_BADDEST, except DAT_IDENTITY/MSG_GET and,
    // before anyone connected, the manager's DAT_ENTRYPOINT/MSG_SET; a null
    // origin always passes. false (with the condition code set) when
    // the triplet must not be dispatched.
    bool CheckConnection(const TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    CKovixTwain();
    ~CKovixTwain() override;

    // Makes the own capabilities once; later calls do nothing.
    void CreateCapabilities();
    bool HasCapabilities() const { return m_Caps.Made(); }

    // Display texts of values: times with their unit, factors, the names
    // of pixel types and modes.
    void GetValueText(CTWAINCap* cap, CCapItem* item, std::string* text, int format) override;

    // The ids of the capabilities the user may change, each with 0.
    const std::map<uint32_t, int>& GetValueMap() const { return m_Caps.ValueMap(); }

    // ---- Lifecycle.
    // DS_Entry's way into the engine: the triplet runs with the hardware
    // lock held shared.
    TW_UINT16 Dispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    // The lock that keeps the hardware object alive while it is used; taken
    // shared through SharedHardwareLock, which a thread takes once however
    // often it nests.
    std::shared_timed_mutex& HardwareLock() { return m_HardwareLock; }
    // The hardware object, or null while no camera is usable. The caller
    // holds the hardware lock (shared) for as long as it uses the object.
    CHardware* GetHardware() const { return m_pHardware; }
    int DeleteHardware();
    // One acquisition: on a thread of its own while the calling thread
    // waits (the live window), or at once on the calling thread (enabling
    // without user interface). Its image goes to the transfer queue, or to
    // the direct-save folder when the direct-save flag is set.
    TW_UINT16 SendTransferReady(bool onThread);
    bool IsQueueEmpty();
    void OnProgress(uint32_t done, uint32_t total, uint32_t code) override;
    void SetDirectSave(bool directSave) { m_DirectSave = directSave; }
    // "NewImage.bmp" in the "DirectSaveFolder" setting, else in the
    // per-user temporary folder. The image is deleted. false, with
    // CAP_ERROR_INFO 201 and a log line, when it could not be written (a
    // link in place of the file is refused).
    bool DirectSave(CDIB* image);
    // The camera API's event procedure: 2 a camera arrived, 3 one was
    // removed. `user` is the source.
    static void CameraEventProc(int32_t code, uintptr_t user, uint32_t guidLo, uint32_t guidHi);
    // A reconnection is pending (arrival seen, hardware not yet rebuilt).
    static bool ArrivalPending();
    // The watch thread runs.
    bool WatchThreadRunning() const;
    // Camera API binding: -1 none, 0 or 1 the library index bound.
    int CameraApiMode() const { return m_CameraApiMode; }
    // ---- Image transfers.
    // The block kept for the next memory acquisition, null when none is
    // kept. Only a block whose image went without handing it to the
    // application (a memory transfer, a reset, a direct save) is kept; the
    // next memory acquisition takes it, any other leaves it.
    pfbase::GlobalHandle KeptImageBlock() const;

    // ---- Configurations.
    // The per-user (common false) or all-users data folder with the product
    // folder "Vemor VXC410", ending in a separator; "" when the platform has
    // none.
    static std::string GetDataFolder(bool common);
    // "%s%s.%s%s": folder, name, camera tag, kind (" Cfg", " Cca", " Srf").
    static std::string DataFileName(const std::string& folder, const std::string& name, const std::string& tag,
                                    const char* kind);
    std::string GetLastUsedName();
    // 0 saved, 1 not (CAP_ERROR_INFO 201). The file is written whole or
    // not at all.
    int SaveConfiguration(const std::string& name, bool doNotRecord, bool common);
    // 0 loaded, 1 not; a record that is not whole and well formed changes
    // nothing.
    int LoadConfiguration(const std::string& name, bool common);
    // Stores the configuration record; loading goes through LoadRecord.
    void Serialize(CArchive& ar);
    // Reads a whole record and applies it only when it is well formed; false
    // (nothing changed) otherwise. Throws nothing.
    bool LoadRecord(const uint8_t* data, std::size_t size);
    int SaveColorCalibration(const std::string& name);
    TW_UINT16 LoadColorCalibration(const std::string& name);
    bool LoadItems(const std::string& newSuffix, const std::string& oldSuffix, uint32_t capId);
    void UpdateConfigurationList();
    void UpdateWhiteBalanceList();
    void UpdateShadingList();
    bool ModelConfiguration() const { return m_ModelConfiguration; }
    // The application's progress callbacks the custom triplets set: called
    // when one is set; -1 without one.
    int CallProgressInfo(int32_t value);
    int CallProgressSteps(int32_t a, int32_t b, int32_t c);
    // The live-image window while the user interface is enabled, else null.
    CSetupDlg3* GetMainDlg() const { return m_pMainDlg; }
    // The live window's part (lcore): the start-up delay after a camera
    // arrival, in milliseconds; an acquisition started from the window is
    // running (its message pump is turning).
    uint32_t GetStartupDelay() const { return m_StartupDelay; }
    bool AcquisitionRunning() const { return m_AcquisitionRunning; }
    // Live window, side panels: the user ended the running acquisition, so
    // its progress reports stop.
    void MarkAcquisitionFinished() { m_AcquisitionFinished = true; }
    // The language manager of the module's application object, which
    // CAP_LANGUAGE lists and switches; without one English alone is offered.
    void SetLanguageManager(CLanguageManager* manager) { m_Caps.UseLanguageManager(manager); }

protected:
    // The device's operations the engine is given (DeviceOperations).
    static DeviceOperations OperationsOf(CKovixTwain* self);
    TW_UINT16 GetIdentity(TW_IDENTITY* identity);
    TW_UINT16 OpenDS(TW_IDENTITY* identity);
    TW_UINT16 CloseDS();
    TW_UINT16 EnableDS(TW_USERINTERFACE* userInterface);
    TW_UINT16 DisableDS(TW_USERINTERFACE* userInterface);
    // The reactions to a changed capability (the engine's OnCapChanged).
    virtual void ReactToCapChange(CTWAINCap* cap);
    // The capability the engine looks up (its GetCap): the camera's first,
    // then the source's own (CKovixCaps::Locate).
    virtual CTWAINCap* LookUpCap(uint32_t id);
    TW_UINT16 OnEndXfer(TW_PENDINGXFERS* pending) override;
    TW_UINT16 OnResetXfers(TW_PENDINGXFERS* pending) override;
    TW_UINT16 GetCustomDSData(TW_CUSTOMDSDATA* data) override;
    TW_UINT16 SetCustomDSData(TW_CUSTOMDSDATA* data) override;

    // Binds the camera API, starts the watch thread, builds the hardware
    // object.
    void StartCamera();
    uint32_t CameraWatchThread();
    void AcquireToDIB();
    // The watch thread's two reactions, run with the hardware lock held.
    void OnCameraArrived();
    void OnCameraRemoved();
    // Stops the watch thread and waits for it.
    void StopWatchThread();
    // The live-image window: made at an enable with user interface, gone at
    // the disable or the close.
    bool CreateMainDlg(pfbase::WindowHandle parent);
    void DestroyMainDlg();
    // The live window on the source's own thread (an application that runs
    // no loop of this window layer): made there, its loop run there until
    // the disable or the close, destroyed there. false when it could not be
    // made.
    bool StartWindowThread();
    // Ends the window's thread and waits for it (messages sent to the
    // caller's own windows meanwhile are served). From the window's thread
    // itself (an application's callback that disables at once) it only asks
    // the thread to end; the next call from elsewhere waits for it.
    void EndWindowThread();
    // The window is on the source's own thread and the caller is not it.
    bool WindowOnAnotherThread() const;

    // The module whose folder holds the camera API library.
    std::string m_AnchorModule = "VemorVXC410.ds";
    // The custom triplets (CCustomTriplets::Serve).
    TW_UINT16 PreDispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) override;

    CHardware* m_pHardware = nullptr;   // owned; swapped under m_HardwareLock
    CSetupDlg3* m_pMainDlg = nullptr;   // owned; the window's thread only
    // The live window's part (lcore): its window, for the watch thread's
    // posts (a handle that names nothing takes no post), and the thread
    // that owns it.
    std::atomic<pfbase::WindowHandle> m_MainDlgWindow{nullptr};
    std::atomic<std::thread::id> m_MainDlgThread{};
    std::atomic<bool> m_AcquisitionRunning{false};
    // The window's own thread (StartWindowThread) and its id in the window
    // layer (0 while none runs).
    std::thread m_WindowThread;
    std::atomic<uint64_t> m_WindowThreadId{0};
    std::atomic<bool> m_WindowThreadEnd{false};
    pfbase::Event m_WindowThreadEnded{true, false};

    // Fills in a hardware object's hooks to this source's lists,
    // configurations and callbacks.
    void ConnectHardware(CHardware* hardware);

private:
    // A new hardware object for this source, connected to it.
    CHardware* NewHardware();

    // The window's thread: its loop, and what the other threads hand it.
    struct WindowCreation {
        std::atomic<bool> made{false};
        pfbase::Event done{true, false};
    };
    void WindowThreadMain(WindowCreation* created);
    // Waits for the event, answering what other threads send to the
    // caller's windows meanwhile.
    static void ServeWhileWaiting(pfbase::Event& event);
    void ShowTransferEnded();

    // The live window's record, to this source's methods.
    void WireLiveWindowHost();
    CLiveWindowHost m_LiveWindowHost;

    // The parts' records, to this source's methods.
    CKovixCaps::Port CapsPort();
    CCustomTriplets::Port TripletsPort();
    CKovixCaps m_Caps;
    // An acquisition runs; cleared when its transfers end or are reset.
    std::atomic<bool> m_Busy{false};

    std::shared_timed_mutex m_HardwareLock;
    uint32_t m_StartupDelay = 3000;
    bool m_DirectSave = false;
    std::atomic<bool> m_AcquisitionFinished{false};
    bool m_ProgressEnabled = true;
    bool m_ModelConfiguration = false;
    CDIB* m_pCurrentImage = nullptr;
    uint32_t m_StartTick = 0;
    uint32_t m_InitFlags = 3;
    uint32_t m_InitResult = 0;
    int m_CameraApiMode = -1;
    std::atomic<bool> m_Run{false};
    bool m_StartedCamera = false;
    std::unique_ptr<pfbase::WorkerThread> m_WatchThread;
    pfbase::Event m_WatchStop{true, false};   // set to end the watch thread's pauses
    // The three indexes of the configuration record.
    int32_t m_CaptFormatIndex = 0;
    int32_t m_LiveFormatIndex = 0;
    int32_t m_DeviceIndex = 0;

    // An application connected to this load of the library. The source's
    // Id alone cannot tell: a source manager may give out any value, the
    // "none yet" value included.
    bool m_Connected = false;

    CCustomTriplets m_Triplets;

    // Image transfers: shared with every acquired image, which may outlive
    // the source (the engine drops its queue after this object is gone).
    static std::shared_ptr<CImageBlockKeeper> NewImageBlockKeeper();
    std::shared_ptr<CImageBlockKeeper> m_BlockKeeper = NewImageBlockKeeper();
};
