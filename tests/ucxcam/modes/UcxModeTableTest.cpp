// Every acquisition mode of the VXC410 through UcxVCam.so over the simulated
// camera's read-out of one chart: each picture has the mode table's size
// and mode 1's colours and brightness at the same requested exposure,
// whatever the camera reads for it (binned rows, the fast read-out's rows,
// the shots of a scan). And two cameras with the settings they power up
// with stream live side by side.
#include "fw1394/SimVxc410.h"
#include "simcamera/UcxModuleFixture.h"
#include "CompletionLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using fw1394::SimVxc410;

// A picture as the completion handed it over: red, green and blue per
// pixel, row 0 at the sensor's top.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<std::array<double, 3>> rgb;
    const std::array<double, 3>& at(int32_t x, int32_t y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// The pictures and reports of the completion procedure, and the shots a
// scan took in (its progress procedure).
class PictureLog {
public:
    static int32_t UCX_CALL Done(int32_t status, UcxImage* image, uintptr_t user) {
        auto* self = reinterpret_cast<PictureLog*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        if (status == 0 && image && (image->pBw || image->pRed)) {
            self->pictures_.push_back(Copy(*image));
        } else {
            ++self->reports_;
        }
        self->cv_.notify_all();
        return 0;
    }
    static int32_t UCX_CALL Shot(int32_t, int32_t, uintptr_t user) {
        auto* self = reinterpret_cast<PictureLog*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        ++self->shots_;
        self->cv_.notify_all();
        return 0;
    }
    // The next picture; false on a report or after the guard's time.
    bool next(Picture* out) {
        std::unique_lock<std::mutex> g(m_);
        const size_t want = taken_ + 1;
        if (!cv_.wait_for(g, std::chrono::seconds(60), [&] { return pictures_.size() >= want || reports_ > 0; }) ||
            pictures_.size() < want)
            return false;
        *out = pictures_[taken_++];
        return true;
    }
    // Until `n` shots of the running scan were taken in or the camera stops.
    void waitShots(int n, const SimVxc410& sim) {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait_for(g, std::chrono::seconds(60), [&] { return shots_ >= n || sim.stopping(); });
    }
    void newRun() {
        std::lock_guard<std::mutex> g(m_);
        shots_ = 0;
    }
    uintptr_t user() { return reinterpret_cast<uintptr_t>(this); }

private:
    static Picture Copy(const UcxImage& im) {
        Picture p;
        p.width = im.dimX;
        p.height = im.dimY;
        p.rgb.resize(size_t(im.dimX) * size_t(im.dimY));
        auto sample = [&](const void* plane, size_t i) {
            return im.bytesperPixel == 2 ? double(static_cast<const uint16_t*>(plane)[i])
                                         : double(static_cast<const uint8_t*>(plane)[i]);
        };
        const size_t dibRow = (3 * size_t(im.dimX) + 3) & ~size_t(3);
        for (int32_t y = 0; y < im.dimY; ++y) {
            const int32_t row = im.orientation == 2 ? im.dimY - 1 - y : y;
            for (int32_t x = 0; x < im.dimX; ++x) {
                std::array<double, 3>& out = p.rgb[size_t(y) * size_t(im.dimX) + size_t(x)];
                const size_t i = size_t(row) * size_t(im.dimX) + size_t(x);
                if (im.channels == UCX_CHANNELS_DIB) {
                    const auto* bgr = static_cast<const uint8_t*>(im.pBw) + size_t(row) * dibRow + 3 * size_t(x);
                    out = {double(bgr[2]), double(bgr[1]), double(bgr[0])};
                } else if (im.channels == 3) {
                    out = {sample(im.pRed, i), sample(im.pGreen, i), sample(im.pBlue, i)};
                } else {
                    const double v = sample(im.pBw, i);
                    out = {v, v, v};
                }
            }
        }
        return p;
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Picture> pictures_;
    size_t taken_ = 0;
    size_t reports_ = 0;
    int shots_ = 0;
};

// The chart on the 1360 x 1024 sensor: colour bars above, a flat grey field
// and a grey field whose sensor rows y mod 8 = 1 are dark below. Levels at
// the reference exposure, above the black level; red, green, blue as the
// filter's positions see them.
struct Patch {
    const char* name;
    int32_t left, top, right, bottom;
    std::array<double, 3> rgb;
    bool striped;
};
constexpr Patch kChart[] = {
    {"red bar", 0, 0, 340, 512, {11000, 1000, 1000}, false},
    {"green bar", 340, 0, 680, 512, {1000, 11000, 1000}, false},
    {"blue bar", 680, 0, 1020, 512, {1000, 1000, 11000}, false},
    {"grey bar", 1020, 0, 1360, 512, {8000, 8000, 8000}, false},
    {"flat grey", 0, 512, 680, 1024, {4000, 4000, 4000}, false},
    {"striped grey", 680, 512, 1360, 1024, {8000, 8000, 8000}, true},
};
constexpr size_t kPatches = sizeof kChart / sizeof kChart[0];
constexpr size_t kGreyBar = 3;

double ChartLevel(int32_t x, int32_t y) {
    for (const Patch& p : kChart) {
        if (x < p.left || x >= p.right || y < p.top || y >= p.bottom) continue;
        if (p.striped && (y & 7) == 1) return 0;
        const int k = ((y & 1) ? 2 : 0) + (x & 1);   // 0 red, 3 blue, else green
        return k == 0 ? p.rgb[0] : k == 3 ? p.rgb[2] : p.rgb[1];
    }
    return 0;
}

// The VXC410's modes: each picture's size, and a scan's shots.
struct Mode {
    int32_t mode;
    int32_t dimX, dimY;
    int shots;
};
constexpr Mode kModes[] = {
    {0, 1360, 1024, 1},  {1, 1360, 1024, 1},   {2, 680, 512, 1},      {3, 340, 256, 1},
    {4, 680, 512, 1},    {5, 452, 340, 1},     {6, 272, 204, 1},      {7, 1360, 1024, 4},
    {8, 4080, 3072, 9},  {9, 2720, 2048, 16},  {10, 4080, 3072, 36},  {11, 2040, 1536, 9},
};
constexpr int32_t kSensorWidth = 1360, kSensorHeight = 1024;
// A scan reads a band across the chart's middle, which crosses every patch:
// a whole sensor's scan of 36 shots is no test to run at every build.
constexpr int32_t kScanBand[4] = {276, 480, 1084, 544};
// How far a mode's colour may lie from mode 1's, in 8-bit levels.
constexpr double kLevels = 4;

using Colour = std::array<double, 3>;

// Where a picture's pixels lie on the sensor.
struct Placement {
    double left = 0, top = 0;   // the sensor position of pixel (0, 0)
    double scaleX = 1, scaleY = 1;   // picture pixels per sensor pixel
};

// The mean colour of the pixels well inside a patch (16 sensor pixels off
// its edges); with `bayer` the mean of one filter position k of a raw
// mosaic instead (k 0 red, 1 and 2 green, 3 blue), on all three.
bool PatchMean(const Picture& pic, const Placement& at, const Patch& p, Colour* mean, int bayer = -1) {
    Colour sum{0, 0, 0};
    size_t n = 0;
    // The pixels around the patch, then exactly those inside it.
    auto from = [](double sensor, double origin, double scale) { return int32_t((sensor - origin) * scale) - 1; };
    const int32_t x0 = std::max(from(p.left, at.left, at.scaleX), 0);
    const int32_t x1 = std::min(from(p.right, at.left, at.scaleX) + 2, pic.width);
    const int32_t y0 = std::max(from(p.top, at.top, at.scaleY), 0);
    const int32_t y1 = std::min(from(p.bottom, at.top, at.scaleY) + 2, pic.height);
    for (int32_t y = y0; y < y1; ++y) {
        const double sy = at.top + (y + 0.5) / at.scaleY;
        if (sy < p.top + 16 || sy >= p.bottom - 16) continue;
        for (int32_t x = x0; x < x1; ++x) {
            const double sx = at.left + (x + 0.5) / at.scaleX;
            if (sx < p.left + 16 || sx >= p.right - 16) continue;
            if (bayer >= 0 && ((y & 1) * 2 + (x & 1)) != bayer) continue;
            for (int c = 0; c < 3; ++c) sum[c] += pic.at(x, y)[size_t(c)];
            ++n;
        }
    }
    if (n == 0) return false;
    for (double& c : sum) c /= double(n);
    *mean = sum;
    return true;
}

double Brightness(const Colour& c) { return (c[0] + c[1] + c[2]) / 3; }

class UcxModeTable : public simcamera::UcxModuleFixture {
protected:
    void SetUp() override {
        UcxModuleFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(openWithDefaults());
        pars_.complProc = &PictureLog::Done;
        pars_.completionUser = log_.user();
        pars_.progressProc = &PictureLog::Shot;
        pars_.progressUser = log_.user();
        sim_->setScene(&ChartLevel);
        // About the reference exposure: the chart's brightest levels stay
        // below full scale.
        ASSERT_EQ(ucx_.SetExposureTime(lo_, hi_, 73000), UCX_OK);
    }
    // One picture of `m`, a scan's over kScanBand. The camera sends a
    // scan's next shot once the last one was taken in (a scan hands its
    // shots over through three buffers).
    bool grab(const Mode& m, Picture* out) {
        UcxAcquisParams p = pars_;
        p.mode = m.mode;
        if (m.shots > 1) std::copy(kScanBand, kScanBand + 4, p.rcsensorBounds);
        log_.newRun();
        sim_->onFrameSent([this, all = m.shots](uint32_t n) {
            if (int(n) + 1 < all) log_.waitShots(int(n) + 1, *sim_);
        });
        const bool got = ucx_.Grab(lo_, hi_, &p, nullptr) == UCX_OK && log_.next(out);
        EXPECT_TRUE(sim_->waitStreamEnd(10000));
        sim_->onFrameSent(nullptr);
        return got;
    }
    static Placement Place(const Mode& m) {
        Placement at;
        at.scaleX = double(m.dimX) / kSensorWidth;
        at.scaleY = double(m.dimY) / kSensorHeight;
        if (m.shots > 1) {
            at.left = kScanBand[0];
            at.top = kScanBand[1];
        }
        return at;
    }

    PictureLog log_;
};

// Each mode's picture of the chart: the mode table's size (a scan's band
// at the scan's scale), and every patch in mode 1's colour to within a few
// levels. Binned rows mix the filter's two row kinds and the host unmixes
// them, at the exposure it divided by the binning; the fast read-out's rows
// 0 and 3 of every eight miss the striped field's dark rows, so it is
// neutral there, as bright as the grey bar; elsewhere the striped field
// keeps mode 1's brightness. The raw mosaic holds mode 1's colours at its
// filter's positions.
TEST_F(UcxModeTable, EveryModeShowsTheChartInModeOnesColours) {
    const Mode& one = kModes[1];
    Picture reference;
    ASSERT_TRUE(grab(one, &reference));
    ASSERT_EQ(reference.width, one.dimX);
    ASSERT_EQ(reference.height, one.dimY);
    std::array<Colour, kPatches> want{};
    for (size_t i = 0; i < kPatches; ++i) ASSERT_TRUE(PatchMean(reference, Place(one), kChart[i], &want[i]));
    // Mode 1 shows the chart: each bar in its own colour, the greys neutral.
    for (size_t bar = 0; bar < 3; ++bar)
        for (size_t c = 0; c < 3; ++c)
            if (c != bar) {
                EXPECT_GT(want[bar][bar], 3 * want[bar][c]) << kChart[bar].name;
            }
    for (size_t grey : {kGreyBar, size_t(4)}) {
        EXPECT_NEAR(want[grey][0], want[grey][1], 1) << kChart[grey].name;
        EXPECT_NEAR(want[grey][2], want[grey][1], 1) << kChart[grey].name;
    }
    EXPECT_GT(want[kGreyBar][1], want[4][1] + 20) << "the grey bar is brighter than the flat grey";

    for (const Mode& m : kModes) {
        SCOPED_TRACE(testing::Message() << "mode " << m.mode);
        UcxAcquisParams p = pars_;
        p.mode = m.mode;
        UcxImageInfo info{};
        ASSERT_EQ(ucx_.GetAcquisitionInfo(lo_, hi_, &p, &info), UCX_OK);
        EXPECT_EQ(int32_t(info.DimX), m.dimX);
        EXPECT_EQ(int32_t(info.DimY), m.dimY);
        if (m.mode == 1) continue;
        Picture pic;
        ASSERT_TRUE(grab(m, &pic));
        const Placement at = Place(m);
        if (m.shots > 1) {
            EXPECT_EQ(pic.width, int32_t((kScanBand[2] - kScanBand[0]) * at.scaleX));
            EXPECT_EQ(pic.height, int32_t((kScanBand[3] - kScanBand[1]) * at.scaleY));
        } else {
            EXPECT_EQ(pic.width, m.dimX);
            EXPECT_EQ(pic.height, m.dimY);
        }
        for (size_t i = 0; i < kPatches; ++i) {
            const Patch& patch = kChart[i];
            SCOPED_TRACE(patch.name);
            Colour got{};
            if (m.mode == 0) {
                for (int k = 0; k < 4; ++k) {
                    ASSERT_TRUE(PatchMean(pic, at, patch, &got, k));
                    const size_t c = k == 0 ? 0 : k == 3 ? 2 : 1;
                    if (!patch.striped) {
                        EXPECT_NEAR(got[0], want[i][c], kLevels) << "filter position " << k;
                    }
                }
                continue;
            }
            ASSERT_TRUE(PatchMean(pic, at, patch, &got));
            if (patch.striped) {
                if (m.mode == 3 || m.mode == 4) {
                    for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[kGreyBar][c], kLevels) << "colour " << c;
                } else {
                    EXPECT_NEAR(Brightness(got), Brightness(want[i]), kLevels);
                }
                continue;
            }
            for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[i][c], kLevels) << "colour " << c;
        }
    }
}

// Two cameras, each with the settings it powers up with, stream live at
// once: the bus gives the second camera a channel of its own, and each
// camera's images show its own scene.
class UcxTwoCameras : public simcamera::UcxModuleFixture {
protected:
    UcxTwoCameras() { options_.init = false; }
    void SetUp() override {
        UcxModuleFixture::SetUp();
        if (HasFatalFailure()) return;
        second_ = attachCamera(fw1394::SimCamera::kVxc410Id + 1);
        ASSERT_NO_FATAL_FAILURE(startApi());
        ASSERT_NO_FATAL_FAILURE(openCamera());
        ASSERT_EQ(count_, 2);
        lo2_ = uint32_t(second_->uniqueId());
        hi2_ = uint32_t(second_->uniqueId() >> 32);
        ASSERT_EQ(ucx_.OpenCamera(lo2_, hi2_), UCX_OK);
    }
    void TearDown() override {
        if (second_) second_->onFrameSent(nullptr);
        UcxModuleFixture::TearDown();
    }
    // The camera sends its next live frame once the last one's image came
    // (a free-running ring of three buffers may overwrite one the host
    // still reads), or its run stops.
    static void Pace(fw1394::SimVxc410& cam, Completions& done, const std::atomic<bool>& pacing) {
        const size_t base = done.images();
        cam.onFrameSent([&cam, &done, &pacing, base](uint32_t n) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (pacing && !cam.stopping() && done.images() < base + n + 1 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    // The mean of a delivered DIB image's bytes.
    static double Mean(const Delivery& d) {
        double sum = 0;
        for (uint8_t b : d.bytes) sum += b;
        return d.bytes.empty() ? 0.0 : sum / double(d.bytes.size());
    }

    std::shared_ptr<fw1394::SimVxc410> second_;
    uint32_t lo2_ = 0, hi2_ = 0;
    // Each camera's images; they outlive the camera API, which may still
    // hand over an image that was on its way at an abort.
    Completions first_, other_;
};

TEST_F(UcxTwoCameras, StreamLiveSideBySide) {
    sim_->setFlatScene({2000, 2000, 2000, 2000});
    second_->setFlatScene({8000, 8000, 8000, 8000});
    Completions &first = first_, &other = other_;
    UcxAcquisParams live{}, live2{};
    ASSERT_EQ(ucx_.GetAcquisParams(lo_, hi_, &live), UCX_OK);
    ASSERT_EQ(ucx_.GetAcquisParams(lo2_, hi2_, &live2), UCX_OK);
    live.runas = live2.runas = UCX_RUNAS_LIVE;
    live.complProc = live2.complProc = &Completions::Done;
    live.completionUser = first.user();
    live2.completionUser = other.user();
    pacing_ = true;
    Pace(*sim_, first, pacing_);
    Pace(*second_, other, pacing_);
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &live, nullptr), UCX_OK);
    ASSERT_TRUE(first.waitImages(1));
    ASSERT_EQ(ucx_.Grab(lo2_, hi2_, &live2, nullptr), UCX_OK);
    // Both go on: images of each while the other streams.
    const size_t firstSeen = first.images();
    ASSERT_TRUE(other.waitImages(3));
    ASSERT_TRUE(first.waitImages(firstSeen + 3));
    EXPECT_TRUE(sim_->streaming());
    EXPECT_TRUE(second_->streaming());
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 1);
    EXPECT_EQ(ucx_.LiveStatus(lo2_, hi2_), 1);
    pacing_ = false;
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    EXPECT_EQ(ucx_.AbortAcquisition(lo2_, hi2_), UCX_OK);
    EXPECT_NE(sim_->isoChannel(), second_->isoChannel());
    const double dark = Mean(first.last()), bright = Mean(other.last());
    EXPECT_GT(bright, 2 * dark) << "each camera's images show its own scene";
    ucx_.CloseCamera(lo2_, hi2_);
}

} // namespace
