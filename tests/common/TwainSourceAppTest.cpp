// The test application against the engine's test source, through the
// source manager: the generated picture arrives by native and by memory
// transfer and is written as a bitmap file equal to it.
#include "XferPicture.h"

#include "../platform/TestFolder.h"

#include "twainapp/Acquisition.h"

#include "base/GlobalMemory.h"
#include "twain/Constants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using twainapp::Mechanism;

constexpr uint32_t kWidth = 37;
constexpr uint32_t kHeight = 23;

uint32_t Read32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Read16(const std::vector<uint8_t>& b, std::size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Reads the file as any bitmap reader would and holds every sample of the
// picture against the generated one. A memory transfer's colour samples
// come red first and the test application stores them blue first, as a
// bitmap keeps them (`turned`).
void ExpectPictureFile(const std::string& path, uint32_t samples, bool turned) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 54u) << path;
    ASSERT_EQ(file[0], 'B');
    ASSERT_EQ(file[1], 'M');
    const uint32_t offBits = Read32(file, 10);
    EXPECT_EQ(Read32(file, 14), 40u);
    EXPECT_EQ(Read32(file, 18), kWidth);
    ASSERT_EQ(Read32(file, 22), kHeight);   // bottom-up
    ASSERT_EQ(Read16(file, 28), samples * 8);
    const uint32_t stride = (kWidth * samples + 3) / 4 * 4;
    ASSERT_GE(file.size(), offBits + std::size_t(stride) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        const std::size_t row = offBits + std::size_t(kHeight - 1 - y) * stride;
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t c = 0; c < samples; ++c)
                ASSERT_EQ(file[row + x * samples + c], xfertest::Sample(x, y, turned ? samples - 1 - c : c))
                    << "x " << x << ", y " << y << ", channel " << c;
    }
}

struct Case {
    const char* name;
    Mechanism mechanism;
    int pixelType;
    uint32_t bufferBytes;
    int strips;   // memory transfer strips, 0 for a native transfer
};

class TwainEngineApp : public ::testing::TestWithParam<Case> {
protected:
    TwainEngineApp() : folder("engine-app") {}
    void TearDown() override { EXPECT_EQ(pfbase::GlobalLiveBlocks(), liveBlocks); }

    pftest::TestFolder folder;
    std::size_t liveBlocks = pfbase::GlobalLiveBlocks();
};

TEST_P(TwainEngineApp, TheGeneratedPictureArrivesThroughTheEngine) {
    const Case& c = GetParam();
    twainapp::Options options;
    options.sourceFolder = ENGINE_TEST_SOURCES;
    options.productName = "Engine Test Source";
    options.mechanism = c.mechanism;
    options.pixelType = c.pixelType;
    options.bufferBytes = c.bufferBytes;
    options.outputFile = (folder / "picture.bmp").string();
    options.timeoutMs = 10000;
    std::string report;
    const twainapp::Outcome outcome =
        twainapp::Acquire(options, [&report](const std::string& line) { report += line + "\n"; });
    ASSERT_EQ(outcome.images, 1) << report;
    EXPECT_EQ(outcome.strips, c.strips) << report;
    const uint32_t samples = c.pixelType == TWPT_GRAY ? 1 : 3;
    ExpectPictureFile(options.outputFile, samples, c.mechanism == Mechanism::Memory && samples == 3);
    // One image, then the source asks to be closed and is closed.
    EXPECT_NE(report.find("Ended the transfer, 0 more pending"), std::string::npos) << report;
    EXPECT_NE(report.find("The source sent MSG_CLOSEDSREQ"), std::string::npos) << report;
    EXPECT_NE(report.find("Closed the source ("), std::string::npos) << report;
}

// 24-bit rows of 37 pixels take 112 bytes: a buffer of three rows brings
// the 23 rows in 8 strips.
INSTANTIATE_TEST_SUITE_P(
    Mechanisms, TwainEngineApp,
    ::testing::Values(Case{"Native", Mechanism::Native, -1, 0, 0}, Case{"Memory", Mechanism::Memory, -1, 0, 1},
                      Case{"NativeGrey", Mechanism::Native, TWPT_GRAY, 0, 0},
                      Case{"MemoryGrey", Mechanism::Memory, TWPT_GRAY, 0, 1},
                      Case{"MemoryThreeRows", Mechanism::Memory, -1, 3 * 112, 8}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

} // namespace
