#pragma once
// CTwainMemory: the blocks a data source hands across the TWAIN boundary
// or takes from it (capability containers both ways, the native transfer's
// bitmap, custom data, a memory transfer's handle buffer). They are made,
// locked, unlocked and freed with the memory functions the source manager
// gave in DAT_ENTRYPOINT, so the application reads them with the same
// manager's functions; without them (a TWAIN 1 manager, or before an open)
// a handle is the block's address (twain/AddressMemory.h), as the
// manager's are on this platform. Inside the product the platform's global
// memory table stays: a block crosses the boundary by a copy.
//
// Thread rules: Use and Forget run on the application's thread in state 3;
// every other method may be called from any thread, also while they run.
#include "twain/Records.h"

#include <cstddef>
#include <mutex>

class CTwainMemory {
public:
    CTwainMemory() = default;
    CTwainMemory(const CTwainMemory&) = delete;
    CTwainMemory& operator=(const CTwainMemory&) = delete;

    // Takes the source manager's entry points (a record the caller keeps
    // nothing of); false, leaving the ones in force, for a record of the
    // wrong size or without all five functions.
    bool Use(const TW_ENTRYPOINT& entry);
    // Back to no source manager.
    void Forget();

    // The manager's DSM_Entry, null without one.
    DSMENTRYPROC Entry() const;
    bool HasManager() const { return Entry() != nullptr; }

    // A zero-filled block of `bytes`, null when none can be had (or 0 or
    // more than TW_UINT32 bytes are asked for).
    TW_HANDLE Allocate(std::size_t bytes) const;
    void Free(TW_HANDLE handle) const;
    // The block's bytes, null for a null handle.
    void* Lock(TW_HANDLE handle) const;
    void Unlock(TW_HANDLE handle) const;

    // A new block holding a copy of `bytes`, null when none can be had.
    TW_HANDLE Copy(const void* bytes, std::size_t size) const;

private:
    TW_ENTRYPOINT Current() const;

    mutable std::mutex m_Lock;   // guards m_Entry
    TW_ENTRYPOINT m_Entry{};     // Size 0 without a manager
};
