#pragma once
// Where a source's answer to MSG_GETCURRENT keeps the current item: in a
// one-value container its item, in an enumeration (a source may answer the
// current value as its whole list) the item at its current index. Checked
// against the container's size, which the source chose.
#include "twain/Constants.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace twainapp {

// The bytes one item of the type takes in a container.
inline std::size_t ItemBytes(TW_UINT16 type) {
    switch (type) {
    case TWTY_STR255: return 256;
    case TWTY_FIX32:
    case TWTY_INT32:
    case TWTY_UINT32: return 4;
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    default: return 2;
    }
}

// The current item of the locked container `block` of `size` bytes and its
// type, or null when the container holds none.
inline const uint8_t* CurrentItem(const uint8_t* block, std::size_t size, TW_UINT16 conType, TW_UINT16* type) {
    if (!block || size < 2) return nullptr;
    std::memcpy(type, block, 2);
    const std::size_t itemBytes = ItemBytes(*type);
    if (conType == TWON_ONEVALUE) {
        return size >= offsetof(TW_ONEVALUE, Item) + itemBytes ? block + offsetof(TW_ONEVALUE, Item) : nullptr;
    }
    if (conType != TWON_ENUMERATION || size < offsetof(TW_ENUMERATION, ItemList)) return nullptr;
    TW_ENUMERATION head;
    std::memcpy(&head, block, offsetof(TW_ENUMERATION, ItemList));
    const uint64_t end = offsetof(TW_ENUMERATION, ItemList) + (uint64_t(head.CurrentIndex) + 1) * itemBytes;
    if (head.CurrentIndex >= head.NumItems || end > size) return nullptr;
    return block + offsetof(TW_ENUMERATION, ItemList) + std::size_t(head.CurrentIndex) * itemBytes;
}

} // namespace twainapp
