// Menu objects and the system menu of a window.
#include "core/State.h"
#include "core/Desktop.h"

#include "resources/Resources.h"

#include <mutex>
#include <unordered_map>

namespace pfui {

using namespace detail;

namespace {

// One entry of a menu. A popup entry keeps its child menu in submenu and leaves id at 0; any other
// entry keeps its command in id and leaves submenu null. MakeItem sets up that split, and
// DestroyTree and GetSubMenu rely on it.
struct MenuItemData {
    uint32_t flags;
    uintptr_t id;
    HMENU submenu;
    std::string text;
};

// The index of an entry in items is its position, so an insertion or removal shifts the position
// of every entry behind it.
struct MenuData {
    bool popup = false;
    std::vector<MenuItemData> items;
};

// A handle is a key into the map and not a pointer, so a handle whose menu is gone is just not
// found. Parents also name their submenus by handle: destroying a submenu on its own leaves the
// parent's entry in place, and lookups through that entry then find nothing.
struct Menus {
    std::mutex m;   // guards both fields
    std::unordered_map<HMENU, MenuData> menus;
    // Handles step by 0x10 (0x30000, 0x30010, 0x30020) and are not handed out again after a
    // destroy, so an old handle does not come to name a newer menu.
    uintptr_t next = 0x30000;
};

Menus& M() {
    static Menus* menus = new Menus;   // outlives static destructors
    return *menus;
}

// Takes the registry lock itself. std::mutex is not recursive, so neither this nor the public
// functions below may be called with that lock held.
HMENU NewMenu(bool popup) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    HMENU h = reinterpret_cast<HMENU>(m.next);
    m.next += 0x10;
    m.menus[h].popup = popup;
    return h;
}

// The item of `menu` at a position or with a command id (searched in
// submenus too); the menu that holds it in *owner. Lock held.
MenuItemData* Locate(Menus& m, HMENU menu, uint32_t item, uint32_t flags, HMENU* owner, size_t* index) {
    auto it = m.menus.find(menu);
    if (it == m.menus.end()) return nullptr;
    auto& items = it->second.items;
    // A position counts in this menu alone and does not reach into submenus. With two items,
    // positions 0 and 1 exist and 2 yields null.
    if (flags & MF_BYPOSITION) {
        if (item >= items.size()) return nullptr;
        if (owner) *owner = menu;
        if (index) *index = item;
        // The pointer leads into the vector, so it holds only under the lock and until an entry is
        // inserted or erased.
        return &items[item];
    }
    // The walk goes into a popup entry before it looks at the entries behind it. If command 5
    // stands both inside the first submenu and after it, the one in the submenu is found.
    for (size_t i = 0; i < items.size(); ++i) {
        if (!(items[i].flags & MF_POPUP) && items[i].id == item) {
            if (owner) *owner = menu;
            if (index) *index = i;
            return &items[i];
        }
        if (items[i].flags & MF_POPUP)
            if (MenuItemData* found = Locate(m, items[i].submenu, item, flags, owner, index)) return found;
    }
    return nullptr;
}

// MF_BYPOSITION tells how a call addresses an item and is no property of the item, so it is
// stripped here and does not show up in GetMenuState.
MenuItemData MakeItem(uint32_t flags, uintptr_t idOrSubmenu, const std::string& text) {
    MenuItemData item{flags & ~MF_BYPOSITION, 0, nullptr, (flags & MF_SEPARATOR) ? "" : text};
    // The one argument carries a menu handle or a command id, and MF_POPUP decides which.
    if (flags & MF_POPUP) item.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
    else item.id = idOrSubmenu;
    return item;
}

// Removes a menu and everything below it; the lock must be held. An unknown handle is passed over,
// which covers submenus that were destroyed earlier on their own.
void DestroyTree(Menus& m, HMENU menu) {
    auto it = m.menus.find(menu);
    if (it == m.menus.end()) return;
    // The handles are copied out first because erasing the menu frees its items. Erasing before
    // descending also ends the recursion should a submenu lead back to a menu already removed.
    std::vector<HMENU> subs;
    for (auto& item : it->second.items)
        if (item.submenu) subs.push_back(item.submenu);
    m.menus.erase(it);
    for (HMENU s : subs) DestroyTree(m, s);
}

} // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

bool DestroyMenu(HMENU menu) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    // DestroyTree ignores an unknown handle silently, so the failure has to be detected here.
    if (!m.menus.count(menu)) return false;
    DestroyTree(m, menu);
    return true;
}

// The answer holds only for the moment of the call, since another thread may destroy the menu once
// the lock is released. Code that goes on to use the menu looks it up again.
bool IsMenu(HMENU menu) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    return m.menus.count(menu) != 0;
}

// With MF_BYPOSITION, position is an index; without it, position is the command id of the entry to
// insert before. If no such entry is in this menu, the new one goes to the end.
bool InsertMenu(HMENU menu, uint32_t position, uint32_t flags, uintptr_t idOrSubmenu, const std::string& text) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    auto it = m.menus.find(menu);
    if (it == m.menus.end()) return false;
    // Checked before anything changes, so a refused call leaves the menu as it was. A submenu must
    // therefore exist before it is attached.
    if ((flags & MF_POPUP) && !m.menus.count(reinterpret_cast<HMENU>(idOrSubmenu))) return false;
    auto& items = it->second.items;
    size_t at = items.size();
    if (flags & MF_BYPOSITION) {
        // A position past the end means the end: 9 in a menu of three items becomes 3.
        at = std::min<size_t>(position, items.size());
    } else if (position != 0xFFFFFFFF) {
        HMENU owner = nullptr;
        size_t index = 0;
        // Locate also searches submenus, but an index found there means nothing in this menu's
        // list. Such a match has another owner and is ignored.
        if (Locate(m, menu, position, 0, &owner, &index) && owner == menu) at = index;
    }
    items.insert(items.begin() + ptrdiff_t(at), MakeItem(flags, idOrSubmenu, text));
    return true;
}

// The largest position is cut down to the item count by InsertMenu, which makes this an append.
bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idOrSubmenu, const std::string& text) {
    return InsertMenu(menu, 0xFFFFFFFF, flags | MF_BYPOSITION, idOrSubmenu, text);
}

namespace {

// Shared by RemoveMenu and DeleteMenu. When addressed by command, the entry may sit in a submenu,
// so it is erased from the owner Locate reports and not necessarily from `menu`.
bool Remove(HMENU menu, uint32_t position, uint32_t flags, bool destroySubmenu) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    HMENU owner = nullptr;
    size_t index = 0;
    MenuItemData* item = Locate(m, menu, position, flags, &owner, &index);
    if (!item) return false;
    // Read before the erase, after which item no longer points at this entry.
    HMENU sub = item->submenu;
    auto& items = m.menus[owner].items;
    items.erase(items.begin() + ptrdiff_t(index));
    if (destroySubmenu && sub) DestroyTree(m, sub);
    return true;
}

} // namespace

// A removed submenu stays registered and can be attached elsewhere, so the caller has to destroy
// it. DeleteMenu destroys it together with its own submenus.
bool RemoveMenu(HMENU menu, uint32_t position, uint32_t flags) { return Remove(menu, position, flags, false); }
bool DeleteMenu(HMENU menu, uint32_t position, uint32_t flags) { return Remove(menu, position, flags, true); }

// flags does two jobs: MF_BYPOSITION selects the lookup, and the grey and disabled bits are the
// new state. The result is the previous state of those two bits, or -1 if there is no such item.
int EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    MenuItemData* it = Locate(m, menu, item, flags, nullptr, nullptr);
    if (!it) return -1;
    int old = int(it->flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together. Passing neither enables the item, and passing only
    // MF_DISABLED also clears an earlier MF_GRAYED.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

// Works as EnableMenuItem does, for the check mark: flags without MF_CHECKED removes it.
int CheckMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    MenuItemData* it = Locate(m, menu, item, flags, nullptr, nullptr);
    if (!it) return -1;
    int old = int(it->flags & MF_CHECKED);
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

int GetMenuItemCount(HMENU menu) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    auto it = m.menus.find(menu);
    // -1 tells an unknown menu from an empty one, which gives 0.
    return it == m.menus.end() ? -1 : int(it->second.items.size());
}

int32_t GetMenuItemID(HMENU menu, int position) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    auto it = m.menus.find(menu);
    if (it == m.menus.end() || position < 0 || size_t(position) >= it->second.items.size()) return -1;
    const MenuItemData& item = it->second.items[size_t(position)];
    // A popup entry has no command, so it answers -1 just as a bad position does.
    return (item.flags & MF_POPUP) ? -1 : int32_t(item.id);
}

int32_t GetMenuState(HMENU menu, uint32_t item, uint32_t flags) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    MenuItemData* it = Locate(m, menu, item, flags, nullptr, nullptr);
    return it ? int32_t(it->flags) : -1;
}

bool GetMenuString(HMENU menu, uint32_t item, std::string* text, uint32_t flags) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    MenuItemData* it = Locate(m, menu, item, flags, nullptr, nullptr);
    // A null text makes the call fail even when the item exists. The text handed out is the stored
    // one, with its & markers and the part after the tab.
    if (!it || !text) return false;
    *text = it->text;
    return true;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    auto it = m.menus.find(menu);
    if (it == m.menus.end() || position < 0 || size_t(position) >= it->second.items.size()) return nullptr;
    // Null for an ordinary entry too, since only popup entries have submenu set.
    return it->second.items[size_t(position)].submenu;
}

// The system menu is built on the first request and kept in the window record. With revert it is
// only dropped, and the result is null.
HMENU GetSystemMenu(HWND hwnd, bool revert) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return nullptr;
    HMENU old;
    {
        Lock lock(G().m);
        old = rec->systemMenu;
        if (old && !revert) return old;
        // The field is emptied under the window lock before the menu is destroyed, so no other
        // caller can fetch the handle from the record in between. The destroy comes after the
        // block, so the window lock is not held while the menu lock is taken.
        rec->systemMenu = nullptr;
    }
    if (old) DestroyMenu(old);
    if (revert) return nullptr;   // the next request makes the standard menu again
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(menu, MF_SEPARATOR, 0, "");
    AppendMenu(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    Lock lock(G().m);
    // The window may have gone while the menu was being built without the lock. rec keeps the
    // record alive but not the window, so the menu would have no owner and is destroyed.
    if (!FindLocked(hwnd)) {
        lock.unlock();
        DestroyMenu(menu);
        return nullptr;
    }
    rec->systemMenu = menu;
    return menu;
}


// ---- resources --------------------------------------------------------------------

namespace {

// Adds resource items to a menu, recursing for submenus. On failure the menu stays partly filled,
// and the caller destroys it.
bool Fill(HMENU menu, const std::vector<pfres::MenuItem>& items) {
    for (const pfres::MenuItem& item : items) {
        // Only bits that mean the same in a menu pass through. The resource's popup mark is tested
        // separately and becomes MF_POPUP.
        const uint32_t flags = item.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MFT_RADIOCHECK);
        if (item.flags & pfres::kMenuPopup) {
            HMENU sub = CreatePopupMenu();
            if (!Fill(sub, item.items) || !AppendMenu(menu, flags | MF_POPUP, reinterpret_cast<uintptr_t>(sub), item.text)) {
                // Nothing refers to sub until AppendMenu succeeds, so it has to be freed here.
                // Once attached, it goes with its parent.
                DestroyMenu(sub);
                return false;
            }
        } else if (!AppendMenu(menu, flags, item.id, item.text)) {
            return false;
        }
    }
    return true;
}

HMENU LoadMenuResource(pfbase::ModuleHandle module, const pfres::ResourceName& name) {
    const pfres::MenuResource* res = pfres::FindOwnerMenu(module, name);
    if (!res) return nullptr;
    HMENU menu = CreateMenu();
    if (!Fill(menu, res->items)) {
        // Also takes the submenus that were attached before the failure.
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

} // namespace

HMENU LoadMenu(pfbase::ModuleHandle module, const char* name) {
    if (!name) return nullptr;
    // A small integer may be passed in place of the string pointer. It has to be recognised before
    // the pointer is read as text: the value 128 becomes resource id 128.
    if (IS_INTRESOURCE(name)) return LoadMenuResource(module, pfres::ResourceName(uint32_t(reinterpret_cast<uintptr_t>(name))));
    return LoadMenuResource(module, pfres::ResourceName(name));
}

HMENU LoadMenu(pfbase::ModuleHandle module, uint32_t id) { return LoadMenuResource(module, pfres::ResourceName(id)); }

// ---- the menu bar -------------------------------------------------------------------

bool SetMenu(HWND hwnd, HMENU menu) {
    // Null is accepted and takes the bar away. The check runs before the window lock is taken, so
    // the two locks do not nest here.
    if (menu && !IsMenu(menu)) return false;
    HMENU old;
    {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(hwnd);
        // A child window has no menu bar.
        if (!rec || (rec->style & WS_CHILD)) return false;
        old = rec->menuBar;
        rec->menuBar = menu;
    }
    // The caller owns a menu it replaces, as it does on the platform.
    (void)old;
    return true;
}

HMENU GetMenu(HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    return rec ? rec->menuBar : nullptr;
}

bool DrawMenuBar(HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec || !rec->menuBar) return false;
    // The request is only counted here; MenuBarDrawCount reports the number.
    ++rec->menuBarDraws;
    return true;
}

int MenuBarDrawCount(HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    return rec ? rec->menuBarDraws : 0;
}

// ---- popup menus --------------------------------------------------------------------

namespace {

// "&Open\tCtrl+O" -> "Open".
std::string PlainText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
        if (text[i] == '&') {
            // A doubled & stands for one literal character and both are consumed: "R&&D" gives
            // "R&D". A single & only marks the access key and is dropped.
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The item the answer names, searched depth first; lock held.
const MenuItemData* Choose(Menus& m, HMENU menu, const PopupAnswer& answer) {
    auto it = m.menus.find(menu);
    if (it == m.menus.end()) return nullptr;
    for (const MenuItemData& item : it->second.items) {
        if (item.flags & MF_SEPARATOR) continue;
        if (item.flags & MF_POPUP) {
            // A greyed submenu cannot be opened, so nothing inside it can be chosen. A popup entry
            // itself is not a choice either, only the entries below it.
            if (item.flags & (MF_GRAYED | MF_DISABLED)) continue;
            if (const MenuItemData* found = Choose(m, item.submenu, answer)) return found;
            continue;
        }
        // A nonzero id decides alone. Otherwise the plain texts are compared, so the answer "Open"
        // finds "&Open\tCtrl+O". A greyed match is returned as well and left to the caller to
        // judge.
        const bool match = answer.id ? item.id == answer.id : PlainText(item.text) == answer.text;
        if (match) return &item;
    }
    return nullptr;
}

} // namespace

// Runs one popup from opening to command: the owner is told, a queued answer or the desktop picks,
// the popup is recorded, and the command is returned or posted. If nothing picks, chosen stays 0.
int32_t TrackPopupMenu(HMENU menu, uint32_t flags, int32_t x, int32_t y, HWND owner) {
    if (!IsMenu(menu) || !IsWindow(owner)) return 0;
    // Sent with no lock held, because the handler may fill, change or destroy the menu through
    // functions that take the lock. That is why the menu is looked up again below.
    if (!(flags & TPM_NONOTIFY)) SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<uintptr_t>(menu), 0);
    PopupRecord record{POINT{x, y}, owner, {}, 0};
    std::vector<PopupItem> onScreen;
    bool scripted = false;
    PopupAnswer answer;
    {
        Global& g = G();
        Lock lock(g.m);
        // Each call uses up one queued answer, oldest first.
        if (!g.popupAnswers.empty()) {
            answer = g.popupAnswers.front();
            g.popupAnswers.pop_front();
            scripted = true;
        }
    }
    {
        Menus& m = M();
        std::lock_guard<std::mutex> lock(m.m);
        auto it = m.menus.find(menu);
        if (it == m.menus.end()) return 0;   // destroyed by WM_INITMENUPOPUP
        for (const MenuItemData& item : it->second.items)
            record.items.push_back((item.flags & MF_SEPARATOR) ? "-"
                                   : (item.flags & (MF_GRAYED | MF_DISABLED)) ? "[grey]" + item.text
                                                                               : item.text);
        const MenuItemData* chosen = scripted ? Choose(m, menu, answer) : nullptr;
        // A greyed item cannot be clicked; the menu closes with no command.
        if (chosen && !(chosen->flags & (MF_GRAYED | MF_DISABLED))) record.chosen = uint32_t(chosen->id);
        // The items are copied so that the wait for a pick happens after the menu lock is
        // released; otherwise every menu call on other threads would block meanwhile.
        if (!scripted && DesktopActive()) {
            // A person at the screen picks.
            for (const MenuItemData& item : it->second.items) {
                PopupItem p;
                p.text = item.text;
                p.id = uint32_t(item.id);
                p.separator = (item.flags & MF_SEPARATOR) != 0;
                p.enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
                p.checked = (item.flags & MF_CHECKED) != 0;
                p.submenu = (item.flags & MF_POPUP) != 0;
                onScreen.push_back(p);
            }
        }
    }
    if (!onScreen.empty()) record.chosen = TrackPopupOnDesktop(onScreen, flags, POINT{x, y}, owner);
    {
        Global& g = G();
        Lock lock(g.m);
        g.popups.push_back(record);
    }
    // The caller gets the command itself and nothing is posted; 0 means nothing was chosen.
    if (flags & TPM_RETURNCMD) return int32_t(record.chosen);
    if (!record.chosen) return 0;
    // Posted, so the command is handled from the owner's queue and not inside this call. The high
    // word 0 marks a menu command, where TranslateAccelerator sends 1.
    PostMessage(owner, WM_COMMAND, MAKEWPARAM(int(record.chosen), 0), 0);
    return 1;
}

// ---- accelerators -------------------------------------------------------------------

namespace {

// Works like the menu registry, with a lock and a handle range of its own.
struct Accels {
    std::mutex m;
    std::unordered_map<HACCEL, std::vector<ACCEL>> tables;
    uintptr_t next = 0x40000;
};

Accels& A() {
    static Accels* accels = new Accels;   // outlives static destructors
    return *accels;
}

HACCEL LoadAccelResource(pfbase::ModuleHandle module, const pfres::ResourceName& name) {
    // The module that ResourceModule names is asked first; the given module is the fallback.
    const pfres::AcceleratorTable* table = pfres::FindAccelerators(pfres::ResourceModule(module), name);
    if (!table) table = pfres::FindAccelerators(module, name);
    if (!table) return nullptr;
    std::vector<ACCEL> entries;
    // The order is kept because TranslateAccelerator takes the first entry that matches.
    for (const pfres::Accelerator& a : table->entries) entries.push_back(ACCEL{a.flags, a.key, a.command});
    return CreateAcceleratorTable(entries.data(), int(entries.size()));
}

} // namespace

HACCEL LoadAccelerators(pfbase::ModuleHandle module, const char* name) {
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name))
        return LoadAccelResource(module, pfres::ResourceName(uint32_t(reinterpret_cast<uintptr_t>(name))));
    return LoadAccelResource(module, pfres::ResourceName(name));
}

HACCEL LoadAccelerators(pfbase::ModuleHandle module, uint32_t id) {
    return LoadAccelResource(module, pfres::ResourceName(id));
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    // A count of 0 is valid even with null entries and makes an empty table.
    if (count < 0 || (count > 0 && !entries)) return nullptr;
    Accels& a = A();
    std::lock_guard<std::mutex> lock(a.m);
    HACCEL h = reinterpret_cast<HACCEL>(a.next);
    a.next += 0x10;
    // The entries are copied, so the caller's array may go after the call.
    a.tables[h].assign(entries, entries + count);
    return h;
}

bool DestroyAcceleratorTable(HACCEL table) {
    Accels& a = A();
    std::lock_guard<std::mutex> lock(a.m);
    return a.tables.erase(table) != 0;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count) {
    Accels& a = A();
    std::lock_guard<std::mutex> lock(a.m);
    auto it = a.tables.find(table);
    if (it == a.tables.end()) return 0;
    // Without a buffer the call reports the table's size, so a caller can ask first and allocate
    // then.
    if (!entries) return int(it->second.size());
    // At most count entries are written: room for 10 and a table of 3 copies 3.
    const int n = std::min(count, int(it->second.size()));
    for (int i = 0; i < n; ++i) entries[i] = it->second[size_t(i)];
    return n;
}

bool TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
    if (!msg || !IsWindow(hwnd)) return false;
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR;
    if (!key && !character) return false;
    // GetKeyState is negative while a key is down. The result uses the same bits as fVirt, so the
    // two can be compared directly.
    const uint8_t held = uint8_t((GetKeyState(VK_SHIFT) < 0 ? FSHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? FCONTROL : 0) |
                                 (GetKeyState(VK_MENU) < 0 ? FALT : 0));
    uint16_t command = 0;
    bool found = false;
    {
        Accels& a = A();
        std::lock_guard<std::mutex> lock(a.m);
        auto it = a.tables.find(table);
        if (it == a.tables.end()) return false;
        for (const ACCEL& e : it->second) {
            if ((e.fVirt & FVIRTKEY) != 0) {
                if (!key || e.key != (msg->wParam & 0xFFFF)) continue;
                // The modifiers must match exactly: an entry for Ctrl+S does not fire while Shift
                // is held too.
                if ((e.fVirt & (FSHIFT | FCONTROL | FALT)) != held) continue;
            } else {
                // A character entry: the character itself, Alt as it asks.
                if (!character || e.key != msg->wParam) continue;
                if (((e.fVirt & FALT) != 0) != ((held & FALT) != 0)) continue;
            }
            command = e.cmd;
            found = true;
            break;
        }
    }
    if (!found) return false;
    // The command was copied out, so the handler runs without the table lock and may load or
    // destroy tables. The result is true whatever the handler answers, which tells the caller the
    // key is used up.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(command, 1), 0);
    return true;
}

} // namespace pfui
