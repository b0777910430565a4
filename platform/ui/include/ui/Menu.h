#pragma once
// Menus as the window layer keeps them: lists of items (text, command id,
// flags, a submenu): the system menu of a window, a frame's menu bar, menus
// loaded from module resources and popup menus tracked at a point; and
// accelerator tables that turn keys into commands.
//
// Nobody picks from a tracked popup: the test driver scripts the choice
// (TestDriver::answerPopupMenus), by command id or by item text. A popup
// tracked without a script answers none, as if the user dismissed it, and a
// greyed, disabled or missing item is never chosen.
//
// Texts are UTF-8. A menu is destroyed with DestroyMenu, or with its window
// (the system menu), or with the menu that holds it as a submenu.
#include "ui/Messages.h"
#include "ui/Types.h"

#include "base/Module.h"

#include <cstdint>
#include <string>
#include <vector>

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

// ---- resources ------------------------------------------------------------------
// A menu bar built from a module's menu resource (null module: the program),
// looked up through the module's current resource module; null when missing.
HMENU LoadMenu(pfbase::ModuleHandle module, const char* name);
HMENU LoadMenu(pfbase::ModuleHandle module, uint32_t id);

// ---- a window's menu bar ------------------------------------------------------------
// The window takes the menu and destroys it with itself; SetMenu answers
// false for a child window. The bar is not drawn; DrawMenuBar counts.
bool SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
bool DrawMenuBar(HWND hwnd);
int MenuBarDrawCount(HWND hwnd);

// ---- popup menus --------------------------------------------------------------------
enum : uint32_t {
    TPM_LEFTALIGN = 0x0000,
    TPM_LEFTBUTTON = 0x0000,
    TPM_RIGHTBUTTON = 0x0002,
    TPM_CENTERALIGN = 0x0004,
    TPM_RIGHTALIGN = 0x0008,
    TPM_TOPALIGN = 0x0000,
    TPM_VCENTERALIGN = 0x0010,
    TPM_BOTTOMALIGN = 0x0020,
    TPM_NONOTIFY = 0x0080,
    TPM_RETURNCMD = 0x0100,
};
// Sends WM_INITMENUPOPUP (menu, 0) to `owner` first (not with TPM_NONOTIFY),
// then takes the next scripted answer. With TPM_RETURNCMD it answers the
// chosen command (0 for none); otherwise it posts WM_COMMAND (id, 0) to the
// owner and answers non-zero when something was chosen. false (0) for a
// menu or owner that does not exist.
int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner);

// A scripted choice: the item with this command id, or else (id 0) the item
// whose text, without '&' and without what follows a tab, is `text`.
struct PopupAnswer {
    uint32_t id = 0;
    std::string text;
};
// A popup that was tracked: where, for whom, its items' texts ("-" for a
// separator, "[grey]" before a greyed one) and the command it answered.
struct PopupRecord {
    POINT pt;
    HWND owner;
    std::vector<std::string> items;
    uint32_t chosen;
};

// ---- accelerators -------------------------------------------------------------------
enum : uint8_t { FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };
struct ACCEL {
    uint8_t fVirt;
    uint16_t key;
    uint16_t cmd;
};
HACCEL LoadAccelerators(pfbase::ModuleHandle module, const char* name);
HACCEL LoadAccelerators(pfbase::ModuleHandle module, uint32_t id);
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
bool DestroyAcceleratorTable(HACCEL table);
// The table's entries (all of them when `entries` is null); the count.
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count);
// A WM_KEYDOWN / WM_SYSKEYDOWN (virtual keys) or WM_CHAR (characters) that
// matches an entry, with Shift, Ctrl and Alt as the entry wants them, is
// sent to `hwnd` as WM_COMMAND (MAKEWPARAM(cmd, 1), 0); true then.
bool TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);

} // namespace pfui
