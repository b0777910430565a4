/*
 * Checks how an image is cut into main and seam slices, how a requested thread count is limited,
 * and where the default count comes from: the first character of a small text file, or the core
 * count when that is no digit.
 */
#include "engine/pipeline/CpuInfo.h"
#include "engine/pipeline/SliceGeometry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace devcore;

namespace {

std::vector<int32_t> Heights(int32_t rows, int32_t n) {
    int32_t h[kMaxPipelineThreads] = {};
    MainSliceHeights(rows, n, h);
    return {h, h + n};
}

// Each inner border is a multiple of the whole nominal height, rounded up to an even row, and the
// last slice takes the rest. For 1230 rows in 4 slices the borders 307, 614 and 921 become 308,
// 614 and 922, which gives 308, 306, 308 and 308.
TEST(MainSliceHeights, StayEvenForOddAndEvenNominalHeights) {
    EXPECT_EQ(Heights(1234, 4), (std::vector<int32_t>{308, 308, 308, 310}));
    EXPECT_EQ(Heights(1230, 4), (std::vector<int32_t>{308, 306, 308, 308}));
    EXPECT_EQ(Heights(1024, 8), (std::vector<int32_t>(8, 128)));
    EXPECT_EQ(Heights(1024, 3), (std::vector<int32_t>{342, 340, 342}));
    EXPECT_EQ(Heights(7, 1), (std::vector<int32_t>{7}));
}

TEST(SeamStartRow, CentresOnTheBorderRoundedDownToEven) {
    EXPECT_EQ(SeamStartRow(1024, 4, 0, 32), 256 - 48);
    EXPECT_EQ(SeamStartRow(1230, 4, 1, 10), (614 - 15) & ~1);
}

TEST(ClampThreadCount, ZeroIsSerialAndTwelveIsEight) {
    EXPECT_EQ(ClampThreadCount(0).count, 1);
    EXPECT_FALSE(ClampThreadCount(0).parallel);
    EXPECT_FALSE(ClampThreadCount(1).parallel);
    EXPECT_TRUE(ClampThreadCount(3).parallel);
    EXPECT_EQ(ClampThreadCount(12).count, 8);
    EXPECT_EQ(SliceCount(ClampThreadCount(12).count), 15);
}

class CpuCountFile : public ::testing::Test {
protected:
    std::string folder;
    void SetUp() override {
        // mkdtemp writes the unique name back into its argument, so this has to be a writable
        // array.
        char tmpl[] = "/tmp/cpucountXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
    }
    void TearDown() override {
        std::remove((folder + "/cpucount.txt").c_str());
        rmdir(folder.c_str());
    }
    void Write(const std::string& text) { std::ofstream(folder + "/cpucount.txt") << text; }
};

// A file with 12 gives 1, and x reads as 0, which makes the default fall back to the core count.
// An empty file reads like a missing one, as -1.
TEST_F(CpuCountFile, OnlyTheFirstCharacterCounts) {
    EXPECT_EQ(ReadCpuCountFile(folder), -1);
    Write("3");
    EXPECT_EQ(ReadCpuCountFile(folder), 3);
    EXPECT_EQ(DefaultThreadCount(folder), 3);
    Write("12");
    EXPECT_EQ(DefaultThreadCount(folder), 1);
    Write("x");
    EXPECT_EQ(ReadCpuCountFile(folder), 0);
    EXPECT_EQ(DefaultThreadCount(folder), CCpuInfo().coreCount);
    Write("");
    EXPECT_EQ(ReadCpuCountFile(folder), -1);
}

TEST(CCpuInfo, CoreCountIsPackagesTimesCoresPerPackage) {
    const CCpuInfo info;
    EXPECT_GE(info.packages, 1);
    EXPECT_GE(info.coresPerPackage, 1);
    EXPECT_EQ(info.coreCount, info.packages * info.coresPerPackage);
    if (!IsGenuineIntel()) {
        EXPECT_EQ(info.coresPerPackage, 1);
    }
    uint32_t regs[4];
    EXPECT_EQ(CpuidQuery(0, "NoSuchVendor", regs), -1);
    EXPECT_EQ(CpuidQuery(0xFFFFFFF0u, nullptr, regs), -1);
}

} // namespace
