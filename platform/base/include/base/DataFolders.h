#pragma once
// The folders where programs keep their files: the per-user and the
// all-users application-data folders and the temporary folder. Each has a
// Linux default and can be set by a program or a test; "" goes back to the
// default.
//
// Defaults:
//   per-user data:  $XDG_DATA_HOME, else $HOME/.local/share
//   all-users data: a folder beside the per-user one, named like it with
//                   "-common" appended (~/.local/share-common)
//   temporary:      "vxc-<uid>" in $TMPDIR, else in /tmp
//
// Asked with creation, a missing folder is made with its missing parents.
// The per-user folders (per-user data and temporary) are made owner-only;
// the temporary one, whose name others can guess, is used only when it is a
// real folder owned by this user, and is made owner-only when it is not.
// All functions may be called from any thread.
#include <string>

namespace pfbase {

enum class DataFolder { UserAppData, CommonAppData, Temp };

// The folder's path, without a closing separator. false when no path can be
// found (no home folder) or, with `create`, when the folder cannot be made
// or is not safe to use; `path` is then unchanged.
bool GetDataFolder(DataFolder which, bool create, std::string* path);

void SetDataFolder(DataFolder which, const std::string& path);

// Sets a folder for a scope and restores the previous setting after.
class ScopedDataFolder {
public:
    ScopedDataFolder(DataFolder which, const std::string& path);
    ~ScopedDataFolder();
    ScopedDataFolder(const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;

private:
    DataFolder which_;
    std::string previous_;
};

} // namespace pfbase
