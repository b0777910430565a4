// The folder-browse callbacks a host application hands to the shell's
// folder dialog. No code of the module calls them.
#include "twainsource/DataSource.h"

#include "base/DriveType.h"

#include <algorithm>
#include <string>

namespace {

// The root of a selected folder's path, as the drive-type query takes it:
// "\\server\" for a network path (empty when no "\" follows the server),
// "D:" for a drive, the path itself for an absolute path of this platform
// (its mount decides), else empty.
std::string PathRoot(const std::string& path) {
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        const std::string::size_type end = path.find('\\', 2);
        return end == std::string::npos ? std::string() : path.substr(0, end + 1);
    }
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    if (!path.empty() && path[0] == '/') return path;
    return {};
}

bool InNetHood(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path.find("\\NetHood\\") != std::string::npos;
}

// Folders whose files may be gone when the image is read again.
bool KeptOff(pfbase::DriveType type) {
    return type == pfbase::kDriveRemovable || type == pfbase::kDriveRemote || type == pfbase::kDriveCdrom;
}

void SelectStartFolder(pfbase::WindowHandle window, intptr_t data) {
    pfbase::SendWindowMessage(window, BFFM_SETSELECTIONW, 1, data);
}

} // namespace

int BrowseCallbackProc(pfbase::WindowHandle window, uint32_t message, intptr_t, intptr_t data) {
    if (message == BFFM_INITIALIZED) SelectStartFolder(window, data);
    return 0;
}

int BrowseCallbackProcLocal(pfbase::WindowHandle window, uint32_t message, intptr_t lParam, intptr_t data) {
    if (message == BFFM_INITIALIZED) {
        SelectStartFolder(window, data);
    } else if (message == BFFM_SELCHANGED && lParam) {
        // A callback of the shell: a failure here must not reach it.
        try {
            const std::string path = reinterpret_cast<const char*>(lParam);
            if (InNetHood(path) || KeptOff(pfbase::GetDriveType(PathRoot(path))))
                pfbase::SendWindowMessage(window, BFFM_ENABLEOK, 0, 0);
        } catch (...) {
        }
    }
    return 0;
}
