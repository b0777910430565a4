#pragma once
// The memory every handle between the application and a source crosses in:
// the functions the source manager gave (DAT_ENTRYPOINT/MSG_GET), or, from
// a manager without them, the platform's convention (a handle is the
// block's address, twain/AddressMemory.h). One session at a time sets them.
//
// The blocks carry no size: a container's and a bitmap's length are read
// from their own heads.
#include "twain/Records.h"

#include <cstddef>
#include <cstdint>

namespace twainapp {

// The manager's functions from now on; null goes back to the convention.
void UseManagerMemory(const TW_ENTRYPOINT* entry);

TW_HANDLE ManagerAllocate(TW_UINT32 bytes);
void ManagerFree(TW_HANDLE handle);
const uint8_t* ManagerLock(TW_HANDLE handle);
void ManagerUnlock(TW_HANDLE handle);

// The bytes a locked container of `conType` says it holds: its head and its
// items. 0 for an unknown container or item type.
std::size_t ContainerBytes(const uint8_t* block, TW_UINT16 conType);
// The bytes a locked packed bitmap says it holds (header, colour table,
// rows); 0 when its header is no bitmap's.
std::size_t PackedDibBytes(const uint8_t* dib);

} // namespace twainapp
