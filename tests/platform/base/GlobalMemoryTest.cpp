#include "base/Alloc.h"
#include "base/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using pfbase::GlobalHandle;

// What a bitmap object's destructor does with a block it owns: unlock while
// the low byte of the flags is not zero, then free.
void ReleaseLikeDestructor(GlobalHandle h) {
    while ((pfbase::GlobalFlags(h) & pfbase::kGmemLockCount) != 0) pfbase::GlobalUnlock(h);
    pfbase::GlobalFree(h);
}

TEST(GlobalMemory, LockCountIsWhatADestructorReads) {
    GlobalHandle h = pfbase::GlobalAlloc(pfbase::kGhnd, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(pfbase::GlobalFlags(h), 0u);
    EXPECT_EQ(pfbase::GlobalUnlock(h), pfbase::kGlobalNotLocked);
    void* p = pfbase::GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pfbase::GlobalLock(h), p);  // the address is stable while locked
    EXPECT_EQ(pfbase::GlobalFlags(h) & pfbase::kGmemLockCount, 2u);
    EXPECT_EQ(pfbase::GlobalUnlock(h), 1);
    EXPECT_EQ(pfbase::GlobalFlags(h) & pfbase::kGmemLockCount, 1u);
    for (int i = 0; i < 300; ++i) pfbase::GlobalLock(h);
    EXPECT_EQ(pfbase::GlobalFlags(h), 255u);  // saturates in its byte

    std::size_t before = pfbase::GlobalLiveBlocks();
    ReleaseLikeDestructor(h);
    EXPECT_EQ(pfbase::GlobalLiveBlocks(), before - 1);
}

TEST(GlobalMemory, ZeroInitAndReallocationKeepsContentAndZeroFillsGrowth) {
    GlobalHandle h = pfbase::GlobalAlloc(pfbase::kGhnd, 4);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<uint8_t*>(pfbase::GlobalLock(h));
    EXPECT_EQ(std::vector<uint8_t>(p, p + 4), std::vector<uint8_t>(4, 0));
    std::memcpy(p, "\x11\x22\x33\x44", 4);

    // A locked block may not grow (its holder's address would dangle) ...
    EXPECT_EQ(pfbase::GlobalReAlloc(h, 64, pfbase::kGmemMoveable), nullptr);
    EXPECT_EQ(pfbase::GlobalSize(h), 4u);
    // ... but may shrink in place; the cut bytes come back as zeros later.
    EXPECT_EQ(pfbase::GlobalReAlloc(h, 2, pfbase::kGmemMoveable), h);
    EXPECT_EQ(pfbase::GlobalUnlock(h), 0);

    // Growth is zero-filled even without kGmemZeroInit.
    ASSERT_EQ(pfbase::GlobalReAlloc(h, 4096, pfbase::kGmemMoveable), h);
    EXPECT_EQ(pfbase::GlobalSize(h), 4096u);
    p = static_cast<uint8_t*>(pfbase::GlobalLock(h));
    EXPECT_EQ(p[0], 0x11);
    EXPECT_EQ(p[1], 0x22);
    for (std::size_t i = 2; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
    pfbase::GlobalUnlock(h);
    EXPECT_TRUE(pfbase::GlobalFree(h));
}

TEST(GlobalMemory, DeadHandlesAreRefused) {
    GlobalHandle h = pfbase::GlobalAlloc(pfbase::kGmemMoveable, 8);
    ASSERT_TRUE(pfbase::GlobalFree(h));
    // The freed slot is reused at once; the old handle still names nothing.
    GlobalHandle again = pfbase::GlobalAlloc(pfbase::kGmemMoveable, 8);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, h);

    int local = 0;
    const GlobalHandle dead[] = {h, nullptr, reinterpret_cast<GlobalHandle>(&local),
                                 reinterpret_cast<GlobalHandle>(uintptr_t(0xFFFFFFFFFFFFull))};
    for (GlobalHandle d : dead) {
        EXPECT_EQ(pfbase::GlobalLock(d), nullptr);
        EXPECT_EQ(pfbase::GlobalSize(d), 0u);
        EXPECT_EQ(pfbase::GlobalFlags(d), pfbase::kGmemInvalidHandle);
        EXPECT_EQ(pfbase::GlobalUnlock(d), pfbase::kGlobalBadHandle);
        EXPECT_EQ(pfbase::GlobalReAlloc(d, 16, 0), nullptr);
        EXPECT_FALSE(pfbase::GlobalFree(d));
    }
    EXPECT_EQ(pfbase::GlobalSize(again), 8u);
    EXPECT_TRUE(pfbase::GlobalFree(again));
}

TEST(GlobalMemory, AllocationFailureReachesAllocAndReAlloc) {
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_EQ(pfbase::GlobalAlloc(pfbase::kGhnd, 32), nullptr);
    }
    GlobalHandle h = pfbase::GlobalAlloc(pfbase::kGhnd, 2);
    ASSERT_NE(h, nullptr);
    static_cast<uint8_t*>(pfbase::GlobalLock(h))[0] = 7;
    pfbase::GlobalUnlock(h);
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_EQ(pfbase::GlobalReAlloc(h, 1 << 20, pfbase::kGhnd), nullptr);
    }
    // A failed reallocation leaves the block as it was.
    EXPECT_EQ(pfbase::GlobalSize(h), 2u);
    EXPECT_EQ(static_cast<uint8_t*>(pfbase::GlobalLock(h))[0], 7);
    EXPECT_TRUE(pfbase::GlobalFree(h));
}

TEST(GlobalMemory, BlocksMadeOnOneThreadAreFreedOnAnother) {
    std::vector<GlobalHandle> handles(64);
    std::thread maker([&] {
        for (auto& h : handles) h = pfbase::GlobalAlloc(pfbase::kGhnd, 24);
    });
    maker.join();
    std::thread freer([&] {
        for (auto h : handles) EXPECT_TRUE(pfbase::GlobalFree(h));
    });
    freer.join();
    for (auto h : handles) EXPECT_EQ(pfbase::GlobalSize(h), 0u);
}

} // namespace
