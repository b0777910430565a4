/*
 * Keeps one table of function slots for BusLink and forwards calls through it. Load picks a file,
 * loads it and lets the binder overwrite the rows it finds; Unload puts the stubs back. A wrapper
 * reads its row anew on each call and casts it back to the entry point's type, so it follows a
 * load or unload without being told. The table, the module handle and the bound count are shared,
 * unlocked globals, so loading and unloading must not overlap with other calls.
 */
#include "transport/Transport.h"

#include "base/Module.h"
#include "base/Path.h"

#include <string>
#include <strings.h>
#include <type_traits>

namespace devcore::transport {

namespace {

constexpr const char* kBusLinkName = "BusLink.dll";

// The default stub of an entry point of type F: answers `Answer` (null for
// the allocators, nothing for BusL_Free) and touches none of its arguments.
template <class F, int Answer>
struct Stub;
// Matching on the function pointer type recovers R and A, so the stub has exactly the signature of
// the entry point it stands in for and can be called through the same cast as the real one.
template <class R, class... A, int Answer>
struct Stub<R (*)(A...), Answer> {
    static R Call(A...) {
        // The branches must be if constexpr: a plain if would also compile the returns that do not
        // fit R, such as a value return in a void function.
        if constexpr (std::is_void_v<R>) return;
        else if constexpr (std::is_pointer_v<R>) return nullptr;
        else return R(Answer);
    }
};

template <class F, int Answer>
pfbase::BindingRow Row(const char* name) {
    return pfbase::MakeBindingRow(&Stub<F, Answer>::Call, name);
}

// One name yields both the type and the string to look up, so the two cannot drift apart. The
// leading :: selects the declaration from BusLink.h; without it, a name such as BusL_Init would
// find the wrapper in this namespace. Inside decltype the function is not used, so no link to
// BusLink arises.
#define DVC_BUSL_ROW(name, answer) Row<decltype(&::name), answer>(#name)

// The 31 rows in the transport's order; the numbers name them below.
enum Entry {
    // The order must equal that of g_rows, because Slot indexes the table with these values:
    // kQueryFrame is 19 and must meet the twentieth row. A new entry goes at the same place in
    // both lists, before kEntries, which is the table's size.
    kInit, kExit, kCanHandle, kGetVersion, kFindCameras, kConnectCamera, kConnectLoader, kGetCameraVersion,
    kGet1394DriverVersion, kDisconnectCamera, kGetFPGAStatus, kGetFPGALoadCapabilities, kOperateCommand,
    kSendCommands, kWriteDataToCamera, kReadDataFromCamera, kConfigureFrameInterim, kConfigureFrame,
    kConfigureFrameEx, kQueryFrame, kOpenFrameTransfer, kCloseFrameTransfer, kStartAcquisition,
    kAbortAcquisition, kInternConfig, kGetFrameTransferMode, kAllocFrameFeatures, kAllocFrameSequence,
    kAllocAcqpara, kFree, kUnRegisterGenCB, kEntries
};

// Rows without a wrapper below, such as BusL_CanHandle and the allocators, are still handed to the
// binder. For pointer and void results the answer argument has no effect.
pfbase::BindingRow g_rows[kEntries] = {
    DVC_BUSL_ROW(BusL_Init, 1),
    DVC_BUSL_ROW(BusL_Exit, 1),
    DVC_BUSL_ROW(BusL_CanHandle, 1),
    DVC_BUSL_ROW(BusL_GetVersion, 1),
    DVC_BUSL_ROW(BusL_FindCameras, 1),
    DVC_BUSL_ROW(BusL_ConnectCamera, 1),
    DVC_BUSL_ROW(BusL_ConnectLoader, 1),
    DVC_BUSL_ROW(BusL_GetCameraVersion, 1),
    DVC_BUSL_ROW(BusL_Get1394DriverVersion, 1),
    DVC_BUSL_ROW(BusL_DisconnectCamera, 1),
    DVC_BUSL_ROW(BusL_GetFPGAStatus, 1),
    DVC_BUSL_ROW(BusL_GetFPGALoadCapabilities, 1),
    DVC_BUSL_ROW(BusL_OperateCommand, 1),
    DVC_BUSL_ROW(BusL_SendCommands, 1),
    DVC_BUSL_ROW(BusL_WriteDataToCamera, 1),
    DVC_BUSL_ROW(BusL_ReadDataFromCamera, 1),
    DVC_BUSL_ROW(BusL_ConfigureFrameInterim, 1),
    DVC_BUSL_ROW(BusL_ConfigureFrame, 1),
    DVC_BUSL_ROW(BusL_ConfigureFrameEx, 1),
    DVC_BUSL_ROW(BusL_QueryFrame, 1),
    DVC_BUSL_ROW(BusL_OpenFrameTransfer, 1),
    DVC_BUSL_ROW(BusL_CloseFrameTransfer, 1),
    DVC_BUSL_ROW(BusL_StartAcquisition, 1),
    DVC_BUSL_ROW(BusL_AbortAcquisition, 1),
    DVC_BUSL_ROW(BusL_InternConfig, 1),
    DVC_BUSL_ROW(BusL_GetFrameTransferMode, 0),
    DVC_BUSL_ROW(BusL_Alloc_FRAME_FEATURES, 0),
    DVC_BUSL_ROW(BusL_Alloc_FRAME_SEQUENCE, 0),
    DVC_BUSL_ROW(BusL_Alloc_ACQPARA, 0),
    DVC_BUSL_ROW(BusL_Free, 0),
    DVC_BUSL_ROW(BusL_UnRegisterGenCB, 1),
};

#undef DVC_BUSL_ROW

// Null means nothing is loaded, and g_bound is then 0.
pfbase::ModuleHandle g_module = nullptr;
int g_bound = 0;

template <class F>
F Slot(Entry e) {
    // F must be the type the row was made with, since calling a function through another type is
    // undefined. The wrappers ensure this by naming the same entry point in decltype and in the
    // Entry value.
    return pfbase::SlotAs<F>(g_rows[e]);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The file to load for an explicit path: a folder gets "BusLink.dll" added,
// a path naming another file gets "\BusLink.dll" added; the ".dll" name
// maps to our file when loaded.
std::string BusLinkFile(std::string path) {
    // The path must not be empty, as back() needs a character; LoadFrom handles the empty case
    // before calling.
    if (IsSeparator(path.back())) return path + kBusLinkName;
    const size_t cut = path.find_last_of("\\/");
    const std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::string wanted = pfbase::ModuleFileName(kBusLinkName);
    // Both names pass through the same mapping and are compared without regard to case. So
    // "libs/BusLink.dll" stays as it is, while "libs" has the last part "libs", does not match,
    // and becomes "libs/BusLink.dll".
    if (strcasecmp(pfbase::ModuleFileName(last).c_str(), wanted.c_str()) != 0) path += std::string("/") + kBusLinkName;
    return path;
}

pfbase::ModuleHandle LoadFrom(const char* path, const char* anchorName, bool tryPlainName) {
    // The anchor counts only when path is null, and its result is final: a failure here does not
    // go on to the program's folder.
    if (!path && anchorName) return pfbase::LoadModuleBeside(anchorName, kBusLinkName, tryPlainName);
    std::string file;
    if (path) {
        file = path;
    } else {
        std::string program;
        if (pfbase::ModuleFilePath(nullptr, &program)) file = pfbase::DirName(program);
    }
    // Reached with an empty path argument or when the program's folder could not be found. The
    // plain name is then the only candidate, so it is tried even if tryPlainName is false.
    if (file.empty()) return pfbase::LoadModule(kBusLinkName);
    pfbase::ModuleHandle module = pfbase::LoadModule(BusLinkFile(file));
    if (!module && tryPlainName) module = pfbase::LoadModule(kBusLinkName);
    return module;
}

} // namespace

int Load(const char* path, const char* anchorName, bool tryPlainName) {
    // A module bound before is freed first, so its handle is not lost; if
    // the new load fails, the stubs answer.
    Unload();
    // The result is 0 both when no module loads and when one loads but none of its names bind;
    // IsLoaded tells the two apart. A partly bound module is kept.
    g_module = LoadFrom(path, anchorName, tryPlainName);
    if (!g_module) return 0;
    g_bound = pfbase::BindTable(g_module, g_rows, kEntries);
    return g_bound;
}

// Makes no BusL_Exit call itself. A caller that wants one must make it first, because afterwards
// that slot holds the stub, which just returns 1.
void Unload() {
    // Stubs go back before the module goes, so no slot points into freed code.
    pfbase::ResetBindingTable(g_rows, kEntries);
    if (g_module) pfbase::FreeModule(g_module);
    // Clearing the handle makes a second Unload harmless, as the module is not freed twice.
    g_module = nullptr;
    g_bound = 0;
}

bool IsLoaded() { return g_module != nullptr; }
int BoundNames() { return g_bound; }

BusLResult BusL_Init(GenCB callback, uintptr_t user) {
    return Slot<decltype(&::BusL_Init)>(kInit)(callback, user);
}
BusLResult BusL_Exit() { return Slot<decltype(&::BusL_Exit)>(kExit)(); }
BusLResult BusL_GetVersion(int32_t type, VersionRecord* record) {
    return Slot<decltype(&::BusL_GetVersion)>(kGetVersion)(type, record);
}
// When the stub answers, the result is 1 and pNumber and list are left as they were, so check the
// result before reading them.
BusLResult BusL_FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber, uint64_t* list) {
    return Slot<decltype(&::BusL_FindCameras)>(kFindCameras)(maskLo, maskHi, pNumber, list);
}
BusLResult BusL_ConnectCamera(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser) {
    return Slot<decltype(&::BusL_ConnectCamera)>(kConnectCamera)(lo, hi, msgCb, msgUser);
}
BusLResult BusL_ConnectLoader(uint32_t lo, uint32_t hi) {
    return Slot<decltype(&::BusL_ConnectLoader)>(kConnectLoader)(lo, hi);
}
BusLResult BusL_Get1394DriverVersion(uint32_t lo, uint32_t hi, VersionRecord* record) {
    return Slot<decltype(&::BusL_Get1394DriverVersion)>(kGet1394DriverVersion)(lo, hi, record);
}
BusLResult BusL_DisconnectCamera(uint32_t lo, uint32_t hi) {
    return Slot<decltype(&::BusL_DisconnectCamera)>(kDisconnectCamera)(lo, hi);
}
BusLResult BusL_GetFPGAStatus(uint32_t lo, uint32_t hi, int32_t* status) {
    return Slot<decltype(&::BusL_GetFPGAStatus)>(kGetFPGAStatus)(lo, hi, status);
}
BusLResult BusL_OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command) {
    return Slot<decltype(&::BusL_OperateCommand)>(kOperateCommand)(lo, hi, command);
}
// The stub returns 1 without ever calling the callback, so a caller must not wait for a completion
// after that answer.
BusLResult BusL_SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list, CmdCB callback,
                             uintptr_t user) {
    return Slot<decltype(&::BusL_SendCommands)>(kSendCommands)(lo, hi, count, list, callback, user);
}
BusLResult BusL_WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                  uint32_t subkind, uint32_t* cameraAddress, uint32_t timeoutMs) {
    return Slot<decltype(&::BusL_WriteDataToCamera)>(kWriteDataToCamera)(lo, hi, length, data, kind, subkind,
                                                                         cameraAddress, timeoutMs);
}
BusLResult BusL_ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                   uint32_t subkind, uint32_t* cameraAddress, uint32_t timeoutMs) {
    return Slot<decltype(&::BusL_ReadDataFromCamera)>(kReadDataFromCamera)(lo, hi, length, data, kind, subkind,
                                                                           cameraAddress, timeoutMs);
}
BusLResult BusL_ConfigureFrameEx(uint32_t lo, uint32_t hi, FRAME_FEATURES* list, int32_t variant) {
    return Slot<decltype(&::BusL_ConfigureFrameEx)>(kConfigureFrameEx)(lo, hi, list, variant);
}
BusLResult BusL_QueryFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return Slot<decltype(&::BusL_QueryFrame)>(kQueryFrame)(lo, hi, list);
}
BusLResult BusL_OpenFrameTransfer(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* sequence) {
    return Slot<decltype(&::BusL_OpenFrameTransfer)>(kOpenFrameTransfer)(lo, hi, sequence);
}
BusLResult BusL_CloseFrameTransfer(uint32_t lo, uint32_t hi) {
    return Slot<decltype(&::BusL_CloseFrameTransfer)>(kCloseFrameTransfer)(lo, hi);
}
BusLResult BusL_StartAcquisition(uint32_t lo, uint32_t hi, ACQPARA* acq) {
    return Slot<decltype(&::BusL_StartAcquisition)>(kStartAcquisition)(lo, hi, acq);
}
BusLResult BusL_AbortAcquisition(uint32_t lo, uint32_t hi) {
    return Slot<decltype(&::BusL_AbortAcquisition)>(kAbortAcquisition)(lo, hi);
}
BusLResult BusL_InternConfig(uint32_t lo, uint32_t hi, int32_t* pValue, uint32_t type) {
    return Slot<decltype(&::BusL_InternConfig)>(kInternConfig)(lo, hi, pValue, type);
}
// Unlike the other wrappers, this one gets 0 from its stub, so a 0 does not show that BusLink was
// reached.
BusLResult BusL_GetFrameTransferMode(uint32_t lo, uint32_t hi) {
    return Slot<decltype(&::BusL_GetFrameTransferMode)>(kGetFrameTransferMode)(lo, hi);
}

} // namespace devcore::transport
