/*
 * Writes images to BIA files and reads them back byte by byte, then checks how numbered test dumps
 * are named, limited and cropped. The file tests share one layout: a 32-byte header followed by
 * rows without padding. Each test that writes files works in a TempFolder of its own, whose
 * destructor deletes it. The dump tests add the settings record, whose flags, count and file name
 * decide whether a frame is written and where.
 */
#include "image/BiaFile.h"
#include "image/ImageBuffer.h"
#include "image/TestFileFolder.h"
#include "image/TestImageDump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace devcore;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary folder, removed again when the test ends.
struct TempFolder {
    fs::path path;
    TempFolder() {
        // Naming the folder after the running test keeps tests from finding each other's files.
        path = fs::temp_directory_path() /
               ("devcore_bia_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An aborted earlier run may have left the folder behind, and old files would falsify the
        // existence checks.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// A file that cannot be opened reads as an empty vector, so the size assertions in the tests catch
// it before bytes are indexed.
std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint16_t U16(const std::vector<uint8_t>& f, std::size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }
int32_t I32(const std::vector<uint8_t>& f, std::size_t at) {
    // The bytes are widened to unsigned before shifting, because a byte of 128 or more shifted by
    // 24 would not fit a signed int.
    return int32_t(uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24);
}

} // namespace

TEST(BiaFile, ThreePlaneFileHasItsHeaderAndPlaneTwoFirstInEveryRow) {
    TempFolder dir;
    CPlaneImageBuffer img;
    ASSERT_EQ(img.Create(3, 2, 12, DVC_FORMAT_PLANES), kBufferOk);
    // Plane and position can be read off the value: plane 2, index 3 holds 203.
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 6; ++i) static_cast<uint16_t*>(img.image.plane[p])[i] = uint16_t(100 * p + i);
    img.image.whiteLevel = 4095;
    const fs::path file = dir.path / "planes.bia";
    ASSERT_EQ(img.WriteBia(file.string(), 17), kBiaWritten);
    const std::vector<uint8_t> f = ReadAll(file);
    ASSERT_EQ(f.size(), 32u + 3 * 6 * 2);
    EXPECT_EQ(U16(f, 0), 3);
    EXPECT_EQ(U16(f, 2), 2);
    EXPECT_EQ(U16(f, 4), 6);   // three planes of 2 bytes
    EXPECT_EQ(U16(f, 6), 1);
    // Bytes 8 to 19 stay zero; the number passed to WriteBia follows at 20 and the white level at
    // 28.
    for (int b = 8; b < 20; ++b) EXPECT_EQ(f[std::size_t(b)], 0);
    EXPECT_EQ(I32(f, 20), 17);
    EXPECT_EQ(I32(f, 24), 1);
    EXPECT_EQ(I32(f, 28), 4095);
    // Row 1: plane 2, plane 1, plane 0, each of three samples.
    const std::size_t row1 = 32 + 18;
    EXPECT_EQ(U16(f, row1), 203);
    EXPECT_EQ(U16(f, row1 + 6), 103);
    EXPECT_EQ(U16(f, row1 + 12), 3);
}

TEST(BiaFile, DibFileHasZeroTailAndColourRowsFromTheTop) {
    TempFolder dir;
    CPlaneImageBuffer img;
    ASSERT_EQ(img.Create(1, 2, 8, DVC_FORMAT_DIB), kBufferOk);
    uint8_t* d = static_cast<uint8_t*>(img.image.data);
    // Memory row 1 is the top image row.
    const uint8_t rows[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::memcpy(d, rows, 8);
    img.image.whiteLevel = 255;
    const fs::path file = dir.path / "dib.bia";
    ASSERT_EQ(img.WriteBia(file.string(), 5), kBiaWritten);
    const std::vector<uint8_t> f = ReadAll(file);
    ASSERT_EQ(f.size(), 32u + 6);
    EXPECT_EQ(U16(f, 4), 3);
    EXPECT_EQ(U16(f, 6), 1);
    // The number 5 and the white level 255 are not stored for a DIB: the header is zero from byte
    // 8 on.
    for (int b = 8; b < 32; ++b) EXPECT_EQ(f[std::size_t(b)], 0) << b;
    // The file drops the padding and turns the row order round, so memory row 1 comes first.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 32, f.end()), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

TEST(BiaFile, WriterResultsForBadInput) {
    TempFolder dir;
    CImageBuffer img;
    EXPECT_EQ(img.WriteBia((dir.path / "none.bia").string()), kBiaNothingToWrite);   // no size
    ASSERT_EQ(img.Create(2, 2, 8), kBufferOk);
    EXPECT_EQ(img.WriteBia(""), kBiaNothingToWrite);
    // The writer does not create missing folders; it reports that the file cannot be created.
    EXPECT_EQ(img.WriteBia((dir.path / "missing" / "x.bia").string()), kBiaCannotCreate);
    EXPECT_EQ(WriteImageBia("x.bia", nullptr, std::nullopt), kBiaNothingToWrite);
    EXPECT_FALSE(fs::exists(dir.path / "none.bia"));
}

TEST(TestImageDump, NamesComeFromTheConfiguredFileName) {
    EXPECT_EQ(ParseTrailingNumber("shot0042.raw"), 42);
    EXPECT_EQ(ParseTrailingNumber("shot.raw"), 0);
    EXPECT_EQ(GetDumpBaseName("shot0042.raw"), "shot");
    // A name made up of digits leaves no base, so the default base is used.
    EXPECT_EQ(GetDumpBaseName("123"), "testimage");
    EXPECT_EQ(GetDumpExtension("shot0042.raw"), ".raw");
    EXPECT_EQ(GetDumpExtension("shot"), ".bia");
    TestImageSettings s{};
    std::strcpy(s.folder, "C:\\dumps");
    std::strcpy(s.fileName, "shot7.raw");
    // The path is folder, base, kind, frame number and extension; the 7 in the configured name is
    // replaced by the 9 passed in.
    EXPECT_EQ(GetDumpPath(s, "lli", 9), "C:\\dumps\\shotlli9.raw");
}

TEST(TestImageDump, FramesAreWrittenWithinTheCountAndCutToEvenSize) {
    TempFolder dir;
    TestImageSettings s{};
    s.flags = kDumpRaw | kDumpResult;
    // With the name f10 and a count of 2, number 12 is still written and 13 is not.
    s.frameCount = 2;
    std::snprintf(s.folder, sizeof s.folder, "%s", dir.path.string().c_str());
    std::strcpy(s.fileName, "f10");
    // An odd 5 x 3 frame, numbered row by row, shows the cut to 4 x 2.
    std::vector<uint16_t> frame(5 * 3);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = uint16_t(i);
    DvcImage img{};
    img.data = frame.data();
    img.format = DVC_FORMAT_SINGLE_PLANE;
    img.width = 5;
    img.height = 3;
    img.bitDepth = 14;
    img.whiteLevel = 16383;
    CTestImageDump dumps;
    EXPECT_EQ(dumps.DumpFrame(s, kDumpLli, 10, img), 0);   // flag not set
    EXPECT_EQ(dumps.DumpFrame(s, kDumpRaw, 13, img), 0);   // beyond the count
    EXPECT_EQ(dumps.DumpFrame(s, kDumpRaw, 12, img), 1);   // ran, written (0 above the low byte)
    const std::vector<uint8_t> f = ReadAll(dir.path / "fraw12.bia");
    ASSERT_EQ(f.size(), 32u + 4 * 2 * 2);
    EXPECT_EQ(U16(f, 0), 4);
    EXPECT_EQ(U16(f, 2), 2);
    EXPECT_EQ(I32(f, 28), 16383);
    // Row 1 begins after four samples of 2 bytes in the file but after five samples in memory, so
    // the source stride must stay 5 despite the cut.
    EXPECT_EQ(U16(f, 32 + 8), 5);   // row 1 starts with sample (1, 0)
    EXPECT_TRUE(dumps.DumpResult(s, 11, img));
    EXPECT_TRUE(fs::exists(dir.path / "fres11.bia"));
    TestImageSettings none = s;
    // Number 11 was accepted just before, so a count of zero alone switches the dump off.
    none.frameCount = 0;
    EXPECT_FALSE(dumps.DumpResult(none, 11, img));
}

TEST(TestImageDump, TwoEnginesDumpIndependently) {
    TempFolder dir;
    // The file name stays unset, so the dumps take the default base and extension.
    TestImageSettings s{};
    s.flags = kDumpRaw;
    s.frameCount = 5;
    std::snprintf(s.folder, sizeof s.folder, "%s", dir.path.string().c_str());
    std::vector<uint8_t> small(4, 1), large(64, 2);
    DvcImage a{}, b{};
    a.data = small.data();
    a.format = b.format = DVC_FORMAT_SINGLE_PLANE;
    a.width = a.height = 2;
    a.bitDepth = b.bitDepth = 8;
    b.data = large.data();
    b.width = b.height = 8;
    CTestImageDump first, second;
    EXPECT_EQ(first.DumpFrame(s, kDumpRaw, 1, a), 1);
    EXPECT_EQ(second.DumpFrame(s, kDumpRaw, 2, b), 1);
    // Dumping the small image again after the other object's 8 x 8 one shows that neither size nor
    // content leaks between them: the file must hold 4 samples of value 1.
    EXPECT_EQ(first.DumpFrame(s, kDumpRaw, 3, a), 1);
    const std::vector<uint8_t> f = ReadAll(dir.path / "testimageraw3.bia");
    ASSERT_EQ(f.size(), 32u + 4);
    EXPECT_EQ(f[32], 1);
}

TEST(TestFileFolder, UnsetByDefaultAndSetThroughTheHook) {
    EXPECT_EQ(GetTestFileFolder(), "");
    testhook::SetTestFileFolder("/tmp/x");
    EXPECT_EQ(GetTestFileFolder(), "/tmp/x");
    // The folder setting outlives the test, so it is cleared again for whatever runs next in the
    // process.
    testhook::SetTestFileFolder("");
    EXPECT_EQ(GetTestFileFolder(), "");
}
