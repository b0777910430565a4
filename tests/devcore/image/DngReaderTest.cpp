// The DNG reader on small files built here: 16-bit and 8-bit raw images
// (with the 8-bit expansion), strips of several rows, and files that must be
// refused (big-endian, a second IFD, strips beyond the file, too many
// entries, tags out of order, truncated files) without reading or writing
// outside the buffers.
#include "camera/TestImageFrame.h"
#include "image/DngReader.h"
#include "image/ImageRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace {

using devcore::CDngReader;
using devcore::CPlaneImageBuffer;

// One TIFF directory entry with its value already in little-endian bytes. The count is a number of
// values, not bytes, and is stored apart from the bytes so that a test can claim more than it
// supplies, as the shutter case with a count of 0x20000000 and 8 bytes does.
struct Field {
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> bytes;
};
using Tags = std::map<uint16_t, Field>;

// Low byte first, and bits above 16 are dropped: 0x12345 is stored as 45 23.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
// Overwrites four bytes that must already exist, since neither the position nor the size is
// checked. It serves for offsets that become known only after their place in the file was laid
// down.
void Set32(std::vector<uint8_t>& v, std::size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

Field Short(uint32_t x) {
    Field f{3, 1, {}};
    Put16(f.bytes, x);
    return f;
}
Field Long(uint32_t x) {
    Field f{4, 1, {}};
    Put32(f.bytes, x);
    return f;
}
Field Longs(const std::vector<uint32_t>& xs) {
    Field f{4, uint32_t(xs.size()), {}};
    for (uint32_t x : xs) Put32(f.bytes, x);
    return f;
}
Field Shorts(const std::vector<uint32_t>& xs) {
    Field f{3, uint32_t(xs.size()), {}};
    for (uint32_t x : xs) Put16(f.bytes, x);
    return f;
}
// The count equals the byte length, so this suits the types with one-byte elements: 1 (BYTE), 2
// (ASCII) and 7 (UNDEFINED).
Field Bytes(uint16_t type, std::size_t n, uint8_t fill = 0) {
    return Field{type, uint32_t(n), std::vector<uint8_t>(n, fill)};
}
// The fraction 1/100, numerator first. At 8 bytes it does not fit in an entry, so it is written
// out of line.
Field Rational() {
    Field f{5, 1, {}};
    Put32(f.bytes, 1);
    Put32(f.bytes, 100);
    return f;
}

// Writes an IFD (entries in the order of `order`, ascending unless a test
// says otherwise) at the end of the file, out-of-line values after it.
uint32_t WriteIfd(std::vector<uint8_t>& file, const Tags& tags, const std::vector<uint16_t>& order,
                  uint32_t next = 0) {
    // The IFD's own offset, returned so that the caller can store it in a parent entry or in the
    // file header.
    const uint32_t at = uint32_t(file.size());
    Put16(file, uint32_t(order.size()));
    const std::size_t table = file.size();
    // The whole table and the next-IFD offset are reserved as zeros before any value is appended,
    // so the end of the file is free for out-of-line values. With the 15 default entries of IFD 0
    // that is 2 + 15 * 12 + 4 = 186 bytes before the first such value.
    file.resize(table + order.size() * 12 + 4, 0);
    Set32(file, table + order.size() * 12, next);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Field& f = tags.at(order[i]);
        // Entries are addressed by index, not by pointer, because appending a value below may
        // reallocate the file's storage.
        const std::size_t e = table + i * 12;
        file[e] = uint8_t(order[i]);
        file[e + 1] = uint8_t(order[i] >> 8);
        file[e + 2] = uint8_t(f.type);
        file[e + 3] = uint8_t(f.type >> 8);
        Set32(file, e + 4, f.count);
        // TIFF keeps a value of up to four bytes in the entry itself, starting at its first byte.
        // A SHORT fills two bytes and the other two keep the zeros from the resize.
        if (f.bytes.size() <= 4) {
            std::memcpy(&file[e + 8], f.bytes.data(), f.bytes.size());
        } else {
            // The offset must be taken before the insert: the current end of the file is where the
            // value is about to start.
            Set32(file, e + 8, uint32_t(file.size()));
            file.insert(file.end(), f.bytes.begin(), f.bytes.end());
        }
    }
    return at;
}

std::vector<uint16_t> Ascending(const Tags& tags) {
    std::vector<uint16_t> order;
    // The map iterates by key, which gives the ascending tag order that TIFF asks for.
    for (const auto& t : tags) order.push_back(t.first);
    return order;
}

// What a fixture may change on its way out.
struct Shape {
    // These defaults give three strips of 24, 24 and 12 bytes: a row is 6 * 2 = 12 bytes and the
    // last strip has only one row. Several refusal cases build on these numbers.
    int width = 6;
    int height = 5;
    int bits = 16;
    int rowsPerStrip = 2;
    // The three hooks run after the default tags are set and before the IFD is written. They
    // change what the tags claim, while the pixel bytes already in the file stay as they are.
    std::function<void(Tags&)> raw;       // edits of the raw image's IFD
    std::function<void(Tags&)> preview;   // edits of IFD 0
    std::function<void(Tags&)> exif;
    // Stored as IFD 0's next-IFD offset; any value but 0 announces a second IFD.
    uint32_t previewNext = 0;
    bool reversePreview = false;
};

constexpr uint8_t kNoteHead[8] = {'V', 'E', 'M', 'O', 'R', 0, 0, 0};

// The sample the fixture stores at (row, column).
uint32_t Sample(int bits, int r, int c) { return bits == 8 ? uint32_t(r * 40 + c * 7) & 0xFF : uint32_t(1000 * r + c * 3 + 7); }

// Whatever is pointed at is written before the entry that points to it: raw strips, preview strip,
// maker note, EXIF IFD, raw IFD and last IFD 0. Each offset is therefore known when it is needed,
// and only the one in the header has to be filled in afterwards.
std::vector<uint8_t> BuildDng(const Shape& s) {
    // The little-endian mark and the TIFF number 42. The last four bytes stay zero until the
    // offset of IFD 0 is set at the end.
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 0, 0, 0, 0};
    // Raw strips first.
    std::vector<uint32_t> offsets, counts;
    for (int r0 = 0; r0 < s.height; r0 += s.rowsPerStrip) {
        offsets.push_back(uint32_t(file.size()));
        // The last strip holds only the rows that are left. With 9 rows per strip and a height of
        // 5 there is a single strip of 5 rows.
        const int rows = std::min(s.rowsPerStrip, s.height - r0);
        for (int r = r0; r < r0 + rows; ++r)
            for (int c = 0; c < s.width; ++c) {
                if (s.bits == 8) file.push_back(uint8_t(Sample(8, r, c)));
                else Put16(file, Sample(16, r, c));
            }
        counts.push_back(uint32_t(file.size()) - offsets.back());
    }
    const uint32_t previewStrip = uint32_t(file.size());
    // A 2 x 2 preview with three 8-bit samples per pixel takes 12 bytes, the byte count that IFD 0
    // gives for it in tag 279.
    file.insert(file.end(), 3 * 4, 0x80);

    Tags maker = {{0x301, Bytes(1, 1, 3)}, {0x302, Bytes(1, 1, 4)}};
    std::vector<uint8_t> note(kNoteHead, kNoteHead + 8);
    Tags exif = {{34850, Short(200)}, {34855, Short(0)}, {37377, Rational()}, {37380, Rational()},
                 {37386, Rational()}, {42016, Bytes(2, 33, 'a')}};
    // The maker note's IFD follows its 8-byte signature.
    const uint32_t noteAt = uint32_t(file.size());
    file.insert(file.end(), note.begin(), note.end());
    // Both maker values are one byte and stay inside their entries, so the note is one unbroken
    // span of 8 + 2 + 2 * 12 + 4 = 38 bytes.
    WriteIfd(file, maker, Ascending(maker));
    exif[37500] = Field{7, 0, {}};
    if (s.exif) s.exif(exif);
    // The maker note points at the bytes written above.
    Field& mn = exif[37500];
    // Set after the EXIF hook has run, so a hook cannot change the note's length.
    mn.count = uint32_t(file.size()) - noteAt;
    const uint32_t exifAt = uint32_t(file.size());
    {
        // Written by hand: the note's value is the span already in the file.
        std::vector<uint16_t> order = Ascending(exif);
        Put16(file, uint32_t(order.size()));
        std::size_t table = file.size();
        file.resize(table + order.size() * 12 + 4, 0);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::size_t e = table + i * 12;
            const Field& f = exif.at(order[i]);
            file[e] = uint8_t(order[i]);
            file[e + 1] = uint8_t(order[i] >> 8);
            file[e + 2] = uint8_t(f.type);
            Set32(file, e + 4, f.count);
            // The note's Field has a count but no bytes. WriteIfd would take it for a short inline
            // value and leave its offset zero, so the offset is set here.
            if (order[i] == 37500) {
                Set32(file, e + 8, noteAt);
            } else if (f.bytes.size() <= 4) {
                std::memcpy(&file[e + 8], f.bytes.data(), f.bytes.size());
            } else {
                Set32(file, e + 8, uint32_t(file.size()));
                file.insert(file.end(), f.bytes.begin(), f.bytes.end());
            }
        }
    }

    // The strip offsets and counts describe the strips as written, so the raw IFD is consistent
    // until a hook edits it. With a single strip both values fit in their entries; with more they
    // go out of line.
    Tags raw = {{256, Long(uint32_t(s.width))}, {257, Long(uint32_t(s.height))}, {258, Short(uint32_t(s.bits))},
                {259, Short(1)}, {262, Short(32803)}, {273, Longs(offsets)}, {277, Short(1)},
                {278, Long(uint32_t(s.rowsPerStrip))}, {279, Longs(counts)}, {284, Short(1)},
                {33422, Bytes(1, 4, 1)}};
    if (s.bits == 8) {
        std::vector<uint32_t> table(256);
        // Quarter squares, rounded down: 255 becomes 65025 / 4 = 16256, which stays below the
        // white level 0x3FFF = 16383.
        for (uint32_t i = 0; i < 256; ++i) table[i] = i * i / 4;
        raw[50712] = Shorts(table);
        raw[50717] = Short(0x3FFF);
    }
    // Must come after the 8-bit tags are added, because some cases erase or replace the table or
    // the white level.
    if (s.raw) s.raw(raw);
    const uint32_t rawAt = WriteIfd(file, raw, Ascending(raw));

    // IFD 0 links the rest together: tag 330 leads to the raw IFD and tag 34665 to the EXIF IFD,
    // so both must have been written already.
    Tags preview = {{254, Long(1)}, {256, Long(2)}, {257, Long(2)}, {258, Shorts({8, 8, 8})}, {259, Short(1)},
                    {262, Short(2)}, {273, Long(previewStrip)}, {274, Short(1)}, {277, Short(3)},
                    {278, Long(2)}, {279, Long(12)}, {284, Short(1)}, {330, Long(rawAt)},
                    {34665, Long(exifAt)}, {36867, Bytes(2, 20, '2')}};
    if (s.preview) s.preview(preview);
    std::vector<uint16_t> order = Ascending(preview);
    // Only the order of the entries changes; each keeps its own value or offset.
    if (s.reversePreview) std::reverse(order.begin(), order.end());
    const uint32_t ifd0 = WriteIfd(file, preview, order, s.previewNext);
    Set32(file, 4, ifd0);
    return file;
}

uint16_t At(const CPlaneImageBuffer& b, int r, int c) {
    // Rows are taken to follow each other without padding, width samples apart, and the samples to
    // be 16 bits wide. Neither the position nor the data pointer is checked.
    return static_cast<const uint16_t*>(b.image.data)[std::size_t(r) * std::size_t(b.image.width) + std::size_t(c)];
}

TEST(DngReader, SixteenBitImageDecodesEverySample) {
    // These settings give 5, 3, 1 and 1 strips. A single strip keeps its offset and count inside
    // the entries, while several strips need out-of-line arrays, so both ways of storing them are
    // read.
    for (int rowsPerStrip : {1, 2, 5, 9}) {
        Shape s;
        s.rowsPerStrip = rowsPerStrip;
        const std::vector<uint8_t> file = BuildDng(s);
        CDngReader reader;
        CPlaneImageBuffer image;
        // An assertion rather than an expectation, because At() below reads through the image's
        // data pointer.
        ASSERT_EQ(reader.LoadFromMemory(file.data(), file.size(), image), 0) << rowsPerStrip;
        EXPECT_EQ(reader.lastResult(), devcore::kDngOk);
        EXPECT_EQ(image.image.width, 6);
        EXPECT_EQ(image.image.height, 5);
        EXPECT_EQ(image.image.bitDepth, 16);
        EXPECT_EQ(image.image.format, DVC_FORMAT_SINGLE_PLANE);
        // Each position has its own value, from 7 at (0, 0) to 1000 * 4 + 5 * 3 + 7 = 4022 at (4,
        // 5), so a misplaced row or strip shows up.
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 6; ++c) EXPECT_EQ(At(image, r, c), Sample(16, r, c)) << r << "," << c;
    }
}

TEST(DngReader, EightBitSamplesExpandToQuarterSquares) {
    Shape s;
    s.bits = 8;
    s.width = 16;
    s.height = 16;
    // 16 rows in threes give five strips of 48 bytes and one of 16, so the 256 values cross strip
    // borders.
    s.rowsPerStrip = 3;
    std::vector<uint8_t> file = BuildDng(s);
    // Every byte value once: the strips start at byte 8 and follow each
    // other, so row r, column c becomes 16 r + c.
    CDngReader probe;
    ASSERT_EQ(probe.Parse(file.data(), file.size()), devcore::kDngOk);
    EXPECT_TRUE(probe.expansion());
    // Replaces just the 256 strip bytes, 8 to 263; the tags and tables behind them are unchanged.
    for (int i = 0; i < 256; ++i) file[8 + std::size_t(i)] = uint8_t(i);
    CDngReader reader;
    CPlaneImageBuffer image;
    ASSERT_EQ(reader.LoadFromMemory(file.data(), file.size(), image), 0);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(At(image, v / 16, v % 16), uint16_t(v * v / 4)) << v;
    // The division drops the fraction: 2 * 2 / 4 = 1, and at the upper end 255 * 255 / 4 = 16256.
    EXPECT_EQ(At(image, 0, 2), 1);
    EXPECT_EQ(At(image, 15, 15), 16256);
}

TEST(DngReader, ReadRowsChecksRangeAndRoom) {
    const std::vector<uint8_t> file = BuildDng(Shape{});
    CDngReader reader;
    ASSERT_EQ(reader.Parse(file.data(), file.size()), devcore::kDngOk);
    // Room for two rows of six samples plus one sample that must keep its mark.
    std::vector<uint16_t> rows(2 * 6 + 1, 0xABCD);
    // The row range is half-open, so (2, 4) means rows 2 and 3, and the room is given in bytes: 2
    // rows * 6 samples * 2 bytes = 24.
    EXPECT_EQ(reader.ReadRows(2, 4, rows.data(), 2 * 6 * 2), devcore::kDngOk);
    EXPECT_EQ(rows[0], Sample(16, 2, 0));
    EXPECT_EQ(rows[11], Sample(16, 3, 5));
    EXPECT_EQ(rows[12], 0xABCD);   // nothing beyond the room given
    EXPECT_EQ(reader.ReadRows(2, 4, rows.data(), 2 * 6 * 2 - 1), devcore::kDngDestinationSmall);
    // The remaining calls offer 26 bytes, enough for two rows, so room is not what fails. The
    // range is refused when it is empty, ends beyond row 5 or starts below 0.
    EXPECT_EQ(reader.ReadRows(3, 3, rows.data(), rows.size() * 2), devcore::kDngBadRowRange);
    EXPECT_EQ(reader.ReadRows(4, 6, rows.data(), rows.size() * 2), devcore::kDngBadRowRange);
    EXPECT_EQ(reader.ReadRows(-1, 1, rows.data(), rows.size() * 2), devcore::kDngBadRowRange);
}

// A case changes the fixture before it is built (shape), patches the finished bytes (edit), or
// leaves either one null. The result is the code expected from lastResult().
struct Refusal {
    const char* name;
    std::function<void(Shape&)> shape;
    std::function<void(std::vector<uint8_t>&)> edit;
    int result;
};

TEST(DngReader, RefusesFilesItCannotTakeAndLeavesTheDestination) {
    // Several cases use numbers that wrap in 32 bits. A raw image of 0x10000 x 0x10000 has 2^32
    // samples, which would become 0, and so would 0x20000000 rationals of 8 bytes. A strip count
    // of 0xFFFFFFF0 added to its offset would land back inside the file. The short strips add up
    // to 24 + 24 + 4 = 52 bytes where the image needs 60.
    const std::vector<Refusal> cases = {
        {"big-endian", nullptr, [](std::vector<uint8_t>& f) { f[0] = f[1] = 'M'; }, devcore::kDngFormatRefused},
        {"wrong magic", nullptr, [](std::vector<uint8_t>& f) { f[2] = 43; }, devcore::kDngFormatRefused},
        {"second IFD", [](Shape& s) { s.previewNext = 8; }, nullptr, devcore::kDngFormatRefused},
        {"IFD 0 beyond the file", nullptr, [](std::vector<uint8_t>& f) { Set32(f, 4, uint32_t(f.size()) - 1); },
         devcore::kDngReadError},
        {"IFD 0 offset wraps", nullptr, [](std::vector<uint8_t>& f) { Set32(f, 4, 0xFFFFFFFFu); },
         devcore::kDngReadError},
        {"strip beyond the file",
         [](Shape& s) { s.raw = [](Tags& t) { t[273] = Longs({0x7FFFFFF0u, 8, 8}); }; }, nullptr,
         devcore::kDngReadError},
        {"strip byte count beyond the file",
         [](Shape& s) { s.raw = [](Tags& t) { t[279] = Longs({24, 24, 0xFFFFFFF0u}); }; }, nullptr,
         devcore::kDngReadError},
        {"strips shorter than the image", [](Shape& s) { s.raw = [](Tags& t) { t[279] = Longs({24, 24, 4}); }; },
         nullptr, devcore::kDngReadError},
        {"strip counts disagree", [](Shape& s) { s.raw = [](Tags& t) { t[279] = Longs({24, 24}); }; }, nullptr,
         devcore::kDngFormatRefused},
        {"huge raw size claimed",
         [](Shape& s) { s.raw = [](Tags& t) { t[256] = Long(0x10000); t[257] = Long(0x10000); }; }, nullptr,
         devcore::kDngReadError},
        {"too many entries",
         [](Shape& s) {
             s.preview = [](Tags& t) {
                 // Tags 40000 to 40029 join the 15 default ones, which makes 45 entries. They sort
                 // behind the others, so the ascending order is kept.
                 for (uint16_t k = 0; k < 30; ++k) t[uint16_t(40000 + k)] = Short(0);
             };
         },
         nullptr, devcore::kDngFormatRefused},
        {"tags out of order", [](Shape& s) { s.reversePreview = true; }, nullptr, devcore::kDngTagMissing},
        {"no EXIF IFD", [](Shape& s) { s.preview = [](Tags& t) { t.erase(34665); }; }, nullptr,
         devcore::kDngTagMissing},
        {"no raw IFD", [](Shape& s) { s.preview = [](Tags& t) { t.erase(330); }; }, nullptr,
         devcore::kDngTagMissing},
        {"preview not RGB", [](Shape& s) { s.preview = [](Tags& t) { t[262] = Short(1); }; }, nullptr,
         devcore::kDngFormatRefused},
        {"preview bits 8, 8, 16", [](Shape& s) { s.preview = [](Tags& t) { t[258] = Shorts({8, 8, 16}); }; },
         nullptr, devcore::kDngFormatRefused},
        {"subfile type 2", [](Shape& s) { s.preview = [](Tags& t) { t[254] = Long(2); }; }, nullptr,
         devcore::kDngFormatRefused},
        {"date too long", [](Shape& s) { s.preview = [](Tags& t) { t[36867] = Bytes(2, 21, '1'); }; }, nullptr,
         devcore::kDngValueTooLong},
        {"unique id too long", [](Shape& s) { s.exif = [](Tags& t) { t[42016] = Bytes(2, 34, 'b'); }; }, nullptr,
         devcore::kDngValueTooLong},
        {"shutter value longer than 8 bytes", [](Shape& s) { s.exif = [](Tags& t) { t[37377] = Bytes(7, 9); }; },
         nullptr, devcore::kDngValueTooLong},
        {"shutter value beyond the file",
         [](Shape& s) { s.exif = [](Tags& t) { t[37377] = Field{5, 0x20000000u, {0, 0, 0, 0, 0, 0, 0, 0}}; }; },
         nullptr, devcore::kDngReadError},
        {"no focal length", [](Shape& s) { s.exif = [](Tags& t) { t.erase(37386); }; }, nullptr,
         devcore::kDngTagMissing},
        {"raw compressed", [](Shape& s) { s.raw = [](Tags& t) { t[259] = Short(7); }; }, nullptr,
         devcore::kDngFormatRefused},
        {"raw 12 bits", [](Shape& s) { s.raw = [](Tags& t) { t[258] = Short(12); }; }, nullptr,
         devcore::kDngFormatRefused},
        {"raw width 0", [](Shape& s) { s.raw = [](Tags& t) { t[256] = Long(0); }; }, nullptr,
         devcore::kDngFormatRefused},
        {"rows per strip 0", [](Shape& s) { s.raw = [](Tags& t) { t[278] = Long(0); }; }, nullptr,
         devcore::kDngFormatRefused},
        {"CFA pattern of 9", [](Shape& s) { s.raw = [](Tags& t) { t[33422] = Bytes(1, 9); }; }, nullptr,
         devcore::kDngFormatRefused},
        {"unknown field type", [](Shape& s) { s.raw = [](Tags& t) { t[256] = Field{99, 1, {6, 0, 0, 0}}; }; },
         nullptr, devcore::kDngFormatRefused},
        {"8-bit without linearisation table",
         [](Shape& s) {
             s.bits = 8;
             // The fixture adds the table because bits is 8, and the hook, which runs later, takes
             // it out again.
             s.raw = [](Tags& t) { t.erase(50712); };
         },
         nullptr, devcore::kDngTagMissing},
        {"8-bit table of 255",
         [](Shape& s) {
             s.bits = 8;
             s.raw = [](Tags& t) { t[50712] = Shorts(std::vector<uint32_t>(255, 1)); };
         },
         nullptr, devcore::kDngFormatRefused},
        {"8-bit white level 4095",
         [](Shape& s) {
             s.bits = 8;
             s.raw = [](Tags& t) { t[50717] = Short(0xFFF); };
         },
         nullptr, devcore::kDngFormatRefused},
    };
    for (const Refusal& c : cases) {
        Shape s;
        // Calling an empty std::function throws, so null members are skipped.
        if (c.shape) c.shape(s);
        std::vector<uint8_t> file = BuildDng(s);
        if (c.edit) c.edit(file);
        CDngReader reader;
        CPlaneImageBuffer image;
        // The destination starts as a 3 x 2 image, a size no fixture has, so a load that replaced
        // it before failing would be noticed.
        ASSERT_EQ(image.Create(3, 2, 16, DVC_FORMAT_SINGLE_PLANE), 0);
        void* before = image.image.data;
        // The return value only says that loading failed; the reason is in lastResult().
        EXPECT_EQ(reader.LoadFromMemory(file.data(), file.size(), image), 1) << c.name;
        EXPECT_EQ(reader.lastResult(), c.result) << c.name;
        EXPECT_EQ(image.image.data, before) << c.name;
        EXPECT_EQ(image.image.width, 3) << c.name;
    }
}

TEST(DngReader, EveryTruncationIsRefused) {
    const std::vector<uint8_t> whole = BuildDng(Shape{});
    // Losing even the last byte must matter. The file ends with the out-of-line date of tag 36867,
    // the highest tag in IFD 0, so the shortest cut already shortens a value that IFD 0 points to.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        // An exact-size copy, so a read past its end is seen by the sanitizer.
        std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        CDngReader reader;
        CPlaneImageBuffer image;
        // The empty prefix is passed as a null pointer with length 0.
        EXPECT_EQ(reader.LoadFromMemory(n ? part.data() : nullptr, n, image), 1) << n;
    }
    CDngReader reader;
    CPlaneImageBuffer image;
    // The uncut file has to load, which shows that the refusals above come from the cut and not
    // from the fixture.
    EXPECT_EQ(reader.LoadFromMemory(whole.data(), whole.size(), image), 0);
}

TEST(DngReader, NullBufferIsNotOpen) {
    CDngReader reader;
    CPlaneImageBuffer image;
    // The length is not zero, so it is the null pointer that leads to the refusal.
    EXPECT_EQ(reader.LoadFromMemory(nullptr, 100, image), 1);
    EXPECT_EQ(reader.lastResult(), devcore::kDngNotOpen);
}

TEST(DngReader, FrameChecks) {
    uint8_t ii[] = {'I', 'I', 42, 0};
    uint8_t si[] = {'S', 'I', 42, 0};
    uint8_t ff[] = {0xFF, 0xFF};
    EXPECT_TRUE(devcore::IsDngFrame(ii, sizeof ii));
    EXPECT_FALSE(devcore::IsDngFrame(si, sizeof si));
    EXPECT_FALSE(devcore::IsDngFrame(ff, sizeof ff));
    // One byte is too short to hold the two-byte mark.
    EXPECT_FALSE(devcore::IsDngFrame(ii, 1));
    // A plain "II" frame is not a marked one, and a marked frame cut to one byte is refused with
    // its first byte unchanged.
    EXPECT_FALSE(devcore::TakeMarkedDngFrame(ii, sizeof ii));
    EXPECT_FALSE(devcore::TakeMarkedDngFrame(si, 1));
    EXPECT_EQ(si[0], 'S');
    // Taking a marked frame rewrites its first byte in place, which turns "SI" into the "II" that
    // a TIFF header needs. The caller's buffer must therefore be writable.
    EXPECT_TRUE(devcore::TakeMarkedDngFrame(si, sizeof si));
    EXPECT_EQ(si[0], 'I');
    EXPECT_EQ(si[1], 'I');
}

TEST(TestImageFrame, DngFramesStandInForTheCameraFrame) {
    const std::vector<uint8_t> dng = BuildDng(Shape{});
    struct Case {
        const char* name;
        char first;        // the frame's first byte
        bool flag;         // the test-image flag
        bool corrupt;
        devcore::TestImageKind kind;
    };
    // Without the flag an "II" frame is processed and an "SI" frame is no test image; with the
    // flag both are delivered as received. A frame starting with FF FF is no test image even with
    // the flag.
    for (const Case& c : std::vector<Case>{{"II", 'I', false, false, devcore::kTestImageProcess},
                                           {"II with the flag", 'I', true, false, devcore::kTestImageAsReceived},
                                           {"SI", 'S', false, false, devcore::kNotTestImage},
                                           {"SI with the flag", 'S', true, false, devcore::kTestImageAsReceived},
                                           {"camera frame", char(0xFF), true, false, devcore::kNotTestImage},
                                           {"corrupt II", 'I', false, true, devcore::kTestImageUnusable},
                                           {"corrupt SI", 'S', true, true, devcore::kTestImageUnusable}}) {
        std::vector<uint8_t> frame = dng;
        frame[0] = uint8_t(c.first);
        if (c.first == char(0xFF)) frame[1] = 0xFF;
        // Cuts the end of the date value and leaves the header whole, so the frame still looks
        // like a DNG but does not decode.
        if (c.corrupt) frame.resize(frame.size() - 3);
        // The delivery image holds 8 x 7 16-bit samples and a guard behind.
        std::vector<uint8_t> out(8 * 7 * 2 + 16, 0xCD);
        DvcImage delivery{}, target{};
        devcore::SetSinglePlaneImage(out.data(), 8, 7, 14, delivery);
        devcore::SetSinglePlaneImage(nullptr, 4, 9, 14, target);
        CPlaneImageBuffer testImage;
        // Starts with values that differ from the expected 0, 0, 6, 5, so both an update and its
        // absence can be seen.
        devcore::TestImageView view{3, 4, 8, 7, nullptr, 0};
        const devcore::TestImageKind kind =
            devcore::TakeTestImageFrame(frame.data(), frame.size(), c.flag, testImage, delivery, target, view);
        EXPECT_EQ(kind, c.kind) << c.name;
        if (kind == devcore::kTestImageProcess || kind == devcore::kTestImageAsReceived) {
            EXPECT_EQ(frame[0], 'I') << c.name;
            EXPECT_EQ(std::make_tuple(view.x, view.y, view.width, view.height), std::make_tuple(0, 0, 6, 5)) << c.name;
            EXPECT_EQ(view.bytes, 6u * 5u * 2u);
            ASSERT_NE(view.samples, nullptr);
            // Byte 14 starts sample 7, which is row 1, column 1 at width 6. Its value 1000 + 3 + 7
            // = 1010 is stored low byte first as F2 03.
            EXPECT_EQ(view.samples[2 * 7] | (view.samples[2 * 7 + 1] << 8), int(Sample(16, 1, 1))) << c.name;
            // The delivery shrinks from 8 x 7 to the 6 x 5 of the DNG. The target keeps its width
            // of 4, which is already smaller than 6, and its height drops from 9 to 5.
            EXPECT_EQ(std::make_tuple(delivery.width, delivery.height, target.width, target.height),
                      std::make_tuple(6, 5, 4, 5))
                << c.name;
        } else {
            // The flag's check marks an "SI" frame as taken even when it
            // then does not decode.
            EXPECT_EQ(frame[0], uint8_t(c.flag && c.first == 'S' ? 'I' : c.first)) << c.name;
            EXPECT_EQ(std::make_tuple(delivery.width, delivery.height), std::make_tuple(8, 7)) << c.name;
            EXPECT_EQ(view.x, 3) << c.name;
        }
        if (kind == devcore::kTestImageAsReceived) {
            // The file as it came, no more than width x height bytes of it.
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + 30, frame.begin())) << c.name;
            EXPECT_EQ(out[30], 0xCD) << c.name;
        } else {
            // This covers kTestImageProcess too: the delivery's size is changed there, but its
            // bytes are not written.
            EXPECT_EQ(out[0], 0xCD) << c.name;
        }
    }
}

} // namespace
