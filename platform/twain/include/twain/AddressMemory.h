#pragma once
// The memory convention of TWAIN on this platform: a handle that crosses
// between an application, the source manager and a data source is the
// address of its block, made zero-filled by calloc and freed by free, so
// locking answers the handle itself and unlocking does nothing. These are
// the memory functions the TWAIN Working Group's source manager hands out
// on Linux (DAT_ENTRYPOINT), and the ones TWAINDSM.so hands out; a data
// source given none (a TWAIN 1 manager) keeps the same convention.
//
// No size travels with a block: whoever reads one trusts the counts in it.
#include "twain/Records.h"

#include <cstdlib>

namespace twainmem {

inline TW_HANDLE Allocate(TW_UINT32 bytes) { return bytes ? std::calloc(bytes, 1) : nullptr; }
inline void Free(TW_HANDLE handle) { std::free(handle); }
inline TW_MEMREF Lock(TW_HANDLE handle) { return handle; }
inline void Unlock(TW_HANDLE) {}

} // namespace twainmem
