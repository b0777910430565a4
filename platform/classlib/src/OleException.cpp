/*
 * Supplies the messages of two exceptions and throws them: COleException finds its result code in
 * a fixed table, while COleDispatchException carries its own description and help context. The
 * dispatch helper builds its object itself, because the source is set after construction.
 */
#include "classlib/OleException.h"

#include "classlib/App.h"

namespace {

struct HResultText {
    pfcom::HRESULT hr;
    const char* text;
};

// The platform's texts of the results the component layer reports most.
const HResultText kHResultTexts[] = {
    {pfcom::E_NOTIMPL, "Not implemented."},
    {pfcom::E_NOINTERFACE, "No such interface supported."},
    {pfcom::E_POINTER, "Invalid pointer."},
    {pfcom::E_ABORT, "Operation aborted."},
    {pfcom::E_FAIL, "Unspecified error."},
    {pfcom::E_UNEXPECTED, "Catastrophic failure."},
    {pfcom::E_ACCESSDENIED, "Access is denied."},
    {pfcom::E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {pfcom::E_INVALIDARG, "The parameter is incorrect."},
    {pfcom::CLASS_E_CLASSNOTAVAILABLE, "The class is not available."},
    {pfcom::REGDB_E_CLASSNOTREG, "Class not registered."},
    {pfcom::DISP_E_MEMBERNOTFOUND, "Member not found."},
    {pfcom::DISP_E_TYPEMISMATCH, "Type mismatch."},
    {pfcom::DISP_E_EXCEPTION, "Exception occurred."},
};

} // namespace

CLASSLIB_IMPLEMENT_DYNAMIC(COleException, CException)

bool COleException::GetErrorMessage(char* text, uint32_t maxChars, uint32_t*) const {
    return AnswerErrorMessage(text, maxChars, [&](std::string* m) {
        for (const HResultText& t : kHResultTexts) {
            // Only an exact match counts. An unlisted code ends in false, which makes ReportError
            // show its fallback string.
            if (t.hr == sc) {
                *m = t.text;
                return true;
            }
        }
        return false;
    });
}

CLASSLIB_IMPLEMENT_DYNAMIC(COleDispatchException, CException)

bool COleDispatchException::GetErrorMessage(char* text, uint32_t maxChars, uint32_t* context) const {
    // Set before the text is looked at, so the caller gets the help context even when an empty
    // description makes the answer false.
    if (context) *context = helpContext;
    return AnswerErrorMessage(text, maxChars, [&](std::string* m) {
        *m = description;
        return !m->empty();
    });
}

void AfxThrowOleException(pfcom::HRESULT sc) { classlib::ThrowNew<COleException>(sc); }

void AfxThrowOleDispatchException(uint16_t code, const char* description, uint32_t helpContext) {
    // Declared outside the try block so that the handler can delete it: still null if the
    // allocation failed, a complete object if copying the application name ran out of memory.
    COleDispatchException* e = nullptr;
    try {
        if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
        e = new COleDispatchException(description, helpContext, code);
        e->source = AfxGetAppName();
    } catch (const std::bad_alloc&) {
        delete e;
        // Throws a preallocated object, so this path needs no further memory and never reaches the
        // throw below.
        AfxThrowMemoryException();
    }
    throw e;
}
