#include "busswitch/App.h"

#include "busswitch/Enumeration.h"

#include "base/Delay.h"
#include "devinst/D1394Install.h"

#include <unistd.h>

#include <vector>

namespace busswitch {

std::string GetProgramFolder() {
    // Linux paths are not bound to 260 characters; ask with room to spare
    // and take a filled buffer as a cut path.
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || size_t(n) >= path.size()) return "";
    std::string folder(path.data(), size_t(n));
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "" : folder.substr(0, slash);
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder;
}

CSelect_Host_FormApp::CSelect_Host_FormApp() : folderSource_(GetProgramFolder) {}

bool CSelect_Host_FormApp::InitInstance(int argc, const char* const* argv) {
    ParseCommandLine(argc, argv, commandLine_);
    // The kit keeps its own log; whether it can is its business.
    if (commandLine_.verbose) devinst::T1394DI_EnableLogFile(kHostSwitchLog, kKitLogFlags, kKitLogOn);
    EnumerateHostControllers();
    if (IsSilentRun()) return true;
    return interactiveStart_ ? interactiveStart_(*this) : false;
}

int CSelect_Host_FormApp::Run() { return IsSilentRun() ? runSilent() : 0; }

int CSelect_Host_FormApp::EnumerateHostControllers() { return busswitch::EnumerateHostControllers(controllers_); }

bool CSelect_Host_FormApp::HasBrandCamera(int index) const { return busswitch::HasBrandCamera(controllers_, index); }

int32_t CSelect_Host_FormApp::InstallDriverOnController(int index, const std::string& driverName) {
    const auto it = controllers_.find(index);
    if (index < 0 || index >= int(controllers_.size()) || it == controllers_.end())
        return devinst::kit::kNoMatchingController;
    // The kit reads the texts of a copy; they end within their widths.
    const ControllerTexts copy = it->second;
    const std::string infPath = programFolder_ + kInfBaseName + "." + kInfExtension;
    int32_t rebootNeeded = 0;
    int32_t result = devinst::kit::kSuccess;
    if (driverName == kKitDriver) {
        result = devinst::T1394DI_InstallD1394UdoDriver(&copy, infPath.c_str(), &rebootNeeded);
    } else if (driverName == kSystemDriver) {
        result = devinst::T1394DI_InstallBuiltInDriver(&copy, commandLine_.legacy ? 1 : 0, &rebootNeeded);
    }
    pfbase::Delay(kInstallSettleMs);
    return result;
}

void CSelect_Host_FormApp::QuerySystemInfo() { systemInfo_ = busswitch::QuerySystemInfo(); }

} // namespace busswitch
