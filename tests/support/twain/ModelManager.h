#pragma once
// The entry points a TWAIN 2 source manager hands a data source before it
// is opened (DAT_ENTRYPOINT), for tests that drive a source's engine
// without a manager: the memory functions are the platform's (a handle is
// the block's address, as the TWAIN Working Group's manager's are on
// Linux), and DSM_Entry answers every notification as a manager that no
// application opened does, with TWRC_FAILURE.
#include "twain/AddressMemory.h"
#include "twain/Records.h"

#include "base/Module.h"

#include <malloc.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace twainsupport {

inline TW_UINT16 UnopenedManagerEntry(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return 1;   // TWRC_FAILURE
}
inline TW_HANDLE ModelAllocate(TW_UINT32 bytes) { return twainmem::Allocate(bytes); }
inline void ModelFree(TW_HANDLE handle) { twainmem::Free(handle); }
inline TW_MEMREF ModelLock(TW_HANDLE handle) { return twainmem::Lock(handle); }
inline void ModelUnlock(TW_HANDLE handle) { twainmem::Unlock(handle); }

inline TW_ENTRYPOINT ModelManagerEntry(DSMENTRYPROC entry = &UnopenedManagerEntry) {
    TW_ENTRYPOINT record{};
    record.Size = sizeof record;
    record.DSM_Entry = entry;
    record.DSM_MemAllocate = &ModelAllocate;
    record.DSM_MemFree = &ModelFree;
    record.DSM_MemLock = &ModelLock;
    record.DSM_MemUnlock = &ModelUnlock;
    return record;
}

// What an application sees of a block that crossed the TWAIN boundary: the
// handle is the block's address, and the bytes it was made with are what
// the allocator says it holds, exactly so under the sanitizers the tests
// run with (no size travels with a block; a test only checks what the
// source allocated).
inline std::size_t BlockBytes(TW_HANDLE handle) { return handle ? malloc_usable_size(handle) : 0; }

// An application's block holding a copy of `bytes`, made as the
// application's source manager makes it.
inline TW_HANDLE AppBlock(const void* bytes, std::size_t size) {
    TW_HANDLE handle = twainmem::Allocate(static_cast<TW_UINT32>(size ? size : 1));
    if (handle && size) std::memcpy(handle, bytes, size);
    return handle;
}

// The model's entry points when the process has the source manager loaded
// (an application opened it: twainsupport::LoadedSourceManager), as a
// manager gives them to every source it opens; none otherwise.
inline bool ManagerLoaded() {
    std::string path;
    return pfbase::LoadedModulePath("TWAINDSM.so", &path);
}

} // namespace twainsupport
