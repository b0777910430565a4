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

// The default stub of an entry of type F: answers 1 and touches nothing.
template <class F>
struct Stub;
template <class... A>
struct Stub<int32_t (*)(A...)> {
    static int32_t Call(A...) { return DVC_FAILURE; }
};

bool SameModuleName(const std::string& a, const std::string& b) {
    return strcasecmp(pfbase::ModuleFileName(a).c_str(), pfbase::ModuleFileName(b).c_str()) == 0;
}

// Completes a path so that it names DevCore: a bare name other than
// DevCore's gets it as a folder, a folder ending in a separator gets the
// file name, and any other path not already naming DevCore gets it added.
std::string CompletePath(std::string path) {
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

int ControlCore::Bind(const char* path, const char* moduleName, bool fallback) {
    module_ = nullptr;
    std::string file;
    if (path && *path) {
        file = path;
    } else if (moduleName) {
        std::string anchor;
        if (pfbase::LoadedModulePath(moduleName, &anchor) || pfbase::ModuleFilePath(nullptr, &anchor)) {
            const std::string folder = pfbase::DirName(anchor);
            file = folder.empty() ? std::string(kDevCoreName) : folder + "/" + kDevCoreName;
        }
    } else {
        std::string program;
        if (pfbase::ModuleFilePath(nullptr, &program)) file = pfbase::DirName(program);
    }
    if (file.empty()) {
        module_ = pfbase::LoadModule(kDevCoreName);
    } else {
        module_ = pfbase::LoadModule(CompletePath(file));
        if (!module_ && fallback) module_ = pfbase::LoadModule(kDevCoreName);
    }
    if (!module_) return 0;
    return pfbase::BindTable(module_, rows_, kEntries);
}

void ControlCore::Unbind() {
    // Stubs go back before the library goes, so no slot points into freed code.
    pfbase::ResetBindingTable(rows_, kEntries);
    if (module_) pfbase::FreeModule(module_);
    module_ = nullptr;
}

bool ControlCore::GetPath(char* buffer) const {
    if (!module_ || !buffer) return false;
    std::string path;
    if (!pfbase::ModuleFilePath(module_, &path)) return false;
    const size_t n = path.size() < 259 ? path.size() : 259;
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return true;
}

} // namespace ucx
