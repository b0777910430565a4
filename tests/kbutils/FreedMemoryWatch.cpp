// The C++ allocator of the test program, replaced so that freed blocks can
// be searched (see FreedMemoryWatch.h). Every form of new and delete is
// replaced, so allocation and release always meet.
#include "FreedMemoryWatch.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace kbtest {
namespace {

// Read on each release without the lock, so that unwatched frees stay cheap.
std::atomic<bool> g_armed{false};
// Counts blocks, not patterns: a block holding the secret in several encodings adds one.
std::atomic<size_t> g_hits{0};
std::mutex g_patternsLock;   // guards g_patterns
std::vector<std::string>* g_patterns = nullptr;

// Runs inside operator delete, before the block is given back, while its bytes may still be read.
// Nothing in here may free through the C++ allocator while the lock is held: that would enter
// Inspect again and wait for a mutex this thread already owns.
void Inspect(void* p) {
    if (!p || !g_armed.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(g_patternsLock);
    if (!g_patterns) return;
    // The usable size can exceed the size asked for, so the search also covers the slack at the
    // end of the block.
    const size_t size = malloc_usable_size(p);
    for (const std::string& pattern : *g_patterns)
        if (size >= pattern.size() && memmem(p, size, pattern.data(), pattern.size())) {
            ++g_hits;
            return;
        }
}

void* Allocate(size_t n) {
    // A request for 0 bytes becomes 1, because malloc(0) may return null, which would look like a
    // failure here.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* AllocateAligned(size_t n, std::align_val_t a) {
    const size_t align = size_t(a);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc expects: 33 bytes at
    // alignment 32 give (33 + 31) / 32 * 32 = 64.
    void* p = std::aligned_alloc(align, ((n ? n : 1) + align - 1) / align * align);
    if (!p) throw std::bad_alloc();
    return p;
}

void Release(void* p) {
    Inspect(p);
    std::free(p);
}

template <class Unit>
std::string Bytes(const std::basic_string<Unit>& text) {
    // Takes the units as they lie in memory, in the machine's own byte order, since that is how a
    // leftover copy would look.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(Unit));
}

} // namespace

namespace {

// The patterns, made while nothing is watched: their own buffers hold the
// secret too.
void SetPatterns(const std::u32string& secret) {
    std::string utf8;
    std::u16string utf16;
    for (char32_t c : secret) {
        if (c < 0x80) {
            utf8.push_back(char(c));
        } else if (c < 0x800) {
            // Two bytes: U+00C4 gives 0xC0 | 3 = C3 and 0x80 | 4 = 84.
            utf8.push_back(char(0xC0 | (c >> 6)));
            utf8.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes: U+20AC gives E2, 82, AC.
            utf8.push_back(char(0xE0 | (c >> 12)));
            utf8.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(char(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(char(0xF0 | (c >> 18)));
            utf8.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(char(0x80 | (c & 0x3F)));
        }
        if (c >= 0x10000) {
            // Beyond 0xFFFF a character takes a surrogate pair: for U+1D11E the rest is 0xD11E, so
            // the units are D800 + 34 = D834 and DC00 + 11E = DD1E.
            utf16.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            utf16.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            utf16.push_back(char16_t(c));
        }
    }
    auto* patterns = new std::vector<std::string>{utf8, Bytes(utf16), Bytes(secret)};
    std::vector<std::string>* old;
    {
        std::lock_guard<std::mutex> lock(g_patternsLock);
        old = g_patterns;
        g_patterns = patterns;
    }
    delete old;   // outside the lock: releasing it passes through Inspect
}

} // namespace

// The secret must not be empty, as an empty pattern is found in every block. The caller's own
// copies must outlive the watch, or freeing them counts as a hit.
void WatchFreedMemory(const std::u32string& secret) {
    // Disarmed first, because SetPatterns frees buffers that hold the secret, and a previous watch
    // may still be running.
    g_armed.store(false, std::memory_order_release);
    SetPatterns(secret);
    g_hits = 0;
    // Armed last; the release store pairs with the acquire load in Inspect, so a thread that sees
    // the flag also sees the new patterns and the cleared counter.
    g_armed.store(true, std::memory_order_release);
}

size_t StopWatchingFreedMemory() {
    // The patterns stay allocated after the watch ends; the next call of WatchFreedMemory replaces
    // and deletes them.
    g_armed.store(false, std::memory_order_release);
    return g_hits.load();
}

} // namespace kbtest

void* operator new(size_t n) { return kbtest::Allocate(n); }
void* operator new[](size_t n) { return kbtest::Allocate(n); }
// The nothrow forms report failure by a null pointer, so they take malloc's answer as it is and do
// not go through Allocate, which throws.
void* operator new(size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new(size_t n, std::align_val_t a) { return kbtest::AllocateAligned(n, a); }
void* operator new[](size_t n, std::align_val_t a) { return kbtest::AllocateAligned(n, a); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        // AllocateAligned throws on failure; the exception has to be turned into null here, since
        // leaving a noexcept function with it would end the program.
        return kbtest::AllocateAligned(n, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return kbtest::AllocateAligned(n, a);
    } catch (...) {
        return nullptr;
    }
}
// All forms of delete, sized, aligned or not, may end in the same free, because malloc and
// aligned_alloc blocks are both released by it.
void operator delete(void* p) noexcept { kbtest::Release(p); }
void operator delete[](void* p) noexcept { kbtest::Release(p); }
void operator delete(void* p, size_t) noexcept { kbtest::Release(p); }
void operator delete[](void* p, size_t) noexcept { kbtest::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { kbtest::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { kbtest::Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { kbtest::Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { kbtest::Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { kbtest::Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { kbtest::Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { kbtest::Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { kbtest::Release(p); }
