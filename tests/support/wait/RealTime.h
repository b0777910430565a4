#pragma once
// The waits of a test's own, each bounded in real time (the steady clock)
// whatever clock the product's waits follow. Inside a pfbase::ScopedClockWaits
// every timed wait of the base layer measures its limit on the test clock,
// which stands still unless the test moves it: a helper that waited through
// them would wait for ever for an event that never comes. The bound is a
// generous guard that only catches a hang, never a slow machine; a wait that
// reaches it fails the test with what it waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testwait {

constexpr std::chrono::milliseconds kHangGuard{60000};

// Records the failure of a wait that reached its guard, and returns it.
inline ::testing::AssertionResult Expired(const std::string& what, std::chrono::milliseconds guard) {
    const std::string message =
        "waited for " + what + " in vain: still not there after " + std::to_string(guard.count()) + " ms of real time";
    ADD_FAILURE() << message;
    return ::testing::AssertionFailure() << message;
}

// Until `done()` holds, looking again every millisecond: for a state that
// nothing announces (a count of the product's, a simulated device's flag).
template <class Done>
::testing::AssertionResult Until(Done done, const std::string& what, std::chrono::milliseconds guard = kHangGuard) {
    const auto until = std::chrono::steady_clock::now() + guard;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return Expired(what, guard);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ::testing::AssertionSuccess();
}

// Changes that other threads announce (a callback, a hook): a wait for a
// state looks again at each. `done` runs under the announcements' lock, so
// whoever announces must not hold a lock that `done` takes.
class Changes {
public:
    void notify() {
        std::lock_guard<std::mutex> g(m_);
        cv_.notify_all();
    }
    template <class Done>
    ::testing::AssertionResult waitFor(Done done, const std::string& what,
                                       std::chrono::milliseconds guard = kHangGuard) {
        std::unique_lock<std::mutex> g(m_);
        if (cv_.wait_for(g, guard, done)) return ::testing::AssertionSuccess();
        g.unlock();
        return Expired(what, guard);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
};

// A signal set once, from any thread, and waited for.
class Signal {
public:
    void set() {
        std::lock_guard<std::mutex> g(m_);
        set_ = true;
        cv_.notify_all();
    }
    bool isSet() {
        std::lock_guard<std::mutex> g(m_);
        return set_;
    }
    ::testing::AssertionResult wait(const std::string& what, std::chrono::milliseconds guard = kHangGuard) {
        std::unique_lock<std::mutex> g(m_);
        if (cv_.wait_for(g, guard, [this] { return set_; })) return ::testing::AssertionSuccess();
        g.unlock();
        return Expired(what, guard);
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool set_ = false;
};

} // namespace testwait
