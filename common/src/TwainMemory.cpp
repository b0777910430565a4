/*
 * Hands out TWAIN memory handles, using the functions of a source manager when a set is stored and
 * the twainmem functions otherwise. Use stores such a set and Forget clears it. Each operation
 * works on a copy taken under the mutex, so the manager's code runs with the mutex released. The
 * choice is made anew at each call, so a handle has to be freed while the set that allocated it is
 * still the stored one.
 */
#include "common/TwainMemory.h"

#include "twain/AddressMemory.h"

#include "base/Alloc.h"

#include <cstring>
#include <limits>

// A set is taken whole or not at all: after a refusal the earlier one stays in force. Requiring
// all five functions keeps one handle from being split between the manager and twainmem.
bool CTwainMemory::Use(const TW_ENTRYPOINT& entry) {
    if (entry.Size != sizeof(TW_ENTRYPOINT) || !entry.DSM_Entry || !entry.DSM_MemAllocate || !entry.DSM_MemFree ||
        !entry.DSM_MemLock || !entry.DSM_MemUnlock)
        return false;
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Entry = entry;
    return true;
}

void CTwainMemory::Forget() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Entry = TW_ENTRYPOINT{};
}

TW_ENTRYPOINT CTwainMemory::Current() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Entry;
}

DSMENTRYPROC CTwainMemory::Entry() const { return Current().DSM_Entry; }

TW_HANDLE CTwainMemory::Allocate(std::size_t bytes) const {
    // The source's own allocation: the platform's failure hook reaches it
    // whichever manager's memory it comes from.
    if (bytes == 0 || bytes > std::numeric_limits<TW_UINT32>::max() || pfbase::AllocationShouldFail()) return nullptr;
    const TW_ENTRYPOINT entry = Current();
    const auto size = static_cast<TW_UINT32>(bytes);
    if (!entry.DSM_MemAllocate) return twainmem::Allocate(size);
    TW_HANDLE handle = entry.DSM_MemAllocate(size);
    // The manager's blocks are zero-filled on this platform; one that is
    // not is cleared, since answers leave padding and unused items as 0.
    if (void* bytesOf = handle ? entry.DSM_MemLock(handle) : nullptr) {
        std::memset(bytesOf, 0, bytes);
        entry.DSM_MemUnlock(handle);
    } else if (handle) {
        // A block that cannot be locked cannot be cleared either, so it goes back and the caller
        // sees a plain allocation failure.
        entry.DSM_MemFree(handle);
        handle = nullptr;
    }
    return handle;
}

void CTwainMemory::Free(TW_HANDLE handle) const {
    if (!handle) return;
    const TW_ENTRYPOINT entry = Current();
    if (entry.DSM_MemFree)
        entry.DSM_MemFree(handle);
    else
        twainmem::Free(handle);
}

void* CTwainMemory::Lock(TW_HANDLE handle) const {
    if (!handle) return nullptr;
    const TW_ENTRYPOINT entry = Current();
    return entry.DSM_MemLock ? entry.DSM_MemLock(handle) : twainmem::Lock(handle);
}

void CTwainMemory::Unlock(TW_HANDLE handle) const {
    if (!handle) return;
    const TW_ENTRYPOINT entry = Current();
    if (entry.DSM_MemUnlock)
        entry.DSM_MemUnlock(handle);
    else
        twainmem::Unlock(handle);
}

// The returned handle is unlocked and belongs to the caller. With size 0 Allocate gives null, Lock
// and Free accept that null, and the result is null without `bytes` being read.
TW_HANDLE CTwainMemory::Copy(const void* bytes, std::size_t size) const {
    TW_HANDLE handle = Allocate(size);
    void* target = Lock(handle);
    if (!target) {
        Free(handle);
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    Unlock(handle);
    return handle;
}
