// Dialogs from templates, the dialog class, modal loops and keyboard
// navigation.
#include "core/State.h"

#include "ui/Controls.h"
#include "ui/Gdi.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace pfui {

using namespace detail;

namespace detail {
// Builds dialogs from templates, runs modal loops and gives dialogs their keyboard behaviour.
// Modal and modeless dialogs are both built by CreateDialogInternal, and their DialogData is
// shared between the window record and the loop, so the result outlives the window. EndDialog only
// marks that data; RunModal sees the mark, enables the owner and destroys the window. Messages
// reach the dialog procedure first and DefDlgProcInternal after it, while IsDialogMessage takes
// navigation keys before they are dispatched. The record lock is held for short lookups and
// released before messages are sent.
extern thread_local Window* t_creating;

// A font's dialog base units: its average character width and its height,
// as the platform defines them; the reference system's when it cannot be
// measured.
struct BaseUnits {
    int32_t x = kDialogBaseUnitX;
    int32_t y = kDialogBaseUnitY;
};
BaseUnits DialogBaseUnitsOf(HFONT font);   // null: the default dialog font
RECT DialogItemRect(int32_t x, int32_t y, int32_t cx, int32_t cy, BaseUnits units);

intptr_t DefDlgProcInternal(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The built-in dialog class: the dialog procedure first, then the default
// dialog processing.
class DialogClass : public ClassState {
public:
    // The lock covers only the lookup, since the procedure may call functions that take it
    // themselves. The local shared pointer keeps the data alive if the procedure destroys the
    // window.
    intptr_t Proc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        std::shared_ptr<DialogData> data;
        {
            Lock lock(G().m);
            RecordPtr rec = FindLocked(hwnd);
            if (rec) data = rec->dialog;
        }
        if (data && data->proc) {
            // Cleared first, so a procedure that returns nonzero without setting a result answers
            // 0, not the result of an earlier message.
            SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 0);
            intptr_t handled = data->proc(hwnd, message, wParam, lParam);
            if (handled) {
                // These answer directly; every other message through DWLP_MSGRESULT.
                if (message == WM_INITDIALOG || IsControlColourMessage(message)) return handled;
                return GetWindowLongPtr(hwnd, DWLP_MSGRESULT);
            }
            // Zero means the procedure placed the focus itself, and CreateDialogInternal then
            // leaves it there.
            if (message == WM_INITDIALOG) return 0;
        }
        return DefDlgProcInternal(hwnd, message, wParam, lParam);
    }
};

std::shared_ptr<ClassState> MakeDialogClass() { return std::make_shared<DialogClass>(); }

} // namespace detail

namespace {

// Null both for an unknown window and for one that is not a dialog.
std::shared_ptr<DialogData> DataOf(HWND dialog) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(dialog);
    return rec ? rec->dialog : nullptr;
}

// Gives a control the focus as the dialog does: edits get their text
// selected.
void SetDialogFocus(HWND control) {
    if (!control) return;
    // The range 0 to -1 selects the whole text.
    if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, -1);
    SetFocus(control);
}

// Looks only at the window's own style bits, not at those of its parents.
bool Usable(HWND h) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(h);
    return rec && (rec->style & WS_VISIBLE) && !(rec->style & WS_DISABLED);
}

// The dialog's controls in tab order, reaching into child forms that let
// the keyboard through (WS_EX_CONTROLPARENT).
void CollectControls(HWND parent, std::vector<HWND>* out) {
    for (HWND c : GetChildren(parent)) {
        // A hidden or disabled child form drops out together with everything inside it.
        if (!Usable(c)) continue;
        // The form itself is not listed, only the controls within it.
        if (GetWindowLongPtr(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) CollectControls(c, out);
        else out->push_back(c);
    }
}

// Null also when the dialog itself has the focus, as a window is not its own child.
HWND FocusedControlOf(HWND dialog) {
    HWND f = GetFocus();
    return f && IsChild(dialog, f) ? f : nullptr;
}

int32_t DefaultButtonId(HWND dialog) {
    std::shared_ptr<DialogData> d = DataOf(dialog);
    return d ? d->defId : IDOK;
}

// The mnemonic of a control text: the character after a single "&".
uint32_t MnemonicOf(const std::string& text) {
    // "Save && E&xit" gives 'x': the doubled "&" is skipped as a pair. A lone "&" at the end is
    // ignored, and 0 means there is no mnemonic.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return uint32_t(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// The first usable window whose mnemonic matches wins. False means none did, and IsDialogMessage
// then dispatches the key as usual.
bool HandleMnemonic(HWND dialog, uint32_t ch) {
    ch = uint32_t(std::tolower(int(ch & 0xFF)));
    std::vector<HWND> all;
    EnumChildWindows(dialog, [&](HWND h) {
        all.push_back(h);
        return true;
    });
    for (size_t i = 0; i < all.size(); ++i) {
        HWND h = all[i];
        if (!Usable(h)) continue;
        uint32_t style = uint32_t(GetWindowLongPtr(h, GWL_STYLE));
        std::string cls = Lower(GetClassName(h));
        // With SS_NOPREFIX an "&" is ordinary text and marks no mnemonic.
        if (cls == "static" && (style & SS_NOPREFIX)) continue;
        if (MnemonicOf(GetWindowText(h)) != ch) continue;
        if (cls == "static") {
            // A label hands the focus to the control after it.
            HWND next = GetNextDlgTabItem(dialog, h, false);
            // The nearest usable tab stop after the label in window order is preferred. The
            // tab-order choice made above remains only when no such control follows.
            for (size_t k = i + 1; k < all.size(); ++k)
                if ((GetWindowLongPtr(all[k], GWL_STYLE) & WS_TABSTOP) && Usable(all[k])) {
                    next = all[k];
                    break;
                }
            SetDialogFocus(next);
            return true;
        }
        uint32_t code = uint32_t(SendMessage(h, WM_GETDLGCODE, 0, 0));
        if (code & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)) {
            // Push buttons are clicked without taking the focus; check boxes and radio buttons
            // take it first.
            if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetDialogFocus(h);
            SendMessage(h, BM_CLICK, 0, 0);
        } else {
            SetDialogFocus(h);
        }
        return true;
    }
    return false;
}

// The data is returned beside the handle because RunModal still reads it after the window is gone.
// A null hwnd means creation failed.
struct CreatedDialog {
    HWND hwnd = nullptr;
    std::shared_ptr<DialogData> data;
};

// The window is created hidden, then gets its font and its items, then WM_INITDIALOG, and is shown
// last. The initialisation can therefore rely on all created controls being there.
CreatedDialog CreateDialogInternal(pfbase::ModuleHandle instance, const pfres::DialogTemplate& tpl, HWND parent,
                                   DLGPROC proc, intptr_t param, Window* object, bool modal) {
    CreatedDialog out;
    uint32_t style = tpl.style;
    // Lets an enclosing dialog's tab order reach the controls of this one when it is used as a
    // child form.
    uint32_t exStyle = tpl.exStyle | WS_EX_CONTROLPARENT;
    if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTEXTHELP) exStyle |= WS_EX_CONTEXTHELP;
    if (style & DS_CONTROL) style &= ~(WS_CAPTION | WS_SYSMENU);
    if (style & WS_CHILD) style &= ~WS_POPUP;
    // A modal dialog is made a top-level window even from a child template, so it is placed and
    // focused as one.
    if (modal) style &= ~WS_CHILD;
    // Remembered and removed, so nothing appears on the screen before the controls are in place.
    const bool visible = (style & WS_VISIBLE) != 0;
    style &= ~WS_VISIBLE;
    if (style & WS_CHILD && !IsWindow(parent)) return out;

    // The dialog's font, whose own character size makes its dialog units.
    HFONT font = tpl.fontSize > 0 ? CreateFont(-MulDiv(tpl.fontSize, 96, 72), 0, 0, 0, FW_NORMAL, false, false,
                                               false, 0, 0, 0, 0, 0, tpl.fontFace.c_str())
                                  : nullptr;
    // The point size is turned into pixels at 96 to the inch: 8 points give -11, where the minus
    // asks for character height. Only a font created here is recorded in the data; the stock font
    // is shared and must not be deleted.
    const bool ownFont = font != nullptr;
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const BaseUnits units = DialogBaseUnitsOf(font);
    RECT client = DialogItemRect(tpl.x, tpl.y, tpl.cx, tpl.cy, units);
    RECT in;
    {
        Lock lock(G().m);
        in = FrameInsets(style, exStyle);
    }
    // The template gives the size of the client area, so the frame is added around it.
    const int32_t width = Width(client) + in.left + in.right;
    const int32_t height = Height(client) + in.top + in.bottom;
    POINT at{client.left, client.top};
    HWND owner = parent && !(style & WS_CHILD) ? GetAncestorRoot(parent) : nullptr;
    if (!(style & WS_CHILD)) {
        if (style & (DS_CENTER | DS_CENTERMOUSE)) {
            RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
            // On a 1280 by 1024 screen a 300 by 200 dialog lands at 490, 412. A visible owner that
            // is not minimised replaces the screen as the area.
            at = POINT{area.left + (Width(area) - width) / 2, area.top + (Height(area) - height) / 2};
        } else if (owner && !(style & DS_ABSALIGN)) {
            // Template positions count from the owner's client corner unless DS_ABSALIGN makes
            // them screen positions.
            POINT o{0, 0};
            ClientToScreen(owner, &o);
            at.x += o.x;
            at.y += o.y;
        }
    }

    auto data = std::make_shared<DialogData>();
    data->proc = proc;
    data->param = param;
    data->instance = instance;
    data->modal = modal;
    if (ownFont) data->font = font;
    // The first default push button in the template supplies the default id; without one defId
    // keeps its initial value.
    for (const pfres::DialogItem& item : tpl.items)
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && Lower(item.className) == "button") {
            data->defId = item.id;
            break;
        }

    // These per-thread variables carry the data and the object into CreateWindowEx. They are
    // cleared straight after it, before the items are created, so no other window can pick them
    // up.
    t_pendingDialog = data;
    t_creating = object;
    std::string cls = tpl.windowClass.empty() ? WC_DIALOG : tpl.windowClass;
    HWND dlg = CreateWindowEx(exStyle, cls.c_str(), tpl.caption.c_str(), style, at.x, at.y, width, height, parent, 0,
                              instance, reinterpret_cast<void*>(param));
    t_creating = nullptr;
    t_pendingDialog = nullptr;
    if (!dlg) {
        // No window took the font over, so it is deleted here. A stock font is not in data->font
        // and stays.
        if (data->font) DeleteObject(data->font);
        return out;
    }
    {
        // Has to come before the items and WM_INITDIALOG: WM_GETFONT answers from this record, and
        // EndDialog finds the data through it.
        Lock lock(G().m);
        RecordPtr rec = FindLocked(dlg);
        if (rec) {
            if (!rec->dialog) rec->dialog = data;
            rec->font = font;
        }
    }
    for (const pfres::DialogItem& item : tpl.items) {
        uint32_t itemStyle = item.style | WS_CHILD;
        uint32_t itemEx = item.exStyle | WS_EX_NOPARENTNOTIFY;
        // Edits take the sunken edge of the three-dimensional look.
        if (Lower(item.className) == "edit" && (itemStyle & WS_BORDER)) {
            itemStyle &= ~WS_BORDER;
            itemEx |= WS_EX_CLIENTEDGE;
        }
        RECT r = DialogItemRect(item.x, item.y, item.cx, item.cy, units);
        HWND c = CreateWindowEx(itemEx, item.className.c_str(), item.text.c_str(), itemStyle, r.left, r.top,
                                Width(r), Height(r), dlg, item.id, instance);
        // One item that cannot be created fails the whole dialog, unless DS_NOFAILCREATE allows
        // gaps.
        if (!c) {
            if (tpl.style & DS_NOFAILCREATE) continue;
            DestroyWindow(dlg);
            return out;
        }
        SendMessage(c, WM_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
    }
    // The first tab stop goes along with WM_INITDIALOG. A nonzero answer asks for it to get the
    // focus, zero says the focus has been dealt with.
    HWND first = GetNextDlgTabItem(dlg, nullptr, false);
    intptr_t setFocus = SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<uintptr_t>(first), param);
    // The initialisation may have destroyed the dialog, which counts as a failed creation.
    if (!IsWindow(dlg)) return out;
    // The handler may also have destroyed that control. Child forms do not pull the focus away
    // from the window around them.
    if (setFocus && first && IsWindow(first) && !(style & WS_CHILD)) SetDialogFocus(first);
    // A dialog its initialisation already showed (maximised, say) stays as
    // it is.
    if (visible && !data->ended && !(GetWindowLongPtr(dlg, GWL_STYLE) & WS_VISIBLE))
        ShowWindow(dlg, (style & WS_CHILD) ? SW_SHOW : SW_SHOWNORMAL);
    out.hwnd = dlg;
    out.data = data;
    return out;
}

// Returns the value given to EndDialog, IDCANCEL when the window went away without it, or -1 when
// the dialog could not be created.
intptr_t RunModal(pfbase::ModuleHandle instance, const pfres::DialogTemplate& tpl, HWND parent, DLGPROC proc,
                  intptr_t param, Window* object) {
    HWND owner = parent ? GetAncestorRoot(parent) : nullptr;
    bool disabledOwner = false;
    // Only an owner disabled here is enabled again later. One that was already disabled, say by an
    // outer dialog, stays so.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, false);
        disabledOwner = true;
    }
    CreatedDialog d = CreateDialogInternal(instance, tpl, parent, proc, param, object, true);
    if (!d.hwnd) {
        if (disabledOwner) EnableWindow(owner, true);
        return -1;
    }
    HWND dlg = d.hwnd;
    // A modal dialog is shown even if its template lacks WS_VISIBLE, since the owner is disabled
    // and waits for it.
    if (!d.data->ended) ShowWindow(dlg, SW_SHOWNORMAL);
    // Both tests are needed: EndDialog leaves the window in place, and a destroyed window need not
    // have set the flag.
    while (!d.data->ended && IsWindow(dlg)) {
        MSG msg;
        if (!GetMessage(&msg)) {
            if (msg.message == WM_QUIT) PostQuitMessage(int(msg.wParam));   // for the loop outside
            // Nobody will answer: the dialog is cancelled.
            if (IsWindow(dlg) && !d.data->ended)
                SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<intptr_t>(GetDlgItem(dlg, IDCANCEL)));
            // The cancel command may be refused by its handler, so the end is forced before the
            // loop is left.
            if (IsWindow(dlg) && !d.data->ended) EndDialog(dlg, IDCANCEL);
            break;
        }
        // Window objects see the message first, then the dialog's keyboard handling; only what
        // both decline is dispatched here.
        if (WalkPreTranslateTree(GetAncestorRoot(msg.hwnd), &msg)) continue;
        if (IsDialogMessage(dlg, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    intptr_t result = d.data->ended ? d.data->result : intptr_t(IDCANCEL);
    // The owner comes back first, so the activation returns to it.
    if (disabledOwner && IsWindow(owner)) EnableWindow(owner, true);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    return result;
}

} // namespace

namespace detail {

// Selects the font into a temporary memory context and measures it there. For letters 338 pixels
// wide, 338 / 26 = 13 and (13 + 1) / 2 = 7, the average of 6.5 rounded up.
BaseUnits DialogBaseUnitsOf(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return BaseUnits{};
    HFONT old = SelectObject(dc, font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    SIZE letters{};
    TEXTMETRIC metrics{};
    const bool measured = GetTextExtentPoint32(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &letters) &&
                          GetTextMetrics(dc, &metrics);
    // The old font goes back first, so the measured one is not still selected when the context is
    // deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    // A zero unit would shrink every dialog to nothing, so the reference units are used instead.
    if (!measured || letters.cx <= 0 || metrics.tmHeight <= 0) return BaseUnits{};
    // The average width of the 52 letters, rounded, and the font's height.
    return BaseUnits{(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
// With units 6 by 13, position 7, 7 and size 50, 14 give the rectangle 11, 11, 86, 34. The size is
// rounded apart from the position, so equal items stay equal wherever they stand.
RECT DialogItemRect(int32_t x, int32_t y, int32_t cx, int32_t cy, BaseUnits units) {
    int32_t l = MulDiv(x, units.x, 4), t = MulDiv(y, units.y, 8);
    return RECT{l, t, l + MulDiv(cx, units.x, 4), t + MulDiv(cy, units.y, 8)};
}

} // namespace detail

RECT DialogItemRect(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    return DialogItemRect(x, y, cx, cy, DialogBaseUnitsOf(nullptr));
}

// Each edge is scaled by itself, so a width can differ by a pixel from DialogItemRect. With a base
// width of 6, edges 1 and 2 become 2 and 3, one pixel apart, while a width of 1 there becomes 2.
bool MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect) return false;
    // Without a dialog, or when it reports no font, the default dialog font is measured.
    const HFONT font = dialog ? reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0)) : nullptr;
    const BaseUnits units = DialogBaseUnitsOf(font);
    rect->left = MulDiv(rect->left, units.x, 4);
    rect->right = MulDiv(rect->right, units.x, 4);
    rect->top = MulDiv(rect->top, units.y, 8);
    rect->bottom = MulDiv(rect->bottom, units.y, 8);
    return true;
}

// The width is in the low word and the height in the high word.
int32_t GetDialogBaseUnits() {
    const BaseUnits units = DialogBaseUnitsOf(nullptr);
    return MAKELONG(units.x, units.y);
}

HWND CreateDialogIndirectParam(pfbase::ModuleHandle instance, const pfres::DialogTemplate& tpl, HWND parent,
                               DLGPROC proc, intptr_t param) {
    return CreateDialogInternal(instance, tpl, parent, proc, param, nullptr, false).hwnd;
}

HWND CreateDialogParam(pfbase::ModuleHandle instance, const pfres::ResourceName& name, HWND parent, DLGPROC proc,
                       intptr_t param) {
    const pfres::DialogTemplate* tpl = pfres::FindOwnerDialog(instance, name);
    return tpl ? CreateDialogIndirectParam(instance, *tpl, parent, proc, param) : nullptr;
}

intptr_t DialogBoxIndirectParam(pfbase::ModuleHandle instance, const pfres::DialogTemplate& tpl, HWND parent,
                                DLGPROC proc, intptr_t param) {
    return RunModal(instance, tpl, parent, proc, param, nullptr);
}

// A template that is not found gives -1, the same as a dialog that cannot be created.
intptr_t DialogBoxParam(pfbase::ModuleHandle instance, const pfres::ResourceName& name, HWND parent, DLGPROC proc,
                        intptr_t param) {
    const pfres::DialogTemplate* tpl = pfres::FindOwnerDialog(instance, name);
    return tpl ? DialogBoxIndirectParam(instance, *tpl, parent, proc, param) : -1;
}

// Only records the result and wakes the loop. The window still exists on return, so a handler may
// go on using it; RunModal destroys it once the loop ends.
bool EndDialog(HWND dialog, intptr_t result) {
    std::shared_ptr<DialogData> d = DataOf(dialog);
    if (!d) return false;
    d->ended = true;
    d->result = result;
    // A loop waiting for its next message looks at the flag again.
    PostMessage(dialog, WM_NULL, 0, 0);
    return true;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous) {
    std::vector<HWND> all;
    CollectControls(dialog, &all);
    std::vector<HWND> stops;
    for (HWND h : all)
        if (GetWindowLongPtr(h, GWL_STYLE) & WS_TABSTOP) stops.push_back(h);
    // Without any tab stop the given control comes back, which may be null.
    if (stops.empty()) return control;
    if (!control) return previous ? stops.back() : stops.front();
    // The position of the control among all controls, stops or not.
    auto at = std::find(all.begin(), all.end(), control);
    // A control that is not in the list, being hidden or disabled for instance, starts the search
    // from the end of the order.
    if (at == all.end()) return previous ? stops.back() : stops.front();
    const size_t n = all.size();
    size_t i = size_t(at - all.begin());
    for (size_t step = 1; step <= n; ++step) {
        // Wraps at both ends: with 5 controls, going back from index 0 gives (0 + 5 - 1) % 5 = 4.
        // The last step returns to the control itself, so a sole tab stop finds itself.
        size_t k = previous ? (i + n - step) % n : (i + step) % n;
        if (GetWindowLongPtr(all[k], GWL_STYLE) & WS_TABSTOP) return all[k];
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous) {
    HWND parent = control ? GetParent(control) : dialog;
    std::vector<HWND> siblings = GetChildren(parent);
    auto at = std::find(siblings.begin(), siblings.end(), control);
    if (at == siblings.end()) return control;
    // The group: from the nearest WS_GROUP at or before the control up to
    // the next WS_GROUP.
    size_t i = size_t(at - siblings.begin());
    size_t start = i;
    while (start > 0 && !(GetWindowLongPtr(siblings[start], GWL_STYLE) & WS_GROUP)) --start;
    size_t end = i + 1;
    while (end < siblings.size() && !(GetWindowLongPtr(siblings[end], GWL_STYLE) & WS_GROUP)) ++end;
    const size_t n = end - start;
    for (size_t step = 1; step < n; ++step) {
        // Wraps inside the group: for a group at 2 to 4, going on from 4 gives 2 + (4 - 2 + 1) % 3
        // = 2. The count stops below n, so the control is not offered as its own neighbour.
        size_t k = start + (previous ? (i - start + n - step) % n : (i - start + step) % n);
        if (Usable(siblings[k])) return siblings[k];
    }
    return control;
}

// True means the message is finished, including ordinary messages that are translated and
// dispatched at the end, so the caller must not dispatch it again. Messages for windows outside
// the dialog return false untouched.
bool IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog) || !msg->hwnd) return false;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return false;
    switch (msg->message) {
    case WM_KEYDOWN: {
        // The control is shown the key and the message, so it can claim single keys and not only
        // whole classes of them.
        const uint32_t code =
            uint32_t(SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<intptr_t>(msg)));
        // Leaving the switch sends the key on to the control through the normal dispatch below.
        if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) break;
        switch (msg->wParam) {
        case VK_TAB: {
            if (code & DLGC_WANTTAB) break;
            // When no control has the focus the search starts at the first tab stop, or at the
            // last with Shift held.
            HWND next = GetNextDlgTabItem(dialog, FocusedControlOf(dialog), GetKeyState(VK_SHIFT) < 0);
            if (next) SetDialogFocus(next);
            return true;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) break;
            HWND next = GetNextDlgGroupItem(dialog, msg->hwnd, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            if (next && next != msg->hwnd) {
                SetDialogFocus(next);
                uint32_t nextCode = uint32_t(SendMessage(next, WM_GETDLGCODE, 0, 0));
                // Automatic radio buttons are clicked on arrival, so the choice moves along with
                // the arrow keys.
                if ((nextCode & DLGC_RADIOBUTTON) &&
                    (uint32_t(GetWindowLongPtr(next, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                    SendMessage(next, BM_CLICK, 0, 0);
            }
            return true;
        }
        case VK_RETURN: {
            HWND focus = FocusedControlOf(dialog);
            HWND button = nullptr;
            int id;
            // A focused push button takes Enter for itself; otherwise the default button is used.
            if (focus && (SendMessage(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                button = focus;
                id = GetDlgCtrlID(focus);
            } else {
                // The high word of the answer holds the DC_HASDEFID mark, so only the low word is
                // the id.
                id = LOWORD(uintptr_t(SendMessage(dialog, DM_GETDEFID, 0, 0)));
                button = GetDlgItem(dialog, id);
            }
            // For a disabled button the key is used up with a beep and no command is sent. A
            // missing button does not stop the command.
            if (button && !IsWindowEnabled(button)) {
                MessageBeep(0);
                return true;
            }
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<intptr_t>(button));
            return true;
        }
        case VK_ESCAPE: {
            // Escape sends IDCANCEL even if the dialog has no such button; only a disabled one
            // blocks it.
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            if (cancel && !IsWindowEnabled(cancel)) {
                MessageBeep(0);
                return true;
            }
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<intptr_t>(cancel));
            return true;
        }
        default: break;
        }
        break;
    }
    case WM_CHAR: {
        const uint32_t code =
            uint32_t(SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<intptr_t>(msg)));
        // The characters of the navigation keys are the dialog's, unless the
        // control asked for them.
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTCHARS)) &&
            ((msg->wParam == '\t' && !(code & DLGC_WANTTAB)) || msg->wParam == '\r' || msg->wParam == 27))
            return true;
        break;
    }
    case WM_SYSCHAR:
        // A key that matches no mnemonic is dispatched, so the window can still act on it.
        if (HandleMnemonic(dialog, uint32_t(msg->wParam))) return true;
        break;
    default: break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return true;
}

namespace detail {

intptr_t DefDlgProcInternal(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_ERASEBKGND: {
        // The dialog is asked for its own background through WM_CTLCOLORDLG, so its procedure can
        // choose the brush. Without a brush, 0 reports that nothing was erased.
        HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessage(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<intptr_t>(hwnd)));
        if (!brush) return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_GETFONT: {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(hwnd);
        return rec ? reinterpret_cast<intptr_t>(rec->font) : 0;
    }
    case DM_GETDEFID: return MAKELONG(DefaultButtonId(hwnd), int(DC_HASDEFID));
    case DM_SETDEFID: {
        std::shared_ptr<DialogData> d = DataOf(hwnd);
        if (!d) return 0;
        // The old button must be fetched before defId changes. Each button is restyled only if it
        // reports the opposite state, so controls that are not push buttons keep their style.
        HWND old = GetDlgItem(hwnd, d->defId);
        d->defId = int(wParam);
        if (old && (SendMessage(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
            SendMessage(old, BM_SETSTYLE, BS_PUSHBUTTON, 1);
        HWND now = GetDlgItem(hwnd, d->defId);
        if (now && (SendMessage(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON))
            SendMessage(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
        return 1;
    }
    case WM_NEXTDLGCTL: {
        // A nonzero low word of lParam means wParam is the control itself; otherwise wParam gives
        // the direction, nonzero for backwards.
        HWND target = LOWORD(uintptr_t(lParam)) ? reinterpret_cast<HWND>(wParam)
                                                  : GetNextDlgTabItem(hwnd, FocusedControlOf(hwnd), wParam != 0);
        SetDialogFocus(target);
        return 0;
    }
    case WM_SETFOCUS: {
        std::shared_ptr<DialogData> d = DataOf(hwnd);
        // The remembered control may have been destroyed, hidden or disabled meanwhile, so it is
        // checked before it gets the focus back.
        HWND to = d && d->savedFocus && IsChild(hwnd, d->savedFocus) && Usable(d->savedFocus)
                      ? d->savedFocus
                      : GetNextDlgTabItem(hwnd, nullptr, false);
        if (to && to != hwnd) SetDialogFocus(to);
        return 0;
    }
    case WM_ACTIVATE: {
        std::shared_ptr<DialogData> d = DataOf(hwnd);
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Stores null when no control had the focus, and the next activation then picks the
            // first tab stop.
            if (d) d->savedFocus = FocusedControlOf(hwnd);
        } else if (!FocusedControlOf(hwnd) && GetFocus() != hwnd) {
            // Back to the control that had the focus, else the first one;
            // a dialog without controls keeps the focus itself.
            HWND to = d && d->savedFocus && IsChild(hwnd, d->savedFocus) && Usable(d->savedFocus)
                          ? d->savedFocus
                          : GetNextDlgTabItem(hwnd, nullptr, false);
            if (to && to != hwnd) SetDialogFocus(to);
            else SetFocus(hwnd);
        }
        return 0;
    }
    // Closing is turned into the cancel command, and it is for that command's handler to end the
    // dialog. A disabled Cancel button therefore blocks closing too.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(hwnd, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<intptr_t>(cancel));
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace detail

bool SetDlgItemText(HWND dialog, int id, const std::string& text) {
    HWND item = GetDlgItem(dialog, id);
    return item && SetWindowText(item, text);
}

std::string GetDlgItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? GetWindowText(item) : "";
}

// Unsigned output reads the same bits: -1 is written as 4294967295.
bool SetDlgItemInt(HWND dialog, int id, int value, bool isSigned) {
    std::string text = isSigned ? std::to_string(value) : std::to_string(uint32_t(value));
    return SetDlgItemText(dialog, id, text);
}

// Accepts digits with white space around them and, if signed, a leading minus; a plus sign or
// other text fails. Failure returns 0, so only translated tells it from a real zero.
int GetDlgItemInt(HWND dialog, int id, bool* translated, bool isSigned) {
    if (translated) *translated = false;
    HWND item = GetDlgItem(dialog, id);
    if (!item) return 0;
    std::string text = GetWindowText(item);
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (isSigned && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return 0;
    int64_t v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Tested after each digit, so long input cannot overflow v. The signed limit is one above
        // INT32_MAX to let -2147483648 through.
        if (v > (isSigned ? int64_t(INT32_MAX) + 1 : int64_t(UINT32_MAX))) return 0;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i != text.size()) return 0;
    if (negative) v = -v;
    // Rejects 2147483648 without a minus, which the limit in the loop let pass.
    if (isSigned && v > INT32_MAX) return 0;
    if (translated) *translated = true;
    // An unsigned 4294967295 comes back as -1; the caller converts it to uint32_t.
    return int(int32_t(uint32_t(v)));
}

bool CheckDlgButton(HWND dialog, int id, uint32_t check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return false;
    SendMessage(item, BM_SETCHECK, check, 0);
    return true;
}

uint32_t IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? uint32_t(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

// Ids without a control are skipped. A check outside the range clears the whole group.
bool CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id) {
        HWND item = GetDlgItem(dialog, id);
        if (item) SendMessage(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return true;
}

// ---- the dialog object -----------------------------------------------------------

Dialog::Dialog(pfbase::ModuleHandle module, const pfres::ResourceName& templateName, HWND parent)
    : module_(module), template_(templateName), parent_(parent) {}

Dialog::~Dialog() = default;

intptr_t Dialog::DoModal() {
    const pfres::DialogTemplate* tpl = pfres::FindOwnerDialog(module_, template_);
    // An object stands for one window at a time, so a second start is refused while it has a
    // handle.
    if (!tpl || handle()) return -1;
    return RunModal(module_, *tpl, parent_, nullptr, 0, this);
}

bool Dialog::Create(HWND parent) {
    // A null argument keeps the parent given to the constructor.
    if (parent) parent_ = parent;
    const pfres::DialogTemplate* tpl = pfres::FindOwnerDialog(module_, template_);
    if (!tpl || handle()) return false;
    return CreateDialogInternal(module_, *tpl, parent_, nullptr, 0, this, false).hwnd != nullptr;
}

void Dialog::EndDialog(intptr_t result) { pfui::EndDialog(handle(), result); }

// False when there is no window or an exchange failed. Fields saved before the failing one keep
// their new values.
bool Dialog::UpdateData(bool saveAndValidate) {
    if (!handle()) return false;
    DataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.failed();
}

void Dialog::GotoDlgCtrl(HWND control) { SetDialogFocus(control); }

HWND Dialog::GetDlgItem(int id) const { return pfui::GetDlgItem(handle(), id); }

intptr_t Dialog::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    // The answer goes back to CreateDialogInternal, where true lets the first tab stop take the
    // focus.
    case WM_INITDIALOG: return OnInitDialog() ? 1 : 0;
    case WM_COMMAND:
        if (OnCommand(wParam, lParam)) return 0;
        break;
    case WM_NOTIFY: {
        intptr_t result = 0;
        if (OnNotify(wParam, lParam, &result)) return result;
        break;
    }
    default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

bool Dialog::PreTranslateMessage(MSG* msg) {
    // Only the keyboard messages in this range are taken; others follow the normal route.
    if (!msg || msg->message < WM_KEYDOWN || msg->message > WM_SYSCHAR) return false;
    return IsDialogMessage(handle(), msg);
}

bool Dialog::OnInitDialog() {
    // Fills the controls from the variables; an override that does not call this has to do so
    // itself.
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    // A failed check keeps the dialog open, with the focus on the field at fault when the exchange
    // put it there.
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::DoDataExchange(DataExchange*) {}

bool Dialog::OnCommand(uintptr_t wParam, intptr_t) {
    // Enter, Escape and closing arrive here as well, since they are sent in the form of button
    // clicks.
    if (HIWORD(wParam) != BN_CLICKED) return false;
    switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return true;
    case IDCANCEL: OnCancel(); return true;
    default: return false;
    }
}

bool Dialog::OnNotify(uintptr_t, intptr_t, intptr_t*) { return false; }

} // namespace pfui
