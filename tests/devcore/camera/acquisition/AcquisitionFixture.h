#pragma once
// A camera object connected through BusLink to the simulated VXC410 with
// its frame stream on, its feature table loaded and its geometry taken from
// its model row; a recorder for the reports it gives the client.
#include "camera/CameraFixture.h"
#include "camera/Camera.h"
#include "camera/ModelTable.h"
#include "engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace acqtest {

struct Report {
    int32_t code;
    uintptr_t value;  // pointer-wide: image reports carry the image's address
};

class Recorder {
public:
    static void Callback(int32_t code, uintptr_t value, uintptr_t user) {
        reinterpret_cast<Recorder*>(user)->add(code, value);
    }
    void add(int32_t code, uintptr_t value) {
        std::function<void(int32_t)> hook;
        {
            std::lock_guard<std::mutex> g(m_);
            reports_.push_back({code, value});
            hook = hook_;
        }
        cv_.notify_all();
        if (hook) hook(code);
    }
    // Waits until `count` reports of `code` arrived.
    bool waitFor(int32_t code, int count = 1, int ms = 10000) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return countLocked(code) >= count; });
    }
    int count(int32_t code) {
        std::lock_guard<std::mutex> g(m_);
        return countLocked(code);
    }
    std::vector<int32_t> codes() {
        std::lock_guard<std::mutex> g(m_);
        std::vector<int32_t> c;
        for (const Report& r : reports_) c.push_back(r.code);
        return c;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        reports_.clear();
    }
    // Called on the reporting thread after each report (set before a start).
    void setHook(std::function<void(int32_t)> hook) {
        std::lock_guard<std::mutex> g(m_);
        hook_ = std::move(hook);
    }
    uintptr_t user() { return reinterpret_cast<uintptr_t>(this); }

private:
    int countLocked(int32_t code) const {
        int n = 0;
        for (const Report& r : reports_) n += r.code == code;
        return n;
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Report> reports_;
    std::function<void(int32_t)> hook_;
};

class AcquisitionFixture : public devcoretest::CameraFixture {
protected:
    static constexpr int kW = 64;
    static constexpr int kH = 48;

    void SetUp() override {
        CameraFixture::SetUp();
        sim_ = connectVxc410();
        if (HasFatalFailure()) return;
        sim_->streamCameraFrames(true);
        camera_ = std::make_unique<devcore::CCamera>();
        ASSERT_EQ(camera_->Attach(lo_, hi_), 0);
        ASSERT_EQ(camera_->features().Load(lo_, hi_), BUSL_OK);
        devcore::CameraConfiguration c{};
        ASSERT_EQ(devcore::ConfigureCamera(lo_, hi_, 0, &c), 0);
        camera_->SetSensorGeometry(devcore::SensorGeometryOf(c));
        camera_->engine().DistributeThreadCount(2);
    }
    void TearDown() override {
        stopPacing();
        if (camera_) {
            camera_->CloseFrameTransfer();
            camera_->Detach();
            camera_.reset();
        }
        CameraFixture::TearDown();
    }

    static DvcAcquisParams Acquisition(int32_t runKind, int32_t exposure) {
        return enginetest::AcquisitionRecord(runKind, exposure);
    }
    // The region at the sensor's origin (the readout window follows it).
    static DvcProcessParams Process(std::initializer_list<int> steps, int w = kW, int h = kH) {
        return enginetest::Record(steps, w, h);
    }
    // The raw frame the simulated camera sends for the window at this
    // exposure, processed offline by an engine of its own.
    int Offline(const DvcProcessParams& record, int32_t exposure, DvcImage& out, int x = 0, int y = 0,
                int w = kW, int h = kH) {
        std::vector<uint8_t> frame(fw1394::SimVxc410::kHeaderBytes + std::size_t(w) * std::size_t(h) * 2);
        fw1394::SimVxc410::WriteCameraFrame(0, x, y, w, h, uint32_t(exposure), frame.data(),
                                            uint32_t(frame.size()));
        std::vector<uint16_t> samples(std::size_t(w) * std::size_t(h));
        std::memcpy(samples.data(), frame.data() + fw1394::SimVxc410::kHeaderBytes, samples.size() * 2);
        enginetest::Mono source(w, h, 14, camera_->currentBayerPhase(), samples);
        devcore::CProcessingEngine engine;
        engine.DistributeThreadCount(1);
        return engine.ProcessImage(source.image, record, nullptr, out);
    }

    // The camera sends its next frame only once the frame worker has taken
    // the last one: no frame set is skipped, and the transport never writes
    // a buffer the worker still reads (which a free-running ring may do).
    // `lost` frames at the start never reach the worker.
    void pace(uint32_t lost = 0) {
        pacing_ = true;
        base_ = camera_->frameWorker().setsProcessed();
        sim_->onFrameSent([this, lost](uint32_t n) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (pacing_ && !sim_->stopping() && camera_->frameWorker().setsProcessed() + lost < base_ + n + 1 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    void stopPacing() { pacing_ = false; }

    std::atomic<bool> pacing_{false};
    std::atomic<uint32_t> base_{0};
    std::shared_ptr<fw1394::SimVxc410> sim_;
    std::unique_ptr<devcore::CCamera> camera_;
    Recorder rec_;
};

} // namespace acqtest
