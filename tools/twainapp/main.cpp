// twainapp: acquires one image from a TWAIN data source through the source
// manager, as an imaging application would, and reports every step.
#include "twainapp/Acquisition.h"
#include "twainapp/CustomTriplets.h"
#include "twainapp/Simulation.h"

#include "twain/Constants.h"
#include "ui/Screen.h"

#include "base/DebugOutput.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void Usage(FILE* to = stderr) {
    std::fprintf(to,
                 "usage: twainapp [--dsm LIBRARY] [--list] [--sources DIR] [--source NAME] [--xfer native|memory|file]\n"
                 "                [--pixel gray|rgb] [--depth BITS] [--buffer BYTES] [--out FILE.bmp]\n"
                 "                [--timeout MS] [--simulate [--register MODULE]] [--ui [--manual]\n"
                 "                [--window-picture FILE.png]] [--custom STEPS]\n"
                 "--dsm loads that source manager (such as libtwaindsm.so.2) instead of the system's own.\n"
                 "--sources DIR has the project's manager (TWAINDSM.so) look for .ds files in DIR and every\n"
                 "folder below it (such as /usr/local/lib/twain) instead of beside itself.\n"
                 "--list lists the sources and ends (exit 0 when it found any). --out names the image\n"
                 "(default twainapp.bmp; more images go to NAME-2.bmp, ...). The VXC410's source has no\n"
                 "file transfer: with --xfer file it keeps memory, and no image is taken.\n"
                 "--simulate puts a simulated VXC410 showing the demo's scene on the simulated bus and\n"
                 "gives the run its own registry and data folders, with the XML module beside twainapp\n"
                 "registered there, or the module --register names (such as an installed KBXml.so).\n"
                 "--ui enables the source with its window, presses its Acquire button once the window\n"
                 "shows a live frame and closes the window after the transfer; --window-picture writes\n"
                 "the window's picture then. With a display (DISPLAY or WAYLAND_DISPLAY, and not\n"
                 "VXC_HEADLESS=1) the windows appear on the desktop; --manual then leaves the window to\n"
                 "the person at the screen until they close it.\n"
                 "--custom sends the VXC410's custom triplets (see twainapp/CustomTriplets.h), e.g.\n"
                 "live,histogram,overwrite,reset,whitebalance,calibration,imagenumber,progress,abort,shading=PATH;\n"
                 "with --ui, captureabort aborts the window's capture while it runs.\n"
                 "VXC_TRACE=stderr shows the trace (why a source was dropped, why no camera) on standard\n"
                 "error; VXC_TRACE=FILE appends it to FILE.\n"
                 "Exits 0 when an image was received (also when the display went away afterwards), 1 when\n"
                 "none was, 2 for a wrong command line; --help prints this and exits 0.\n");
}

// A wrong command line: what was wrong first, then the usage.
int Wrong(const std::string& what) {
    std::fprintf(stderr, "twainapp: %s\n", what.c_str());
    Usage();
    return 2;
}

bool Number(const char* text, unsigned long max, unsigned long* out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *text == '-' || *end || v > max) return false;
    *out = v;
    return true;
}

// The run's folder goes however the run ends. While the run goes on, its
// threads may make folders in it at any moment, so a folder removed inside
// the run's own process can come back before the process is gone; the run
// is made in a child process instead, and this process, which makes
// nothing, waits for it, removes its folder once it is gone and ends as it
// ended: with its exit status, or by the signal that ended it. A signal
// that would end this process (a terminal's Ctrl+C or hang-up, timeout's
// or kill's SIGTERM) is handed on to the run; a reader that went (as
// `| head` does) ends the run by SIGPIPE where it writes.
const int kHandedOn[] = {SIGHUP, SIGINT, SIGTERM};
volatile sig_atomic_t g_run = 0;

extern "C" void HandOn(int signal) {
    if (g_run > 0) ::kill(static_cast<pid_t>(g_run), signal);
}

// Returns in the run's process; ends this one when the run has ended.
// Without a child (fork failed) the run goes on in this process.
void RunInAChild() {
    sigset_t handedOn, before;
    sigemptyset(&handedOn);
    for (int signal : kHandedOn) sigaddset(&handedOn, signal);
    // Held until the handler knows the run, so none is lost meanwhile.
    ::pthread_sigmask(SIG_BLOCK, &handedOn, &before);
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t run = ::fork();
    if (run <= 0) {
        if (run == 0) {
            // The run does not outlive a waiter that was killed outright.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    g_run = run;
    struct sigaction action {};
    action.sa_handler = HandOn;
    sigemptyset(&action.sa_mask);
    for (int signal : kHandedOn) {
        // One this process was started to ignore (SIGINT in a background
        // job) the run ignores as well.
        struct sigaction was {};
        if (::sigaction(signal, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);   // this process writes nothing
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    int status = 0;
    while (::waitpid(run, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(twainapp::Simulation::FolderOf(run), ignored);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        ::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(signal);
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

} // namespace

int main(int argc, char** argv) {
    twainapp::Options options;
    bool simulate = false;
    std::string xmlModule;
    twainapp::CustomTriplets custom;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The option's value, or null (with the message) when there is none.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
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
        } else if (arg == "--window-picture" || arg == "--dsm" || arg == "--sources" || arg == "--custom" ||
                   arg == "--source" || arg == "--xfer" || arg == "--pixel" || arg == "--depth" ||
                   arg == "--buffer" || arg == "--out" || arg == "--timeout" || arg == "--register") {
            const char* v = value();
            if (!v) return Wrong(arg + " needs a value");
            const std::string text = v;
            if (arg == "--window-picture") {
                options.windowPicture = text;
            } else if (arg == "--dsm") {
                options.dsm = text;
            } else if (arg == "--sources") {
                options.sourceFolder = text;
            } else if (arg == "--register") {
                xmlModule = text;
            } else if (arg == "--custom") {
                if (!custom.Parse(text)) return Wrong("--custom " + text + ": " + custom.error());
                options.atState = [&custom](int state, const twainapp::SourceCall& call) {
                    custom.Run(state, call, [](const std::string& line) {
                        std::printf("%s\n", line.c_str());
                        std::fflush(stdout);
                    });
                };
            } else if (arg == "--source") {
                options.productName = text;
            } else if (arg == "--xfer") {
                if (!twainapp::ParseMechanism(text, &options.mechanism))
                    return Wrong("--xfer " + text + ": not native, memory or file");
            } else if (arg == "--pixel") {
                if (text == "gray")
                    options.pixelType = TWPT_GRAY;
                else if (text == "rgb")
                    options.pixelType = TWPT_RGB;
                else
                    return Wrong("--pixel " + text + ": not gray or rgb");
            } else if (arg == "--depth") {
                if (!Number(v, 64, &n)) return Wrong("--depth " + text + ": not a number of bits from 0 to 64");
                options.bitDepth = static_cast<int>(n);
            } else if (arg == "--buffer") {
                if (!Number(v, 0xFFFFFFFEu, &n))
                    return Wrong("--buffer " + text + ": not a number of bytes from 0 to 4294967294");
                options.bufferBytes = static_cast<uint32_t>(n);
            } else if (arg == "--out") {
                options.outputFile = text;
            } else {
                if (!Number(v, 0xFFFFFFFEu, &n))
                    return Wrong("--timeout " + text + ": not a number of milliseconds from 0 to 4294967294");
                options.timeoutMs = static_cast<uint32_t>(n);
            }
        } else {
            return Wrong("unknown option " + arg);
        }
    }
    const char* needsDisplay = "and a display (DISPLAY or WAYLAND_DISPLAY, and not VXC_HEADLESS=1)";
    if (options.manual && (!options.showUI || !pfui::ShowsWindowsOnScreen()))
        return Wrong(std::string("--manual needs --ui ") + needsDisplay);
    if (!options.windowPicture.empty() && !options.showUI) return Wrong("--window-picture needs --ui");
    if (!xmlModule.empty() && !simulate) return Wrong("--register needs --simulate, whose run has a registry");
    if (simulate) RunInAChild();
    std::string traceError;
    if (!pfbase::ShowDebugOutputAsAsked(&traceError)) std::fprintf(stderr, "twainapp: no trace: %s\n", traceError.c_str());
    std::unique_ptr<twainapp::Simulation> simulation;
    if (simulate) {
        simulation = std::make_unique<twainapp::Simulation>(nullptr, xmlModule);
        if (!simulation->ok()) {
            std::fprintf(stderr, "%s\n", simulation->error().c_str());
            return 1;
        }
        simulation->SetPaced(true);
        std::printf("A simulated VXC410 shows the demo's scene; the run's folder is %s\n", simulation->folder().c_str());
        std::fflush(stdout);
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
    if (options.listSources) return outcome.sources.empty() ? 1 : 0;
    return outcome.images > 0 ? 0 : 1;
}
