#pragma once
// Paths and module names. Callers hand in names with backslashes, drive
// letters and ".dll" suffixes ("C:\x\y.dll", "UcxVCam.dll"), as the host
// application and the stored settings write them; this is the one place that
// turns them into ours.
#include <string>

namespace pfbase {

// "\" and "/" both separate; the result uses "/" and has no doubled separators.
std::string NormalizePath(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);
std::string DirName(const std::string& path);    // "" for a bare name
std::string BaseName(const std::string& path);

// A name ending in ".dll" (any case) gets the same base name ending in ".so";
// every other name is returned as it is.
std::string ModuleFileName(const std::string& name);

// The one case rule: an existing path is used as written; otherwise each
// component is matched case-insensitively against its folder, so files named
// by callers in another case are still found. Returns the
// normalized path when nothing matches.
std::string ResolvePath(const std::string& path);

bool FileExists(const std::string& path);

} // namespace pfbase
