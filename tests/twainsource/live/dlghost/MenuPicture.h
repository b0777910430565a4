/*
 * Goes over the menu twice by position: the first pass adds up the row heights to size a temporary
 * window, the second draws each row at a running y. Both passes must use the same heights, or rows
 * fall outside the picture. The menu is only read and stays the caller's to destroy, while the
 * window, brush and pens live for this one call.
 */
#pragma once
// A picture of a popup menu as it would open: the window layer keeps menus
// as lists and draws none, so the test draws the items (texts with their
// mnemonics, check marks, greyed items, separators) into a window of its
// own and writes that window's picture.
#include "ui/Gdi.h"
#include "ui/Menu.h"
#include "ui/Raster.h"
#include "ui/System.h"
#include "ui/Window.h"

#include <algorithm>
#include <string>

namespace hosttest {

// Returns false when the menu has no items, when the window cannot be made or when the picture
// cannot be written.
inline bool SaveMenuPicture(pfui::HMENU menu, const std::string& path) {
    using namespace pfui;
    const int count = GetMenuItemCount(menu);
    if (count <= 0) return false;
    const int32_t itemHeight = 20, separatorHeight = 8, width = 220;
    // Two pixels above the first row and two below the last. Three items and one separator give 4
    // + 3 * 20 + 8 = 72.
    int32_t height = 4;
    for (int i = 0; i < count; ++i)
        height += (GetMenuState(menu, uint32_t(i), MF_BYPOSITION) & MF_SEPARATOR) ? separatorHeight : itemHeight;
    Window window;
    const RECT frame{20, 20, 20 + width, 20 + height};
    if (!window.CreateEx(0, "STATIC", "", WS_POPUP | WS_VISIBLE | WS_BORDER, frame, nullptr, 0)) return false;
    // Lets the window paint itself before the items are drawn over it.
    UpdateWindow(window.handle());
    HDC dc = GetDC(window.handle());
    RECT client{};
    GetClientRect(window.handle(), &client);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_MENU));
    FillRect(dc, &client, face);
    DeleteObject(face);
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN mark = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_MENUTEXT));
    HPEN oldPen = SelectObject(dc, shadow);
    SetBkMode(dc, TRANSPARENT);
    int32_t y = 2;
    for (int i = 0; i < count; ++i) {
        const int32_t state = GetMenuState(menu, uint32_t(i), MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            // A check mark further up may have left the thicker pen selected.
            SelectObject(dc, shadow);
            MoveToEx(dc, 4, y + separatorHeight / 2, nullptr);
            LineTo(dc, client.right - 4, y + separatorHeight / 2);
            y += separatorHeight;
            continue;
        }
        std::string text;
        GetMenuString(menu, uint32_t(i), &text, MF_BYPOSITION);
        const bool grey = (state & (MF_GRAYED | MF_DISABLED)) != 0;
        SetTextColor(dc, GetSysColor(grey ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
        // Text starts at 24, clear of the check mark, which reaches from 7 to 16.
        RECT r{24, y, client.right - 4, y + itemHeight};
        DrawText(dc, text, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (state & MF_CHECKED) {
            SelectObject(dc, mark);
            MoveToEx(dc, 7, y + 10, nullptr);
            LineTo(dc, 10, y + 14);
            LineTo(dc, 16, y + 6);
        }
        y += itemHeight;
    }
    // A pen must not be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    DeleteObject(mark);
    ReleaseDC(window.handle(), dc);
    // Kept in a variable so that the window is destroyed whether or not writing succeeded.
    const bool written = SaveWindowPicture(window.handle(), path);
    DestroyWindow(window.handle());
    return written;
}

} // namespace hosttest
