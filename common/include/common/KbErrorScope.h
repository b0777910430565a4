#pragma once
// The error scope of an automation method of the XML module (and of the data
// source's operations that catch errors): the body runs; whatever it throws
// becomes records of one CKbException; at the end every record is shown in
// one message box. Nothing leaves the scope, so the method then returns the
// result it had set before the error.
//
// Handlers, in this order:
//   a thrown CKbException pointer: its records replace the scope's (the
//     thrower logged them already); the thrown object is deleted;
//   a COM error, a dispatch exception, any other class-library exception, a
//     thrown UTF-16 string, anything else: the matching adder, then the
//     newest record is logged at level 1 when the mask has bit 1, with
//     `sourceFile` and `line` (the method's file and the scope's line).
#include "common/KbException.h"

#include "base/Text.h"

#include <string>

// Runs `body` and turns whatever it throws into records of `errors` with the
// handlers above, showing nothing. For a method that adds a record of its
// own after the body before it shows them. A null `errors` (memory
// exhausted) still catches everything and deletes the caught objects.
template <class Body>
void CollectKbErrors(CKbException* errors, const char* source, const char* function, const char* sourceFile,
                     int line, Body&& body) noexcept {
    auto logNewest = [&] {
        if (errors) errors->LogNewest(sourceFile, line);
    };
    try {
        body();
    } catch (CKbException* thrown) {
        if (errors) errors->Copy(*thrown);
        if (thrown != errors) thrown->Delete();
    } catch (const ComError& e) {
        CKbException::AddComError(errors, e, function);
        logNewest();
    } catch (COleDispatchException* e) {
        CKbException::AddDispatchException(errors, e, function);
        logNewest();
    } catch (CException* e) {
        CKbException::AddException(errors, e, source, function);
        logNewest();
    } catch (const char16_t* text) {
        std::string detail;
        try {
            detail = pfbase::Utf16ToUtf8(text ? text : u"");
        } catch (...) {
        }
        CKbException::AddSystemException(errors, detail.c_str(), source, function);
        logNewest();
    } catch (...) {
        CKbException::AddSystemException(errors, source, function);
        logNewest();
    }
}

template <class Body>
void RunInKbErrorScope(const char* source, const char* function, const char* sourceFile, int line,
                       Body&& body) noexcept {
    // Without an object (memory exhausted) errors are still caught and their
    // objects deleted; there is nothing to show.
    CKbException* errors = CKbException::Create();
    CollectKbErrors(errors, source, function, sourceFile, line, body);
    if (errors) {
        if (errors->GetErrorCount() > 0) errors->ShowErrors(pfbase::kMbOk, nullptr);
        errors->Delete();
    }
}
