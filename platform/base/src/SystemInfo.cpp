/*
 * Holds the operating system version and default language reported to callers, both replaceable at
 * run time through atomics, and answers lookups in version resources and file dates.
 */
#include "base/SystemInfo.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <ctime>

namespace pfbase {
namespace {
constexpr uint16_t kEnglishUnitedStates = 1033;
std::atomic<uint16_t> g_defaultLangId{kEnglishUnitedStates};

// Major and minor in one word, so a reader never sees half of a change.
uint64_t Pack(OsVersion v) { return (uint64_t(v.major) << 32) | v.minor; }
std::atomic<uint64_t> g_osVersion{Pack(kOsVersion)};
} // namespace

OsVersion GetOsVersion() {
    const uint64_t v = g_osVersion.load();
    // Undoes Pack: version 6.1 is stored with 6 in the upper 32 bits and 1 in the lower.
    return OsVersion{uint32_t(v >> 32), uint32_t(v)};
}

void SetOsVersion(OsVersion version) { g_osVersion = Pack(version); }

uint16_t GetSystemDefaultLangID() { return g_defaultLangId.load(); }

void SetSystemDefaultLangID(uint16_t langId) {
    // Zero restores the built-in default of 1033.
    g_defaultLangId = langId ? langId : kEnglishUnitedStates;
}

const char* VersionValue(const VersionResource& res, const char* block, const char* name) {
    // Both the block and the string name must match exactly, case included.
    if (!block || !name || !res.block || std::strcmp(block, res.block) != 0) return nullptr;
    for (int i = 0; i < res.stringCount; ++i)
        if (res.strings[i].name && std::strcmp(res.strings[i].name, name) == 0)
            return res.strings[i].value;
    return nullptr;
}

bool FileWriteDate(const std::string& path, int* year, int* month, int* day) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    std::tm tm{};
    time_t t = st.st_mtime;
    // The date is in UTC, so it can differ from the local calendar day. On failure the outputs
    // stay untouched.
    if (!gmtime_r(&t, &tm)) return false;
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
    return true;
}

} // namespace pfbase
