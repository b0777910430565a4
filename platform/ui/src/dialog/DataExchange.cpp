// Data exchange between a dialog's fields and its controls.
#include "core/State.h"

#include "ui/Controls.h"

#include "base/Interaction.h"
#include "base/Text.h"

#include <cctype>

namespace pfui {

using namespace detail;

namespace {

// Moves values between a dialog's variables and its controls: into the variables when save_ is
// true, into the controls otherwise. Each exchange first looks up its control, which becomes
// last_, and MaxChars and Fail act on that one, so a length limit must directly follow the Text
// call it belongs to. Once failed_ is set the remaining exchanges and checks do nothing, so one
// bad field gives one message. Lengths are counted in code points, here by skipping UTF-8
// continuation bytes.
size_t CodePoints(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// "A" followed by the pair D83D DE00 is three units but counts as 2.
size_t CodePoints(const std::u16string& utf16) {
    size_t n = 0;
    for (char16_t c : utf16)
        if (c < 0xDC00 || c > 0xDFFF) ++n;   // a low surrogate belongs to the unit before it
    return n;
}

} // namespace

DataExchange::DataExchange(Dialog* dialog, bool saveAndValidate)
    : dialog_(dialog ? dialog->handle() : nullptr), save_(saveAndValidate) {}

HWND DataExchange::PrepareControl(int id) {
    last_ = GetDlgItem(dialog_, id);
    lastIsEdit_ = false;
    if (!last_) failed_ = true;   // a field without its control cannot be exchanged
    return last_;
}

HWND DataExchange::PrepareEditControl(int id) {
    HWND h = PrepareControl(id);
    // Lets Fail and CheckLength send edit messages only to edits.
    lastIsEdit_ = h != nullptr;
    return h;
}

void DataExchange::Fail() {
    failed_ = true;
    if (!last_) return;
    // The whole text is selected, so typing replaces the rejected entry.
    if (lastIsEdit_) SendMessage(last_, EM_SETSEL, 0, -1);
    SetFocus(last_);
}

void DataExchange::Text(int id, std::string& value) {
    if (failed_ || !PrepareEditControl(id)) return;
    if (save_) {
        std::string text = GetWindowText(last_);
        // Move, so no second copy of the text is left behind.
        SecureWipe(value);
        value = std::move(text);
    } else {
        SetWindowText(last_, value);
    }
}

void DataExchange::Text(int id, std::u16string& value) {
    if (failed_ || !PrepareEditControl(id)) return;
    if (save_) {
        std::string text = GetWindowText(last_);
        std::u16string wide = pfbase::Utf8ToUtf16(text);
        // Both the narrow copy and the old value are wiped before the new text moves in.
        SecureWipe(text);
        SecureWipe(value);
        value = std::move(wide);
    } else {
        std::string text = Utf8Of(value);
        SetWindowText(last_, text);
        SecureWipe(text);
    }
}

void DataExchange::Text(int id, int& value) {
    if (failed_ || !PrepareEditControl(id)) return;
    if (!save_) {
        SetWindowText(last_, std::to_string(value));
        return;
    }
    bool ok = false;
    int v = GetDlgItemInt(dialog_, id, &ok, true);
    // On a failed conversion value keeps its old content; it is assigned only at the end.
    if (!ok) {
        pfbase::MessageBox(dialog_, "Please enter an integer.", GetWindowText(GetAncestorRoot(dialog_)),
                           pfbase::kMbOk | pfbase::kMbIconExclamation);
        Fail();
        return;
    }
    value = v;
}

// A value outside 0 to 2, the three check states, is shown as unchecked.
void DataExchange::Check(int id, int& value) {
    if (failed_ || !PrepareControl(id)) return;
    if (save_) value = int(SendMessage(last_, BM_GETCHECK, 0, 0));
    else SendMessage(last_, BM_SETCHECK, value >= 0 && value <= 2 ? uintptr_t(value) : 0, 0);
}

void DataExchange::Slider(int id, int& value) {
    if (failed_ || !PrepareControl(id)) return;
    if (save_) value = int(SendMessage(last_, TBM_GETPOS, 0, 0));
    else SendMessage(last_, TBM_SETPOS, 1, value);
}

void DataExchange::Control(int id, Window& control) {
    if (failed_) return;
    // An already attached control is left alone, so repeated exchanges in either direction
    // subclass it just once.
    if (control.handle()) return;
    if (!PrepareControl(id) || !control.SubclassWindow(last_)) failed_ = true;
}

void DataExchange::MaxChars(const std::string& value, int count) { CheckLength(CodePoints(value), count); }

void DataExchange::MaxChars(const std::u16string& value, int count) { CheckLength(CodePoints(value), count); }

// When filling, the limit is given to the edit itself; when saving, the text already read is
// checked. With a count of 10, 10 code points pass and 11 bring the message. The variable already
// holds the long text by then.
void DataExchange::CheckLength(size_t length, int count) {
    if (failed_) return;
    if (!save_) {
        if (last_ && lastIsEdit_) SendMessage(last_, EM_LIMITTEXT, uintptr_t(count), 0);
        return;
    }
    if (length <= size_t(count)) return;
    std::string text = pfbase::FormatMessageText("Please enter no more than %1 characters.", {count});
    pfbase::MessageBox(dialog_, text, GetWindowText(GetAncestorRoot(dialog_)),
                       pfbase::kMbOk | pfbase::kMbIconExclamation);
    Fail();
}

} // namespace pfui
