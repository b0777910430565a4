#pragma once
// Errors of files and of archives (the class library's serialisation
// streams): a cause code and the name of the file involved.
#include "classlib/Exception.h"

#include <string>

class CLASSLIB_API CFileException : public CException {
    CLASSLIB_DECLARE_DYNAMIC(CFileException)
public:
    enum Cause : int {
        kNone = 0,
        kGeneric = 1,
        kFileNotFound = 2,
        kBadPath = 3,
        kTooManyOpenFiles = 4,
        kAccessDenied = 5,
        kInvalidFile = 6,
        kRemoveCurrentDir = 7,
        kDirectoryFull = 8,
        kBadSeek = 9,
        kHardIo = 10,
        kSharingViolation = 11,
        kLockViolation = 12,
        kDiskFull = 13,
        kEndOfFile = 14,
    };

    explicit CFileException(int cause = kNone, long osError = -1, const char* fileName = nullptr)
        : cause(cause), osError(osError), fileName(fileName ? fileName : "") {}

    // The cause's text with the file name; a cause outside 0..14 has the
    // generic text.
    bool GetErrorMessage(char* text, uint32_t maxChars, uint32_t* helpContext = nullptr) const override;

    int cause;
    long osError;          // the system's error number, -1 when none
    std::string fileName;  // UTF-8; may be empty
};

class CLASSLIB_API CArchiveException : public CException {
    CLASSLIB_DECLARE_DYNAMIC(CArchiveException)
public:
    enum Cause : int {
        kNone = 0,
        kGeneric = 1,
        kReadOnly = 2,
        kEndOfFile = 3,
        kWriteOnly = 4,
        kBadIndex = 5,
        kBadClass = 6,
        kBadSchema = 7,
    };

    explicit CArchiveException(int cause = kNone, const char* fileName = nullptr)
        : cause(cause), fileName(fileName ? fileName : "") {}

    bool GetErrorMessage(char* text, uint32_t maxChars, uint32_t* helpContext = nullptr) const override;

    int cause;
    std::string fileName;
};

[[noreturn]] CLASSLIB_API void AfxThrowFileException(int cause, long osError = -1, const char* fileName = nullptr);
[[noreturn]] CLASSLIB_API void AfxThrowArchiveException(int cause, const char* fileName = nullptr);
