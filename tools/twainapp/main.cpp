// twainapp: acquires one image from a TWAIN data source through the source
// manager, as an imaging application would, and reports every step.
#include "twainapp/Acquisition.h"
#include "twainapp/CustomTriplets.h"
#include "twainapp/Simulation.h"

#include "twain/Constants.h"
#include "ui/Screen.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void Usage(FILE* to = stderr) {
    std::fprintf(to,
                 "usage: twainapp [--dsm LIBRARY] [--list] [--sources DIR] [--source NAME] [--xfer native|memory|file]\n"
                 "                [--pixel gray|rgb] [--depth BITS] [--buffer BYTES] [--out FILE.bmp]\n"
                 "                [--timeout MS] [--simulate] [--ui [--manual] [--window-picture FILE.png]]\n"
                 "                [--custom STEPS]\n"
                 "--dsm loads that source manager (such as libtwaindsm.so.2) instead of the system's own.\n"
                 "--simulate puts a simulated VXC410 showing the demo's scene on the simulated bus and\n"
                 "gives the run its own registry (with the XML module registered) and data folders.\n"
                 "--ui enables the source with its window, presses its Acquire button once the window\n"
                 "shows a live frame and closes the window after the transfer; --window-picture writes\n"
                 "the window's picture then. With a display (DISPLAY or WAYLAND_DISPLAY, and not\n"
                 "VXC_HEADLESS=1) the windows appear on the desktop; --manual then leaves the window to\n"
                 "the person at the screen until they close it.\n"
                 "--custom sends the VXC410's custom triplets (see twainapp/CustomTriplets.h), e.g.\n"
                 "live,histogram,overwrite,reset,whitebalance,calibration,imagenumber,progress,abort,shading=PATH;\n"
                 "with --ui, captureabort aborts the window's capture while it runs.\n"
                 "Exits 0 when an image was received (also when the display went away afterwards), 1 when\n"
                 "none was, 2 for a wrong command line; --help prints this and exits 0.\n");
}

bool Number(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || v > max) return false;
    *out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    twainapp::Options options;
    bool simulate = false;
    twainapp::CustomTriplets custom;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        unsigned long n = 0;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--list") {
            options.listSources = true;
        } else if (arg == "--simulate") {
            simulate = true;
        } else if (arg == "--ui") {
            // As a Linux TWAIN 2 application: the source's window on the
            // source's own thread, its notifications by the callback alone.
            options.showUI = true;
            options.sourceWindowOnItsThread = true;
        } else if (arg == "--manual") {
            options.manual = true;
        } else if (arg == "--window-picture" && hasValue) {
            options.windowPicture = argv[++i];
        } else if (arg == "--dsm" && hasValue) {
            options.dsm = argv[++i];
        } else if (arg == "--sources" && hasValue) {
            options.sourceFolder = argv[++i];
        } else if (arg == "--custom" && hasValue) {
            if (!custom.Parse(argv[++i])) {
                std::fprintf(stderr, "%s\n", custom.error().c_str());
                return Usage(), 2;
            }
            options.atState = [&custom](int state, const twainapp::SourceCall& call) {
                custom.Run(state, call, [](const std::string& line) {
                    std::printf("%s\n", line.c_str());
                    std::fflush(stdout);
                });
            };
        } else if (arg == "--source" && hasValue) {
            options.productName = argv[++i];
        } else if (arg == "--xfer" && hasValue) {
            if (!twainapp::ParseMechanism(argv[++i], &options.mechanism)) return Usage(), 2;
        } else if (arg == "--pixel" && hasValue) {
            const std::string v = argv[++i];
            if (v == "gray")
                options.pixelType = TWPT_GRAY;
            else if (v == "rgb")
                options.pixelType = TWPT_RGB;
            else
                return Usage(), 2;
        } else if (arg == "--depth" && hasValue && Number(argv[i + 1], 64, &n)) {
            options.bitDepth = static_cast<int>(n);
            ++i;
        } else if (arg == "--buffer" && hasValue && Number(argv[i + 1], 0xFFFFFFFEu, &n)) {
            options.bufferBytes = static_cast<uint32_t>(n);
            ++i;
        } else if (arg == "--out" && hasValue) {
            options.outputFile = argv[++i];
        } else if (arg == "--timeout" && hasValue && Number(argv[i + 1], 0xFFFFFFFEu, &n)) {
            options.timeoutMs = static_cast<uint32_t>(n);
            ++i;
        } else {
            Usage();
            return 2;
        }
    }
    if (options.manual && (!options.showUI || !pfui::ShowsWindowsOnScreen())) {
        std::fprintf(stderr, "--manual needs --ui and a display (DISPLAY or WAYLAND_DISPLAY, and not VXC_HEADLESS=1)\n");
        return 2;
    }
    std::unique_ptr<twainapp::Simulation> simulation;
    if (simulate) {
        simulation = std::make_unique<twainapp::Simulation>();
        if (!simulation->ok()) {
            std::fprintf(stderr, "%s\n", simulation->error().c_str());
            return 1;
        }
        simulation->SetPaced(true);
        std::printf("A simulated VXC410 shows the demo's scene; the run's folder is %s\n", simulation->folder().c_str());
    }
    // A display that goes away ends the program where it is: it keeps its
    // promised status and takes the run's folder with it.
    std::atomic<int> received{0};
    options.imageReceived = [&received] { ++received; };
    twainapp::Simulation* run = simulation.get();
    pfui::OnDisplayLost([&received, run] {
        if (run) run->AbandonFolder();
        if (received > 0) std::printf("%d image(s) received before the display went\n", received.load());
        return received > 0 ? 0 : 1;
    });
    twainapp::Outcome outcome = twainapp::Acquire(options, [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    return outcome.images > 0 ? 0 : 1;
}
