#pragma once
// Movable global memory: blocks reached through handles, locked to get their
// address. Images and capability containers travel between the data source
// and the application in such blocks, and the side that receives a block
// frees it, so every handle comes from one table of the process (this library
// is shared) and any module may lock, size or free a handle another made.
//
// Handles are pointer-width opaque values, never addresses: a handle that is
// not live (never made, already freed, or garbage) is refused and never
// dereferenced. Every allocation goes through the allocation-failure hook
// (base/Alloc.h). All functions may be called from any thread; one block is
// meant to be used by one thread at a time, as the callers hand it over.
#include <cstddef>
#include <cstdint>

namespace pfbase {

using GlobalHandle = void*;

// Allocation flags. Every block is movable whatever the flags say; only
// kGmemZeroInit changes what is allocated.
enum : uint32_t {
    kGmemFixed = 0x0000,
    kGmemMoveable = 0x0002,
    kGmemZeroInit = 0x0040,
    kGhnd = kGmemMoveable | kGmemZeroInit,
};

// What GlobalFlags reports: the lock count in the low byte, or
// kGmemInvalidHandle (low byte 0) for a handle that is not live.
enum : uint32_t {
    kGmemLockCount = 0x00FF,
    kGmemInvalidHandle = 0x8000,
};

// What GlobalUnlock reports besides a remaining lock count (0 or more).
enum GlobalUnlockResult : int {
    kGlobalBadHandle = -1,
    kGlobalNotLocked = -2,
};

// A new block of `bytes` (0 allowed), unlocked; null when the memory or a
// table slot cannot be had.
GlobalHandle GlobalAlloc(uint32_t flags, std::size_t bytes);

// The block's address, counting one more lock; null for a handle that is not
// live. The address stays valid while the block is locked.
void* GlobalLock(GlobalHandle handle);

// Counts one lock off. Returns the locks that remain (0 when the block is now
// unlocked), kGlobalNotLocked when it was not locked, kGlobalBadHandle for a
// handle that is not live.
int GlobalUnlock(GlobalHandle handle);

// Lock count in the low byte (counts above 255 show as 255), or
// kGmemInvalidHandle. A destructor that unlocks "while the low byte is not
// zero" therefore ends for every handle.
uint32_t GlobalFlags(GlobalHandle handle);

// Size asked for at allocation or the last reallocation; 0 for a handle that
// is not live.
std::size_t GlobalSize(GlobalHandle handle);

// Resizes the block and returns its handle (the same one): the content is
// kept up to the smaller size and any growth is zero-filled, whatever the
// flags say, so no byte of a block is ever left undefined. A locked block may
// shrink but not grow: the addresses its holders have must stay valid. Null
// (and the block unchanged) for a handle that is not live, a locked block
// that would grow, or memory that cannot be had.
GlobalHandle GlobalReAlloc(GlobalHandle handle, std::size_t bytes, uint32_t flags);

// Releases the block, locked or not; the handle is dead afterwards and every
// later use of it is refused. false for a handle that is not live.
bool GlobalFree(GlobalHandle handle);

// Live blocks of the process, for tests that check nothing leaked.
std::size_t GlobalLiveBlocks();

} // namespace pfbase
