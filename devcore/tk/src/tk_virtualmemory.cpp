#include "tk/tk_virtualmemory.h"

#include "base/VirtualMemory.h"

int tk_virtualmemory_alloc(tk_virtualmemory_t* vm, std::size_t bytes) {
    // A record holding a block would lose it; it must be freed first.
    if (vm == nullptr || bytes == 0 || vm->address != nullptr) return 1;
    vm->address = pfbase::CommitMemory(bytes);
    if (vm->address == nullptr) {
        *vm = tk_virtualmemory_t{};
        return 2;
    }
    vm->size = bytes;
    vm->committed = 1;
    return 0;
}

int tk_virtualmemory_free(tk_virtualmemory_t* vm) {
    if (vm == nullptr || vm->address == nullptr) return 1;
    pfbase::ReleaseMemory(vm->address, vm->size);
    *vm = tk_virtualmemory_t{};
    return 0;
}
