// The combo box: an edit field (a child EDIT) over a list of strings,
// sorted without case when CBS_SORT asks. The list is never dropped on a
// screen; the up and down keys in the field walk it.
#include "controls/Control.h"

#include "ui/Lists.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pfui {
namespace detail {
namespace {

// Keeps a list of strings with a data value each, answers the CB_ messages on it, and links it to
// a child edit field. A drop-down list has no field, so edit_ stays null and the control gives and
// draws the selected item's text itself. Choosing an item goes through select(), which copies the
// text to the field and asks for a repaint. A hook on the field sends Up and Down back to the
// combo, where key() moves the selection and tells the parent; the field's own notifications come
// back as WM_COMMAND and go on under CBN_ codes.
struct ComboItem {
    std::string text;
    intptr_t data = 0;
};

class ComboControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case WM_CREATE: create(); return Default(message, wParam, lParam);
        case WM_DESTROY:
            if (edit_ && hook_) RemoveWindowHook(edit_, hook_);
            return Default(message, wParam, lParam);
        case WM_SIZE: place(); return Default(message, wParam, lParam);
        case WM_SETFONT:
            if (edit_) SendMessage(edit_, WM_SETFONT, wParam, lParam);
            return Default(message, wParam, lParam);
        case WM_SETTEXT:
            if (edit_) return SendMessage(edit_, WM_SETTEXT, wParam, lParam);
            return Default(message, wParam, lParam);
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            if (edit_) return SendMessage(edit_, message, wParam, lParam);
            if (sel_ >= 0)
                return message == WM_GETTEXT ? CopyTextOut(items_[size_t(sel_)].text, wParam, lParam)
                                             : intptr_t(items_[size_t(sel_)].text.size());
            return message == WM_GETTEXT ? CopyTextOut("", wParam, lParam) : 0;
        case WM_SETFOCUS:
            if (edit_) SetFocus(edit_);
            return 0;
        case WM_KEYDOWN: return key(uint32_t(wParam)) ? 0 : Default(message, wParam, lParam);
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lParam) == edit_ && edit_) {
                const uint32_t code = HIWORD(wParam);
                if (code == EN_UPDATE && !settingEdit_) notifyCommand(CBN_EDITUPDATE);
                else if (code == EN_CHANGE && !settingEdit_) notifyCommand(CBN_EDITCHANGE);
                else if (code == EN_SETFOCUS) notifyCommand(CBN_SETFOCUS);
                else if (code == EN_KILLFOCUS) notifyCommand(CBN_KILLFOCUS);
            }
            return 0;
        case CB_LIMITTEXT: return edit_ ? SendMessage(edit_, EM_LIMITTEXT, wParam, 0) : 1;
        case CB_ADDSTRING: return add(lParam ? reinterpret_cast<const char*>(lParam) : "", -1);
        case CB_INSERTSTRING: return add(lParam ? reinterpret_cast<const char*>(lParam) : "", int(intptr_t(wParam)));
        case CB_DELETESTRING: {
            const intptr_t i = intptr_t(wParam);
            if (i < 0 || size_t(i) >= items_.size()) return CB_ERR;
            items_.erase(items_.begin() + i);
            // Keeps sel_ on the same item: with 3 selected, deleting 1 gives 2. Deleting the
            // selected item clears the selection but leaves the field's text.
            if (sel_ == i) sel_ = -1;
            else if (sel_ > i) --sel_;
            return intptr_t(items_.size());
        }
        case CB_RESETCONTENT:
            items_.clear();
            sel_ = -1;
            setEdit("");
            return 0;
        case CB_GETCOUNT: return intptr_t(items_.size());
        case CB_GETCURSEL: return sel_;
        case CB_SETCURSEL: {
            const intptr_t i = intptr_t(wParam);
            // An index of -1 is the usual way to clear the selection; it too returns CB_ERR. No
            // CBN_SELCHANGE is sent for either outcome: only key() sends it.
            if (i < 0 || size_t(i) >= items_.size()) {
                select(-1);
                return CB_ERR;
            }
            select(i);
            return i;
        }
        case CB_GETLBTEXT: {
            const intptr_t i = intptr_t(wParam);
            if (i < 0 || size_t(i) >= items_.size() || !lParam) return CB_ERR;
            const std::string& t = items_[size_t(i)].text;
            // The caller's buffer must hold the text and its null; CB_GETLBTEXTLEN counts without
            // the null, so add one.
            std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
            return intptr_t(t.size());
        }
        case CB_GETLBTEXTLEN: {
            const intptr_t i = intptr_t(wParam);
            if (i < 0 || size_t(i) >= items_.size()) return CB_ERR;
            return intptr_t(items_[size_t(i)].text.size());
        }
        case CB_GETITEMDATA: {
            const intptr_t i = intptr_t(wParam);
            if (i < 0 || size_t(i) >= items_.size()) return CB_ERR;
            return items_[size_t(i)].data;
        }
        case CB_SETITEMDATA: {
            const intptr_t i = intptr_t(wParam);
            if (i < 0 || size_t(i) >= items_.size()) return CB_ERR;
            items_[size_t(i)].data = lParam;
            return 0;
        }
        case CB_FINDSTRING: return find(intptr_t(wParam), lParam, false);
        case CB_FINDSTRINGEXACT: return find(intptr_t(wParam), lParam, true);
        case CB_SELECTSTRING: {
            const intptr_t i = find(intptr_t(wParam), lParam, false);
            if (i != CB_ERR) select(i);
            return i;
        }
        case CB_SHOWDROPDOWN: {
            const bool show = wParam != 0;
            if (show != dropped_) {
                dropped_ = show;
                notifyCommand(show ? CBN_DROPDOWN : CBN_CLOSEUP);
            }
            return 1;
        }
        case CB_GETDROPPEDSTATE: return dropped_ ? 1 : 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        default: return Default(message, wParam, lParam);
        }
    }

private:
    uint32_t type() const { return style() & 0x3; }

    void create() {
        if (type() == CBS_DROPDOWNLIST) return;
        RECT r = client();
        // Two pixels of border all round, and room for the arrow button: a client area 100 by 21
        // gives a field 79 by 17. place() repeats these sums, so change both together.
        edit_ = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 2, 2,
                               std::max(0, Width(r) - kButton - 4), std::max(0, Height(r) - 4), hwnd(), kComboEditId);
        if (!edit_) return;
        SendMessage(edit_, WM_SETFONT, reinterpret_cast<uintptr_t>(font()), 0);
        // The hook captures the window handle, not this, so it holds no pointer to the control
        // object.
        HWND self = hwnd();
        // Up and down in the field walk the list, as the platform's combo does.
        hook_ = AddWindowHook(edit_, [self](HWND, uint32_t m, uintptr_t w, intptr_t l,
                                             const std::function<intptr_t(uint32_t, uintptr_t, intptr_t)>& next) {
            // Not passed to next, so the field's caret does not move.
            if (m == WM_KEYDOWN && (w == VK_UP || w == VK_DOWN)) return SendMessage(self, WM_KEYDOWN, w, l);
            return next(m, w, l);
        });
    }

    void place() {
        if (!edit_) return;
        RECT r = client();
        MoveWindow(edit_, 2, 2, std::max(0, Width(r) - kButton - 4), std::max(0, Height(r) - 4), true);
    }

    bool key(uint32_t vk) {
        if (vk != VK_UP && vk != VK_DOWN) return false;
        if (items_.empty()) return true;
        // With nothing selected either key picks the first item. At the ends the clamp gives sel_
        // back, so nothing is sent: with 3 items and 2 selected, Down gives 3, cut to 2.
        intptr_t next = sel_ < 0 ? 0 : sel_ + (vk == VK_DOWN ? 1 : -1);
        next = std::max<intptr_t>(0, std::min<intptr_t>(next, intptr_t(items_.size()) - 1));
        if (next != sel_) {
            // Selects first, so that a parent asking CB_GETCURSEL in its handler gets the new
            // index.
            select(next);
            notifyCommand(CBN_SELCHANGE);
        }
        return true;
    }

    intptr_t add(const std::string& text, int at) {
        ComboItem item{text, 0};
        size_t pos = items_.size();
        // A sorted list ignores at, even for CB_INSERTSTRING: upper_bound puts the item after its
        // equals. Adding PEAR to apple, Pear gives position 2.
        if (style() & CBS_SORT) {
            // Sorted without case; equal texts keep the order they came in.
            const std::string key = Lower(text);
            pos = size_t(std::upper_bound(items_.begin(), items_.end(), key,
                                          [](const std::string& k, const ComboItem& it) { return k < Lower(it.text); }) -
                         items_.begin());
        } else if (at >= 0) {
            // An index equal to the count is allowed and appends; a negative one appends too.
            if (size_t(at) > items_.size()) return CB_ERR;
            pos = size_t(at);
        }
        items_.insert(items_.begin() + ptrdiff_t(pos), item);
        // The selected item has moved down by one. A selection of -1 is below every position and
        // stays.
        if (sel_ >= intptr_t(pos)) ++sel_;
        invalidate();
        return intptr_t(pos);
    }

    // From the item after `start` round to it; a prefix (or the whole text)
    // compared without case.
    intptr_t find(intptr_t start, intptr_t lParam, bool exact) const {
        if (!lParam || items_.empty()) return CB_ERR;
        const std::string want = Lower(reinterpret_cast<const char*>(lParam));
        const size_t n = items_.size();
        // May equal n; the remainder below wraps it. With 3 items and start 2, first is 3 and the
        // order is 0, 1, 2, so the start item comes last. An out-of-range start, such as -1,
        // begins at 0.
        const size_t first = (start < 0 || size_t(start) >= n) ? 0 : size_t(start) + 1;
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (first + k) % n;
            const std::string have = Lower(items_[i].text);
            // An empty search text is a prefix of everything, so without exact it matches the
            // first item looked at.
            if (exact ? have == want : have.compare(0, want.size(), want) == 0) return intptr_t(i);
        }
        return CB_ERR;
    }

    void select(intptr_t i) {
        // i must be -1 or a valid index; the callers check this.
        sel_ = i;
        setEdit(i >= 0 ? items_[size_t(i)].text : std::string());
        invalidate();
    }

    // The field follows the selection without telling the parent of an edit.
    void setEdit(const std::string& text) {
        if (!edit_) return;
        // The flag covers only notifications that arrive while SetWindowText runs; WM_COMMAND
        // drops EN_UPDATE and EN_CHANGE in that time.
        settingEdit_ = true;
        SetWindowText(edit_, text);
        settingEdit_ = false;
    }

    void paint() {
        PaintScope paint(hwnd(), font());
        HDC dc = paint.dc();
        if (!dc) return;
        RECT r = client();
        FillSolid(dc, r, GetSysColor(enabled() ? COLOR_WINDOW : COLOR_BTNFACE));
        FrameSolid(dc, r, GetSysColor(COLOR_BTNSHADOW));
        RECT b{r.right - kButton, r.top + 1, r.right - 1, r.bottom - 1};
        FillSolid(dc, b, GetSysColor(COLOR_BTNFACE));
        // The drop-down arrow: a small filled triangle.
        const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        // Four rows, 7, 5, 3 and 1 pixels wide, about cx.
        for (int k = 0; k < 4; ++k) {
            RECT line{cx - 3 + k, cy - 2 + k, cx + 4 - k, cy - 1 + k};
            FillSolid(dc, line, GetSysColor(enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        }
        if (!edit_ && sel_ >= 0) {
            RECT t{r.left + 4, r.top, b.left - 2, r.bottom};
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            DrawText(dc, items_[size_t(sel_)].text, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }

    static constexpr int kButton = 17;
    std::vector<ComboItem> items_;
    // Either -1 or a valid index into items_; changes to the list must keep it so.
    intptr_t sel_ = -1;
    HWND edit_ = nullptr;
    uint64_t hook_ = 0;
    bool dropped_ = false;
    bool settingEdit_ = false;
};

} // namespace

std::shared_ptr<ClassState> MakeCombo() { return std::make_shared<ComboControl>(); }

} // namespace detail

// Registers nothing: RegisterBuiltInClasses adds the common controls with the rest. The result
// tells only whether a pointer was given.
bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) { return init != nullptr; }

} // namespace pfui
