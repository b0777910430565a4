/*
 * Looks up display strings in the module's resources, with a caller's text for a missing one, and
 * fills the version pattern with the file version.
 */
#include "model/SourceText.h"

#include "common/ModuleVersion.h"

#include "classlib/App.h"
#include "base/Text.h"

std::string SourceText(uint32_t id, const char* fallback) {
    std::string text;
    if (!AfxLoadString(id, &text) || text.empty()) text = fallback;
    return text;
}

std::string GetSourceVersionText() {
    CModuleVersion version;
    std::string fileVersion;
    if (version.ReadVersionInfo("VemorVXC410.ds")) fileVersion = version.GetStringValue("FileVersion");
    for (size_t at = fileVersion.find(", "); at != std::string::npos; at = fileVersion.find(", ", at + 1))
        fileVersion.replace(at, 2, ".");
    std::string pattern;
    AfxLoadString(134, &pattern);
    return pfbase::FormatMessageText(pattern, {fileVersion});
}
