#include "sharedmem/SharedMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pfshm {

namespace {
// POSIX names begin with one slash and hold no other.
std::string PosixName(const std::string& name) {
    std::string n = "/";
    for (char c : name)
        n += (c == '/') ? '_' : c;
    return n;
}
} // namespace

SharedMemory::~SharedMemory() { Close(); }

bool SharedMemory::Open(const std::string& name, size_t size) {
    Close();
    if (name.empty() || size == 0)
        return false;
    std::string n = PosixName(name);
    bool created = true;
    int fd = shm_open(n.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = shm_open(n.c_str(), O_RDWR, 0600);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    // An opener may come before the creator has sized the block; growing
    // it here is harmless because the new bytes are zero either way.
    if (fstat(fd, &st) != 0 || (size_t(st.st_size) < size && ftruncate(fd, off_t(size)) != 0)) {
        close(fd);
        return false;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return false;
    data_ = p;
    size_ = size;
    created_ = created;
    return true;
}

void SharedMemory::Close() {
    if (data_)
        munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
    created_ = false;
}

void SharedMemory::Unlink(const std::string& name) { shm_unlink(PosixName(name).c_str()); }

} // namespace pfshm
