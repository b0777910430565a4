#pragma once
// Dialogs from module resource templates: modal ones with their own loop,
// modeless ones and child form panels; default and cancel buttons, Enter
// and Esc, tab order and mnemonics; data exchange between a dialog's fields
// and its controls.
//
// Dialog units as the platform defines them: a dialog's base units are its
// font's average character width (of the 52 Latin letters, rounded) and
// height, x and width are multiplied by the width / 4 and y and height by
// the height / 8 (each rounded). The window layer's face is wider than the
// one the templates were drawn for, so its dialogs grow with it and their
// texts fit. A template's size is the size of the client area.
#include "ui/Window.h"

#include "base/Module.h"
#include "resources/Resources.h"

#include <cstdint>
#include <string>

namespace pfui {

// The base units of "MS Shell Dlg" 8 on the reference system, which the
// templates were laid out for; used when a font cannot be measured.
constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;

// Dialog units to pixels (left, top, right and bottom each converted) by
// the dialog's font; a null window takes the default dialog font.
bool MapDialogRect(HWND dialog, RECT* rect);
// MAKELONG(width, height) of the default dialog font.
int32_t GetDialogBaseUnits();
// A template item's rectangle in pixels by the default dialog font: x, y,
// width and height converted separately, as the controls are placed.
RECT DialogItemRect(int32_t x, int32_t y, int32_t cx, int32_t cy);

// Answers TRUE when it handled the message (the result then goes in
// DWLP_MSGRESULT for messages that have one).
using DLGPROC = intptr_t (*)(HWND, uint32_t, uintptr_t, intptr_t);

// Modeless dialogs. `instance` is the module whose resources hold the
// template (its current resource module is searched first) and the pictures
// its controls name. Null when the template is missing, a control's class is
// unknown or a creation handler refuses.
HWND CreateDialogParam(pfbase::ModuleHandle instance, const pfres::ResourceName& name, HWND parent,
                       DLGPROC proc, intptr_t param);
HWND CreateDialogIndirectParam(pfbase::ModuleHandle instance, const pfres::DialogTemplate& tpl, HWND parent,
                               DLGPROC proc, intptr_t param);
// Modal dialogs: the owner is disabled while the dialog runs. The result is
// what EndDialog was given, or -1 when the dialog could not be created.
// When the loop ends without an answer (WM_QUIT, or a headless loop with
// nothing more to come) the dialog is cancelled: it gets IDCANCEL and ends
// with IDCANCEL if it did not end itself.
intptr_t DialogBoxParam(pfbase::ModuleHandle instance, const pfres::ResourceName& name, HWND parent,
                        DLGPROC proc, intptr_t param);
intptr_t DialogBoxIndirectParam(pfbase::ModuleHandle instance, const pfres::DialogTemplate& tpl, HWND parent,
                                DLGPROC proc, intptr_t param);
bool EndDialog(HWND dialog, intptr_t result);

// Keyboard navigation of a dialog: Tab and Shift+Tab, arrows within a group,
// Enter (the focused push button or the default button), Esc (IDCANCEL),
// Alt with a mnemonic. Every other message of the dialog's windows is
// translated and dispatched here. false when the message is not for the
// dialog or one of its descendants.
bool IsDialogMessage(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous);

bool SetDlgItemText(HWND dialog, int id, const std::string& text);
std::string GetDlgItemText(HWND dialog, int id);
bool SetDlgItemInt(HWND dialog, int id, int value, bool isSigned);
int GetDlgItemInt(HWND dialog, int id, bool* translated, bool isSigned);
bool CheckDlgButton(HWND dialog, int id, uint32_t check);
uint32_t IsDlgButtonChecked(HWND dialog, int id);
bool CheckRadioButton(HWND dialog, int first, int last, int check);

class Dialog;

// Moves values between a dialog's fields and its controls. On save a value
// that does not pass its check shows a message box, puts the focus on the
// control and fails the exchange; every later call of the same exchange
// does nothing.
class DataExchange {
public:
    DataExchange(Dialog* dialog, bool saveAndValidate);

    bool saving() const { return save_; }
    bool failed() const { return failed_; }
    HWND dialog() const { return dialog_; }
    // The control with the id, remembered for the checks that follow.
    HWND PrepareControl(int id);
    HWND PrepareEditControl(int id);
    // Marks the exchange failed and gives the last prepared control the
    // focus (an edit gets its text selected).
    void Fail();

    void Text(int id, std::string& value);
    void Text(int id, std::u16string& value);
    void Text(int id, int& value);
    void Check(int id, int& value);
    void Slider(int id, int& value);
    void Control(int id, Window& control);
    // The length check of the last text: characters (code points). On load
    // it limits the edit to `count` characters.
    void MaxChars(const std::string& value, int count);
    void MaxChars(const std::u16string& value, int count);

private:
    void CheckLength(size_t length, int count);

    HWND dialog_;
    bool save_;
    bool failed_ = false;
    HWND last_ = nullptr;
    bool lastIsEdit_ = false;
};

// A dialog object on a template, as program classes derive from it.
class Dialog : public Window {
public:
    Dialog(pfbase::ModuleHandle module, const pfres::ResourceName& templateName, HWND parent = nullptr);
    ~Dialog() override;

    // Runs the dialog modally; see DialogBoxParam for the result.
    virtual intptr_t DoModal();
    // Creates it modeless (a popup, or a child form when the template says
    // WS_CHILD); false when it cannot be created.
    bool Create(HWND parent = nullptr);
    void EndDialog(intptr_t result);
    // Save: reads and checks the fields (false when a check failed). Load:
    // writes the fields into the controls.
    bool UpdateData(bool saveAndValidate = true);
    void GotoDlgCtrl(HWND control);
    HWND GetDlgItem(int id) const;
    pfbase::ModuleHandle module() const { return module_; }

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Keyboard messages for the dialog's windows go through IsDialogMessage.
    bool PreTranslateMessage(MSG* msg) override;

protected:
    // Default: loads the fields into the controls; true gives the focus to
    // the first tab stop.
    virtual bool OnInitDialog();
    // Default: saves the fields and ends with IDOK when they pass.
    virtual void OnOK();
    // Default: ends with IDCANCEL.
    virtual void OnCancel();
    virtual void DoDataExchange(DataExchange* dx);
    // WM_COMMAND; true when handled. Default: IDOK and IDCANCEL.
    virtual bool OnCommand(uintptr_t wParam, intptr_t lParam);
    // WM_NOTIFY; true when handled, with the answer in *result.
    virtual bool OnNotify(uintptr_t wParam, intptr_t lParam, intptr_t* result);

private:
    pfbase::ModuleHandle module_;
    pfres::ResourceName template_;
    HWND parent_;
};

} // namespace pfui
