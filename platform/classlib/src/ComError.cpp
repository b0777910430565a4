/*
 * Carries a failed HRESULT and an optional error information object as a C++ exception.
 * ComIssueError moves the calling thread's error object into the exception, and the getters query
 * that object only when asked. Copies share the object, each counting its own reference.
 */
#include "classlib/ComError.h"

#include "com/Bstr.h"

#include <new>

namespace {

// A text of the error information, or "" when there is none; running out of
// memory while fetching it throws.
std::string InfoText(pfcom::IErrorInfo* info, pfcom::HRESULT (pfcom::IErrorInfo::*get)(pfcom::BSTR*)) {
    if (!info) return {};
    pfcom::Bstr text;
    pfcom::HRESULT hr = (info->*get)(text.put());
    if (hr == pfcom::E_OUTOFMEMORY) throw std::bad_alloc();
    // Other failures give an empty text, the same answer as for missing information.
    return pfcom::SUCCEEDED(hr) ? text.utf8() : std::string();
}

} // namespace

// With `addRef` false the new object takes over a reference the caller already holds.
ComError::ComError(pfcom::HRESULT hr, pfcom::IErrorInfo* info, bool addRef) noexcept : hr_(hr), info_(info) {
    if (info_ && addRef) info_->AddRef();
}

ComError::ComError(const ComError& other) noexcept : hr_(other.hr_), info_(other.info_) {
    if (info_) info_->AddRef();
}

ComError& ComError::operator=(const ComError& other) noexcept {
    if (this != &other) {
        // Taking the new reference before dropping the old one keeps the object alive when both
        // sides share it.
        if (other.info_) other.info_->AddRef();
        if (info_) info_->Release();
        hr_ = other.hr_;
        info_ = other.info_;
    }
    return *this;
}

ComError::~ComError() {
    if (info_) info_->Release();
}

std::string ComError::Description() const { return InfoText(info_, &pfcom::IErrorInfo::GetDescription); }
std::string ComError::Source() const { return InfoText(info_, &pfcom::IErrorInfo::GetSource); }
std::string ComError::HelpFile() const { return InfoText(info_, &pfcom::IErrorInfo::GetHelpFile); }

uint32_t ComError::HelpContext() const {
    uint32_t context = 0;
    if (info_ && pfcom::FAILED(info_->GetHelpContext(&context))) context = 0;
    return context;
}

void ComIssueError(pfcom::HRESULT hr) {
    pfcom::IErrorInfo* info = nullptr;
    // S_FALSE is a success code that means no error object was set, so SUCCEEDED would not do
    // here.
    if (pfcom::GetErrorInfo(0, &info) != pfcom::S_OK) info = nullptr;
    throw ComError(hr, info);
}
