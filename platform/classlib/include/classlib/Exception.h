#pragma once
// The root of the class library's exception family and its simple members.
//
// The family is thrown by pointer (`throw CFileException*`), caught by
// pointer, and ended by whoever handles it with Delete. Objects made to be
// thrown live on the heap with auto-delete on; the memory exception that
// reports exhausted memory is one static object with auto-delete off, so it
// can be thrown when nothing can be allocated.
//
// An object belongs to the thread that caught it.
#include "classlib/RuntimeClass.h"

#include "base/Alloc.h"
#include "base/Interaction.h"

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

class CLASSLIB_API CException {
public:
    explicit CException(bool autoDelete = true) : autoDelete_(autoDelete) {}
    virtual ~CException() = default;
    CException(const CException&) = delete;
    CException& operator=(const CException&) = delete;

    static const CRuntimeClass* ThisClass();
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

    // Ends a caught exception: deletes it when it was made to be thrown, leaves
    // a static one alone.
    void Delete();

    // Writes the text that describes the error into `text`, at most
    // `maxChars` characters including the terminator, cut on a character
    // boundary, and answers true. False when there is no text to give (the
    // root has none) or when the buffer cannot take even the terminator
    // (null, or `maxChars` 0), which then stays untouched. `helpContext`,
    // when not null, receives the error's help context where it has one.
    virtual bool GetErrorMessage(char* text, uint32_t maxChars, uint32_t* helpContext = nullptr) const;

    // Shows the error text in the application message box; without one, the
    // prompt `messageId`, or the class library's "no error message" prompt
    // when that is 0. Returns the box's answer.
    virtual int ReportError(uint32_t type = pfbase::kMbOk, uint32_t messageId = 0) const;

protected:
    // The buffer rules of GetErrorMessage: false, and nothing written, for a
    // null buffer or a maximum below 1; otherwise as much of `message` as
    // fits before the terminator, and true.
    static bool CopyErrorMessage(std::string_view message, char* text, uint32_t maxChars);

    // Answers GetErrorMessage with the text `build` gives (it returns false
    // when there is none): the text goes into the buffer by the rules above.
    // Memory running out while building answers false with an empty text.
    template <class Build>
    static bool AnswerErrorMessage(char* text, uint32_t maxChars, Build&& build) {
        try {
            std::string message;
            if (build(&message)) return CopyErrorMessage(message, text, maxChars);
        } catch (const std::bad_alloc&) {
        }
        CopyErrorMessage({}, text, maxChars);
        return false;
    }

private:
    bool autoDelete_;
};

// An error whose text is one string of the class library.
class CLASSLIB_API CSimpleException : public CException {
    CLASSLIB_DECLARE_DYNAMIC(CSimpleException)
public:
    CSimpleException(bool autoDelete, uint32_t textId) : CException(autoDelete), textId_(textId) {}
    bool GetErrorMessage(char* text, uint32_t maxChars, uint32_t* helpContext = nullptr) const override;

private:
    uint32_t textId_;
};

class CLASSLIB_API CMemoryException : public CSimpleException {
    CLASSLIB_DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(bool autoDelete = true);
};

class CLASSLIB_API CInvalidArgException : public CSimpleException {
    CLASSLIB_DECLARE_DYNAMIC(CInvalidArgException)
public:
    explicit CInvalidArgException(bool autoDelete = true);
};

class CLASSLIB_API CResourceException : public CSimpleException {
    CLASSLIB_DECLARE_DYNAMIC(CResourceException)
public:
    explicit CResourceException(bool autoDelete = true);
};

// Throws the one static memory exception.
[[noreturn]] CLASSLIB_API void AfxThrowMemoryException();
// Throw a new object; when it cannot be made, the memory exception instead.
[[noreturn]] CLASSLIB_API void AfxThrowInvalidArgException();
[[noreturn]] CLASSLIB_API void AfxThrowResourceException();

namespace classlib {

// Throws a new T made from `args`, or the memory exception when T cannot be
// made. Every throw function of the family goes through here.
template <class T, class... Args>
[[noreturn]] void ThrowNew(Args&&... args) {
    T* e = nullptr;
    try {
        if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
        e = new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    throw e;
}

} // namespace classlib
