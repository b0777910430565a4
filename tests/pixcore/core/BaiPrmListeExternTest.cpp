/*
 * Checks how a ProzessPrmListe is stored and read back, as a text file and as an int buffer. The
 * fixture fills one list with two records and keeps a second, empty one; a test stores the first,
 * often alters the text or the words in between, and reads the result into the second. Both ways
 * reverse the record order, but a file load keeps the records already there, while a buffer read
 * replaces them.
 */
#include "core/ProzessPrm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Names(ProzessPrmListe& list) {
    std::string s;
    for (ProzessPrmKnoten* n = list.first; n; n = n->next) s += std::string(n->prm.name) + ";";
    return s;
}

// The record lives only for this call, so the tests rely on Insert taking a copy. An index equal
// to count lies past the last record and therefore appends.
void Add(ProzessPrmListe& list, const char* name, std::vector<int> key, std::vector<int> ints,
         std::vector<double> doubles) {
    ProzessPrm p;
    p.Init(int(key.size()), key.data(), int(ints.size()), ints.data(), int(doubles.size()), doubles.data(), name);
    list.Insert(list.count, &p);
}

class PrmListeExtern : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be a writable array, since mkdtemp puts the final name in place of the X
        // characters.
        char tmpl[] = "/tmp/bai_prmXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // A has 3 key ints, 2 ints and no doubles; B has 3, 1 and 2. The word offsets in the
        // buffer tests are built from these counts, so a change here moves them.
        Add(*list, "A", {2, 1100, 0}, {2, 12}, {});
        Add(*list, "B", {2, 1300, 1}, {1}, {0.25, 1.0 / 16383.0});
    }
    // rmdir removes only an empty directory, so a test that writes under a further file name needs
    // that file removed here too.
    void TearDown() override {
        std::remove((dir + "/p.txt").c_str());
        std::remove((dir + "/q.txt").c_str());
        rmdir(dir.c_str());
    }
    std::string Read(const std::string& name) {
        std::ifstream f(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream f(dir + "/" + name, std::ios::binary);
        f << text;
    }
    std::string dir;
    std::unique_ptr<ProzessPrmListe> list{CreateProzessPrmListe()};
    std::unique_ptr<ProzessPrmListe> read{CreateProzessPrmListe()};
};

TEST_F(PrmListeExtern, TextFileRoundTripReversesTheOrder) {
    // A Windows-style separator reaches the same file.
    ASSERT_EQ(list->Save(dir, "p.txt"), 0);
    const std::string text = Read("p.txt");
    EXPECT_NE(text.find("Log  \nLog \t Erzeugungszeit (GM) : "), std::string::npos);
    EXPECT_NE(text.find("Anzahl \t ProzessPrm : 2 \n"), std::string::npos);
    EXPECT_NE(text.find("OPrm \t 2 \t 1100 \t 0 \t  \n"), std::string::npos);
    EXPECT_NE(text.find("DPrm \t 0.250000 \t 0.000061 \t  \n"), std::string::npos);

    ASSERT_EQ(read->Load(dir + "\\", "p.txt"), 0);
    // Each record read goes to the front, so A, first in the file, ends up last.
    EXPECT_EQ(Names(*read), "B;A;");
    ProzessPrm b;
    ASSERT_EQ(read->GetPrmByName("B", &b), 0);
    ASSERT_EQ(b.DPrmLen, 2);
    EXPECT_EQ(b.DPrm[1], 0.000061);  // six decimals survive
    EXPECT_EQ(b.OPrm[1], 1300);
    EXPECT_EQ(read->directory, dir + "\\");
    EXPECT_EQ(read->fileName, "p.txt");
}

TEST_F(PrmListeExtern, LoadAddsInFrontAndAcceptsCrLfLines) {
    ASSERT_EQ(list->Save(dir, "p.txt"), 0);
    std::string text = Read("p.txt"), crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Write("q.txt", crlf);
    Add(*read, "old", {0}, {}, {});
    ASSERT_EQ(read->Load(dir, "q.txt"), 0);
    EXPECT_EQ(Names(*read), "B;A;old;");
}

TEST_F(PrmListeExtern, NamesEndAtTheirFirstBlank) {
    Add(*list, "two words", {1}, {}, {});
    ASSERT_EQ(list->Save(dir, "p.txt"), 0);
    EXPECT_NE(Read("p.txt").find("Name \t two words  \n"), std::string::npos);
    ASSERT_EQ(read->Load(dir, "p.txt"), 0);
    EXPECT_EQ(Names(*read), "two;B;A;");
}

TEST_F(PrmListeExtern, BadFilesAreRefusedAndTheListStays) {
    Add(*read, "old", {0}, {}, {});
    EXPECT_EQ(read->Load(dir, "missing.txt"), -1);
    EXPECT_EQ(list->Save(dir + "/no/such/folder", "p.txt"), -1);

    ASSERT_EQ(list->Save(dir, "p.txt"), 0);
    const std::string good = Read("p.txt");
    std::string noDLen = good;
    // The second record loses its "DPrmLen" line.
    const size_t at = noDLen.rfind("DPrmLen");
    // The + 1 takes the line end along, so no empty line stays behind. Record A, earlier in the
    // text, is still whole.
    noDLen.erase(at, noDLen.find('\n', at) + 1 - at);
    const std::string cases[] = {
        "",                                            // empty
        good.substr(0, good.rfind("Log")),             // ends after the last record
        noDLen,                                        // a line missing
        std::string(good).replace(good.find("IPrm \t 2"), 8, "IPrm \t x"),  // value that does not parse
        std::string(good).replace(good.find("OPrmLen \t 3"), 11, "OPrmLen \t 4"),  // fewer values than counted
        std::string(good).replace(good.find("OPrmLen \t 3"), 11, "OPrmLen \t -3"),
    };
    // A load takes all records or none: with the "DPrmLen" line missing, A parses before B fails,
    // and adding records while reading would leave "A;old;".
    for (const std::string& text : cases) {
        Write("q.txt", text);
        EXPECT_EQ(read->Load(dir, "q.txt"), -1);
        EXPECT_EQ(Names(*read), "old;");
    }
    // A list saved empty has no record line: it reads back as a failure too.
    std::unique_ptr<ProzessPrmListe> empty(CreateProzessPrmListe());
    ASSERT_EQ(empty->Save(dir, "q.txt"), 0);
    EXPECT_EQ(read->Load(dir, "q.txt"), -1);
    EXPECT_EQ(read->count, 1);
}

TEST_F(PrmListeExtern, BufferLengthAndCapacity) {
    std::unique_ptr<ProzessPrmListe> one(CreateProzessPrmListe());
    Add(*one, "r", {1, 2, 3}, {4, 5}, {6.0});
    // Words 0 to 64 are the header with the count. The record takes 1 + 64 words for word 65 and
    // its name, 1 + 3 for the key, 1 + 2 for the ints and 1 + 2 for the double: 65 + 65 + 4 + 3 +
    // 3 = 140.
    ASSERT_EQ(one->GetBufferLen(), 140);
    std::vector<int> buffer(140, 77);
    // With one word too few the result is the needed length negated, and the 77 in word 0 is still
    // there.
    EXPECT_EQ(one->WriteToBuffer(139, buffer.data()), -140);
    EXPECT_EQ(buffer[0], 77);
    EXPECT_EQ(one->WriteToBuffer(140, buffer.data()), 140);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 0);
    EXPECT_EQ(buffer[3], 77);  // words 3 .. 63 are not written
    EXPECT_EQ(buffer[64], 1);
    EXPECT_EQ(buffer[65], 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(&buffer[66]), "r");
    EXPECT_EQ(buffer[130], 3);
    EXPECT_EQ(buffer[134], 2);
    EXPECT_EQ(buffer[137], 1);
}

TEST_F(PrmListeExtern, BufferRoundTripReversesTheOrder) {
    std::vector<int> buffer(list->GetBufferLen());
    ASSERT_EQ(list->WriteToBuffer(int(buffer.size()), buffer.data()), int(buffer.size()));
    Add(*read, "old", {0}, {}, {});
    ASSERT_EQ(read->ReadFromBuffer(int(buffer.size()), buffer.data()), int(buffer.size()));
    EXPECT_EQ(Names(*read), "B;A;");  // the old records are gone
    ProzessPrm b;
    ASSERT_EQ(read->GetPrmByName("B", &b), 0);
    EXPECT_EQ(b.DPrm[1], 1.0 / 16383.0);  // exact in the buffer
}

TEST_F(PrmListeExtern, BufferOfTheOtherByteOrder) {
    std::vector<int> buffer(list->GetBufferLen());
    list->WriteToBuffer(int(buffer.size()), buffer.data());
    // Byte-reverse every int and every double as the other machine stores them.
    std::vector<int> foreign = buffer;
    auto swap32 = [](int v) { return int(__builtin_bswap32(uint32_t(v))); };
    for (int w : {0, 1, 2, 64}) foreign[w] = swap32(buffer[w]);
    size_t pos = 65;
    for (int r = 0; r < 2; ++r) {
        foreign[pos] = swap32(buffer[pos]);
        // The name is a string of bytes without a byte order, so its 64 words stay as copied.
        pos += 65;
        // Part 0 is the key, part 1 the ints. The length is taken from buffer, because the one in
        // foreign gets reversed; k runs up to n so that the length word is turned with its n
        // values.
        for (int part = 0; part < 2; ++part) {
            const int n = buffer[pos];
            for (int k = 0; k <= n; ++k) foreign[pos + k] = swap32(buffer[pos + k]);
            pos += n + 1;
        }
        const int nD = buffer[pos];
        foreign[pos] = swap32(nD);
        for (int k = 0; k < nD; ++k) {
            uint64_t v;
            // A double may start at an odd int offset, so memcpy avoids a misaligned access. The
            // eight bytes are reversed as one unit, which also swaps the two words.
            std::memcpy(&v, &buffer[pos + 1 + 2 * k], 8);
            v = __builtin_bswap64(v);
            std::memcpy(&foreign[pos + 1 + 2 * k], &v, 8);
        }
        pos += 1 + 2 * nD;
    }
    ASSERT_EQ(foreign[0], 16777216);
    ASSERT_EQ(read->ReadFromBuffer(int(foreign.size()), foreign.data()), int(foreign.size()));
    EXPECT_EQ(Names(*read), "B;A;");
    ProzessPrm b;
    read->GetPrmByName("B", &b);
    EXPECT_EQ(b.DPrm[0], 0.25);
    EXPECT_EQ(b.OPrm[1], 1300);
}

TEST_F(PrmListeExtern, ForeignOrCorruptBuffersAreRejected) {
    std::vector<int> good(list->GetBufferLen());
    list->WriteToBuffer(int(good.size()), good.data());
    Add(*read, "old", {0}, {}, {});
    struct Case {
        const char* what;
        size_t word;
        int value;
    };
    // The offsets point into record A: it starts at 65, its key length is at 130, and its int
    // length follows that word and three key values, at 134.
    const Case cases[] = {
        {"format 2", 0, 2},
        {"format 1 with word 1 set", 1, 5},
        {"negative record count", 64, -1},
        {"negative key length", 65 + 65, -3},
        {"negative int length", 65 + 65 + 4, -1},
    };
    for (const Case& c : cases) {
        std::vector<int> bad = good;
        bad[c.word] = c.value;
        EXPECT_EQ(read->ReadFromBuffer(int(bad.size()), bad.data()), 1) << c.what;
        EXPECT_EQ(Names(*read), "old;") << c.what;
    }
    EXPECT_EQ(read->ReadFromBuffer(64, good.data()), 1);  // no room for the count
    EXPECT_EQ(read->ReadFromBuffer(100, nullptr), 1);
    EXPECT_EQ(Names(*read), "old;");
}

TEST_F(PrmListeExtern, ReadingStopsAtTheLastWholeRecord) {
    std::vector<int> buffer(list->GetBufferLen());
    list->WriteToBuffer(int(buffer.size()), buffer.data());
    // A starts at 65 and takes 65 words up to the end of its name, 3 length words, 3 key values
    // and 2 ints, so B begins at 138.
    const int firstRecordEnd = 65 + 68 + 3 + 2;
    // A length that reaches past the capacity ends the read there.
    EXPECT_EQ(read->ReadFromBuffer(int(buffer.size()) - 1, buffer.data()), firstRecordEnd);
    EXPECT_EQ(Names(*read), "A;");
    std::vector<int> huge = buffer;
    // This is B's key length, at word 203. Position plus this length does not fit an int, so a
    // bounds check by that sum would go wrong.
    huge[firstRecordEnd + 65] = 0x7fffffff;
    EXPECT_EQ(read->ReadFromBuffer(int(huge.size()), huge.data()), firstRecordEnd);
    EXPECT_EQ(Names(*read), "A;");
}

} // namespace
