/*
 * Implements the exception base class, its run-time class chain and the simple exceptions whose
 * message is a single string table entry. Exceptions are thrown as pointers, and Delete frees only
 * those marked for it. ReportError asks the virtual GetErrorMessage for a text and falls back to a
 * string id when there is none.
 */
#include "classlib/Exception.h"

#include "classlib/App.h"

#include "ClasslibStrings.h"

#include "base/Text.h"

#include <cstring>

// Walks the base links comparing descriptor addresses, not names. A class counts as derived from
// itself, and a null `other` gives false.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* other) const {
    for (const CRuntimeClass* c = this; c; c = c->base) {
        if (c == other) return true;
    }
    return false;
}

const CRuntimeClass* CException::ThisClass() {
    static const CRuntimeClass info{"CException", nullptr};
    return &info;
}

const CRuntimeClass* CException::GetRuntimeClass() const { return ThisClass(); }

// The object may be gone when this returns, so the caller must not touch it afterwards.
void CException::Delete() {
    if (autoDelete_) delete this;
}

bool CException::CopyErrorMessage(std::string_view message, char* text, uint32_t maxChars) {
    if (!text || maxChars < 1) return false;
    // `maxChars` includes the terminating zero: with 10, at most 9 bytes of text fit.
    std::size_t n = pfbase::Utf8CutLength(message, maxChars - 1);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(text, message.data(), n);
    text[n] = '\0';
    return true;
}

bool CException::GetErrorMessage(char* text, uint32_t maxChars, uint32_t*) const {
    // The buffer still becomes an empty string, although false reports that there is no message.
    CopyErrorMessage({}, text, maxChars);
    return false;
}

int CException::ReportError(uint32_t type, uint32_t messageId) const {
    // As long as the longest text an error message query is ever asked for.
    constexpr uint32_t kLimit = 32767;
    std::string text(kLimit, '\0');
    if (GetErrorMessage(text.data(), kLimit, nullptr)) {
        // Drops the unused rest of the buffer, which would otherwise go to the message box as
        // zeros.
        text.resize(std::strlen(text.c_str()));
        return AfxMessageBox(text, type);
    }
    return AfxMessageBox(messageId ? messageId : kIdpNoErrorAvailable, type);
}

CLASSLIB_IMPLEMENT_DYNAMIC(CSimpleException, CException)

bool CSimpleException::GetErrorMessage(char* text, uint32_t maxChars, uint32_t*) const {
    return AnswerErrorMessage(text, maxChars, [&](std::string* m) { return AfxLoadString(textId_, m); });
}

CLASSLIB_IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
CMemoryException::CMemoryException(bool autoDelete)
    : CSimpleException(autoDelete, classlib::kIdsMemoryException) {}

CLASSLIB_IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
CInvalidArgException::CInvalidArgException(bool autoDelete)
    : CSimpleException(autoDelete, classlib::kIdsInvalidArgException) {}

CLASSLIB_IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
CResourceException::CResourceException(bool autoDelete)
    : CSimpleException(autoDelete, classlib::kIdsResourceException) {}

void AfxThrowMemoryException() {
    // Made before it is needed and never deleted, so that reporting exhausted
    // memory needs no memory.
    static CMemoryException outOfMemory(false);
    // Built with autoDelete false, so Delete leaves this shared object alone and it can be thrown
    // again.
    throw &outOfMemory;
}

void AfxThrowInvalidArgException() { classlib::ThrowNew<CInvalidArgException>(); }
void AfxThrowResourceException() { classlib::ThrowNew<CResourceException>(); }
