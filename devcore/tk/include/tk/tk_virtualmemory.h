#pragma once
// Committed virtual memory for one block at a time (lower layer of
// TKVirtualMemory).
#include <cstddef>

struct tk_virtualmemory_t {
    void* address = nullptr;
    std::size_t size = 0;
    int committed = 0;
};

// 1 for a null record, 0 bytes or a record that still holds a block; 2 when
// the system refuses the commit (record cleared); else 0.
int tk_virtualmemory_alloc(tk_virtualmemory_t* vm, std::size_t bytes);
// 1 for a null record or one without a block; else releases it and clears
// the record, 0.
int tk_virtualmemory_free(tk_virtualmemory_t* vm);
