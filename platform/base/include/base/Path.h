#pragma once
// Paths and module names. Callers hand in names with backslashes, drive
// letters and ".dll" suffixes ("C:\x\y.dll", "UcxVCam.dll"), as the host
// application and the stored settings write them; this is the one place that
// turns them into ours.
#include <string>
#include <vector>

namespace pfbase {

// "\" and "/" both separate; the result uses "/" and has no doubled separators.
std::string NormalizePath(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);
std::string DirName(const std::string& path);    // "" for a bare name
// The parts between separators ("\" or "/"), empty parts dropped:
// "\A\\B/C\" gives A, B, C.
std::vector<std::string> SplitPath(const std::string& path);
std::string BaseName(const std::string& path);

// A name ending in ".dll" (any case) gets the same base name ending in ".so";
// every other name is returned as it is. The one exception: the two names of
// the TWAIN source manager, "TWAIN_32.DLL" and "TWAINDSM.DLL" (any case), both
// become "TWAINDSM.so", since there is one source manager.
std::string ModuleFileName(const std::string& name);

// The one case rule: an existing path is used as written; otherwise each
// component is matched case-insensitively against its folder, so files named
// by callers in another case are still found. Returns the
// normalized path when nothing matches.
std::string ResolvePath(const std::string& path);

bool FileExists(const std::string& path);

// Matches a file name against a pattern in which "*" stands for any run of
// characters and "?" for one, letters compared without case, as the
// callers' file searches expect.
bool WildcardMatch(const std::string& name, const std::string& pattern);

// Names (not paths) of the regular files in `folder` that match `pattern`,
// sorted; the folder is found by the one case rule. Empty when the folder
// cannot be read.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern);

} // namespace pfbase
