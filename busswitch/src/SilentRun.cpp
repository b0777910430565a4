#include "busswitch/App.h"

#include "busswitch/Enumeration.h"

#include "devinst/D1394Install.h"

#include <cstdio>

namespace busswitch {
namespace {

// Text mode as the logs are written: every "\n" reaches the file as a
// carriage return and a line feed.
void WriteText(std::FILE* file, const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    if (!out.empty()) std::fwrite(out.data(), 1, out.size(), file);
}

// The service of the brand's camera driver; only its devices get a serial.
constexpr const char* kCameraService = "VemorVXC";

// The log line of an installation the kit refused, with its result.
std::string InstallFailureLine(int index, const std::string& driverName, int32_t result) {
    return "Controller " + std::to_string(index) + "; driver " + driverName + " not installed; error " +
           std::to_string(result) + "\n";
}

} // namespace

std::string SerialFromInstanceId(const std::string& instanceId) {
    const size_t slash = instanceId.rfind('\\');
    if (slash == std::string::npos) return "";
    std::string unique = instanceId.substr(slash + 1);
    if (unique.size() < 6) return "";
    unique.resize(unique.size() - 6);
    if (unique.size() < 10) unique.insert(0, 10 - unique.size(), '0');
    std::string serial;
    for (int pair = 4; pair >= 0; --pair) serial += unique.substr(size_t(pair) * 2, 2);
    return serial;
}

int CSelect_Host_FormApp::runSilent() {
    programFolder_ = folderSource_ ? folderSource_() : GetProgramFolder();
    const std::string logPath = programFolder_ + kHostSwitchLog;
    const std::string camLogPath = programFolder_ + kFindCamLog;
    const int count = int(controllers_.size());
    // Without a controller no file is opened, let alone created.
    if (count == 0) return 0;

    std::FILE* log = nullptr;
    std::FILE* camLog = nullptr;
    if (commandLine_.verbose) {
        // A log that cannot be opened is skipped; the other is still written.
        log = std::fopen(logPath.c_str(), "ab");
        camLog = std::fopen(camLogPath.c_str(), "wb");
    }

    std::string result;
    // The exit code stays 0 whatever the kit answers, so a failed switch is
    // told in the log, where an installer can look for it.
    std::string failures;
    const auto install = [&](int i) {
        const int32_t r = InstallDriverOnController(i, commandLine_.driverName);
        if (r != devinst::kit::kSuccess) failures += InstallFailureLine(i, commandLine_.driverName, r);
    };
    for (int i = 0; i < count; ++i) {
        if (commandLine_.allControllers) {
            if (commandLine_.driverChosen) install(i);
            continue;
        }
        const auto it = controllers_.find(i);
        if (it == controllers_.end()) continue;
        bool found = false;
        for (const auto& entry : it->second.cameras) {
            // The test judges the whole controller, so every device record
            // of a controller with a brand camera gets its line.
            if (!HasBrandCamera(i)) continue;
            const CameraInfo& camera = entry.second;
            const std::string serial =
                camera.serviceName == kCameraService ? SerialFromInstanceId(camera.instanceId) : "";
            result += "Controller " + std::to_string(i) + "; " + it->second.detail3 + "; " + camera.displayName +
                      "; " + serial + "\n";
            if (commandLine_.driverChosen) found = true;
        }
        if (found) install(i);
    }

    if (camLog) {
        WriteText(camLog, result);
        std::fclose(camLog);
    }
    if (log) {
        // The camera log stays the list of cameras; only the log tells of
        // failed installations, after the lines of the run.
        WriteText(log, result + failures);
        std::fclose(log);
    }
    // Installers rely on 0: a failed switch shows in the log, not here.
    return 0;
}

} // namespace busswitch
