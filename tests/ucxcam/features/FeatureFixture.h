#pragma once
// The camera API's own camera objects over the real control core
// (DevCore.so beside the program) and the simulated VXC410, reached
// directly, with a lit field the test controls: a flat field per Bayer
// position, darkened towards the corners by a vignetting depth, and
// optionally growing with the exposure the camera is set to.
#include "Cam1394Basic.h"
#include "CompletionLog.h"
#include "fw1394/FrameGenerator.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxImplFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace featuretest {

using Clock = std::chrono::steady_clock;

template <class F>
bool WaitFor(F done, int ms = 20000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// How the field's level follows the camera's exposure word.
enum class Exposure {
    kIgnored,          // levels as set, whatever the exposure
    kSinceSet,         // times the exposure over that of the first frame after Set
    kPerThousand,      // times the exposure / 1000 (the simulator's reference)
};

// The camera frames of the VXC410 (its header, the window of the frame
// configuration) showing the field. A sample of Bayer position k at sensor
// position (x, y) is the black level plus levels[k] times the vignetting
// 1 - depth * r^2 (r the distance from the sensor's centre, 1 at its
// corners), scaled with the exposure as `Exposure` says.
class LitField : public fw1394::FrameGenerator {
public:
    static constexpr int32_t kSensorWidth = 1360;
    static constexpr int32_t kSensorHeight = 1024;

    explicit LitField(fw1394::SimVxc410& camera) : camera_(camera) {}

    void Set(const std::array<double, 4>& levels, double depth, Exposure scaling = Exposure::kIgnored) {
        std::lock_guard<std::mutex> g(m_);
        levels_ = levels;
        depth_ = depth;
        scale_ = scaling;
        firstExposure_ = 0;
        exposures_.clear();
    }
    static double Vignetting(int32_t x, int32_t y, double depth) {
        const double cx = kSensorWidth / 2.0, cy = kSensorHeight / 2.0;
        const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (cx * cx + cy * cy);
        return 1.0 - depth * r2;
    }
    // The exposure of every frame sent since the field was set.
    std::vector<uint32_t> Exposures() {
        std::lock_guard<std::mutex> g(m_);
        return exposures_;
    }
    uint32_t FirstExposure() {
        std::lock_guard<std::mutex> g(m_);
        return firstExposure_;
    }

    void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) override { fillFrame(0, frameNumber, data, bytes); }
    void fillFrame(uint8_t type, uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        const int c = type < fw1394::SimVxc410::kConfigurations ? type : 0;
        const int32_t left = camera_.value(c, 64), right = camera_.value(c, 65);
        const int32_t top = camera_.value(c, 66), bottom = camera_.value(c, 67);
        const uint32_t exposure = camera_.value(c, 48) | uint32_t(camera_.value(c, 49)) << 16;
        const int32_t width = std::max(right - left, 0), height = std::max(bottom - top, 0);
        fw1394::SimVxc410::WriteCameraFrame(frameNumber, left, top, width, height, exposure, data, bytes);
        std::array<double, 4> levels;
        double depth = 0, gain = 1;
        {
            std::lock_guard<std::mutex> g(m_);
            if (firstExposure_ == 0) firstExposure_ = std::max<uint32_t>(exposure, 1);
            exposures_.push_back(exposure);
            levels = levels_;
            depth = depth_;
            if (scale_ == Exposure::kSinceSet) gain = double(exposure) / firstExposure_;
            if (scale_ == Exposure::kPerThousand) gain = exposure / 1000.0;
        }
        const uint32_t first = fw1394::SimVxc410::kHeaderBytes / 2;
        for (int32_t r = 0; r < height; ++r)
            for (int32_t col = 0; col < width; ++col) {
                const int32_t x = left + col, y = top + r;
                const double level = levels[size_t((y & 1) * 2 + (x & 1))] * Vignetting(x, y, depth) * gain;
                const double v = std::min(16383.0, std::floor(fw1394::SimVxc410::kBlackLevel + std::max(level, 0.0)));
                const size_t at = 2 * (first + size_t(r) * size_t(width) + size_t(col));
                if (at + 1 >= bytes) return;
                data[at] = uint8_t(uint32_t(v));
                data[at + 1] = uint8_t(uint32_t(v) >> 8);
            }
    }

private:
    fw1394::SimVxc410& camera_;
    std::mutex m_;
    std::array<double, 4> levels_{};
    double depth_ = 0;
    Exposure scale_ = Exposure::kIgnored;
    uint32_t firstExposure_ = 0;
    std::vector<uint32_t> exposures_;
};

class FeatureFixture : public simcamera::UcxImplFixture {
protected:
    void open() {
        ASSERT_NO_FATAL_FAILURE(openCamera());
        cam_ = dynamic_cast<ucx::Cam1394Basic*>(impl_->OpenCameraObject(guid()));
        ASSERT_NE(cam_, nullptr);
        ASSERT_EQ(cam_->GetAcquisParams(&pars_), UCX_OK);
        pars_.complProc = &Completions::Done;
        pars_.completionUser = done_.user();
    }
    // Shows the field from now on (the camera is open: the frames it sent
    // for the open are the simulator's own).
    LitField& light() {
        if (!field_) {
            field_ = std::make_shared<LitField>(*sim_);
            sim_->setFrameGenerator(field_);
        }
        return *field_;
    }
    void pace() {
        paceLive([this] { return done_.images(); });
    }
    // One grab with `pars`, its delivered image (with a copy of its bytes).
    bool GrabOne(UcxAcquisParams pars, Delivery& out) {
        const size_t before = done_.images();
        if (cam_->Grab(&pars, nullptr) != UCX_OK) return false;
        if (!done_.waitImages(before + 1)) return false;
        out = done_.lastImage();
        return true;
    }

    std::shared_ptr<LitField> field_;
    ucx::Cam1394Basic* cam_ = nullptr;
    UcxAcquisParams pars_{};
    Completions done_;
};

// Mean of each colour (red, green, blue) of a "DIB " image over the square
// of `side` pixels at (x, y).
inline std::array<double, 3> DibMeans(const Delivery& d, int32_t x, int32_t y, int32_t side) {
    const size_t stride = size_t((3 * d.image.dimX + 3) & ~3);
    std::array<double, 3> sum{};
    for (int32_t r = y; r < y + side; ++r)
        for (int32_t c = x; c < x + side; ++c)
            for (int k = 0; k < 3; ++k) sum[size_t(2 - k)] += d.bytes[size_t(r) * stride + 3 * size_t(c) + size_t(k)];
    for (double& s : sum) s /= double(side) * side;
    return sum;
}

} // namespace featuretest
