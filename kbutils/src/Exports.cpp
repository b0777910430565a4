/*
 * Implements the exports other than the password prompts: error codes become text ids, and the ids
 * become new automation strings. The path is the same for most of them: a function from TextIds.h
 * picks the id, LoadText fetches the text and NewString copies it, all within Guarded. Guarded
 * also selects the module that CurrentModule returns, so LoadText must run inside it.
 */
#include "kbutils/KbUtils.h"

#include "Guarded.h"
#include "TextIds.h"
#include "UtilsResources.h"

#include "classlib/App.h"
#include "classlib/FileException.h"

#include "base/Text.h"
#include "resources/Resources.h"

#include <string>

namespace {

using kbutils::Guarded;

// Text `id` of the library, or text 1 when it is missing or empty.
std::string LoadText(uint32_t id) {
    pfbase::ModuleHandle own = classlib::CurrentModule();
    std::string text;
    // An empty entry counts as missing, so both fall through to text 1.
    if (pfres::LoadOwnerString(own, id, &text) && !text.empty()) return text;
    if (!pfres::LoadOwnerString(own, kKbTextInternalError, &text)) text.clear();
    return text;
}

// A new automation string; std::bad_alloc when it cannot be made, so that
// the export answers its empty result.
pfcom::BSTR NewString(const std::string& text) {
    pfcom::BSTR s = pfcom::SysAllocStringUtf8(text);
    if (!s) throw std::bad_alloc();
    return s;
}

pfcom::BSTR TextOf(uint32_t id) {
    return Guarded<pfcom::BSTR>(nullptr, [&] { return NewString(LoadText(id)); });
}

} // namespace

void GetFileExceptionDescription(pfcom::BSTR* description, const CFileException* exception) {
    if (!description || !exception) return;
    // The new string is finished before the old one is freed, so a failure leaves the caller's
    // description as it was.
    pfcom::BSTR text = Guarded<pfcom::BSTR>(nullptr, [&] {
        std::string pattern = LoadText(kbutils::FileExceptionTextId(exception->cause));
        return NewString(pfbase::FormatMessageText(pattern, {exception->fileName}));
    });
    if (!text) return;
    pfcom::SysFreeString(*description);
    *description = text;
}

pfcom::BSTR GetCommDlgErrorDescription(uint32_t code) { return TextOf(kbutils::CommDlgTextId(code)); }

pfcom::BSTR GetLeadErrorDescription(int32_t code) {
    uint32_t id = 0;
    if (kbutils::LeadTextId(code, &id)) return TextOf(id);
    // An empty string here means the code is outside the range, while null still means failure.
    return Guarded<pfcom::BSTR>(nullptr, [] { return NewString(std::string()); });
}

pfcom::BSTR KBLoadString(uint32_t id) { return TextOf(id); }

void VBAddRef(pfcom::IUnknown* object) {
    if (!object) return;
    // The 0 only sets the result type, as the count is dropped.
    Guarded(0u, [&] { return object->AddRef(); });
}

void VBRelease(pfcom::IUnknown* object) {
    if (!object) return;
    Guarded(0u, [&] { return object->Release(); });
}

// The password exports are in PasswordPrompt.cpp.

pfcom::BSTR GetCheckFileErrorDescription(int32_t code) { return TextOf(kbutils::CheckFileTextId(code)); }

pfcom::BSTR GetMapiErrorDescription(uint32_t code) { return TextOf(kbutils::MapiTextId(code)); }

const pfres::DialogTemplate* KBLoadDialog(int32_t id) {
    return Guarded<const pfres::DialogTemplate*>(nullptr, [&] {
        std::string name = "#" + std::to_string(id);
        return pfres::FindOwnerDialog(classlib::CurrentModule(), pfres::ResourceName(name));
    });
}
