// Every capture format of the simulated VXC410 through the TWAIN test
// application, TWAINDSM.so and VemorVXC410.ds: the application sets the
// format (ICAP_CAPT_FORMAT_ID) before it enables the source, and the image
// it receives has the format's size and shows the scene the camera sees,
// single shots and scans alike. Each format on a camera of its own: a scan
// leaves the sensor where its last shot had it.
#include "../road/BitmapRead.h"
#include "simcamera/CheckerMatch.h"

#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"

#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "twain/Constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Wide enough that the coarsest format (5x binning) resolves it.
constexpr double kCheckerPeriod = 64;
constexpr int32_t kSensorWidth = 1360, kSensorHeight = 1024;

// A capture format with the image size of its mode.
struct FormatCase {
    const char* name;
    int mode;
    int32_t width, height;
};
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// The brightness of pixel (x, y) of a 24-bit bitmap, row 0 at the top.
double Brightness(const roadtest::BitmapFile& image, int32_t x, int32_t y) {
    const uint8_t* p = &image.pixels[std::size_t(image.height - 1 - y) * image.stride + 3 * std::size_t(x)];
    return double(p[0]) + p[1] + p[2];
}

// MSG_SET of a one-value UINT16, as an application sends it.
TW_UINT16 SetNumber(const twainapp::SourceCall& call, TW_UINT16 id, TW_UINT16 value) {
    TW_CAPABILITY cap{id, TWON_ONEVALUE, twainmem::Allocate(sizeof(TW_ONEVALUE))};
    auto* one = static_cast<TW_ONEVALUE*>(twainmem::Lock(cap.hContainer));
    one->ItemType = TWTY_UINT16;
    one->Item = value;
    twainmem::Unlock(cap.hContainer);
    const TW_UINT16 rc = call(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    twainmem::Free(cap.hContainer);
    return rc;
}

// The run's camera shows the checker scene in its own frames (its window,
// binning and high-frame-rate rows), not the demo's scene.
void CheckerSocket(const std::shared_ptr<fw1394::SimVxc410>& camera, bool plugIn) {
    if (plugIn) {
        camera->streamCameraFrames(true);
        camera->setCheckerScene(kCheckerPeriod);
        fw1394::SimBus::Instance().attach(camera);
    } else {
        fw1394::SimBus::Instance().detach(camera);
    }
}

// One acquisition of the run's camera with format capability `id` set to
// `mode` in state 4; `showUI` through the source's window. The run's
// report lines go to `lines`.
struct FormatRun {
    TW_UINT16 set = TWRC_FAILURE;   // the source's answer to the format
    twainapp::Outcome outcome;
    std::vector<std::string> lines;
};
FormatRun AcquireWithFormat(const twainapp::Simulation& simulation, TW_UINT16 id, int mode, bool showUI) {
    FormatRun run;
    twainapp::Options options;
    options.productName = "Vemor VXC410";
    options.showUI = showUI;
    options.mechanism = twainapp::Mechanism::Native;
    options.pixelType = TWPT_RGB;
    options.bitDepth = 8;
    options.outputFile = (fs::path(simulation.folder()) / "format.bmp").string();
    options.timeoutMs = 120000;
    options.atState = [&](int state, const twainapp::SourceCall& call) {
        if (state == 4) run.set = SetNumber(call, id, TW_UINT16(mode));
    };
    run.outcome = twainapp::Acquire(options, [&](const std::string& line) { run.lines.push_back(line); });
    return run;
}

// The run's one image has the size and shows the scene.
void ExpectTheScene(const FormatRun& run, int32_t width, int32_t height) {
    const std::string log = ::testing::PrintToString(run.lines);
    ASSERT_EQ(run.outcome.images, 1) << log;
    ASSERT_EQ(run.outcome.files.size(), 1u);
    roadtest::BitmapFile image;
    ASSERT_TRUE(roadtest::ReadBitmap(run.outcome.files[0], &image));
    ASSERT_EQ(image.bits, 24);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_GT(simcamera::CheckerCorrelation(image.width, image.height, kSensorWidth, kSensorHeight, kCheckerPeriod,
                                            [&](int32_t x, int32_t y) { return Brightness(image, x, y); }),
              0.8);
}

class RoadModes : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RoadModes, TheImageHasTheFormatsSizeAndShowsTheScene) {
    const FormatCase& c = GetParam();
    twainapp::Simulation simulation(&CheckerSocket);
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    const FormatRun run = AcquireWithFormat(simulation, ICAP_CAPT_FORMAT_ID, c.mode, false);
    EXPECT_EQ(run.set, TWRC_SUCCESS) << ::testing::PrintToString(run.lines);
    ExpectTheScene(run, c.width, c.height);
}

// The capture formats of the VXC410 (its modes but the raw full frame, 0,
// and the high-frame-rate 680 x 512, 4, which the source offers for live
// only), with the sizes of the camera's mode table.
INSTANTIATE_TEST_SUITE_P(CaptureFormats, RoadModes,
                         ::testing::Values(FormatCase{"FullFrame", 1, 1360, 1024},
                                           FormatCase{"HalfFrame", 2, 680, 512},
                                           FormatCase{"HighFrameRate", 3, 340, 256},
                                           FormatCase{"Binned3x", 5, 452, 340},
                                           FormatCase{"Binned5x", 6, 272, 204},
                                           FormatCase{"Scan4x", 7, 1360, 1024},
                                           FormatCase{"Scan9x", 8, 4080, 3072},
                                           FormatCase{"Scan16x", 9, 2720, 2048},
                                           FormatCase{"Scan36x", 10, 4080, 3072},
                                           FormatCase{"Scan9xHalf", 11, 2040, 1536}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Live formats: what the camera reads for each (samples per row, rows,
// high-frame-rate row step, rows binned), as the camera's mode table asks.
struct LiveCase {
    const char* name;
    int mode;
    int32_t columns, rows, rowStep, binY;
};
void PrintTo(const LiveCase& c, std::ostream* out) { *out << c.name; }

// The read-outs of the frames the run's camera sent.
class SentReadouts {
public:
    void Add(const fw1394::SimVxc410::Readout& r) {
        std::lock_guard<std::mutex> g(m_);
        if (std::find(seen_.begin(), seen_.end(), r) == seen_.end()) seen_.push_back(r);
    }
    bool Any(const LiveCase& c) {
        std::lock_guard<std::mutex> g(m_);
        return std::any_of(seen_.begin(), seen_.end(), [&](const fw1394::SimVxc410::Readout& r) {
            return r.columns == c.columns && r.rows == c.rows && r.rowStep == c.rowStep && r.binY == c.binY;
        });
    }

private:
    std::mutex m_;
    std::vector<fw1394::SimVxc410::Readout> seen_;
};
SentReadouts* g_sent = nullptr;

void RecordingCheckerSocket(const std::shared_ptr<fw1394::SimVxc410>& camera, bool plugIn) {
    if (plugIn) {
        fw1394::SimVxc410* cam = camera.get();
        camera->onFrameSent([cam](uint32_t) {
            if (g_sent) g_sent->Add(cam->readout(0));
        });
    } else {
        camera->onFrameSent(nullptr);
    }
    CheckerSocket(camera, plugIn);
}

class RoadLiveModes : public ::testing::TestWithParam<LiveCase> {
protected:
    void SetUp() override { g_sent = &sent_; }
    void TearDown() override { g_sent = nullptr; }
    SentReadouts sent_;
};

// The source's window shows live frames in every live format the
// application sets (ICAP_LIVE_FORMAT_ID): the camera reads the format's
// window, rows and binning, the host develops the frames into a picture of
// the scene, and the capture that follows (the full frame) still has its
// size and the scene.
TEST_P(RoadLiveModes, TheWindowShowsLiveFramesOfTheFormatAndTheCaptureFollows) {
    const LiveCase& c = GetParam();
    twainapp::Simulation simulation(&RecordingCheckerSocket);
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    const FormatRun run = AcquireWithFormat(simulation, ICAP_LIVE_FORMAT_ID, c.mode, true);
    EXPECT_EQ(run.set, TWRC_SUCCESS) << ::testing::PrintToString(run.lines);
    EXPECT_TRUE(run.outcome.windowShown) << ::testing::PrintToString(run.lines);
    EXPECT_TRUE(sent_.Any(c)) << "no frame of the format's read-out";
    ExpectTheScene(run, kSensorWidth, kSensorHeight);
}

// The live formats of the VXC410: its modes but the raw full frame (0), the
// half frame (2) and the scans (7 to 11), which the source offers for
// capture only.
INSTANTIATE_TEST_SUITE_P(LiveFormats, RoadLiveModes,
                         ::testing::Values(LiveCase{"FullFrame", 1, 1360, 1024, 1, 1},
                                           LiveCase{"HighFrameRate", 3, 1360, 256, 4, 1},
                                           LiveCase{"HighFrameRateHalf", 4, 1360, 256, 4, 1},
                                           LiveCase{"Binned3x", 5, 1360, 341, 1, 3},
                                           LiveCase{"Binned5x", 6, 1360, 204, 1, 5}),
                         [](const ::testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

} // namespace
