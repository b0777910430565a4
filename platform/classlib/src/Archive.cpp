/*
 * Moves values and texts between an archive and a file on disk or in memory. The value operators
 * turn numbers into bytes by shifting, so the stored order does not depend on the host, and pass
 * them through Put or Get to Write or Read, which check the archive's direction and hand the bytes
 * to the bound file's virtual methods. A file's Read may come up short; Get is where that becomes
 * an end-of-file exception. Errors leave as exceptions thrown by pointer, with running out of
 * memory reported by the static memory exception.
 */
#include "classlib/Archive.h"

#include "base/Alloc.h"
#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

int CauseOfErrno(int error) {
    switch (error) {
    case ENOENT: return CFileException::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return CFileException::kBadPath;
    case EMFILE:
    case ENFILE: return CFileException::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return CFileException::kAccessDenied;
    case ENOSPC: return CFileException::kDiskFull;
    // Other errors share the generic cause; callers pass the exact errno along as osError, so it
    // is not lost.
    default: return CFileException::kGeneric;
    }
}

// Texts are read in pieces, so a length the archive cannot back is its end
// of file before it is ever allocated.
constexpr uint32_t kPieceUnits = 4096;

} // namespace

CFile::CFile(const std::string& path, uint32_t flags) {
    CFileException error;
    if (!Open(path, flags, &error)) AfxThrowFileException(error.cause, error.osError, path.c_str());
}

// Closes directly instead of through Close, which throws when the final flush fails; a destructor
// must not throw.
CFile::~CFile() {
    if (file_) std::fclose(file_);
}

bool CFile::Open(const std::string& path, uint32_t flags, CFileException* error) {
    Close();
    const char* mode = "rb";
    // Only modeCreate makes or truncates a file. modeWrite alone maps to "r+b", which keeps the
    // contents and fails when the file is missing; modeCreate with modeReadWrite (0x1002) gives
    // "w+b".
    if (flags & modeCreate) mode = (flags & modeReadWrite) ? "w+b" : "wb";
    else if (flags & (modeWrite | modeReadWrite)) mode = "r+b";
    file_ = std::fopen(path.c_str(), mode);
    if (!file_) {
        if (error) {
            error->cause = CauseOfErrno(errno);
            error->osError = errno;
            error->fileName = path;
        }
        return false;
    }
    path_ = path;
    return true;
}

uint32_t CFile::Read(void* buffer, uint32_t count) {
    if (!file_) AfxThrowFileException(CFileException::kGeneric, -1, path_.c_str());
    return static_cast<uint32_t>(std::fread(buffer, 1, count, file_));
}

void CFile::Write(const void* buffer, uint32_t count) {
    if (!file_) AfxThrowFileException(CFileException::kGeneric, -1, path_.c_str());
    if (std::fwrite(buffer, 1, count, file_) != count)
        AfxThrowFileException(CauseOfErrno(errno), errno, path_.c_str());
}

void CFile::Close() {
    if (!file_) return;
    // stdio buffers writes, so a full disk may show up only here. The handle is gone even when
    // fclose fails, so file_ is cleared before the throw and the destructor cannot close it twice.
    const bool failed = std::fclose(file_) != 0;
    file_ = nullptr;
    if (failed) AfxThrowFileException(CauseOfErrno(errno), errno, path_.c_str());
}

CMemFile::CMemFile(uint32_t growBytes) : growBytes_(growBytes ? growBytes : 1024) {}

CMemFile::CMemFile(const void* data, std::size_t size) : growBytes_(1024) {
    try {
        if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
        const auto* bytes = static_cast<const uint8_t*>(data);
        data_.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    length_ = size;
}

uint32_t CMemFile::Read(void* buffer, uint32_t count) {
    // position_ never passes length_: reads stop there and writes raise it. The unsigned
    // subtraction therefore cannot wrap, and at the end n is 0.
    const std::size_t n = std::min<std::size_t>(count, length_ - position_);
    if (n) std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    return static_cast<uint32_t>(n);
}

void CMemFile::Write(const void* buffer, uint32_t count) {
    const std::size_t end = position_ + count;
    if (end > data_.size()) {
        // data_.size() is the room available, length_ the bytes in use. The shortfall is rounded
        // up to whole steps: with 1024 bytes of room, a step of 1024 and an end at 1500, (476 +
        // 1023) / 1024 gives one step, so 2048. A failed resize leaves contents, length and
        // position as they were.
        const std::size_t steps = (end - data_.size() + growBytes_ - 1) / growBytes_;
        try {
            if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
            data_.resize(data_.size() + steps * growBytes_);
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }
    if (count) std::memcpy(data_.data() + position_, buffer, count);
    position_ = end;
    length_ = std::max(length_, end);
}

CArchive::CArchive(CFile* file, uint32_t mode, int) : file_(file), mode_(mode) {}

void CArchive::ThrowArchiveException(int cause) const {
    const std::string name = GetFileName();
    AfxThrowArchiveException(cause, name.c_str());
}

uint32_t CArchive::Read(void* buffer, uint32_t count) {
    if (!IsLoading()) ThrowArchiveException(CArchiveException::kWriteOnly);
    if (!file_) ThrowArchiveException(CArchiveException::kGeneric);
    return file_->Read(buffer, count);
}

void CArchive::Write(const void* buffer, uint32_t count) {
    if (!IsStoring()) ThrowArchiveException(CArchiveException::kReadOnly);
    if (!file_) ThrowArchiveException(CArchiveException::kGeneric);
    file_->Write(buffer, count);
}

CArchive& CArchive::Put(const void* bytes, uint32_t count) {
    Write(bytes, count);
    return *this;
}

CArchive& CArchive::Get(void* bytes, uint32_t count) {
    // The bytes that did arrive are already consumed. The multi-byte operators read into a local
    // array first, so their target keeps its old value when this throws.
    if (Read(bytes, count) != count) ThrowArchiveException(CArchiveException::kEndOfFile);
    return *this;
}

CArchive& CArchive::operator<<(uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    return Put(b, 2);
}

CArchive& CArchive::operator<<(uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Put(b, 4);
}

CArchive& CArchive::operator<<(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (8 * i));
    return Put(b, 8);
}

CArchive& CArchive::operator>>(uint16_t& v) {
    uint8_t b[2];
    Get(b, 2);
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return *this;
}

CArchive& CArchive::operator>>(int16_t& v) {
    uint16_t u;
    *this >> u;
    v = static_cast<int16_t>(u);
    return *this;
}

CArchive& CArchive::operator>>(uint32_t& v) {
    uint8_t b[4];
    Get(b, 4);
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return *this;
}

CArchive& CArchive::operator>>(int32_t& v) {
    uint32_t u;
    *this >> u;
    v = static_cast<int32_t>(u);
    return *this;
}

CArchive& CArchive::operator>>(double& v) {
    uint8_t b[8];
    Get(b, 8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t(b[i]) << (8 * i);
    std::memcpy(&v, &bits, 8);
    return *this;
}

// The length counts UTF-16 units, so a character outside the basic plane counts as two. "Hi"
// becomes FF FE FF, 02, 48 00 69 00.
void CArchive::WriteString(const std::string& text) {
    const std::u16string units = pfbase::Utf8ToUtf16(text);
    const std::size_t n = units.size();
    *this << uint8_t{0xFF} << uint16_t{0xFFFE};
    if (n < 0xFF) {
        *this << static_cast<uint8_t>(n);
    } else if (n < 0xFFFE) {
        *this << uint8_t{0xFF} << static_cast<uint16_t>(n);
    } else {
        *this << uint8_t{0xFF} << uint16_t{0xFFFF} << static_cast<uint32_t>(n);
    }
    for (char16_t u : units) *this << static_cast<uint16_t>(u);
}

std::string CArchive::ReadString() {
    bool wide = false;
    uint32_t length = 0;
    // Runs a second time only after the mark: FF FE FF sets wide, then the next byte starts the
    // real length. Without the mark, the first pass already yields the length of an 8-bit text.
    for (;;) {
        uint8_t b = 0;
        *this >> b;
        if (b < 0xFF) {
            length = b;
            break;
        }
        uint16_t w = 0;
        *this >> w;
        if (w == 0xFFFE) {   // the mark of a UTF-16 text: the length follows
            wide = true;
            continue;
        }
        if (w == 0xFFFF) *this >> length;
        else length = w;
        break;
    }
    if (!wide) {
        std::string bytes;
        while (bytes.size() < length) {
            // A length of 10000 is read as 4096, 4096 and 1808 bytes.
            const uint32_t piece = std::min<uint32_t>(kPieceUnits, length - static_cast<uint32_t>(bytes.size()));
            const std::size_t at = bytes.size();
            bytes.resize(at + piece);
            Get(&bytes[at], piece);
        }
        return bytes;
    }
    std::u16string units;
    while (units.size() < length) {
        const uint32_t piece = std::min<uint32_t>(kPieceUnits, length - static_cast<uint32_t>(units.size()));
        for (uint32_t i = 0; i < piece; ++i) {
            uint16_t u = 0;
            *this >> u;
            units.push_back(static_cast<char16_t>(u));
        }
    }
    return pfbase::Utf16ToUtf8(units);
}
