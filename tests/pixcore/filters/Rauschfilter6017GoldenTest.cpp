// Recorded outputs of the camera's noise filter 6017 and of the kernels 006
// and 008 it runs, so that reworking their loops cannot shift a single
// value. The constants are FNV-1a 64 hashes of the output planes taken from
// the straightforward implementation. Every case runs on each kernel copy
// the processor can take (baseline, AVX2).
#include "filters/RauschfilterKrmGlt.h"

#include "pixcore/Golden.h"
#include "pixcore/TestEbenen.h"
#include "filters/KrmGltFilter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

// Condenses filter output into one 64-bit hash and compares it with a recorded one, for the whole
// three-plane filter and for its single kernels. Muster builds the input from fixed seeds,
// Lauf6017 or a kernel's Glaettung processes it, and Fnv folds the result; it takes the hash so
// far, so several planes can be chained, and their order matters. Each test repeats this for every
// vector path against the same constant, so the paths must agree bit for bit.
uint64_t Fnv(uint64_t h, const Ebene& e) {
    for (uint16_t v : e.values()) {
        // The low byte goes in first, taken by shifting, so the hash does not depend on the byte
        // order of the machine.
        for (int b = 0; b < 2; ++b) {
            h ^= (v >> (8 * b)) & 0xff;
            h *= 0x100000001b3ull;
        }
    }
    return h;
}
const uint64_t kFnvStart = 0xcbf29ce484222325ull;

enum class Art { Zufall14, Glatt14, Zufall16, Gemischt };

// Smooth ramps with a little noise, random 14-bit or 16-bit values, or
// 14-bit values with some pixels at the 16-bit top.
std::vector<uint16_t> Muster(Art art, int rows, int columns, uint32_t seed) {
    const int n = rows * columns;
    switch (art) {
    case Art::Zufall14: return Zufall(n, 16384, seed);
    case Art::Zufall16: return Zufall(n, 65536, seed);
    case Art::Glatt14: {
        std::vector<uint16_t> v = Zufall(n, 64, seed);
        // The ramp stays well inside 14 bits: on 64 x 48 it reaches at most 40 * 63 + 90 * 47 =
        // 6750 before the noise is added.
        for (int i = 0; i < n; ++i) v[i] = static_cast<uint16_t>(v[i] + 40 * (i / columns) + 90 * (i % columns));
        return v;
    }
    default: {
        std::vector<uint16_t> v = Zufall(n, 16384, seed);
        // Neither 29 nor 48 columns is a multiple of 7, so the top values move by one column from
        // row to row and do not line up in vertical stripes.
        for (int i = 0; i < n; i += 7) v[i] = 65535;
        return v;
    }
    }
}

// The three counts and k go to the filter's int parameters 31 to 34 in this order. The hash
// belongs to exactly these values, the seeds and the pattern; changing any of them makes it void.
struct Fall6017 {
    int rows, columns;
    Art art;
    int nG, nR, nB, k;
    uint64_t hash;
};

class Golden6017 : public ::testing::TestWithParam<Fall6017> {};

// The filter as the camera runs it, on three planes.
uint64_t Lauf6017(std::vector<uint16_t> r, std::vector<uint16_t> g, std::vector<uint16_t> b, int rows,
                  int columns, int nG, int nR, int nB, int k) {
    // The vectors come by value and are moved into the planes, so each run works on its own copies
    // and cannot affect the next vector path.
    Ebene rIn(rows, columns, std::move(r)), gIn(rows, columns, std::move(g)), bIn(rows, columns, std::move(b));
    Ebene rOut(rows, columns), gOut(rows, columns), bOut(rows, columns);
    RauschfilterKrmGlt001 f;
    int ints[40] = {};
    ints[31] = nG;
    ints[32] = nR;
    ints[33] = nB;
    ints[34] = k;
    f.SetParameter(ints, nullptr);
    EXPECT_EQ(0, f.Filterung(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m));
    // Red, green, blue: another order would give another hash for the same planes.
    return Fnv(Fnv(Fnv(kFnvStart, rOut), gOut), bOut);
}

TEST_P(Golden6017, OutputPlanesUnchanged) {
    const Fall6017& c = GetParam();
    for (pixcore::Vektorpfad pfad : pixtest::Vektorpfade()) {
        // Has to stay alive until the end of the loop body, as the run below is meant to use the
        // path chosen here; the trace names that path when a hash differs.
        pixtest::PfadWahl wahl(pfad);
        SCOPED_TRACE(pixtest::PfadName(pfad));
        // Three different seeds, because equal planes would make all colour differences constant
        // and leave the red and blue passes nothing to smooth.
        EXPECT_EQ(c.hash, Lauf6017(Muster(c.art, c.rows, c.columns, 11), Muster(c.art, c.rows, c.columns, 22),
                                   Muster(c.art, c.rows, c.columns, 33), c.rows, c.columns, c.nG, c.nR, c.nB,
                                   c.k));
    }
}

// The counts include 0 for red and for blue, and k goes from 0 up to INT_MAX, where adding
// anything more in int would overflow.
INSTANTIATE_TEST_SUITE_P(Faelle, Golden6017,
                         ::testing::Values(Fall6017{37, 29, Art::Zufall14, 2, 1, 1, 128, 0x5bc0afd2faba3b8aull},
                                           Fall6017{64, 48, Art::Glatt14, 2, 1, 1, 128, 0x132c37a7d1c0184eull},
                                           Fall6017{37, 29, Art::Gemischt, 2, 1, 1, 128, 0xd5aaa8bb67e0d3d7ull},
                                           Fall6017{37, 29, Art::Zufall16, 3, 2, 0, 1, 0xa797753da36b9773ull},
                                           Fall6017{64, 48, Art::Zufall14, 1, 0, 4, 0, 0x3edb7ec5ce039872ull},
                                           Fall6017{64, 48, Art::Gemischt, 4, 3, 2, INT_MAX, 0x9213085908406653ull}));

// One kernel pass on one plane, without the colour differences and pass counts of the whole
// filter.
struct FallKern {
    bool acht;  // 008, else 006
    int rows, columns;
    Art art;
    int k;
    bool bereich;  // an inner region touching one border, else the whole plane
    uint64_t hash;
};

class GoldenKern : public ::testing::TestWithParam<FallKern> {};

TEST_P(GoldenKern, OutputUnchanged) {
    const FallKern& c = GetParam();
    for (pixcore::Vektorpfad pfad : pixtest::Vektorpfade()) {
        pixtest::PfadWahl wahl(pfad);
        SCOPED_TRACE(pixtest::PfadName(pfad));
        Ebene in(c.rows, c.columns, Muster(c.art, c.rows, c.columns, 44));
        // The output starts at 7 throughout and is hashed as a whole, so a write outside the
        // region changes the hash just as a wrong value inside it does.
        Ebene out(c.rows, c.columns, uint16_t{7});
        CBereich r;
        // The bounds are left, top, right, bottom and inclusive, as the whole-plane call shows. On
        // 64 x 48 the inner region covers columns 3 to 43 and rows 0 to 62, so it touches only the
        // top border.
        if (c.bereich)
            r.Init(3, 0, c.columns - 5, c.rows - 2);
        else
            r.Init(0, 0, c.columns - 1, c.rows - 1);
        int rc;
        if (c.acht)
            rc = CKrmGltFilter008(c.k).Glaettung(&r, &in.m, &out.m);
        else
            rc = CKrmGltFilter006(c.k).Glaettung(&r, &in.m, &out.m);
        // A failed kernel ends the test here, so its leftover output is not reported as a changed
        // hash.
        ASSERT_EQ(0, rc);
        EXPECT_EQ(c.hash, Fnv(kFnvStart, out));
    }
}

// Both kernels get small, huge and border-line constants; 006 also gets 0 and 008 a negative one.
// Pairs such as 1 << 18 and one more stand on either side of a bound, so moving a bound in the row
// loops is covered too.
INSTANTIATE_TEST_SUITE_P(Faelle, GoldenKern,
                         ::testing::Values(FallKern{false, 37, 29, Art::Zufall14, 128, false, 0x449f1b9922134068ull},
                                           FallKern{false, 64, 48, Art::Glatt14, 1, true, 0x89a7b195f207db44ull},
                                           FallKern{false, 37, 29, Art::Zufall16, 0, false, 0x55ac088ca2aeb9c3ull},
                                           FallKern{false, 64, 48, Art::Gemischt, INT_MAX, true, 0x89bd166725e56669ull},
                                           FallKern{false, 37, 29, Art::Zufall16, 1 << 30, false, 0x6c79cfa1fe43806dull},
                                           FallKern{true, 37, 29, Art::Zufall14, 128, false, 0xdac830446c06fde0ull},
                                           FallKern{true, 64, 48, Art::Glatt14, 2, true, 0xc93bbd474bdaa3afull},
                                           FallKern{true, 37, 29, Art::Zufall16, -5, false, 0xc5c25181577df3a0ull},
                                           FallKern{true, 64, 48, Art::Gemischt, INT_MAX, false, 0x7295201d12fc8df5ull},
                                           // Offsets at and around the bounds of the row loops.
                                           FallKern{false, 37, 29, Art::Zufall16, 1 << 18, false, 0xa53fe80f4a6b33e0ull},
                                           FallKern{false, 37, 29, Art::Gemischt, (1 << 18) + 1, true, 0x942d08ddf16f365full},
                                           FallKern{true, 37, 29, Art::Zufall16, 1 << 18, true, 0xee91191423ce1568ull},
                                           FallKern{true, 64, 48, Art::Zufall16, 1 << 20, false, 0x63bb1246f0c4cb16ull},
                                           FallKern{false, 64, 48, Art::Zufall16, (1 << 20) + 1, false, 0x77bd629a7c7a99c2ull}));

// The demo's developed scene (colour bars, grey ramp, zone plate) with the
// camera's settings and with more passes.
TEST(Golden6017Szene, OutputPlanesUnchanged) {
    const int rows = 60, columns = 84;
    // Built once and only read; each call below copies its three planes.
    const TestSzene szene(rows, columns);
    for (pixcore::Vektorpfad pfad : pixtest::Vektorpfade()) {
        pixtest::PfadWahl wahl(pfad);
        SCOPED_TRACE(pixtest::PfadName(pfad));
        EXPECT_EQ(0x320b8f2c8cd7d56eull, Lauf6017(szene.red, szene.green, szene.blue, rows, columns, 2, 1, 1, 128));
        EXPECT_EQ(0xc8f0d2719f2a42ebull, Lauf6017(szene.red, szene.green, szene.blue, rows, columns, 3, 2, 2, 16));
    }
}

} // namespace
