#pragma once
// CKbException: an exception of the class library that carries the path of
// an error as a stack of records instead of one error. Code that fails adds
// a record (code, message, source module, function, line, file) and either
// throws the object or shows all records, newest first, in one message box.
// Handlers turn whatever they caught (the class library's exceptions, COM
// errors, dispatch exceptions, anything else) into a record, so one object
// tells every step that led to a failure.
//
// Compiled into each deliverable that uses it (the XML module, the data
// source), never exported. Its fixed texts come from KB_Utils; its log
// entries go through the deliverable's own log object (KbModuleLog).
//
// Objects are made on the heap with auto-delete on and ended with Delete. An
// object belongs to the thread that made it and is never shared. Texts are
// UTF-8; a null text is stored as an empty one.
#include "classlib/ComError.h"
#include "classlib/Exception.h"
#include "classlib/OleException.h"

#include "tracex/TracexModule.h"

#include <cstdint>
#include <string>
#include <vector>

// One error record.
struct KbErrorInfo {
    int32_t code = 0;       // 0 where the adder has none; COM errors put their HRESULT here
    std::string message;
    std::string source;     // the reporting module ("KBXml"); shown in parentheses, may be empty
    std::string function;   // qualified name of the failing function; stored, not shown
    uint32_t line = 0;      // source line, or the help context of a caught error; stored, not shown
    std::string file;       // source file, or the help file of a caught error; stored, not shown
};

// The log object of the deliverable this class is compiled into. Each
// deliverable defines it and returns its module-global CTracex.
const CTracex& KbModuleLog();

class CKbException : public CException {
    CLASSLIB_DECLARE_DYNAMIC(CKbException)
public:
    // Records are kept in an array that starts with room for kInitialCapacity
    // and grows by kGrowth each time a record is added to a full one.
    static constexpr int kInitialCapacity = 5;
    static constexpr int kGrowth = 5;

    CKbException() = default;

    // A new empty object, or null when it cannot be made.
    static CKbException* Create() noexcept;

    // Appends one record. False, with the records unchanged, when memory runs
    // out.
    bool AddError(int32_t code, const char* message, const char* source, const char* function,
                  uint32_t line, const char* file) noexcept;

    // Callers treat a count above 0 as an error.
    int GetErrorCount() const { return static_cast<int>(records_.size()); }
    int GetCapacity() const { return capacity_; }
    // Record `index` (0 the oldest); null outside the count.
    const KbErrorInfo* GetErrorInfo(int index) const;

    // One record: "%10ld - %s" (code, message) with an empty source, else
    // "%10ld - (%s) %s" (code, source, message).
    static std::string FormatError(const KbErrorInfo& record);
    // All records, newest first, joined by line feeds; empty without records.
    std::string GetErrorText() const;
    // The newest record; empty without records.
    std::string GetLastErrorText() const;

    // Shows every record in one message box of style `type` and returns its
    // answer: with `caption` a plain box with that caption, else the
    // application message box. Without records, the class library's prompt
    // that no error message is available. 0 when the box cannot be built.
    int ShowErrors(uint32_t type, const char* caption) const noexcept;

    // The text of all records, cut to the buffer, and true; with no record an
    // empty text and false. The help context is not touched.
    bool GetErrorMessage(char* text, uint32_t maxChars, uint32_t* helpContext = nullptr) const override;

    // Replaces this object's records and capacity by copies of `other`'s.
    // False, with this object unchanged, when memory runs out.
    bool Copy(const CKbException& other) noexcept;

    // The adders turn a caught thing into a record of `target`. None throws;
    // a record that cannot be made leaves the records there are. A null
    // target records nothing.

    // A caught CKbException replaces the target's records by copies of its
    // own; any other exception adds "Caught <class>" and a line feed followed
    // by its error message. The caught object is deleted (unless it is the
    // target itself).
    static void AddException(CKbException* target, CException* caught, const char* source,
                             const char* function) noexcept;
    // The HRESULT and the texts of the error information.
    static void AddComError(CKbException* target, const ComError& error, const char* function) noexcept;
    // The dispatch exception's fields; the caught object is deleted.
    static void AddDispatchException(CKbException* target, COleDispatchException* caught,
                                     const char* function) noexcept;
    // "Caught system exception." with " (<detail>)." when a detail is given.
    static void AddSystemException(CKbException* target, const char* detail, const char* source,
                                   const char* function) noexcept;
    static void AddSystemException(CKbException* target, const char* source, const char* function) noexcept;

    // Writes the newest record to the log at level 1 when the deliverable's
    // mask has bit 1.
    void LogNewest(const char* sourceFile, int line) const noexcept;

private:
    std::vector<KbErrorInfo> records_;   // 0 .. count-1, oldest first
    int capacity_ = kInitialCapacity;
};

// Where ThrowKbException's log entries say they were written.
inline constexpr const char* kKbExceptionHeader = __FILE__;
inline constexpr int kKbThrowLine = __LINE__;

// Makes a new object with one record, writes the record to the log at level
// 1 when the mask has bit 1, and throws the object's pointer. When memory
// runs out it throws the class library's memory exception instead.
[[noreturn]] void ThrowKbException(int32_t code, const char* message, const char* source, const char* function,
                                   uint32_t line, const char* file);
