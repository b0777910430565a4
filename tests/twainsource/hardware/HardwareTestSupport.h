#pragma once
// What the binding and hardware tests share: the folders of the test
// libraries and the script of the scripted camera API, reached in the
// library that the binding loaded.
#include "CameraApi.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace hwtest {

inline std::string BinFolder() {
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string s(path, n > 0 ? size_t(n) : 0);
    return s.substr(0, s.rfind('/'));
}

inline std::string Folder(const char* name) { return BinFolder() + "/" + name; }

// The scripted camera API's own exports, bound from the loaded library.
struct Script {
    void (*Reset)() = nullptr;
    void (*SetAnswer)(int, long long) = nullptr;
    int (*Calls)(int) = nullptr;
    void (*SetFrame)(int, int) = nullptr;
    void (*SetFirstStatus)(int) = nullptr;
    int (*Frames)() = nullptr;
    bool (*LiveRunning)() = nullptr;
    bool (*ReportExposure)(uint32_t) = nullptr;
    uint32_t (*ExposureUs)() = nullptr;
    int (*LastRecord)(int, void*, int) = nullptr;
    // A hook called at every counted call with its row, on the caller's thread.
    void (*SetCallHook)(void (*)(int row)) = nullptr;

    bool Bind() {
        std::string path;
        if (!camapi::GetCameraApiLibraryPath(&path)) return false;
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!h) return false;
        auto get = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(::dlsym(h, name));
        };
        get(Reset, "ScriptReset");
        get(SetAnswer, "ScriptSetAnswer");
        get(Calls, "ScriptCalls");
        get(SetFrame, "ScriptSetFrame");
        get(SetFirstStatus, "ScriptSetFirstStatus");
        get(Frames, "ScriptFrames");
        get(LiveRunning, "ScriptLiveRunning");
        get(ReportExposure, "ScriptReportExposure");
        get(ExposureUs, "ScriptExposureUs");
        get(LastRecord, "ScriptLastRecord");
        get(SetCallHook, "ScriptSetCallHook");
        ::dlclose(h);   // the binding keeps its own reference
        return Reset && SetAnswer && Calls && SetFrame && SetFirstStatus && Frames && LiveRunning &&
               ReportExposure && ExposureUs && LastRecord && SetCallHook;
    }
};

// The camera the scripted camera API finds.
constexpr uint64_t kScriptedGuid = 0x0000'5A17'0000'0001ull;

} // namespace hwtest
