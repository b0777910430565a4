#pragma once
// The class library's serialisation stream: an archive that writes or reads
// little-endian values and texts through a file, which is either a file on
// disk (CFile) or a block of memory that grows as it is written (CMemFile).
// An archive knows the name of the file it is bound to; a memory file has
// none, which is how a reader tells a settings blob from a file.
//
// Reading past the end throws the archive exception (CArchiveException,
// kEndOfFile) with the file's name; a file that cannot be opened throws the
// file exception. Both are thrown by pointer, as the family is.
//
// An archive, and the file under it, belong to one thread at a time.
#include "classlib/FileException.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CLASSLIB_API CFile {
public:
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        typeBinary = 0x8000,
        modeCreate = 0x1000,   // create, or truncate an existing file
    };

    CFile() = default;
    // Opens `path` or throws the file exception.
    CFile(const std::string& path, uint32_t flags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // false (and `error`, when given, filled) when the file cannot be opened.
    bool Open(const std::string& path, uint32_t flags, CFileException* error = nullptr);
    // Up to `count` bytes; fewer at the end of the file.
    virtual uint32_t Read(void* buffer, uint32_t count);
    // All of them, or the file exception.
    virtual void Write(const void* buffer, uint32_t count);
    virtual void Close();
    virtual std::string GetFilePath() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

// A file in memory. Made empty, it grows by `growBytes` as it is written;
// made over bytes, it reads them (a copy) and can still be written.
class CLASSLIB_API CMemFile : public CFile {
public:
    explicit CMemFile(uint32_t growBytes = 1024);
    CMemFile(const void* data, std::size_t size);

    uint32_t Read(void* buffer, uint32_t count) override;
    // Memory that cannot be had throws the memory exception.
    void Write(const void* buffer, uint32_t count) override;
    void Close() override {}
    std::string GetFilePath() const override { return {}; }

    std::size_t GetLength() const { return length_; }
    const uint8_t* Data() const { return data_.data(); }
    void SeekToBegin() { position_ = 0; }

private:
    std::vector<uint8_t> data_;   // capacity grows in steps of growBytes_
    std::size_t length_ = 0;
    std::size_t position_ = 0;
    uint32_t growBytes_;
};

class CLASSLIB_API CArchive {
public:
    enum Mode : uint32_t { store = 0, load = 1 };

    // The file is not owned and must outlive the archive. The buffer size
    // is taken for compatibility; values go straight to the file.
    CArchive(CFile* file, uint32_t mode, int bufferSize = 4096);
    ~CArchive() = default;
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsStoring() const { return mode_ == store; }
    bool IsLoading() const { return mode_ == load; }
    CFile* GetFile() const { return file_; }
    // The name of the file bound to the archive; empty for memory.
    std::string GetFileName() const { return file_ ? file_->GetFilePath() : std::string(); }

    // Raw bytes: Read answers how many it got (fewer at the end, no
    // exception); Write writes all.
    uint32_t Read(void* buffer, uint32_t count);
    void Write(const void* buffer, uint32_t count);
    void Flush() {}
    void Close() { file_ = nullptr; }

    // Values, little-endian. A read that runs out of bytes throws the
    // archive's end of file.
    CArchive& operator<<(uint8_t v) { return Put(&v, 1); }
    CArchive& operator<<(int8_t v) { return Put(&v, 1); }
    CArchive& operator<<(uint16_t v);
    CArchive& operator<<(int16_t v) { return *this << static_cast<uint16_t>(v); }
    CArchive& operator<<(uint32_t v);
    CArchive& operator<<(int32_t v) { return *this << static_cast<uint32_t>(v); }
    CArchive& operator<<(double v);
    CArchive& operator>>(uint8_t& v) { return Get(&v, 1); }
    CArchive& operator>>(int8_t& v) { return Get(&v, 1); }
    CArchive& operator>>(uint16_t& v);
    CArchive& operator>>(int16_t& v);
    CArchive& operator>>(uint32_t& v);
    CArchive& operator>>(int32_t& v);
    CArchive& operator>>(double& v);

    // Texts in the class library's string form: 0xFF and the word 0xFFFE
    // mark UTF-16, then the length in characters as a byte below 255, else
    // 0xFF and a word below 0xFFFE, else 0xFFFF and a 32-bit length, then
    // the UTF-16 units. Reading also takes the 8-bit form (the same length
    // without the mark, then bytes). Texts are UTF-8 on our side.
    void WriteString(const std::string& text);
    std::string ReadString();

    // The archive exception for this archive's file.
    [[noreturn]] void ThrowArchiveException(int cause) const;

private:
    CArchive& Put(const void* bytes, uint32_t count);
    CArchive& Get(void* bytes, uint32_t count);

    CFile* file_;
    uint32_t mode_;
};
