#pragma once
// The live window's capability tree as its tests read it: the item whose
// data (a capability id or a group's) is given, at any depth, open or not.
#include "ui/Lists.h"
#include "ui/Window.h"

#include <cstdint>

namespace treeitems {

inline pfui::HTREEITEM Next(pfui::HWND tree, pfui::HTREEITEM item, uintptr_t how) {
    return reinterpret_cast<pfui::HTREEITEM>(
        pfui::SendMessage(tree, pfui::TVM_GETNEXTITEM, how, reinterpret_cast<intptr_t>(item)));
}

// `item` and the items after it, each followed by its children.
inline pfui::HTREEITEM FindFrom(pfui::HWND tree, pfui::HTREEITEM item, intptr_t data) {
    for (; item; item = Next(tree, item, pfui::TVGN_NEXT)) {
        pfui::TVITEM tv{};
        tv.mask = pfui::TVIF_HANDLE | pfui::TVIF_PARAM;
        tv.hItem = item;
        pfui::SendMessage(tree, pfui::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&tv));
        if (tv.lParam == data) return item;
        if (pfui::HTREEITEM found = FindFrom(tree, Next(tree, item, pfui::TVGN_CHILD), data)) return found;
    }
    return nullptr;
}

// Null when the tree has no such item.
inline pfui::HTREEITEM Find(pfui::HWND tree, intptr_t data) {
    return tree ? FindFrom(tree, Next(tree, nullptr, pfui::TVGN_ROOT), data) : nullptr;
}

} // namespace treeitems
