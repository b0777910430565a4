// The bitmap object and the DIB helpers.
#include "common/Dib.h"

#include "../platform/TestFolder.h"

#include "classlib/Archive.h"
#include "ui/Gdi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using pfbase::BITMAPINFOHEADER;

// A locked view of a block for the test's own reading and writing.
struct Locked {
    // The header pointer is good only between this lock and the unlock in the destructor, so a
    // view must not outlive its block. Each view adds one to the block's lock count and takes it
    // off again, which is why the tests keep views in short inner scopes.
    explicit Locked(pfbase::GlobalHandle h) : handle(h), header(static_cast<BITMAPINFOHEADER*>(pfbase::GlobalLock(h))) {}
    ~Locked() { pfbase::GlobalUnlock(handle); }
    // The start of the pixels depends on the header, since the colour table lies between the two.
    uint8_t* bits() const { return DIBBitsPointer(header); }
    pfbase::GlobalHandle handle;
    BITMAPINFOHEADER* header;
};

TEST(DibHelpers, Sizes) {
    struct Row {
        uint32_t width;
        uint16_t bits;
        uint32_t rowBytes;
    };
    // Rows are padded to a multiple of four bytes. 1001 pixels at 24 bits need 3003 bytes and take
    // 3004; 33 pixels at 1 bit need 5 bytes and take 8; 7 pixels at 48 bits need 42 and take 44.
    for (const Row& r : {Row{5, 8, 8}, Row{1001, 24, 3004}, Row{1024, 8, 1024}, Row{1, 1, 4}, Row{33, 1, 8},
                         Row{3, 4, 4}, Row{7, 48, 44}})
        EXPECT_EQ(DIBBytesPerLine(r.width, r.bits), r.rowBytes) << r.width << " x " << r.bits;

    // Up to 8 bits the count is two to the power of the bit count, so 0 bits gives 1. Above 8 bits
    // the pixels hold their colours themselves and the count is 0.
    const std::pair<uint16_t, uint32_t> colours[] = {{0, 1}, {1, 2}, {4, 16}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
    for (const auto& c : colours) EXPECT_EQ(ColorCountForBitCount(c.first), c.second) << c.first;

    struct Table {
        uint16_t bits;
        uint32_t compression;
        uint32_t used;
        uint32_t size;
    };
    // A used count of 0 means the full table, 256 entries of 4 bytes at 8 bits, while 10 used
    // entries take 40. With BI_BITFIELDS the table is three 4-byte colour masks, so 12 bytes.
    // Plain 24 and 32 bit images have none.
    for (const Table& t : {Table{8, pfbase::BI_RGB, 0, 1024}, Table{8, pfbase::BI_RGB, 10, 40},
                           Table{32, pfbase::BI_BITFIELDS, 0, 12}, Table{16, pfbase::BI_BITFIELDS, 0, 12},
                           Table{24, pfbase::BI_RGB, 0, 0}, Table{32, pfbase::BI_RGB, 0, 0}}) {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biBitCount = t.bits;
        h.biCompression = t.compression;
        h.biClrUsed = t.used;
        EXPECT_EQ(DIBColorTableSize(&h), t.size) << t.bits << "/" << t.compression << "/" << t.used;
    }

    // The header and the table of the bit count always count.
    EXPECT_EQ(DIBAllocationSize({5, 3}, 8), 8u * 3 + 1024 + 40);
    // Five pixels at 24 bits are 15 bytes, padded to 16, and there is no table to add.
    EXPECT_EQ(DIBAllocationSize({5, 3}, 24), 16u * 3 + 40);
}

TEST(DibHelpers, AllocateFillsTheHeaderAndGreyRamps) {
    pfbase::GlobalHandle block = AllocateDIB({6, 4}, 8, 3937);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pfbase::GlobalSize(block), DIBAllocationSize({6, 4}, 8));
    {
        // The inner scope gives the lock back before the block is used again further down.
        Locked l(block);
        const BITMAPINFOHEADER& h = *l.header;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 6);
        EXPECT_EQ(h.biHeight, 4);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 8);
        // Six bytes are padded to 8 per row, and four rows make 32.
        EXPECT_EQ(h.biSizeImage, 32u);
        EXPECT_EQ(h.biXPelsPerMeter, 3937);
        EXPECT_EQ(h.biYPelsPerMeter, 3937);
        // The full table is written out as 256 here and not left as 0.
        EXPECT_EQ(h.biClrUsed, 256u);
    }
    struct Ramp {
        uint16_t bits;
        std::vector<std::pair<uint32_t, pfbase::RGBQUAD>> entries;
    };
    // The ramp spreads the entries evenly over 0 to 255: the step is 255 / 15 = 17 at 4 bits and 1
    // at 8 bits. The fourth byte of an entry is 0 except for white at 1 bit, where it is 255.
    const Ramp ramps[] = {
        {1, {{0, {0, 0, 0, 0}}, {1, {255, 255, 255, 255}}}},
        {4, {{0, {0, 0, 0, 0}}, {1, {17, 17, 17, 0}}, {15, {255, 255, 255, 0}}}},
        {8, {{0, {0, 0, 0, 0}}, {77, {77, 77, 77, 0}}, {255, {255, 255, 255, 0}}}},
    };
    for (const Ramp& r : ramps) {
        pfbase::GlobalHandle b = AllocateDIB({3, 2}, r.bits, 0);
        ASSERT_TRUE(SetDIBGrayPalette(b));
        Locked l(b);
        // The table starts right behind the 40-byte header.
        const auto* table = reinterpret_cast<const pfbase::RGBQUAD*>(reinterpret_cast<uint8_t*>(l.header) + 40);
        // Comparing all four bytes covers the reserved byte as well as the three colours.
        for (const auto& e : r.entries) EXPECT_EQ(std::memcmp(&table[e.first], &e.second, 4), 0) << r.bits << ":" << e.first;
        pfbase::GlobalUnlock(b);
        pfbase::GlobalFree(b);
    }
    pfbase::GlobalHandle colour = AllocateDIB({3, 2}, 24, 0);
    // Without a colour table there is nothing to fill, so the call reports false, as it does for a
    // null handle.
    EXPECT_FALSE(SetDIBGrayPalette(colour));
    EXPECT_FALSE(SetDIBGrayPalette(nullptr));
    pfbase::GlobalFree(colour);
    pfbase::GlobalFree(block);
    // A size whose block would not fit 32 bits is refused, not wrapped.
    EXPECT_EQ(AllocateDIB({70000, 70000}, 24, 0), nullptr);
}

TEST(DibHelpers, AHeaderThatDoesNotDescribeItsBlockIsLeftAlone) {
    pfbase::GlobalHandle block = AllocateDIB({4, 4}, 8, 0);
    {
        Locked l(block);
        l.header->biHeight = 400;   // rows far past the block
    }
    EXPECT_FALSE(SetDIBGrayPalette(block));
    // FlipDIB returns nothing to check here. It has to compare the header with the block's size
    // first, because swapping 400 rows of 4 bytes would run past a block of 1080 bytes.
    FlipDIB(block, true, true);
    {
        Locked l(block);
        // The height is put right again so that the header size alone is wrong in the second
        // check.
        l.header->biHeight = 4;
        l.header->biSize = 12;
    }
    EXPECT_FALSE(SetDIBGrayPalette(block));
    // The refusals must give back their lock too; a count left above zero would show an early
    // return that skipped the unlock.
    EXPECT_EQ(pfbase::GlobalFlags(block) & pfbase::kGmemLockCount, 0u);
    pfbase::GlobalFree(block);
}

TEST(DibHelpers, FlipTurnsAndMirrors) {
    // 3 x 3 at 24 bits: pixel (x, y) holds x + 3y + 1 in all three bytes.
    auto make = [] {
        // The block comes back unlocked, since the view ends with the lambda. Three pixels take 9
        // bytes, padded to 12, which is the row step used below.
        pfbase::GlobalHandle b = AllocateDIB({3, 3}, 24, 0);
        Locked l(b);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x) std::memset(l.bits() + y * 12 + x * 3, int(x + 3 * y + 1), 3);
        return b;
    };
    // One byte per pixel is enough to follow its place, as all three bytes were set alike.
    auto pixels = [](pfbase::GlobalHandle b) {
        Locked l(b);
        std::vector<int> v;
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x) v.push_back(l.bits()[y * 12 + x * 3]);
        return v;
    };
    struct Case {
        bool mirror, flip;
        std::vector<int> after;
    };
    // Mirroring reverses the pixels within each row, and flipping reverses the order of the rows.
    // From 1 to 9 in reading order, the flip alone puts 7, 8, 9 first, the mirror alone starts
    // with 3, 2, 1, and both together count down from 9, a half turn.
    for (const Case& c : {Case{true, true, {9, 8, 7, 6, 5, 4, 3, 2, 1}}, Case{false, true, {7, 8, 9, 4, 5, 6, 1, 2, 3}},
                          Case{true, false, {3, 2, 1, 6, 5, 4, 9, 8, 7}}}) {
        pfbase::GlobalHandle b = make();
        FlipDIB(b, c.mirror, c.flip);
        EXPECT_EQ(pixels(b), c.after) << c.mirror << c.flip;
        pfbase::GlobalFree(b);
    }
    // 4-bit rows are not mirrored.
    pfbase::GlobalHandle b = AllocateDIB({2, 1}, 4, 0);
    {
        Locked l(b);
        // One byte holds the two pixels 1 and 2, so a mirrored row would read 0x21. With a single
        // row the flip has nothing to swap.
        l.bits()[0] = 0x12;
    }
    FlipDIB(b, true, true);
    {
        Locked l(b);
        EXPECT_EQ(l.bits()[0], 0x12);
    }
    pfbase::GlobalFree(b);
}

TEST(DibHelpers, HueSaturationIntensity) {
    struct Case {
        pfui::COLORREF colour;
        uint32_t hue, saturation, intensity;
    };
    // Intensity is the mean of the three channels in percent, cut to a whole number: one full
    // channel gives 33, two give 66, and grey 128 gives 50. Blue and yellow land on 239 and 59,
    // one below the nominal 240 and 60, and the table pins those results. Grey has no hue or
    // saturation and yields 0 for both.
    const Case cases[] = {
        {pfui::RGB(255, 0, 0), 0, 100, 33},      {pfui::RGB(0, 255, 0), 120, 100, 33},
        {pfui::RGB(0, 0, 255), 239, 100, 33},    {pfui::RGB(255, 255, 0), 59, 100, 66},
        {pfui::RGB(0, 255, 255), 180, 100, 66},  {pfui::RGB(255, 0, 255), 300, 100, 66},
        {pfui::RGB(128, 128, 128), 0, 0, 50},
    };
    for (const Case& c : cases) {
        // 999 lies outside the range of all three results, so an output that was not written fails
        // the comparison.
        uint32_t h = 999, s = 999, i = 999;
        RGBtoHSI(c.colour, &h, &s, &i);
        EXPECT_EQ(h, c.hue) << std::hex << c.colour;
        EXPECT_EQ(s, c.saturation) << std::hex << c.colour;
        EXPECT_EQ(i, c.intensity) << std::hex << c.colour;
    }
    struct Back {
        uint32_t hue, percent;
        pfui::COLORREF colour;
    };
    // A COLORREF keeps red in its low byte, so 0x0000FF is red and 0xFF0000 blue. The percentage
    // scales the channels and cuts: 50 percent of 255 is 127, or 0x7F. Hue 30 is halfway from red
    // to yellow, hence full red with green at 127. Hue 360 does not wrap round to red but gives
    // black.
    for (const Back& b : {Back{0, 100, 0x0000FF}, Back{120, 50, 0x007F00}, Back{360, 100, 0}, Back{240, 100, 0xFF0000},
                          Back{60, 100, 0x00FFFF}, Back{30, 100, 0x007FFF}})
        EXPECT_EQ(HueToColor(b.hue, b.percent), b.colour) << b.hue << " " << b.percent;
}

TEST(DibHelpers, FitRectPlacesTheContent) {
    struct Case {
        int32_t w, h;
        pfui::RECT frame;
        bool centre, keep;
        pfui::RECT out;
    };
    // Without keep the content is scaled to the frame at its own ratio: 200 x 100 becomes 100 x
    // 50, and centring puts half of the spare 50 above it. 100 x 300 becomes 33 wide, starting at
    // 33. With keep the 50 x 50 content stays at its size. Uncentred content sits at the frame's
    // top left corner, also when that is not the origin. Content without width ends as an empty
    // rectangle in the middle of the frame.
    const Case cases[] = {
        {200, 100, {0, 0, 100, 100}, true, false, {0, 25, 100, 75}},
        {50, 50, {0, 0, 100, 100}, true, true, {25, 25, 75, 75}},
        {50, 50, {0, 0, 100, 100}, false, true, {0, 0, 50, 50}},
        {50, 50, {10, 20, 110, 220}, false, false, {10, 20, 110, 120}},
        {100, 300, {0, 0, 100, 100}, true, false, {33, 0, 66, 100}},
        {0, 10, {0, 0, 100, 100}, true, false, {50, 50, 50, 50}},
    };
    for (const Case& c : cases) {
        pfui::RECT out{};
        FitRect(&out, c.w, c.h, c.frame, c.centre, c.keep);
        EXPECT_EQ(out, c.out) << c.w << "x" << c.h << " -> " << out.left << "," << out.top << "," << out.right << ","
                              << out.bottom;
    }
}

// ------------------------------------------------------------- files

// An independent reader of the files: the two headers by their published
// offsets, and the rows.
struct BmpFile {
    std::vector<uint8_t> bytes;
    // The value is put together from single bytes, lowest first, so the reader depends on neither
    // the machine's byte order nor alignment. The offset is not checked; callers compare the file
    // size first.
    uint32_t u32(std::size_t at) const {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    uint16_t u16(std::size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
};

// A file that cannot be opened gives an empty vector, not an error, so the size has to be asserted
// before anything is read by offset.
BmpFile ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return BmpFile{std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
}

TEST(DibFiles, GreyAndColourFilesReadBack) {
    pftest::TestFolder folder("dibfiles");
    struct Case {
        int32_t width, height;
        uint32_t samples;
        uint32_t fileSize, offset, rowBytes;
    };
    // The pixels start after 14 bytes of file header, 40 of info header and the table: 14 + 40 +
    // 1024 = 1078 for grey and 54 for colour. Adding the rows gives 1078 + 1024 x 768 = 787510 and
    // 54 + 3004 x 3 = 9066. The width of 1001 brings in a padding byte per row.
    for (const Case& c : {Case{1024, 768, 1, 787510, 1078, 1024}, Case{1001, 3, 3, 9066, 54, 3004}}) {
        SCOPED_TRACE(c.width);
        CDIB dib;
        pfbase::GlobalHandle block = AllocateDIB({c.width, c.height}, static_cast<uint16_t>(8 * c.samples), 2835);
        ASSERT_NE(dib.Attach(block, c.samples, 1), nullptr);
        // The palette goes in through the handle while the object holds the block. The 24-bit case
        // has no table to fill.
        if (c.samples == 1) SetDIBGrayPalette(block);
        // Each row starts 7 higher than the one before, so a wrong row step or pixel offset shows
        // up as a wrong value in the file.
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                std::memset(dib.GetPixelAddress(uint32_t(x), uint32_t(y)), (x + 7 * y) & 0xFF, c.samples);
        EXPECT_EQ(dib.GetRowBytes(), c.rowBytes);
        const std::string path = (folder / "image.bmp").string();
        ASSERT_TRUE(dib.SaveToFile(path));
        const BmpFile f = ReadFile(path);
        ASSERT_EQ(f.bytes.size(), c.fileSize);
        // The file starts with the letters B and M, which read as 0x4D42 with the low byte first.
        EXPECT_EQ(f.u16(0), 0x4D42);
        EXPECT_EQ(f.u32(2), c.fileSize);
        EXPECT_EQ(f.u32(10), c.offset);
        // The info header begins at 14, behind the file header; width, height and bit count follow
        // at 18, 22 and 28.
        EXPECT_EQ(f.u32(14), 40u);
        EXPECT_EQ(int32_t(f.u32(18)), c.width);
        // A positive height marks rows stored from the bottom up.
        EXPECT_EQ(int32_t(f.u32(22)), c.height);
        EXPECT_EQ(f.u16(28), 8 * c.samples);
        if (c.samples == 1) {
            EXPECT_EQ(f.bytes[54 + 4 * 200], 200);   // grey ramp entry 200
        }
        // The first and last rows and columns are the ones a shifted or shortened write would
        // spoil. Row 0 in memory is also row 0 in the file, with no reordering on saving.
        for (int32_t y : {0, c.height - 1})
            for (int32_t x : {0, 1, c.width - 1})
                EXPECT_EQ(f.bytes[c.offset + std::size_t(y) * c.rowBytes + std::size_t(x) * c.samples], (x + 7 * y) & 0xFF);
    }
}

TEST(DibFiles, AFileThatCannotBeWrittenIsFalse) {
    CDIB dib;
    dib.Attach(AllocateDIB({2, 2}, 8, 0), 1, 1);
    EXPECT_FALSE(dib.SaveToFile("/nonexistent-folder/x/image.bmp"));
    // An object that holds no block has nothing to save and reports false.
    CDIB empty;
    EXPECT_FALSE(empty.SaveToFile("/tmp/never-written.bmp"));
}

// ------------------------------------------------------------- object

TEST(DibObject, AttachDetachAndDestructionKeepTheLockCounts) {
    pfbase::GlobalHandle block = AllocateDIB({4, 2}, 16, 0);
    {
        CDIB dib;
        ASSERT_NE(dib.Attach(block, 1, 2), nullptr);
        // Attach locks the block once and keeps that lock for as long as the object holds it.
        EXPECT_EQ(pfbase::GlobalFlags(block) & pfbase::kGmemLockCount, 1u);
        EXPECT_EQ(dib.GetHeader()->biBitCount, 16);
        EXPECT_EQ(dib.GetRowBytes(), 8u);
        // Two rows of 8 bytes make 16. With false the 40-byte header counts too, giving 56, as
        // 16-bit pixels have no table.
        EXPECT_EQ(dib.GetImageSize(true), 16u);
        EXPECT_EQ(dib.GetImageSize(false), 56u);
        pfbase::BITMAPINFOHEADER* header = nullptr;
        uint8_t* bits = nullptr;
        // Detach hands over the block together with its lock, so the two pointers stay usable and
        // the caller has to unlock and free. The pixels start at 40 because there is no table.
        EXPECT_EQ(dib.Detach(&header, &bits), block);
        EXPECT_EQ(bits, reinterpret_cast<uint8_t*>(header) + 40);
        EXPECT_EQ(dib.GetHeader(), nullptr);
        EXPECT_EQ(dib.Detach(), nullptr);   // empty: nothing to hand over
    }
    // Still live and still locked once after the object went.
    EXPECT_EQ(pfbase::GlobalFlags(block) & pfbase::kGmemLockCount, 1u);
    pfbase::GlobalUnlock(block);
    {
        CDIB dib;
        // Attach sets the bit count from its arguments: three samples of two bytes make 48,
        // although the block was allocated for 16.
        dib.Attach(block, 3, 2);
        EXPECT_EQ(dib.GetHeader()->biBitCount, 48);
        pfbase::GlobalLock(block);   // a second lock someone forgot
        // Attaching another block frees the first.
        pfbase::GlobalHandle second = AllocateDIB({1, 1}, 8, 3937);
        // The old block must go even though its lock count is two; a handle that is gone answers
        // with kGmemInvalidHandle.
        dib.Attach(second, 1, 1);
        EXPECT_EQ(pfbase::GlobalFlags(block), uint32_t(pfbase::kGmemInvalidHandle));
        // 3937 pixels per metre are 100 per inch.
        EXPECT_EQ(dib.GetResolution(), 100u);
        // The extra lock puts the destructor to the same test as Attach above, and the handle is
        // kept in the outer variable to be checked after the scope.
        pfbase::GlobalLock(second);
        block = second;
    }
    EXPECT_EQ(pfbase::GlobalFlags(block), uint32_t(pfbase::kGmemInvalidHandle));
}

// One Serialize serves both directions and is not const, hence the cast for storing.
std::vector<uint8_t> Stored(const CDIB& dib) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    const_cast<CDIB&>(dib).Serialize(ar);
    return {file.Data(), file.Data() + file.GetLength()};
}

// Turns the outcome of a load into a number: the archive exception's cause, 100 for a memory
// exception, and -1 when nothing was thrown.
int LoadCause(const std::vector<uint8_t>& bytes, CDIB* dib) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    try {
        dib->Serialize(ar);
    } catch (CArchiveException* e) {
        // The cause is copied out first because Delete ends the exception object.
        const int cause = e->cause;
        e->Delete();
        return cause;
    } catch (CMemoryException* e) {
        e->Delete();
        return 100;
    }
    return -1;
}

TEST(DibObject, ArchiveRoundTripAndDamagedArchives) {
    CDIB dib;
    dib.Attach(AllocateDIB({3, 2}, 24, 0), 3, 1);
    // Only the first byte of each pixel in row 1 is set, to 10, 11 and 12, which is why the copy
    // must read 12 at (2, 1).
    for (uint32_t i = 0; i < 3; ++i) *dib.GetPixelAddress(i, 1) = uint8_t(10 + i);
    const std::vector<uint8_t> bytes = Stored(dib);
    // 32 bytes of the object's own fields come first, then the 40-byte header and two rows of 12
    // bytes.
    ASSERT_EQ(bytes.size(), 32u + 40 + 24);
    EXPECT_EQ(bytes[0], 1);   // owns the block

    CDIB copy;
    EXPECT_EQ(LoadCause(bytes, &copy), -1);
    ASSERT_NE(copy.GetHeader(), nullptr);
    EXPECT_EQ(copy.GetSamplesPerPixel(), 3u);
    EXPECT_EQ(copy.GetImageRect(), (pfui::RECT{0, 0, 3, 2}));
    EXPECT_EQ(*copy.GetPixelAddress(2, 1), 12);
    // Storing the copy again must give the same bytes, which covers the fields without a check of
    // their own.
    EXPECT_EQ(Stored(copy), bytes);

    struct Damage {
        const char* name;
        std::vector<uint8_t> bytes;
        int cause;
    };
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> huge = bytes;
    // The last four of the 32 leading bytes hold the size of the DIB, low byte first.
    huge[28] = 0xFF, huge[29] = 0xFF, huge[30] = 0xFF, huge[31] = 0x7F;   // 2 GB of DIB that is not there
    std::vector<uint8_t> badHeader = bytes;
    // The DIB starts at 32 and its height lies 8 bytes into the header.
    badHeader[32 + 8] = 50;   // 50 rows in a block of two
    // An empty object can be stored, but loading the result ends in the memory exception, the 100
    // in the table.
    std::vector<uint8_t> empty = Stored(CDIB());
    const Damage damages[] = {
        {"truncated", truncated, CArchiveException::kEndOfFile},
        {"size beyond the archive", huge, CArchiveException::kEndOfFile},
        {"rectangle cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), CArchiveException::kEndOfFile},
        {"header that does not fit", badHeader, CArchiveException::kBadSchema},
        {"empty object", empty, 100},
    };
    // The count includes the blocks of the two objects above. Coming back to it after each failure
    // shows that a half-read block was freed.
    const std::size_t live = pfbase::GlobalLiveBlocks();
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        CDIB target;
        EXPECT_EQ(LoadCause(d.bytes, &target), d.cause);
        // A failed load must leave the target as empty as a new object, without a handle, samples
        // or rectangle from the part already read.
        EXPECT_EQ(target.GetHeader(), nullptr);
        EXPECT_EQ(target.GetHandle(), nullptr);
        EXPECT_EQ(target.GetSamplesPerPixel(), 0u);
        EXPECT_EQ(target.GetImageRect(), (pfui::RECT{0, 0, 0, 0}));
        EXPECT_EQ(pfbase::GlobalLiveBlocks(), live);
    }
}

TEST(DibRender, PaintsIntoAMemoryPicture) {
    CDIB dib;
    pfbase::GlobalHandle block = AllocateDIB({2, 2}, 24, 0);
    dib.Attach(block, 3, 1);
    // Bottom-up rows: row 0 is the picture's last line.
    const uint8_t bgr[2][2][3] = {{{0, 0, 255}, {0, 255, 0}}, {{255, 0, 0}, {255, 255, 255}}};
    // The pixel address takes care of the padding: two pixels are 6 bytes, but rows are 8 apart.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x) std::memcpy(dib.GetPixelAddress(x, y), bgr[y][x], 3);
    pfui::HDC dc = pfui::CreateCompatibleDC(nullptr);
    pfui::HBITMAP bitmap = pfui::CreateCompatibleBitmap(dc, 4, 4);
    pfui::HBITMAP old = pfui::SelectObject(dc, bitmap);
    // The result is the number of lines painted. Row 1, blue and white, lands on top and row 0,
    // red and green, below it, so (0, 0) is blue and (1, 1) green.
    EXPECT_EQ(RenderDIB(dc, {0, 0, 2, 2}, block, nullptr, {0, 0, 2, 2}, nullptr, false), 2);
    EXPECT_EQ(pfui::GetPixel(dc, 0, 0), pfui::RGB(0, 0, 255));
    EXPECT_EQ(pfui::GetPixel(dc, 1, 1), pfui::RGB(0, 255, 0));
    EXPECT_EQ(pfui::GetPixel(dc, 0, 1), pfui::RGB(255, 0, 0));
    // Stretched to twice its size through the header alone.
    EXPECT_GT(RenderDIB(dc, {0, 0, 4, 4}, nullptr, const_cast<pfbase::BITMAPINFOHEADER*>(dib.GetHeader()),
                        {0, 0, 2, 2}, nullptr, false),
              0);
    // At twice the size each source pixel covers 2 x 2, so the far corner still shows the green
    // one.
    EXPECT_EQ(pfui::GetPixel(dc, 3, 3), pfui::RGB(0, 255, 0));
    // With neither a handle nor a header there is no source, and no line is painted.
    EXPECT_EQ(RenderDIB(dc, {0, 0, 2, 2}, nullptr, nullptr, {0, 0, 2, 2}, nullptr, false), 0);
    // Painting through the handle must leave just the lock that Attach took.
    EXPECT_EQ(pfbase::GlobalFlags(block) & pfbase::kGmemLockCount, 1u);
    // The bitmap has to be out of the device context before it can be deleted.
    pfui::SelectObject(dc, old);
    pfui::DeleteObject(bitmap);
    pfui::DeleteDC(dc);
}

} // namespace
