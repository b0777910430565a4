#pragma once
// Helpers shared by the toolkit's tests.
#include <chrono>
#include <thread>

namespace tktest {

// Short limit for waits whose running out is the point of a test.
constexpr unsigned kShortMs = 20;

// Polls until `done` holds; the bound (a few seconds) only keeps a broken
// build from hanging the run.
template <class F>
bool Eventually(F done) {
    for (int i = 0; i < 20000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

} // namespace tktest
