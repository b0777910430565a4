/*
 * Asks the platform for an application data folder, makes the product's folder below it and
 * returns that path; a failing step gives an empty string.
 */
#include "model/DataFolders.h"

#include "base/DataFolders.h"
#include "base/Path.h"

#include <sys/stat.h>

#include <cerrno>

const char kProductFolder[] = "Vemor VXC410";

std::string ProductDataFolder(bool common) {
    std::string base;
    if (!pfbase::GetDataFolder(common ? pfbase::DataFolder::CommonAppData : pfbase::DataFolder::UserAppData, true,
                               &base))
        return std::string();
    const std::string folder = pfbase::JoinPath(base, kProductFolder);
    // A folder that already exists counts as success.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return std::string();
    return folder + "/";
}
