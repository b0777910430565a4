/*
 * Resolves each data folder to a path and, on request, creates it. A path set by the program wins;
 * otherwise a default is worked out from the environment at every call, so a changed variable
 * takes effect at once. GetDataFolder copies the setting under the mutex and does the file system
 * work after releasing it. ScopedDataFolder swaps a setting and puts the old one back in its
 * destructor, so nested scopes for one folder must end in reverse order.
 */
#include "base/DataFolders.h"

#include "base/Path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace pfbase {
namespace {

// Guards the settings. Folder creation runs outside it.
std::mutex g_mutex;
// Indexed by the enum's value, which must stay within 0..2. An empty string means no setting, so
// the default applies.
std::string g_set[3];

std::string& Setting(DataFolder which) { return g_set[static_cast<int>(which)]; }

// A relative value counts as unset and gives an empty string.
std::string AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? NormalizePath(v) : std::string();
}

std::string StripSeparator(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string DefaultUserData() {
    std::string xdg = AbsoluteEnv("XDG_DATA_HOME");
    if (!xdg.empty()) return StripSeparator(xdg);
    std::string home = AbsoluteEnv("HOME");
    return home.empty() ? std::string() : JoinPath(home, ".local/share");
}

std::string DefaultPath(DataFolder which) {
    switch (which) {
    case DataFolder::UserAppData: return DefaultUserData();
    case DataFolder::CommonAppData: {
        std::string user = DefaultUserData();
        // A sibling of the user's folder, not a child: "/data" gives "/data-common". An empty base
        // or the root gives no path, and GetDataFolder then fails.
        return user.empty() || user == "/" ? std::string() : user + "-common";
    }
    case DataFolder::Temp: {
        std::string tmp = AbsoluteEnv("TMPDIR");
        if (tmp.empty()) tmp = "/tmp";
        return JoinPath(StripSeparator(tmp), "vxc-" + std::to_string(::getuid()));
    }
    }
    return std::string();
}

// Makes every missing folder of `path` with `mode`.
bool MakeFolders(const std::string& path, mode_t mode) {
    std::string cur;
    // Runs one past the end so that the last folder is made too: "/a/b" makes "/a" at the second
    // slash and "/a/b" at i == size.
    for (size_t i = 0; i <= path.size(); ++i) {
        if ((i == path.size() || path[i] == '/') && !cur.empty() && cur != "/") {
            if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return false;
        }
        if (i < path.size()) cur.push_back(path[i]);
    }
    // EEXIST is also reported for a plain file, so only this check proves that a folder is there.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The temporary folder lies where anyone may have made it first: it must be
// a real folder of ours, and is closed to others when it is not yet.
bool SecureOwnFolder(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link placed under this name is refused even when it leads
    // to a folder of ours.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

} // namespace

bool GetDataFolder(DataFolder which, bool create, std::string* path) {
    std::string p;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        p = Setting(which);
    }
    if (p.empty()) p = DefaultPath(which);
    if (p.empty()) return false;
    if (create) {
        bool perUser = which != DataFolder::CommonAppData;
        if (!MakeFolders(p, perUser ? 0700 : 0777)) return false;
        if (which == DataFolder::Temp && !SecureOwnFolder(p)) return false;
    }
    if (path) *path = p;
    return true;
}

void SetDataFolder(DataFolder which, const std::string& path) {
    std::string p = path.empty() ? path : StripSeparator(NormalizePath(path));
    std::lock_guard<std::mutex> lock(g_mutex);
    Setting(which) = p;
}

ScopedDataFolder::ScopedDataFolder(DataFolder which, const std::string& path) : which_(which) {
    {
        // Released before SetDataFolder, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_mutex);
        previous_ = Setting(which);
    }
    SetDataFolder(which, path);
}

ScopedDataFolder::~ScopedDataFolder() { SetDataFolder(which_, previous_); }

} // namespace pfbase
