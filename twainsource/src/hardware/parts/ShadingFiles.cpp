/*
 * Reads, checks and writes reference blocks as whole files. A read takes the file into a local
 * buffer, runs the frame check on it and hands the bytes over only when they pass. A write fills a
 * temporary file, flushes it and renames it over the target. Failures come back as return values,
 * and no state is kept between calls.
 */
#include "hardware/parts/ShadingFiles.h"
#include "model/DataFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the value byte by byte, so neither host byte order nor alignment matters: 20 01 00 00
// (hex) gives 0x120 = 288. The caller must ensure that offset + 4 does not pass the end.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too; retrying it could loop forever.
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

const char* ReferenceCheckText(ReferenceCheck check) {
    switch (check) {
    case ReferenceCheck::Valid: return "is a reference";
    case ReferenceCheck::Missing: return "cannot be read";
    case ReferenceCheck::Length: return "has not the reference length";
    case ReferenceCheck::FirstWord: return "does not start with its length";
    case ReferenceCheck::Tag: return "has not the reference's tag";
    case ReferenceCheck::LastWord: return "does not end with the reference's tag";
    }
    return "is not a reference";
}

ReferenceCheck CheckReferenceBlock(const std::vector<uint8_t>& bytes, uint32_t length, uint32_t tag) {
    // Must come first: it keeps the word reads below in range and length - 4 from wrapping. With
    // length 32 they read at 0, 4 and 28.
    if (length < kReferenceMinLength || length % 4 != 0 || bytes.size() != length) return ReferenceCheck::Length;
    if (WordAt(bytes, 0) != length) return ReferenceCheck::FirstWord;
    if (WordAt(bytes, 4) != tag) return ReferenceCheck::Tag;
    if (WordAt(bytes, length - 4) != tag) return ReferenceCheck::LastWord;
    return ReferenceCheck::Valid;
}

ReferenceCheck ReadReferenceFile(const std::string& path, uint32_t length, uint32_t tag,
                                 std::vector<uint8_t>* bytes) {
    bytes->clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return ReferenceCheck::Missing;
    std::vector<uint8_t> read;
    struct stat info {};
    // Only a regular file of exactly the length is read: nothing longer is
    // ever taken into memory.
    bool sized = ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == off_t(length);
    if (sized) {
        try {
            read.resize(length);
            sized = std::fread(read.data(), 1, length, file) == length;
        } catch (...) {
            // Running out of memory is reported as Length, and the file is still closed below.
            sized = false;
        }
    }
    std::fclose(file);
    if (!sized) return ReferenceCheck::Length;
    const ReferenceCheck check = CheckReferenceBlock(read, length, tag);
    if (check == ReferenceCheck::Valid) bytes->swap(read);
    return check;
}

bool WriteReferenceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // A file that may not be written is not replaced by a rename either.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) return false;
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    // Flushed before the rename, so that the new name does not come to stand for data not yet on
    // disk.
    bool written = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // mkstemp makes the file owner-only; a reference is for every user of
    // the common folder, like the file it replaces.
    written = ::fchmod(fd, 0644) == 0 && written;
    // The call stands left of && so that the descriptor is closed even after an earlier failure.
    written = ::close(fd) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

bool ReferenceFileExists(const std::string& path) {
    struct stat info {};
    // True for a folder as well; false also when the path cannot be examined.
    return ::stat(path.c_str(), &info) == 0;
}

std::string ReferenceBaseName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // Searched after the folder part is cut, so dots in folder names do not count: "a.b/c.d.e"
    // gives "c.d", and ".e" gives an empty name.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    return base;
}

std::string CommonDataFolder() { return ProductDataFolder(true); }
