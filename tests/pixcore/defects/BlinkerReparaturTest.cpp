/*
 * Checks the repair of blinking pixels in 14-bit frames by two routes. SucheUndKorrektur reads one
 * image and writes another, judging a pixel by how many of its eight same-colour neighbours it
 * stands out from; MusterSucheUndKorrektur works in place and takes a mode for bright, dark or
 * both. Most checks count the pixels that differ from a copy, so an unwanted repair elsewhere
 * shows up too. Both methods return 0 on success and 3 for refused arguments.
 */
#include "defects/BlinkerSucheUndKorrektur000.h"

#include "pixcore/SuchTestBild.h"

#include <gtest/gtest.h>

#include <vector>

using suchtest::Bild;

namespace {

int Geaendert(const Bild& a, const Bild& b) {
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

}  // namespace

// With 14 bits the maximum is 2^14 - 1 = 16383. Half of it and its 5 % and 95 % points are cut to
// whole numbers: 8191.5, 819.15 and 15563.85.
TEST(BlinkerReparatur, ConstantsOf14Bits) {
    BlinkerSucheUndKorrektur000 k(14);
    EXPECT_EQ(k.maximum, 16383);
    EXPECT_EQ(k.half, 8191);
    EXPECT_EQ(k.dunkel5, 819);
    EXPECT_EQ(k.hell95, 15563);
}

TEST(BlinkerReparatur, BrightPixelAgainstAHalfAsBrightNeighbour) {
    BlinkerSucheUndKorrektur000 k(14);
    Bild in(12, 12, 1000);
    in.at(6, 6) = 4000;
    in.at(4, 8) = 2000;  // 2 x 2000 is not below 4000
    // Seven neighbours satisfy 2 x 1000 < 4000 and the eighth does not, so a required count of 8
    // leaves the pixel and 7 repairs it to the neighbours' median, 1000. The pixel of 2000 stays
    // as it is, since 2 x 1000 is not below 2000.
    for (int minCount : {8, 7}) {
        Bild out(12, 12, 7);
        EXPECT_EQ(k.SucheUndKorrektur(12, 12, in.pixels.data(), out.pixels.data(), minCount, 2.0f, 8, 2.0f), 0);
        EXPECT_EQ(out.at(6, 6), minCount == 8 ? 4000 : 1000);
        EXPECT_EQ(Geaendert(in, out), minCount == 8 ? 0 : 1);
    }
    // A value above the maximum is read as the maximum, not past the table.
    in.at(4, 8) = 60000;
    in.at(6, 6) = 50000;
    Bild out(12, 12);
    EXPECT_EQ(k.SucheUndKorrektur(12, 12, in.pixels.data(), out.pixels.data(), 7, 2.0f, 8, 2.0f), 0);
    EXPECT_EQ(out.at(6, 6), 1000);
}

TEST(BlinkerReparatur, RefusedArgumentsLeaveTheOutputUntouched) {
    BlinkerSucheUndKorrektur000 k(14);
    Bild in(12, 12, 1000), out(12, 12, 7);
    // A factor must be positive and a count at most 8, the number of neighbours; each row breaks
    // one of these rules.
    struct Fall {
        uint16_t minCount;
        float f1;
        uint16_t maxCount;
        float f2;
    } faelle[] = {{8, 0.0f, 8, 0.5f}, {8, 0.5f, 8, -1.0f}, {9, 0.5f, 8, 0.5f}, {8, 0.5f, 9, 0.5f}};
    for (const auto& f : faelle)
        EXPECT_EQ(k.SucheUndKorrektur(12, 12, in.pixels.data(), out.pixels.data(), f.minCount, f.f1, f.maxCount, f.f2),
                  3);
    EXPECT_EQ(Geaendert(out, Bild(12, 12, 7)), 0);
    EXPECT_EQ(k.MusterSucheUndKorrektur(12, 12, nullptr, 2, 0.5f), 3);
    EXPECT_EQ(k.MusterSucheUndKorrektur(12, 12, in.pixels.data(), 2, 0.0f), 3);
}

TEST(BlinkerReparatur, BorderAndSmallFramesAreCopiedFromTheInput) {
    BlinkerSucheUndKorrektur000 k(14);
    // Defaults of the facade: every inner pixel of a smooth frame becomes
    // the median of its same-colour neighbours.
    Bild in = suchtest::BayerRauschBild(10, 11, 20);
    Bild out(10, 11, 7);
    // Width comes before height here, the reverse of Bild's rows and columns.
    EXPECT_EQ(k.SucheUndKorrektur(11, 10, in.pixels.data(), out.pixels.data(), 8, 0.5f, 8, 0.5f), 0);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 11; ++c) {
            // A border of three pixels is copied, which leaves rows 3 to 6 and columns 3 to 7 of
            // the 10 x 11 frame to be repaired.
            if (r < 3 || r > 6 || c < 3 || c > 7) {
                ASSERT_EQ(out.at(r, c), in.at(r, c)) << r << "," << c;
                continue;
            }
            // The neighbours come from the input, not from pixels already repaired. The median of
            // eight sorted values is the mean of the fourth and fifth, cut to an integer.
            std::vector<uint16_t> nb;
            for (int dy : {-2, 0, 2})
                for (int dx : {-2, 0, 2})
                    if (dy || dx) nb.push_back(in.at(r + dy, c + dx));
            std::sort(nb.begin(), nb.end());
            ASSERT_EQ(out.at(r, c), (nb[3] + nb[4]) / 2) << r << "," << c;
        }
    // With six rows the two borders of three meet, so no inner pixel is left.
    Bild klein = suchtest::BayerRauschBild(6, 12, 20), kleinOut(6, 12, 7);
    EXPECT_EQ(k.SucheUndKorrektur(12, 6, klein.pixels.data(), kleinOut.pixels.data(), 8, 0.5f, 8, 0.5f), 0);
    EXPECT_EQ(Geaendert(klein, kleinOut), 0);
}

TEST(BlinkerReparatur, ModesRepairTheirOwnKind) {
    BlinkerSucheUndKorrektur000 k(14);
    // A dark background lets the dark pass find flat groups (below 5 %).
    Bild in(16, 16, 500);
    in.at(6, 6) = 3000;   // bright
    in.at(10, 10) = 100;  // dark
    in.at(0, 0) = 3000;   // corner: only R, Dn and DR exist
    struct Fall {
        int mode;
        bool hell;
        bool dunkel;
    } faelle[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, false, false}, {-1, false, false}};
    for (const auto& f : faelle) {
        Bild b(in);
        EXPECT_EQ(k.MusterSucheUndKorrektur(16, 16, b.pixels.data(), f.mode, 0.5f), 0);
        EXPECT_EQ(b.at(6, 6), f.hell ? 500 : 3000) << f.mode;
        EXPECT_EQ(b.at(0, 0), f.hell ? 500 : 3000) << f.mode;
        EXPECT_EQ(b.at(10, 10), f.dunkel ? 500 : 100) << f.mode;
        EXPECT_EQ(Geaendert(in, b), (f.hell ? 2 : 0) + (f.dunkel ? 1 : 0)) << f.mode;
    }
}

TEST(BlinkerReparatur, PairRepairedOnlyWhenThePartnerIsStrictlyBrighter) {
    BlinkerSucheUndKorrektur000 k(14);
    // The partners are two columns apart and so have the same colour. With 2000 and 3000 both
    // become 500; an equal or darker right partner stops the repair of both.
    struct Fall {
        int links;
        int rechts;
        bool repariert;
    } faelle[] = {{2000, 3000, true}, {3000, 2000, false}, {2000, 2000, false}};
    for (const auto& f : faelle) {
        Bild b(16, 16, 500);
        b.at(8, 6) = static_cast<uint16_t>(f.links);
        b.at(8, 8) = static_cast<uint16_t>(f.rechts);
        Bild vorher(b);
        k.MusterSucheUndKorrektur(16, 16, b.pixels.data(), 0, 0.5f);
        if (f.repariert) {
            EXPECT_EQ(b.at(8, 6), 500);
            EXPECT_EQ(b.at(8, 8), 500);
            EXPECT_EQ(Geaendert(vorher, b), 2);
        } else {
            EXPECT_EQ(Geaendert(vorher, b), 0) << f.links << " " << f.rechts;
        }
    }
    // Partner below: the same rule downwards.
    Bild b(16, 16, 500);
    b.at(6, 8) = 2000;
    b.at(8, 8) = 3000;
    k.MusterSucheUndKorrektur(16, 16, b.pixels.data(), 0, 0.5f);
    EXPECT_EQ(b.at(6, 8), 500);
    EXPECT_EQ(b.at(8, 8), 500);
}

TEST(BlinkerReparatur, FineStripesOfTheOtherColoursAreLeftAlone) {
    BlinkerSucheUndKorrektur000 k(14);
    Bild b(16, 16, 500);
    // Rows 1, 5, 9 and 13 become 4000, the others stay at 500. On a flat frame the pixel (8, 8)
    // would be repaired, like (6, 6) in the mode test, since its own colour is flat around it; the
    // stripes of the other colours prevent that.
    for (int r = 1; r < 16; r += 2)
        for (int c = 0; c < 16; ++c) b.at(r, c) = r % 4 == 1 ? 4000 : 500;
    b.at(8, 8) = 3000;
    Bild vorher(b);
    EXPECT_EQ(k.MusterSucheUndKorrektur(16, 16, b.pixels.data(), 0, 0.5f), 0);
    EXPECT_EQ(Geaendert(vorher, b), 0);
}
