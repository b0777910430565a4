#pragma once
// Owned memory blocks: TKMemory from the heap, TKVirtualMemory as committed
// virtual memory (one block at a time). Not synchronised: the owner
// serialises use. Not copyable, so a block is never freed twice.
#include "tk/tk_virtualmemory.h"

#include <cstddef>

class TKMemory {
public:
    typedef void (*ReleaseFunction)(void* block);

    TKMemory();
    // Frees like Free, but an owned block goes back to the heap through
    // TKMemory's own Release whatever the dynamic type: a derived class frees
    // its own blocks in its destructor.
    virtual ~TKMemory();
    TKMemory(const TKMemory&) = delete;
    TKMemory& operator=(const TKMemory&) = delete;

    // A new heap block, none for 0 bytes; throws std::bad_alloc.
    virtual void* Allocate(std::size_t bytes);
    virtual void Release(void* block);

    void Free();
    void* GetBlock() const { return m_block; }
    std::size_t GetSize() const { return m_size; }
    // 0 when the block has the size (kept as it is) or was replaced by a new
    // one of `bytes` bytes (none for 0); 1 when Allocate gave no block.
    int Resize(std::size_t bytes);

protected:
    void* m_block = nullptr;
    std::size_t m_size = 0;
    int m_owned = 0;
    ReleaseFunction m_release = nullptr;   // for blocks not owned; never set here
};

class TKVirtualMemory : public TKMemory {
public:
    TKVirtualMemory() = default;
    ~TKVirtualMemory() override;

    // The committed block's address, or none when the commit is refused.
    void* Allocate(std::size_t bytes) override;
    // Releases only the block this object committed.
    void Release(void* block) override;

private:
    tk_virtualmemory_t m_vm;
};
