/*
 * Covers the two memory block classes, the virtual-memory functions, and the toolkit clock and
 * sleep. TKMemory throws when the heap fails, while TKVirtualMemory reports a refused commit as
 * result 1; neither holds a block afterwards. AllocationFailureScope makes a chosen allocation
 * fail, and the manual clock and delay hook stand in for real time, so the time tests compare
 * exact readings.
 */
#include "tk/TKMemory.h"
#include "tk/tk_time.h"
#include "tk/tk_virtualmemory.h"

#include "base/Alloc.h"
#include "base/Clock.h"
#include "base/Delay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

TEST(TKMemory, ResizeKeepsReplacesOrFrees) {
    TKMemory mem;
    EXPECT_EQ(mem.GetBlock(), nullptr);
    EXPECT_EQ(mem.Resize(0), 0);   // same size: nothing
    ASSERT_EQ(mem.Resize(64), 0);
    void* block = mem.GetBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mem.GetSize(), 64u);
    std::memset(block, 0x5A, 64);
    EXPECT_EQ(mem.Resize(64), 0);
    EXPECT_EQ(mem.GetBlock(), block);   // kept as it is
    ASSERT_EQ(mem.Resize(128), 0);
    EXPECT_EQ(mem.GetSize(), 128u);
    EXPECT_EQ(mem.Resize(0), 0);
    EXPECT_EQ(mem.GetBlock(), nullptr);
    EXPECT_EQ(mem.GetSize(), 0u);
    mem.Free();   // nothing left: no effect
    EXPECT_EQ(mem.Allocate(0), nullptr);
}

TEST(TKMemory, HeapFailureThrowsAndLeavesNoBlock) {
    TKMemory mem;
    ASSERT_EQ(mem.Resize(16), 0);
    pfbase::AllocationFailureScope fail(1);
    // A failed Resize costs the old block as well: the 16 bytes held before are gone, and pointer
    // and size both say so.
    EXPECT_THROW(mem.Resize(32), std::bad_alloc);
    EXPECT_EQ(mem.GetBlock(), nullptr);
    EXPECT_EQ(mem.GetSize(), 0u);
}

TEST(TKVirtualMemory, CommittedBlockAndRefusal) {
    TKVirtualMemory mem;
    ASSERT_EQ(mem.Resize(3 * 4096), 0);
    auto* p = static_cast<uint8_t*>(mem.GetBlock());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    // Writes the last byte of the 3 * 4096, so the whole range has to be usable and not just its
    // start.
    p[3 * 4096 - 1] = 1;
    int dummy = 0;
    mem.Release(&dummy);   // not its block: ignored
    EXPECT_EQ(mem.GetBlock(), p);
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_EQ(mem.Resize(8192), 1);   // refused commit: no block, no throw
    }
    EXPECT_EQ(mem.GetBlock(), nullptr);
    EXPECT_EQ(mem.GetSize(), 0u);
    EXPECT_EQ(mem.Resize(100), 0);
}

// Destruction must give the committed block back through the virtual-memory
// path: handing it to the heap would be caught by the address sanitizer.
TEST(TKVirtualMemory, DestructionReleasesThroughVirtualPath) {
    for (int i = 0; i < 3; ++i) {
        auto* mem = new TKVirtualMemory;
        ASSERT_EQ(mem->Resize(1 << 20), 0);
        static_cast<uint8_t*>(mem->GetBlock())[12345] = 7;
        delete mem;
    }
    std::vector<TKMemory*> blocks{new TKVirtualMemory, new TKMemory};
    for (TKMemory* m : blocks) ASSERT_EQ(m->Resize(4096), 0);
    // Deleting through TKMemory* needs a virtual destructor, and each block must go back the way
    // it came.
    for (TKMemory* m : blocks) delete m;   // through the base pointer
}

TEST(TKVirtualMemory, LowerLayerResults) {
    // Result 1 marks a call that cannot apply: null record, size 0, nothing to free, or a block
    // already held. Result 2 is a refused allocation, which leaves the record empty and ready for
    // another try.
    tk_virtualmemory_t vm;
    EXPECT_EQ(tk_virtualmemory_alloc(nullptr, 16), 1);
    EXPECT_EQ(tk_virtualmemory_alloc(&vm, 0), 1);
    EXPECT_EQ(tk_virtualmemory_free(nullptr), 1);
    EXPECT_EQ(tk_virtualmemory_free(&vm), 1);
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_EQ(tk_virtualmemory_alloc(&vm, 16), 2);
    }
    EXPECT_EQ(vm.address, nullptr);
    EXPECT_EQ(vm.size, 0u);
    ASSERT_EQ(tk_virtualmemory_alloc(&vm, 16), 0);
    EXPECT_EQ(vm.size, 16u);
    EXPECT_EQ(vm.committed, 1);
    void* held = vm.address;
    EXPECT_EQ(tk_virtualmemory_alloc(&vm, 32), 1);   // would lose the held block
    EXPECT_EQ(vm.address, held);
    EXPECT_EQ(tk_virtualmemory_free(&vm), 0);
    EXPECT_EQ(vm.address, nullptr);
    EXPECT_EQ(vm.size, 0u);
}

TEST(TKClock, ReadingsFollowTheBaseClock) {
    pfbase::ManualClock clock(1234567);   // 1234 s and 567 ms
    pfbase::ScopedClock scope(clock);
    EXPECT_EQ(tk_time_ms(), 1234567.0);
    const uint64_t now = tk_time_now();
    // Whole seconds start at bit 16, with 65536ths of a second below. 567 ms is 37158.912 units,
    // and adding 500 before the division rounds it to 37159 instead of cutting it to 37158.
    EXPECT_EQ(now, (1234ull << 16) + (567ull * 65536 + 500) / 1000);
    EXPECT_NEAR(tk_time_to_seconds(now), 1234.567, 1.0 / 65536);
    clock.advanceMillis(433);   // exactly 1235 s
    EXPECT_EQ(tk_time_now(), 1235ull << 16);
    EXPECT_EQ(tk_time_to_seconds(1ull << 16), 1.0);
}

TEST(TKClock, SleepGoesThroughTheDelayHook) {
    std::vector<uint32_t> seen;
    pfbase::ScopedDelayHook hook([&](uint32_t ms) { seen.push_back(ms); });
    tk_sleep(250);
    // A zero sleep reaches the hook too, instead of being skipped.
    tk_sleep(0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{250, 0}));
}

} // namespace
