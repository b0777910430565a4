#pragma once
// DevCore's manager over the simulated bus: DVC_Init binds the transport
// from the program's folder, as DevCore does when it is not loaded itself.
#include "base/Clock.h"
#include "base/Delay.h"
#include "devcore/DvcRecords.h"
#include "fw1394/BusFixture.h"
#include "fw1394/SimVxc410.h"
#include "manager/CameraManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace devcoretest {

// A clock that moves only by the pauses the code under test takes; other
// threads may read it at the same time.
class PauseClock : public pfbase::ClockSource {
public:
    void advance(int64_t ms) { ms_ += ms; }
    int64_t now() const { return ms_; }
    bool performanceFrequency(int64_t* f) override {
        *f = 1000;
        return true;
    }
    bool performanceCounter(int64_t* t) override {
        *t = ms_;
        return true;
    }
    int64_t epochMillis() override { return ms_; }
    int64_t monotonicMillis() override { return ms_; }

private:
    std::atomic<int64_t> ms_{1000000};
};

// Records of callbacks that arrive on the transport's threads.
template <class T>
class Inbox {
public:
    void put(const T& v) {
        std::lock_guard<std::mutex> g(m_);
        items_.push_back(v);
        cv_.notify_all();
    }
    // Waits until `n` items arrived (a generous bound against a hang).
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(20), [&] { return items_.size() >= n; });
    }
    std::vector<T> items() {
        std::lock_guard<std::mutex> g(m_);
        return items_;
    }
    // Empties the records between runs.
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        items_.clear();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<T> items_;
};

struct Progress {
    int32_t step, total, failed;
};

inline void DVC_CALL RecordProgress(int32_t step, int32_t total, int32_t failed, uintptr_t user) {
    reinterpret_cast<std::vector<Progress>*>(user)->push_back(Progress{step, total, failed});
}

class ManagerFixture : public bustest::BusFixture {
protected:
    void TearDown() override {
        DVC_Exit();
        BusFixture::TearDown();
    }
    std::shared_ptr<fw1394::SimVxc410> attachVxc410(uint64_t id = fw1394::SimCamera::kVxc410Id) {
        auto cam = std::make_shared<fw1394::SimVxc410>(id);
        fw1394::SimBus::Instance().attach(cam);
        lo_ = bustest::Lo(id);
        hi_ = bustest::Hi(id);
        return cam;
    }
    // A bitstream of `bytes` bytes with its bit count in front.
    static std::vector<uint8_t> FpgaImage(uint32_t bytes, int32_t lengthDelta = 0) {
        std::vector<uint8_t> image(4 + bytes);
        const uint32_t bits = bytes * 8;
        std::memcpy(image.data(), &bits, 4);
        for (uint32_t i = 0; i < bytes; ++i) image[4 + i] = uint8_t(i ^ 0x5A);
        image.resize(size_t(int64_t(image.size()) + lengthDelta));
        return image;
    }
    // Whether any command or data request reached the camera since `clearAccesses`.
    static bool anyRequest(const fw1394::SimCamera& cam) {
        for (const auto& a : cam.accesses())
            if (a.write && (a.offset == fw1394::RegisterModel::kCommandPacket ||
                            a.offset == fw1394::RegisterModel::kDataRequest))
                return true;
        return false;
    }
};

} // namespace devcoretest
