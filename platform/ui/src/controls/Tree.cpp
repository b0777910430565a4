// The tree view: items with text, images, states and data under parents;
// expanding by its own means (button clicks, double clicks, keys) notifies
// the parent, TVM_EXPAND does not. Custom draw asks the parent before the
// paint and before each item; an item answered CDRF_SKIPDEFAULT is left to
// the parent's drawing. Rows taller than the client area get a vertical
// scroll bar; the wheel scrolls them and the caret is kept in view.
#include "controls/Control.h"
#include "controls/RowScroller.h"

#include "ui/Lists.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace pfui {

// Keeps a tree of items, answers the TVM_ messages about it and draws it. Items live in a map from
// handle to node; child lists and the list of roots give their order, and the rows to show are
// worked out afresh from these, going down into open items. Painting, hit testing and horizontal
// scrolling share one calculation of where an item's parts lie. Mouse, keys and messages end in
// the same select and expand steps, with a flag for acts of the user. A notification runs the
// parent's code in the middle of such a step, so an item must be looked up again before it is used
// afterwards.
enum : uint32_t { TVIS_EXPANDPARTIAL_ = 0x0080 };

namespace detail {
namespace {

// One item. Its place is recorded twice, as the parent handle here and as an entry in the parent's
// kids or in roots_, and the two must change together. The order of kids is the order on screen.
struct Node {
    std::string text;
    int32_t image = 0;
    int32_t selImage = 0;
    // The TVIS_ bits, with the number of the state image in bits 12 to 15. TVIS_SELECTED is
    // written by select() alone, so that it agrees with caret_.
    uint32_t state = 0;
    intptr_t data = 0;
    int32_t children = 0;   // TVIF_CHILDREN: 1 shows a button without children
    HTREEITEM parent = nullptr;
    std::vector<HTREEITEM> kids;
};

// An item that no closed ancestor hides, with its depth; roots are at level 0. Its index in the
// list from visibleRows() is the row number the scroller counts in.
struct Row {
    HTREEITEM item;
    int level;
};

// Handle() unpacks the message and passes the work to the private methods. Handles from outside go
// through node(), which answers null for an unknown one, so a stale handle makes a request fail
// instead of reaching freed data.
class TreeControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case TVM_INSERTITEM: return reinterpret_cast<intptr_t>(insert(reinterpret_cast<const TVINSERTSTRUCT*>(lParam)));
        case TVM_DELETEITEM: return remove(reinterpret_cast<HTREEITEM>(lParam)) ? 1 : 0;
        case TVM_EXPAND: return expand(reinterpret_cast<HTREEITEM>(lParam), uint32_t(wParam), false) ? 1 : 0;
        case TVM_GETITEMRECT: {
            if (!lParam) return 0;
            // The caller puts the item's handle into the first bytes of the rectangle that
            // receives the answer. It is copied out with memcpy because a RECT need not be aligned
            // for a pointer, and before itemRect() writes over it. For a hidden or unknown item
            // the rectangle stays as it came.
            RECT* r = reinterpret_cast<RECT*>(lParam);
            HTREEITEM item;
            std::memcpy(&item, r, sizeof item);
            return itemRect(item, wParam != 0, r) ? 1 : 0;
        }
        case TVM_GETCOUNT: return intptr_t(nodes_.size());
        case TVM_GETINDENT: return indent_;
        case TVM_SETINDENT:
            // Below 4 pixels the levels could hardly be told apart, and a zero or negative indent
            // would break the order of the parts in geometry().
            indent_ = std::max<int32_t>(4, int32_t(wParam));
            invalidate();
            return 0;
        case TVM_GETITEMHEIGHT: return kRow;
        case TVM_GETIMAGELIST: return reinterpret_cast<intptr_t>(wParam == TVSIL_STATE ? stateImages_ : images_);
        case TVM_SETIMAGELIST: {
            // The tree keeps the bare handle and hands the former one back; nothing in this class
            // destroys an image list, so that remains with the caller.
            HIMAGELIST& slot = wParam == TVSIL_STATE ? stateImages_ : images_;
            HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lParam);
            invalidate();
            return reinterpret_cast<intptr_t>(old);
        }
        case TVM_GETNEXTITEM: return reinterpret_cast<intptr_t>(next(uint32_t(wParam), reinterpret_cast<HTREEITEM>(lParam)));
        case TVM_SELECTITEM:
            // Of the selection codes just the caret is supported; the others change nothing and
            // answer 0.
            if (wParam != TVGN_CARET) return 0;
            return select(reinterpret_cast<HTREEITEM>(lParam), false) ? 1 : 0;
        case TVM_HITTEST: {
            auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
            if (!info) return 0;
            info->hItem = hitTest(info->pt, &info->flags);
            return reinterpret_cast<intptr_t>(info->hItem);
        }
        case TVM_ENSUREVISIBLE: return ensureVisible(reinterpret_cast<HTREEITEM>(lParam)) ? 1 : 0;
        case TVM_SETBKCOLOR: {
            COLORREF old = back_;
            back_ = COLORREF(lParam);
            invalidate(true);
            // CLR_NONE stands for the system's window colour, looked up at each paint. It is
            // reported as -1, and a caller who passes -1 gets the system colour back.
            return intptr_t(old == CLR_NONE ? -1 : int32_t(old));
        }
        case TVM_GETBKCOLOR: return intptr_t(back_ == CLR_NONE ? -1 : int32_t(back_));
        case TVM_SETTEXTCOLOR: {
            COLORREF old = textColour_;
            textColour_ = COLORREF(lParam);
            invalidate();
            return intptr_t(old == CLR_NONE ? -1 : int32_t(old));
        }
        case TVM_GETITEMSTATE: {
            Node* n = node(reinterpret_cast<HTREEITEM>(wParam));
            return n ? intptr_t(n->state & uint32_t(lParam)) : 0;
        }
        case TVM_GETITEM: return getItem(reinterpret_cast<TVITEM*>(lParam)) ? 1 : 0;
        case TVM_SETITEM: return setItem(reinterpret_cast<const TVITEM*>(lParam)) ? 1 : 0;
        case WM_HSCROLL: scroll(LOWORD(wParam), int16_t(HIWORD(wParam))); return 0;
        case WM_VSCROLL:
            // The row count may have changed since the scroller was last used, so it is told
            // before it works out a new top row.
            syncRows();
            if (vscroll_.scroll(LOWORD(wParam), int16_t(HIWORD(wParam)))) invalidate(true);
            return 0;
        case WM_MOUSEWHEEL:
            syncRows();
            if (vscroll_.wheel(int16_t(HIWORD(wParam)))) invalidate(true);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The bar lies inside the client area, so it gets the first chance at the press.
            // Without this return a press on the bar would also select the row beside it.
            if (pressBar(p)) return 0;
            click(p, message == WM_LBUTTONDBLCLK);
            return 0;
        }
        case WM_RBUTTONDOWN: {
            SetFocus(hwnd());
            NMHDR hdr{};
            // The caret stays where it is. The notification carries no item, so a parent that
            // needs the one under the pointer has to ask with TVM_HITTEST.
            notify(&hdr, NM_RCLICK);
            return 0;
        }
        // The tree moves its caret and opens and closes groups by the
        // arrows: the dialog's navigation must leave them to it.
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
        // Keys that key() does not use go on to the default handling.
        case WM_KEYDOWN: return key(uint32_t(wParam)) ? 0 : Default(message, wParam, lParam);
        case WM_MOUSEMOVE:
            if (vscroll_.dragging() && vscroll_.drag(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, client()))
                invalidate(true);
            return 0;
        case WM_LBUTTONUP:
            if (vscroll_.dragging()) {
                // The drag ends before the capture is given up, because ReleaseCapture sends
                // WM_CAPTURECHANGED back to this window.
                vscroll_.release();
                ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            // When another window takes the mouse, the button's release will not arrive here, so
            // the drag has to end now or the thumb would go on following the pointer.
            if (reinterpret_cast<HWND>(lParam) != hwnd()) vscroll_.release();
            return 0;
        case WM_SIZE:
            // A new height changes how many rows make a page, and with it how far the list can
            // scroll.
            syncRows();
            invalidate(true);
            return Default(message, wParam, lParam);
        // paint() fills the whole client area itself; erasing first would only add flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The selection's colours and the focus mark follow the keyboard.
            InvalidateRect(hwnd(), nullptr, true);
            return Default(message, wParam, lParam);
        default: return Default(message, wParam, lParam);
        }
    }

public:
    // Asks the parent for the tip while the caller waits. The answer is empty without TVS_INFOTIP,
    // for an unknown item, and when the parent writes nothing, as the buffer starts zeroed.
    std::string infoTip(HTREEITEM item) {
        Node* n = node(item);
        if (!n || !(style() & TVS_INFOTIP)) return "";
        char buffer[1024] = {0};
        NMTVGETINFOTIP tip{};
        tip.pszText = buffer;
        tip.cchTextMax = int32_t(sizeof buffer);
        tip.hItem = item;
        tip.lParam = n->data;
        notify(&tip.hdr, TVN_GETINFOTIP);
        // Ends the string even if the parent filled the buffer to its last byte, so at most 1023
        // characters come back.
        buffer[sizeof buffer - 1] = 0;
        return buffer;
    }

private:
    // Height of a row in pixels. It is fixed, so row numbers and pixels convert by one
    // multiplication or division; the 16 pixel images fit with a pixel above and below.
    static constexpr int32_t kRow = 18;

    // The pointer stays good while other items come and go, since a map does not move its
    // elements. It dangles once the item itself is erased, which a parent may do during a
    // notification.
    Node* node(HTREEITEM h) {
        auto it = nodes_.find(h);
        return it == nodes_.end() ? nullptr : &it->second;
    }
    // Null and TVI_ROOT both mean the top level. Any other handle must be a live item, because
    // at() throws for an unknown one; callers check first or pass the parent stored in a live
    // node.
    std::vector<HTREEITEM>& kidsOf(HTREEITEM parent) {
        if (parent == nullptr || parent == TVI_ROOT) return roots_;
        return nodes_.at(parent).kids;
    }

    // Answers null, with nothing changed, when there is no structure or the parent is unknown.
    // Fields whose mask bit is not set keep the defaults of Node.
    HTREEITEM insert(const TVINSERTSTRUCT* ins) {
        if (!ins) return nullptr;
        // Top level items are stored with a null parent, which is what the loops that climb
        // towards the root stop at.
        HTREEITEM parent = ins->hParent == TVI_ROOT ? nullptr : ins->hParent;
        if (parent && !node(parent)) return nullptr;
        HTREEITEM h = reinterpret_cast<HTREEITEM>(nextHandle_);
        // Handles are never given out twice, not even after the tree is emptied, so an old handle
        // cannot come to mean a newer item.
        nextHandle_ += 0x10;
        Node n;
        const TVITEM& it = ins->item;
        if ((it.mask & TVIF_TEXT) && it.pszText) n.text = it.pszText;
        if (it.mask & TVIF_IMAGE) n.image = it.iImage;
        if (it.mask & TVIF_SELECTEDIMAGE) n.selImage = it.iSelectedImage;
        if (it.mask & TVIF_PARAM) n.data = it.lParam;
        // The selected bit is dropped because setting it here would bypass caret_ and leave two
        // items marked. With state 0x2020 and mask 0xF000, 0x2000 is kept: state image 2, and the
        // item starts closed.
        if (it.mask & TVIF_STATE) n.state = it.state & it.stateMask & ~uint32_t(TVIS_SELECTED);
        if (it.mask & TVIF_CHILDREN) n.children = it.cChildren;
        n.parent = parent;
        nodes_[h] = std::move(n);
        auto& kids = kidsOf(parent);
        if (ins->hInsertAfter == TVI_FIRST) {
            kids.insert(kids.begin(), h);
        } else {
            // A sibling's handle places the item right behind it. Anything not found among the
            // siblings, TVI_LAST included, places it at the end.
            auto after = std::find(kids.begin(), kids.end(), ins->hInsertAfter);
            kids.insert(after == kids.end() ? kids.end() : after + 1, h);
        }
        invalidate();
        return h;
    }

    // The scroll bar learns the rows shown and the page before each use.
    void syncRows() {
        // A client area 100 pixels high gives a page of 100 / 18 = 5 whole rows. The page is at
        // least 1, so a tiny or empty window still has a usable one.
        vscroll_.setExtent(int32_t(visibleRows().size()), std::max<int32_t>(1, Height(client()) / kRow));
    }
    // The client area the rows take, beside the scroll bar.
    RECT rowArea() {
        syncRows();
        return vscroll_.area(client());
    }
    // Answers -1 for an item that is unknown or lies inside a closed branch; keepInView() then
    // leaves the scrolling alone.
    int32_t rowOf(HTREEITEM h) {
        auto rows = visibleRows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].item == h) return int32_t(i);
        return -1;
    }
    void keepInView(HTREEITEM h) {
        syncRows();
        const int32_t row = rowOf(h);
        if (row >= 0 && vscroll_.ensureVisible(row)) invalidate(true);
    }
    // A press on the scroll bar scrolls or takes its thumb; false elsewhere.
    bool pressBar(POINT p) {
        syncRows();
        // The press may move the rows at once, or take the thumb, or neither. The answer is true
        // in each case, so that the caller does not treat the press as one on an item.
        bool changed = false;
        if (!vscroll_.press(p, client(), &changed)) return false;
        if (changed) invalidate(true);
        // With the capture the thumb keeps following the pointer when it leaves the window, and
        // the release arrives here.
        if (vscroll_.dragging()) SetCapture(hwnd());
        return true;
    }

    // Erases the descendants before the item and clears the caret if it was among them. The entry
    // in the parent's list is not touched, so remove() has to take it out first or the list would
    // keep a dead handle, on which walk() would throw.
    void eraseTree(HTREEITEM h) {
        Node* n = node(h);
        if (!n) return;
        std::vector<HTREEITEM> kids = n->kids;
        for (HTREEITEM k : kids) eraseTree(k);
        if (caret_ == h) caret_ = nullptr;
        nodes_.erase(h);
    }

    bool remove(HTREEITEM h) {
        // TVI_ROOT or null empties the tree, and both scroll positions go back to the start since
        // they referred to rows that are gone.
        if (h == TVI_ROOT || h == nullptr) {
            nodes_.clear();
            roots_.clear();
            caret_ = nullptr;
            hscroll_ = 0;
            vscroll_.scrollTo(0);
            invalidate(true);
            return true;
        }
        Node* n = node(h);
        if (!n) return false;
        auto& siblings = kidsOf(n->parent);
        siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
        eraseTree(h);
        invalidate(true);
        return true;
    }

    // A count above zero given through TVIF_CHILDREN shows a button before there are children, so
    // a parent can insert them when TVN_ITEMEXPANDING arrives.
    bool hasButton(const Node& n) const { return !n.kids.empty() || n.children > 0; }

    // Expanding by the tree's own means tells the parent before and after.
    bool expand(HTREEITEM h, uint32_t code, bool byUser) {
        Node* n = node(h);
        if (!n) return false;
        const bool open = (n->state & TVIS_EXPANDED) != 0;
        // The low two bits hold the action; further flags in the code are ignored. Toggling is
        // turned into a plain expand or collapse here, so the parent is told which of the two is
        // happening.
        uint32_t action = code & 3;
        if (action == TVE_TOGGLE) action = open ? TVE_COLLAPSE : TVE_EXPAND;
        if (action != TVE_EXPAND && action != TVE_COLLAPSE) return false;
        // An item already in the wanted state sends no notifications.
        if ((action == TVE_EXPAND) == open) return true;
        if (byUser) {
            NMTREEVIEW nm = notice(h, action);
            if (notify(&nm.hdr, TVN_ITEMEXPANDING)) return false;
            // The parent may have inserted children or deleted this very item while it handled the
            // notification, so the earlier pointer is not used again.
            n = node(h);
            if (!n) return false;
        }
        if (action == TVE_EXPAND) n->state |= TVIS_EXPANDED;
        else n->state &= ~uint32_t(TVIS_EXPANDED | TVIS_EXPANDPARTIAL_);
        // A collapsed branch gives the caret to its parent.
        if (action == TVE_COLLAPSE && caret_ && isBelow(caret_, h)) select(h, byUser);
        invalidate(true);
        // select() and its notification may have run since the last check, so the item is looked
        // up once more before the parent is told.
        if (byUser && node(h)) {
            NMTREEVIEW nm = notice(h, action);
            notify(&nm.hdr, TVN_ITEMEXPANDED);
        }
        return true;
    }

    NMTREEVIEW notice(HTREEITEM h, uint32_t action) {
        NMTREEVIEW nm{};
        nm.action = action;
        fill(h, &nm.itemNew);
        return nm;
    }

    // For a handle that is null or unknown just the mask and the handle are set; the rest keeps
    // the zeros it was given. This covers the old item of a first selection and the new item when
    // the selection is cleared. The text is not sent, and the mask says so.
    void fill(HTREEITEM h, TVITEM* item) {
        Node* n = node(h);
        item->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        item->hItem = h;
        if (!n) return;
        item->state = n->state;
        item->stateMask = 0xFFFF;
        item->lParam = n->data;
        item->iImage = n->image;
        item->iSelectedImage = n->selImage;
    }

    // Climbs from the item towards the root. An item is not below itself, so collapsing the item
    // that holds the caret leaves the caret there.
    bool isBelow(HTREEITEM item, HTREEITEM ancestor) {
        for (Node* n = node(item); n && n->parent; n = node(n->parent))
            if (n->parent == ancestor) return true;
        return false;
    }

    // The one place where the caret moves. It takes the selected bit from the old item and gives
    // it to the new one, and null clears the selection. Choosing the caret's own item again
    // succeeds without a notification.
    bool select(HTREEITEM h, bool byUser) {
        if (h && !node(h)) return false;
        if (h == caret_) return true;
        HTREEITEM old = caret_;
        if (Node* o = node(old)) o->state &= ~uint32_t(TVIS_SELECTED);
        caret_ = h;
        if (Node* n = node(h)) n->state |= TVIS_SELECTED;
        // An item inside a closed branch has no row, so it becomes the caret without any
        // scrolling.
        if (h) keepInView(h);
        invalidate();
        // The notification goes out last, when caret_ and both states are settled, so a parent
        // that asks back sees the new selection. Callers must expect the item to be gone
        // afterwards.
        NMTREEVIEW nm{};
        nm.action = byUser ? 1u : 0u;
        fill(old, &nm.itemOld);
        fill(h, &nm.itemNew);
        notify(&nm.hdr, TVN_SELCHANGED);
        return true;
    }

    // The first codes are about the tree or its rows; those after the switch start from a known
    // item and answer null without one.
    HTREEITEM next(uint32_t code, HTREEITEM h) {
        switch (code) {
        case TVGN_ROOT: return roots_.empty() ? nullptr : roots_.front();
        case TVGN_CARET: return caret_;
        case TVGN_FIRSTVISIBLE: {
            auto rows = visibleRows();
            syncRows();
            return size_t(vscroll_.top()) < rows.size() ? rows[size_t(vscroll_.top())].item : nullptr;
        }
        // Follows the rows as shown, so from an open item it leads to its first child and from a
        // last child to whatever comes next further up.
        case TVGN_NEXTVISIBLE: {
            auto rows = visibleRows();
            for (size_t i = 0; i + 1 < rows.size(); ++i)
                if (rows[i].item == h) return rows[i + 1].item;
            return nullptr;
        }
        default: break;
        }
        Node* n = node(h);
        if (!n) return nullptr;
        if (code == TVGN_CHILD) return n->kids.empty() ? nullptr : n->kids.front();
        if (code == TVGN_PARENT) return n->parent;
        auto& siblings = kidsOf(n->parent);
        // The search succeeds because a live item stands in its parent's list, so stepping one
        // place from it stays within the list or its end.
        auto it = std::find(siblings.begin(), siblings.end(), h);
        if (code == TVGN_NEXT) return (it + 1) < siblings.end() ? *(it + 1) : nullptr;
        if (code == TVGN_PREVIOUS) return it != siblings.begin() ? *(it - 1) : nullptr;
        return nullptr;
    }

    bool getItem(TVITEM* item) {
        if (!item) return false;
        Node* n = node(item->hItem);
        if (!n) return false;
        // Text is copied into the caller's buffer, so it needs both a pointer and a size above
        // zero. The other fields are still answered when the text cannot be.
        if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0)
            CopyTextOut(n->text, uintptr_t(item->cchTextMax), reinterpret_cast<intptr_t>(item->pszText));
        if (item->mask & TVIF_IMAGE) item->iImage = n->image;
        if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = n->selImage;
        if (item->mask & TVIF_PARAM) item->lParam = n->data;
        if (item->mask & TVIF_STATE) item->state = n->state & item->stateMask;
        if (item->mask & TVIF_CHILDREN) item->cChildren = hasButton(*n) ? 1 : 0;
        return true;
    }

    bool setItem(const TVITEM* item) {
        if (!item) return false;
        Node* n = node(item->hItem);
        if (!n) return false;
        if ((item->mask & TVIF_TEXT) && item->pszText) n->text = item->pszText;
        if (item->mask & TVIF_IMAGE) n->image = item->iImage;
        if (item->mask & TVIF_SELECTEDIMAGE) n->selImage = item->iSelectedImage;
        if (item->mask & TVIF_PARAM) n->data = item->lParam;
        if (item->mask & TVIF_CHILDREN) n->children = item->cChildren;
        if (item->mask & TVIF_STATE) {
            const uint32_t mask = item->stateMask & ~uint32_t(TVIS_SELECTED);
            // Bits outside the mask keep their value. With state 0x1020, a mask of 0xF000 and a
            // new value of 0x2000, the result is 0x2020: another state image, still open.
            n->state = (n->state & ~mask) | (item->state & mask);
            // Selecting goes through select(), so the former caret loses its mark and the parent
            // hears of it. Clearing the bit by this route is not carried out.
            if ((item->stateMask & TVIS_SELECTED) && (item->state & TVIS_SELECTED)) select(item->hItem, false);
        }
        invalidate();
        return true;
    }

    // Adds each item before its children, which is the order from top to bottom on screen.
    // Children of a closed item are left out together with everything below them.
    void walk(const std::vector<HTREEITEM>& items, int level, std::vector<Row>* rows) {
        for (HTREEITEM h : items) {
            rows->push_back(Row{h, level});
            const Node& n = nodes_.at(h);
            if (n.state & TVIS_EXPANDED) walk(n.kids, level + 1, rows);
        }
    }
    std::vector<Row> visibleRows() {
        std::vector<Row> rows;
        walk(roots_, 0, &rows);
        return rows;
    }

    // Whether level 0 has a column of its own for buttons or lines. If so, every level moves one
    // indent to the right.
    bool rootButtons() const { return (style() & TVS_LINESATROOT) && (style() & (TVS_HASBUTTONS | TVS_HASLINES)); }

    // The parts of a row from left to right, in client coordinates. A part that is absent has zero
    // width and sits where the next one starts, so a hit test passes over it.
    struct Geometry {
        RECT row, button, stateIcon, icon, label;
        int level;
    };

    // Where each part of a visible item is; false for a hidden item.
    bool geometry(HTREEITEM h, Geometry* g) {
        auto rows = visibleRows();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].item != h) continue;
            const Node& n = nodes_.at(h);
            const RECT c = rowArea();
            // Row 7 with row 3 at the top starts at (7 - 3) * 18 = 72. Rows scrolled away above
            // get a negative top.
            const int32_t top = (int32_t(i) - vscroll_.top()) * kRow;
            g->level = rows[i].level;
            g->row = RECT{0, top, c.right, top + kRow};
            // With root buttons, an indent of 19 and no scrolling, an item at level 1 has x = 38
            // and its button spans 19 to 38. A state image then takes 38 to 54, the icon 54 to 72,
            // and the label starts at 72.
            int32_t x = (rows[i].level + (rootButtons() ? 1 : 0)) * indent_ - hscroll_;
            g->button = RECT{x - indent_, top, x, top + kRow};
            if (!hasButton(n) || !(style() & TVS_HASBUTTONS) || (rows[i].level == 0 && !rootButtons()))
                g->button = RECT{x, top, x, top + kRow};
            g->stateIcon = RECT{x, top, x, top + kRow};
            if (stateImages_ && (n.state & TVIS_STATEIMAGEMASK)) {
                g->stateIcon.right = x + 16;
                x += 16;
            }
            g->icon = RECT{x, top, x, top + kRow};
            if (images_) {
                g->icon.right = x + 16 + 2;
                x += 18;
            }
            // The 6 extra pixels are the margin, 3 on each side of the text; drawItem() moves the
            // text in by the same 3.
            g->label = RECT{x, top, x + textWidth(n) + 6, top + kRow};
            return true;
        }
        return false;
    }

    // Measures with the font the item is drawn in, since bold text is wider and would otherwise
    // run out of its label.
    int32_t textWidth(const Node& n) {
        HDC dc = GetDC(hwnd());
        if (!dc) return 0;
        HFONT f = (n.state & TVIS_BOLD) ? bold() : font();
        HGDIOBJ old = SelectObject(dc, f);
        SIZE s{0, 0};
        GetTextExtentPoint32(dc, n.text, &s);
        SelectObject(dc, old);
        ReleaseDC(hwnd(), dc);
        return s.cx;
    }

    // Made from the control's font when first needed and then kept. If it cannot be made, the
    // normal font stands in and the next call tries again.
    HFONT bold() {
        if (!bold_) {
            LOGFONT lf{};
            GetObject(font(), sizeof lf, &lf);
            lf.lfWeight = FW_BOLD;
            bold_.reset(CreateFontIndirect(&lf));
        }
        return bold_ ? bold_.get() : font();
    }

    bool itemRect(HTREEITEM h, bool textOnly, RECT* r) {
        Geometry g;
        if (!geometry(h, &g)) return false;
        *r = textOnly ? g.label : g.row;
        return true;
    }

    // Outside the row area the flags tell the directions, which may combine, as above and to the
    // left, and there is no item. Inside, exactly one flag is set.
    HTREEITEM hitTest(POINT p, uint32_t* flags) {
        const RECT c = rowArea();
        uint32_t f = 0;
        if (p.y < 0) f |= TVHT_ABOVE;
        if (p.y >= c.bottom) f |= TVHT_BELOW;
        if (p.x < 0) f |= TVHT_TOLEFT;
        if (p.x >= c.right) f |= TVHT_TORIGHT;
        HTREEITEM found = nullptr;
        if (!f) {
            // At y = 40 with row 3 at the top this is 40 / 18 + 3 = row 5.
            const int32_t row = p.y / kRow + vscroll_.top();
            auto rows = visibleRows();
            Geometry g;
            if (row < 0 || size_t(row) >= rows.size() || !geometry(rows[size_t(row)].item, &g)) {
                f = TVHT_NOWHERE;
            } else {
                found = rows[size_t(row)].item;
                // The button goes first because it lies within the indent. The tests after it go
                // from left to right, so each needs just the right edge of its part.
                if (p.x >= g.button.left && p.x < g.button.right) f = TVHT_ONITEMBUTTON;
                else if (p.x < g.stateIcon.left) f = TVHT_ONITEMINDENT;
                else if (p.x < g.stateIcon.right) f = TVHT_ONITEMSTATEICON;
                else if (p.x < g.icon.right) f = TVHT_ONITEMICON;
                else if (p.x < g.label.right) f = TVHT_ONITEMLABEL;
                else f = TVHT_ONITEMRIGHT;
            }
        }
        if (flags) *flags = f;
        return found;
    }

    void click(POINT p, bool dbl) {
        SetFocus(hwnd());
        uint32_t flags = 0;
        HTREEITEM h = hitTest(p, &flags);
        // The button toggles the branch without moving the caret there. The second press of a
        // double click comes through here too and toggles again.
        if (h && (flags & TVHT_ONITEMBUTTON)) {
            expand(h, TVE_TOGGLE, true);
        } else if (h && (flags & (TVHT_ONITEM | ((style() & TVS_FULLROWSELECT) ? uint32_t(TVHT_ONITEMRIGHT) : 0u)))) {
            select(h, true);
            // The parent may have deleted the item when it heard of the selection, hence the new
            // lookup.
            if (dbl && node(h) && hasButton(*node(h))) expand(h, TVE_TOGGLE, true);
        }
        // Sent for a press anywhere beside the bar, even on empty space, and after selection and
        // expansion are done, so the parent finds the new state.
        NMHDR hdr{};
        notify(&hdr, dbl ? NM_DBLCLK : NM_CLICK);
    }

    // True means the key was used. With no rows nothing is used, and rows.size() - 1 below relies
    // on that.
    bool key(uint32_t vk) {
        auto rows = visibleRows();
        if (rows.empty()) return false;
        size_t at = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].item == caret_) at = i;
        syncRows();
        const size_t page = size_t(std::max<int32_t>(1, Height(client()) / kRow));
        const size_t last = rows.size() - 1;
        if (!caret_ && vk != VK_HOME && vk != VK_END) {
            // Nothing selected yet: the first key selects the first row.
            switch (vk) {
            case VK_DOWN: case VK_UP: case VK_RIGHT: case VK_LEFT: case VK_PRIOR: case VK_NEXT:
                select(rows.front().item, true);
                return true;
            default: return false;
            }
        }
        Node* n = node(caret_);
        switch (vk) {
        case VK_DOWN: select(rows[std::min(at + 1, last)].item, true); return true;
        case VK_UP: select(rows[at ? at - 1 : 0].item, true); return true;
        // Moves by one row less than a page, so one row stays in common. With a page of 5, row 3
        // goes to row 7, and row 7 goes back to row 3; near the ends the first or last row is
        // taken.
        case VK_NEXT: select(rows[std::min(at + page - 1, last)].item, true); return true;
        case VK_PRIOR: select(rows[at > page - 1 ? at - (page - 1) : 0].item, true); return true;
        case VK_HOME: select(rows.front().item, true); return true;
        case VK_END: select(rows[last].item, true); return true;
        case VK_RIGHT:
            // A closed group opens; an open one gives the caret to its first child.
            if (n && hasButton(*n) && !(n->state & TVIS_EXPANDED)) expand(caret_, TVE_EXPAND, true);
            else if (n && !n->kids.empty()) select(n->kids.front(), true);
            return true;
        case VK_LEFT:
            // An open group closes; anything else gives the caret to its parent.
            if (n && (n->state & TVIS_EXPANDED)) expand(caret_, TVE_COLLAPSE, true);
            else if (n && n->parent) select(n->parent, true);
            return true;
        default: return false;
        }
    }

    bool ensureVisible(HTREEITEM h) {
        Node* n = node(h);
        if (!n) return false;
        // Opens the closed ancestors directly, with no notification to the parent. It must come
        // before keepInView(), because an item in a closed branch has no row to scroll to.
        for (HTREEITEM p = n->parent; p; p = nodes_.at(p).parent) nodes_.at(p).state |= TVIS_EXPANDED;
        keepInView(h);
        invalidate(true);
        return true;
    }

    // Horizontal scrolling moves the picture by lines of 8 pixels or pages
    // of the client width, up to the widest item.
    void scroll(uint32_t code, int position) {
        int32_t widest = 0;
        for (const Row& r : visibleRows()) {
            Geometry g;
            // label.right is already shifted by the current scrolling; adding hscroll_ back gives
            // the width at position 0.
            if (geometry(r.item, &g)) widest = std::max(widest, g.label.right + hscroll_);
        }
        const int32_t page = std::max<int32_t>(1, Width(rowArea()));
        const int32_t limit = std::max<int32_t>(0, widest - page);
        int32_t to = hscroll_;
        switch (code) {
        case SB_LINEUP: to -= 8; break;
        case SB_LINEDOWN: to += 8; break;
        case SB_PAGEUP: to -= page; break;
        case SB_PAGEDOWN: to += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: to = position; break;
        case SB_TOP: to = 0; break;
        case SB_BOTTOM: to = limit; break;
        default: return;
        }
        // With a widest item of 300 and a page of 200 the limit is 100, so a page to the right
        // from 60 asks for 260 and stops at 100. If everything fits, the limit is 0 and the
        // picture goes back to the left edge.
        to = std::max<int32_t>(0, std::min(to, limit));
        if (to != hscroll_) {
            hscroll_ = to;
            invalidate(true);
        }
    }

    void paint() {
        PaintScope paint(hwnd(), font());
        HDC dc = paint.dc();
        if (!dc) return;
        const RECT all = client();
        const RECT c = rowArea();
        const COLORREF back = back_ == CLR_NONE ? GetSysColor(COLOR_WINDOW) : back_;
        // The background and the bar come before the parent is asked, so they are there even when
        // it takes over the rest of the painting.
        FillSolid(dc, all, back);
        vscroll_.paint(dc, all);
        // The parent's drawing stays beside the bar.
        IntersectClipRect(dc, c.left, c.top, c.right, c.bottom);
        NMCUSTOMDRAW pre{};
        pre.dwDrawStage = CDDS_PREPAINT;
        pre.hdc = dc;
        pre.rc = c;
        NMTVCUSTOMDRAW whole{pre, 0, 0, 0};
        const intptr_t answer = notify(&whole.nmcd.hdr, NM_CUSTOMDRAW);
        if (answer & CDRF_SKIPDEFAULT) return;
        // Items are announced one by one just when the parent asks for it in its first answer.
        const bool perItem = (answer & CDRF_NOTIFYITEMDRAW) != 0;
        RECT firstRow{0, 0, 0, 0};
        bool caretShown = false;
        for (const Row& r : visibleRows()) {
            Geometry g;
            // Rows come from top to bottom, so the first one below the area ends the loop.
            if (!geometry(r.item, &g) || g.row.top >= c.bottom) break;
            if (g.row.bottom <= 0) continue;
            if (IsRectEmpty(firstRow)) firstRow = g.row;
            // Noted before the parent is asked about the item, so a caret row the parent draws
            // itself still counts as shown and the first row gets no extra mark.
            if (r.item == caret_) caretShown = true;
            Node& n = nodes_.at(r.item);
            // Without the keyboard focus the selection shows only under TVS_SHOWSELALWAYS, and
            // then in the button face colour instead of the highlight.
            const bool selected = (n.state & TVIS_SELECTED) && (focused() || (style() & TVS_SHOWSELALWAYS));
            COLORREF text = (n.state & TVIS_CUT) ? GetSysColor(COLOR_GRAYTEXT)
                            : textColour_ == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : textColour_;
            COLORREF textBack = back;
            if (selected) {
                text = GetSysColor(focused() ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
                textBack = focused() ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
            }
            NMTVCUSTOMDRAW item{};
            item.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            item.nmcd.hdc = dc;
            item.nmcd.rc = g.row;
            item.nmcd.dwItemSpec = reinterpret_cast<uintptr_t>(r.item);
            item.nmcd.uItemState = (selected ? uint32_t(CDIS_SELECTED) : 0u) | (r.item == caret_ && focused() ? uint32_t(CDIS_FOCUS) : 0u);
            item.nmcd.lItemlParam = n.data;
            item.clrText = text;
            item.clrTextBk = textBack;
            item.iLevel = r.level;
            if (perItem) {
                const intptr_t itemAnswer = notify(&item.nmcd.hdr, NM_CUSTOMDRAW);
                if (itemAnswer & CDRF_SKIPDEFAULT) continue;
                // This must come before n is used again, as the reference dangles if the item was
                // erased. Handles are not reused, so finding this one means it is still the same
                // item.
                if (!nodes_.count(r.item)) break;   // the parent changed the tree
            }
            // The colours are read back from the structure, so the parent can recolour an item by
            // changing them in its notification.
            drawItem(dc, n, g, item.clrText, item.clrTextBk);
        }
        // With the keyboard but no item to mark (nothing chosen yet, or it
        // is scrolled away), the first row shown carries the focus mark.
        if (focused() && !caretShown && !IsRectEmpty(firstRow)) {
            RECT mark = firstRow;
            mark.right = std::min(mark.right, c.right);
            DrawFocusRect(dc, &mark);
        }
    }

    void drawItem(HDC dc, const Node& n, const Geometry& g, COLORREF text, COLORREF textBack) {
        const int32_t mid = (g.row.top + g.row.bottom) / 2;
        if (Width(g.button) > 0) {
            const int32_t bx = (g.button.left + g.button.right) / 2;
            // For a button from 19 to 38 in a row from 72 to 90, bx is 28 and mid is 81, so the
            // box spans 24 to 33 and 77 to 86: nine pixels each way, with a middle pixel for the
            // strokes to cross.
            RECT box{bx - 4, mid - 4, bx + 5, mid + 5};
            FillSolid(dc, box, GetSysColor(COLOR_WINDOW));
            FrameSolid(dc, box, GetSysColor(COLOR_BTNSHADOW));
            RECT minus{bx - 2, mid, bx + 3, mid + 1};
            FillSolid(dc, minus, GetSysColor(COLOR_WINDOWTEXT));
            if (!(n.state & TVIS_EXPANDED)) {
                RECT plus{bx, mid - 2, bx + 1, mid + 3};
                FillSolid(dc, plus, GetSysColor(COLOR_WINDOWTEXT));
            }
        }
        if (Width(g.stateIcon) > 0)
            ImageList_Draw(stateImages_, int((n.state & TVIS_STATEIMAGEMASK) >> 12), dc, g.stateIcon.left, mid - 8,
                           ILD_TRANSPARENT);
        if (images_)
            ImageList_Draw(images_, (n.state & TVIS_SELECTED) ? n.selImage : n.image, dc, g.icon.left, mid - 8,
                           ILD_TRANSPARENT);
        // The control's background is already painted, so an unselected label in the plain window
        // colour needs no filling.
        if (textBack != GetSysColor(COLOR_WINDOW) || (n.state & TVIS_SELECTED)) FillSolid(dc, g.label, textBack);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, text);
        // Remembers the former font just when bold replaces it, and the end of the method puts it
        // back so that the next item starts with the normal font.
        HGDIOBJ old = (n.state & TVIS_BOLD) ? SelectObject(dc, bold()) : nullptr;
        RECT t = g.label;
        t.left += 3;
        DrawText(dc, n.text, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (old) SelectObject(dc, old);
    }

    // Owns the items. Emptying it or erasing from it has to go with the matching change to the
    // lists of handles and to caret_.
    std::map<HTREEITEM, Node> nodes_;
    std::vector<HTREEITEM> roots_;
    uintptr_t nextHandle_ = 0x100;
    // The selected item or null. It must be cleared when its item is erased, which eraseTree() and
    // remove() do.
    HTREEITEM caret_ = nullptr;
    HIMAGELIST images_ = nullptr;
    HIMAGELIST stateImages_ = nullptr;
    COLORREF back_ = CLR_NONE;
    COLORREF textColour_ = CLR_NONE;
    int32_t indent_ = 19;
    // Horizontal scrolling in pixels, while vscroll_ counts in rows.
    int32_t hscroll_ = 0;
    RowScroller vscroll_;
    GdiObject<HFONT> bold_;
};

} // namespace

std::shared_ptr<ClassState> MakeTree() { return std::make_shared<TreeControl>(); }

} // namespace detail

// Gives an empty string for a window that is unknown, has no state or is some other kind of
// control; the cast tells a tree from the rest.
std::string TreeInfoTip(HWND tree, HTREEITEM item) {
    detail::RecordPtr rec = detail::Find(tree);
    if (!rec || !rec->state) return "";
    auto* control = dynamic_cast<detail::TreeControl*>(rec->state.get());
    return control ? control->infoTip(item) : "";
}

} // namespace pfui
