/*
 * Runs the shading kernels and the byte expansion table on tiny hand-computed inputs. A sample is
 * optionally linearised through a table, multiplied by its gain, where 4096 means 1.0, shifted by
 * its offset and clamped to 0..M, M being 2^bits - 1. Destinations are filled with marker values
 * first, so a pixel that must stay untouched can be told from a written one. The dump test also
 * switches a folder setting that outlives a single kernel call.
 */
#include "image/TestFileFolder.h"
#include "kernels/Shading.h"
#include "kernels/TransferExpansion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace devcore;
namespace fs = std::filesystem;

namespace {

// Shades one sample with a 1x1 map and returns the result.
int ShadeOne(int sample, int bits, const uint16_t* gain, const int16_t* offset) {
    const uint16_t src = uint16_t(sample);
    // A marker no case expects, so a kernel that skips the pixel fails instead of passing by
    // chance.
    uint16_t dst = 0xDEAD;
    ShadingMaps maps{gain, offset, 1, 1};
    ApplyShadingMono(nullptr, 0, &src, 0, 0, 1, bits, KernelRegion{0, 0, 1, 1}, 1, 1, maps, &dst, 1, 1);
    return dst;
}

} // namespace

TEST(ShadingCore, ThreeFormsClampToTheSampleRange) {
    struct Case {
        const char* name;
        bool useGain, useOffset;
        uint16_t gain;
        int16_t offset;
        int sample, bits, expected;
    };
    // Gain products are cut, not rounded: 1 * 65535 / 4096 = 15.9998 gives 15, and 1001 * 2048 /
    // 4096 = 500.5 gives 500. In the 16-bit rows 65535 * 65535 = 4294836225 exceeds a signed
    // 32-bit integer, so a signed product would wrap before the clamp to 65535.
    const Case cases[] = {
        {"unit gain, zero offset", true, true, 4096, 0, 1234, 14, 1234},
        {"largest gain on 1", true, false, 65535, 0, 1, 14, 15},
        {"negative offset beyond the scaled sample", true, true, 8192, -500, 200, 14, 0},
        {"sum above M", true, true, 8192, 100, 16000, 14, 16383},
        {"gain only above M", true, false, 6000, 0, 16383, 14, 16383},
        {"gain only halves", true, false, 2048, 0, 1001, 14, 500},
        {"offset only negative", false, true, 0, -300, 200, 14, 0},
        {"offset only above M", false, true, 0, 300, 16200, 14, 16383},
        {"offset only inside", false, true, 0, -30, 200, 14, 170},
        {"16-bit product beyond 31 bits", true, false, 65535, 0, 65535, 16, 65535},
        {"16-bit product with offset", true, true, 65535, -1, 40000, 16, 65535},
    };
    for (const Case& c : cases) {
        // A null map pointer selects the form, so the gain of 0 in the offset-only rows never
        // reaches the kernel.
        EXPECT_EQ(ShadeOne(c.sample, c.bits, c.useGain ? &c.gain : nullptr, c.useOffset ? &c.offset : nullptr),
                  c.expected)
            << c.name;
    }
}

TEST(ShadingCore, LinearisationTablesAreUsedByPositionAndTheirIndexIsCut) {
    const int bits = 8;
    std::vector<double> tables[4];
    const double* ptr[4];
    for (int k = 0; k < 4; ++k) {
        tables[k].resize(256);
        for (int i = 0; i < 256; ++i) tables[k][std::size_t(i)] = 1000.0 * (k + 1);   // clamped to 2^bits = 256
        // Sample 10 reads 10, 20, 30 or 40 depending on the table, so each output shows which
        // position in the 2x2 cell picked it.
        tables[k][10] = 10.0 * (k + 1);
        ptr[k] = tables[k].data();
    }
    // 2x2 frame of sample 10, and a stray sample of 900 (beyond the table).
    const uint16_t src[4] = {10, 10, 10, 900};
    std::vector<uint16_t> gain(4, 4096);
    ShadingMaps maps{gain.data(), nullptr, 2, 2};
    uint16_t dst[4] = {};
    ApplyShadingBayer(ptr, 256, src, 0, 0, 2, bits, KernelRegion{0, 0, 2, 2}, 1, 1, maps, dst, 2, 2);
    EXPECT_EQ(dst[0], 10);
    EXPECT_EQ(dst[1], 20);
    EXPECT_EQ(dst[2], 30);
    EXPECT_EQ(dst[3], 255);   // the last entry (256), clamped to M
    // A table shorter than 2^bits is not used.
    ApplyShadingBayer(ptr, 255, src, 0, 0, 2, bits, KernelRegion{0, 0, 2, 2}, 1, 1, maps, dst, 2, 2);
    // With 255 entries the tables are ignored, and sample 10 at unit gain stays 10 instead of
    // becoming 20.
    EXPECT_EQ(dst[1], 10);
}

TEST(ShadingCore, MapOffsetSelectsTheSensorPositionAndOutputsOutsideTheMapStay) {
    // A 3x2 map; the 2x2 frame lies at map (1, 0): its second column is past
    // a 2-wide map and must not be written.
    const uint16_t gain[6] = {4096, 8192, 2048, 4096, 4096, 4096};
    const uint16_t src[4] = {100, 100, 100, 100};
    uint16_t dst[4] = {1, 1, 1, 1};
    ShadingMaps maps{gain, nullptr, 3, 2};
    ApplyShadingMono(nullptr, 0, src, 1, 0, 2, 12, KernelRegion{0, 0, 2, 2}, 1, 1, maps, dst, 2, 2);
    // Frame column 0 reads map column 1, so 100 * 8192 / 4096 = 200; column 1 reads map column 2,
    // so 100 * 2048 / 4096 = 50.
    EXPECT_EQ(dst[0], 200);
    EXPECT_EQ(dst[1], 50);
    // With a stride of 2, frame column 1 falls on map column 2, which would already be the next
    // map row, so the pixel must keep its 7.
    maps.stride = 2;
    const uint16_t narrow[4] = {4096, 8192, 4096, 8192};
    maps.gain = narrow;
    uint16_t out[4] = {7, 7, 7, 7};
    ApplyShadingMono(nullptr, 0, src, 1, 0, 2, 12, KernelRegion{0, 0, 2, 2}, 1, 1, maps, out, 2, 2);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], 7);
}

TEST(ShadingCore, BayerKernelWritesNoColumnPastAnOddDestination) {
    std::vector<uint16_t> src(6 * 4, 50), gain(6 * 4, 4096);
    // The extra element is a guard: a write to column 3 of the last row would land at 3 * 3 + 3 =
    // 12.
    std::vector<uint16_t> dst(3 * 4 + 1, 0xBEEF);
    ShadingMaps maps{gain.data(), nullptr, 6, 4};
    ApplyShadingBayer(nullptr, 0, src.data(), 0, 0, 6, 12, KernelRegion{0, 0, 6, 4}, 1, 1, maps, dst.data(), 3, 4);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(dst[std::size_t(i)], 50) << i;
    EXPECT_EQ(dst[12], 0xBEEF);
}

TEST(ShadingCore, FieldKernelWritesRowsOfItsParityFromHalfRows) {
    // Field of the odd rows (flag 0): field row k is frame row 2k+1.
    const uint16_t field[2 * 2] = {10, 11, 20, 21};
    std::vector<uint16_t> gain(2 * 4, 4096);
    // Doubling only this entry proves the map is read by frame row: field row 1 lands on frame row
    // 3, where 21 * 2 = 42.
    gain[3 * 2 + 1] = 8192;   // frame row 3, column 1
    ShadingMaps maps{gain.data(), nullptr, 2, 4};
    std::vector<uint16_t> dst(2 * 4, 0);
    ApplyShadingField(0, nullptr, 0, field, 0, 0, 2, 12, KernelRegion{0, 0, 2, 4}, 1, maps, dst.data(), 2, 4);
    EXPECT_EQ(dst, (std::vector<uint16_t>{0, 0, 10, 11, 0, 0, 20, 42}));
}

TEST(ShadingMono8, WritesItsSourceDumpOnlyWhenTheTestFolderIsSet) {
    const fs::path dir = fs::temp_directory_path() / "devcore_shading_dump";
    // A dump left by an aborted run would make the check for no file fail.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const uint8_t src[4] = {0, 127, 254, 255};
    const uint16_t gain[4] = {4096, 4096, 4096, 4096};
    ShadingMaps maps{gain, nullptr, 2, 2};
    uint16_t dst[4] = {};
    ByteTransfer t{8, 14, 2};
    ApplyShadingMono8(nullptr, 0, src, 0, 0, 2, t, KernelRegion{0, 0, 2, 2}, 1, 1, maps, dst, 2, 2);
    EXPECT_FALSE(fs::exists(dir / "image.bia"));
    EXPECT_EQ(dst[3], 16383);
    testhook::SetTestFileFolder(dir.string());
    ApplyShadingMono8(nullptr, 0, src, 0, 0, 2, t, KernelRegion{0, 0, 2, 2}, 1, 1, maps, dst, 2, 2);
    testhook::SetTestFileFolder("");
    EXPECT_TRUE(fs::exists(dir / "image.bia"));
    // One byte for each of the four source pixels plus 32 more, so the dump holds the 8-bit source
    // and not the 16-bit result. The file must be closed when the kernel returns for this size to
    // be right.
    EXPECT_EQ(fs::file_size(dir / "image.bia"), 32u + 4);
    fs::remove_all(dir);
}

TEST(ByteExpansion, DividesBy254ForEightInputBits) {
    uint32_t table[256];
    BuildByteExpansionTable(2, 8, nullptr, table, 16383);
    EXPECT_EQ(table[0], 0u);
    // This mode rounds: 127 * 16383 / 254 = 8191.5 becomes 8192.
    EXPECT_EQ(table[127], uint32_t(127 * 16383.0 / 254 + 0.5));
    EXPECT_EQ(table[254], 16383u);
    // 255 * 16383 / 254 is about 16447, so the top byte is clamped.
    EXPECT_EQ(table[255], 16383u);
    BuildByteExpansionTable(1, 8, nullptr, table, 16383);
    // The square law cuts instead: a quarter of 16383 is 4095.75, giving 4095.
    EXPECT_EQ(table[127], uint32_t(16383.0 / (254.0 * 254.0) * 127 * 127));
    // Fewer input bits than the byte: the square law's index stays in the table.
    std::vector<double> lin(16384);
    for (std::size_t i = 0; i < lin.size(); ++i) lin[i] = double(i) / 2;
    BuildByteExpansionTable(1, 6, lin.data(), table, 16383);
    // The index is held at 16383, whose entry 8191.5 is cut to 8191.
    EXPECT_EQ(table[200], uint32_t(16383 / 2));
}
