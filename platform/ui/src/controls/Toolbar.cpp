// The toolbar: bitmap buttons (push and check), their check, press and
// enable states, commands to the owner, and tool tips the owner is asked
// for by notification when the mouse rests on a button.
#include "controls/Control.h"

#include "resources/Resources.h"

#include <algorithm>

namespace pfui {
namespace detail {
namespace {

// Toolbar bitmaps mark their see-through pixels with light grey.
constexpr uint32_t kTransparent = 0xC0C0C0;

// One button picture, cut out of a toolbar bitmap and held as plain pixels, so drawing no longer
// needs the bitmap it came from.
struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> px;   // 0x00RRGGBB, rows top-down
};

// Keeps a list of buttons and a list of pictures and derives the rest on demand: positions are
// summed from the buttons before, hit testing uses those same rectangles, and painting reads the
// state bits. Mouse messages and the TB_ messages change the same fsState bits, so a button looks
// the same whichever way it was changed. Most state messages name a button by command, while a few
// take its index; indexOf turns the first into the second. Pictures are cropped when added, so the
// bitmap size has to be set before TB_ADDBITMAP.
class ToolbarControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case WM_CREATE: owner_ = parent(); return 0;
        case TB_BUTTONSTRUCTSIZE: return 0;
        case TB_SETBITMAPSIZE:
            // At least 1, so a zero size cannot produce empty pictures.
            bitmapW_ = std::max(1, int(LOWORD(uintptr_t(lParam))));
            bitmapH_ = std::max(1, int(HIWORD(uintptr_t(lParam))));
            return 1;
        case TB_SETBUTTONSIZE:
            // Once set, the size is at least 1 and so never falls back to the 0 that means a size
            // derived from the bitmap.
            buttonW_ = std::max(1, int(LOWORD(uintptr_t(lParam))));
            buttonH_ = std::max(1, int(HIWORD(uintptr_t(lParam))));
            invalidate(true);
            return 1;
        case TB_ADDBITMAP: return addBitmap(int(wParam), reinterpret_cast<const TBADDBITMAP*>(lParam));
        case TB_ADDBUTTONS: {
            const TBBUTTON* b = reinterpret_cast<const TBBUTTON*>(lParam);
            if (!b) return 0;
            // wParam is the number of entries; they are copied to the end, after the buttons
            // already there.
            buttons_.insert(buttons_.end(), b, b + wParam);
            invalidate(true);
            return 1;
        }
        case TB_DELETEBUTTON:
            if (wParam >= buttons_.size()) return 0;
            buttons_.erase(buttons_.begin() + ptrdiff_t(wParam));
            invalidate(true);
            return 1;
        case TB_BUTTONCOUNT: return intptr_t(buttons_.size());
        case TB_GETBUTTON:
            if (wParam >= buttons_.size() || !lParam) return 0;
            *reinterpret_cast<TBBUTTON*>(lParam) = buttons_[wParam];
            return 1;
        case TB_COMMANDTOINDEX: return indexOf(int(wParam));
        case TB_CHECKBUTTON: return setFlag(int(wParam), TBSTATE_CHECKED, lParam != 0);
        case TB_ENABLEBUTTON: return setFlag(int(wParam), TBSTATE_ENABLED, lParam != 0);
        case TB_PRESSBUTTON: return setFlag(int(wParam), TBSTATE_PRESSED, lParam != 0);
        case TB_HIDEBUTTON: return setFlag(int(wParam), TBSTATE_HIDDEN, lParam != 0);
        case TB_ISBUTTONCHECKED: return hasFlag(int(wParam), TBSTATE_CHECKED);
        case TB_ISBUTTONENABLED: return hasFlag(int(wParam), TBSTATE_ENABLED);
        case TB_ISBUTTONPRESSED: return hasFlag(int(wParam), TBSTATE_PRESSED);
        case TB_ISBUTTONHIDDEN: return hasFlag(int(wParam), TBSTATE_HIDDEN);
        case TB_GETSTATE: {
            int i = indexOf(int(wParam));
            // -1 marks an unknown command, since 0 is a valid state of a disabled, unchecked
            // button.
            return i < 0 ? -1 : buttons_[size_t(i)].fsState;
        }
        case TB_SETSTATE: {
            int i = indexOf(int(wParam));
            if (i < 0) return 0;
            // Replaces all state bits at once. Unlike TB_CHECKBUTTON it does not uncheck the
            // neighbours in a group.
            buttons_[size_t(i)].fsState = uint8_t(LOWORD(uintptr_t(lParam)));
            invalidate(true);
            return 1;
        }
        case TB_GETITEMRECT:
            if (wParam >= buttons_.size() || !lParam) return 0;
            *reinterpret_cast<RECT*>(lParam) = itemRect(size_t(wParam));
            return 1;
        case TB_AUTOSIZE: autosize(); return 0;
        case TB_SETPARENT: {
            HWND old = owner_;
            owner_ = reinterpret_cast<HWND>(wParam);
            return reinterpret_cast<intptr_t>(old);
        }
        case WM_MOUSEMOVE: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            int hit = hitTest(pt);
            // Only a change of button repaints and asks for a tip, so moving within one button
            // sends the owner nothing.
            if (hit != hot_) {
                hot_ = hit;
                invalidate();
                if (hit >= 0) askToolTip(size_t(hit));
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            int hit = hitTest(pt);
            // hitTest also finds disabled buttons, so that they can have tips; a press has to turn
            // them away here.
            if (hit < 0 || !(buttons_[size_t(hit)].fsState & TBSTATE_ENABLED)) return 0;
            pressedIndex_ = hit;
            buttons_[size_t(hit)].fsState |= TBSTATE_PRESSED;
            // With the capture the release arrives here even when the mouse has left the toolbar,
            // so the pressed look can be taken back.
            SetCapture(hwnd());
            invalidate();
            return 0;
        }
        case WM_LBUTTONUP: {
            // A release without a press on an enabled button is no click.
            if (pressedIndex_ < 0) return 0;
            const size_t i = size_t(pressedIndex_);
            pressedIndex_ = -1;
            ReleaseCapture();
            // Buttons may have been deleted between press and release, so the remembered index is
            // checked again.
            if (i >= buttons_.size()) return 0;
            buttons_[i].fsState &= uint8_t(~TBSTATE_PRESSED);
            invalidate();
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Letting go outside the pressed button cancels the click: the pressed look is gone,
            // but no check changes and no command is sent.
            if (hitTest(pt) != int(i)) return 0;
            TBBUTTON& b = buttons_[i];
            if (b.fsStyle & TBSTYLE_CHECK) {
                // A click on a group button that is already checked leaves it checked; a lone
                // check button toggles.
                if ((b.fsStyle & TBSTYLE_GROUP) == TBSTYLE_GROUP) checkInGroup(i);
                else b.fsState ^= TBSTATE_CHECKED;
            }
            HWND to = owner_ ? owner_ : parent();
            // Sent after the check has changed, so an owner that asks for the state in its handler
            // gets the new one. The button list is not touched afterwards, so the handler may add
            // or delete buttons.
            if (to) SendMessage(to, WM_COMMAND, MAKEWPARAM(b.idCommand, BN_CLICKED), reinterpret_cast<intptr_t>(hwnd()));
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        default: return Default(message, wParam, lParam);
        }
    }

private:
    // Finds the first button with the command. Separators are passed over because their command
    // number does not make them a target.
    int indexOf(int command) const {
        for (size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i].idCommand == command && !(buttons_[i].fsStyle & TBSTYLE_SEP)) return int(i);
        return -1;
    }

    intptr_t hasFlag(int command, uint8_t flag) const {
        int i = indexOf(command);
        return i >= 0 && (buttons_[size_t(i)].fsState & flag) ? 1 : 0;
    }

    // Returns 0 when no button has the command and 1 otherwise, even if the bit already had that
    // value.
    intptr_t setFlag(int command, uint8_t flag, bool on) {
        int i = indexOf(command);
        if (i < 0) return 0;
        TBBUTTON& b = buttons_[size_t(i)];
        // Only checking involves the group. Unchecking takes the plain path below and can leave a
        // run with nothing checked.
        if (flag == TBSTATE_CHECKED && on && (b.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) {
            checkInGroup(size_t(i));
        } else if (on) {
            b.fsState |= flag;
        } else {
            b.fsState &= uint8_t(~flag);
        }
        invalidate(true);
        return 1;
    }

    // One checked button per run of group buttons.
    void checkInGroup(size_t i) {
        // The run reaches both ways from i until a separator or another ungrouped button. With
        // group buttons at 2, 3 and 4, checking 3 clears all three and then sets 3. Button i must
        // itself be a group button. Hidden ones count as part of the run.
        size_t start = i, end = i;
        auto grouped = [&](size_t k) { return (buttons_[k].fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP; };
        while (start > 0 && grouped(start - 1)) --start;
        while (end + 1 < buttons_.size() && grouped(end + 1)) ++end;
        for (size_t k = start; k <= end; ++k) buttons_[k].fsState &= uint8_t(~TBSTATE_CHECKED);
        buttons_[i].fsState |= TBSTATE_CHECKED;
    }

    // Cuts a strip of count pictures into images_ and returns the index of the first, or -1 on
    // failure. A button's iBitmap indexes images_ directly, so pictures from a second strip are
    // counted on from that index.
    intptr_t addBitmap(int count, const TBADDBITMAP* add) {
        if (!add || count <= 0) return -1;
        // With a module, nID is a resource number; without one it is the bitmap handle itself.
        HBITMAP bitmap = add->hInst ? LoadBitmap(add->hInst, pfres::ResourceName(uint32_t(add->nID)))
                                    : reinterpret_cast<HBITMAP>(add->nID);
        BITMAP bm;
        if (!bitmap || !GetObject(bitmap, sizeof bm, &bm)) return -1;
        HDC mem = CreateCompatibleDC(nullptr);
        HBITMAP old = SelectObject(mem, bitmap);
        const int first = int(images_.size());
        // The strip is divided evenly: 128 pixels for 8 pictures gives cells of 16.
        const int32_t w = std::max(1, bm.bmWidth / count);
        for (int k = 0; k < count; ++k) {
            Image img;
            // A cell larger than the set bitmap size is cropped at the right and bottom; a smaller
            // one keeps its own size.
            img.width = std::min(w, bitmapW_);
            img.height = std::min(bm.bmHeight, bitmapH_);
            img.px.resize(size_t(img.width) * size_t(img.height));
            for (int32_t y = 0; y < img.height; ++y)
                for (int32_t x = 0; x < img.width; ++x) {
                    COLORREF c = GetPixel(mem, k * w + x, y);
                    // Converted to the pixel order of Image, in which drawImage compares against
                    // kTransparent.
                    img.px[size_t(y) * size_t(img.width) + size_t(x)] = ToPixel(c);
                }
            images_.push_back(std::move(img));
        }
        SelectObject(mem, old);
        DeleteDC(mem);
        // Only a bitmap loaded here is deleted; a handle passed in still belongs to the caller.
        if (add->hInst) DeleteObject(bitmap);
        invalidate(true);
        return first;
    }

    // Room for the divider line at the top, which moves the buttons down by 2.
    int32_t top() const { return (style() & CCS_NODIVIDER) ? 0 : 2; }

    // Adds up the widths of the visible items before i. At the default sizes a button is 23 wide,
    // so a button followed by a separator of 8 puts the third item at x = 31. For a hidden item
    // the result is the place it would take.
    RECT itemRect(size_t i) const {
        int32_t x = 0;
        for (size_t k = 0; k < i; ++k) {
            if (buttons_[k].fsState & TBSTATE_HIDDEN) continue;
            // A separator has no picture; its iBitmap is its width, with 8 standing in for zero or
            // less.
            x += (buttons_[k].fsStyle & TBSTYLE_SEP) ? (buttons_[k].iBitmap > 0 ? buttons_[k].iBitmap : 8) : buttonW();
        }
        const int32_t w = (buttons_[i].fsStyle & TBSTYLE_SEP) ? (buttons_[i].iBitmap > 0 ? buttons_[i].iBitmap : 8) : buttonW();
        return RECT{x, top(), x + w, top() + buttonH()};
    }

    // 0 means no size was set: the picture plus 7, so 16 by 15 pictures make buttons of 23 by 22.
    int32_t buttonW() const { return buttonW_ ? buttonW_ : bitmapW_ + 7; }
    int32_t buttonH() const { return buttonH_ ? buttonH_ : bitmapH_ + 7; }

    // Returns -1 over separators, hidden buttons and empty space. Disabled buttons are returned,
    // so callers that care must test for that.
    int hitTest(POINT pt) const {
        for (size_t i = 0; i < buttons_.size(); ++i) {
            if (buttons_[i].fsStyle & TBSTYLE_SEP || buttons_[i].fsState & TBSTATE_HIDDEN) continue;
            if (PtInRect(itemRect(i), pt)) return int(i);
        }
        return -1;
    }

    void autosize() {
        const uint32_t st = style();
        if (st & CCS_NORESIZE) return;
        RECT pc;
        GetClientRect(parent(), &pc);
        // Button, divider room and 2 pixels below: 22 + 2 + 2 = 26 at the default sizes.
        const int32_t h = buttonH() + top() + 2;
        // The width follows the parent either way; this style only keeps the bar's position.
        if (st & CCS_NOPARENTALIGN) SetWindowPos(hwnd(), nullptr, 0, 0, Width(pc), h, SWP_NOMOVE | SWP_NOZORDER);
        else SetWindowPos(hwnd(), nullptr, 0, 0, Width(pc), h, SWP_NOZORDER);
    }

    // Asks the owner for the text by a notification that is answered before SendMessage returns,
    // so the structure can live on the stack. The answer may be a string resource number, a
    // pointer, or text written into szText.
    void askToolTip(size_t i) {
        if (buttons_[i].fsStyle & TBSTYLE_SEP) return;
        HWND to = owner_ ? owner_ : parent();
        if (!to) return;
        NMTTDISPINFO info{};
        info.hdr.hwndFrom = hwnd();
        info.hdr.idFrom = uintptr_t(buttons_[i].idCommand);
        info.hdr.code = TTN_NEEDTEXTW;
        SendMessage(to, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<intptr_t>(&info));
        std::string text;
        if (info.lpszText && IS_INTRESOURCE(info.lpszText)) {
            // A string of the module's resources (a null module is the program).
            pfres::LoadOwnerString(info.hinst, uint32_t(reinterpret_cast<uintptr_t>(info.lpszText)), &text);
        } else if (info.lpszText) {
            text = info.lpszText;
        } else {
            // Ends the buffer in case the owner filled it to the last character.
            info.szText[sizeof info.szText - 1] = '\0';
            text = info.szText;
        }
        SetLastToolTip(text);
    }

    void drawImage(HDC dc, const Image& img, int32_t x, int32_t y, bool disabled) {
        const uint32_t face = ToPixel(GetSysColor(COLOR_BTNFACE));
        for (int32_t yy = 0; yy < img.height; ++yy)
            for (int32_t xx = 0; xx < img.width; ++xx) {
                uint32_t p = img.px[size_t(yy) * size_t(img.width) + size_t(xx)];
                // Skipped pixels leave whatever was painted beneath, be it the button face or the
                // parent's background. The match is exact, so a nearly equal grey is drawn.
                if (p == kTransparent) continue;
                if (disabled) {
                    // Greyed: the luminance, lifted towards the face.
                    uint32_t l = (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
                    uint32_t f = (face >> 8) & 0xFF;
                    // One part luminance to two parts face. With a face value of 240, black
                    // becomes 160 and white 245, so the picture stays readable but faint.
                    uint32_t g = (l + 2 * f) / 3;
                    p = (g << 16) | (g << 8) | g;
                }
                SetPixel(dc, x + xx, y + yy, ToColour(p));
            }
    }

    void paint() {
        PaintScope paint(hwnd(), nullptr);
        HDC dc = paint.dc();
        if (!dc) return;
        const uint32_t st = style();
        RECT c = client();
        // A transparent toolbar lets its parent's painting show.
        if (!(st & TBSTYLE_TRANSPARENT)) FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
        if (!(st & CCS_NODIVIDER)) {
            RECT line{c.left, c.top, c.right, c.top + 2};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        }
        const bool flat = (st & TBSTYLE_FLAT) != 0;
        for (size_t i = 0; i < buttons_.size(); ++i) {
            const TBBUTTON& b = buttons_[i];
            if (b.fsState & TBSTATE_HIDDEN) continue;
            RECT r = itemRect(i);
            if (b.fsStyle & TBSTYLE_SEP) {
                if (flat) {
                    RECT line{(r.left + r.right) / 2 - 1, r.top + 2, (r.left + r.right) / 2 + 1, r.bottom - 2};
                    DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
                }
                continue;
            }
            // Disabling the whole toolbar greys every button without touching their own state
            // bits.
            const bool enabledButton = (b.fsState & TBSTATE_ENABLED) && enabled();
            const bool checked = (b.fsState & TBSTATE_CHECKED) != 0;
            const bool pressed = (b.fsState & TBSTATE_PRESSED) != 0;
            // A flat button that is neither checked nor pressed is not filled, so the background
            // shows through, which a transparent toolbar relies on.
            if (checked && !pressed)
                FillSolid(dc, r, Mix(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNFACE), 128));
            else if (!flat || pressed)
                FillSolid(dc, r, GetSysColor(COLOR_BTNFACE));
            if (checked || pressed) {
                RECT e = r;
                DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
            } else if (!flat || (int(i) == hot_ && enabledButton)) {
                RECT e = r;
                DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
            }
            // An index with no picture leaves the button blank and is not an error.
            if (b.iBitmap >= 0 && size_t(b.iBitmap) < images_.size()) {
                const Image& img = images_[size_t(b.iBitmap)];
                // Centred, then moved one pixel right and down while sunken: a 16 wide picture in
                // a 23 wide button starts at 3, or 4 when pressed.
                int32_t x = r.left + (Width(r) - img.width) / 2 + ((checked || pressed) ? 1 : 0);
                int32_t y = r.top + (Height(r) - img.height) / 2 + ((checked || pressed) ? 1 : 0);
                drawImage(dc, img, x, y, !enabledButton);
            }
        }
    }

    std::vector<TBBUTTON> buttons_;
    std::vector<Image> images_;
    int32_t bitmapW_ = 16, bitmapH_ = 15, buttonW_ = 0, buttonH_ = 0;
    // Index of the button under the mouse, -1 for none.
    int hot_ = -1;
    // Index of the button being held down, -1 for none. An index outlives growth of the vector,
    // where a pointer would not.
    int pressedIndex_ = -1;
    // Receives the commands and tip requests; while it is null they go to the parent.
    HWND owner_ = nullptr;
};

} // namespace

std::shared_ptr<ClassState> MakeToolbar() { return std::make_shared<ToolbarControl>(); }

} // namespace detail
} // namespace pfui
