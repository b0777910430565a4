/*
 * Holds one block at a time, either owned and given back through Release or handed to an optional
 * release function.
 */
#include "tk/TKMemory.h"

#include "base/Alloc.h"

#include <new>

TKMemory::TKMemory() = default;

TKMemory::~TKMemory() {
    if (m_block == nullptr) return;
    // The derived part is already gone here, so a class with its own Release must free its block
    // in its own destructor.
    if (m_owned) TKMemory::Release(m_block);
    else if (m_release) m_release(m_block);
}

void* TKMemory::Allocate(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* p = pfbase::Malloc(bytes);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void TKMemory::Release(void* block) {
    if (block) pfbase::Free(block);
}

void TKMemory::Free() {
    if (m_block == nullptr) return;
    if (m_owned) Release(m_block);
    else if (m_release) m_release(m_block);
    m_block = nullptr;
    m_size = 0;
    m_owned = 0;
    m_release = nullptr;
}

int TKMemory::Resize(std::size_t bytes) {
    if (bytes == m_size) return 0;
    // The old block goes first: its contents are not carried over, and a failed allocation leaves
    // the object empty.
    Free();
    if (bytes == 0) return 0;
    void* p = Allocate(bytes);
    // The base Allocate throws instead; TKVirtualMemory's answers null.
    if (p == nullptr) return 1;
    m_block = p;
    m_size = bytes;
    m_owned = 1;
    return 0;
}

TKVirtualMemory::~TKVirtualMemory() {
    // Frees through this class's Release while it still exists.
    TKMemory::Free();
}

void* TKVirtualMemory::Allocate(std::size_t bytes) {
    return tk_virtualmemory_alloc(&m_vm, bytes) == 0 ? m_vm.address : nullptr;
}

void TKVirtualMemory::Release(void* block) {
    if (block != nullptr && block == m_vm.address) tk_virtualmemory_free(&m_vm);
}
