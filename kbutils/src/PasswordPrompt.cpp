// The archive password prompt: template 267 run modally on the window layer.
#include "kbutils/KbUtils.h"

#include "Guarded.h"

#include "ui/Controls.h"
#include "ui/Dialog.h"

#include "base/Text.h"
#include "com/Bstr.h"
#include "resources/Resources.h"

#include <cstring>
#include <string>

namespace kbutils {
namespace {

constexpr int32_t kDialogCannotBeShown = -1;
constexpr int kPasswordEdit = 1173;
constexpr int kTrustedCheckBox = 1000;
constexpr int kMaxPasswordChars = 14;

// The zeroing has to come before clear(), which sets the size to 0. The size counts UTF-16 units,
// so 14 characters are 28 bytes. explicit_bzero is used because a compiler may drop a plain memset
// on memory that is not read again.
void Wipe(std::u16string& text) {
    if (!text.empty()) explicit_bzero(&text[0], text.size() * sizeof(char16_t));
    text.clear();
}

// Wipes a text when the scope ends, however it ends.
class WipeOnExit {
public:
    // Keeps a reference, so the text must be declared before the guard: locals are destroyed in
    // reverse order, and the wipe then runs while the string still exists.
    explicit WipeOnExit(std::u16string& text) : text_(text) {}
    ~WipeOnExit() { Wipe(text_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::u16string& text_;
};

// Prompt fills the public fields before DoModal and reads password and saveTrusted after it. In
// between, DoDataExchange moves those two between the fields and the controls.
class CArcPasswordDlg : public pfui::Dialog {
public:
    CArcPasswordDlg(pfbase::ModuleHandle module, pfui::HWND parent)
        : Dialog(module, pfres::ResourceName(kKbDialogPassword), parent), module_(module) {}
    // The copy of the password goes with the dialog.
    ~CArcPasswordDlg() override { Wipe(password); }

    std::u16string password;      // exchanged with the edit
    int saveTrusted = 0;          // exchanged with the check box
    bool showCheckBox = false;
    std::u16string archiveName;

protected:
    void DoDataExchange(pfui::DataExchange* dx) override {
        dx->Control(kTrustedCheckBox, checkBox_);
        dx->Text(kPasswordEdit, password);
        // Follows the exchange of the same field, so the limit is checked against the text just
        // entered.
        dx->MaxChars(password, kMaxPasswordChars);
        dx->Check(kTrustedCheckBox, saveTrusted);
    }

    bool OnInitDialog() override {
        // Has to come first: checkBox_ is used on the next line and is bound only through
        // DoDataExchange.
        Dialog::OnInitDialog();
        if (showCheckBox) pfui::ShowWindow(checkBox_, pfui::SW_SHOW);
        if (!archiveName.empty()) pfui::SetWindowText(handle(), Title());
        GotoDlgCtrl(GetDlgItem(kPasswordEdit));
        return false;   // the focus is set
    }

private:
    // Text 2149 with the archive name in place of its "%s".
    std::string Title() const {
        // The name is spliced in rather than passed through a format function, so a percent sign
        // in it stays plain text. For "Photos", "%s" is found at 20, and the result is the first
        // 20 characters, the name, and whatever follows position 22. A pattern without "%s" is
        // used unchanged.
        std::string pattern;
        if (!pfres::LoadOwnerString(module_, kKbTextPasswordFor, &pattern)) pattern = "Password needed for %s";
        const std::string name = pfbase::Utf16ToUtf8(archiveName);
        const size_t at = pattern.find("%s");
        return at == std::string::npos ? pattern : pattern.substr(0, at) + name + pattern.substr(at + 2);
    }

    pfbase::ModuleHandle module_;
    pfui::Window checkBox_;   // bound to the check box
};

// The common logic of the four exports; throws on allocation failure.
int32_t Prompt(pfbase::WindowHandle parent, pfcom::BSTR* password, int32_t* saveTrusted, const char16_t* initial,
               const char16_t* archiveName, int32_t showCheckBox, bool extended) {
    CArcPasswordDlg dlg(classlib::CurrentModule(), parent);
    if (initial) dlg.password = initial;
    // The plain forms skip this, so their check box stays hidden and the title stays that of the
    // template.
    if (extended) {
        if (archiveName) dlg.archiveName = archiveName;
        dlg.showCheckBox = showCheckBox != 0;
    }
    const intptr_t result = dlg.DoModal();
    // Cancel and a failed start leave here with the caller's variables untouched, and the
    // destructor of dlg wipes what was typed.
    if (result != pfui::IDOK) return int32_t(result);
    pfcom::BSTR text = pfcom::SysAllocStringLen(dlg.password.data(), uint32_t(dlg.password.size()));
    // Without memory for the answer nothing is handed over.
    if (!text) return kDialogCannotBeShown;
    // The old string is overwritten before it is freed, over its length in bytes. A caller that
    // passes no address still gets the OK result, and the new string is freed so that it does not
    // leak.
    if (password) {
        if (*password) explicit_bzero(*password, pfcom::SysStringByteLen(*password));
        pfcom::SysFreeString(*password);
        *password = text;
    } else {
        pfcom::SysFreeString(text);
    }
    if (extended && saveTrusted) *saveTrusted = dlg.saveTrusted == int(pfui::BST_CHECKED) ? 1 : 0;
    return int32_t(result);
}

// A narrow text as UTF-16: every character kept.
std::u16string Widen(const char* text) { return text ? pfbase::Utf8ToUtf16(text) : std::u16string(); }

} // namespace
} // namespace kbutils

using kbutils::Guarded;
using kbutils::kDialogCannotBeShown;

int32_t GetPasswordW(pfbase::WindowHandle parent, pfcom::BSTR* password, const char16_t* initial) {
    return Guarded<int32_t>(kDialogCannotBeShown,
                            [&] { return kbutils::Prompt(parent, password, nullptr, initial, nullptr, 0, false); });
}

int32_t GetPasswordExW(pfbase::WindowHandle parent, pfcom::BSTR* password, int32_t* saveTrusted,
                       const char16_t* initial, const char16_t* archiveName, int32_t showCheckBox) {
    return Guarded<int32_t>(kDialogCannotBeShown, [&] {
        return kbutils::Prompt(parent, password, saveTrusted, initial, archiveName, showCheckBox, true);
    });
}

int32_t GetPassword(pfbase::WindowHandle parent, pfcom::BSTR* password, const char* initial) {
    return Guarded<int32_t>(kDialogCannotBeShown, [&] {
        std::u16string wide = kbutils::Widen(initial);
        // Covers the converted copy on every way out, including an exception from Prompt. The copy
        // has to live until Prompt returns, because Prompt receives only a pointer into it.
        kbutils::WipeOnExit wipe(wide);
        return kbutils::Prompt(parent, password, nullptr, initial ? wide.c_str() : nullptr, nullptr, 0, false);
    });
}

int32_t GetPasswordEx(pfbase::WindowHandle parent, pfcom::BSTR* password, int32_t* saveTrusted, const char* initial,
                      const char* archiveName, int32_t showCheckBox) {
    return Guarded<int32_t>(kDialogCannotBeShown, [&] {
        std::u16string wide = kbutils::Widen(initial);
        kbutils::WipeOnExit wipe(wide);
        std::u16string archive = kbutils::Widen(archiveName);
        // A null argument is passed on as null instead of as the empty string Widen makes of it.
        return kbutils::Prompt(parent, password, saveTrusted, initial ? wide.c_str() : nullptr,
                               archiveName ? archive.c_str() : nullptr, showCheckBox, true);
    });
}
