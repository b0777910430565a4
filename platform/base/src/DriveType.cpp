/*
 * Tells what kind of drive holds a path. GetDriveType tries the overrides first, then the spelling
 * of the root, and last the mount table of the running process, which DriveTypeFromMounts searches
 * for the deepest mount point above the path. The file system name found there decides the type.
 * Overrides are shared by all threads under one mutex and last until they are cleared.
 */
#include "base/DriveType.h"

#include "base/Path.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace pfbase {
namespace {

std::mutex g_mutex;   // guards g_overrides
// Keys are normalized paths; lookups must normalize in the same way or they miss.
std::map<std::string, DriveType> g_overrides;

// Mount points escape blanks, tabs, line breaks and "\" as three octal digits.
std::string UnescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash. "\040" becomes one blank (octal 40 is 32); a
        // backslash without three octal digits after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::strtol(digits.c_str(), nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

DriveType TypeOfFileSystem(const std::string& fs) {
    static const std::map<std::string, DriveType> kTypes = {
        {"nfs", kDriveRemote},      {"nfs4", kDriveRemote},      {"cifs", kDriveRemote},
        {"smb3", kDriveRemote},     {"smbfs", kDriveRemote},     {"ncpfs", kDriveRemote},
        {"afs", kDriveRemote},      {"9p", kDriveRemote},        {"ceph", kDriveRemote},
        {"glusterfs", kDriveRemote}, {"fuse.sshfs", kDriveRemote}, {"fuse.davfs2", kDriveRemote},
        {"iso9660", kDriveCdrom},   {"udf", kDriveCdrom},
        {"tmpfs", kDriveRamdisk},   {"ramfs", kDriveRamdisk},
        {"vfat", kDriveRemovable},  {"exfat", kDriveRemovable},  {"msdos", kDriveRemovable},
    };
    auto it = kTypes.find(fs);
    // A file system missing from the table, such as ext4, counts as a fixed drive.
    return it == kTypes.end() ? kDriveFixed : it->second;
}

// Matches whole folder names only: "/mnt/a" holds "/mnt/a" and "/mnt/a/x" but not "/mnt/ab". The
// root needs its own case because it already ends in the separator.
bool HoldsPath(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

// Empty only when the current folder cannot be read. A path that does not exist cannot be resolved
// by realpath and stays in its normalized form.
std::string Absolute(const std::string& path) {
    std::string p = NormalizePath(path);
    if (p.empty() || p[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return std::string();
        p = JoinPath(cwd, p);
    }
    // Links lead to the mount that really holds the file.
    if (char* real = ::realpath(p.c_str(), nullptr)) {
        p = real;
        std::free(real);
    }
    return p;
}

} // namespace

// The path is compared as text, so it must be absolute and have its links resolved already. The
// result is kDriveUnknown when no mount point holds it.
DriveType DriveTypeFromMounts(const std::string& mountTable, const std::string& path) {
    std::istringstream in(mountTable);
    std::string line, best;
    DriveType type = kDriveUnknown;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, fs;
        // Lines with fewer than three fields are skipped; fields after the third are not read.
        if (!(fields >> device >> mountPoint >> fs)) continue;
        mountPoint = UnescapeMountField(mountPoint);
        // The longest mount point that holds the path; a later mount over
        // the same point hides the earlier one.
        if (HoldsPath(mountPoint, path) && mountPoint.size() >= best.size()) {
            best = mountPoint;
            type = TypeOfFileSystem(fs);
        }
    }
    return type;
}

DriveType GetDriveType(const std::string& root) {
    std::string key = NormalizePath(root);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_overrides.find(key);
        if (it != g_overrides.end()) return it->second;
    }
    // A doubled leading separator, as in "//host/share", names a network share and is answered
    // without a look at the mounts.
    if (root.size() >= 2 && (root[0] == '\\' || root[0] == '/') && root[1] == root[0]) return kDriveRemote;
    if (root.size() >= 2 && root[1] == ':' && std::isalpha(static_cast<unsigned char>(root[0])))
        return kDriveNoRootDir;
    std::string path = Absolute(root.empty() ? "." : root);
    if (path.empty()) return kDriveUnknown;
    std::ifstream in("/proc/self/mounts");
    std::stringstream table;
    // If the table cannot be opened the text stays empty, and the answer is kDriveUnknown.
    table << in.rdbuf();
    return DriveTypeFromMounts(table.str(), path);
}

void SetDriveTypeOverride(const std::string& root, DriveType type) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overrides[NormalizePath(root)] = type;
}

void ClearDriveTypeOverrides() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overrides.clear();
}

} // namespace pfbase
