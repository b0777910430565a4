// The edit control: one line of text (several when ES_MULTILINE, shown
// without scrolling), a caret and a selection, read-only, digits only, a
// length limit, a password mask and change notifications.
//
// Positions and limits count characters (code points). The text is kept
// in memory that is wiped whenever it is given up: when the text changes,
// grows, and when the control goes. A password typed into an edit leaves no
// copies behind in the control.
#include "controls/Control.h"

#include "base/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace pfui {
namespace detail {
namespace {

// Characters in a buffer that is wiped before it is freed or reused.
class SecureText {
public:
    // Starts with no buffer at all: data_ stays null until the first insert of a non-empty text,
    // so the members that touch it check for that case.
    SecureText() = default;
    ~SecureText() { release(); }
    SecureText(const SecureText&) = delete;
    SecureText& operator=(const SecureText&) = delete;

    size_t size() const { return size_; }
    char32_t operator[](size_t i) const { return data_[i]; }

    // Wipes the old characters first, then inserts at 0. The buffer itself is kept, so a shorter
    // text reuses it without allocating.
    void assign(const std::u32string& text) {
        clear();
        insert(0, text);
    }
    void clear() {
        // Wipes the whole capacity rather than the first size_ characters, and keeps the buffer
        // for the next insert.
        if (data_) explicit_bzero(data_.get(), capacity_ * sizeof(char32_t));
        size_ = 0;
    }
    // Needs at <= size_. The tail moves up first and the new characters then fill the gap:
    // inserting two characters at 1 into "abc" moves "bc" to index 3.
    void insert(size_t at, const std::u32string& text) {
        // Without this return an empty insert into a fresh object would index a null buffer,
        // because reserve(0) allocates nothing.
        if (text.empty()) return;
        reserve(size_ + text.size());
        std::memmove(&data_[at + text.size()], &data_[at], (size_ - at) * sizeof(char32_t));
        std::memcpy(&data_[at], text.data(), text.size() * sizeof(char32_t));
        size_ += text.size();
    }
    // Needs at + n <= size_. Erasing 2 characters at 1 from "abcde" moves "de" to index 1, sets
    // the size to 3 and wipes the two slots left over at 3 and 4.
    void erase(size_t at, size_t n) {
        if (n == 0) return;
        std::memmove(&data_[at], &data_[at + n], (size_ - at - n) * sizeof(char32_t));
        size_ -= n;
        explicit_bzero(&data_[size_], n * sizeof(char32_t));
    }
    // Encodes the characters in [from, to), with `to` cut to the size. An empty range gives an
    // empty string without touching the buffer. The result is an ordinary string, so a caller has
    // to wipe it after use.
    std::string utf8(size_t from = 0, size_t to = std::string::npos) const {
        to = std::min(to, size_);
        return from < to ? Utf8Of(&data_[from], to - from) : std::string();
    }

private:
    // Grows by hand so that the old buffer can be wiped before it is freed. The capacity at least
    // doubles: a first insert of 3 gets 16 slots, and needing 17 then gets 48.
    void reserve(size_t n) {
        if (n <= capacity_) return;
        size_t cap = std::max<size_t>(n, capacity_ * 2 + 16);
        std::unique_ptr<char32_t[]> next(new char32_t[cap]());
        if (data_) std::memcpy(next.get(), data_.get(), size_ * sizeof(char32_t));
        // Has to come after the copy, since it wipes and frees the source. It resets capacity_ but
        // leaves size_ alone, which still counts the characters now in `next`.
        release();
        data_ = std::move(next);
        capacity_ = cap;
    }
    void release() {
        if (data_) explicit_bzero(data_.get(), capacity_ * sizeof(char32_t));
        data_.reset();
        capacity_ = 0;
    }

    std::unique_ptr<char32_t[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Limit in characters until EM_LIMITTEXT sets another. It holds for typing and EM_REPLACESEL;
// WM_SETTEXT and the text given at creation are not cut to it.
constexpr uint32_t kDefaultLimit = 30000;
// What EM_LIMITTEXT with 0 selects, and the ceiling for larger requests.
constexpr uint32_t kNoLimit = 0x7FFFFFFE;
constexpr char32_t kMask = 0x25CF;   // the round dot shown for each hidden character

class EditControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            if (style() & ES_PASSWORD) mask_ = kMask;
            // A window name can be a small integer resource id instead of a pointer, and reading
            // that as a string would crash.
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
                std::u32string t = CodePointsOf(cs->lpszName);
                text_.assign(t);
                // The decoded copy is a plain string outside SecureText, so it has to be wiped
                // separately.
                SecureWipe(t);
            }
            return 0;
        }
        case WM_NCDESTROY: text_.clear(); return Default(message, wParam, lParam);
        case WM_SETTEXT: {
            const char* s = reinterpret_cast<const char*>(lParam);
            std::u32string t = CodePointsOf(s ? s : "");
            text_.assign(t);
            SecureWipe(t);
            // The old positions could lie past the end of the new text. They are reset before
            // changed(), because the parent may query the control from inside that notification.
            caret_ = anchor_ = 0;
            scroll_ = 0;
            modified_ = false;
            changed();
            return 1;
        }
        case WM_GETTEXT: {
            std::string all = text_.utf8();
            intptr_t n = CopyTextOut(all, wParam, lParam);
            // Wiped only after CopyTextOut has filled the caller's buffer, as this string holds
            // the real text even when a mask is shown.
            SecureWipe(all);
            return n;
        }
        // The length is in UTF-8 bytes, to match what WM_GETTEXT copies, not in characters like
        // the selection and the limit: one "é" counts as 2 here and as 1 there.
        case WM_GETTEXTLENGTH: {
            std::string all = text_.utf8();
            size_t n = all.size();
            SecureWipe(all);
            return intptr_t(n);
        }
        case WM_GETDLGCODE: {
            intptr_t code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // Enter is claimed only when both styles are set; otherwise the dialog keeps it for
            // its default button.
            if ((style() & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_CHAR: typeChar(char32_t(wParam)); return 0;
        case WM_KEYDOWN: key(uint32_t(wParam)); return 0;
        case WM_CLEAR:
            if (!readOnly()) replaceSelection(U"");
            return 0;
        case WM_SETFOCUS:
            // The caret and the selection are painted only with the focus, so gaining or losing it
            // needs a repaint.
            invalidate();
            notifyCommand(EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            invalidate();
            notifyCommand(EN_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(hwnd());
            // Capture keeps the mouse messages coming when a drag leaves the window, so the
            // button-up that ends tracking arrives here too.
            SetCapture(hwnd());
            tracking_ = true;
            caret_ = anchor_ = positionAt(GET_X_LPARAM(lParam));
            invalidate();
            return 0;
        case WM_MOUSEMOVE:
            if (tracking_) {
                // Only the caret follows the mouse. The anchor stays where the button went down,
                // and the selection is what lies between them.
                caret_ = positionAt(GET_X_LPARAM(lParam));
                invalidate();
            }
            return 0;
        case WM_LBUTTONUP:
            if (tracking_) {
                tracking_ = false;
                ReleaseCapture();
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            anchor_ = 0;
            caret_ = text_.size();
            invalidate();
            return 0;
        // Reports the ends in order, whichever way the selection was made. The packed result holds
        // 16 bits for each, capped at 0xFFFF: 2 to 5 gives 0x50002. The two pointers receive the
        // full values.
        case EM_GETSEL: {
            size_t s = std::min(anchor_, caret_), e = std::max(anchor_, caret_);
            if (wParam) *reinterpret_cast<uint32_t*>(wParam) = uint32_t(s);
            if (lParam) *reinterpret_cast<uint32_t*>(lParam) = uint32_t(e);
            return intptr_t(std::min<size_t>(s, 0xFFFF) | (std::min<size_t>(e, 0xFFFF) << 16));
        }
        case EM_SETSEL: {
            // Going through int32_t makes a 32-bit -1 negative again even when it arrives in a
            // 64-bit parameter without sign extension.
            intptr_t s = intptr_t(int32_t(uint32_t(wParam))), e = intptr_t(int32_t(uint32_t(lParam)));
            if (s < 0) {
                anchor_ = caret_;   // no selection
            } else {
                size_t n = text_.size();
                anchor_ = std::min<size_t>(size_t(s), n);
                // A negative end means the end of the text, so 0 and -1 select everything.
                caret_ = e < 0 ? n : std::min<size_t>(size_t(e), n);
            }
            invalidate();
            return 0;
        }
        // Works on a read-only control as well: that style is checked for typing, Delete and
        // WM_CLEAR, not here.
        case EM_REPLACESEL: {
            const char* s = reinterpret_cast<const char*>(lParam);
            std::u32string t = CodePointsOf(s ? s : "");
            replaceSelection(t);
            SecureWipe(t);
            return 0;
        }
        case EM_LIMITTEXT: limit_ = wParam == 0 ? kNoLimit : uint32_t(std::min<uintptr_t>(wParam, kNoLimit)); return 0;
        case EM_GETLIMITTEXT: return intptr_t(limit_);
        case EM_SETPASSWORDCHAR: {
            mask_ = char32_t(wParam);
            uint32_t st = style();
            // Keeps ES_PASSWORD in step with the mask for code that looks at the style. Painting
            // goes by mask_ alone, and a mask of 0 shows the text.
            SetWindowLongPtr(hwnd(), GWL_STYLE, intptr_t(mask_ ? (st | ES_PASSWORD) : (st & ~ES_PASSWORD)));
            invalidate();
            return 0;
        }
        case EM_GETPASSWORDCHAR: return intptr_t(mask_);
        case EM_SETREADONLY: {
            uint32_t st = style();
            SetWindowLongPtr(hwnd(), GWL_STYLE, intptr_t(wParam ? (st | ES_READONLY) : (st & ~ES_READONLY)));
            invalidate(true);
            return 1;
        }
        case EM_GETMODIFY: return modified_ ? 1 : 0;
        case EM_SETMODIFY: modified_ = wParam != 0; return 0;
        case WM_ENABLE: invalidate(true); return 0;
        // Claims the erase without drawing, because paint() fills the whole client area itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        default: return Default(message, wParam, lParam);
        }
    }

private:
    bool readOnly() const { return (style() & ES_READONLY) != 0; }

    // Both notifications are sent, not posted, so the parent's handler runs before this returns
    // and may read or set the text. Text, caret and modified flag must be final before the call.
    void changed() {
        invalidate();
        notifyCommand(EN_UPDATE);
        notifyCommand(EN_CHANGE);
    }

    // Replaces the selection, keeping within the limit; answers whether
    // anything was refused.
    bool replaceSelection(std::u32string insert) {
        size_t s = std::min(anchor_, caret_), e = std::max(anchor_, caret_);
        // Room counts the selected characters as already gone: limit 10, 8 characters, 3 selected
        // leaves 5 kept and room for 5. The inner min stops the subtraction from wrapping when
        // WM_SETTEXT stored more than the limit.
        const size_t room = limit_ - std::min<size_t>(limit_, text_.size() - (e - s));
        bool refused = false;
        if (insert.size() > room) {
            insert.resize(room);
            refused = true;
        }
        // Nothing goes in or out, as when typing into a full edit, so the modified flag stays and
        // no EN_CHANGE is sent, only EN_MAXTEXT.
        if (insert.empty() && s == e) {
            if (refused) notifyCommand(EN_MAXTEXT);
            return refused;
        }
        text_.erase(s, e - s);
        text_.insert(s, insert);
        caret_ = anchor_ = s + insert.size();
        SecureWipe(insert);
        modified_ = true;
        changed();
        if (refused) notifyCommand(EN_MAXTEXT);
        return refused;
    }

    void typeChar(char32_t c) {
        if (c == 8) {   // backspace
            if (readOnly()) return;
            if (anchor_ == caret_) {
                if (caret_ == 0) return;
                // With no selection, backspace selects the character before the caret and deletes
                // it through the common path. WM_KEYDOWN's Delete does the same with the one after
                // it.
                anchor_ = caret_ - 1;
            }
            replaceSelection(U"");
            return;
        }
        // Enter becomes a line break only in a multiline edit. Other control characters, such as
        // tab and escape, are dropped here.
        if (c == '\r' && (style() & ES_MULTILINE)) c = '\n';
        else if (c < 0x20) return;
        if (readOnly()) return;
        if ((style() & ES_NUMBER) && !(c >= '0' && c <= '9')) {
            MessageBeep(0);
            return;
        }
        // Case is changed for ASCII only; other letters are stored as typed.
        if (style() & ES_UPPERCASE && c < 0x80) c = char32_t(std::toupper(int(c)));
        if (style() & ES_LOWERCASE && c < 0x80) c = char32_t(std::tolower(int(c)));
        // A line break is stored as two characters, and both count against the limit.
        if (c == '\n') replaceSelection(U"\r\n");
        else replaceSelection(std::u32string(1, c));
    }

    void key(uint32_t vk) {
        // The sign bit of GetKeyState tells that the key is down.
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        const size_t n = text_.size();
        switch (vk) {
        case VK_LEFT:
            // Without shift an arrow first collapses the selection to its edge on that side: with
            // 2 to 5 selected, Left goes to 2 and Right to 5, with no further step.
            if (!shift && anchor_ != caret_) caret_ = std::min(anchor_, caret_);
            else if (caret_ > 0) --caret_;
            break;
        case VK_RIGHT:
            if (!shift && anchor_ != caret_) caret_ = std::max(anchor_, caret_);
            else if (caret_ < n) ++caret_;
            break;
        case VK_HOME: caret_ = 0; break;
        case VK_END: caret_ = n; break;
        case VK_DELETE:
            if (readOnly()) return;
            if (anchor_ == caret_) {
                if (caret_ >= n) return;
                anchor_ = caret_ + 1;
            }
            replaceSelection(U"");
            return;
        default: return;
        }
        // Without shift the anchor joins the caret, which ends the selection; with shift it stays,
        // and the selection grows or shrinks.
        if (!shift) anchor_ = caret_;
        invalidate();
    }

    // What the control shows: the mask for every character of a password.
    std::string shown(size_t from, size_t to) const {
        if (!mask_) return text_.utf8(from, to);
        to = std::min(to, text_.size());
        std::u32string dots(from < to ? to - from : 0, mask_);
        return Utf8Of(dots.data(), dots.size());
    }

    // Pixel width of the first `to` characters as shown, so a password is measured by its dots.
    // Painting and hit testing both use it and therefore agree.
    int32_t widthOf(HDC dc, size_t to) const {
        std::string s = shown(0, to);
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, s, &size);
        SecureWipe(s);
        return size.cx;
    }

    // Finds the gap between characters nearest to x by measuring every prefix, so the cost grows
    // quickly with the text length. On a tie the earlier position wins, and an x far to either
    // side gives 0 or the size.
    size_t positionAt(int32_t x) {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT old = SelectObject(dc, font());
        size_t best = 0;
        int32_t bestDistance = INT32_MAX;
        const int32_t origin = textLeft(dc) - scroll_;
        for (size_t i = 0; i <= text_.size(); ++i) {
            int32_t d = std::abs(origin + widthOf(dc, i) - x);
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        SelectObject(dc, old);
        DeleteDC(dc);
        return best;
    }

    // Left edge of the unscrolled text, at least 1. In a client 100 wide, text of 40 starts at 59
    // when right-aligned (1 + 98 - 40) and at 30 when centred (1 + 58 / 2).
    int32_t textLeft(HDC dc) const {
        const uint32_t align = style() & (ES_CENTER | ES_RIGHT);
        const int32_t w = Width(client()) - 2;
        if (align == 0) return 1;
        int32_t full = widthOf(dc, text_.size());
        return align == ES_RIGHT ? std::max(1, 1 + w - full) : std::max(1, 1 + (w - full) / 2);
    }

    void paint() {
        PaintScope paint(hwnd(), font());
        HDC dc = paint.dc();
        if (!dc) return;
        RECT r = client();
        const bool active = enabled() && !readOnly();
        HBRUSH brush = colours(dc, active ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
        FillRect(dc, &r, brush);
        // Has to follow colours(), where the parent may set a text colour of its own.
        if (!enabled()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        const bool hasFocus = focused();
        const size_t s = std::min(anchor_, caret_), e = std::max(anchor_, caret_);
        if (style() & ES_MULTILINE) {
            std::string all = shown(0, text_.size());
            RECT t = r;
            InflateRect(&t, -1, -1);
            DrawText(dc, all, &t, DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS);
            SecureWipe(all);
            return;
        }
        // Keep the caret in view.
        const int32_t caretX = widthOf(dc, caret_);
        const int32_t room = std::max(1, Width(r) - 3);
        // Scrolls just far enough: at width 100 the room is 97, so a caret at 150 gives a scroll
        // of 53 and is drawn at 1 - 53 + 150 = 98, still inside.
        if (caretX - scroll_ > room) scroll_ = caretX - room;
        if (caretX < scroll_) scroll_ = caretX;
        const int32_t left = textLeft(dc) - scroll_;
        const int32_t top = std::max(0, (Height(r) - tm.tmHeight) / 2);
        SetBkMode(dc, TRANSPARENT);
        std::string all = shown(0, text_.size());
        TextOut(dc, left, top, all);
        SecureWipe(all);
        if (hasFocus && s != e) {
            // The selected part is drawn a second time over the plain text, at offsets measured
            // from the start of the line so that it lands on the same spot.
            int32_t x0 = left + widthOf(dc, s), x1 = left + widthOf(dc, e);
            RECT sel{x0, top, x1, top + tm.tmHeight};
            FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            std::string part = shown(s, e);
            TextOut(dc, x0, top, part);
            SecureWipe(part);
        }
        if (hasFocus && s == e) {
            RECT caret{left + caretX, top, left + caretX + 1, top + tm.tmHeight};
            FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
    }

    SecureText text_;
    // Caret and anchor are character positions from 0 to the size. The selection runs between them
    // in either order, and equal values mean there is none.
    size_t caret_ = 0;
    size_t anchor_ = 0;
    // Pixels by which a single line is shifted left; paint() adjusts it and positionAt() adds it
    // back in.
    int32_t scroll_ = 0;
    uint32_t limit_ = kDefaultLimit;
    char32_t mask_ = 0;
    bool modified_ = false;
    bool tracking_ = false;
};

} // namespace

std::shared_ptr<ClassState> MakeEdit() { return std::make_shared<EditControl>(); }

} // namespace detail
} // namespace pfui
