// Profiles, row-pair means and circle samples of the vector-matrix interface.
#include "pixcore/Matrizen.h"
#include "pixcore/VektorMatrixAlgorithmenInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each pixel is 100 * row + column, so a value names its own position as long as there are fewer
// than 100 columns. The matrix is set up on px before the fill and sees the values written
// afterwards.
struct Bild {
    Bild(int rows, int columns) : px(static_cast<size_t>(rows) * columns) {
        m.Init(rows, columns, px.data());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) px[static_cast<size_t>(r) * columns + c] = static_cast<uint16_t>(100 * r + c);
    }
    std::vector<uint16_t> px;
    CI2Matrix m;
};

// Wraps the raw pointer from the factory, so the interface object is deleted when the test ends,
// even after a failed assertion.
std::unique_ptr<VektorMatrixAlgorithmenInterface> Neu() {
    return std::unique_ptr<VektorMatrixAlgorithmenInterface>(CreateVektorMatrixAlgorithmenInterface(0));
}

TEST(VektorMatrix, VersionAndParameters) {
    int v[7];
    EXPECT_EQ(GetVektorMatrixAlgorithmenVersion(v[0], v[1], v[2], v[3], v[4], v[5], v[6]), 0);
    EXPECT_EQ(std::vector<int>(v, v + 7), (std::vector<int>{1, 1, 2, 1, 1, 1, 2}));
    auto i = Neu();
    ASSERT_TRUE(i);
    EXPECT_NE(i->GetTimeTable(), nullptr);
    // Both start at 5 so that the zeros checked below must come from the call.
    int a = 5, b = 5;
    EXPECT_EQ(i->GetParameterLen(1000, a, b), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

TEST(VektorMatrix, ProfileEntryCountsOnAnOddImage) {
    Bild b(5, 7);
    auto i = Neu();
    // art picks the profile method in the switch, eintraege is the expected number of entries and
    // erste the first position. On 5 x 7 pixels the even columns are 0, 2, 4, 6 (four entries) and
    // the odd rows 1 and 3 (two).
    struct Fall {
        int art, eintraege, erste;
    };
    for (const Fall& f : {Fall{0, 4, 0}, Fall{1, 3, 1}, Fall{2, 7, 0}, Fall{3, 3, 0}, Fall{4, 2, 1}, Fall{5, 5, 0}}) {
        SCOPED_TRACE(f.art);
        // Neither positions nor samples can be negative here, so -7 marks entries that were not
        // written, and the first one left gives the number of entries.
        std::vector<int> pos(10, -7), val(10, -7);
        switch (f.art) {
            case 0: i->ZeilenProfilGerade(&b.m, 2, 7, pos.data(), val.data(), false); break;
            case 1: i->ZeilenProfilUngerade(&b.m, 2, 7, pos.data(), val.data(), false); break;
            case 2: i->ZeilenProfil(&b.m, 2, 7, pos.data(), val.data(), false); break;
            case 3: i->SpaltenProfilGerade(&b.m, 3, 7, pos.data(), val.data(), false); break;
            case 4: i->SpaltenProfilUngerade(&b.m, 3, 7, pos.data(), val.data(), false); break;
            default: i->SpaltenProfil(&b.m, 3, 7, pos.data(), val.data(), false); break;
        }
        int n = 0;
        while (n < 10 && pos[n] != -7) ++n;
        EXPECT_EQ(n, f.eintraege);
        const int schritt = f.art == 2 || f.art == 5 ? 1 : 2;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(pos[k], f.erste + k * schritt);
            // The row profiles read row 2, giving 200 + column; the column profiles read column 3,
            // giving 100 * row + 3.
            EXPECT_EQ(val[k], f.art < 3 ? 200 + pos[k] : 100 * pos[k] + 3);
        }
    }
    // Capacity short of the columns, a row past the image: nothing.
    std::vector<int> pos(10, -7), val(10, -7);
    // Room for six of the seven columns yields nothing at all, not a shortened profile.
    i->ZeilenProfil(&b.m, 2, 6, pos.data(), val.data(), false);
    i->ZeilenProfil(&b.m, 5, 7, pos.data(), val.data(), false);
    EXPECT_EQ(pos, std::vector<int>(10, -7));
}

TEST(VektorMatrix, RowPairMeansGoToTheChannelsOfThePhase) {
    Bild b(5, 8);
    auto i = Neu();
    // Sample (r, c) = 100 r + c; over columns 2..5 the pairs are (2,3), (4,5).
    for (int phase = 0; phase < 4; ++phase) {
        // An even and an odd first column change which sample of a pair belongs to which channel;
        // first + 2 is the start of the second pair.
        for (int first : {2, 3}) {
            SCOPED_TRACE(phase * 10 + first);
            std::vector<int> r[4], m[4];
            for (int k = 0; k < 4; ++k) {
                r[k].assign(4, -1);
                m[k].assign(4, -1);
            }
            int count = -1;
            i->ZeilenpaarMittelwerteBayer(phase, &b.m, first, first + 2, 4000, r[0].data(), m[0].data(), r[1].data(),
                                          m[1].data(), r[2].data(), m[2].data(), r[3].data(), m[3].data(), count,
                                          false);
            ASSERT_EQ(count, 2);  // row 4 is not used
            // Channel 0 has column parity phase bit 0 and row parity bit 1.
            const int cp = phase & 1, rp = (phase >> 1) & 1;
            for (int ch = 0; ch < 4; ++ch) {
                const int zeilenParitaet = ch < 2 ? rp : 1 - rp;
                const int spaltenParitaet = ch % 2 == 0 ? cp : 1 - cp;
                const int ersteSpalte = (first % 2 == spaltenParitaet) ? first : first + 1;
                for (int p = 0; p < 2; ++p) {
                    const int zeile = 2 * p + zeilenParitaet;
                    EXPECT_EQ(r[ch][p], zeile) << ch;
                    EXPECT_EQ(m[ch][p], 100 * zeile + ersteSpalte + 1) << ch;  // mean of x and x + 2
                }
            }
        }
    }
}

TEST(VektorMatrix, StatisticsSingleColumnPairAndOutsideColumns) {
    Bild b(4, 6);
    auto i = Neu();
    std::vector<int> r[4];
    std::vector<float> m[4], d[4];
    for (int k = 0; k < 4; ++k) {
        r[k].assign(4, -1);
        m[k].assign(4, -1);
        d[k].assign(4, -1);
    }
    int count = -1;
    i->ZeilenpaarStatistik(&b.m, 2, 3, 0, 3, 100, r[0].data(), m[0].data(), d[0].data(), r[1].data(), m[1].data(),
                           d[1].data(), r[2].data(), m[2].data(), d[2].data(), r[3].data(), m[3].data(), d[3].data(),
                           count, false);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(m[0][1], 202.0f);
    EXPECT_EQ(m[3][0], 103.0f);
    // One pair gives a single sample per channel and row; its deviation is 0, where dividing by n
    // - 1 would divide by zero.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(d[k][0], 0.0f);
    // Two pairs give a finite deviation: columns 0 and 2 of row 0 = 0, 2.
    i->ZeilenpaarStatistik(&b.m, 0, 2, 0, 1, 100, r[0].data(), m[0].data(), d[0].data(), r[1].data(), m[1].data(),
                           d[1].data(), r[2].data(), m[2].data(), d[2].data(), r[3].data(), m[3].data(), d[3].data(),
                           count, false);
    EXPECT_EQ(count, 1);
    // The deviation divides by n - 1: the mean is 1, (1 + 1) / 1 = 2, and the root is 1.41421.
    EXPECT_NEAR(d[0][0], 1.41421f, 1e-4);
    // A last pair past the image writes nothing and counts 0.
    std::vector<int> rr(4, -1), mm(4, -1);
    count = -1;
    // The last pair would start at column 6 of an image that ends at 5. As nothing may be written,
    // the same two vectors can serve for the eight outputs.
    i->ZeilenpaarMittelwerte(&b.m, 4, 6, 100, rr.data(), mm.data(), rr.data(), mm.data(), rr.data(), mm.data(),
                             rr.data(), mm.data(), count, false);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mm, std::vector<int>(4, -1));
    count = -1;
    i->ZeilenpaarStatistik(&b.m, -2, 1, 0, 3, 100, r[0].data(), m[0].data(), d[0].data(), r[1].data(), m[1].data(),
                           d[1].data(), r[2].data(), m[2].data(), d[2].data(), r[3].data(), m[3].data(), d[3].data(),
                           count, false);
    EXPECT_EQ(count, 0);
}

TEST(VektorMatrix, CircleSampleCount) {
    Bild b(20, 20);
    auto i = Neu();
    std::vector<int> a(16, -9), v(16, -9);
    int count = 0;
    // The first sample is the given point (10, 13), whose pixel is 100 * 10 + 13 = 1013. With 8
    // and 1.0 there are 8 samples; with 2.0 in the next call there are half as many.
    i->KreisProfil(&b.m, 10, 10, 10, 13, 16, a.data(), v.data(), 8, 1.0, count, false);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(v[0], 1013);
    i->KreisProfil(&b.m, 10, 10, 10, 13, 16, a.data(), v.data(), 8, 2.0, count, false);
    EXPECT_EQ(count, 4);
    // Capacity below the count: 0, nothing written.
    std::vector<int> a2(16, -9);
    // count still holds 4 from the call before, so the 0 shows that a refusal resets it.
    i->KreisProfil(&b.m, 10, 10, 10, 13, 3, a2.data(), v.data(), 8, 1.0, count, false);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(a2, std::vector<int>(16, -9));
}

}  // namespace
