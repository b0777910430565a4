// The border rules: the sample each rule reads for positions at and beyond
// both edges of a line, for ordinary and tiny lines, and that no rule ever
// answers an index outside the line, whatever the overhang.
#include "core/RandRegeln.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using pixcore::GleicheParitaetGehalten;
using pixcore::PeriodischVerschoben;
using pixcore::RandGehalten;
using pixcore::SpiegelMitRand;
using pixcore::SpiegelMitRandGehalten;
using pixcore::SpiegelOhneRand;

// One expectation: a line of n samples, the position k asked for, and the index the rule has to
// answer. The order is n before k, the reverse of the rules' own arguments.
struct Fall {
    int n;
    long long k;
    int erwartet;
};

using Regel = int (*)(long long, int);

// Swaps the fields back into the rule's order (k, n). Both are integers, so a mix-up would compile
// without an error and only show as wrong answers.
void Pruefe(const char* name, Regel regel, const std::vector<Fall>& faelle) {
    for (const Fall& f : faelle) EXPECT_EQ(regel(f.k, f.n), f.erwartet) << name << "(" << f.k << ", " << f.n << ")";
}

// The edge sample is not repeated, so the pattern has period 2(n - 1). For n = 5 that is 8:
// position 5 reads 3, 8 reads 0, and 13 folds to 5 and reads 3 again. With n = 1 the period would
// be 0, hence the separate cases for one sample and for an empty line, which answer 0.
TEST(RandRegeln, SpiegelOhneRandReflectsAboutTheEdgeSamples) {
    Pruefe("SpiegelOhneRand", SpiegelOhneRand,
           {
               {5, 0, 0},  {5, 4, 4},  {5, -1, 1}, {5, -4, 4}, {5, -5, 3}, {5, -8, 0}, {5, -9, 1},
               {5, 5, 3},  {5, 8, 0},  {5, 9, 1},  {5, 12, 4}, {5, 13, 3},
               {2, -1, 1}, {2, -2, 0}, {2, -3, 1}, {2, 2, 0},  {2, 3, 1},  {2, 4, 0},
               {1, -3, 0}, {1, 0, 0},  {1, 1, 0},  {1, 5, 0},  {0, -1, 0}, {0, 0, 0}, {0, 3, 0},
           });
}

// Here the edge sample counts twice and the period is 2n. For n = 4, position -1 reads 0, 4 reads
// 3, and -9 folds by 16 to 7, which reads 0.
TEST(RandRegeln, SpiegelMitRandRepeatsTheEdgeSample) {
    Pruefe("SpiegelMitRand", SpiegelMitRand,
           {
               {4, 0, 0},  {4, 3, 3},  {4, -1, 0}, {4, -2, 1}, {4, -4, 3}, {4, -5, 3}, {4, -8, 0}, {4, -9, 0},
               {4, 4, 3},  {4, 5, 2},  {4, 7, 0},  {4, 8, 0},  {4, 9, 1},  {4, 12, 3},
               {2, -1, 0}, {2, -2, 1}, {2, -3, 1}, {2, -4, 0}, {2, 2, 1},  {2, 3, 0},  {2, 4, 0}, {2, 5, 1},
               {1, -2, 0}, {1, 0, 0},  {1, 1, 0},  {1, 7, 0},  {0, -1, 0}, {0, 0, 0},  {0, 2, 0},
           });
}

// Only one reflection is made. For n = 3, position -4 would mirror to 3, past the end, and is held
// at 2; position 6 would mirror to -1 and is held at 0.
TEST(RandRegeln, SpiegelMitRandGehaltenReflectsOnceThenHoldsTheFarSample) {
    Pruefe("SpiegelMitRandGehalten", SpiegelMitRandGehalten,
           {
               {3, 0, 0},  {3, 2, 2},  {3, -1, 0}, {3, -3, 2}, {3, -4, 2}, {3, -10, 2},
               {3, 3, 2},  {3, 5, 0},  {3, 6, 0},  {3, 20, 0},
               {2, -1, 0}, {2, -2, 1}, {2, -3, 1}, {2, -6, 1}, {2, 2, 1},  {2, 3, 0}, {2, 4, 0},
               {1, -4, 0}, {1, 0, 0},  {1, 3, 0},  {0, -1, 0}, {0, 0, 0},  {0, 1, 0},
           });
}

TEST(RandRegeln, RandGehaltenHoldsTheNearerEnd) {
    Pruefe("RandGehalten", RandGehalten,
           {
               {3, -5, 0}, {3, -1, 0}, {3, 0, 0}, {3, 2, 2}, {3, 3, 2}, {3, 100, 2},
               {2, -1, 0}, {2, 2, 1},  {1, -1, 0}, {1, 0, 0}, {1, 4, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0},
           });
}

// Holding at the plain end could change the colour in a mosaic, so the rule stops at the outermost
// index of parity p: for n = 5 and p = 1, position 7 gives 3, not 4.
TEST(RandRegeln, GleicheParitaetGehaltenStaysOnTheColourOfTheParity) {
    struct ParitaetsFall {
        int n, p;
        long long k;
        int erwartet;
    };
    const ParitaetsFall faelle[] = {
        {5, 0, -2, 0}, {5, 0, 0, 0}, {5, 0, 4, 4}, {5, 0, 6, 4},   {5, 1, -3, 1}, {5, 1, 3, 3}, {5, 1, 7, 3},
        {6, 1, 9, 5},  {6, 0, 8, 4}, {2, 0, 4, 0}, {2, 1, -1, 1},  {2, 1, 5, 1},
        // A line too short for a sample of parity 1 holds inside itself.
        {1, 0, 4, 0},  {1, 1, 3, 0}, {1, 1, -1, 0}, {0, 0, 2, 0},  {0, 1, -1, 0},
    };
    for (const ParitaetsFall& f : faelle)
        EXPECT_EQ(GleicheParitaetGehalten(f.k, f.p, f.n), f.erwartet)
            << "GleicheParitaetGehalten(" << f.k << ", " << f.p << ", " << f.n << ")";
}

// Whole periods are added or taken off until the position lies inside: for n = 10 and p = 2,
// position 13 becomes 9 after two periods. Period 0 cannot move anything, so there the nearer end
// is held, as in 12 giving 9.
TEST(RandRegeln, PeriodischVerschobenKeepsThePhase) {
    struct PeriodenFall {
        int n, p;
        long long k;
        int erwartet;
    };
    const PeriodenFall faelle[] = {
        {10, 2, 3, 3},  {10, 2, -1, 1}, {10, 2, -4, 0}, {10, 2, 10, 8}, {10, 2, 11, 9}, {10, 2, 13, 9},
        {10, 4, 12, 8}, {10, 4, -3, 1}, {10, 4, -9, 3}, {10, 0, -3, 0}, {10, 0, 12, 9},
        {2, 2, -1, 1},  {2, 2, 3, 1},   {1, 2, -2, 0},  {1, 1, 5, 0},   {0, 2, 3, 0},
        // A period longer than the line: no whole period lands inside.
        {3, 8, -2, 0},
    };
    for (const PeriodenFall& f : faelle)
        EXPECT_EQ(PeriodischVerschoben(f.k, f.p, f.n), f.erwartet)
            << "PeriodischVerschoben(" << f.k << ", " << f.p << ", " << f.n << ")";
}

// A filter window wider than a tiny plane must still read inside it; the
// mirrors keep a Bayer mosaic's parity wherever the period allows.
TEST(RandRegeln, EveryRuleAnswersAnIndexInsideTheLine) {
    for (int n = 0; n <= 7; ++n)
        for (long long k = -40; k <= 40; ++k) {
            // An empty line has no valid index, yet the rules still answer 0 for it, so the upper
            // limit is 0 there and not -1.
            const int grenze = n > 0 ? n - 1 : 0;
            for (Regel regel : {SpiegelOhneRand, SpiegelMitRand, SpiegelMitRandGehalten, RandGehalten}) {
                const int i = regel(k, n);
                EXPECT_TRUE(i >= 0 && i <= grenze) << k << " in " << n << " gives " << i;
            }
            for (int p = 0; p <= 1; ++p) {
                const int i = GleicheParitaetGehalten(k, p, n);
                EXPECT_TRUE(i >= 0 && i <= grenze) << k << ", parity " << p << " in " << n << " gives " << i;
                // Parity can only be promised if the line holds a sample of parity p and k itself
                // has that parity. The mask also works for negative k: -3 & 1 is 1.
                if (n > p && ((k & 1) == p)) {
                    EXPECT_EQ(i & 1, p) << k << " in " << n;
                }
            }
            // Running p up to 9 covers period 0 as well as periods longer than the longest line of
            // 7.
            for (int p = 0; p <= 9; ++p) {
                const int i = PeriodischVerschoben(k, p, n);
                EXPECT_TRUE(i >= 0 && i <= grenze) << k << ", period " << p << " in " << n << " gives " << i;
            }
            // Mirroring about an edge sample and the period 2(n - 1) both keep parity. A single
            // sample is left out because index 0 has to answer odd positions too.
            if (n >= 2) {
                EXPECT_EQ((SpiegelOhneRand(k, n) - k) & 1, 0) << k << " in " << n;
            }
            if (n >= 1 && k >= 0 && k < n) {
                EXPECT_EQ(SpiegelOhneRand(k, n), k);
                EXPECT_EQ(SpiegelMitRand(k, n), k);
                EXPECT_EQ(SpiegelMitRandGehalten(k, n), k);
                EXPECT_EQ(RandGehalten(k, n), k);
            }
        }
}

}  // namespace
