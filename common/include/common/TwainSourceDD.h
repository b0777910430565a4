#pragma once
// CTWAINSource: the TWAIN data source engine. It keeps the source's TWAIN
// state (3 loaded, 4 open, 5 enabled, 6 transfer ready, 7 transferring),
// the condition code DAT_STATUS reports, the identities of the connected
// application and of the source, and runs every triplet DS_Entry hands it
// through one dispatcher that checks the state before an operation and
// moves it after. It calls back into the source manager to ask to be
// closed and to report device events, and writes one log line before and
// one after every triplet (bit 8 of the deliverable's log mask).
//
// It is a TWAIN 2 source: the source manager hands it its entry points
// (DG_CONTROL/DAT_ENTRYPOINT/MSG_SET, in state 3 before MSG_OPENDS), which
// it keeps until it is closed. Its notifications (DG_CONTROL/DAT_NULL) go
// through that DSM_Entry alone, never through a manager it loads itself;
// every handle it hands out or takes is made and read with that manager's
// memory functions (CTwainMemory, common/TwainMemory.h).
//
// A device source derives from it and hands its constructor the record of
// the operations only the device can do (DeviceOperations: identity,
// opening, closing, enabling, disabling, the capabilities); every other
// operation has the engine's behaviour, which for most optional triplets is
// the default: TWCC_BADPROTOCOL with TWRC_FAILURE. The engine reaches the
// device through that record alone, never by a method the device source
// must override, so the engine stays below every source built on it.
//
// Thread rules: every triplet runs on the application's thread, and so does
// everything that reads or writes the condition code, the identities and
// the user interface fields. CloseDSReq, CloseDSOK and DeviceEvent may also
// come from a device source's worker thread; the state is atomic for them.
#include "common/TWAINCap.h"
#include "common/TwainMemory.h"

#include "twain/Records.h"

#include "base/Module.h"
#include "base/Sync.h"
#include "base/WindowMessage.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class CDIB;

// The data source's settings key below the current user's and the
// machine's root.
constexpr const char* kTwainSourceSettingsKey = "Software\\Bexora\\TwainSources\\VemorVXC410";

// The message the engine sends the user interface window to let it
// pre-translate an application's message (DAT_EVENT/MSG_PROCESSEVENT):
// lParam is the application's message (TW_EVENT::pEvent); a non-zero
// answer means the window took it.
constexpr uint32_t kWmForwardMsg = 0x037F;

// What the engine asks of the device it serves, filled in by the device
// source (each usually a call of one of its own methods). The five triplet
// operations run on the application's thread, inside the triplet's row,
// and answer its result (with the condition code set on a failure); every
// one of them must be given. The two capability operations run wherever a
// capability is looked up or changed; without them the source has no
// capabilities and hears of no change.
struct DeviceOperations {
    std::function<TW_UINT16(TW_IDENTITY* identity)> identify;        // DAT_IDENTITY/MSG_GET
    std::function<TW_UINT16(TW_IDENTITY* identity)> openDevice;      // MSG_OPENDS
    std::function<TW_UINT16()> closeDevice;                          // MSG_CLOSEDS, once in state 4
    std::function<TW_UINT16(TW_USERINTERFACE* ui)> enableDevice;     // MSG_ENABLEDS
    std::function<TW_UINT16(TW_USERINTERFACE* ui)> disableDevice;    // MSG_DISABLEDS, once in state 5
    std::function<CTWAINCap*(uint32_t id)> findCapability;           // the capability with that id, or null
    std::function<void(CTWAINCap* cap)> capabilityChanged;           // after a change of a current value
};

class CTWAINSource {
public:
    explicit CTWAINSource(DeviceOperations device);
    virtual ~CTWAINSource();
    CTWAINSource(const CTWAINSource&) = delete;
    CTWAINSource& operator=(const CTWAINSource&) = delete;

    // Runs one triplet that passed DS_Entry's connection check. Nothing
    // thrown inside leaves: it becomes TWCC_OPERATIONERROR.
    TW_UINT16 DispatchTriplet2(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    // Notifications to the source manager (DG_CONTROL/DAT_NULL), through
    // the DSM_Entry of DAT_ENTRYPOINT. Without one nothing is sent and
    // nothing changes. CloseDSReq moves an open or enabled source (state 4 or 5) to
    // state 5; a source with images ready or in transfer keeps its state.
    virtual void CloseDSReq();
    virtual void CloseDSOK();
    virtual void DeviceEvent();

    // The last MSG_ENABLEDS asked for the user interface, and the source
    // is enabled.
    virtual bool IsUIEnabled() const;

    // Hands a finished image to the application: the queue owns it from
    // now on, and below state 7 the source manager hears MSG_XFERREADY and
    // the source is in state 6. A null image ends an acquisition that
    // found none (close request). Without a source manager to tell, the
    // image is freed and the acquisition ends as one without an image. May
    // run on the device source's acquisition thread. true when the image
    // waits in the queue (a transfer will end the acquisition).
    bool SendXferReady(CDIB* image);
    // Images waiting in the queue.
    uint32_t GetPendingCount();

    // Called after every MSG_SET and MSG_RESET of a capability that did not
    // fail, and by a capability whose current value changed: the device's
    // capabilityChanged.
    void OnCapChanged(CTWAINCap* cap);
    // The capability with that id, or null: the device's findCapability.
    CTWAINCap* GetCap(uint32_t id);

    // What a capability asks of its owner: permission before a value
    // becomes current or default (false refuses; `kind` is CAPVALUE_...
    // and says what `value` points to), a refresh before its current value
    // is read, and the display text of a value (`format` as the caller
    // passed it). By default every value is allowed and nothing changes.
    virtual bool OnCapChanging(CTWAINCap* cap, int kind, const void* value);
    virtual void OnCapRefresh(CTWAINCap* cap);
    virtual void GetValueText(CTWAINCap* cap, CCapItem* item, std::string* text, int format);

    // Capability values by id, through GetCap. The setters answer false when
    // the capability is missing or refuses the value; the getters answer the
    // first value carrying `itemFlags` (CAPITEM_CURRENT, CAPITEM_DEFAULT), or
    // the default when the capability or the value is missing.
    bool SetCapValue(uint32_t id, double value, uint32_t itemFlags, bool keepFlagOnOthers);
    bool SetCapString(uint32_t id, const std::string& text, uint32_t itemFlags, bool keepFlagOnOthers);
    bool SetCapFrame(uint32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t itemFlags);
    double GetCapValue(uint32_t id, double defaultValue, uint32_t itemFlags);
    std::string GetCapString(uint32_t id, const std::string& defaultText, uint32_t itemFlags);
    // `frame` holds the default on entry and the value on return.
    void GetCapFrame(uint32_t id, int32_t frame[4], uint32_t itemFlags);

    int32_t GetState() const { return m_State; }
    // The memory of every handle that crosses the TWAIN boundary.
    const CTwainMemory& BoundaryMemory() const { return m_Memory; }
    TW_UINT16 GetConditionCode() const { return m_ConditionCode; }

    // Progress of the source's own work (the hardware layer's filters)
    // reaches the device source the way a memory transfer's rows do.
    void ReportProgress(uint32_t done, uint32_t total, uint32_t code) { OnProgress(done, total, code); }

protected:
    // One palette entry, in the order a device-independent bitmap keeps it.
    struct PaletteEntry {
        uint8_t blue, green, red, reserved;
    };

    // Capability triplets: the capability found by GetCap handles the
    // request; a missing one fails with TWCC_CAPUNSUPPORTED.
    virtual TW_UINT16 QuerySupport(TW_CAPABILITY* cap);
    virtual TW_UINT16 GetCurrent(TW_CAPABILITY* cap);
    virtual TW_UINT16 GetDefault(TW_CAPABILITY* cap);
    virtual TW_UINT16 Reset(TW_CAPABILITY* cap);
    virtual TW_UINT16 Get(TW_CAPABILITY* cap);
    virtual TW_UINT16 Set(TW_CAPABILITY* cap);
    // The id is one of the current values of CAP_EXTENDEDCAPS (the list the
    // application reads and sets): its MSG_SET is also accepted in states 5
    // and 6.
    virtual bool IsExtendedCap(uint32_t id);

    virtual TW_UINT16 ProcessEvent(TW_EVENT* event);
    virtual TW_UINT16 GetStatus(TW_STATUS* status);
    virtual TW_UINT16 GetXferGroup(TW_UINT32* group);

    // The image layout: MSG_GET, MSG_GETDEFAULT, MSG_RESET, MSG_SET.
    virtual TW_UINT16 ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout);
    // The 8-bit palette: MSG_GET answers the grey ramp; the others are
    // the default.
    virtual TW_UINT16 Palette8(TW_UINT16 msg, TW_PALETTE8* palette);

    // What the device source hears of the transfers: each pending-transfer
    // hook gets the record the application will read and answers the
    // triplet's result; OnProgress tells the rows of a memory transfer
    // (done of total, code 0).
    virtual TW_UINT16 OnGetPendingXfers(TW_PENDINGXFERS* pending);
    virtual TW_UINT16 OnEndXfer(TW_PENDINGXFERS* pending);
    virtual TW_UINT16 OnResetXfers(TW_PENDINGXFERS* pending);
    virtual void OnProgress(uint32_t done, uint32_t total, uint32_t code);
    // Runs on the thread that called SendXferReady once the image is in the
    // queue (and, below state 7, the state is 6), before the source manager
    // hears of it; nothing by default. Where a test holds the queuing
    // thread to act as the application in between.
    virtual void OnImageQueued();

    // The image transfers from the queue, and the settings blob (until the
    // device source has configurations, the default).
    virtual TW_UINT16 PendingXfersGet(TW_PENDINGXFERS* pending);
    virtual TW_UINT16 PendingXfersEnd(TW_PENDINGXFERS* pending);
    virtual TW_UINT16 PendingXfersReset(TW_PENDINGXFERS* pending);
    virtual TW_UINT16 GetSetupMemXfer(TW_SETUPMEMXFER* setup);
    virtual TW_UINT16 GetImageInfo(TW_IMAGEINFO* info);
    virtual TW_UINT16 ImageNativeXfer(TW_HANDLE* handle);
    virtual TW_UINT16 ImageMemXfer(TW_IMAGEMEMXFER* memXfer);
    virtual TW_UINT16 GetCustomDSData(TW_CUSTOMDSDATA* data);
    virtual TW_UINT16 SetCustomDSData(TW_CUSTOMDSDATA* data);

    // Triplets the engine does not serve: the default, per data argument
    // type with the message.
    virtual TW_UINT16 SetupFileXfer(TW_UINT16 msg, TW_SETUPFILEXFER* setup);
    virtual TW_UINT16 FileSystem(TW_UINT16 msg, TW_MEMREF data);
    virtual TW_UINT16 PassThru(TW_MEMREF data);
    virtual TW_UINT16 GetDeviceEvent(TW_MEMREF data);
    virtual TW_UINT16 EnableDSUIOnly(TW_USERINTERFACE* userInterface);
    virtual TW_UINT16 GetExtImageInfo(TW_MEMREF data);
    virtual TW_UINT16 ImageFileXfer();
    virtual TW_UINT16 GetCIEColor(TW_MEMREF data);
    virtual TW_UINT16 JpegCompression(TW_UINT16 msg, TW_MEMREF data);
    virtual TW_UINT16 GrayResponse(TW_UINT16 msg, TW_MEMREF data);
    virtual TW_UINT16 RgbResponse(TW_UINT16 msg, TW_MEMREF data);
    virtual TW_UINT16 AudioFileXfer();
    virtual TW_UINT16 AudioInfo(TW_MEMREF data);
    virtual TW_UINT16 AudioNativeXfer(TW_MEMREF data);

    // Offered every triplet but MSG_PROCESSEVENT before the engine runs it.
    // TWRC_FAILURE without a condition code means "not handled": the engine
    // goes on; TWRC_FAILURE with one fails the triplet with it; any other
    // answer is the triplet's result.
    virtual TW_UINT16 PreDispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    // The triplet as the log writes it: "DG/DAT/MSG" without blanks, then a
    // blank and, for DAT_CAPABILITY with data, the capability's name in
    // quotes with " found." or " not found!".
    std::string FormatTriplet(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    // The source manager's entry points from DAT_ENTRYPOINT, while open.
    CTwainMemory m_Memory;
    TW_UINT16 m_ConditionCode = 0;                      // TWCC_...
    // 0 until the first memory set-up or native transfer of this object,
    // then 2 for the rest of its life.
    TW_UINT32 m_XferKind = 0;
    pfbase::WindowHandle m_UIWindow = nullptr;          // set and cleared by the device source
    TW_IDENTITY m_AppIdentity;
    // The origin of every call into the source manager; Id 0xFFFFFFFF until
    // an application opened the source.
    TW_IDENTITY m_SourceIdentity;
    std::atomic<int32_t> m_State{3};
    TW_UINT32 m_ShowUI = 0;                             // ShowUI of the last MSG_ENABLEDS
    PaletteEntry m_Palette[256];                        // grey ramp, never changed
    // Setting "Use TwainDSM", read at load and written back at the end. It
    // chose the manager library by name ("TWAINDSM.DLL" for 1, else
    // "TWAIN_32.DLL"); the source now talks to the manager that opened it.
    int32_t m_UseTwainDsm = 0;

private:
    DeviceOperations m_Device;

    // The head image's fields a transfer needs, read under the queue lock.
    struct HeadImage;
    bool TakeHead(HeadImage* head);
    void DropImages(bool all, TW_UINT16* remaining);
    // After a transfer triplet: state 6 while images wait, else 5, decided
    // under the queue lock against the images queued by then; answers
    // their count.
    TW_UINT16 SettleState();

    pfbase::CriticalSection m_QueueLock;   // guards m_Queue
    std::deque<CDIB*> m_Queue;             // oldest first; owned
    // Rows of the head image a memory transfer delivered; 0 between images.
    // The application's thread only.
    uint32_t m_RowsSent = 0;

    struct Row;
    static const Row* FindRow(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg);
    TW_UINT16 RunRow(const Row& row, TW_MEMREF data);
    TW_UINT16 EnableDSRow(TW_USERINTERFACE* ui);
    TW_UINT16 DisableDSRow(TW_USERINTERFACE* ui);
    TW_UINT16 CloseDSRow();
    TW_UINT16 SetEntryPoint(const TW_ENTRYPOINT* entry);
    CTWAINCap* FindCap(const TW_CAPABILITY* cap, bool changing);
    bool SendToSourceManager(TW_UINT16 msg);
    void Notify(TW_UINT16 msg, const char* logLine);
    void WriteEndLine(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 rc) noexcept;
};
