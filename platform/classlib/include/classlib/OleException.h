#pragma once
// Errors of the component layer as the class library throws them: an OLE
// exception carries a failed HRESULT; a dispatch exception describes the
// failure of an automation member (its own 16-bit code, description,
// source, help file and help context).
#include "classlib/Exception.h"

#include "com/HResult.h"

#include <string>

class CLASSLIB_API COleException : public CException {
    CLASSLIB_DECLARE_DYNAMIC(COleException)
public:
    explicit COleException(pfcom::HRESULT sc = pfcom::E_FAIL) : sc(sc) {}

    // The platform's text of the HRESULT; false for one it has no text for.
    bool GetErrorMessage(char* text, uint32_t maxChars, uint32_t* helpContext = nullptr) const override;

    pfcom::HRESULT sc;
};

class CLASSLIB_API COleDispatchException : public CException {
    CLASSLIB_DECLARE_DYNAMIC(COleDispatchException)
public:
    COleDispatchException(const char* description, uint32_t helpContext, uint16_t code)
        : code(code), description(description ? description : ""), helpContext(helpContext) {}

    // The description, with the help context; false when it is empty.
    bool GetErrorMessage(char* text, uint32_t maxChars, uint32_t* helpContext = nullptr) const override;

    uint16_t code;
    std::string description;   // texts are UTF-8
    std::string source;
    std::string helpFile;
    uint32_t helpContext;
};

[[noreturn]] CLASSLIB_API void AfxThrowOleException(pfcom::HRESULT sc);
// The source is the current application's title (App.h).
[[noreturn]] CLASSLIB_API void AfxThrowOleDispatchException(uint16_t code, const char* description,
                                                            uint32_t helpContext = 0);
