#pragma once
// What the libraries ask of the system about themselves: the version of the
// operating system and the version resource of a module. Both are
// compiled constants here; there is no resource section to read.
#include <cstdint>
#include <string>

namespace pfbase {

struct OsVersion {
    uint32_t major;
    uint32_t minor;
};

// The system presents itself as version 6.1: every "newer system" branch of
// the callers is taken, and the 5.x-only paths stay off.
constexpr OsVersion kOsVersion{6, 1};
inline OsVersion GetOsVersion() { return kOsVersion; }

struct VersionString {
    const char* name;
    const char* value;
};

// A module's version resource: the fixed file version and one string block.
struct VersionResource {
    uint32_t fileVersionMS;   // major << 16 | minor
    uint32_t fileVersionLS;   // build << 16 | revision
    const char* block;        // string block, e.g. "040704b0"
    const VersionString* strings;
    int stringCount;
};

// Value of "\StringFileInfo\<block>\<name>", or null when it is missing.
const char* VersionValue(const VersionResource& res, const char* block, const char* name);

// The system's default language id: 1033 (English, United States) unless a
// program or test chose another; 0 goes back to 1033.
uint16_t GetSystemDefaultLangID();
void SetSystemDefaultLangID(uint16_t langId);

// The last-write date of a file in calendar terms (no time-zone conversion).
bool FileWriteDate(const std::string& path, int* year, int* month, int* day);

} // namespace pfbase
