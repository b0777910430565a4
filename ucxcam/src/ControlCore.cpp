/*
 * Loads the DevCore library at run time and connects its exports to a table of function rows. The
 * constructor fills the rows with stubs that report failure, Bind chooses a path, loads the module
 * and hands the rows to BindTable, and Unbind or the destructor puts the stubs back. The rows
 * therefore hold something callable before Bind and after Unbind too. The order is Bind, use
 * ending with DVC_Exit, then Unbind, which is the one place here that frees the module.
 */
#include "ControlCore.h"

#include "base/Path.h"

#include <cstring>
#include <strings.h>
#include <type_traits>

namespace ucx {
namespace {

constexpr const char* kDevCoreName = "DevCore.dll";

// The names DevCore's header declares already must have the types used here.
static_assert(std::is_same_v<dvc::SetApiVersion, decltype(&::DVC_SetApiVersion)> &&
                  std::is_same_v<dvc::GetCameraInfo, decltype(&::DVC_GetCameraInfo)> &&
                  std::is_same_v<dvc::IsUniversalCamera, decltype(&::DVC_IsUniversalCamera)> &&
                  std::is_same_v<dvc::GetUniversalMappingCameras, decltype(&::DVC_GetUniversalMappingCameras)> &&
                  std::is_same_v<dvc::GetUniversalMappingCamerasEx,
                                 decltype(&::DVC_GetUniversalMappingCamerasEx)> &&
                  std::is_same_v<dvc::SetUniversalMappingIndex, decltype(&::DVC_SetUniversalMappingIndex)> &&
                  std::is_same_v<dvc::GetUniversalMappingIndex, decltype(&::DVC_GetUniversalMappingIndex)>,
              "entry types agree with DevCore's declarations");

// The control core's other exports, declared with the manager.
static_assert(std::is_same_v<dvc::GetVersion, decltype(&::DVC_GetVersion)> &&
                  std::is_same_v<dvc::GetCameraVersion, decltype(&::DVC_GetCameraVersion)> &&
                  std::is_same_v<dvc::Init, decltype(&::DVC_Init)> &&
                  std::is_same_v<dvc::Exit, decltype(&::DVC_Exit)> &&
                  std::is_same_v<dvc::FindCameras, decltype(&::DVC_FindCameras)> &&
                  std::is_same_v<dvc::ConnectCamera, decltype(&::DVC_ConnectCamera)> &&
                  std::is_same_v<dvc::OpenCamera, decltype(&::DVC_OpenCamera)> &&
                  std::is_same_v<dvc::GetFeatureList, decltype(&::DVC_GetFeatureList)> &&
                  std::is_same_v<dvc::CloseCamera, decltype(&::DVC_CloseCamera)> &&
                  std::is_same_v<dvc::OperateCommand, decltype(&::DVC_OperateCommand)> &&
                  std::is_same_v<dvc::SendCommands, decltype(&::DVC_SendCommands)> &&
                  std::is_same_v<dvc::GetDataSize, decltype(&::DVC_GetDataSize)> &&
                  std::is_same_v<dvc::GetCameraImageInfo, decltype(&::DVC_GetCameraImageInfo)> &&
                  std::is_same_v<dvc::GetCameraImageInfoScan, decltype(&::DVC_GetCameraImageInfoScan)> &&
                  std::is_same_v<dvc::GetImageInfo, decltype(&::DVC_GetImageInfo)> &&
                  std::is_same_v<dvc::StartImageAcquisition, decltype(&::DVC_StartImageAcquisition)> &&
                  std::is_same_v<dvc::StartImageAcquisitionScan, decltype(&::DVC_StartImageAcquisitionScan)> &&
                  std::is_same_v<dvc::AbortAcquisition, decltype(&::DVC_AbortAcquisition)> &&
                  std::is_same_v<dvc::SetOnlineParameter, decltype(&::DVC_SetOnlineParameter)> &&
                  std::is_same_v<dvc::ContinueOnline, decltype(&::DVC_ContinueOnline)> &&
                  std::is_same_v<dvc::StartDataTransfer, decltype(&::DVC_StartDataTransfer)> &&
                  std::is_same_v<dvc::ProcessImage, decltype(&::DVC_ProcessImage)> &&
                  std::is_same_v<dvc::Update_Firmware, decltype(&::DVC_Update_Firmware)> &&
                  std::is_same_v<dvc::BlemishSuche, decltype(&::DVC_BlemishSuche)> &&
                  std::is_same_v<dvc::BlemishSucheNLP, decltype(&::DVC_BlemishSucheNLP)> &&
                  std::is_same_v<dvc::WriteBlemishTextfile, decltype(&::DVC_WriteBlemishTextfile)> &&
                  std::is_same_v<dvc::ReadBlemishTextfile, decltype(&::DVC_ReadBlemishTextfile)> &&
                  std::is_same_v<dvc::WriteDataToCamera, decltype(&::DVC_WriteDataToCamera)> &&
                  std::is_same_v<dvc::ReadDataFromCamera, decltype(&::DVC_ReadDataFromCamera)> &&
                  std::is_same_v<dvc::ConnectLoader, decltype(&::DVC_ConnectLoader)> &&
                  std::is_same_v<dvc::IsConnected, decltype(&::DVC_IsConnected)> &&
                  std::is_same_v<dvc::CloseFrameTransfer, decltype(&::DVC_CloseFrameTransfer)> &&
                  std::is_same_v<dvc::SetTransferMode, decltype(&::DVC_SetTransferMode)> &&
                  std::is_same_v<dvc::GetAcqControl, decltype(&::DVC_GetAcqControl)> &&
                  std::is_same_v<dvc::GetAcqControlEx, decltype(&::DVC_GetAcqControlEx)> &&
                  std::is_same_v<dvc::Dispatch, decltype(&::DVC_Dispatch)> &&
                  std::is_same_v<dvc::GetBVParameter, decltype(&::DVC_GetBVParameter)> &&
                  std::is_same_v<dvc::SetBVParameter, decltype(&::DVC_SetBVParameter)> &&
                  std::is_same_v<dvc::BlemishSucheEx, decltype(&::DVC_BlemishSucheEx)> &&
                  std::is_same_v<dvc::Get_StandardXYZMatrix, decltype(&::DVC_Get_StandardXYZMatrix)> &&
                  std::is_same_v<dvc::Set_DIBLuts, decltype(&::DVC_Set_DIBLuts)> &&
                  std::is_same_v<dvc::ScanAssembleStep, decltype(&::DVC_ScanAssembleStep)> &&
                  std::is_same_v<dvc::ScanAssembleEnd, decltype(&::DVC_ScanAssembleEnd)> &&
                  std::is_same_v<dvc::GetImageInfoScanAssemble, decltype(&::DVC_GetImageInfoScanAssemble)> &&
                  std::is_same_v<dvc::Update_FirmwareEx, decltype(&::DVC_Update_FirmwareEx)> &&
                  std::is_same_v<dvc::ReadFirmwareID, decltype(&::DVC_ReadFirmwareID)>,
              "manager entry types agree with DevCore's declarations");

// The default stub of an entry of type F: answers 1 and touches nothing.
template <class F>
struct Stub;
// Takes the argument list from the entry's pointer type, so each stub has exactly its entry's
// signature. The general template is only declared: an entry that returns something other than
// int32_t does not compile.
template <class... A>
struct Stub<int32_t (*)(A...)> {
    // Non-zero, so a caller that takes 0 as success, as RegisterCamera does, sees a failed call
    // and does not use its output data.
    static int32_t Call(A...) { return DVC_FAILURE; }
};

bool SameModuleName(const std::string& a, const std::string& b) {
    // Both names pass through ModuleFileName, so they are compared in the same form, and without
    // regard to case.
    return strcasecmp(pfbase::ModuleFileName(a).c_str(), pfbase::ModuleFileName(b).c_str()) == 0;
}

// Completes a path so that it names DevCore: a bare name other than
// DevCore's gets it as a folder, a folder ending in a separator gets the
// file name, and any other path not already naming DevCore gets it added.
std::string CompletePath(std::string path) {
    // Either separator is accepted. The name sub becomes sub/DevCore.dll, both a/b and a/b/ become
    // a/b/DevCore.dll, and a/DevCore.dll stays as it is. A last part that does not name DevCore
    // counts as a folder even if it looks like a file: a/x.dll becomes a/x.dll/DevCore.dll.
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) {
        if (!SameModuleName(path, kDevCoreName)) path += std::string("/") + kDevCoreName;
    } else if (cut + 1 == path.size()) {
        path += kDevCoreName;
    } else if (!SameModuleName(path.substr(cut + 1), kDevCoreName)) {
        path += std::string("/") + kDevCoreName;
    }
    return path;
}

} // namespace

// The rows come from the one list UCX_DVC_ENTRIES: its entry Init becomes the stub for the type
// dvc::Init together with the export name DVC_Init. The export name is thus tied to the type's
// name, and a misspelt one has no type to match.
ControlCore::ControlCore()
    : rows_{
#define UCX_DVC_ROW(name, type) pfbase::MakeBindingRow(&Stub<dvc::name>::Call, "DVC_" #name),
          UCX_DVC_ENTRIES(UCX_DVC_ROW)
#undef UCX_DVC_ROW
      } {
}

// A core that was started may still run threads of its own: it is never
// unloaded behind its back, only by Unbind after DVC_Exit. Its slots go back
// to the stubs all the same.
ControlCore::~ControlCore() { pfbase::ResetBindingTable(rows_, kEntries); }

// The first source given decides: a non-empty path, else the folder of moduleName, else the
// program's folder. An empty path counts as none, but an empty moduleName is not null and takes
// the second way. Answers 0 when no module loads, otherwise what BindTable returns.
int ControlCore::Bind(const char* path, const char* moduleName, bool fallback) {
    // Clears the handle without unloading anything, so a bound core has to go through Unbind
    // before it is bound again.
    module_ = nullptr;
    std::string file;
    if (path && *path) {
        file = path;
    } else if (moduleName) {
        std::string anchor;
        // If the named module is not loaded, the program's own path serves as the anchor.
        if (pfbase::LoadedModulePath(moduleName, &anchor) || pfbase::ModuleFilePath(nullptr, &anchor)) {
            const std::string folder = pfbase::DirName(anchor);
            // An anchor of /opt/cam/x.dll leads to /opt/cam/DevCore.dll. An anchor without a
            // folder leaves the bare name, which CompletePath does not change.
            file = folder.empty() ? std::string(kDevCoreName) : folder + "/" + kDevCoreName;
        }
    } else {
        std::string program;
        // Stores only the folder; CompletePath adds the file name below.
        if (pfbase::ModuleFilePath(nullptr, &program)) file = pfbase::DirName(program);
    }
    if (file.empty()) {
        module_ = pfbase::LoadModule(kDevCoreName);
    } else {
        module_ = pfbase::LoadModule(CompletePath(file));
        // With fallback set, the library may come from elsewhere than the chosen place, and
        // GetPath then tells from where. Without it, a path that does not load ends in 0.
        if (!module_ && fallback) module_ = pfbase::LoadModule(kDevCoreName);
    }
    if (!module_) return 0;
    return pfbase::BindTable(module_, rows_, kEntries);
}

void ControlCore::Unbind() {
    // Stubs go back before the library goes, so no slot points into freed code.
    pfbase::ResetBindingTable(rows_, kEntries);
    // The check lets Unbind run without a Bind or twice in a row; clearing the handle afterwards
    // keeps a second call from freeing it again and makes GetPath answer false.
    if (module_) pfbase::FreeModule(module_);
    module_ = nullptr;
}

// The buffer must hold 260 bytes: up to 259 of path and the closing zero. It is left untouched
// when the answer is false.
bool ControlCore::GetPath(char* buffer) const {
    if (!module_ || !buffer) return false;
    std::string path;
    if (!pfbase::ModuleFilePath(module_, &path)) return false;
    // A longer path is cut, not refused: of 300 bytes the first 259 are copied and the answer is
    // still true.
    const size_t n = path.size() < 259 ? path.size() : 259;
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return true;
}

} // namespace ucx
