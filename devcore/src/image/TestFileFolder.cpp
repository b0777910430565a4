#include "image/TestFileFolder.h"

#include <mutex>

namespace devcore {

namespace {

std::mutex g_folderLock;   // guards g_folder: kernels read it on worker threads
std::string g_folder;

} // namespace

std::string GetTestFileFolder() {
    std::lock_guard<std::mutex> hold(g_folderLock);
    return g_folder;
}

namespace testhook {
void SetTestFileFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(g_folderLock);
    g_folder = folder;
}
} // namespace testhook

} // namespace devcore
