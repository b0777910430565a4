/*
 * Probes the FireWire device names and prints the nodes that answer, then loads the camera API,
 * grabs one image from the first camera found and writes it as a bitmap. The image arrives through
 * a callback, which fills a Received on KernelDemo's stack and wakes the waiting call. Each
 * failure that ends the run goes through one lambda, which prints the reason, removes the
 * temporary registry folder and returns 1; for some of them Why first searches the captured trace
 * for a closer reason.
 */
#include "KernelDemo.h"

#include "BmpDatei.h"

#include "base/DebugOutput.h"
#include "fw1394/Vhpd.h"
#include "registry/Registry.h"
#include "ucxcam/UcxEntryPoints.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string ProgramFolder() {
    char path[4096] = {};
    // readlink adds no terminator, so the length comes from n; a failed call leaves the string
    // empty.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string s(path, n > 0 ? static_cast<size_t>(n) : 0);
    return s.substr(0, s.rfind('/'));
}

// The bytes are widened before they shift, since 0x80 or more moved up by 24 does not fit an int.
// 12 34 56 78 gives 0x12345678.
uint32_t BigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The first line of the driver interface's trace that tells why a bus
// shows nothing.
std::string Why(const pfbase::DebugOutputCapture& trace, const std::string& otherwise) {
    const std::string text = trace.text();
    // The order of the keys is their priority: an earlier key wins even if a later one stands
    // further up in the trace. The result starts at the key, without what precedes it on the line.
    for (const char* key : {"no FireWire controller", "permission denied", "UcxVCam: "}) {
        const size_t at = text.find(key);
        if (at == std::string::npos) continue;
        const size_t end = text.find('\n', at);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return otherwise;
}

// Hands one grab's result from the callback to the waiting thread; m guards the fields while both
// may use them.
struct Received {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    int32_t status = 0;
    UcxImage image{};
    std::vector<uint8_t> bytes;
    static int32_t UCX_CALL Done(int32_t status, UcxImage* image, uintptr_t user) {
        auto* self = reinterpret_cast<Received*>(user);
        std::lock_guard<std::mutex> g(self->m);
        self->status = status;
        if (status == 0 && image && image->pBw) {
            self->image = *image;
            const auto* p = static_cast<const uint8_t*>(image->pBw);
            // Copies the pixels during the callback, so the bitmap is later written from these
            // bytes and not through pBw, after the API has been closed.
            self->bytes.assign(p, p + image->channelBytes);
        }
        // Set on failure too, so the waiter wakes at once instead of sitting out its timeout.
        self->done = true;
        self->cv.notify_all();
        return 0;
    }
};

} // namespace

int KernelDemo(const std::string& output) {
    namespace fs = std::filesystem;
    const fs::path registry = fs::temp_directory_path() / ("vxc-demo-kernel-" + std::to_string(::getpid()));
    pfreg::ScopedRootFolder registryRoot(registry.string());
    // Must exist before the first device is opened, or Why would miss what the bus code traced.
    pfbase::DebugOutputCapture trace;

    // Every node by its device file, as the legacy names number them.
    int nodes = 0;
    for (int i = 0; i < 64; ++i) {
        fw1394::Device dev;
        // A number that does not open is skipped and does not end the search, so gaps in the
        // numbering do no harm.
        if (dev.OpenByName("\\\\.\\VHPD1394BusDevice" + std::to_string(i)) != fw1394::status::kSuccess) continue;
        uint8_t info[56] = {};
        uint32_t which[2] = {0, 0}, node[2] = {};
        if (dev.IoControl(fw1394::ioctl::kDeviceInfo, nullptr, 0, info, sizeof info) != fw1394::status::kSuccess ||
            dev.IoControl(fw1394::ioctl::kNodeId, which, 8, node, 8) != fw1394::status::kSuccess)
            continue;
        std::printf("node       /dev/fw%d: unique id %08X:%08X, node id %04X\n", i, BigEndian(info + 12),
                    BigEndian(info + 16), node[0]);
        ++nodes;
    }
    const std::vector<std::string> cameras = fw1394::PresentInterfaces(fw1394::kCameraInterfaceClass);
    for (const auto& path : cameras) std::printf("camera     %s\n", path.c_str());
    auto cannot = [&](const std::string& why) {
        std::printf("no grab:   %s\n", why.c_str());
        std::error_code ignored;
        fs::remove_all(registry, ignored);
        return 1;
    };
    if (cameras.empty())
        return cannot(Why(trace, nodes ? "no camera of the camera driver's companies among the nodes" : "no node"));

    void* library = ::dlopen((ProgramFolder() + "/UcxVCam.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ucx::UcxEntryPoints ucx;
    if (!library || !ucx.Bind(library)) return cannot(std::string("cannot load the camera API: ") + ::dlerror());
    int32_t r = ucx.Init(nullptr, 0);
    // Goes in as the room in ids and comes back as the number of cameras found.
    int32_t count = 16;
    uint64_t ids[16] = {};
    if (r == UCX_OK) r = ucx.FindCameras(&count, ids);
    if (r != UCX_OK || count < 1) return cannot(Why(trace, "the camera API finds no VXC410 (" + std::to_string(r) + ")"));
    const uint32_t lo = uint32_t(ids[0]), hi = uint32_t(ids[0] >> 32);
    r = ucx.OpenCamera(lo, hi);
    if (r != UCX_OK) {
        ucx.Exit();
        return cannot(Why(trace, "ucxOpenCamera of " + std::to_string(hi) + ":" + std::to_string(lo) + " failed with " +
                                     std::to_string(r)));
    }
    // The API holds this object's address from Grab on, so it has to outlive CloseCamera and Exit
    // below.
    Received received;
    UcxAcquisParams p{};
    r = ucx.GetAcquisParams(lo, hi, &p);
    p.complProc = &Received::Done;
    p.completionUser = reinterpret_cast<uintptr_t>(&received);
    if (r == UCX_OK) r = ucx.Grab(lo, hi, &p, nullptr);
    bool got = false;
    if (r == UCX_OK) {
        std::unique_lock<std::mutex> g(received.m);
        // The predicate also covers a callback that ran before the wait began, and spurious
        // wake-ups.
        got = received.cv.wait_for(g, std::chrono::seconds(20), [&] { return received.done; }) &&
              received.status == 0 && !received.bytes.empty();
    }
    ucx.CloseCamera(lo, hi);
    ucx.Exit();
    if (!got) return cannot("the grab gave no image (" + std::to_string(r) + ", " + std::to_string(received.status) + ")");
    std::printf("image      %d x %d\n", received.image.dimX, received.image.dimY);
    if (!SchreibeDib24(output, received.image.dimX, received.image.dimY, received.bytes.data()))
        return cannot("cannot write " + output);
    std::printf("picture    %s\n", output.c_str());
    std::error_code ignored;
    fs::remove_all(registry, ignored);
    return 0;
}
