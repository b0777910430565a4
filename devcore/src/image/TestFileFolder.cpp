#include "image/TestFileFolder.h"

#include "base/Sync.h"

namespace devcore {

namespace {

pfbase::CriticalSection g_folderLock;   // guards g_folder: kernels read it on worker threads
std::string g_folder;

} // namespace

std::string GetTestFileFolder() {
    pfbase::CriticalSection::Guard hold(g_folderLock);
    return g_folder;
}

namespace testhook {
void SetTestFileFolder(const std::string& folder) {
    pfbase::CriticalSection::Guard hold(g_folderLock);
    g_folder = folder;
}
} // namespace testhook

} // namespace devcore
