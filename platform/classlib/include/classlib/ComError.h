#pragma once
// The error object the compiler's COM support throws for a failed call: the
// HRESULT and, when the failing object left one, its error information.
// Thrown by value and caught by reference; copies share the error
// information by reference counting, so a copy never fails.
#include "classlib/RuntimeClass.h"

#include "com/ErrorInfo.h"

#include <cstdint>
#include <string>

class CLASSLIB_API ComError {
public:
    // Takes over one reference to `info` (null for none); with `addRef` the
    // caller keeps its own.
    explicit ComError(pfcom::HRESULT hr, pfcom::IErrorInfo* info = nullptr, bool addRef = false) noexcept;
    ComError(const ComError& other) noexcept;
    ComError& operator=(const ComError& other) noexcept;
    ~ComError();

    pfcom::HRESULT Error() const { return hr_; }
    // Borrowed; null when the failure left no error information.
    pfcom::IErrorInfo* ErrorInfo() const { return info_; }

    // The texts of the error information as UTF-8, empty without one. They
    // allocate and may throw std::bad_alloc.
    std::string Description() const;
    std::string Source() const;
    std::string HelpFile() const;
    // 0 without error information.
    uint32_t HelpContext() const;

private:
    pfcom::HRESULT hr_;
    pfcom::IErrorInfo* info_;
};

// Throws a ComError for `hr` with the calling thread's error information,
// which it takes out of the thread's slot.
[[noreturn]] CLASSLIB_API void ComIssueError(pfcom::HRESULT hr);
