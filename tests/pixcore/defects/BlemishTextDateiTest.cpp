/*
 * Checks the text form of defect maps by saving, reading back raw lines, loading and comparing.
 * Tests that save compare single lines against literal text, so tabs and trailing blanks count as
 * part of the format. Tests that load write hand-made files and check both the return code and
 * what is left in the map. The codes are 0 for success, -1 for a missing file, -2 for a refused
 * file and -3 for counts that disagree with the records. Refusals are proved by flattening a
 * filled map before and after the load.
 */
#include "pixcore/BlemishTestKarte.h"

#include "pixcore/BlemishPixel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using blemishtest::FillEveryKind;
using blemishtest::Flatten;

namespace {

class BlemishTextDatei : public blemishtest::DateiOrdner {
protected:
    // The stream is a temporary, so it is flushed and closed at the end of the statement and a
    // Load right after it sees the whole text. An existing file of that name is replaced, which
    // lets the table tests reuse one name for each case.
    void WriteFile(const std::string& name, const std::string& text) const {
        std::ofstream(dir + "/" + name) << text;
    }
};

// The two trailing blanks belong to the separator line, and the line comparisons are exact.
const std::string kLog = "Log  ";

} // namespace

// An empty map still writes its separators: four head lines and six separator lines make the ten
// lines. Rows and columns are set because the count line carries them and the loader needs them.
TEST_F(BlemishTextDatei, EmptyMapLines) {
    CBlemishPixel2 m;
    m.rows = 4;
    m.columns = 6;
    ASSERT_EQ(m.Save("leer.txt", dir), 0);
    std::vector<std::string> l = Lines("leer.txt");
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l[0], kLog);
    EXPECT_EQ(l[1].rfind("Log \t Erzeugungszeit (GM) : ", 0), 0u);
    // The creation time changes with each run, so only the label and the length of the time text,
    // 24 characters, are checked.
    EXPECT_EQ(l[1].size(), std::string("Log \t Erzeugungszeit (GM) : ").size() + 24);
    EXPECT_EQ(l[2], kLog);
    EXPECT_EQ(l[3],
              "Anzahl \t Punktdefekte : 0\t Spaltendefekte : 0\t Zeilendefekte : 0\t Clusterdefekte : 0"
              "\t DoppelSpaltendefekte : 0\t Zeilenanzahl : 4\t Spaltenanzahl : 6\t Korrelationslaenge : 8 ");
    for (size_t i = 4; i < 10; ++i) EXPECT_EQ(l[i], kLog) << i;
    CBlemishPixel2 back;
    EXPECT_EQ(back.Load("leer.txt", dir), 0);
    EXPECT_EQ(back.rows, 4);
    EXPECT_EQ(back.columns, 6);
    EXPECT_EQ(back.fileName, "leer.txt");
    EXPECT_EQ(back.directory, dir);
}

// One defect of each kind, with different numbers throughout, so that swapped fields show up in
// the text. The point added as (3, 4) is written as "4, 3": the file puts the column before the
// row. The cluster line does the same and continues with width and height.
TEST_F(BlemishTextDatei, RecordLinesOfASmallMap) {
    CBlemishPixel2 m;
    m.rows = 40;
    m.columns = 50;
    // The map has count fields of its own beside the lists, so the result of each Add call has to
    // be stored there. The count line and the count checks work with these numbers.
    m.pointCount = m.points->AddPunktDefekt(3, 4);
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(7, 2, 20);
    m.rowDefectCount = m.rowDefects->AddZeilenDefekt(12, 30, 45);
    // The mask is read row by row as 110, 000, 101. Row 10 gives one run over columns 20 to 21,
    // row 11 gives no line at all, and row 12 gives two runs of one pixel, at 20 and at 22.
    const uint8_t mask[] = {1, 1, 0, 0, 0, 0, 1, 0, 1};
    m.clusterCount = m.clusters->AddClusterDefekt(10, 20, 3, 3, mask, 3);
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(40, 5, 9);
    ASSERT_EQ(m.Save("klein.txt", dir), 0);
    std::vector<std::string> l = Lines("klein.txt");
    const std::vector<std::string> expected{
        kLog,
        "PD \t 4 \t 3 ",
        kLog,
        "SD \t 7 \t 2 \t 20  ",
        kLog,
        "ZD \t 12 \t 30 \t 45  ",
        kLog,
        "CDB \t 20 \t 10 \t 3 \t 3  ",
        "CDZ \t 10 \t 20 \t 21   ",
        "CDZ \t 12 \t 20 \t 20   ",
        "CDZ \t 12 \t 22 \t 22   ",
        kLog,
        kLog,
        "DS \t 40 \t 5 \t 9  ",
        kLog,
    };
    // Four head lines come before the records. This has to be an ASSERT, since the next line forms
    // an iterator four places into the vector.
    ASSERT_EQ(l.size(), 4 + expected.size());
    EXPECT_EQ(std::vector<std::string>(l.begin() + 4, l.end()), expected);

    CBlemishPixel2 back;
    ASSERT_EQ(back.Load("klein.txt", dir), 0);
    EXPECT_EQ(Flatten(back), Flatten(m));
}

// The three map classes write different count lines. That of CBlemishPixel1 has neither double
// columns nor a correlation length, yet a CBlemishPixel2 can load it.
TEST_F(BlemishTextDatei, RoundTripEveryClass) {
    CBlemishPixel2 two;
    FillEveryKind(two);
    ASSERT_EQ(two.Save("zwei.txt", dir), 0);
    CBlemishPixel2 back2;
    ASSERT_EQ(back2.Load("zwei.txt", dir), 0);
    EXPECT_EQ(Flatten(back2), Flatten(two));

    CBlemishPixel1 one;
    one.rows = 30;
    one.columns = 20;
    one.pointCount = one.points->AddPunktDefekt(1, 2);
    one.rowDefectCount = one.rowDefects->AddZeilenDefekt(3, 4, 5);
    // Row by row the mask is 01, 10, so after loading, index 1 is set and index 3 is clear.
    const uint8_t m[] = {0, 1, 1, 0};
    one.clusterCount = one.clusters->AddClusterDefekt(6, 7, 2, 2, m, 2);
    ASSERT_EQ(one.Save("eins.txt", dir), 0);
    std::vector<std::string> l = Lines("eins.txt");
    EXPECT_EQ(l[3], "Anzahl \t Punktdefekte : 1\t Spaltendefekte : 0\t Zeilendefekte : 1\t Clusterdefekte : 1"
                    "\t Zeilenanzahl : 30\t Spaltenanzahl : 20 ");
    CBlemishPixel1 back1;
    ASSERT_EQ(back1.Load("eins.txt", dir), 0);
    EXPECT_EQ(back1.rows, 30);
    EXPECT_EQ(back1.clusterCount, 1);
    EXPECT_EQ(back1.clusters->data[0].mask[1], 1);
    EXPECT_EQ(back1.clusters->data[0].mask[3], 0);
    // The label reader takes the older flavour too.
    CBlemishPixel2 fromOne;
    ASSERT_EQ(fromOne.Load("eins.txt", dir), 0);
    EXPECT_EQ(fromOne.columns, 20);
    // The file names no correlation length, so the map keeps 8, the value a new map also writes in
    // the empty-map test.
    EXPECT_EQ(fromOne.correlationLength, 8);
    EXPECT_EQ(fromOne.clusterCount, 1);

    // A CBlemishPixel map without row defects ends with two "Log " lines.
    CBlemishPixel plain;
    plain.rows = 5;
    plain.columns = 5;
    plain.columnDefectCount = plain.columnDefects->AddSpaltenDefekt(1, 0, 4);
    ASSERT_EQ(plain.Save("null.txt", dir), 0);
    l = Lines("null.txt");
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[6], "SD \t 1 \t 0 \t 4  ");
    EXPECT_EQ(l[7], kLog);
    EXPECT_EQ(l[8], kLog);
    CBlemishPixel plainBack;
    ASSERT_EQ(plainBack.Load("null.txt", dir), 0);
    EXPECT_EQ(plainBack.columnDefectCount, 1);
    EXPECT_EQ(plainBack.rows, 5);
}

// The count line promises five points but three follow. The load reports -3 and still keeps what
// it read, with pointCount set to the three real records, so -3 does not mean an unchanged map as
// -2 does.
TEST_F(BlemishTextDatei, CountsThatDifferFromTheRecordsGiveMinusThree) {
    WriteFile("fuenf.txt",
              "Log  \nLog \t Erzeugungszeit (GM) : x\nLog  \n"
              "Anzahl \t Punktdefekte : 5\t Spaltendefekte : 0\t Zeilendefekte : 0\t Clusterdefekte : 0"
              "\t DoppelSpaltendefekte : 0\t Zeilenanzahl : 10\t Spaltenanzahl : 10\t Korrelationslaenge : 8 \n"
              "Log  \nPD \t 1 \t 2 \nPD \t 3 \t 4 \nPD \t 5 \t 6 \nLog  \n");
    CBlemishPixel2 m;
    EXPECT_EQ(m.Load("fuenf.txt", dir), -3);
    EXPECT_EQ(m.pointCount, 3);
    EXPECT_EQ(m.points->count, 3);
    // In "5, 6" the row is the second number, hence 6.
    EXPECT_EQ(m.points->data[2].row, 6);
}

TEST_F(BlemishTextDatei, BadFilesLeaveTheMapAsItWas) {
    const std::string head = "Log  \nLog  \n";
    // The four separators before a CDB line match the layout Save writes: one ahead of the points
    // and one after each of points, columns and rows. The edge cases miss by one pixel: column 3
    // plus width 4 is 7 in a map 6 wide, and row 3 plus height 2 is 5 in a map 4 high.
    struct Case {
        const char* what;
        std::string text;
        int result;
    } cases[] = {
        {"no Spaltenanzahl", head + "Anzahl \t Punktdefekte : 0\t Zeilenanzahl : 10 \nLog  \n", -2},
        {"no count line", head + "Log  \n", -2},
        {"empty file", "", -2},
        {"negative rows", head + "Anzahl \t Zeilenanzahl : -4\t Spaltenanzahl : 10 \n", -2},
        {"huge columns", head + "Anzahl \t Zeilenanzahl : 4\t Spaltenanzahl : 999999 \n", -2},
        {"negative correlation length",
         head + "Anzahl \t Zeilenanzahl : 4\t Spaltenanzahl : 4\t Korrelationslaenge : -100 \n", -2},
        {"cluster of negative width",
         head + "Anzahl \t Clusterdefekte : 1\t Zeilenanzahl : 4\t Spaltenanzahl : 4 \nLog  \nLog  \nLog  \n"
                "Log  \nCDB \t 0 \t 0 \t -3 \t 2  \nLog  \n",
         -2},
        {"cluster too large",
         head + "Anzahl \t Clusterdefekte : 1\t Zeilenanzahl : 4\t Spaltenanzahl : 4 \nLog  \nLog  \nLog  \n"
                "Log  \nCDB \t 0 \t 0 \t 60000 \t 60000  \nLog  \n",
         -2},
        {"cluster past the right edge",
         head + "Anzahl \t Clusterdefekte : 1\t Zeilenanzahl : 4\t Spaltenanzahl : 6 \nLog  \nLog  \nLog  \n"
                "Log  \nCDB \t 3 \t 0 \t 4 \t 2  \nLog  \n",
         -2},
        {"cluster past the bottom",
         head + "Anzahl \t Clusterdefekte : 1\t Zeilenanzahl : 4\t Spaltenanzahl : 6 \nLog  \nLog  \nLog  \n"
                "Log  \nCDB \t 0 \t 3 \t 2 \t 2  \nLog  \n",
         -2},
        {"cluster left of the map",
         head + "Anzahl \t Clusterdefekte : 1\t Zeilenanzahl : 4\t Spaltenanzahl : 6 \nLog  \nLog  \nLog  \n"
                "Log  \nCDB \t -1 \t 0 \t 2 \t 2  \nLog  \n",
         -2},
        {"cluster above the map",
         head + "Anzahl \t Clusterdefekte : 1\t Zeilenanzahl : 4\t Spaltenanzahl : 6 \nLog  \nLog  \nLog  \n"
                "Log  \nCDB \t 0 \t -1 \t 2 \t 2  \nLog  \n",
         -2},
    };
    for (const Case& c : cases) {
        WriteFile("bad.txt", c.text);
        CBlemishPixel2 m;
        // The map is filled first, because on an empty one a load that cleared it before failing
        // would go unnoticed.
        FillEveryKind(m);
        const std::vector<int> before = Flatten(m);
        EXPECT_EQ(m.Load("bad.txt", dir), c.result) << c.what;
        EXPECT_EQ(Flatten(m), before) << c.what;
    }
    CBlemishPixel2 m;
    FillEveryKind(m);
    const std::vector<int> before = Flatten(m);
    // No test step creates this file, so the result is -1, distinct from the -2 for a file that
    // can be read but is refused.
    EXPECT_EQ(m.Load("fehlt.txt", dir), -1);
    EXPECT_EQ(Flatten(m), before);
}

TEST_F(BlemishTextDatei, ClustersLargerThanTheDeclaredMapAreRefusedAtTheFirstLine) {
    // A few kilobytes that once asked for 1.6 GB of cluster masks: a 10 x 10
    // map followed by a hundred 4096 x 4096 rectangles.
    std::string text = "Log  \nAnzahl \t Punktdefekte : 0\t Spaltendefekte : 0\t Zeilendefekte : 0"
                       "\t Clusterdefekte : 100\t DoppelSpaltendefekte : 0\t Zeilenanzahl : 10"
                       "\t Spaltenanzahl : 10\t Korrelationslaenge : 8 \nLog  \nLog  \nLog  \nLog  \n";
    for (int i = 0; i < 100; ++i) text += "CDB \t 0 \t 0 \t 4096 \t 4096  \n";
    text += "Log  \nLog  \n";
    WriteFile("gross.txt", text);
    CBlemishPixel2 m;
    FillEveryKind(m);
    const std::vector<int> before = Flatten(m);
    EXPECT_EQ(m.Load("gross.txt", dir), -2);
    EXPECT_EQ(Flatten(m), before);

    // The same rectangle inside a map that holds it is a cluster like any other.
    CBlemishPixel2 n;
    // The rectangle ends exactly at the border, 6 + 4 = 10 columns and 7 + 3 = 10 rows, so the
    // bounds check must accept equality. The count line is the second line here, so its position
    // is not fixed.
    WriteFile("passt.txt", "Log  \nAnzahl \t Clusterdefekte : 1\t Zeilenanzahl : 10\t Spaltenanzahl : 10 \n"
                           "Log  \nLog  \nLog  \nLog  \nCDB \t 6 \t 7 \t 4 \t 3  \nLog  \nLog  \n");
    ASSERT_EQ(n.Load("passt.txt", dir), 0);
    ASSERT_EQ(n.clusterCount, 1);
    EXPECT_EQ(n.clusters->data[0].row, 7);
    EXPECT_EQ(n.clusters->data[0].column, 6);
    EXPECT_EQ(n.clusters->data[0].height, 3);
    EXPECT_EQ(n.clusters->data[0].width, 4);
}

// Clusters inside a map that holds them still ask for a mask of their whole
// rectangle each: their masks together are held to the area one cluster
// may have, beyond it the file is refused and the map stays as it was.
TEST_F(BlemishTextDatei, TheClusterMasksOfOneFileAreBoundedInAll) {
    // Each pair is width, then height, as in the CDB line. The declared count equals the number of
    // rectangles, so a count mismatch cannot be what decides the result.
    const auto Datei = [](const std::vector<std::pair<int, int>>& rechtecke) {
        std::string text = "Log  \nAnzahl \t Clusterdefekte : " + std::to_string(rechtecke.size()) +
                           "\t Zeilenanzahl : 4096\t Spaltenanzahl : 4096 \nLog  \nLog  \nLog  \nLog  \n";
        for (const auto& [breite, hoehe] : rechtecke)
            text += "CDB \t 0 \t 0 \t " + std::to_string(breite) + " \t " + std::to_string(hoehe) + "  \n";
        return text + "Log  \nLog  \n";
    };
    // The limit is 4096 x 4096 = 16777216 mask pixels for the whole file. The two halves have
    // 8388608 each and reach it exactly, and one further pixel goes over it. All rectangles start
    // at (0, 0), so overlapping areas are counted in full each time.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> rechtecke;
        int result;
    } cases[] = {
        {"one cluster of the largest area", {{4096, 4096}}, 0},
        {"two halves of it", {{4096, 2048}, {2048, 4096}}, 0},
        {"one pixel beyond it", {{4096, 2048}, {2048, 4096}, {1, 1}}, -2},
        {"three of the largest area", {{4096, 4096}, {4096, 4096}, {4096, 4096}}, -2},
    };
    for (const Case& c : cases) {
        WriteFile("viele.txt", Datei(c.rechtecke));
        CBlemishPixel2 m;
        FillEveryKind(m);
        const std::vector<int> before = Flatten(m);
        EXPECT_EQ(m.Load("viele.txt", dir), c.result) << c.what;
        if (c.result == 0)
            EXPECT_EQ(m.clusterCount, static_cast<int>(c.rechtecke.size())) << c.what;
        else
            EXPECT_EQ(Flatten(m), before) << c.what;
    }
}

// The cluster covers columns 5 to 7 and rows 5 to 6. The first run is cut to those columns and
// fills row 5; the second lies on row 9 and sets nothing. The first run's length of about four
// billion does not fit a 32-bit int, so the limits must be clipped before any length is computed
// from them.
TEST_F(BlemishTextDatei, RunsOutsideTheClusterAreIgnored) {
    WriteFile("lauf.txt", "Log  \nAnzahl \t Clusterdefekte : 1\t Zeilenanzahl : 40\t Spaltenanzahl : 40 \n"
                          "Log  \nLog  \nLog  \nLog  \nCDB \t 5 \t 5 \t 3 \t 2  \n"
                          "CDZ \t 5 \t -2000000000 \t 2000000000  \nCDZ \t 9 \t 5 \t 7  \nLog  \nLog  \n");
    CBlemishPixel2 m;
    ASSERT_EQ(m.Load("lauf.txt", dir), 0);
    ASSERT_EQ(m.clusterCount, 1);
    const ClusterDefekt& c = m.clusters->data[0];
    // Width 3 times height 2 gives the six mask entries, row 5 first.
    EXPECT_EQ(std::vector<uint8_t>(c.mask, c.mask + 6), (std::vector<uint8_t>{1, 1, 1, 0, 0, 0}));
}

// Save does not create missing directories, and it takes over the file name even when it fails.
// The second target exists, but on Linux no ordinary file can be created in it, not even by root.
TEST_F(BlemishTextDatei, SaveReportsAFileThatCannotBeWritten) {
    CBlemishPixel2 m;
    EXPECT_NE(m.Save("x.txt", dir + "/fehlt/nicht/da"), 0);
    EXPECT_EQ(m.fileName, "x.txt");
    EXPECT_NE(m.Save("x.txt", "/proc"), 0);
}

// The same arguments give the second number on the second call, so fields must be fetched in the
// order they stand in the line. Afterwards length must still agree with the size of the string.
TEST(GetNextInteger, ReadsTheIntegerAfterEachSeparator) {
    std::string line = "PD \t 12 \t -7 \n";
    int length = static_cast<int>(line.size());
    // A start value that does not occur in the line shows that the first call really wrote to v.
    int v = 99;
    EXPECT_EQ(GetNextInteger(line, length, "\t", v), 1);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(GetNextInteger(line, length, "\t", v), 1);
    EXPECT_EQ(v, -7);
    EXPECT_EQ(length, static_cast<int>(line.size()));
    std::string none = "x";
    int l2 = 1;
    GetNextInteger(none, l2, "\t", v);
    EXPECT_EQ(v, -7);  // nothing readable leaves the value
}
