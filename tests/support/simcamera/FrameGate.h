#pragma once
// Holding the simulated camera's stream between frames, so that a test
// looks at a frame the camera does not overwrite meanwhile, or lets frames
// go one at a time.
#include "fw1394/SimVxc410.h"
#include "wait/RealTime.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace simcamera {

// Holds the camera's stream after each frame until the test lets one more
// frame go (or opens the gate for good). A stream told to stop is never
// held.
class FrameGate {
public:
    explicit FrameGate(fw1394::SimVxc410& camera) : camera_(camera) {}
    // The camera's hook, on its stream thread, after frame `n` was sent.
    void Sent(uint32_t) {
        std::unique_lock<std::mutex> lock(m_);
        ++held_;
        cv_.notify_all();
        while (!open_ && permits_ == 0 && !camera_.stopping()) cv_.wait_for(lock, std::chrono::milliseconds(1));
        if (permits_ > 0) --permits_;
    }
    // Lets one more frame be sent and waits (bounded in real time) until it
    // was.
    ::testing::AssertionResult ReleaseOne() {
        std::unique_lock<std::mutex> lock(m_);
        const uint64_t before = held_;
        ++permits_;
        cv_.notify_all();
        if (cv_.wait_for(lock, testwait::kHangGuard, [&] { return held_ > before; }))
            return ::testing::AssertionSuccess();
        lock.unlock();
        return testwait::Expired("the camera to send the frame let go", testwait::kHangGuard);
    }
    // Waits (bounded in real time) until the stream is held after a frame.
    ::testing::AssertionResult WaitHeld() {
        std::unique_lock<std::mutex> lock(m_);
        if (cv_.wait_for(lock, testwait::kHangGuard, [&] { return held_ > 0; })) return ::testing::AssertionSuccess();
        lock.unlock();
        return testwait::Expired("the camera to be held after a frame", testwait::kHangGuard);
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    fw1394::SimVxc410& camera_;
    std::mutex m_;   // guards everything below
    std::condition_variable cv_;
    uint64_t held_ = 0;
    int permits_ = 0;
    bool open_ = false;
};

} // namespace simcamera
