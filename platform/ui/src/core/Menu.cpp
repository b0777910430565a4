// Menu objects and the system menu of a window.
#include "core/State.h"

#include <mutex>
#include <unordered_map>

namespace pfui {

using namespace detail;

namespace {

struct MenuItemData {
    uint32_t flags;
    uintptr_t id;
    HMENU submenu;
    std::string text;
};

struct MenuData {
    bool popup = false;
    std::vector<MenuItemData> items;
};

struct Menus {
    std::mutex m;   // guards both fields
    std::unordered_map<HMENU, MenuData> menus;
    uintptr_t next = 0x30000;
};

Menus& M() {
    static Menus* menus = new Menus;   // outlives static destructors
    return *menus;
}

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
    if (flags & MF_BYPOSITION) {
        if (item >= items.size()) return nullptr;
        if (owner) *owner = menu;
        if (index) *index = item;
        return &items[item];
    }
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

MenuItemData MakeItem(uint32_t flags, uintptr_t idOrSubmenu, const std::string& text) {
    MenuItemData item{flags & ~MF_BYPOSITION, 0, nullptr, (flags & MF_SEPARATOR) ? "" : text};
    if (flags & MF_POPUP) item.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
    else item.id = idOrSubmenu;
    return item;
}

void DestroyTree(Menus& m, HMENU menu) {
    auto it = m.menus.find(menu);
    if (it == m.menus.end()) return;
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
    if (!m.menus.count(menu)) return false;
    DestroyTree(m, menu);
    return true;
}

bool IsMenu(HMENU menu) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    return m.menus.count(menu) != 0;
}

bool InsertMenu(HMENU menu, uint32_t position, uint32_t flags, uintptr_t idOrSubmenu, const std::string& text) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    auto it = m.menus.find(menu);
    if (it == m.menus.end()) return false;
    if ((flags & MF_POPUP) && !m.menus.count(reinterpret_cast<HMENU>(idOrSubmenu))) return false;
    auto& items = it->second.items;
    size_t at = items.size();
    if (flags & MF_BYPOSITION) {
        at = std::min<size_t>(position, items.size());
    } else if (position != 0xFFFFFFFF) {
        HMENU owner = nullptr;
        size_t index = 0;
        if (Locate(m, menu, position, 0, &owner, &index) && owner == menu) at = index;
    }
    items.insert(items.begin() + ptrdiff_t(at), MakeItem(flags, idOrSubmenu, text));
    return true;
}

bool AppendMenu(HMENU menu, uint32_t flags, uintptr_t idOrSubmenu, const std::string& text) {
    return InsertMenu(menu, 0xFFFFFFFF, flags | MF_BYPOSITION, idOrSubmenu, text);
}

namespace {

bool Remove(HMENU menu, uint32_t position, uint32_t flags, bool destroySubmenu) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    HMENU owner = nullptr;
    size_t index = 0;
    MenuItemData* item = Locate(m, menu, position, flags, &owner, &index);
    if (!item) return false;
    HMENU sub = item->submenu;
    auto& items = m.menus[owner].items;
    items.erase(items.begin() + ptrdiff_t(index));
    if (destroySubmenu && sub) DestroyTree(m, sub);
    return true;
}

} // namespace

bool RemoveMenu(HMENU menu, uint32_t position, uint32_t flags) { return Remove(menu, position, flags, false); }
bool DeleteMenu(HMENU menu, uint32_t position, uint32_t flags) { return Remove(menu, position, flags, true); }

int EnableMenuItem(HMENU menu, uint32_t item, uint32_t flags) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    MenuItemData* it = Locate(m, menu, item, flags, nullptr, nullptr);
    if (!it) return -1;
    int old = int(it->flags & (MF_GRAYED | MF_DISABLED));
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return old;
}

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
    return it == m.menus.end() ? -1 : int(it->second.items.size());
}

int32_t GetMenuItemID(HMENU menu, int position) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    auto it = m.menus.find(menu);
    if (it == m.menus.end() || position < 0 || size_t(position) >= it->second.items.size()) return -1;
    const MenuItemData& item = it->second.items[size_t(position)];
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
    if (!it || !text) return false;
    *text = it->text;
    return true;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menus& m = M();
    std::lock_guard<std::mutex> lock(m.m);
    auto it = m.menus.find(menu);
    if (it == m.menus.end() || position < 0 || size_t(position) >= it->second.items.size()) return nullptr;
    return it->second.items[size_t(position)].submenu;
}

HMENU GetSystemMenu(HWND hwnd, bool revert) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return nullptr;
    HMENU old;
    {
        Lock lock(G().m);
        old = rec->systemMenu;
        if (old && !revert) return old;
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
    if (!FindLocked(hwnd)) {
        lock.unlock();
        DestroyMenu(menu);
        return nullptr;
    }
    rec->systemMenu = menu;
    return menu;
}

} // namespace pfui
