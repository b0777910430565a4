/*
 * Checks that committed memory arrives zeroed and writable up to its last byte, and that bad
 * arguments and failed allocations are refused.
 */
#include "base/VirtualMemory.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(VirtualMemory, CommittedBlockIsZeroedAndWritable) {
    // Five bytes beyond three blocks of 4096, so the size is no multiple of 4096.
    const std::size_t bytes = 3 * 4096 + 5;
    auto* p = static_cast<uint8_t*>(pfbase::CommitMemory(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    p[bytes - 1] = 0xAB;
    EXPECT_TRUE(pfbase::ReleaseMemory(p, bytes));
}

TEST(VirtualMemory, RefusalsAndBadArguments) {
    EXPECT_EQ(pfbase::CommitMemory(0), nullptr);
    EXPECT_FALSE(pfbase::ReleaseMemory(nullptr, 16));
    // Makes a request fail that is valid in itself.
    pfbase::AllocationFailureScope fail(1);
    EXPECT_EQ(pfbase::CommitMemory(64), nullptr);
}

} // namespace
