// The VXC410's sensor shift through UcxVCam.so over the simulated camera:
// each shot of a scan moves the sensor through the scanner line, the
// scanner calibration corrects a piezo that falls short, the scans
// assembled from the shifted shots show the scene at their resolution, and
// a source the test sets moves with the sensor as the camera's own do.
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxModuleFixture.h"
#include "CompletionLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using fw1394::SimVxc410;

class UcxScanShift : public simcamera::UcxModuleFixture {
protected:
    void SetUp() override {
        UcxModuleFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(openWithDefaults());
        pars_.complProc = &Completions::Done;
        pars_.completionUser = done_.user();
    }

    // Kept until the camera is closed: what its callbacks and hooks were
    // handed, for a run a failed check left behind.
    template <class T>
    T& keep() {
        auto kept = std::make_shared<T>();
        kept_.push_back(kept);
        return *kept;
    }

    Completions done_;
    std::vector<std::shared_ptr<void>> kept_;
};

// The camera's own position table for 4 shots: x, y of each shot.
constexpr uint8_t kFourShots[4][2] = {{200, 200}, {136, 200}, {200, 136}, {136, 136}};

struct StepLog {
    struct Call {
        double first, second;
    };
    std::vector<Call> calls;
    static int32_t UCX_CALL Proc(int32_t, int32_t, double first, double second, uintptr_t user) {
        reinterpret_cast<StepLog*>(user)->calls.push_back({first, second});
        return 0;
    }
};

// A 4-shot scan: frame configuration k carries shot k's position in
// features 50 and 51 with the scanner line switched on, and the camera
// moves the sensor there as the shot starts; a single shot after it fires
// no scanner line and leaves the sensor parked.
TEST_F(UcxScanShift, EachShotOfAScanMovesTheSensorThroughItsLine) {
    sim_->setScannerPosition(10, 20);
    sim_->clearFiredLines();
    UcxAcquisParams p = pars_;
    p.mode = 7;
    p.runas = UCX_RUNAS_SHOT_IMAGES;
    p.ccdtransferCode = 0;
    const size_t before = done_.images();
    // Each shot goes out once the host has taken in the one before: the
    // scan hands its shots over through three buffers.
    sim_->onFrameSent([this, before](uint32_t n) {
        if (n < 3 && !sim_->stopping()) done_.waitImages(before + n + 1);
    });
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(before + 4));
    ASSERT_TRUE(sim_->waitStreamEnd(10000));
    sim_->onFrameSent(nullptr);
    const std::vector<SimVxc410::FiredLines> fired = sim_->firedLines();
    ASSERT_EQ(fired.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "shot " << k);
        const SimVxc410::FiredLines& f = fired[size_t(k)];
        EXPECT_EQ(f.configuration, k);
        EXPECT_NE(f.lines & (1u << 4), 0u) << "the scanner line";
        const auto scanner = std::find_if(f.applied.begin(), f.applied.end(),
                                          [](const SimVxc410::AppliedLine& a) { return a.line == 4; });
        ASSERT_NE(scanner, f.applied.end());
        EXPECT_EQ(scanner->code, 50);
        EXPECT_EQ(scanner->value, uint32_t(kFourShots[k][0]) | uint32_t(kFourShots[k][1]) << 16);
        EXPECT_EQ(f.sensor, std::make_pair(kFourShots[k][0], kFourShots[k][1]));
    }
    // The host parks the scanner once the scan is over.
    const std::pair<uint8_t, uint8_t> park{255, 255};
    ASSERT_FALSE(sim_->scannerMoves().empty());
    EXPECT_EQ(sim_->scannerMoves().back(), park);
    EXPECT_EQ(sim_->scannerPosition(), park);

    sim_->clearFiredLines();
    UcxAcquisParams single = pars_;
    single.mode = 1;
    const size_t shots = done_.images();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &single, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(shots + 1));
    ASSERT_TRUE(sim_->waitStreamEnd(10000));
    const std::vector<SimVxc410::FiredLines> after = sim_->firedLines();
    ASSERT_FALSE(after.empty());
    for (const SimVxc410::FiredLines& f : after) {
        EXPECT_EQ(f.lines & (1u << 4), 0u);
        for (const SimVxc410::AppliedLine& a : f.applied) EXPECT_NE(a.code, 50);
        EXPECT_EQ(f.sensor, park);
    }
}

// A piezo that travels 0.8 of what it is told: the first step's shots fall
// a fifth of their one-pixel steps short; the step hands back the commands
// that put them on the grid (80 positions a pixel), and the second step,
// taken with them, meets the limits.
TEST_F(UcxScanShift, TheScannerCalibrationCorrectsAPiezoThatFallsShort) {
    // A period the measurement is accurate on (about 0.01 pixel).
    sim_->setCheckerScene(128);
    sim_->setSensorShift(true);
    sim_->setPiezoTravel(0.8);
    UcxAcquisParams p = pars_;
    p.mode = 7;   // 4 shots
    p.stdTicks = SimVxc410::kReferenceExposure;
    // Two periods at the sensor's centre are enough to measure.
    p.rcsensorBounds[0] = 680 - 128;
    p.rcsensorBounds[1] = 512 - 128;
    p.rcsensorBounds[2] = 680 + 128;
    p.rcsensorBounds[3] = 512 + 128;
    UcxScannerCalibSet set{};
    set.steps = 3;
    set.startPositions = 1;   // the camera's table
    set.firstLimit = set.secondLimit = 0.05;
    StepLog log;
    ASSERT_EQ(ucx_.CalibrateScanner(lo_, hi_, &p, &set, &StepLog::Proc, reinterpret_cast<uintptr_t>(&log)), UCX_OK);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_NEAR(log.calls[0].first, 0.2, 0.05);
    EXPECT_NEAR(log.calls[0].second, 0.2, 0.05);
    EXPECT_LE(log.calls[1].first, 0.05);
    EXPECT_LE(log.calls[1].second, 0.05);
    // One pixel apart on the sensor: 80 positions of this piezo.
    EXPECT_NEAR(set.positions[0].x - set.positions[1].x, 80, 2);
    EXPECT_NEAR(set.positions[0].y - set.positions[2].y, 80, 2);
    EXPECT_NEAR(set.positions[2].x - set.positions[3].x, 80, 2);
    EXPECT_NEAR(set.positions[1].y - set.positions[3].y, 80, 2);
}

// An assembled scan's red plane, copied as the completion hands it over.
struct Assembled {
    std::mutex m;
    std::condition_variable cv;
    int32_t width = 0, height = 0;
    std::vector<uint16_t> red;
    bool done = false;
    static int32_t UCX_CALL Done(int32_t status, UcxImage* image, uintptr_t user) {
        auto* self = reinterpret_cast<Assembled*>(user);
        std::lock_guard<std::mutex> g(self->m);
        if (status == 0 && image && image->pRed && image->channels == 3) {
            self->width = image->dimX;
            self->height = image->dimY;
            const auto* plane = static_cast<const uint16_t*>(image->pRed);
            self->red.assign(plane, plane + size_t(image->dimX) * size_t(image->dimY));
            self->done = true;
        }
        self->cv.notify_all();
        return 0;
    }
};

// Counts the shots the assembly took in, so the camera sends each shot only
// once the one before is in (a scan hands its shots over through three
// buffers).
struct ShotsTaken {
    std::mutex m;
    std::condition_variable cv;
    int taken = 0;
    static int32_t UCX_CALL Step(int32_t, int32_t, uintptr_t user) {
        auto* self = reinterpret_cast<ShotsTaken*>(user);
        std::lock_guard<std::mutex> g(self->m);
        ++self->taken;
        self->cv.notify_all();
        return 0;
    }
    void waitFor(int shots, const fw1394::SimVxc410& sim) {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::seconds(60), [&] { return taken >= shots || sim.stopping(); });
    }
};

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = double(a.size());
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sa += a[i];
        sb += b[i];
        saa += a[i] * a[i];
        sbb += b[i] * b[i];
        sab += a[i] * b[i];
    }
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0;
}

// Each sensor-shift scan assembled from its shots shows a fine checkerboard
// (a period of 3 pixels) at the scan's resolution: its red plane correlates
// with the scene sampled on the scan's grid, better by more than 0.1 than
// what the red samples of one shot (every second pixel) can hold of it.
// Where the scan puts the scene's origin is the assembly's convention, so
// both are compared at their best alignment within two pixels.
TEST_F(UcxScanShift, ASensorShiftScanShowsTheSceneAtItsResolution) {
    constexpr double kPeriod = 3;
    sim_->setCheckerScene(kPeriod);
    sim_->setSensorShift(true);
    // The scene at sensor position (x, y), between the samples too.
    auto scene = [&](double x, double y) {
        return double(sim_->sceneSignal(0, 0, SimVxc410::kReferenceExposure, -x, -y));
    };
    // A small region at the sensor's centre keeps the assembly cheap.
    constexpr int32_t kLeft = 640, kTop = 480, kSide = 32;
    struct Mode {
        int32_t mode;
        double scale;   // output pixels per sensor pixel
        int shots;
    } modes[] = {{7, 1, 4}, {11, 1.5, 9}, {9, 2, 16}, {8, 3, 9}, {10, 3, 36}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(testing::Message() << "mode " << m.mode);
        Assembled& out = keep<Assembled>();
        ShotsTaken& shots = keep<ShotsTaken>();
        UcxAcquisParams p = pars_;
        p.mode = m.mode;
        p.ccdtransferCode = 0;
        p.stdTicks = SimVxc410::kReferenceExposure;
        p.rcsensorBounds[0] = kLeft;
        p.rcsensorBounds[1] = kTop;
        p.rcsensorBounds[2] = kLeft + kSide;
        p.rcsensorBounds[3] = kTop + kSide;
        p.complProc = &Assembled::Done;
        p.completionUser = reinterpret_cast<uintptr_t>(&out);
        p.progressProc = &ShotsTaken::Step;
        p.progressUser = reinterpret_cast<uintptr_t>(&shots);
        UcxImageInfo info{};
        ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &p, &info), UCX_OK);
        sim_->onFrameSent([&shots, all = m.shots, sim = sim_.get()](uint32_t n) {
            if (int(n) + 1 < all) shots.waitFor(int(n) + 1, *sim);
        });
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_OK);
        {
            std::unique_lock<std::mutex> g(out.m);
            ASSERT_TRUE(out.cv.wait_for(g, std::chrono::seconds(120), [&] { return out.done; }));
        }
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
        sim_->onFrameSent(nullptr);
        ASSERT_EQ(uint32_t(out.width), info.DimX);
        ASSERT_EQ(uint32_t(out.height), info.DimY);
        const double scale = double(out.width) / kSide;
        EXPECT_DOUBLE_EQ(scale, m.scale);
        EXPECT_DOUBLE_EQ(double(out.height) / kSide, m.scale);
        // The assembled samples, away from the region's edges.
        const int32_t margin = int32_t(std::ceil(3 * scale));
        std::vector<double> shown;
        for (int32_t y = margin; y < out.height - margin; ++y)
            for (int32_t x = margin; x < out.width - margin; ++x)
                shown.push_back(out.red[size_t(y) * size_t(out.width) + size_t(x)]);
        // The best alignment of the scene on the scan's grid.
        double best = -1;
        const int32_t steps = int32_t(std::lround(2 * scale));
        for (int32_t oy = -steps; oy <= steps; ++oy)
            for (int32_t ox = -steps; ox <= steps; ++ox) {
                std::vector<double> truth;
                for (int32_t y = margin; y < out.height - margin; ++y)
                    for (int32_t x = margin; x < out.width - margin; ++x)
                        truth.push_back(scene(kLeft + (x + ox) / scale, kTop + (y + oy) / scale));
                best = std::max(best, Correlation(shown, truth));
            }
        // What the red samples of one shot hold of the scene on that grid
        // (bilinear between them), wherever the shot's samples lie on it.
        double bestShot = -1;
        std::vector<double> truth;
        for (int32_t y = margin; y < out.height - margin; ++y)
            for (int32_t x = margin; x < out.width - margin; ++x)
                truth.push_back(scene(kLeft + x / scale, kTop + y / scale));
        for (double py = 0; py < 2; py += 0.25)
            for (double px = 0; px < 2; px += 0.25) {
                std::vector<double> shot;
                for (int32_t y = margin; y < out.height - margin; ++y)
                    for (int32_t x = margin; x < out.width - margin; ++x) {
                        const double sx = kLeft + x / scale, sy = kTop + y / scale;
                        const double rx = std::floor((sx - px) / 2) * 2 + px, ry = std::floor((sy - py) / 2) * 2 + py;
                        const double fx = (sx - rx) / 2, fy = (sy - ry) / 2;
                        shot.push_back((1 - fy) * ((1 - fx) * scene(rx, ry) + fx * scene(rx + 2, ry)) +
                                       fy * ((1 - fx) * scene(rx, ry + 2) + fx * scene(rx + 2, ry + 2)));
                    }
                bestShot = std::max(bestShot, Correlation(shot, truth));
            }
        EXPECT_GT(best, 0.9);
        EXPECT_GT(best, bestShot + 0.1);
    }
}

// A test's own source: colour k (2 x row parity + column parity) of
// sensor column x is the black level + 40 k + x / 2 (linear in each
// colour's own samples), whatever the exposure.
class ColourRamp : public fw1394::FrameGenerator {
public:
    explicit ColourRamp(SimVxc410& camera) : camera_(camera) {}
    static uint16_t Level(int32_t x, int32_t y) {
        return uint16_t(SimVxc410::kBlackLevel + 40 * (2 * (y & 1) + (x & 1)) + x / 2);
    }
    void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) override { fillFrame(0, frameNumber, data, bytes); }
    void fillFrame(uint8_t type, uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        const int c = type < SimVxc410::kConfigurations ? type : 0;
        const int32_t left = camera_.value(c, 64), right = camera_.value(c, 65);
        const int32_t top = camera_.value(c, 66), bottom = camera_.value(c, 67);
        SimVxc410::WriteCameraFrame(frameNumber, left, top, 0, 0, 1000, data, bytes);
        size_t at = SimVxc410::kHeaderBytes;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x, at += 2) {
                if (at + 1 >= bytes) return;
                data[at] = uint8_t(Level(x, y));
                data[at + 1] = uint8_t(Level(x, y) >> 8);
            }
    }

private:
    SimVxc410& camera_;
};

// A source the test sets is seen through the sensor as the camera's own
// scenes are: at the origin, or with the shift off, as it is; two pixels
// across, each colour shows its own sample one step to the left (the first
// ones repeated at the edge). The black reference's raw frame shows it.
TEST_F(UcxScanShift, ATestsOwnSourceIsSeenThroughTheMovedSensor) {
    sim_->setFrameGenerator(std::make_shared<ColourRamp>(*sim_));
    struct Case {
        const char* name;
        bool shift;
        uint8_t x, y;
        int32_t moved;   // columns the picture moves
    } cases[] = {
        {"shift off", false, 200, 72, 0},
        {"at the origin", true, 72, 72, 0},
        {"two pixels across", true, 200, 72, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->setSensorShift(c.shift);
        sim_->setScannerPosition(c.x, c.y);
        ASSERT_EQ(ucx_.GetBlackRef(lo_, hi_, nullptr, 0), UCX_OK);
        uint32_t length = 0;
        ASSERT_EQ(ucx_.GetBlackRefLength(lo_, hi_, &length), UCX_OK);
        std::vector<uint32_t> block(length / 4 + 1, 0);
        ASSERT_EQ(ucx_.SaveBlackRef(lo_, hi_, block.data()), UCX_OK);
        // Words 2, 4 and 5: the samples' offset in 16-bit words, width, height.
        const auto* samples = reinterpret_cast<const uint16_t*>(block.data()) + block[2];
        const int32_t width = int32_t(block[4]), height = int32_t(block[5]);
        ASSERT_EQ(width, 1360);
        ASSERT_EQ(height, 1024);
        size_t wrong = 0;
        for (int32_t y = 0; y < height; y += 7)
            for (int32_t x = 0; x < width; ++x) {
                const int32_t from = std::max(x - c.moved, x & 1);
                wrong += samples[size_t(y) * size_t(width) + size_t(x)] != ColourRamp::Level(from, y);
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// A set-up the correction does not converge on (a fine checker over the
// whole sensor, a piezo that travels 0.6 of what it is told: the first
// step measures deviations of about 23 pixels where the shots fall 0.4
// pixel short, and the step's correction takes the positions to the ends
// of their range). A calibration whose last deviations are above its
// limits ends with the failure code, never with success.
TEST_F(UcxScanShift, AScannerCalibrationThatMissesItsLimitsNeverAnswersSuccess) {
    sim_->setCheckerScene(32);
    sim_->setSensorShift(true);
    sim_->setPiezoTravel(0.6);
    UcxAcquisParams p = pars_;
    p.mode = 7;   // 4 shots
    p.stdTicks = SimVxc410::kReferenceExposure;
    UcxScannerCalibSet set{};
    set.steps = 2;
    set.startPositions = 1;   // the camera's table
    set.firstLimit = set.secondLimit = 0.05;
    StepLog log;
    const int32_t r = ucx_.CalibrateScanner(lo_, hi_, &p, &set, &StepLog::Proc, reinterpret_cast<uintptr_t>(&log));
    ASSERT_FALSE(log.calls.empty());
    const StepLog::Call last = log.calls.back();
    if (last.first > set.firstLimit || last.second > set.secondLimit) {
        EXPECT_EQ(r, UCX_ERR_SCAN_CALIB_IMAGE) << "deviations " << last.first << ", " << last.second;
    } else {
        EXPECT_EQ(r, UCX_OK);
    }
    EXPECT_EQ(set.firstResult, last.first);
    EXPECT_EQ(set.secondResult, last.second);
}

} // namespace
