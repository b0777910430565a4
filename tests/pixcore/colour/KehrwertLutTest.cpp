/*
 * Checks the reciprocal table at both ends and from eight threads at once: entry i holds 1/i,
 * divided in long double and rounded once to float.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "colour/KehrwertLut.h"

namespace {

TEST(KehrwertLut, FirstEntriesAndExtendedPrecisionRounding) {
    const float* lut = GetKehrwertLut();
    ASSERT_NE(lut, nullptr);
    // Index 0 has no reciprocal; the table holds 1 there.
    EXPECT_EQ(lut[0], 1.0f);
    EXPECT_EQ(lut[1], 1.0f);
    EXPECT_EQ(lut[2], 0.5f);
    EXPECT_EQ(lut[3], static_cast<float>(1.0L / 3.0L));
    EXPECT_EQ(lut[4], 0.25f);
    // Pins the last index to 262143, so the length is 262144.
    EXPECT_EQ(lut[kKehrwertLutLaenge - 1], static_cast<float>(1.0L / 262143.0L));
}

TEST(KehrwertLut, ConcurrentFirstCallsShareOneTable) {
    // Whichever thread builds the table, every caller gets the same finished
    // array (run under the thread sanitizer too).
    std::vector<const float*> seen(8, nullptr);
    std::vector<float> probe(8, 0.0f);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            seen[t] = GetKehrwertLut();
            // Reading inside the thread, before any join, would expose a pointer handed out before
            // its entries were filled.
            probe[t] = seen[t][1000 + t];
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(seen[t], GetKehrwertLut());
        EXPECT_EQ(probe[t], static_cast<float>(1.0L / (1000 + t)));
    }
}

}  // namespace
