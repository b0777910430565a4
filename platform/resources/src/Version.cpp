/*
 * Builds version information and answers queries on it. QueryVersionValue follows a path to raw
 * bytes, while QueryVersionString takes table and value names directly; both find texts through
 * FindString, which ignores case.
 */
#include "resources/Resources.h"

#include "base/Path.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace pfres {
namespace {

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The pointer refers into `version`, so it lasts only while that block is unchanged. If two tables
// share a name, the later one is searched when the earlier lacks the value.
const std::string* FindString(const VersionBlock& version, const std::string& block, const std::string& name) {
    for (const auto& table : version.tables) {
        if (!Same(table.block, block.c_str())) continue;
        for (const auto& value : table.values)
            if (Same(value.first, name.c_str())) return &value.second;
    }
    return nullptr;
}

} // namespace

VS_FIXEDFILEINFO MakeFixedVersion(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision) {
    VS_FIXEDFILEINFO f{};
    f.dwSignature = kVersionSignature;
    f.dwStrucVersion = kVersionStrucVersion;
    // Each half takes 16 bits: version 4.10 gives 0x0004000A.
    f.dwFileVersionMS = f.dwProductVersionMS = (uint32_t(major) << 16) | minor;
    f.dwFileVersionLS = f.dwProductVersionLS = (uint32_t(build) << 16) | revision;
    return f;
}

std::string VersionBlockName(const VersionTranslation& translation) {
    // Eight hex digits and the terminating zero.
    char name[9];
    std::snprintf(name, sizeof name, "%04x%04x", translation.language, translation.codePage);
    return name;
}

bool QueryVersionValue(const VersionBlock& version, const std::string& subBlock, std::vector<uint8_t>* bytes) {
    std::vector<std::string> parts = pfbase::SplitPath(subBlock);
    std::vector<uint8_t> out;
    // A path without parts selects the fixed block.
    if (parts.empty()) {
        const auto* p = reinterpret_cast<const uint8_t*>(&version.fixed);
        out.assign(p, p + sizeof version.fixed);
    } else if (parts.size() == 2 && Same(parts[0], "VarFileInfo") && Same(parts[1], "Translation")) {
        if (version.translations.empty()) return false;
        out.resize(version.translations.size() * sizeof(VersionTranslation));
        std::memcpy(out.data(), version.translations.data(), out.size());
    } else if (parts.size() == 3 && Same(parts[0], "StringFileInfo")) {
        const std::string* text = FindString(version, parts[1], parts[2]);
        if (!text) return false;
        out.assign(text->begin(), text->end());
        // The closing zero counts in the returned size, so "1.0" yields 4 bytes.
        out.push_back(0);
    } else {
        return false;
    }
    // Output is touched only on success; passing null merely tests whether the value exists.
    if (bytes) *bytes = std::move(out);
    return true;
}

bool QueryVersionString(const VersionBlock& version, const std::string& block, const std::string& name,
                        std::string* text) {
    const std::string* found = FindString(version, block, name);
    if (!found) return false;
    if (text) *text = *found;
    return true;
}

} // namespace pfres
