#include "common/TwainSourceDD.h"

#include "TripletText.h"

#include "common/KbException.h"
#include "common/Registry.h"

#include "classlib/Exception.h"
#include "twain/Constants.h"
#include "twain/SourceManager.h"

#include "base/Text.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr const char* kEngineFile = __FILE__;

// The setting "Use TwainDSM", which chose the source manager's library by
// name (1 the newer manager, anything else the older one). It is kept and
// written back; notifications go to the manager that opened the source.
constexpr const char* kSettingSection = "Testing";
constexpr const char* kSettingName = "Use TwainDSM";

void Log(int32_t bit, const std::string& text, int line) { KbModuleLog().write(bit, text, kEngineFile, line); }

// The level-1 line of an exception the dispatcher caught. Written from a
// handler, so its own failure (memory for the text) is swallowed.
void LogCaught(const char* text, const char* detail, int line) noexcept {
    if (!KbModuleLog().enabled(kTracexErrors)) return;
    try {
        Log(kTracexErrors, std::string(text) + detail, line);
    } catch (...) {
    }
}

constexpr uint8_t StateBit(int32_t state) { return state >= 3 && state <= 7 ? uint8_t(1u << state) : 0; }

constexpr uint8_t kS3 = StateBit(3);
constexpr uint8_t kS4 = StateBit(4);
constexpr uint8_t kS5 = StateBit(5);
constexpr uint8_t kS6 = StateBit(6);
constexpr uint8_t kS7 = StateBit(7);
constexpr uint8_t kS4to5 = kS4 | kS5;
constexpr uint8_t kS4to6 = kS4 | kS5 | kS6;
constexpr uint8_t kS4to7 = kS4 | kS5 | kS6 | kS7;
constexpr uint8_t kS5to7 = kS5 | kS6 | kS7;
constexpr uint8_t kS6to7 = kS6 | kS7;
constexpr uint8_t kAnyState = kS3 | kS4to7;

// A check a row makes besides the state.
enum class Gate : uint8_t {
    None,
    ExtendedCap,          // MSG_SET: also in states 5 and 6 for the ids of CAP_EXTENDEDCAPS
    Mechanism,            // the current ICAP_XFERMECH must be the row's mechanism
};

} // namespace

// One triplet of the engine's table: where it runs, what it runs, where it
// leads.
struct CTWAINSource::Row {
    TW_UINT32 dg;
    TW_UINT16 dat;
    TW_UINT16 msg;
    uint8_t states;        // StateBit of each state it runs in
    int8_t then;           // the state after TWRC_SUCCESS; 0 keeps it
    TW_UINT16 otherwise;   // the condition code outside its states
    bool needsData;        // a null pData fails with TWCC_BADVALUE
    Gate gate;
    TW_UINT16 mechanism;   // for Gate::Mechanism
    TW_UINT16 (*run)(CTWAINSource& source, TW_UINT16 msg, TW_MEMREF data);
};

CTWAINSource::CTWAINSource(DeviceOperations device) : m_Device(std::move(device)) {
    std::memset(&m_AppIdentity, 0, sizeof m_AppIdentity);
    std::memset(&m_SourceIdentity, 0, sizeof m_SourceIdentity);
    m_SourceIdentity.Id = 0xFFFFFFFF;
    m_SourceIdentity.Version.Country = 0xFFFF;
    m_SourceIdentity.ProtocolMajor = 0xFFFF;
    m_SourceIdentity.ProtocolMinor = 0xFFFF;
    pfbase::CopyUtf8ToField(m_SourceIdentity.Manufacturer, sizeof m_SourceIdentity.Manufacturer,
                            "Bexora Doradodezurodezu AG");
    pfbase::CopyUtf8ToField(m_SourceIdentity.ProductName, sizeof m_SourceIdentity.ProductName,
                            "CTWAINSource Base Class");
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        m_Palette[i] = PaletteEntry{v, v, v, 0};
    }
    // Read while the library loads: a setting that cannot be had keeps its
    // default rather than ending the process.
    try {
        CRegistry registry;
        registry.SetKeyName(kTwainSourceSettingsKey);
        m_UseTwainDsm = registry.GetInt(kSettingSection, kSettingName, 0);
    } catch (...) {
    }
}

CTWAINSource::~CTWAINSource() {
    // Images nobody fetched go with the source.
    TW_UINT16 remaining = 0;
    DropImages(true, &remaining);
    try {
        CRegistry registry;
        registry.SetKeyName(kTwainSourceSettingsKey);
        registry.WriteInt(kSettingSection, kSettingName, m_UseTwainDsm, nullptr, pfreg::Root::CurrentUser);
    } catch (...) {
    }
}

const CTWAINSource::Row* CTWAINSource::FindRow(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) {
#define OP(call) [](CTWAINSource & s, [[maybe_unused]] TW_UINT16 m, [[maybe_unused]] TW_MEMREF d) -> TW_UINT16 { \
    return s.call;                                                                                             \
}
#define DATA(type) static_cast<type*>(d)
    constexpr Gate None = Gate::None;
    static const Row kRows[] = {
        // DG_CONTROL
        {DG_CONTROL, DAT_CAPABILITY, MSG_GET, kAnyState, 0, 0, true, None, 0, OP(Get(DATA(TW_CAPABILITY)))},
        {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, kAnyState, 0, 0, true, None, 0,
         OP(GetCurrent(DATA(TW_CAPABILITY)))},
        {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT, kAnyState, 0, 0, true, None, 0,
         OP(GetDefault(DATA(TW_CAPABILITY)))},
        {DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT, kAnyState, 0, 0, true, None, 0,
         OP(QuerySupport(DATA(TW_CAPABILITY)))},
        {DG_CONTROL, DAT_CAPABILITY, MSG_RESET, kS4, 0, TWCC_SEQERROR, true, None, 0, OP(Reset(DATA(TW_CAPABILITY)))},
        {DG_CONTROL, DAT_CAPABILITY, MSG_SET, kS4, 0, TWCC_SEQERROR, true, Gate::ExtendedCap, 0,
         OP(Set(DATA(TW_CAPABILITY)))},
        {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, kS5to7, 0, TWCC_SEQERROR, true, None, 0,
         OP(ProcessEvent(DATA(TW_EVENT)))},
        {DG_CONTROL, DAT_STATUS, MSG_GET, kAnyState, 0, 0, true, None, 0, OP(GetStatus(DATA(TW_STATUS)))},
        {DG_CONTROL, DAT_XFERGROUP, MSG_GET, kS4to6, 0, TWCC_SEQERROR, true, None, 0,
         OP(GetXferGroup(DATA(TW_UINT32)))},
        {DG_CONTROL, DAT_CUSTOMDSDATA, MSG_GET, kS4to5, 0, TWCC_SEQERROR, true, None, 0,
         OP(GetCustomDSData(DATA(TW_CUSTOMDSDATA)))},
        {DG_CONTROL, DAT_CUSTOMDSDATA, MSG_SET, kS4, 0, TWCC_SEQERROR, true, None, 0,
         OP(SetCustomDSData(DATA(TW_CUSTOMDSDATA)))},
        {DG_CONTROL, DAT_DEVICEEVENT, MSG_GET, kS4to7, 0, TWCC_SEQERROR, false, None, 0, OP(GetDeviceEvent(d))},
        {DG_CONTROL, DAT_FILESYSTEM, MSG_CHANGEDIRECTORY, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(FileSystem(m, d))},
        {DG_CONTROL, DAT_FILESYSTEM, MSG_CREATEDIRECTORY, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(FileSystem(m, d))},
        {DG_CONTROL, DAT_FILESYSTEM, MSG_DELETE, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(FileSystem(m, d))},
        {DG_CONTROL, DAT_FILESYSTEM, MSG_FORMATMEDIA, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(FileSystem(m, d))},
        {DG_CONTROL, DAT_FILESYSTEM, MSG_RENAME, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(FileSystem(m, d))},
        {DG_CONTROL, DAT_FILESYSTEM, MSG_GETCLOSE, kS4to6, 0, TWCC_SEQERROR, false, None, 0, OP(FileSystem(m, d))},
        {DG_CONTROL, DAT_FILESYSTEM, MSG_GETFIRSTFILE, kS4to6, 0, TWCC_SEQERROR, false, None, 0, OP(FileSystem(m, d))},
        {DG_CONTROL, DAT_FILESYSTEM, MSG_GETNEXTFILE, kS4to6, 0, TWCC_SEQERROR, false, None, 0, OP(FileSystem(m, d))},
        {DG_CONTROL, DAT_FILESYSTEM, MSG_GETINFO, kS4to7, 0, TWCC_SEQERROR, false, None, 0, OP(FileSystem(m, d))},
        {DG_CONTROL, DAT_PASSTHRU, MSG_PASSTHRU, kS4to7, 0, TWCC_SEQERROR, false, None, 0, OP(PassThru(d))},
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, kS4to7, 0, TWCC_SEQERROR, true, None, 0,
         OP(PendingXfersGet(DATA(TW_PENDINGXFERS)))},
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, kS6to7, 0, TWCC_SEQERROR, true, None, 0,
         OP(PendingXfersEnd(DATA(TW_PENDINGXFERS)))},
        // Served before any transfer too: an application that drops an
        // announced image must still be able to disable the source.
        {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, kS6, 0, TWCC_SEQERROR, true, None, 0,
         OP(PendingXfersReset(DATA(TW_PENDINGXFERS)))},
        {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, kS4to6, 0, TWCC_SEQERROR, false, None, 0,
         OP(SetupFileXfer(m, DATA(TW_SETUPFILEXFER)))},
        {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT, kS4to6, 0, TWCC_SEQERROR, false, None, 0,
         OP(SetupFileXfer(m, DATA(TW_SETUPFILEXFER)))},
        {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, kS4to6, 0, TWCC_SEQERROR, false, None, 0,
         OP(SetupFileXfer(m, DATA(TW_SETUPFILEXFER)))},
        {DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET, kS4, 0, TWCC_SEQERROR, false, None, 0,
         OP(SetupFileXfer(m, DATA(TW_SETUPFILEXFER)))},
        {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, kS4to6, 0, TWCC_SEQERROR, true, None, 0,
         OP(GetSetupMemXfer(DATA(TW_SETUPMEMXFER)))},
        // The state walks of these three are their own.
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, kAnyState, 0, 0, false, None, 0,
         OP(EnableDSRow(DATA(TW_USERINTERFACE)))},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, kS4, 5, TWCC_SEQERROR, false, None, 0,
         OP(EnableDSUIOnly(DATA(TW_USERINTERFACE)))},
        {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, kAnyState, 0, 0, false, None, 0,
         OP(DisableDSRow(DATA(TW_USERINTERFACE)))},
        {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, kS3, 4, TWCC_OPERATIONERROR, true, None, 0,
         OP(m_Device.openDevice(DATA(TW_IDENTITY)))},
        {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, kAnyState, 0, 0, false, None, 0, OP(CloseDSRow())},
        {DG_CONTROL, DAT_IDENTITY, MSG_GET, kAnyState, 0, 0, true, None, 0, OP(m_Device.identify(DATA(TW_IDENTITY)))},
        // The manager's entry points come before the open and stay until
        // the close.
        {DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, kS3, 0, TWCC_SEQERROR, true, None, 0,
         OP(SetEntryPoint(DATA(TW_ENTRYPOINT)))},
        // DG_IMAGE
        {DG_IMAGE, DAT_CIECOLOR, MSG_GET, kS4to6, 0, TWCC_SEQERROR, false, None, 0, OP(GetCIEColor(d))},
        {DG_IMAGE, DAT_EXTIMAGEINFO, MSG_GET, kS7, 0, TWCC_SEQERROR, false, None, 0, OP(GetExtImageInfo(d))},
        {DG_IMAGE, DAT_GRAYRESPONSE, MSG_RESET, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(GrayResponse(m, d))},
        {DG_IMAGE, DAT_GRAYRESPONSE, MSG_SET, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(GrayResponse(m, d))},
        {DG_IMAGE, DAT_RGBRESPONSE, MSG_RESET, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(RgbResponse(m, d))},
        {DG_IMAGE, DAT_RGBRESPONSE, MSG_SET, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(RgbResponse(m, d))},
        {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, kS6, 7, TWCC_SEQERROR, false, Gate::Mechanism, TWSX_FILE,
         OP(ImageFileXfer())},
        {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, kS6to7, 0, TWCC_SEQERROR, true, None, 0,
         OP(GetImageInfo(DATA(TW_IMAGEINFO)))},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, kS4to6, 0, TWCC_SEQERROR, true, None, 0,
         OP(ImageLayout(m, DATA(TW_IMAGELAYOUT)))},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT, kS4to6, 0, TWCC_SEQERROR, true, None, 0,
         OP(ImageLayout(m, DATA(TW_IMAGELAYOUT)))},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET, kS4, 0, TWCC_SEQERROR, true, None, 0,
         OP(ImageLayout(m, DATA(TW_IMAGELAYOUT)))},
        {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, kS4, 0, TWCC_SEQERROR, true, None, 0,
         OP(ImageLayout(m, DATA(TW_IMAGELAYOUT)))},
        {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, kS6to7, 7, TWCC_SEQERROR, true, Gate::Mechanism, TWSX_MEMORY,
         OP(ImageMemXfer(DATA(TW_IMAGEMEMXFER)))},
        {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, kS6, 7, TWCC_SEQERROR, true, Gate::Mechanism, TWSX_NATIVE,
         OP(ImageNativeXfer(DATA(TW_HANDLE)))},
        {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_GET, kS4to6, 0, TWCC_SEQERROR, false, None, 0, OP(JpegCompression(m, d))},
        {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_GETDEFAULT, kS4to6, 0, TWCC_SEQERROR, false, None, 0,
         OP(JpegCompression(m, d))},
        {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_RESET, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(JpegCompression(m, d))},
        {DG_IMAGE, DAT_JPEGCOMPRESSION, MSG_SET, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(JpegCompression(m, d))},
        {DG_IMAGE, DAT_PALETTE8, MSG_GET, kS4to6, 0, TWCC_SEQERROR, true, None, 0,
         OP(Palette8(m, DATA(TW_PALETTE8)))},
        {DG_IMAGE, DAT_PALETTE8, MSG_GETDEFAULT, kS4to6, 0, TWCC_SEQERROR, false, None, 0,
         OP(Palette8(m, DATA(TW_PALETTE8)))},
        {DG_IMAGE, DAT_PALETTE8, MSG_RESET, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(Palette8(m, DATA(TW_PALETTE8)))},
        {DG_IMAGE, DAT_PALETTE8, MSG_SET, kS4, 0, TWCC_SEQERROR, false, None, 0, OP(Palette8(m, DATA(TW_PALETTE8)))},
        // DG_AUDIO
        {DG_AUDIO, DAT_AUDIOFILEXFER, MSG_GET, kS6, 7, TWCC_SEQERROR, false, None, 0, OP(AudioFileXfer())},
        {DG_AUDIO, DAT_AUDIOINFO, MSG_GET, kS6to7, 0, TWCC_SEQERROR, false, None, 0, OP(AudioInfo(d))},
        {DG_AUDIO, DAT_AUDIONATIVEXFER, MSG_GET, kS6, 7, TWCC_SEQERROR, false, None, 0, OP(AudioNativeXfer(d))},
    };
#undef DATA
#undef OP
    for (const Row& row : kRows) {
        if (row.dg == dg && row.dat == dat && row.msg == msg) return &row;
    }
    return nullptr;
}

TW_UINT16 CTWAINSource::RunRow(const Row& row, TW_MEMREF data) {
    const int32_t state = m_State;
    bool allowed = (row.states & StateBit(state)) != 0;
    if (!allowed && row.gate == Gate::ExtendedCap && (state == 5 || state == 6) && data)
        allowed = IsExtendedCap(static_cast<TW_CAPABILITY*>(data)->Cap);
    if (!allowed) {
        m_ConditionCode = row.otherwise;
        return TWRC_FAILURE;
    }
    if (row.needsData && !data) {
        m_ConditionCode = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    if (row.gate == Gate::Mechanism &&
        GetCapValue(ICAP_XFERMECH, TWSX_NATIVE, CAPITEM_CURRENT) != static_cast<double>(row.mechanism)) {
        m_ConditionCode = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    const TW_UINT16 rc = row.run(*this, row.msg, data);
    if (rc == TWRC_SUCCESS && row.then != 0) m_State = row.then;
    return rc;
}

TW_UINT16 CTWAINSource::EnableDSRow(TW_USERINTERFACE* ui) {
    // A second enable of an enabled source drops it back to open, so the
    // application's disable that follows is a sequence error too and its
    // close takes the window down. A source not yet open stays closed, and
    // one with images announced keeps them for their transfers.
    if (m_State != 4) {
        if (m_State == 5) m_State = 4;
        m_ConditionCode = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    if (!ui) {
        m_ConditionCode = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    // Without a user interface the source acquires at once and may announce
    // a transfer (state 6) or ask to be closed before it returns: it is
    // enabled from the start, and stays so when it fails.
    if (!ui->ShowUI) m_State = 5;
    m_ShowUI = ui->ShowUI;
    const TW_UINT16 rc = m_Device.enableDevice(ui);
    m_ShowUI = ui->ShowUI;
    if (rc == TWRC_SUCCESS && ui->ShowUI) m_State = 5;
    return rc;
}

TW_UINT16 CTWAINSource::DisableDSRow(TW_USERINTERFACE* ui) {
    const int32_t state = m_State;
    if (state == 6 || state == 7) {
        // The pending transfers go first; the reset leaves the source in
        // state 5 when it succeeds.
        TW_PENDINGXFERS pending{};
        if (RunRow(*FindRow(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET), &pending) != TWRC_SUCCESS) {
            m_ConditionCode = TWCC_SEQERROR;
            return TWRC_FAILURE;
        }
    }
    if (m_State != 5) {
        m_ConditionCode = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    const TW_UINT16 rc = m_Device.disableDevice(ui);
    if (rc == TWRC_SUCCESS) m_State = 4;
    return rc;
}

TW_UINT16 CTWAINSource::CloseDSRow() {
    if (m_State >= 5) {
        TW_USERINTERFACE ui{TW_FALSE, TW_FALSE, nullptr};
        if (DisableDSRow(&ui) != TWRC_SUCCESS) {
            m_ConditionCode = TWCC_OPERATIONERROR;
            return TWRC_FAILURE;
        }
    }
    if (m_State != 4) {
        m_ConditionCode = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    const TW_UINT16 rc = m_Device.closeDevice();
    if (rc == TWRC_SUCCESS) {
        m_State = 3;
        m_Memory.Forget();
    }
    return rc;
}

TW_UINT16 CTWAINSource::SetEntryPoint(const TW_ENTRYPOINT* entry) {
    if (!m_Memory.Use(*entry)) {
        m_ConditionCode = TWCC_BADVALUE;
        return TWRC_FAILURE;
    }
    return TWRC_SUCCESS;
}

TW_UINT16 CTWAINSource::DispatchTriplet2(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    const bool status = dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET;
    // Event processing runs for every message of the application's loop:
    // it is never logged, unless it fails by an exception.
    const bool processEvent = msg == MSG_PROCESSEVENT;
    TW_UINT16 rc = TWRC_FAILURE;
    bool caught = false;
    if (!status) m_ConditionCode = TWCC_SUCCESS;
    try {
        bool handled = false;
        if (!processEvent) {
            const std::string text = FormatTriplet(dg, dat, msg, data);
            Log(kTracexTriplets, "Start: " + text, __LINE__);
            rc = PreDispatch(dg, dat, msg, data);
            handled = rc != TWRC_FAILURE;
            // A hook that set a condition code handled the triplet and
            // failed; only the status query is answered whatever it says.
            if (!handled && m_ConditionCode != TWCC_SUCCESS && !status) handled = true;
        }
        if (!handled) {
            const Row* row = FindRow(dg, dat, msg);
            rc = row ? RunRow(*row, data) : TWRC_FAILURE;
            if (rc == TWRC_FAILURE && m_ConditionCode == TWCC_SUCCESS) m_ConditionCode = TWCC_BADPROTOCOL;
        }
    } catch (CException* e) {
        caught = true;
        char message[2048] = "";
        if (e) {
            e->GetErrorMessage(message, sizeof message);
            e->Delete();
        }
        LogCaught("CException caught in CTWAINSource::=2:\n - ", message, __LINE__);
    } catch (...) {
        caught = true;
        LogCaught("System exception caught in CTWAINSource::DispatchTriplet2", "", __LINE__);
    }
    if (caught) {
        m_ConditionCode = TWCC_OPERATIONERROR;
        rc = TWRC_FAILURE;
    }
    if (!processEvent || caught) WriteEndLine(dg, dat, msg, rc);
    return rc;
}

void CTWAINSource::WriteEndLine(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_UINT16 rc) noexcept {
    if (!KbModuleLog().enabled(kTracexTriplets)) return;
    try {
        Log(kTracexTriplets,
            "End  : " + FormatTriplet(dg, dat, msg, nullptr) + " ReturnCode=" + WithoutBlanks(ReturnCodeText(rc)) +
                ", CheckCode=" + WithoutBlanks(ConditionCodeText(m_ConditionCode)) + "\n",
            __LINE__);
    } catch (...) {
    }
}

std::string CTWAINSource::FormatTriplet(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    std::string text =
        WithoutBlanks(DataGroupText(dg) + "/" + DataArgumentTypeText(dat) + "/" + MessageText(msg)) + " ";
    if (dat == DAT_CAPABILITY && data) {
        const TW_UINT16 id = static_cast<const TW_CAPABILITY*>(data)->Cap;
        text += "\"" + CapabilityName(id) + "\"" + (GetCap(id) ? " found." : " not found!");
    }
    return text;
}

bool CTWAINSource::SendToSourceManager(TW_UINT16 msg) {
    const DSMENTRYPROC entry = m_Memory.Entry();
    if (!entry) return false;
    // The manager's answer changes nothing here: a notification it refuses
    // is one the application never hears of.
    entry(&m_SourceIdentity, &m_AppIdentity, DG_CONTROL, DAT_NULL, msg, nullptr);
    return true;
}

void CTWAINSource::Notify(TW_UINT16 msg, const char* logLine) {
    if (!SendToSourceManager(msg)) return;
    Log(kTracexNotifications, logLine, __LINE__);
}

void CTWAINSource::CloseDSReq() {
    if (!SendToSourceManager(MSG_CLOSEDSREQ)) return;
    Log(kTracexNotifications, "       DG_CONTROL/DAT_NULL/MSG_CLOSEDSREQ\n", __LINE__);
    // An open source becomes enabled, as the application expects of one
    // that asks to be closed. With images ready or in transfer the state
    // stays: lowered, it would refuse the application's MSG_ENDXFER and
    // leave the queued images behind.
    int32_t open = 4;
    m_State.compare_exchange_strong(open, 5);
}

void CTWAINSource::CloseDSOK() { Notify(MSG_CLOSEDSOK, "       DG_CONTROL/DAT_NULL/MSG_CLOSEDSOK\n"); }

void CTWAINSource::DeviceEvent() { Notify(MSG_DEVICEEVENT, "       DG_CONTROL/DAT_NULL/MSG_DEVICEEVENT\n"); }

bool CTWAINSource::IsUIEnabled() const { return m_ShowUI != 0 && m_State >= 5; }

TW_UINT16 CTWAINSource::ProcessEvent(TW_EVENT* event) {
    event->TWMessage = MSG_NULL;
    if (!m_ShowUI || !m_UIWindow) return TWRC_NOTDSEVENT;
    const intptr_t taken =
        pfbase::SendWindowMessage(m_UIWindow, kWmForwardMsg, 0, reinterpret_cast<intptr_t>(event->pEvent));
    return taken ? TWRC_DSEVENT : TWRC_NOTDSEVENT;
}

TW_UINT16 CTWAINSource::GetStatus(TW_STATUS* status) {
    status->ConditionCode = m_ConditionCode;
    status->Data = 0;
    m_ConditionCode = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

TW_UINT16 CTWAINSource::GetXferGroup(TW_UINT32* group) {
    *group = DG_IMAGE;
    m_ConditionCode = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

TW_UINT16 CTWAINSource::PreDispatch(TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) { return TWRC_FAILURE; }

// The default of every triplet the engine does not serve: TWRC_FAILURE
// without a condition code, which the dispatcher reports as
// TWCC_BADPROTOCOL.
TW_UINT16 CTWAINSource::GetCustomDSData(TW_CUSTOMDSDATA*) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::SetCustomDSData(TW_CUSTOMDSDATA*) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::SetupFileXfer(TW_UINT16, TW_SETUPFILEXFER*) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::FileSystem(TW_UINT16, TW_MEMREF) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::PassThru(TW_MEMREF) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::GetDeviceEvent(TW_MEMREF) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::EnableDSUIOnly(TW_USERINTERFACE*) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::GetExtImageInfo(TW_MEMREF) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::ImageFileXfer() { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::GetCIEColor(TW_MEMREF) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::JpegCompression(TW_UINT16, TW_MEMREF) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::GrayResponse(TW_UINT16, TW_MEMREF) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::RgbResponse(TW_UINT16, TW_MEMREF) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::AudioFileXfer() { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::AudioInfo(TW_MEMREF) { return TWRC_FAILURE; }
TW_UINT16 CTWAINSource::AudioNativeXfer(TW_MEMREF) { return TWRC_FAILURE; }
