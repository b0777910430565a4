// Output of every high-frame class pinned value for value: a hash over the
// three planes of runs on noisy frames (all four red phases, the whole frame
// and an inner region, the default and a lower grey maximum). Reworking the
// passes for speed must leave every value as it was; a deliberate change of
// behaviour re-records the constants here.
#include "HFFixture.h"
#include "pixcore/Golden.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>

using namespace hftest;

namespace {

// Runs one object sixteen times, two grey limits by four phases by two regions, and feeds the
// planes of each run into one running hash. The order of the loops and the seed are therefore part
// of the constants, and the same object serves from the first run to the last.
uint64_t Hash(Objekt& ob) {
    pixtest::Fnv64 h;
    const int rows = 20, cols = 6 * ob.period + 3;
    uint32_t seed = 7;
    for (int maxGrey : {0x3fff, 4095})
        for (int phase = 0; phase < 4; ++phase)
            for (bool innen : {false, true}) {
                Bild f(rows, cols, ob.AusZeilen(rows), ob.AusSpalten(cols));
                f.bay = pixtest::Rauschen(f.bay.size(), maxGrey, seed++);
                // The assignment above may have replaced the vector's storage, so the matrix must
                // be pointed at it again before the run.
                f.mBay.Init(rows, cols, f.bay.data());
                ob.o->maxGrey = maxGrey;
                // The inner region starts on an odd row and column and ends two samples before the
                // frame does: at 75 columns it covers 3 to 72, at 20 rows 1 to 17.
                ob.Laufe(innen ? Region(1, 3, rows - 3, cols - 5, phase) : Region(0, 0, rows, cols, phase), f);
                // The vectors go in whole, so the guard zones count too, and so does which samples
                // a run leaves at kFrei.
                h.Ebene(f.r);
                h.Ebene(f.g);
                h.Ebene(f.b);
            }
    return h.h;
}

TEST(HFGolden, EveryClassAtEveryPeriod) {
    // The keys are the names Mach builds, class and period. HF007_P12 and B001_P12 carry the same
    // constant: both must give identical planes in these runs.
    const std::map<std::string, uint64_t> erwartet = {
        {"HF001_P12", 0x6f6817a4247ecc24ull},
        {"HF007_P12", 0xad09a06b732311d7ull},
        {"A001_P12", 0xaf98dfb4c3a38ae0ull},
        {"A002_P12", 0x9f03b3c12e8eb117ull},
        {"A003_P12", 0x20da37d117368178ull},
        {"A001_P16", 0x913696a9f9019fe0ull},
        {"A002_P16", 0xc1cc18b56ba9175eull},
        {"A003_P16", 0x5d8312e7d609a536ull},
        {"A001_P4", 0x9dc8122a44a05023ull},
        {"A002_P4", 0x8df04f04756d042dull},
        {"A003_P4", 0x7382553f2f3503a8ull},
        {"A001_P8", 0xa70d5929f57af6aeull},
        {"A002_P8", 0xdee3b843d046e5b3ull},
        {"A003_P8", 0xcd9ef42cee78229eull},
        {"A001_P10", 0xba8e415634250af5ull},
        {"A002_P10", 0x9ac72ed596eb2cfeull},
        {"A003_P10", 0xe46b89bc50cd53f8ull},
        {"B001_P12", 0xad09a06b732311d7ull},
        {"B002_P12", 0x429987ee4bce36bfull},
        {"B004_P12", 0x49999dcdce1ad51full},
        {"B006_P12", 0x702c70b623fd47fbull},
        {"B007_P12", 0x5c4a5a9ee384ccc1ull},
        {"B008_P12", 0x153e2b34c1023fddull},
        {"B001_P16", 0x43f16c581e77a672ull},
        {"B002_P16", 0x0d55399b079885cfull},
        {"B004_P16", 0x95cc0d81016d5df0ull},
        {"B006_P16", 0x5405dcc92acd0249ull},
        {"B007_P16", 0x44b7472840cb2df1ull},
        {"B008_P16", 0xdc614b5b0e4c421full},
        {"B001_P4", 0x63522cba5489658aull},
        {"B002_P4", 0xa2f5b822c41e43fcull},
        {"B004_P4", 0x1e66a22df494955eull},
        {"B006_P4", 0xa3b6953ed5740901ull},
        {"B007_P4", 0xd45882013b3a2b68ull},
        {"B008_P4", 0xb18093148cfe33b9ull},
        {"B001_P8", 0xa8a794701607a8e5ull},
        {"B002_P8", 0x4301e2b2a29a7184ull},
        {"B004_P8", 0xf80eb7a149056dfbull},
        {"B006_P8", 0x0db87dac822c8dc4ull},
        {"B007_P8", 0x02b5ac1aee34818eull},
        {"B008_P8", 0xedcbfe737d7a5b94ull},
        {"D001_P10", 0x95adeb70b5948db3ull},
        {"D002_P10", 0xc2f605223d5993d4ull},
    };
    for (auto& neu : AlleKlassen()) {
        Objekt ob = neu();
        const uint64_t h = Hash(ob);
        auto it = erwartet.find(ob.name);
        if (it == erwartet.end()) {
            // A new class or period fails until it has a constant; the line printed next is in the
            // form of the table, ready to be added to it.
            ADD_FAILURE() << "no constant for " << ob.name;
            std::printf("        {\"%s\", 0x%016" PRIx64 "ull},\n", ob.name.c_str(), h);
            continue;
        }
        EXPECT_EQ(it->second, h) << ob.name;
    }
}

}  // namespace
