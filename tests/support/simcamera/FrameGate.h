#pragma once
// Holding the simulated camera's stream between frames, so that a test
// looks at a frame the camera does not overwrite meanwhile, or lets frames
// go one at a time.
#include "fw1394/SimVxc410.h"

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
    // Lets one more frame be sent and waits (bounded) until it was.
    bool ReleaseOne() {
        std::unique_lock<std::mutex> lock(m_);
        const uint64_t before = held_;
        ++permits_;
        cv_.notify_all();
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return held_ > before; });
    }
    // Waits (bounded) until the stream is held after a frame.
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return held_ > 0; });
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
