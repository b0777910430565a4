#pragma once
// Menus as the window layer keeps them: lists of items (text, command id,
// flags, a submenu). This layer uses them for the system menu of a window;
// popup menus and menu resources build on the same objects.
//
// Texts are UTF-8. A menu is destroyed with DestroyMenu, or with its window
// (the system menu), or with the menu that holds it as a submenu.
#include "ui/Types.h"

#include <cstdint>
#include <string>

namespace pfui {

enum : uint32_t {
    MF_STRING = 0x0000,
    MF_ENABLED = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
    MF_DEFAULT = 0x1000,
    MFT_RADIOCHECK = 0x0200,
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
bool DestroyMenu(HMENU menu);
bool IsMenu(HMENU menu);
// `idOrSubmenu`: the command id, or the submenu's handle with MF_POPUP.
bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idOrSubmenu, const std::string& text);
bool InsertMenu(HMENU menu, uint32_t position, uint32_t flags, uintptr_t idOrSubmenu, const std::string& text);
// RemoveMenu keeps a submenu alive (the caller owns it again); DeleteMenu
// destroys it.
bool RemoveMenu(HMENU menu, uint32_t position, uint32_t flags);
bool DeleteMenu(HMENU menu, uint32_t position, uint32_t flags);
// Both answer the previous state (MF_GRAYED | MF_DISABLED, or MF_CHECKED),
// -1 when the item does not exist.
int EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags);
int CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags);
int GetMenuItemCount(HMENU menu);
// The command id at a position; -1 for a submenu or a missing item.
int32_t GetMenuItemID(HMENU menu, int position);
// The item's flags (MF_*), -1 when missing.
int32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags);
bool GetMenuString(HMENU menu, uint32_t item, std::string* text, uint32_t flags);
HMENU GetSubMenu(HMENU menu, int position);

} // namespace pfui
