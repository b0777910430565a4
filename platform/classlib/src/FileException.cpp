/*
 * Turns the cause number of a file or archive exception into a message that names the file. Both
 * GetErrorMessage overrides give CauseText their own id base and highest cause, and it loads the
 * pattern and fills in the name.
 */
#include "classlib/FileException.h"

#include "classlib/App.h"

#include "ClasslibStrings.h"

#include "base/Text.h"

namespace {

// The text of cause `cause` (ids first + 0 .. first + last) with the file
// name for "%1"; a cause outside the range has the generic text.
bool CauseText(uint32_t first, int last, int cause, const std::string& fileName, std::string* out) {
    // File cause 20 becomes index 1, id 61711; unchecked it would reach 61730, an archive text.
    int index = (cause >= 0 && cause <= last) ? cause : 1;
    std::string pattern;
    if (!AfxLoadString(first + static_cast<uint32_t>(index), &pattern)) return false;
    std::string name = fileName;
    // A missing placeholder text only leaves the name empty, whereas a missing pattern fails the
    // whole query.
    if (name.empty() && !AfxLoadString(classlib::kIdsUnnamedFile, &name)) name.clear();
    *out = pfbase::FormatMessageText(pattern, {name});
    return true;
}

} // namespace

CLASSLIB_IMPLEMENT_DYNAMIC(CFileException, CException)

bool CFileException::GetErrorMessage(char* text, uint32_t maxChars, uint32_t*) const {
    return AnswerErrorMessage(text, maxChars, [&](std::string* m) {
        // kEndOfFile is the upper bound, so a cause numbered above it gets the generic text.
        return CauseText(classlib::kIdsFileCause0, kEndOfFile, cause, fileName, m);
    });
}

CLASSLIB_IMPLEMENT_DYNAMIC(CArchiveException, CException)

bool CArchiveException::GetErrorMessage(char* text, uint32_t maxChars, uint32_t*) const {
    return AnswerErrorMessage(text, maxChars, [&](std::string* m) {
        return CauseText(classlib::kIdsArchiveCause0, kBadSchema, cause, fileName, m);
    });
}

void AfxThrowFileException(int cause, long osError, const char* fileName) {
    classlib::ThrowNew<CFileException>(cause, osError, fileName);
}

void AfxThrowArchiveException(int cause, const char* fileName) {
    classlib::ThrowNew<CArchiveException>(cause, fileName);
}
