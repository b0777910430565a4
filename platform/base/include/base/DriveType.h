#pragma once
// The kind of drive a path lies on, for callers that keep files off
// removable, remote and read-only media. Roots come as the old platform
// wrote them: "\\server\" is a network share (remote); a drive letter "C:"
// names no drive here. Any other root or path is looked up in the mount
// table: the mount that holds it decides by its file-system type. A test
// sets the answer for a root with SetDriveTypeOverride.
#include <cstdint>
#include <string>

namespace pfbase {

enum DriveType : uint32_t {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdrom = 5,
    kDriveRamdisk = 6,
};

// "" means the current folder's drive.
DriveType GetDriveType(const std::string& root);

// The type of the mount holding `path` (absolute), read from a table in the
// form of /proc/self/mounts; kDriveUnknown when no mount holds it.
DriveType DriveTypeFromMounts(const std::string& mountTable, const std::string& path);

// An override wins over everything for that exact root ("\" and "/" alike).
void SetDriveTypeOverride(const std::string& root, DriveType type);
void ClearDriveTypeOverrides();

} // namespace pfbase
