/*
 * Checks lookup tables against values worked out by hand: sRGB and gamma curves applied in place
 * to three planes, the Bezier curve of DaempfungsLut000 and the root tables of WurzelLuts000. The
 * curve functions build their table for a given top sample value and then replace the samples of
 * the planes. The two classes own their tables: Berechne builds them, while Aktualisiere does so
 * only when a parameter has changed. A failed build must leave the previous table in place.
 */
#include "core/DaempfungsLuts.h"
#include "core/GammaSRGBLuts.h"
#include "pixcore/Matrizen.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

namespace {

// Three one-row planes over caller-owned buffers.
struct Planes {
    // The matrices are set up on the vectors' own memory, so results are read from a, b and c,
    // which must not be resized afterwards.
    explicit Planes(std::vector<uint16_t> v) : a(v), b(v), c(v) {
        const int n = static_cast<int>(v.size());
        pa.Init(1, n, a.data());
        pb.Init(1, n, b.data());
        pc.Init(1, n, c.data());
    }
    std::vector<uint16_t> a, b, c;
    CI2Matrix pa, pb, pc;
};

TEST(TablesSRGB, EncodingTableEntries) {
    std::vector<uint16_t> t(16384);
    // The count is the top sample value, so the table needs count + 1 = 16384 entries; entry i
    // encodes x = i / 16383.
    ASSERT_EQ(SRGBLutErzeugen(16383, t.data()), 0);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 13);    // 12.92
    EXPECT_EQ(t[49], 633);  // x = 0.00299 < 0.00304: 12.92 * 49 = 633.08
    EXPECT_EQ(t[50], 646);  // power part: 1.055 x^0.4167 - 0.055 = 0.039433
    EXPECT_EQ(t[1000], 4490);
    EXPECT_EQ(t[16383], 16383);
}

TEST(TablesSRGB, CountsOutsideTheRangeAreRefused) {
    std::vector<uint16_t> t(4, 9);
    EXPECT_EQ(SRGBLutErzeugen(-1, t.data()), 1);
    // The range check has to come before the first write: the table has four entries here and
    // would be overrun by a count of 70000.
    EXPECT_EQ(SRGBLutErzeugen(70000, t.data()), 2);
    EXPECT_EQ(t, std::vector<uint16_t>(4, 9));

    Planes p({0, 5, 300});
    EXPECT_EQ(SRGBLutAnwenden(70000, &p.pa, &p.pb, &p.pc), 2);
    EXPECT_EQ(SRGBLutAnwenden(-1, &p.pa, &p.pb, &p.pc), 1);
    EXPECT_EQ(GammaLutAnwenden(2.2, 65536, &p.pa, &p.pb, &p.pc), 2);
    EXPECT_EQ(SRGBInversLutAnwenden(-5, &p.pa, &p.pb, &p.pc), 1);
    EXPECT_EQ(p.a, std::vector<uint16_t>({0, 5, 300}));
}

TEST(TablesSRGB, ApplyingEncodesAllThreePlanes) {
    // count 255: entry 1 = 13, 128 = 188, 255 = 255; above count 0.
    Planes p({0, 1, 128, 255, 256});
    EXPECT_EQ(SRGBLutAnwenden(255, &p.pa, &p.pb, &p.pc), 1);
    // Sample 0 gets the entry of 1 here, while SRGBLutAnwenden2 below keeps it at 0; in both, 256
    // lies above the count and becomes 0.
    const std::vector<uint16_t> zeroAsOne = {13, 13, 188, 255, 0};
    EXPECT_EQ(p.a, zeroAsOne);
    EXPECT_EQ(p.b, zeroAsOne);
    EXPECT_EQ(p.c, zeroAsOne);

    Planes q({0, 1, 128, 255, 256});
    SRGBLutAnwenden2(255, &q.pa, &q.pb, &q.pc);
    EXPECT_EQ(q.c, std::vector<uint16_t>({0, 13, 188, 255, 0}));
}

TEST(TablesSRGB, DecodingClampsSamplesAboveCount) {
    // count 255: entries 10 and 11 lie either side of the break x = 0.03928
    // (10 * 0.0774 = 0.77 -> 1; ((11/255 + 0.055) / 1.055)^2.4 * 255 = 0.97 -> 1),
    // 128 -> 55, 255 -> 255. Samples above count take entry 255.
    Planes p({0, 10, 11, 128, 255, 256, 65535});
    EXPECT_EQ(SRGBInversLutAnwenden2(255, &p.pa, &p.pb, &p.pc), 1);
    EXPECT_EQ(p.a, std::vector<uint16_t>({0, 1, 1, 55, 255, 255, 255}));

    Planes q({0, 1, 65535});
    SRGBInversLutAnwenden(16383, &q.pa, &q.pb, &q.pc);
    EXPECT_EQ(q.b, std::vector<uint16_t>({0, 0, 16383}));
}

TEST(TablesGamma, IdentityGammaAndBlackAndOverflow) {
    Planes p({0, 1, 8000, 16383, 16384, 65535});
    EXPECT_EQ(GammaLutAnwenden(1.0, 16383, &p.pa, &p.pb, &p.pc), 1);
    // Gamma 1 keeps the samples within the count, except that 0 takes the entry of 1; samples
    // above the count become 0.
    EXPECT_EQ(p.a, std::vector<uint16_t>({1, 1, 8000, 16383, 0, 0}));
}

TEST(TablesGamma, CurveEntriesAndNonPositiveGammaCountsAsOne) {
    // count 255, 1 / 2.2: entry 1 = 255 (1/255)^0.4545 = 20.54, 2 -> 28.2,
    // 128 -> 186.
    Planes p({1, 2, 128, 255});
    GammaLutAnwenden(2.2, 255, &p.pa, &p.pb, &p.pc);
    EXPECT_EQ(p.a, std::vector<uint16_t>({21, 28, 186, 255}));

    // Inverse with gamma 2.2 at count 16383: 8192 -> 16383 * 0.5^2.2 = 3566.
    Planes q({100, 8192, 16383});
    GammaInversLutAnwenden(2.2, 16383, &q.pa, &q.pb, &q.pc);
    EXPECT_EQ(q.a, std::vector<uint16_t>({0, 3566, 16383}));

    Planes r({0, 7, 200});
    GammaLutAnwenden(-2.0, 255, &r.pa, &r.pb, &r.pc);
    EXPECT_EQ(r.a, std::vector<uint16_t>({1, 7, 200}));
}

TEST(TablesDaempfungsLut, ShortLengthsAreTheIdentity) {
    DaempfungsLut000 lut;
    EXPECT_EQ(lut.length, 0);
    EXPECT_EQ(lut.table, nullptr);
    EXPECT_EQ(lut.Berechne(16), 0);
    ASSERT_NE(lut.table, nullptr);
    for (int i = 0; i <= 16; ++i) EXPECT_EQ(lut.table[i], i);
}

TEST(TablesDaempfungsLut, TwoBezierSegmentsBelowTheIdentity) {
    // The inner controls sit at thirds of each segment, so the slope at the join is 21.33 / 42.67
    // = 0.5 from the left and 149.3 / 298.7 = 0.5 from the right, leaving no kink at 128. The
    // curve ends with slope 1.
    DaempfungsLut000 lut;
    lut.Berechne(1024);
    EXPECT_EQ(lut.length, 1024);
    // Segment 1: 0 -> 32 over 0..128 with controls 0, 0, 10.67, 32; t = 0.5
    // gives 0.375 * 10.67 + 0.125 * 32 = 8.
    EXPECT_EQ(lut.table[0], 0);
    EXPECT_EQ(lut.table[64], 8);
    EXPECT_EQ(lut.table[128], 32);
    // Segment 2: 32 -> 1024 over 128..1024 with controls 32, 181.3, 725.3,
    // 1024; t = 0.5 gives 4 + 68 + 272 + 128 = 472.
    EXPECT_EQ(lut.table[576], 472);
    EXPECT_EQ(lut.table[1024], 1024);
    for (int i = 0; i <= 1024; ++i) ASSERT_LE(lut.table[i], i) << i;
}

TEST(TablesDaempfungsLut, AktualisiereRebuildsOnlyOnChange) {
    DaempfungsLut000 lut;
    lut.Aktualisiere(256);
    const uint16_t* first = lut.table;
    lut.Aktualisiere(256);
    // The unchanged pointer shows that a repeated length keeps the existing table.
    EXPECT_EQ(lut.table, first);
    lut.Aktualisiere(512);
    EXPECT_EQ(lut.length, 512);
    EXPECT_EQ(lut.table[512], 512);
}

TEST(TablesDaempfungsLut, FailedAllocationKeepsTheOldTable) {
    DaempfungsLut000 lut;
    lut.Berechne(64);
    const uint16_t* old = lut.table;
    {
        pfbase::AllocationFailureScope fail(1);
        // The new buffer has to be obtained before the old one is released and before length
        // changes; otherwise the throw would leave a dangling table or a length that does not fit
        // it.
        EXPECT_THROW(lut.Berechne(128), std::bad_alloc);
    }
    EXPECT_EQ(lut.table, old);
    EXPECT_EQ(lut.length, 64);
}

TEST(TablesWurzelLuts, RisingAndFallingEntries) {
    WurzelLuts000 w;
    EXPECT_EQ(w.maximum, 0x3fff);
    EXPECT_EQ(w.rising, nullptr);
    // The knee is 100 and the scale 2^8 = 256: rising is 256 * sqrt(i / 100), falling stays at 256
    // up to the knee and then follows 256 * sqrt(100 / i). At 400 the root is 2, which gives 512
    // and 128.
    w.Berechne(100, 8, 8, 0x3fff);
    EXPECT_EQ(w.rising[0], 0);
    EXPECT_EQ(w.rising[1], 26);     // 25.6
    EXPECT_EQ(w.rising[100], 256);
    EXPECT_EQ(w.rising[400], 512);
    EXPECT_EQ(w.rising[16383], 3277);  // 25.6 * 127.996 = 3276.7
    EXPECT_EQ(w.falling[0], 256);
    EXPECT_EQ(w.falling[99], 256);
    EXPECT_EQ(w.falling[100], 256);
    EXPECT_EQ(w.falling[400], 128);
    EXPECT_EQ(w.falling[16383], 20);  // 2560 / 127.996 = 20.0
}

TEST(TablesWurzelLuts, AktualisiereRebuildsOnlyOnChange) {
    WurzelLuts000 w;
    w.Aktualisiere(256, 6, 6, 0x3fff);
    const uint16_t* r = w.rising;
    const uint16_t* f = w.falling;
    w.Aktualisiere(256, 6, 6, 0x3fff);
    EXPECT_EQ(w.rising, r);
    EXPECT_EQ(w.falling, f);
    w.Aktualisiere(256, 6, 7, 0x3fff);
    EXPECT_EQ(w.g2, 7);
    // The plateau of falling is 2^g2, so going from 6 to 7 doubles it from 64 to 128.
    EXPECT_EQ(w.falling[0], 128);
}

TEST(TablesWurzelLuts, KneeBelowOneDoesNotDivideByZero) {
    WurzelLuts000 w;
    w.Berechne(0, 4, 4, 4);
    // The stored knee stays at the caller's 0; the 1 is used only in the calculation.
    EXPECT_EQ(w.x0, 0);
    // Computed as for x0 = 1: rising sqrt(i) * 16, falling 16 at 0, 16 / sqrt(i).
    EXPECT_EQ(w.rising[4], 32);
    EXPECT_EQ(w.falling[0], 16);
    EXPECT_EQ(w.falling[4], 8);
}

} // namespace
