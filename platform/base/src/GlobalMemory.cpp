#include "base/GlobalMemory.h"

#include "base/Alloc.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace pfbase {
namespace {

// A handle is (generation << kIndexBits) | (slot index + 1). The generation
// of a slot advances every time it is freed, so a stale handle of a reused
// slot no longer matches; the +1 keeps every handle non-null.
constexpr unsigned kIndexBits = sizeof(uintptr_t) * 4;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kIndexBits) - 1;

struct Block {
    uintptr_t generation = 1;
    bool live = false;
    void* data = nullptr;
    std::size_t size = 0;
    unsigned locks = 0;
};

// Guards every field of every slot and the free list. Held only for table
// work, never while the caller uses a block.
std::mutex g_mutex;
std::vector<Block> g_blocks;
std::vector<std::size_t> g_free;
std::size_t g_live = 0;

GlobalHandle MakeHandle(std::size_t index, uintptr_t generation) {
    return reinterpret_cast<GlobalHandle>((generation << kIndexBits) | (uintptr_t(index) + 1));
}

// The slot a handle names, or null when the handle is not live. Only the
// handle's value is looked at.
Block* Find(GlobalHandle handle) {
    uintptr_t v = reinterpret_cast<uintptr_t>(handle);
    uintptr_t index = v & kIndexMask;
    if (index == 0 || index > g_blocks.size()) return nullptr;
    Block& b = g_blocks[index - 1];
    if (!b.live || (v >> kIndexBits) != b.generation) return nullptr;
    return &b;
}

} // namespace

GlobalHandle GlobalAlloc(uint32_t flags, std::size_t bytes) {
    void* data = (flags & kGmemZeroInit) ? Calloc(1, bytes) : Malloc(bytes);
    if (!data) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    try {
        std::size_t index;
        if (!g_free.empty()) {
            index = g_free.back();
            g_free.pop_back();
        } else {
            if (g_blocks.size() >= kIndexMask - 1) throw std::bad_alloc();
            // The free list can then take every slot without allocating, so
            // GlobalFree never fails for memory.
            g_free.reserve(g_blocks.size() + 1);
            g_blocks.emplace_back();
            index = g_blocks.size() - 1;
        }
        Block& b = g_blocks[index];
        b.live = true;
        b.data = data;
        b.size = bytes;
        b.locks = 0;
        ++g_live;
        return MakeHandle(index, b.generation);
    } catch (const std::bad_alloc&) {
        Free(data);
        return nullptr;
    }
}

void* GlobalLock(GlobalHandle handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = Find(handle);
    if (!b) return nullptr;
    ++b->locks;
    return b->data;
}

int GlobalUnlock(GlobalHandle handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = Find(handle);
    if (!b) return kGlobalBadHandle;
    if (b->locks == 0) return kGlobalNotLocked;
    --b->locks;
    return static_cast<int>(b->locks > 0x7FFFFFFFu ? 0x7FFFFFFFu : b->locks);
}

uint32_t GlobalFlags(GlobalHandle handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = Find(handle);
    if (!b) return kGmemInvalidHandle;
    return b->locks > kGmemLockCount ? kGmemLockCount : b->locks;
}

std::size_t GlobalSize(GlobalHandle handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = Find(handle);
    return b ? b->size : 0;
}

GlobalHandle GlobalReAlloc(GlobalHandle handle, std::size_t bytes, uint32_t /*flags*/) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Block* b = Find(handle);
    if (!b) return nullptr;
    if (bytes <= b->size) {
        // Shrinking keeps the storage, so addresses of a locked block stay
        // valid; the bytes past the new size are cleared so that a later
        // growth shows zeros there.
        std::memset(static_cast<char*>(b->data) + bytes, 0, b->size - bytes);
        b->size = bytes;
        return handle;
    }
    if (b->locks > 0) return nullptr;
    void* data = Calloc(1, bytes);
    if (!data) return nullptr;
    std::memcpy(data, b->data, b->size);
    Free(b->data);
    b->data = data;
    b->size = bytes;
    return handle;
}

bool GlobalFree(GlobalHandle handle) {
    void* data = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Block* b = Find(handle);
        if (!b) return false;
        data = b->data;
        b->live = false;
        b->data = nullptr;
        b->size = 0;
        b->locks = 0;
        // Generations stay in 1..kIndexMask so that they fit their bits.
        b->generation = b->generation == kIndexMask ? 1 : b->generation + 1;
        // Capacity reserved when the slot was made: never allocates.
        g_free.push_back(static_cast<std::size_t>(b - g_blocks.data()));
        --g_live;
    }
    Free(data);
    return true;
}

std::size_t GlobalLiveBlocks() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_live;
}

} // namespace pfbase
