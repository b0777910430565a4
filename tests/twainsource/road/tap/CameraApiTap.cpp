// A camera API tap for the road test: a library with the camera API's names
// that forwards every call to UcxVCam.so as built (in the folder above its
// own) and keeps a copy of the planes each capture delivers, so that the
// test holds each transferred image against the conversion of the very
// planes it came from. It also keeps the bit depths the acquisition
// information answered, and runs the test's hooks when a capture is
// grabbed (the test unplugs the camera there), holding the image back when
// asked.
//
// The data source binds it as its camera API from the folder it was copied
// to; the test loads it first, so the copies outlive the source's unload.
#include "CameraApi.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define TAP_EXPORT extern "C" __attribute__((visibility("default")))

// Every name jumps through its target, which the library's load sets to
// the camera API's function (or to the tap's own for the calls it watches),
// so the arguments pass untouched whatever their types.
#define TAP_ROW(name, R, P, answer)                                                                            \
    extern "C" __attribute__((visibility("hidden"))) void* tap_target_##name;                                  \
    void* tap_target_##name = nullptr;                                                                         \
    asm(".pushsection .text\n.p2align 4\n.globl " #name "\n.type " #name ", @function\n" #name                \
        ":\n\tendbr64\n\tjmp *tap_target_" #name "(%rip)\n.size " #name ", .-" #name "\n.popsection\n");
CAMERA_API_ROWS(TAP_ROW)
#undef TAP_ROW

namespace {

struct Capture {
    int32_t status = -1;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t channels = 0;
    uint32_t bitmask = 0;
    std::vector<std::vector<uint16_t>> planes;   // blue, green, red; or the grey plane
};

std::mutex g_lock;   // guards the records below
std::vector<Capture> g_captures;
std::vector<uint32_t> g_depths;
void (*g_grabHook)() = nullptr;
void (*g_grabbedHook)() = nullptr;
bool g_withhold = false;

void* g_library = nullptr;
camapi::ucxGrab_fn g_grab = nullptr;
camapi::ucxGetAcquisitionInfo_fn g_info = nullptr;
camapi::ucxGetCameraTypeSummary_fn g_summary = nullptr;
bool g_cameraGain = false;

// The capture the camera API works on: its parameters with the tap's
// completion, kept until the next capture (the data source waits for each).
UcxAcquisParams g_params;
ucxCompletionProc g_proc = nullptr;
uintptr_t g_user = 0;

// Calls of a name the camera API lacks fail as the binding's defaults do.
int32_t Missing() { return 31; }

int32_t Completed(int32_t status, UcxImage* image, uintptr_t) {
    Capture c;
    c.status = status;
    // Only planes of 16-bit samples are copied (a capture's); packed rows
    // are not.
    const bool planar = image && (image->channels == 1 || image->channels == 3) && image->bytesperPixel != 1;
    if (planar && image->dimX > 0 && image->dimY > 0) {
        c.width = uint32_t(image->dimX);
        c.height = uint32_t(image->dimY);
        c.channels = image->channels;
        c.bitmask = image->bitmask;
        const size_t n = size_t(c.width) * c.height;
        std::vector<void*> planes{image->pBw};
        if (image->channels == 3) planes = {image->pBlue, image->pGreen, image->pRed};
        for (void* plane : planes) {
            if (!plane) continue;
            const auto* s = static_cast<const uint16_t*>(plane);
            c.planes.emplace_back(s, s + n);
        }
    }
    bool withhold = false;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_captures.push_back(std::move(c));
        withhold = g_withhold;
    }
    if (withhold) return 1;
    return g_proc ? g_proc(status, image, g_user) : 1;
}

int32_t Grab(uint32_t lo, uint32_t hi, UcxAcquisParams* params, UcxImage* image) {
    const bool capture = params && params->complProc && (params->runas == 0 || params->runas == 8);
    if (!capture) return g_grab(lo, hi, params, image);
    void (*hook)() = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        hook = g_grabHook;
    }
    if (hook) hook();
    g_params = *params;
    g_proc = params->complProc;
    g_user = params->completionUser;
    g_params.complProc = &Completed;
    g_params.completionUser = 0;
    const int32_t result = g_grab(lo, hi, &g_params, image);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        hook = g_grabbedHook;
    }
    if (hook) hook();
    return result;
}

int32_t AcquisitionInfo(uint32_t lo, uint32_t hi, UcxAcquisParams* params, UcxImageInfo* info) {
    const int32_t result = g_info(lo, hi, params, info);
    if (result == 0 && info) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_depths.push_back(info->BitDeepth);
    }
    return result;
}

int32_t TypeSummary(uint32_t lo, uint32_t hi, UcxCameraTypeSummary* summary) {
    const int32_t result = g_summary(lo, hi, summary);
    if (result == 0 && summary) {
        // The camera's own gain leaves the gradation without a gain factor.
        constexpr int kCameraGainFeature = 20;
        std::lock_guard<std::mutex> guard(g_lock);
        g_cameraGain = summary->SupportedFeatures[kCameraGainFeature] != 0;
    }
    return result;
}

// The folder of the library's file, links resolved: the camera API as built
// is in the folder above.
std::string OwnFolder() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    const std::string path = ::realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

__attribute__((constructor)) void Load() {
    g_library = ::dlopen((OwnFolder() + "/../UcxVCam.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    auto bind = [](void** target, const char* name) {
        void* f = g_library ? ::dlsym(g_library, name) : nullptr;
        *target = f ? f : reinterpret_cast<void*>(&Missing);
    };
#define TAP_BIND(name, R, P, answer) bind(&tap_target_##name, #name);
    CAMERA_API_ROWS(TAP_BIND)
#undef TAP_BIND
    g_grab = reinterpret_cast<camapi::ucxGrab_fn>(tap_target_ucxGrab);
    g_info = reinterpret_cast<camapi::ucxGetAcquisitionInfo_fn>(tap_target_ucxGetAcquisitionInfo);
    tap_target_ucxGrab = reinterpret_cast<void*>(&Grab);
    tap_target_ucxGetAcquisitionInfo = reinterpret_cast<void*>(&AcquisitionInfo);
    g_summary = reinterpret_cast<camapi::ucxGetCameraTypeSummary_fn>(tap_target_ucxGetCameraTypeSummary);
    tap_target_ucxGetCameraTypeSummary = reinterpret_cast<void*>(&TypeSummary);
}

__attribute__((destructor)) void Unload() {
    if (g_library) ::dlclose(g_library);
}

} // namespace

// The tap's own exports, for the test.
TAP_EXPORT bool TapLoaded() { return g_library != nullptr; }
TAP_EXPORT void TapClear() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_captures.clear();
    g_depths.clear();
}
TAP_EXPORT int TapCaptureCount() {
    std::lock_guard<std::mutex> guard(g_lock);
    return int(g_captures.size());
}
// Capture `index`: its status, size, channel kind, bit mask and planes
// (copied into `planes`, one after the other). false outside the records.
TAP_EXPORT bool TapCapture(int index, int32_t* status, uint32_t* width, uint32_t* height, int32_t* channels,
                           uint32_t* bitmask, std::vector<std::vector<uint16_t>>* planes) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (index < 0 || size_t(index) >= g_captures.size()) return false;
    const Capture& c = g_captures[size_t(index)];
    *status = c.status;
    *width = c.width;
    *height = c.height;
    *channels = c.channels;
    *bitmask = c.bitmask;
    *planes = c.planes;
    return true;
}
// The bit depths the acquisition information answered since the last clear.
TAP_EXPORT void TapDepths(std::vector<uint32_t>* depths) {
    std::lock_guard<std::mutex> guard(g_lock);
    *depths = g_depths;
}
// The camera tells a gain of its own (seen in its type summary).
TAP_EXPORT bool TapCameraGain() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_cameraGain;
}
// Run before and after each capture is grabbed, on the grabbing thread;
// null: none. `withhold`: the captures' images never reach the source, as
// from a camera gone before it sent them.
TAP_EXPORT void TapSetGrabHooks(void (*before)(), void (*after)(), bool withhold) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_grabHook = before;
    g_grabbedHook = after;
    g_withhold = withhold;
}
