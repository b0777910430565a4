/*
 * Sends every allocation, release, lock and unlock to the function pointers last stored by
 * UseManagerMemory, or to twainmem where a pointer is null. A handle has to be freed by the side
 * that allocated it, so the pointers must not change while handles are in use. The two size
 * functions read a block's head and believe its counts, so the block must be locked and hold at
 * least that head.
 */
#include "ManagerMemory.h"

#include "CurrentItem.h"

#include "base/Bitmap.h"
#include "twain/AddressMemory.h"
#include "twain/Constants.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace twainapp {
namespace {

// Set on the application's thread before any source is open; read by the
// progress callbacks' reports too.
std::atomic<DSM_MEMALLOCATE> g_allocate{nullptr};
std::atomic<DSM_MEMFREE> g_free{nullptr};
std::atomic<DSM_MEMLOCK> g_lock{nullptr};
std::atomic<DSM_MEMUNLOCK> g_unlock{nullptr};

} // namespace

void UseManagerMemory(const TW_ENTRYPOINT* entry) {
    // Each pointer is atomic by itself, but the four are not replaced as one.
    g_allocate = entry ? entry->DSM_MemAllocate : nullptr;
    g_free = entry ? entry->DSM_MemFree : nullptr;
    g_lock = entry ? entry->DSM_MemLock : nullptr;
    g_unlock = entry ? entry->DSM_MemUnlock : nullptr;
}

TW_HANDLE ManagerAllocate(TW_UINT32 bytes) {
    // Copied once, so the test and the call use the same pointer; the other wrappers do likewise.
    DSM_MEMALLOCATE allocate = g_allocate;
    return allocate ? allocate(bytes) : twainmem::Allocate(bytes);
}

void ManagerFree(TW_HANDLE handle) {
    if (!handle) return;
    DSM_MEMFREE free = g_free;
    if (free)
        free(handle);
    else
        twainmem::Free(handle);
}

const uint8_t* ManagerLock(TW_HANDLE handle) {
    if (!handle) return nullptr;
    DSM_MEMLOCK lock = g_lock;
    return static_cast<const uint8_t*>(lock ? lock(handle) : twainmem::Lock(handle));
}

void ManagerUnlock(TW_HANDLE handle) {
    if (!handle) return;
    DSM_MEMUNLOCK unlock = g_unlock;
    if (unlock)
        unlock(handle);
    else
        twainmem::Unlock(handle);
}

std::size_t ContainerBytes(const uint8_t* block, TW_UINT16 conType) {
    if (!block) return 0;
    TW_UINT16 type = 0;
    std::memcpy(&type, block, 2);
    // Types that ItemBytes does not list count as 2 bytes.
    const std::size_t item = ItemBytes(type);
    uint32_t count = 0;
    switch (conType) {
    // The Item field is 32 bits wide, so a 2-byte value still takes 4, while a TWTY_STR255 takes
    // 256.
    case TWON_ONEVALUE: return offsetof(TW_ONEVALUE, Item) + std::max<std::size_t>(item, 4);
    case TWON_RANGE: return sizeof(TW_RANGE);
    case TWON_ARRAY:
        std::memcpy(&count, block + offsetof(TW_ARRAY, NumItems), 4);
        return offsetof(TW_ARRAY, ItemList) + std::size_t(count) * item;
    case TWON_ENUMERATION:
        std::memcpy(&count, block + offsetof(TW_ENUMERATION, NumItems), 4);
        return offsetof(TW_ENUMERATION, ItemList) + std::size_t(count) * item;
    default: return 0;
    }
}

std::size_t PackedDibBytes(const uint8_t* dib) {
    pfbase::BITMAPINFOHEADER h{};
    if (!dib) return 0;
    std::memcpy(&h, dib, sizeof h);
    const uint16_t bits = h.biBitCount;
    if (h.biSize < sizeof h || h.biWidth <= 0 || h.biHeight == 0 || bits == 0 || bits > 32) return 0;
    const uint64_t masks = h.biCompression == pfbase::BI_BITFIELDS ? 12 : 0;
    const uint64_t colours = h.biClrUsed ? h.biClrUsed : (bits <= 8 ? (1u << bits) : 0);
    // No palette of up to 8 bits needs more than 256 entries; a larger count is taken as a damaged
    // header.
    if (colours > 256) return 0;
    const uint64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const uint64_t rowBytes = (static_cast<uint64_t>(h.biWidth) * bits + 31) / 32 * 4;
    // For 10 x 4 pixels at 24 bits with a 40-byte header, a row is 32 bytes and the block 40 + 128
    // = 168.
    return static_cast<std::size_t>(h.biSize + masks + colours * 4 + rowBytes * height);
}

} // namespace twainapp
