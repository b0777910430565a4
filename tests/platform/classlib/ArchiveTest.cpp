/*
 * Stores values and texts through CArchive into memory and disk files, compares the exact bytes,
 * and reads them back through a second archive. A storing archive is ended before its file is
 * examined, so that nothing it holds back is missing, and the file is rewound before loading.
 * Errors arrive as exception pointers, which the catching code reads first and then releases with
 * Delete.
 */
#include "classlib/Archive.h"

#include "../TestFolder.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> BytesOf(const CMemFile& file) { return {file.Data(), file.Data() + file.GetLength()}; }

// Runs `read` over `bytes` and answers the cause of the archive exception
// it ends in (-1 when none) and the file name it carries.
int ArchiveCause(const std::vector<uint8_t>& bytes, void (*read)(CArchive&), std::string* fileName = nullptr) {
    // The file is declared before the archive, so the archive, which points to it, is destroyed
    // first.
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    try {
        read(ar);
    } catch (CArchiveException* e) {
        // Cause and name are copied out before Delete, because the exception must not be touched
        // after it.
        const int cause = e->cause;
        if (fileName) *fileName = e->fileName;
        e->Delete();
        return cause;
    }
    return -1;
}

TEST(Archive, ValuesAreLittleEndianAndReadBack) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << uint8_t{0xAB} << uint16_t{0x1234} << uint32_t{0x89ABCDEF} << int32_t{-2} << int16_t{-3} << 1.5;
    }
    // Sizes are 1 + 2 + 4 + 4 + 2 + 8 = 21 bytes, lowest byte first. -2 becomes FE FF FF FF, -3
    // becomes FD FF, and 1.5, as a double 0x3FF8000000000000, ends in F8 3F.
    const std::vector<uint8_t> expected = {0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF, 0xFF,
                                           0xFD, 0xFF, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_EQ(BytesOf(file), expected);

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    uint8_t b;
    uint16_t w;
    uint32_t d;
    int32_t i;
    int16_t s;
    double f;
    ar >> b >> w >> d >> i >> s >> f;
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 0x89ABCDEFu);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(s, -3);
    EXPECT_EQ(f, 1.5);
}

TEST(Archive, TextsTakeTheLengthFormTheirSizeNeeds) {
    struct Case {
        std::size_t units;
        std::vector<uint8_t> head;   // after the 0xFF 0xFFFE mark
    };
    // Up to 254 the length takes one byte. From 255 on, FF announces a 16-bit length, and FF FF FF
    // a 32-bit one. 0xFFFE already needs the long form, since as a 16-bit length it would read FF
    // FE FF, the same bytes as the mark in front of the text.
    const Case cases[] = {
        {0, {0x00}},
        {3, {0x03}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const std::string text(c.units, 'a');
        CMemFile file;
        // The temporary archive ends with this statement, so the file is complete when its bytes
        // are taken.
        CArchive(&file, CArchive::store).WriteString(text);
        const std::vector<uint8_t> bytes = BytesOf(file);
        // Mark, length and two bytes per unit: 255 units give 3 + 3 + 510 = 516 bytes.
        ASSERT_EQ(bytes.size(), 3 + c.head.size() + 2 * c.units);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), (std::vector<uint8_t>{0xFF, 0xFE, 0xFF}));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + 3 + long(c.head.size())), c.head);
        file.SeekToBegin();
        EXPECT_EQ(CArchive(&file, CArchive::load).ReadString(), text);
    }
}

TEST(Archive, TextsAreUtf16UnitsOnTheWireAndUtf8OnOurSide) {
    const std::string text = "\xC3\xA4\xF0\x9F\x99\x82";   // a-umlaut and an emoji (a surrogate pair)
    CMemFile file;
    CArchive(&file, CArchive::store).WriteString(text);
    // The length byte counts UTF-16 units: one for U+00E4 and two for the pair D83D DE42, so 3,
    // although the UTF-8 text has 6 bytes.
    const std::vector<uint8_t> expected = {0xFF, 0xFE, 0xFF, 0x03, 0xE4, 0x00, 0x3D, 0xD8, 0x42, 0xDE};
    EXPECT_EQ(BytesOf(file), expected);
    file.SeekToBegin();
    EXPECT_EQ(CArchive(&file, CArchive::load).ReadString(), text);
}

TEST(Archive, AnEightBitTextIsReadToo) {
    // Without the mark in front, the first byte is the length itself and the text has one byte per
    // character.
    const std::vector<uint8_t> bytes = {0x02, 'o', 'k'};
    CMemFile file(bytes.data(), bytes.size());
    EXPECT_EQ(CArchive(&file, CArchive::load).ReadString(), "ok");
}

TEST(Archive, ReadingPastTheEndIsTheArchivesEndOfFile) {
    // A 32-bit value needs four bytes and three are there, so the typed read throws instead of
    // returning part of a value.
    EXPECT_EQ(ArchiveCause({1, 2, 3}, [](CArchive& ar) {
                  uint32_t v;
                  ar >> v;
              }),
              CArchiveException::kEndOfFile);
    // A text whose length the archive cannot back ends there before
    // anything of that length is made.
    EXPECT_EQ(ArchiveCause({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},
                           [](CArchive& ar) { ar.ReadString(); }),
              CArchiveException::kEndOfFile);
    // Raw reads answer what they got.
    const std::vector<uint8_t> two = {1, 2};
    CMemFile file(two.data(), two.size());
    CArchive ar(&file, CArchive::load);
    uint8_t buffer[4];
    // Unlike the typed reads, Read returns a short count of 2 without throwing, so its callers
    // must check the count.
    EXPECT_EQ(ar.Read(buffer, 4), 2u);
}

TEST(Archive, WritingALoadingArchiveIsRefused) {
    EXPECT_EQ(ArchiveCause({}, [](CArchive& ar) { ar << uint8_t{1}; }), CArchiveException::kReadOnly);
}

TEST(Archive, AFileArchiveKnowsItsNameAndMemoryHasNone) {
    pftest::TestFolder folder("archive");
    const std::string path = (folder / "values.bin").string();
    {
        // The archive is destroyed before the file it writes to, and the block ends both before
        // the path is opened for reading.
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        EXPECT_EQ(ar.GetFileName(), path);
        ar << uint16_t{7};
        ar.WriteString("name");
    }
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    uint16_t v = 0;
    ar >> v;
    EXPECT_EQ(v, 7);
    EXPECT_EQ(ar.ReadString(), "name");
    try {
        // Number and text have used up the file, so one more value must fail, and the exception
        // names the path.
        ar >> v;
        ADD_FAILURE() << "read past the end";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->cause, CArchiveException::kEndOfFile);
        EXPECT_EQ(e->fileName, path);
        e->Delete();
    }

    CMemFile memory;
    EXPECT_EQ(CArchive(&memory, CArchive::store).GetFileName(), "");
}

TEST(Archive, AMissingFileIsTheFileException) {
    pftest::TestFolder folder("archive");
    const std::string path = (folder / "missing.bin").string();
    CFile file;
    CFileException error;
    // Open reports the failure through its result and the error object, while the constructor
    // below throws the same cause.
    EXPECT_FALSE(file.Open(path, CFile::modeRead, &error));
    EXPECT_EQ(error.cause, CFileException::kFileNotFound);
    try {
        CFile thrown(path, CFile::modeRead);
        ADD_FAILURE() << "opened a missing file";
    } catch (CFileException* e) {
        EXPECT_EQ(e->cause, CFileException::kFileNotFound);
        EXPECT_EQ(e->fileName, path);
        e->Delete();
    }
}

TEST(Archive, AMemoryFileThatCannotGrowThrowsTheMemoryException) {
    CMemFile file(16);
    CArchive ar(&file, CArchive::store);
    ar << uint32_t{1};   // the first growth step holds it
    // Begins after the first write, so that the failure hits the next growth: 4 + 32 = 36 bytes do
    // not fit into the first step of 16.
    pfbase::AllocationFailureScope fail(1);
    const uint8_t block[32] = {};
    try {
        ar.Write(block, sizeof block);
        ADD_FAILURE() << "grew without memory";
    } catch (CMemoryException* e) {
        e->Delete();
    }
    // The refused write leaves the length at the 4 bytes stored before.
    EXPECT_EQ(file.GetLength(), 4u);
}

} // namespace
