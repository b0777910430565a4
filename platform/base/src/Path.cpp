/*
 * Maps Windows-style paths onto names this file system can open, and looks names up without regard
 * to case. The helpers that return a path normalize their input first, so either kind of slash is
 * accepted and forward slashes come out. ResolvePath reads directories to find the real spelling
 * of a path, and FindFiles runs it on the folder before filtering the entries with WildcardMatch.
 */
#include "base/Path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace pfbase {

// Backslashes are turned before the duplicate test, so mixed runs collapse too: "a\/b//" gives
// "a/b/". One trailing slash survives, and a leading double slash shrinks to one.
std::string NormalizePath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        char c = ch == '\\' ? '/' : ch;
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

// A name that starts with a slash replaces dir altogether. "a" and "b" give "a/b", while "a" and
// an empty name give "a/".
std::string JoinPath(const std::string& dir, const std::string& name) {
    std::string d = NormalizePath(dir);
    std::string n = NormalizePath(name);
    if (d.empty()) return n;
    if (!n.empty() && n.front() == '/') return n;
    if (d.back() != '/') d.push_back('/');
    return d + n;
}

std::string DirName(const std::string& path) {
    std::string p = NormalizePath(path);
    auto pos = p.find_last_of('/');
    if (pos == std::string::npos) return "";
    if (pos == 0) return "/";
    return p.substr(0, pos);
}

// Empty parts are dropped, so "/a//b" gives "a" and "b". The leading slash is lost with them,
// which is why ResolvePath notes it separately.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

std::string BaseName(const std::string& path) {
    std::string p = NormalizePath(path);
    auto pos = p.find_last_of('/');
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

std::string ModuleFileName(const std::string& name) {
    std::string n = NormalizePath(name);
    // Both names a data source may load its source manager by reach the one
    // manager there is, whose shared-object name is this, so a plain-name
    // load finds the copy the application has loaded already.
    static const char* const kSourceManagerNames[] = {"TWAIN_32.DLL", "TWAINDSM.DLL"};
    std::string base = BaseName(n);
    // Must run before the suffix rule below, which would turn TWAIN_32.DLL into TWAIN_32.so. A
    // folder in front of the name is kept.
    for (const char* manager : kSourceManagerNames) {
        if (strcasecmp(base.c_str(), manager) == 0)
            return n.substr(0, n.size() - base.size()) + "TWAINDSM.so";
    }
    if (n.size() >= 4 && strcasecmp(n.c_str() + n.size() - 4, ".dll") == 0)
        return n.substr(0, n.size() - 4) + ".so";
    return n;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// With "Data/Logo.bmp" on disk, "data/LOGO.BMP" comes back as "Data/Logo.bmp". Each part is looked
// up in the folder resolved so far, and an exact spelling wins over one that differs in case.
std::string ResolvePath(const std::string& path) {
    std::string p = NormalizePath(path);
    if (p.empty() || FileExists(p)) return p;
    std::vector<std::string> parts = SplitPath(p);
    bool absolute = p.front() == '/';
    std::string cur = absolute ? "/" : "";
    for (const auto& part : parts) {
        std::string exact = cur.empty() ? part : JoinPath(cur, part);
        if (FileExists(exact)) { cur = exact; continue; }
        std::string found;
        if (DIR* d = ::opendir(cur.empty() ? "." : cur.c_str())) {
            while (dirent* e = ::readdir(d)) {
                if (strcasecmp(e->d_name, part.c_str()) == 0) { found = e->d_name; break; }
            }
            ::closedir(d);
        }
        // One missing part gives back the whole normalized request, not a half-corrected path.
        if (found.empty()) return p;
        cur = cur.empty() ? found : JoinPath(cur, found);
    }
    return cur;
}

bool WildcardMatch(const std::string& name, const std::string& pattern) {
    // Greedy match with one back-track point: the last "*" seen. Linear in
    // practice and never recursive, whatever the pattern.
    size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            // The last star takes one more character and matching resumes after it. For "abbc"
            // against "a*bc" the star first takes nothing, fails at the second "b", then takes one
            // "b" and the rest fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    std::string dir = ResolvePath(folder.empty() ? "." : folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        if (!WildcardMatch(e->d_name, pattern)) continue;
        struct stat st;
        // Checking for a regular file drops folders, "." and ".." included; stat follows links, so
        // a link to a file counts.
        if (::stat(JoinPath(dir, e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(e->d_name);
    }
    ::closedir(d);
    // readdir promises no order, so sorting keeps the result stable between runs.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace pfbase
