#pragma once
// The simulated VXC410 on the simulated bus with the camera API started and
// the camera open, as a host meets it. The way the test reaches the camera
// API (UcxVCam.so bound by name, the data source's binding, the camera API's
// objects in the program) is the subclass's: UcxModuleFixture.h,
// DataSourceApiFixture.h, UcxImplFixture.h. A test fixture sets options_ in
// its constructor where its set-up differs.
#include "fw1394/BusFixture.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/FrameGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace simcamera {

struct SimCameraOptions {
    // A VXC410 on the bus at set-up; off for tests that put their cameras
    // on the bus themselves (attachCamera).
    bool attach = true;
    // The camera sends its frames as the VXC410 does (its header, the window
    // of the frame configuration); off: the simulator's plain frames.
    bool cameraFrames = true;
    // The camera keeps its own time (SimCamera::setPaced) with packets of
    // S400's size; off: the fast mode, frames as soon as the host has
    // buffers for them.
    bool paced = false;
    // Runs on each camera before it goes on the bus (registers, a scene, a
    // fault hook).
    std::function<void(fw1394::SimVxc410&)> prepare;
    // The camera API's init at set-up; off for tests that start it later
    // (startApi), after they set the camera up.
    bool init = true;
    // Find and open the camera at set-up (openCamera).
    bool open = false;
};

class SimCameraFixture : public bustest::BusFixture {
protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        BusFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(prepareBus());
        if (options_.attach) attachCamera();
        ASSERT_NO_FATAL_FAILURE(loadApi());
        loaded_ = true;
        if (options_.init) {
            ASSERT_NO_FATAL_FAILURE(startApi());
        }
        if (options_.open) {
            ASSERT_NO_FATAL_FAILURE(openCamera());
        }
    }
    // The frame hooks go before the camera API stops, so that no hook waits
    // for a delivery that cannot come; the libraries stay loaded, as in a
    // host: their process-wide objects live until the process ends.
    void TearDown() override {
        pacing_ = false;
        if (gate_) gate_->Open();
        for (const auto& cam : cameras_) cam->onFrameSent(nullptr);
        if (loaded_) exitApi();
        BusFixture::TearDown();
    }

    // A VXC410 with `id` on the bus, made as the options say; the first one
    // is the test's camera (sim_, lo_, hi_).
    std::shared_ptr<fw1394::SimVxc410> attachCamera(uint64_t id = fw1394::SimCamera::kVxc410Id) {
        auto cam = std::make_shared<fw1394::SimVxc410>(id);
        if (options_.cameraFrames) cam->streamCameraFrames(true);
        if (options_.paced) {
            cam->setStream(1, 2, 4096);
            cam->setPaced(true);
        }
        if (options_.prepare) options_.prepare(*cam);
        putOnBus(cam);
        if (!sim_) {
            sim_ = cam;
            lo_ = bustest::Lo(cam->uniqueId());
            hi_ = bustest::Hi(cam->uniqueId());
        }
        cameras_.push_back(cam);
        return cam;
    }
    // The camera API's init, once the bus holds its cameras.
    void startApi() { ASSERT_EQ(initApi(), 0); }
    // The search a host makes before it opens the test's camera, which is
    // the first one found (guid_, count_ of that search).
    void openCamera() {
        int32_t count = 10;
        uint64_t ids[10] = {};
        ASSERT_EQ(findCameras(&count, ids), 0);
        ASSERT_GE(count, 1);
        if (sim_) {
            EXPECT_EQ(ids[0], sim_->uniqueId());
        }
        guid_ = ids[0];
        count_ = count;
        ASSERT_EQ(openApiCamera(), 0);
    }
    // The camera sends its next frame of a live run only once `delivered`
    // counts the image of the last one (or a few seconds passed), so the
    // transport never writes a buffer the control core still reads: a
    // free-running ring of three buffers may do that. `extra` runs at every
    // frame sent.
    void paceLive(std::function<size_t()> delivered, std::function<void(uint32_t)> extra = nullptr) {
        pacing_ = true;
        const size_t base = delivered();
        sim_->onFrameSent([this, base, delivered, extra](uint32_t n) {
            if (extra) extra(n);
            const auto until = Clock::now() + std::chrono::seconds(3);
            while (pacing_ && !sim_->stopping() && delivered() < base + n + 1 && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }

    // From here on the camera stops after each frame until the test lets it
    // go on (the gate's ReleaseOne, Open); the gate opens for good when the
    // test ends. Once per test.
    FrameGate& holdFrames() {
        gate_ = std::make_unique<FrameGate>(*sim_);
        FrameGate* gate = gate_.get();
        sim_->onFrameSent([gate](uint32_t n) { gate->Sent(n); });
        return *gate;
    }

    // What the cameras hang on: the simulated bus, unless a subclass puts
    // another host in its place before the first camera arrives.
    virtual void prepareBus() {}
    virtual void putOnBus(const std::shared_ptr<fw1394::SimVxc410>& cam) { fw1394::SimBus::Instance().attach(cam); }

    // How the subclass reaches the camera API. loadApi asserts; the others
    // answer the camera API's result (0 for success).
    virtual void loadApi() = 0;
    virtual int32_t initApi() = 0;
    virtual int32_t findCameras(int32_t* count, uint64_t* ids) = 0;
    virtual int32_t openApiCamera() = 0;   // the test's camera (lo_, hi_)
    virtual void exitApi() = 0;

    SimCameraOptions options_;
    std::shared_ptr<fw1394::SimVxc410> sim_;
    std::vector<std::shared_ptr<fw1394::SimVxc410>> cameras_;
    uint64_t guid_ = 0;    // of openCamera's search
    int32_t count_ = 0;
    std::atomic<bool> pacing_{false};

private:
    std::unique_ptr<FrameGate> gate_;
    bool loaded_ = false;
};

} // namespace simcamera
