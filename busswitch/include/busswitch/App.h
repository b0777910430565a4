#pragma once
// The driver selector's application object: command line, start-up, the
// controller table and the silent run.
//
// One thread: everything runs on the thread that calls InitInstance and Run.
#include "busswitch/CommandLine.h"
#include "busswitch/ControllerInfo.h"
#include "busswitch/SystemQuery.h"

#include <functional>
#include <string>

namespace busswitch {

// The files the selector names, beside the program.
constexpr const char* kHostSwitchLog = "HostSwitchLog.txt";
constexpr const char* kFindCamLog = "FindCamLog.txt";
constexpr const char* kInfBaseName = "Vemor1394bus";
constexpr const char* kInfExtension = "inf";

// The kit's own log: the flags and switch passed as they stand.
constexpr uint32_t kKitLogFlags = 0x80000;
constexpr int32_t kKitLogOn = 1;

// After every silent installation the selector gives the system this long
// to settle before it goes on.
constexpr uint32_t kInstallSettleMs = 1000;

// The folder of the running program, ending in "/"; "" when it cannot be
// found, so that paths built on it stay relative instead of landing in "/".
std::string GetProgramFolder();

// The serial of a camera from its device-instance id: the text after the
// last "\" without its last 6 characters, padded with "0" in front to 10
// characters, its first 10 cut into five pairs and joined last pair first.
// "" for an id without "\" or whose last part is shorter than 6 characters.
std::string SerialFromInstanceId(const std::string& instanceId);

class CSelect_Host_FormApp {
public:
    // The interactive start (common controls, frame and form view); it
    // returns false when the program should end. Without one the selector
    // can only run silently.
    using InteractiveStart = std::function<bool(CSelect_Host_FormApp&)>;
    // Where the program folder comes from; GetProgramFolder unless set.
    using FolderSource = std::function<std::string()>;

    CSelect_Host_FormApp();

    // Parses the command line, enables the kit's log when verbose and fills
    // the controller table. Silent: returns true at once for the run step.
    // Otherwise the interactive start decides.
    bool InitInstance(int argc, const char* const* argv);
    // Silent: the silent run, which returns 0 whatever happens (installers
    // rely on it; a failed installation shows in the verbose log instead).
    // Otherwise the interactive loop; 0 here, where the start has already
    // ended it.
    int Run();

    // Rebuilds the controller table; returns the controller count.
    int EnumerateHostControllers();
    bool HasBrandCamera(int index) const;
    // Installs the driver named "Vemor" or "MS" on controller `index`, then
    // waits kInstallSettleMs; any other name installs nothing but still
    // waits and answers success. Answers the kit's result. An index outside
    // the table does nothing and answers kit::kNoMatchingController.
    int32_t InstallDriverOnController(int index, const std::string& driverName);
    void QuerySystemInfo();

    const CMyCommandLineInfo& commandLine() const { return commandLine_; }
    const ControllerTable& controllers() const { return controllers_; }
    const SystemInfo& systemInfo() const { return systemInfo_; }
    const std::string& programFolder() const { return programFolder_; }
    void setProgramFolder(const std::string& folder) { programFolder_ = folder; }

    void setInteractiveStart(InteractiveStart start) { interactiveStart_ = std::move(start); }
    void setFolderSource(FolderSource source) { folderSource_ = std::move(source); }

private:
    int runSilent();

    CMyCommandLineInfo commandLine_;
    std::string programFolder_;
    SystemInfo systemInfo_;
    ControllerTable controllers_;
    InteractiveStart interactiveStart_;
    FolderSource folderSource_;
};

} // namespace busswitch
