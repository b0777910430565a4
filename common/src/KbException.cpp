/*
 * Gathers error records in one exception object, so that code which catches a failure can add what
 * it knows before passing it on. ThrowKbException stores the first record, logs it and throws,
 * while the static adders turn some other caught failure into a record on a target. Records are
 * kept in order of arrival; the full text lists them newest first, and the log takes only the
 * newest. Exceptions travel as pointers to heap objects, so whoever catches one must delete it or
 * hand it to an adder that does.
 */
#include "common/KbException.h"

#include "classlib/App.h"
#include "kbutils/KbUtils.h"

#include "base/Alloc.h"
#include "com/Bstr.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The longest text an exception's error-message query is asked for.
constexpr uint32_t kQueryLimit = 32767;

std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// Text `id` of KB_Utils, loaded afresh at every use. Throws std::bad_alloc
// when the string cannot be had.
std::string KbText(uint32_t id) {
    pfcom::Bstr text = pfcom::Bstr::Adopt(KBLoadString(id));
    if (!text.get()) throw std::bad_alloc();
    return text.utf8();
}

// `pattern` with its first "%s" replaced by `insert`.
std::string FormatCaught(const std::string& pattern, const char* insert) {
    // The marker is replaced by hand, not by a printf call, so other percent signs stay plain
    // text. A null insert just removes the marker, and a pattern without one comes back unchanged.
    std::string text = pattern;
    std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, insert ? insert : "");
    return text;
}

// FormatError puts the source in parentheses before the message. The adders use this test to drop
// the source when a description already opens with one, so that two do not follow each other.
bool StartsWithParenthesis(const std::string& text) { return !text.empty() && text[0] == '('; }

// The record an adder leaves when it could not record what it caught:
// `prefix` followed by text `id`, code 0, line 0, no file. When even that
// fails the target keeps the records it has.
void AddFallback(CKbException* target, const std::string& prefix, uint32_t id, const char* source,
                 const char* function) noexcept {
    // An exception leaving a noexcept function would end the process, so everything is swallowed
    // here.
    try {
        std::string message = prefix + KbText(id);
        target->AddError(0, message.c_str(), source, function, 0, nullptr);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

} // namespace

CLASSLIB_IMPLEMENT_DYNAMIC(CKbException, CException)

CKbException* CKbException::Create() noexcept {
    // Null covers both a failure forced by this test and a real lack of memory, so the caller must
    // check the result.
    if (pfbase::AllocationShouldFail()) return nullptr;
    return new (std::nothrow) CKbException();
}

bool CKbException::AddError(int32_t code, const char* message, const char* source, const char* function,
                            uint32_t line, const char* file) noexcept {
    try {
        if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
        // All strings are copied before the list is touched, and null texts become empty ones.
        KbErrorInfo record{code, TextOrEmpty(message), TextOrEmpty(source), TextOrEmpty(function), line,
                           TextOrEmpty(file)};
        int capacity = capacity_;
        if (GetErrorCount() == capacity) capacity += kGrowth;
        // Reserving first keeps the records as they are when it fails; the
        // move after it cannot.
        records_.reserve(static_cast<std::size_t>(capacity));
        records_.push_back(std::move(record));
        // Updated only once the record is in, so a failed attempt leaves the capacity matching the
        // list.
        capacity_ = capacity;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

const KbErrorInfo* CKbException::GetErrorInfo(int index) const {
    if (index < 0 || index >= GetErrorCount()) return nullptr;
    // The pointer refers into the vector, so it is good only until the next AddError or Copy on
    // this object.
    return &records_[static_cast<std::size_t>(index)];
}

std::string CKbException::FormatError(const KbErrorInfo& record) {
    char code[16];
    // Right-aligned in ten places, so 5 is preceded by nine spaces. The longest value,
    // -2147483648, takes 11 characters and fits the buffer.
    std::snprintf(code, sizeof code, "%10" PRId32, record.code);
    std::string text = code;
    text += " - ";
    if (!record.source.empty()) text += "(" + record.source + ") ";
    text += record.message;
    return text;
}

std::string CKbException::GetErrorText() const {
    std::string text;
    // Walks backwards to put the newest record first, with line breaks between records and none at
    // the end.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        if (it != records_.rbegin()) text += '\n';
        text += FormatError(*it);
    }
    return text;
}

std::string CKbException::GetLastErrorText() const {
    return records_.empty() ? std::string() : FormatError(records_.back());
}

int CKbException::ShowErrors(uint32_t type, const char* caption) const noexcept {
    try {
        if (records_.empty()) return AfxMessageBox(kIdpNoErrorAvailable, type);
        std::string text = GetErrorText();
        // The box belongs to the foreground window; a process without windows
        // has none.
        if (caption) return pfbase::MessageBox(nullptr, text, caption, type);
        return AfxMessageBox(text, type);
    } catch (...) {
        // Reports 0 when building or showing the text throws.
        return 0;
    }
}

bool CKbException::GetErrorMessage(char* text, uint32_t maxChars, uint32_t*) const {
    // The help context argument is not written, so a caller has to give it a value beforehand, as
    // AddException does.
    return AnswerErrorMessage(text, maxChars, [&](std::string* m) {
        if (records_.empty()) return false;
        *m = GetErrorText();
        return true;
    });
}

bool CKbException::Copy(const CKbException& other) noexcept {
    if (&other == this) return true;
    try {
        if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
        std::vector<KbErrorInfo> copy;
        copy.reserve(static_cast<std::size_t>(other.capacity_));
        copy.assign(other.records_.begin(), other.records_.end());
        // The copy is complete before the swap, so running out of memory leaves the existing
        // records untouched.
        records_.swap(copy);
        capacity_ = other.capacity_;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CKbException::AddException(CKbException* target, CException* caught, const char* source,
                                const char* function) noexcept {
    // Takes over `caught` and deletes it at the end even without a target, unless it is the target
    // itself.
    if (!caught) return;
    if (target) {
        std::string message;
        bool recorded = false;
        try {
            // Tests for exactly this class; a derived one takes the general route below. Copy
            // replaces the target's records with those of `caught` and does not append them.
            if (caught->GetRuntimeClass() == ThisClass()) {
                recorded = target->Copy(*static_cast<CKbException*>(caught));
            } else {
                message = FormatCaught(KbText(kKbTextCaughtClass), caught->GetRuntimeClass()->name);
                uint32_t helpContext = 0;
                std::string query(kQueryLimit, '\0');
                if (caught->GetErrorMessage(query.data(), kQueryLimit, &helpContext)) {
                    // The buffer is 32767 characters long, and going through c_str() appends only
                    // the part before the first zero.
                    message.append(query.c_str());
                }
                // The help context goes into the record's line field.
                recorded = target->AddError(0, message.c_str(), source, function, helpContext, nullptr);
            }
        } catch (CException* second) {
            second->Delete();
        } catch (...) {
        }
        // `message` is declared outside the try block, so text built before the failure still
        // becomes the prefix of the fallback record.
        if (!recorded) AddFallback(target, message, kKbTextCannotLog, source, function);
    }
    if (caught != target) caught->Delete();
}

void CKbException::AddComError(CKbException* target, const ComError& error, const char* function) noexcept {
    // The error comes by reference, so unlike the adders that take a pointer this one has nothing
    // to delete.
    if (!target) return;
    bool recorded = false;
    try {
        std::string description = error.Description();
        std::string source = StartsWithParenthesis(description) ? std::string() : error.Source();
        recorded = target->AddError(error.Error(), description.c_str(), source.c_str(), nullptr,
                                    error.HelpContext(), error.HelpFile().c_str());
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    if (!recorded) AddFallback(target, std::string(), kKbTextCannotLogOle, nullptr, function);
}

void CKbException::AddDispatchException(CKbException* target, COleDispatchException* caught,
                                        const char* function) noexcept {
    // Owns `caught` from here on and deletes it on each path below, whether or not it could be
    // recorded.
    if (!caught) return;
    if (target) {
        bool recorded = false;
        try {
            const std::string& description = caught->description;
            const char* source = StartsWithParenthesis(description) ? nullptr : caught->source.c_str();
            recorded = target->AddError(static_cast<int32_t>(caught->code), description.c_str(), source, nullptr,
                                        caught->helpContext, caught->helpFile.c_str());
        } catch (...) {
        }
        if (!recorded) AddFallback(target, std::string(), kKbTextCannotLogOle, nullptr, function);
    }
    caught->Delete();
}

void CKbException::AddSystemException(CKbException* target, const char* detail, const char* source,
                                      const char* function) noexcept {
    if (!target) return;
    try {
        std::string message = KbText(kKbTextSystemException);
        // A detail of "x" adds " (x)." to the text. If this or the recording fails, the target
        // simply keeps the records it has.
        if (detail) message += std::string(" (") + detail + ").";
        target->AddError(0, message.c_str(), source, function, 0, nullptr);
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
}

void CKbException::AddSystemException(CKbException* target, const char* source, const char* function) noexcept {
    AddSystemException(target, nullptr, source, function);
}

void CKbException::LogNewest(const char* sourceFile, int line) const noexcept {
    // Trouble while logging is dropped, so it cannot displace the error that ThrowKbException is
    // about to throw.
    try {
        if (KbModuleLog().enabled(kTracexErrors)) {
            KbModuleLog().write(kTracexErrors, GetLastErrorText(), sourceFile, line);
        }
    } catch (...) {
    }
}

void ThrowKbException(int32_t code, const char* message, const char* source, const char* function, uint32_t line,
                      const char* file) {
    CKbException* e = CKbException::Create();
    if (!e) AfxThrowMemoryException();
    if (!e->AddError(code, message, source, function, line, file)) {
        // The object has not been thrown yet, so nobody else would free it when the memory
        // exception takes its place.
        e->Delete();
        AfxThrowMemoryException();
    }
    e->LogNewest(kKbExceptionHeader, kKbThrowLine);
    throw e;
}
