#include "tk/tk_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Waits whose time runs out while the owner leaves can leave a set of the
// timed lock's event behind with nobody waiting. A thread woken by such a
// set must not take the lock beside one that found it free, and a leaving
// owner must not clear the id of the next one. Short limits, endless waits
// and try-locks mixed; the counter is guarded by the lock alone, so a second
// owner shows as a lost count, a refused unlock or (under the thread
// sanitizer) a data race.
TEST(TKTimedLockContention, OneOwnerAtATimeWithExpiringWaits) {
    tk_criticalsection_t body;
    ASSERT_EQ(tk_criticalsection_create_timeout(&body), TK_OK);
    long counter = 0;   // guarded by body
    std::atomic<long> entered{0};
    std::atomic<int> inside{0}, overlaps{0}, refusedUnlocks{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1500; ++i) {
                const int way = (i + t) % 4;
                const int r = way == 3 ? tk_criticalsection_trylock(&body)
                                       : tk_criticalsection_lock_timeout(&body, way == 2 ? TK_INFINITE : way);
                if (r != TK_OK) continue;
                if (inside.fetch_add(1) != 0) ++overlaps;
                ++counter;
                ++entered;
                inside.fetch_sub(1);
                if (tk_criticalsection_unlock(&body) != TK_OK) ++refusedUnlocks;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(refusedUnlocks.load(), 0);
    EXPECT_EQ(counter, entered.load());
    EXPECT_EQ(body.entries.load(), 0);
    EXPECT_EQ(body.recursion.load(), 0);
    EXPECT_EQ(body.owner.load(), 0u);
    tk_criticalsection_destroy_timeout(&body);
}

} // namespace
