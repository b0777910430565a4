// The older classes 14 and 17: runs with margins of 2, the region mapping
// they report, the flag byte that keeps the border, their refusals, and 17
// beside 017.
#include "DemosaicFixture.h"
#include "demosaic/BMFarbinterpolation14und17.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace demotest;

namespace {

// Two work planes of the output size for class 14.
struct Arbeit {
    // v is declared before h, so h can start as a copy of it. The preset 7 is the value the
    // refusal test looks for afterwards.
    Arbeit(int rows, int cols) : v(static_cast<size_t>(rows) * cols, 7), h(v) {
        mV.Init(rows, cols, v.data());
        mH.Init(rows, cols, h.data());
    }
    std::vector<uint16_t> v, h;
    CI2Matrix mV, mH;
};

// A mapping record whose every value is 0x5555, none a run produces here.
CBereichsAbbildung Vorbelegt() {
    CBereichsAbbildung a;
    // The reserved fields are preset as well, because the refusal test compares the whole record
    // with memcmp, and a write to any of them has to show.
    for (int* f : {&a.inputRows, &a.inputColumns, &a.firstRow, &a.firstColumn, &a.rowCount, &a.columnCount,
                   &a.reserved1, &a.outputRows, &a.outputColumns, &a.outputFirstRow, &a.outputFirstColumn,
                   &a.outputRowCount, &a.outputColumnCount, &a.reserved2})
        *f = 0x5555;
    return a;
}

// abb may be null when the caller wants no mapping. Classes 14 and 17 report success as 1, whereas
// 017 returns 0, so the tests must not share one expected code.
int Lauf14(BMFarbinterpolation14& a, CBereich_Offset* reg, Bild& b, Arbeit& w, CBereichsAbbildung* abb) {
    return a.Interpolate(reg, &b.mBay, &b.mR, &b.mG, &b.mB, &w.mV, &w.mH, abb);
}

// With the three colours equal, every colour difference is 0 and every mean gives the value back,
// so the borders can be checked against the same number as the inside.
TEST(Klasse14, FlatMosaicStaysFlatForEveryRedPhase) {
    for (int value : {1, 900, 16383})
        for (int phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE(std::to_string(value) + " phase " + std::to_string(phase));
            Bild a(26, 30), b(26, 30);
            // Equal colours give the same mosaic for all four phases. Only reg.redPhase tells the
            // classes which sites to treat as red.
            a.Mosaic(phase, [&](int, int) { return Rgb{value, value, value}; });
            b.Mosaic(phase, [&](int, int) { return Rgb{value, value, value}; });
            CBereich_Offset reg = Ganz(26, 30, phase);
            Arbeit w(26, 30);
            BMFarbinterpolation14 k14;
            BMFarbinterpolation17 k17;
            ASSERT_EQ(Lauf14(k14, &reg, a, w, nullptr), 1);
            ASSERT_EQ(k17.Interpolate(&reg, &b.mBay, &b.mR, &b.mG, &b.mB, nullptr), 1);
            for (Bild* bild : {&a, &b})
                for (size_t i = 0; i < bild->r.size(); ++i) {
                    ASSERT_EQ(bild->r[i], value) << i;
                    ASSERT_EQ(bild->g[i], value) << i;
                    ASSERT_EQ(bild->b[i], value) << i;
                }
        }
}

// Runs both classes on a scene whose red rises by column and whose green rises by row. The largest
// sample is 4000, far below kUnberuehrt, so a sample still holding that mark was not written.
TEST(Klasse14, FlagByteKeepsTheBorderAndTheMappingIsCopied) {
    Bild bild(30, 34);
    bild.Mosaic(0, [](int y, int x) { return Rgb{2000 + 30 * x, 3000 + 20 * y, 4000}; });
    CBereich_Offset reg = Ganz(30, 34, 0);
    reg.flag = 1;
    Arbeit w(30, 34);
    CBereichsAbbildung abb = Vorbelegt();
    BMFarbinterpolation14 a;
    ASSERT_EQ(Lauf14(a, &reg, bild, w, &abb), 1);
    EXPECT_EQ(std::memcmp(&abb, &a.abbildung, sizeof abb), 0);
    // Set-up with margins of 2: the area starts at 2 in both images and
    // ends 2 before their ends.
    EXPECT_EQ(abb.inputRows, 30);
    EXPECT_EQ(abb.inputColumns, 34);
    EXPECT_EQ(abb.firstRow, 2);
    EXPECT_EQ(abb.firstColumn, 2);
    // 30 rows less 2 at each end leave 26, and 34 columns leave 30. Both are even, so the area
    // consists of whole 2 x 2 cells.
    EXPECT_EQ(abb.rowCount, 26);
    EXPECT_EQ(abb.columnCount, 30);
    EXPECT_EQ(abb.outputFirstRow, 2);
    EXPECT_EQ(abb.outputFirstColumn, 2);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 34; ++x) {
            // The same rectangle as the mapping reports: rows 2 to 2 + 26 - 1 = 27 and columns 2
            // to 2 + 30 - 1 = 31.
            const bool innen = y >= 2 && x >= 2 && y < 28 && x < 32;
            if (innen) {
                ASSERT_NE(bild.G(y, x), kUnberuehrt) << y << "," << x;
            } else {
                ASSERT_EQ(bild.R(y, x), kUnberuehrt) << y << "," << x;
                ASSERT_EQ(bild.G(y, x), kUnberuehrt) << y << "," << x;
                ASSERT_EQ(bild.B(y, x), kUnberuehrt) << y << "," << x;
            }
        }

    Bild zwei(30, 34);
    zwei.Mosaic(0, [](int y, int x) { return Rgb{2000 + 30 * x, 3000 + 20 * y, 4000}; });
    BMFarbinterpolation17 b;
    // Needs no preset: the comparison below holds only if the run has filled the record from the
    // object's own.
    CBereichsAbbildung abb17;
    ASSERT_EQ(b.Interpolate(&reg, &zwei.mBay, &zwei.mR, &zwei.mG, &zwei.mB, &abb17), 1);
    EXPECT_EQ(std::memcmp(&abb17, &b.abbildung, sizeof abb17), 0);
    EXPECT_EQ(zwei.R(0, 0), kUnberuehrt);
    EXPECT_EQ(zwei.B(29, 33), kUnberuehrt);
    // Without the flag the whole planes are filled.
    reg.flag = 0;
    // Reuses the planes of the flagged run, whose border still holds the mark, so the check below
    // shows that this second run wrote the border too.
    ASSERT_EQ(b.Interpolate(&reg, &zwei.mBay, &zwei.mR, &zwei.mG, &zwei.mB, nullptr), 1);
    EXPECT_FALSE(zwei.AnyUntouched());
}

// Each case has one fault and leaves the other arguments valid, so no refusal can be owed to a
// second fault. klein lacks one row and schmal one column, the smallest shortfall there is.
TEST(Klasse14, MissingOrSmallPlanesAreRefusedWithNothingWritten) {
    Bild bild(30, 34);
    bild.Mosaic(0, [](int, int) { return Rgb{500, 600, 700}; });
    CBereich_Offset reg = Ganz(30, 34, 0);
    Arbeit w(30, 34), klein(29, 34), schmal(30, 33);
    CBereichsAbbildung abb = Vorbelegt();
    const CBereichsAbbildung vorher = abb;
    BMFarbinterpolation14 a;
    const struct {
        CI2Matrix* v;
        CI2Matrix* h;
    } faelle[] = {{nullptr, &w.mH}, {&w.mV, nullptr}, {&klein.mV, &w.mH}, {&w.mV, &schmal.mH}};
    for (const auto& f : faelle) {
        EXPECT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB, f.v, f.h, &abb), BM_FEHLER_GROESSE);
    }
    // Margins that leave no cell.
    CBereich_Offset eng = Ganz(30, 34, 0);
    // Init takes the column before the row and its ends are inclusive, so this region has 34
    // columns but only rows 0 to 2. Margins of 2 at both ends need 4 rows, which is more than
    // these 3.
    eng.Init(0, 0, 33, 2);
    EXPECT_EQ(a.Interpolate(&eng, &bild.mBay, &bild.mR, &bild.mG, &bild.mB, &w.mV, &w.mH, &abb), BM_FEHLER_GROESSE);
    BMFarbinterpolation17 b;
    EXPECT_EQ(b.Interpolate(&eng, &bild.mBay, &bild.mR, &bild.mG, &bild.mB, &abb), BM_FEHLER_GROESSE);
    EXPECT_EQ(b.Interpolate(&reg, &bild.mBay, &bild.mR, nullptr, &bild.mB, &abb), BM_FEHLER_GROESSE);
    EXPECT_TRUE(bild.PlanesUntouched());
    EXPECT_EQ(std::memcmp(&abb, &vorher, sizeof abb), 0);
    EXPECT_TRUE(w.v == std::vector<uint16_t>(w.v.size(), 7));
}

// The two roundings part only below zero: -7 / 2 truncated is -3, floored it is -4. On positive
// differences the classes would agree and the test would show nothing.
TEST(Klasse17, TruncatesWhere017FloorsAtMostOneStepApart) {
    // Red and blue far below green: negative colour differences everywhere.
    const int n = 40;
    Bild a(n, n), b(n, n);
    uint32_t s = 11;
    auto zufall = [&s](int k) {
        // Unsigned arithmetic wraps by definition and the start value is fixed, so every run sees
        // the same image. The low 8 bits are dropped because they repeat after short periods in a
        // generator of this kind.
        s = s * 1664525u + 1013904223u;
        return static_cast<int>((s >> 8) % static_cast<uint32_t>(k));
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const bool rot = y % 2 == 0 && x % 2 == 0, blau = y % 2 == 1 && x % 2 == 1;
            // Red lies in 800..1099, blue in 400..699 and green in 9000..9300, so colour minus
            // green stays between 400 - 9300 = -8900 and 1099 - 9000 = -7901.
            const uint16_t v = static_cast<uint16_t>(rot ? 800 + zufall(300) : blau ? 400 + zufall(300) : 9000 + zufall(301));
            a.X(y, x) = b.X(y, x) = v;
        }
    CBereich_Offset reg = Ganz(n, n, 0);
    BMFarbinterpolation017 neu;
    BMFarbinterpolation17 alt;
    ASSERT_EQ(neu.Interpolate(&reg, &a.mBay, &a.mR, &a.mG, &a.mB), 0);
    ASSERT_EQ(alt.Interpolate(&reg, &b.mBay, &b.mR, &b.mG, &b.mB, nullptr), 1);
    int verschieden = 0;
    // Both place output (0,0) at the mosaic's (0,0); compare where both
    // computed.
    for (int y = 3; y < n - 3; ++y)
        for (int x = 3; x < n - 3; ++x) {
            const int d[3] = {a.R(y, x) - b.R(y, x), a.G(y, x) - b.G(y, x), a.B(y, x) - b.B(y, x)};
            for (int c = 0; c < 3; ++c) {
                // One step per truncated division: the greens and the
                // two-sided means; the four-sided means (red at blue, blue
                // at red sites) add their own step to greens a step apart.
                const bool vierseitig = (c == 0 && y % 2 == 1 && x % 2 == 1) || (c == 2 && y % 2 == 0 && x % 2 == 0);
                ASSERT_LE(std::abs(d[c]), vierseitig ? 2 : 1) << y << "," << x << " plane " << c;
                if (d[c] != 0) ++verschieden;
            }
        }
    // Without a single difference the limits above would hold for two classes that round alike.
    EXPECT_GT(verschieden, 0);
}

}  // namespace
