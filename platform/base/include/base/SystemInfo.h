#pragma once
// What the libraries ask of the system about themselves: the version of the
// operating system and the version resource of a module. The version
// resource is a compiled constant here; there is no resource section to read.
#include <cstdint>
#include <string>

namespace pfbase {

struct OsVersion {
    uint32_t major;
    uint32_t minor;
};

// The system presents itself as version 6.1: every "newer system" branch of
// the callers is taken, and the 5.x-only paths stay off. A test that drives
// an older system's branches sets another version; callers that take the
// version once (at load, at creation) must be loaded or created after that.
constexpr OsVersion kOsVersion{6, 1};
OsVersion GetOsVersion();
void SetOsVersion(OsVersion version);

// Presents another version for a scope, then the one before.
class ScopedOsVersion {
public:
    explicit ScopedOsVersion(OsVersion version) : before_(GetOsVersion()) { SetOsVersion(version); }
    ~ScopedOsVersion() { SetOsVersion(before_); }
    ScopedOsVersion(const ScopedOsVersion&) = delete;
    ScopedOsVersion& operator=(const ScopedOsVersion&) = delete;

private:
    OsVersion before_;
};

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
