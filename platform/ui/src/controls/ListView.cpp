// The list view in report view: a header of columns, rows of texts with an
// image in the first column (and in sub-items with LVS_EX_SUBITEMIMAGES),
// grid lines, full-row or first-column selection, single selection with a
// selection mark that follows the rows when rows before it are deleted.
#include "controls/Control.h"

#include "ui/Lists.h"

#include <algorithm>
#include <vector>

namespace pfui {
namespace detail {
namespace {

// The defaults apply when a column is inserted without the matching mask bit, so one without
// LVCF_WIDTH is 50 wide.
struct Column {
    std::string text;
    int32_t width = 50;
    int32_t fmt = LVCFMT_LEFT;
};

struct Cell {
    std::string text;
    // Index into the small image list; a negative value draws no image.
    int32_t image = -1;
};

struct ListRow {
    std::vector<Cell> cells;   // one per column at least for column 0
    // LVIS_* bits. They belong to the whole row, as does the caller's `data`, and not to a single
    // cell.
    uint32_t state = 0;
    intptr_t data = 0;
};

class ListViewControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case LVM_SETBKCOLOR:
            back_ = COLORREF(lParam);
            invalidate(true);
            return 1;
        case LVM_SETIMAGELIST: {
            // Hands back the previous handle. The control stores handles only and destroys no
            // list, so ownership stays with the caller.
            HIMAGELIST& slot = wParam == LVSIL_SMALL ? small_ : wParam == LVSIL_STATE ? state_ : normal_;
            HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lParam);
            invalidate();
            return reinterpret_cast<intptr_t>(old);
        }
        case LVM_GETITEMCOUNT: return intptr_t(rows_.size());
        case LVM_DELETEITEM: return deleteRow(int32_t(wParam)) ? 1 : 0;
        case LVM_DELETEALLITEMS:
            rows_.clear();
            // No rows are left for the mark to point at.
            mark_ = -1;
            invalidate(true);
            return 1;
        case LVM_GETNEXTITEM: return nextItem(int32_t(wParam), uint32_t(lParam));
        case LVM_GETITEMRECT: {
            RECT* r = reinterpret_cast<RECT*>(lParam);
            if (!r || !valid(int32_t(wParam))) return 0;
            *r = rowRect(int32_t(wParam));
            return 1;
        }
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
            return info ? hitTest(info, message == LVM_SUBITEMHITTEST) : -1;
        }
        case LVM_ENSUREVISIBLE: return valid(int32_t(wParam)) ? 1 : 0;
        case LVM_INSERTCOLUMN: return insertColumn(int32_t(wParam), reinterpret_cast<const LVCOLUMN*>(lParam));
        case LVM_DELETECOLUMN: {
            const int32_t c = int32_t(wParam);
            if (c < 0 || size_t(c) >= columns_.size()) return 0;
            columns_.erase(columns_.begin() + c);
            // The item labels belong to the rows, not to column 0: they stay
            // when it goes, and the sub-items of the other columns go with
            // their column.
            const size_t cellIndex = c == 0 ? 1 : size_t(c);
            for (ListRow& r : rows_)
                if (cellIndex < r.cells.size()) r.cells.erase(r.cells.begin() + ptrdiff_t(cellIndex));
            invalidate(true);
            return 1;
        }
        case LVM_GETCOLUMNCOUNT: return intptr_t(columns_.size());
        case LVM_GETCOLUMNWIDTH: {
            const int32_t c = int32_t(wParam);
            return (c >= 0 && size_t(c) < columns_.size()) ? columns_[size_t(c)].width : 0;
        }
        case LVM_SETCOLUMNWIDTH: {
            const int32_t c = int32_t(wParam);
            if (c < 0 || size_t(c) >= columns_.size()) return 0;
            // The width is the signed low 16 bits of lParam, and a negative one becomes 0.
            columns_[size_t(c)].width = std::max<int32_t>(0, GET_X_LPARAM(lParam));
            invalidate(true);
            return 1;
        }
        case LVM_GETCOLUMN:
        case LVM_SETCOLUMN: {
            const int32_t c = int32_t(wParam);
            auto* col = reinterpret_cast<LVCOLUMN*>(lParam);
            if (!col || c < 0 || size_t(c) >= columns_.size()) return 0;
            Column& have = columns_[size_t(c)];
            if (message == LVM_SETCOLUMN) {
                // The mask decides which fields are read here or filled in below; the others are
                // left alone on both sides.
                if (col->mask & LVCF_WIDTH) have.width = col->cx;
                if (col->mask & LVCF_FMT) have.fmt = col->fmt;
                if ((col->mask & LVCF_TEXT) && col->pszText) have.text = col->pszText;
                invalidate();
            } else {
                if (col->mask & LVCF_WIDTH) col->cx = have.width;
                if (col->mask & LVCF_FMT) col->fmt = have.fmt;
                if ((col->mask & LVCF_TEXT) && col->pszText && col->cchTextMax > 0)
                    CopyTextOut(have.text, uintptr_t(col->cchTextMax), reinterpret_cast<intptr_t>(col->pszText));
                if (col->mask & LVCF_SUBITEM) col->iSubItem = c;
            }
            return 1;
        }
        case LVM_SETITEMSTATE: {
            auto* item = reinterpret_cast<const LVITEM*>(lParam);
            if (!item) return 0;
            // The row number arrives unsigned, and the cast turns an all-ones value back into -1,
            // which stands for all rows.
            const int32_t row = int32_t(intptr_t(wParam));
            if (row == -1) {
                // Going through setState row by row sends one notification for each row that
                // really changes. When selecting, the mark ends on the last row.
                for (size_t i = 0; i < rows_.size(); ++i) setState(int32_t(i), item->state, item->stateMask);
                return 1;
            }
            return setState(row, item->state, item->stateMask) ? 1 : 0;
        }
        case LVM_GETITEMSTATE: return valid(int32_t(wParam)) ? intptr_t(rows_[wParam].state & uint32_t(lParam)) : 0;
        case LVM_GETSELECTEDCOUNT: {
            intptr_t n = 0;
            for (const ListRow& r : rows_) n += (r.state & LVIS_SELECTED) ? 1 : 0;
            return n;
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            const uint32_t old = ex_;
            // A mask of 0 replaces all the bits. Otherwise only the masked ones change: 0x21 with
            // mask 0x20 and value 0 becomes 0x01.
            const uint32_t mask = wParam ? uint32_t(wParam) : 0xFFFFFFFF;
            ex_ = (ex_ & ~mask) | (uint32_t(lParam) & mask);
            invalidate(true);
            return intptr_t(old);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE: return intptr_t(ex_);
        case LVM_GETSELECTIONMARK: return mark_;
        case LVM_SETSELECTIONMARK: {
            const intptr_t old = mark_;
            // A row that does not exist clears the mark, so mark_ is either -1 or the index of a
            // row.
            mark_ = valid(int32_t(lParam)) ? int32_t(lParam) : -1;
            return old;
        }
        case LVM_INSERTITEM: return insertRow(reinterpret_cast<const LVITEM*>(lParam));
        case LVM_SETITEM: return setItem(reinterpret_cast<const LVITEM*>(lParam)) ? 1 : 0;
        case LVM_GETITEM: return getItem(reinterpret_cast<LVITEM*>(lParam)) ? 1 : 0;
        case LVM_SETITEMTEXT: {
            auto* item = reinterpret_cast<const LVITEM*>(lParam);
            if (!item || !valid(int32_t(wParam))) return 0;
            // This message takes the row from wParam and implies the text, so the caller may leave
            // iItem and mask unset. Both are filled in on a copy, as the caller's struct is const.
            LVITEM copy = *item;
            copy.iItem = int32_t(wParam);
            copy.mask = LVIF_TEXT;
            return setItem(&copy) ? 1 : 0;
        }
        case LVM_GETITEMTEXT: {
            auto* item = reinterpret_cast<LVITEM*>(lParam);
            if (!item || !valid(int32_t(wParam)) || !item->pszText || item->cchTextMax <= 0) return 0;
            // The row comes from wParam and only the column from the struct. A cell that was never
            // set yields an empty text.
            return CopyTextOut(cell(int32_t(wParam), item->iSubItem).text, uintptr_t(item->cchTextMax),
                               reinterpret_cast<intptr_t>(item->pszText));
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK: click(message, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
        // paint() fills the whole client area, so erasing first would only add flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        default: return Default(message, wParam, lParam);
        }
    }

private:
    // Pixel heights of the header and of a row. rowRect(), hitTest() and paint() all build on
    // them, so what is drawn and what is hit stay aligned.
    static constexpr int32_t kHeader = 20;
    static constexpr int32_t kRow = 18;

    bool valid(int32_t row) const { return row >= 0 && size_t(row) < rows_.size(); }
    int32_t top() const { return (style() & LVS_NOCOLUMNHEADER) ? 0 : kHeader; }
    // As wide as all columns together. With a header, row 2 runs from 20 + 2 * 18 = 56 to 74. The
    // row number is not checked here.
    RECT rowRect(int32_t row) const {
        int32_t width = 0;
        for (const Column& c : columns_) width += c.width;
        const int32_t y = top() + row * kRow;
        return RECT{0, y, width, y + kRow};
    }

    // Rows may hold fewer cells than there are columns, and the shared empty cell stands in for
    // the missing ones. The row must be valid. The reference lasts only until the rows or cells
    // change.
    const Cell& cell(int32_t row, int32_t sub) const {
        static const Cell empty{};
        const ListRow& r = rows_[size_t(row)];
        return (sub >= 0 && size_t(sub) < r.cells.size()) ? r.cells[size_t(sub)] : empty;
    }

    intptr_t insertColumn(int32_t at, const LVCOLUMN* col) {
        if (!col) return -1;
        Column c;
        if (col->mask & LVCF_WIDTH) c.width = col->cx;
        if (col->mask & LVCF_FMT) c.fmt = col->fmt;
        if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
        // A negative position means the front and one past the end appends. The position really
        // used is returned.
        const size_t pos = at < 0 ? 0 : std::min(size_t(at), columns_.size());
        columns_.insert(columns_.begin() + ptrdiff_t(pos), c);
        // The rows keep their labels in place whatever column comes first.
        const size_t cellPos = pos == 0 ? 1 : pos;
        for (ListRow& r : rows_)
            if (cellPos < r.cells.size()) r.cells.insert(r.cells.begin() + ptrdiff_t(cellPos), Cell{});
        invalidate(true);
        return intptr_t(pos);
    }

    intptr_t insertRow(const LVITEM* item) {
        // Only whole rows can be inserted; the texts of sub-items follow through setItem().
        if (!item || item->iSubItem != 0) return -1;
        // A negative index appends, and a large one is cut to the end.
        const size_t pos = item->iItem < 0 ? rows_.size() : std::min(size_t(item->iItem), rows_.size());
        ListRow row;
        row.cells.resize(std::max<size_t>(1, columns_.size()));
        if ((item->mask & LVIF_TEXT) && item->pszText) row.cells[0].text = item->pszText;
        // An item inserted without LVIF_IMAGE gets image 0, not the -1 a fresh cell has. A caller
        // that wants no image has to say so.
        row.cells[0].image = (item->mask & LVIF_IMAGE) ? item->iImage : 0;
        if (item->mask & LVIF_PARAM) row.data = item->lParam;
        rows_.insert(rows_.begin() + ptrdiff_t(pos), row);
        // Keeps the mark on its row: with the mark at 3, an insert at 1 or at 3 moves it to 4, and
        // an insert at 4 leaves it.
        if (mark_ >= int32_t(pos)) ++mark_;
        // Goes through setState() once the row is in place and the mark has moved, because it
        // works by index, may set the mark itself and notifies the parent.
        if (item->mask & LVIF_STATE) setState(int32_t(pos), item->state, item->stateMask);
        invalidate(true);
        return intptr_t(pos);
    }

    bool deleteRow(int32_t row) {
        if (!valid(row)) return false;
        rows_.erase(rows_.begin() + row);
        // The mark stays on its row: it moves up with the rows after a
        // deleted one and is gone with its own.
        if (mark_ == row) mark_ = -1;
        else if (mark_ > row) --mark_;
        invalidate(true);
        return true;
    }

    bool setItem(const LVITEM* item) {
        if (!item || !valid(item->iItem) || item->iSubItem < 0) return false;
        ListRow& r = rows_[size_t(item->iItem)];
        // The row grows to reach the sub-item, with empty cells between. It is not held to the
        // number of columns, and cells beyond them are kept but not drawn.
        if (size_t(item->iSubItem) >= r.cells.size()) r.cells.resize(size_t(item->iSubItem) + 1);
        Cell& c = r.cells[size_t(item->iSubItem)];
        if ((item->mask & LVIF_TEXT) && item->pszText) c.text = item->pszText;
        if (item->mask & LVIF_IMAGE) c.image = item->iImage;
        if (item->iSubItem == 0 && (item->mask & LVIF_PARAM)) r.data = item->lParam;
        // Comes after the other fields because it notifies the parent, whose handler could change
        // the rows and leave r and c dangling. Neither is used after it.
        if (item->iSubItem == 0 && (item->mask & LVIF_STATE)) setState(item->iItem, item->state, item->stateMask);
        invalidate();
        return true;
    }

    bool getItem(LVITEM* item) {
        if (!item || !valid(item->iItem)) return false;
        // A missing cell reads as empty text and image -1, not as a failure. State and data come
        // from the row whichever sub-item is asked for.
        const Cell& c = cell(item->iItem, item->iSubItem);
        if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0)
            CopyTextOut(c.text, uintptr_t(item->cchTextMax), reinterpret_cast<intptr_t>(item->pszText));
        if (item->mask & LVIF_IMAGE) item->iImage = c.image;
        if (item->mask & LVIF_PARAM) item->lParam = rows_[size_t(item->iItem)].data;
        // Only the bits named in stateMask are reported, so the caller has to set it beforehand.
        if (item->mask & LVIF_STATE) item->state = rows_[size_t(item->iItem)].state & item->stateMask;
        return true;
    }

    bool setState(int32_t row, uint32_t state, uint32_t mask) {
        if (!valid(row)) return false;
        // With single selection the other rows are deselected first, so the parent hears of the
        // old row losing the selection before the new one gains it.
        if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (style() & LVS_SINGLESEL))
            for (size_t i = 0; i < rows_.size(); ++i)
                if (int32_t(i) != row) change(int32_t(i), 0, LVIS_SELECTED);
        change(row, state, mask);
        // Only selecting moves the mark; deselecting a row leaves it where it was.
        if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED)) mark_ = row;
        return true;
    }

    // Sets the masked bits of one row and tells the parent: a row both selected and focused,
    // changed with state 0 and mask LVIS_SELECTED, stays focused. The caller must pass a valid
    // row.
    void change(int32_t row, uint32_t state, uint32_t mask) {
        ListRow& r = rows_[size_t(row)];
        const uint32_t old = r.state;
        r.state = (r.state & ~mask) | (state & mask);
        // Setting a state the row already has sends nothing, so selecting a selected row again
        // causes no repaint and no LVN_ITEMCHANGED.
        if (r.state == old) return;
        invalidate();
        NMLISTVIEW nm{};
        nm.iItem = row;
        nm.uNewState = r.state;
        nm.uOldState = old;
        nm.uChanged = LVIF_STATE;
        nm.lParam = r.data;
        notify(&nm.hdr, LVN_ITEMCHANGED);
    }

    intptr_t nextItem(int32_t start, uint32_t flags) const {
        // The search begins after `start`, or at row 0 for a negative one, so feeding each result
        // back in visits every match once. With both flags given a row must have both states, and
        // with neither the next row matches.
        for (int32_t i = start < 0 ? 0 : start + 1; size_t(i) < rows_.size(); ++i) {
            const uint32_t s = rows_[size_t(i)].state;
            if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
            if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
            return i;
        }
        return -1;
    }

    intptr_t hitTest(LVHITTESTINFO* info, bool sub) const {
        // Set to a miss first, so the struct is defined on every return path.
        info->iItem = -1;
        info->iSubItem = 0;
        info->flags = LVHT_NOWHERE;
        const POINT p = info->pt;
        // Needed before the division, which rounds toward zero: y = 10 in the header would give
        // -10 / 18 = 0 and hit the first row. A y of 60 gives 40 / 18 = 2.
        if (p.y < top() || p.x < 0) return -1;
        const int32_t row = (p.y - top()) / kRow;
        if (!valid(row)) return -1;
        int32_t x = 0;
        for (size_t c = 0; c < columns_.size(); ++c) {
            if (p.x >= x && p.x < x + columns_[c].width) {
                // Filled in even when the item stays -1, so a click beside the label still reports
                // its column.
                info->iSubItem = int32_t(c);
                // The icon zone is the 2 pixel gap plus 16 for the image, matching where paint()
                // draws it.
                const bool icon = c == 0 && small_ && p.x < x + 2 + 16;
                // Without full-row selection only the first column is the
                // item; a sub-item test names the row under any column.
                if (c == 0 || (ex_ & LVS_EX_FULLROWSELECT) || sub) {
                    info->flags = icon ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
                    info->iItem = row;
                }
                return info->iItem;
            }
            x += columns_[c].width;
        }
        return -1;
    }

    void click(uint32_t message, POINT p) {
        SetFocus(hwnd());
        LVHITTESTINFO info{p, 0, -1, 0};
        hitTest(&info, false);
        if (info.iItem >= 0) {
            // The selection changes before the click notification below, so a handler for NM_CLICK
            // or NM_RCLICK already sees the clicked row selected.
            setState(info.iItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        } else if (message != WM_RBUTTONDOWN) {
            // A click on nothing takes the selection away, not the mark.
            for (size_t i = 0; i < rows_.size(); ++i) change(int32_t(i), 0, LVIS_SELECTED);
        }
        NMITEMACTIVATE nm{};
        // Clicks on no item are reported as well, with -1 here and no data.
        nm.iItem = info.iItem;
        nm.iSubItem = info.iSubItem;
        nm.ptAction = p;
        if (info.iItem >= 0) nm.lParam = rows_[size_t(info.iItem)].data;
        const uint32_t code = message == WM_RBUTTONDOWN ? NM_RCLICK : message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK;
        notify(&nm.hdr, code);
    }

    void paint() {
        PaintScope paint(hwnd(), font());
        HDC dc = paint.dc();
        if (!dc) return;
        const RECT c = client();
        // A background of CLR_NONE, the initial value, is painted in the system window colour.
        FillSolid(dc, c, back_ == CLR_NONE ? GetSysColor(COLOR_WINDOW) : back_);
        SetBkMode(dc, TRANSPARENT);
        if (!(style() & LVS_NOCOLUMNHEADER)) {
            RECT h{0, 0, c.right, kHeader};
            FillSolid(dc, h, GetSysColor(COLOR_BTNFACE));
            int32_t x = 0;
            for (const Column& col : columns_) {
                RECT cell{x, 0, x + col.width, kHeader};
                RECT edge{cell.right - 1, 2, cell.right, kHeader - 2};
                FillSolid(dc, edge, GetSysColor(COLOR_BTNSHADOW));
                RECT t{cell.left + 6, 0, cell.right - 6, kHeader};
                SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
                DrawText(dc, col.text, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align(col.fmt));
                x += col.width;
            }
            RECT line{0, kHeader - 1, c.right, kHeader};
            FillSolid(dc, line, GetSysColor(COLOR_BTNSHADOW));
        }
        // Without the focus the selection is hidden unless LVS_SHOWSELALWAYS is set; then it is
        // drawn in the button colour instead of the highlight.
        const bool showSel = focused() || (style() & LVS_SHOWSELALWAYS);
        for (size_t i = 0; i < rows_.size(); ++i) {
            const RECT row = rowRect(int32_t(i));
            // Rows are laid out downwards, so the first one below the client area ends the loop.
            if (row.top >= c.bottom) break;
            const bool selected = (rows_[i].state & LVIS_SELECTED) && showSel;
            int32_t x = 0;
            for (size_t col = 0; col < columns_.size(); ++col) {
                RECT cellRect{x, row.top, x + columns_[col].width, row.bottom};
                const Cell& cl = cell(int32_t(i), int32_t(col));
                const bool image = small_ && (col == 0 || (ex_ & LVS_EX_SUBITEMIMAGES)) && cl.image >= 0;
                // Once there is a small image list, column 0 keeps the 18 pixel indent for rows
                // without an image too, so labels line up at x = 20. Other columns indent only for
                // a real image.
                const int32_t tx = cellRect.left + 2 + ((image || (col == 0 && small_)) ? 18 : 0);
                if (selected && (col == 0 || (ex_ & LVS_EX_FULLROWSELECT))) {
                    // The first column's highlight starts after its image.
                    RECT fill{col == 0 ? tx - 1 : cellRect.left, row.top, cellRect.right, row.bottom};
                    FillSolid(dc, fill, GetSysColor(focused() ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
                    SetTextColor(dc, GetSysColor(focused() ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
                } else {
                    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                }
                if (image) ImageList_Draw(small_, cl.image, dc, cellRect.left + 2, row.top + 1, ILD_TRANSPARENT);
                // When an image was drawn the text starts behind it. The 4 pixels on the right
                // keep it off the next column and the grid line.
                RECT t{tx, row.top, cellRect.right - 4, row.bottom};
                DrawText(dc, cl.text, &t,
                         DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align(columns_[col].fmt));
                x += columns_[col].width;
            }
        }
        // Drawn after the rows, or the highlight fills would cover the lines.
        if (ex_ & LVS_EX_GRIDLINES) {
            const COLORREF grid = GetSysColor(COLOR_BTNFACE);
            int32_t x = 0;
            for (const Column& col : columns_) {
                x += col.width;
                // The last pixel column of each column. After the loop x is the total width, which
                // the horizontal lines below use as their length.
                RECT v{x - 1, top(), x, c.bottom};
                FillSolid(dc, v, grid);
            }
            // The last pixel line of each row, at y = 37, 55 and so on under a header. The lines
            // continue to the bottom even where there are no rows.
            for (int32_t y = top() + kRow - 1; y < c.bottom; y += kRow) {
                RECT h{0, y, x, y + 1};
                FillSolid(dc, h, grid);
            }
        }
    }

    static uint32_t align(int32_t fmt) {
        // The low two bits of fmt hold the justification, so other format flags are masked off
        // before comparing.
        return (fmt & 3) == LVCFMT_RIGHT ? DT_RIGHT : (fmt & 3) == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
    }

    std::vector<Column> columns_;
    std::vector<ListRow> rows_;
    // Row of the selection mark, or -1. Code that inserts or removes rows has to adjust it, as
    // insertRow() and deleteRow() do.
    int32_t mark_ = -1;
    uint32_t ex_ = 0;
    HIMAGELIST small_ = nullptr;
    HIMAGELIST normal_ = nullptr;
    HIMAGELIST state_ = nullptr;
    COLORREF back_ = CLR_NONE;
};

} // namespace

std::shared_ptr<ClassState> MakeListView() { return std::make_shared<ListViewControl>(); }

} // namespace detail
} // namespace pfui
