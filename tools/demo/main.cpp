// Demo of the acquisition path: a simulated VXC410 on the simulated 1394 bus
// shows the demo's known scene (colour bars, grey ramp, zone plate) through
// its RGGB filter. The program opens it as a host does, through the camera
// API (UcxVCam.so, which loads DevCore.so, which loads BusLink.so), grabs
// with the camera type's default parameters, writes the developed picture
// it receives as a 24-bit bitmap, and prints the camera, the mode, the image
// size, the time per grab, the frames per second of a short live run and
// the PSNR against the scene, and whether the camera's frame rate or the
// host limits the live rate.
//
//   demo [output.bmp]      (default: demo.bmp in the current folder)
//   demo --bus kernel [output.bmp]   (the kernel's FireWire stack, KernelDemo.h)
//   demo --help
#include "BmpDatei.h"
#include "KernelDemo.h"
#include "SzenenKamera.h"
#include "TestSzene.h"

#include "base/DebugOutput.h"
#include "base/Delay.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "registry/Registry.h"
#include "ucxcam/UcxEntryPoints.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string ProgrammOrdner() {
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string s(path, n > 0 ? static_cast<size_t>(n) : 0);
    return s.substr(0, s.rfind('/'));
}

// What the completion procedure receives, for the main thread.
class Empfang {
public:
    static int32_t UCX_CALL Fertig(int32_t status, UcxImage* bild, uintptr_t user) {
        auto* self = reinterpret_cast<Empfang*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        if (status == 0 && bild && bild->pBw) {
            ++self->bilder_;
            if (self->behalten_) {
                self->letztes_ = *bild;
                const auto* p = static_cast<const uint8_t*>(bild->pBw);
                self->daten_.assign(p, p + bild->channelBytes);
            }
        } else if (status != 0) {
            self->fehler_ = status;
        }
        self->cv_.notify_all();
        return 0;
    }
    bool warte(int anzahl, int ms = 20000) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return bilder_ >= anzahl; });
    }
    void behalten(bool b) {
        std::lock_guard<std::mutex> g(m_);
        behalten_ = b;
    }
    int bilder() {
        std::lock_guard<std::mutex> g(m_);
        return bilder_;
    }
    UcxImage letztes() {
        std::lock_guard<std::mutex> g(m_);
        return letztes_;
    }
    std::vector<uint8_t> daten() {
        std::lock_guard<std::mutex> g(m_);
        return daten_;
    }
    uintptr_t user() { return reinterpret_cast<uintptr_t>(this); }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int bilder_ = 0;
    int32_t fehler_ = 0;
    bool behalten_ = true;
    UcxImage letztes_{};
    std::vector<uint8_t> daten_;
};

// The most frames a second the demo lets the camera send; the paced camera
// itself may be slower (its exposure, read-out and packets).
const double kKameraBilderProSekunde = 30;

int Fehler(const char* was, int32_t r) {
    std::fprintf(stderr, "%s failed with %d\n", was, r);
    return 1;
}

// What the program takes, for --help and after a wrong command line.
void Aufruf(FILE* wohin) {
    std::fprintf(wohin,
                 "usage: demo [PICTURE.bmp]              the simulated VXC410 (default picture demo.bmp)\n"
                 "       demo --bus kernel [PICTURE.bmp] the kernel's FireWire stack (default demo-kernel.bmp)\n"
                 "Exits 0 when the picture was written, 1 when not (on the kernel's stack after one line\n"
                 "that says why), 2 for a wrong command line; --help prints this and exits 0.\n"
                 "VXC_TRACE=stderr shows the trace on standard error; VXC_TRACE=FILE appends it to FILE.\n");
}

int Falsch(const std::string& was) {
    std::fprintf(stderr, "demo: %s\n", was.c_str());
    Aufruf(stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool kernel = false;
    std::string ausgabe;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Aufruf(stdout);
            return 0;
        } else if (arg == "--bus") {
            if (i + 1 >= argc) return Falsch("--bus needs a value");
            const std::string bus = argv[++i];
            if (bus != "kernel") return Falsch("--bus " + bus + ": only kernel (the simulated bus is the default)");
            kernel = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Falsch("unknown option " + arg);
        } else if (!ausgabe.empty()) {
            return Falsch("one picture only: " + ausgabe + " and " + arg);
        } else if (arg.empty()) {
            return Falsch("an empty picture name");
        } else {
            ausgabe = arg;
        }
    }
    std::string spurFehler;
    if (!pfbase::ShowDebugOutputAsAsked(&spurFehler)) std::fprintf(stderr, "demo: no trace: %s\n", spurFehler.c_str());
    if (kernel) return KernelDemo(ausgabe.empty() ? "demo-kernel.bmp" : ausgabe);
    if (ausgabe.empty()) ausgabe = "demo.bmp";

    // A private registry for the transport's settings, removed at the end.
    namespace fs = std::filesystem;
    const fs::path registry = fs::temp_directory_path() / ("vxc-demo-" + std::to_string(::getpid()));
    pfreg::ScopedRootFolder registryRoot(registry.string());

    auto kamera = std::make_shared<fw1394::SimVxc410>();
    kamera->streamCameraFrames(true);
    // In the camera's own time: exposure, read-out and one packet per bus
    // cycle at S400.
    kamera->setStream(1, 2, 4096);
    kamera->setPaced(true);
    fw1394::SimBus::Instance().attach(kamera);
    const uint32_t lo = static_cast<uint32_t>(kamera->uniqueId()), hi = static_cast<uint32_t>(kamera->uniqueId() >> 32);

    void* bibliothek = ::dlopen((ProgrammOrdner() + "/UcxVCam.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ucx::UcxEntryPoints ucx;
    if (!bibliothek || !ucx.Bind(bibliothek)) {
        std::fprintf(stderr, "cannot load the camera API: %s\n", bibliothek ? "missing entry points" : ::dlerror());
        return 1;
    }
    int32_t r = ucx.Init(nullptr, 0);
    if (r != UCX_OK) return Fehler("ucxInit", r);
    int32_t anzahl = 16;
    uint64_t ids[16] = {};
    r = ucx.FindCameras(&anzahl, ids);
    if (r != UCX_OK || anzahl < 1) return Fehler("ucxFindCameras", r ? r : -1);
    const auto start = Clock::now();
    r = ucx.OpenCamera(lo, hi);
    if (r != UCX_OK) return Fehler("ucxOpenCamera", r);
    const double oeffnen = MsSince(start);

    UcxCameraTypeSummary typ{};
    UcxCameraInfo info{};
    VersionRecord firmware{};
    if ((r = ucx.GetCameraTypeSummary(lo, hi, &typ)) != UCX_OK) return Fehler("ucxGetCameraTypeSummary", r);
    if ((r = ucx.GetCameraInfo(lo, hi, &info)) != UCX_OK) return Fehler("ucxGetCameraInfo", r);
    ucx.GetFirmwareVersionFromCamera(lo, hi, &firmware);
    std::printf("camera     %s, id %08X:%08X, firmware %d.%d %s\n", typ.TypeName, hi, lo, firmware.major,
                firmware.minor, firmware.text);
    std::printf("sensor     %u x %u, %u bits, opened in %.0f ms\n", info.SensorX, info.SensorY, info.BitDepth,
                oeffnen);

    // The scene at the sensor's size, in front of the camera from now on.
    TestSzene szene(static_cast<int>(info.SensorY), static_cast<int>(info.SensorX));
    kamera->setFrameGenerator(std::make_shared<SzenenKamera>(*kamera, szene.rows, szene.columns));

    Empfang empfang;
    UcxAcquisParams p{};
    if ((r = ucx.GetAcquisParams(lo, hi, &p)) != UCX_OK) return Fehler("ucxGetAcquisParams", r);
    p.complProc = &Empfang::Fertig;
    p.completionUser = empfang.user();
    UcxImageInfo bildInfo{};
    if ((r = ucx.GetAcquisitionInfo(lo, hi, &p, &bildInfo)) != UCX_OK) return Fehler("ucxGetAcquisitionInfo", r);
    const char* modusName = "?";
    for (uint32_t i = 0; i < typ.CountOfAMs && i < UCX_MAX_ACQ_MODES; ++i)
        if (typ.AcqProps[i].AcqModeId == p.mode) modusName = typ.AcqProps[i].AcqModeName;
    std::printf("mode       %d \"%s\", transfer code %d, exposure %d us\n", p.mode, modusName, p.ccdtransferCode,
                ucx.GetExposureTime(lo, hi));
    std::printf("image      %u x %u, %s\n", bildInfo.DimX, bildInfo.DimY,
                bildInfo.Channels == uint32_t(UCX_CHANNELS_DIB) ? "24-bit DIB" : "planes");

    // Single grabs: the first includes the frame transfer's set-up.
    const int kGrabs = 3;
    double ersteMs = 0, summeMs = 0;
    for (int i = 0; i < kGrabs; ++i) {
        const auto t = Clock::now();
        if ((r = ucx.Grab(lo, hi, &p, nullptr)) != UCX_OK) return Fehler("ucxGrab", r);
        if (!empfang.warte(i + 1)) return Fehler("the grab's image", -1);
        const double ms = MsSince(t);
        if (i == 0) ersteMs = ms;
        else summeMs += ms;
    }
    std::printf("grab       %.1f ms the first, %.1f ms each after it\n", ersteMs, summeMs / (kGrabs - 1));
    const UcxImage bild = empfang.letztes();
    const std::vector<uint8_t> dib = empfang.daten();

    // A short live run on three buffers.
    empfang.behalten(false);
    UcxAcquisParams live = p;
    live.runas = 1;
    // At the camera's own frame rate: the host keeps up with every frame, or
    // it is what limits the live rate.
    kamera->setFrameRate(kKameraBilderProSekunde);
    const int vorher = empfang.bilder();
    // What the live run itself sent, counted over all its streams: the
    // camera counts each stream from 0 at its start.
    const uint64_t gesendetVorher = kamera->framesSentInAll();
    const auto liveStart = Clock::now();
    if ((r = ucx.Grab(lo, hi, &live, nullptr)) != UCX_OK) return Fehler("ucxGrab (live)", r);
    pfbase::Delay(1500);
    // Images first: a frame is counted sent before its image can arrive.
    const int liveBilder = empfang.bilder() - vorher;
    const uint32_t gesendet = uint32_t(kamera->framesSentInAll() - gesendetVorher);
    const double liveMs = MsSince(liveStart);
    const double kameraRate =
        std::min(kKameraBilderProSekunde, 1e6 / double(std::max<int64_t>(kamera->framePeriodMicros(0), 1)));
    ucx.AbortAcquisition(lo, hi);
    kamera->setFrameRate(0);
    // A host that received more images than the camera sent frames counts
    // wrongly, and so would every figure below.
    if (uint32_t(liveBilder) > gesendet) {
        std::fprintf(stderr, "live: %d images received of %u frames sent\n", liveBilder, gesendet);
        return 1;
    }
    std::printf("live       %d frames in %.0f ms: %.1f frames per second, limited by the %s "
                "(the camera sent %u at %.0f frames per second)\n",
                liveBilder, liveMs, liveBilder * 1000.0 / liveMs,
                liveBilder + 1 >= int(gesendet) * 95 / 100 ? "camera" : "host", gesendet, kameraRate);

    const int w = bild.dimX, h = bild.dimY;
    std::printf("PSNR       %.2f dB against the scene over the whole picture (bars %.2f, ramp %.2f, "
                "zone plate %.2f)\n",
                Psnr(szene, dib.data(), w, h, 0, h), Psnr(szene, dib.data(), w, h, 0, szene.barsEnd),
                Psnr(szene, dib.data(), w, h, szene.barsEnd, szene.rampEnd),
                Psnr(szene, dib.data(), w, h, szene.rampEnd, h));
    const bool geschrieben = SchreibeDib24(ausgabe, w, h, dib.data());

    ucx.CloseCamera(lo, hi);
    ucx.Exit();
    std::error_code ignoriert;
    fs::remove_all(registry, ignoriert);
    if (!geschrieben) {
        std::fprintf(stderr, "cannot write %s\n", ausgabe.c_str());
        return 1;
    }
    std::printf("picture    %s\n", ausgabe.c_str());
    return 0;
}
