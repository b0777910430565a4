/*
 * Fills the dispatcher's version record from constants compiled in here and the write date of the
 * library's file, leaving the outcome in versionStatus_.
 */
#include "Dispatcher.h"

#include "base/Module.h"
#include "base/SystemInfo.h"

#include <cstring>
#include <string>

namespace buslink {

namespace {

// The library's version resource, compiled in.
const pfbase::VersionString kVersionStrings[] = {
    {"OriginalFilename", "BusLink.dll"},
    {"ProductVersion", "3.1"},
};
const pfbase::VersionResource kVersionResource{(3u << 16) | 1u, 0, "040704b0", kVersionStrings,
                                               int(sizeof kVersionStrings / sizeof kVersionStrings[0])};
const char kBlock[] = "040704b0";

} // namespace

void BusLinkDispatcher::readVersion() {
    std::memset(&version_, 0, sizeof version_);
    // Set first, so the early return below leaves an error beside a zeroed record.
    versionStatus_ = BUSL_ERR_VERSION_UNREADABLE;
    std::string path;
    // The address of Dispatcher locates the file when the lookup by name fails; only if both fail
    // is the record left empty.
    if (!pfbase::LoadedModulePath("BusLink.DLL", &path) &&
        !pfbase::ModulePathOf(reinterpret_cast<const void*>(&Dispatcher), &path))
        return;
    int y = 0, m = 0, d = 0;
    // An unreadable date leaves zeros here, yet the status still ends as BUSL_OK.
    if (pfbase::FileWriteDate(path, &y, &m, &d)) {
        version_.year = y;
        version_.month = m;
        version_.day = d;
    }
    // The packed 0x00030001 splits into major 3 and minor 1.
    version_.major = int32_t(kVersionResource.fileVersionMS >> 16);
    version_.minor = int32_t(kVersionResource.fileVersionMS & 0xFFFF);
    std::string text;
    const char* name = pfbase::VersionValue(kVersionResource, kBlock, "OriginalFilename");
    text = name ? std::string(name) + " " : "BusLink.dll ";
    const char* special = pfbase::VersionValue(kVersionResource, kBlock, "SpecialBuild");
    text += special ? special : "accessing special OHCI-compatible 1394-Drivers (*.sys)";
    // Longer text is cut, keeping one byte for the terminator.
    size_t n = std::min<size_t>(text.size(), sizeof version_.text - 1);
    std::memcpy(version_.text, text.data(), n);
    version_.text[n] = 0;
    versionStatus_ = BUSL_OK;
}

} // namespace buslink
