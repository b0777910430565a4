#pragma once
// An application's MSG_SET of a capability to one value, sent through
// whatever way to the source the caller holds (a twainapp SourceCall, a
// source manager's entry).
#include "twain/AddressMemory.h"
#include "twain/Constants.h"
#include "twain/Records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace twainsupport {

// The item of a TWTY_FIX32 value: the whole above, the nearest 1/65536
// below.
inline TW_UINT32 Fix32Item(double value) {
    const int32_t v = int32_t(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
    const TW_FIX32 fix{TW_INT16(v >> 16), TW_UINT16(v & 0xFFFF)};
    TW_UINT32 item = 0;
    std::memcpy(&item, &fix, sizeof fix);
    return item;
}

// `call(dg, dat, msg, data)` sends one triplet; its return code comes back.
template <class Call>
TW_UINT16 SetOneValue(const Call& call, TW_UINT16 id, TW_UINT16 type, TW_UINT32 item) {
    // The container is made as the source manager's memory functions make
    // it on this platform: a handle that is the block's address.
    TW_HANDLE h = twainmem::Allocate(sizeof(TW_ONEVALUE));
    if (!h) return TWRC_FAILURE;
    auto* one = static_cast<TW_ONEVALUE*>(twainmem::Lock(h));
    one->ItemType = type;
    one->Item = item;
    twainmem::Unlock(h);
    TW_CAPABILITY cap{id, TWON_ONEVALUE, h};
    const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    twainmem::Free(h);
    return rc;
}

// An application's MSG_SET of a TWTY_UINT16 array capability to `values`,
// such as the capabilities it negotiates while the source is enabled
// (CAP_EXTENDEDCAPS, in state 4).
template <class Call>
TW_UINT16 SetUint16Array(const Call& call, TW_UINT16 id, std::initializer_list<TW_UINT16> values) {
    const std::size_t size = offsetof(TW_ARRAY, ItemList) + values.size() * 2;
    TW_HANDLE h = twainmem::Allocate(static_cast<TW_UINT32>(size));
    if (!h) return TWRC_FAILURE;
    auto* array = static_cast<uint8_t*>(twainmem::Lock(h));
    const TW_UINT16 type = TWTY_UINT16;
    const TW_UINT32 count = static_cast<TW_UINT32>(values.size());
    std::memcpy(array, &type, 2);
    std::memcpy(array + offsetof(TW_ARRAY, NumItems), &count, 4);
    std::size_t at = offsetof(TW_ARRAY, ItemList);
    for (TW_UINT16 v : values) {
        std::memcpy(array + at, &v, 2);
        at += 2;
    }
    TW_CAPABILITY cap{id, TWON_ARRAY, h};
    const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    twainmem::Free(h);
    return rc;
}

} // namespace twainsupport
