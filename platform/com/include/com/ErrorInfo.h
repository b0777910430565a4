#pragma once
// Error information: an object describing the last failure (description,
// source, help file, help context), handed from a failing call to its caller
// through one slot per thread.
#include "com/Bstr.h"
#include "com/Unknown.h"

namespace pfcom {

struct IErrorInfo : IUnknown {
    static constexpr IID kIid = {0x1CF2B120, 0x547D, 0x101B,
                                 {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

    virtual HRESULT GetGUID(GUID* guid) = 0;
    // Each text is a new string the caller frees.
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(uint32_t* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID kIid = {0x22F03340, 0x547D, 0x101B,
                                 {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

    virtual HRESULT SetGUID(const GUID& guid) = 0;
    // Texts are copied; null is an empty text.
    virtual HRESULT SetSource(const OLECHAR* source) = 0;
    virtual HRESULT SetDescription(const OLECHAR* description) = 0;
    virtual HRESULT SetHelpFile(const OLECHAR* helpFile) = 0;
    virtual HRESULT SetHelpContext(uint32_t helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

constexpr IID IID_IErrorInfo = IErrorInfo::kIid;
constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::kIid;

// A new, empty error object; query it for IErrorInfo to hand it on.
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the calling thread's error object (null clears it). `reserved` is 0.
HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info);
// Takes the calling thread's error object and clears the slot: S_FALSE and
// null when there is none.
HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** info);

// Sets the thread's error object from UTF-8 texts in one step and returns
// `hr`, for a failing member's last line.
HRESULT ReportError(HRESULT hr, const std::string& description, const std::string& source,
                    const std::string& helpFile = {}, uint32_t helpContext = 0);

} // namespace pfcom
