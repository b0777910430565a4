#include "UsbLinkAdmin.h"

#include "Trace.h"
#include "base/Interaction.h"
#include "base/Path.h"
#include "buslink/UsbLink.h"

#include <algorithm>
#include <string>

namespace buslink {

namespace {

// The answers of the stubs left in the slots of missing names.
template <class F>
struct Stub;
template <class R, class... A>
struct Stub<R(BUSL_CALL*)(A...)> {
    template <int V>
    static R BUSL_CALL Answer(A...) {
        return R(V);
    }
    // Null for the allocators, no effect for the procedures.
    static R BUSL_CALL Nothing(A...) { return R(); }
};

template <class F>
pfbase::BindingRow Fails(const char* name) {
    return pfbase::MakeBindingRow<F>(&Stub<F>::template Answer<BUSL_ERR_FAILED>, name);
}
// A camera UsbLink cannot be asked about is not its camera.
template <class F>
pfbase::BindingRow NotHeld(const char* name) {
    return pfbase::MakeBindingRow<F>(&Stub<F>::template Answer<BUSL_ERR_NOT_HELD>, name);
}
template <class F>
pfbase::BindingRow Zero(const char* name) {
    return pfbase::MakeBindingRow<F>(&Stub<F>::template Answer<0>, name);
}
template <class F>
pfbase::BindingRow Nothing(const char* name) {
    return pfbase::MakeBindingRow<F>(&Stub<F>::Nothing, name);
}

// The binding table in UsbLink's order: name and the stub of a missing name.
#define USBL_TABLE(X)                                                                                          \
    X(Init, Fails) X(Exit, Fails) X(CanHandle, Fails) X(GetVersion, Fails) X(FindCameras, Fails)                \
    X(ConnectCamera, Fails) X(ConnectLoader, Fails) X(IsConnected, NotHeld) X(GetCameraVersion, Fails)          \
    X(Get1394DriverVersion, Fails) X(DisconnectCamera, Fails) X(GetFPGAStatus, Fails)                          \
    X(GetFPGALoadCapabilities, Fails) X(OperateCommand, Fails) X(SendCommands, Fails)                          \
    X(WriteDataToCamera, Fails) X(ReadDataFromCamera, Fails) X(ConfigureFrameInterim, Fails)                   \
    X(ConfigureFrame, Fails) X(ConfigureFrameEx, Fails) X(QueryFrame, Fails) X(OpenFrameTransfer, Fails)       \
    X(CloseFrameTransfer, Fails) X(StartAcquisition, Fails) X(AbortAcquisition, Fails)                         \
    X(InternConfig, Fails) X(GetFrameTransferMode, Zero) X(Alloc_FRAME_FEATURES, Nothing)                      \
    X(Alloc_FRAME_SEQUENCE, Nothing) X(Alloc_ACQPARA, Nothing) X(Free, Nothing) X(FinalizeDevices, Nothing)    \
    X(GetDeviceCount, Zero) X(GetLastHResult, Zero) X(GetLastHError, Zero) X(GetCameraDescription, Fails)      \
    X(GetCameraSerialNumber, Fails) X(GetQ5Set, Fails) X(SetPtpProperties, Fails) X(GetPtpProperties, Fails)   \
    X(StartCapture, Fails) X(TerminateCapture, Fails) X(PrepareCapture, Fails) X(GetActualThumbNail, Fails)    \
    X(GetActualImage, Fails) X(DeleteImagesInRAM, Fails) X(AbortManualWhiteBalance, Fails)                     \
    X(GetImageDimensions, Fails) X(GetQ5DescriptionSet, Fails) X(DataExchange, Fails)

#define USBL_INDEX(name, stub) k##name,
enum Entry : int { USBL_TABLE(USBL_INDEX) kEntryCount };
#undef USBL_INDEX
static_assert(kEntryCount == UsbLinkAdmin::kEntryPoints, "UsbLink is bound by 50 names");

#define USBL_ROW(name, stub) stub<UsbL_##name##Fn>("UsbL_" #name),
const pfbase::BindingRow kTable[kEntryCount] = {USBL_TABLE(USBL_ROW)};
#undef USBL_ROW
#undef USBL_TABLE

// The maker's company id with a model byte of 0xF0 to 0xFF: its USB cameras.
constexpr uint32_t kFirstUsbModel = (0x52E7A9u << 8) | 0xF0;
constexpr uint32_t kLastUsbModel = (0x52E7A9u << 8) | 0xFF;

constexpr uint32_t kConfigReportBits = 3;   // InternConfig type of the report bits

} // namespace

UsbLinkAdmin& TheUsbLinkAdmin() {
    static UsbLinkAdmin admin;
    return admin;
}

UsbLinkAdmin::UsbLinkAdmin() : os_(pfbase::GetOsVersion()) { std::copy(kTable, kTable + kEntryCount, rows_); }

UsbLinkAdmin::~UsbLinkAdmin() {
    pfbase::ResetBindingTable(rows_, kEntryPoints);
    pfbase::FreeModule(module_);
}

bool UsbLinkAdmin::request() {
    if (state_ == kNotTried) loadGate();
    return state_ == kLoaded;
}

// UsbLink is offered on systems of version 5.x with a minor version other
// than 0 only; elsewhere nothing is tried and the state stays "not tried".
void UsbLinkAdmin::loadGate() {
    pfbase::CriticalSection::Guard g(lock_);
    if (state_ != kNotTried || os_.major != 5 || os_.minor == 0) return;
    state_ = load() > 0 ? kLoaded : kUnusable;
}

// Loads UsbLink from BusLink's folder (its own dependencies are found
// through its run path, in its folder first) and binds the table; the result
// is the number of names bound. A file that is there but does not load is
// told apart from a missing one, and a missing runtime library is shown.
int UsbLinkAdmin::load() {
    const std::string file = "UsbLink.dll";
    std::string anchor;
    const std::string path =
        pfbase::LoadedModulePath("BusLink.dll", &anchor) ? pfbase::JoinPath(pfbase::DirName(anchor), file) : file;
    module_ = pfbase::LoadModule(path);
    if (!module_) {
        if (pfbase::MapModuleImage(path)) {
            TraceAlways("UsbLink.dll found\n");
            std::string missing;
            if (!pfbase::MapModuleImage("msvcr71.dll")) missing += "msvcr71.dll ";
            if (!pfbase::MapModuleImage("msvcp71.dll")) missing += "msvcp71.dll ";
            if (!missing.empty())
                pfbase::MessageBox(nullptr, missing + " missing", "Loading UsbLink.dll",
                                   pfbase::kMbOk | pfbase::kMbIconWarning);
        }
        return 0;
    }
    return pfbase::BindTable(module_, rows_, kEntryPoints);
}

// Answered from the id alone; UsbLink is not asked.
int UsbLinkAdmin::CanHandle(uint32_t, uint32_t hi, fw1394::Guid* guidOut) {
    if (!request()) return 0;
    if (guidOut) *guidOut = fw1394::Guid{};
    return hi >= kFirstUsbModel && hi <= kLastUsbModel ? 1 : 0;
}

void UsbLinkAdmin::SetReportBits(uint32_t bits) {
    entry<UsbL_InternConfigFn>(kInternConfig)(0, 0, bits, kConfigReportBits);
}

// UsbLink has no transfer modes to choose from.
void UsbLinkAdmin::SetTransferMode(uint32_t) {}

int UsbLinkAdmin::GetConnectedCount() { return entry<UsbL_GetDeviceCountFn>(kGetDeviceCount)(); }

BusLResult UsbLinkAdmin::FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pCount, uint64_t* list) {
    return entry<UsbL_FindCamerasFn>(kFindCameras)(maskLo, maskHi, pCount, list);
}

// The interface class means nothing to UsbLink (CanHandle gave zeros), and
// the loader form connects like the ordinary one.
BusLResult UsbLinkAdmin::ConnectCamera(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser, int,
                                       const fw1394::Guid*) {
    return entry<UsbL_ConnectCameraFn>(kConnectCamera)(lo, hi, msgCb, msgUser);
}

BusLResult UsbLinkAdmin::DisconnectCamera(uint32_t lo, uint32_t hi) {
    return entry<UsbL_DisconnectCameraFn>(kDisconnectCamera)(lo, hi);
}

BusLResult UsbLinkAdmin::GetCameraVersion(uint32_t lo, uint32_t hi, VersionRecord* out) {
    return entry<UsbL_GetCameraVersionFn>(kGetCameraVersion)(lo, hi, out);
}

BusLResult UsbLinkAdmin::Get1394DriverVersion(uint32_t lo, uint32_t hi, VersionRecord* out) {
    return entry<UsbL_Get1394DriverVersionFn>(kGet1394DriverVersion)(lo, hi, out);
}

BusLResult UsbLinkAdmin::OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* cmd) {
    return entry<UsbL_OperateCommandFn>(kOperateCommand)(lo, hi, cmd);
}

BusLResult UsbLinkAdmin::SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list, CmdCB cb,
                                      uintptr_t user) {
    return entry<UsbL_SendCommandsFn>(kSendCommands)(lo, hi, count, list, cb, user);
}

BusLResult UsbLinkAdmin::WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                           uint32_t subkind, uint32_t* address, uint32_t timeoutMs) {
    return entry<UsbL_WriteDataToCameraFn>(kWriteDataToCamera)(lo, hi, length, data, kind, subkind, address,
                                                               timeoutMs);
}

BusLResult UsbLinkAdmin::ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                            uint32_t subkind, uint32_t* address, uint32_t timeoutMs) {
    return entry<UsbL_ReadDataFromCameraFn>(kReadDataFromCamera)(lo, hi, length, data, kind, subkind, address,
                                                                 timeoutMs);
}

BusLResult UsbLinkAdmin::ConfigureFrameInterim(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return entry<UsbL_ConfigureFrameInterimFn>(kConfigureFrameInterim)(lo, hi, list);
}

BusLResult UsbLinkAdmin::ConfigureFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return entry<UsbL_ConfigureFrameFn>(kConfigureFrame)(lo, hi, list);
}

BusLResult UsbLinkAdmin::ConfigureFrameEx(uint32_t lo, uint32_t hi, FRAME_FEATURES* list, int32_t variant) {
    return entry<UsbL_ConfigureFrameExFn>(kConfigureFrameEx)(lo, hi, list, variant);
}

BusLResult UsbLinkAdmin::QueryFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return entry<UsbL_QueryFrameFn>(kQueryFrame)(lo, hi, list);
}

BusLResult UsbLinkAdmin::OpenFrameTransfer(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* seq) {
    return entry<UsbL_OpenFrameTransferFn>(kOpenFrameTransfer)(lo, hi, seq);
}

BusLResult UsbLinkAdmin::CloseFrameTransfer(uint32_t lo, uint32_t hi) {
    return entry<UsbL_CloseFrameTransferFn>(kCloseFrameTransfer)(lo, hi);
}

// USB cameras always deliver through an open transfer.
BusLResult UsbLinkAdmin::GetFrameTransferMode(uint32_t, uint32_t) { return BUSL_TRANSFER_OPEN; }

BusLResult UsbLinkAdmin::StartAcquisition(uint32_t lo, uint32_t hi, ACQPARA* acq) {
    return entry<UsbL_StartAcquisitionFn>(kStartAcquisition)(lo, hi, acq);
}

BusLResult UsbLinkAdmin::AbortAcquisition(uint32_t lo, uint32_t hi) {
    return entry<UsbL_AbortAcquisitionFn>(kAbortAcquisition)(lo, hi);
}

BusLResult UsbLinkAdmin::InternConfig(uint32_t lo, uint32_t hi, uintptr_t value, uint32_t type) {
    return entry<UsbL_InternConfigFn>(kInternConfig)(lo, hi, value, type);
}

BusLResult UsbLinkAdmin::GetFPGAStatus(uint32_t lo, uint32_t hi, int32_t* out) {
    return entry<UsbL_GetFPGAStatusFn>(kGetFPGAStatus)(lo, hi, out);
}

BusLResult UsbLinkAdmin::GetFPGALoadInfo(uint32_t lo, uint32_t hi, int32_t* out) {
    return entry<UsbL_GetFPGALoadCapabilitiesFn>(kGetFPGALoadCapabilities)(lo, hi, out);
}

DevAdmin* UsbLinkAdmin::FindDevice(uint32_t lo, uint32_t hi) {
    return entry<UsbL_IsConnectedFn>(kIsConnected)(lo, hi) == 0 ? this : nullptr;
}

void UsbLinkAdmin::Shutdown() {
    entry<UsbL_FinalizeDevicesFn>(kFinalizeDevices)();
    entry<UsbL_ExitFn>(kExit)();
}

// UsbLink reports arrivals and removals of its cameras to the same pair.
void UsbLinkAdmin::SetCallback(GenCB cb, uintptr_t user) { entry<UsbL_InitFn>(kInit)(cb, user); }

} // namespace buslink
