// The road's first goal: the TWAIN test application acquires from the
// simulated VXC410 through TWAINDSM.so, VemorVXC410.ds and UcxVCam.so,
// without user interface. Also: the data source without a camera API
// library, open-acquire-close cycles that leave nothing behind, and the
// camera unplugged and plugged in again while the source is open.
#include "RoadSupport.h"
#include "simcamera/QuickPauses.h"
#include "twain/SetOneValue.h"

#include "twainapp/Acquisition.h"
#include "twainapp/BitmapFile.h"
#include "twainapp/Simulation.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"
#include "base/Clock.h"
#include "base/GlobalMemory.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using roadtest::CurrentDevice;
using roadtest::Has;

int ThreadCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

struct Session {
    twainapp::Outcome outcome;
    std::vector<std::string> lines;
};

Session Acquire(twainapp::Options options) {
    Session run;
    options.productName = dstest::kProductName;
    options.timeoutMs = 20000;
    run.outcome = twainapp::Acquire(options, [&](const std::string& line) { run.lines.push_back(line); });
    return run;
}

// The bit count and size a bitmap file's header tells.
struct BitmapHeader {
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
};
BitmapHeader ReadHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint8_t b[54] = {};
    in.read(reinterpret_cast<char*>(b), sizeof b);
    BitmapHeader h;
    std::memcpy(&h.width, b + 18, 4);
    std::memcpy(&h.height, b + 22, 4);
    std::memcpy(&h.bits, b + 28, 2);
    return h;
}

class Road : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simulation_.ok()) << simulation_.error(); }
    std::string Out(const std::string& name) const { return (fs::path(simulation_.folder()) / name).string(); }

    // The long pauses cost a millisecond (simcamera/QuickPauses.h). Before
    // the simulation: in force from its camera's arrival on.
    simcamera::QuickPauses pauses_;
    // The camera sends S400's packets, as in its own time: a frame still
    // spans hundreds of them, an eighth of the simulation's default count.
    twainapp::Simulation simulation_{[](const std::shared_ptr<fw1394::SimVxc410>& cam, bool plugIn) {
        if (plugIn) {
            cam->setStream(1, 2, 4096);
            fw1394::SimBus::Instance().attach(cam);
        } else {
            fw1394::SimBus::Instance().detach(cam);
        }
    }};
};

TEST_F(Road, ImagesByNativeAndMemoryTransfer) {
    const struct {
        const char* what;
        twainapp::Mechanism mechanism;
        int pixelType;
        int depth;
        uint16_t fileBits;   // 0: not written as a bitmap file
    } cases[] = {
        {"native, 8-bit grey", twainapp::Mechanism::Native, TWPT_GRAY, 8, 8},
        {"native, 24-bit colour", twainapp::Mechanism::Native, TWPT_RGB, 8, 24},
        {"memory, 8-bit grey", twainapp::Mechanism::Memory, TWPT_GRAY, 8, 8},
        {"memory, 24-bit colour", twainapp::Mechanism::Memory, TWPT_RGB, 8, 24},
        {"memory, 16 bits per sample", twainapp::Mechanism::Memory, TWPT_RGB, 16, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        twainapp::Options options;
        options.mechanism = c.mechanism;
        options.pixelType = c.pixelType;
        options.bitDepth = c.depth;
        options.outputFile = Out("image.bmp");
        const Session run = Acquire(options);
        ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
        EXPECT_GE(run.outcome.enableToReadyMs, 0);
        ASSERT_EQ(run.outcome.transferMs.size(), 1u);
        if (c.mechanism == twainapp::Mechanism::Memory) {
            EXPECT_GT(run.outcome.strips, 0);
        }
        if (!c.fileBits) continue;
        ASSERT_EQ(run.outcome.files.size(), 1u);
        const BitmapHeader header = ReadHeader(run.outcome.files[0]);
        EXPECT_EQ(header.bits, c.fileBits);
        EXPECT_GT(header.width, 0);
        EXPECT_NE(header.height, 0);
    }
}

// The camera in its own time (as twainapp --simulate runs it): exposure,
// read-out and one packet per bus cycle. The image is the default mode's,
// 1360 x 1024, whichever transfer brings it.
TEST_F(Road, ImagesFromACameraInItsOwnTime) {
    simulation_.SetPaced(true);
    for (twainapp::Mechanism mechanism : {twainapp::Mechanism::Native, twainapp::Mechanism::Memory}) {
        twainapp::Options options;
        options.mechanism = mechanism;
        options.pixelType = TWPT_RGB;
        options.bitDepth = 8;
        options.outputFile = Out("paced.bmp");
        const Session run = Acquire(options);
        ASSERT_EQ(run.outcome.images, 1) << ::testing::PrintToString(run.lines);
        ASSERT_EQ(run.outcome.files.size(), 1u);
        const BitmapHeader header = ReadHeader(run.outcome.files[0]);
        EXPECT_EQ(header.bits, 24);
        EXPECT_EQ(header.width, 1360);
        EXPECT_EQ(std::abs(header.height), 1024);
    }
}

TEST_F(Road, WithoutTheCameraApiLibraryTheSourceOpensAndAsksToBeClosed) {
    // The data source alone in a folder: no camera API beside it.
    const fs::path folder = fs::path(simulation_.folder()) / "alone";
    fs::create_directories(folder);
    fs::copy_file(dstest::DataSourcePath(), folder / dstest::kFileName);
    twainapp::Options options;
    options.sourceFolder = folder.string();
    options.outputFile = Out("none.bmp");
    const Session run = Acquire(options);
    EXPECT_EQ(run.outcome.images, 0);
    EXPECT_TRUE(Has(run.lines, "Opened \"Vemor VXC410\"")) << ::testing::PrintToString(run.lines);
    EXPECT_TRUE(Has(run.lines, "Enabled the source without its user interface"));
    EXPECT_TRUE(Has(run.lines, "The source sent MSG_CLOSEDSREQ"));
    EXPECT_TRUE(Has(run.lines, "Closed the source ("));
}

TEST_F(Road, OpenAcquireCloseCyclesLeaveNoThreadAndNoBlock) {
    int threadsAfterFirst = -1;
    std::size_t blocksAfterFirst = 0;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        twainapp::Options options;
        options.outputFile = Out("cycle.bmp");
        const Session run = Acquire(options);
        EXPECT_TRUE(Has(run.lines, "Opened \"Vemor VXC410\"")) << ::testing::PrintToString(run.lines);
        EXPECT_TRUE(Has(run.lines, "Closed the source ("));
        EXPECT_FALSE(dstest::DataSourceLoaded());
        if (cycle == 0) {
            threadsAfterFirst = ThreadCount();
            blocksAfterFirst = pfbase::GlobalLiveBlocks();
        } else {
            EXPECT_EQ(ThreadCount(), threadsAfterFirst);
            EXPECT_EQ(pfbase::GlobalLiveBlocks(), blocksAfterFirst);
        }
    }
}

bool WaitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(Road, UnpluggedAndPluggedInAgainTheCameraComesBack) {
    // The watch thread's long pauses (start-up delay, after a removal) cost
    // a millisecond each, as every long pause of the fixture's.
    dstest::Manager manager;
    dstest::App app(manager, "Road");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    const std::string device = CurrentDevice(app);
    ASSERT_NE(device.find('\t'), std::string::npos) << device;

    simulation_.Unplug();
    EXPECT_TRUE(WaitFor([&] { return CurrentDevice(app).empty(); }));
    simulation_.Plug();
    EXPECT_TRUE(WaitFor([&] { return CurrentDevice(app) == device; }));

    EXPECT_EQ(app.closeSource(), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
}

// The platform's pauses, each cut to a millisecond and recorded, so a test
// knows the watch thread's steps: the start-up delay of an arrival (3000
// ms), then the next round's (500 ms) once the arrival is handled.
class RecordedPauses {
public:
    RecordedPauses()
        : hook_([this](uint32_t ms) {
              {
                  std::lock_guard<std::mutex> lock(m_);
                  seen_.push_back(ms);
              }
              std::this_thread::sleep_for(std::chrono::milliseconds(ms < 100 ? ms : 1));
          }) {}
    // A pause of `later` ms came after one of `first` ms since `from`.
    bool SawAfter(std::size_t from, uint32_t first, uint32_t later) {
        std::lock_guard<std::mutex> lock(m_);
        auto it = std::find(seen_.begin() + std::ptrdiff_t(std::min(from, seen_.size())), seen_.end(), first);
        return it != seen_.end() && std::find(it, seen_.end(), later) != seen_.end();
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(m_);
        return seen_.size();
    }

private:
    std::mutex m_;
    std::vector<uint32_t> seen_;
    pfbase::ScopedDelayHook hook_;
};

// A second camera plugged in while the open one runs live: the open one's
// run goes on, frame after frame, and the source still says it is live.
TEST(RoadSecondCamera, PluggedInDuringLiveLeavesTheOpenCameraLive) {
    RecordedPauses pauses;
    twainapp::Simulation simulation{[](const std::shared_ptr<fw1394::SimVxc410>& cam, bool plugIn) {
        if (plugIn) {
            cam->setStream(1, 2, 4096);
            fw1394::SimBus::Instance().attach(cam);
        } else {
            fw1394::SimBus::Instance().detach(cam);
        }
    }};
    ASSERT_TRUE(simulation.ok()) << simulation.error();
    dstest::Manager manager;
    dstest::App app(manager, "Road");
    ASSERT_EQ(app.openManager(), TWRC_SUCCESS);
    ASSERT_EQ(app.openSource(), TWRC_SUCCESS);
    const std::string device = CurrentDevice(app);
    ASSERT_NE(device.find('\t'), std::string::npos) << device;
    auto call = [&](TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return app.toSource(dg, dat, msg, data);
    };
    ASSERT_EQ(twainsupport::SetOneValue(call, CAP_LIVE_THREAD_ACTIVE, TWTY_BOOL, 1), TWRC_SUCCESS);
    // Live frames, each a new one (a poll waits about a second for it).
    auto liveFrames = [&](int wanted) {
        int frames = 0;
        for (int poll = 0; poll < 30 && frames < wanted; ++poll) {
            TW_HANDLE handle = nullptr;
            if (app.toSource(DG_IMAGE, DAT_LIVEIMAGENATIVEXFER, MSG_GET, &handle) != TWRC_SUCCESS) return -1;
            frames += handle ? 1 : 0;
            twainmem::Free(handle);
        }
        return frames;
    };
    ASSERT_EQ(liveFrames(3), 3) << "no live run before the second camera";

    const std::size_t before = pauses.Count();
    auto second = std::make_shared<fw1394::SimVxc410>();
    fw1394::SimBus::Instance().attach(second);
    ASSERT_TRUE(WaitFor([&] { return pauses.SawAfter(before, 3000, 500); })) << "the arrival was never handled";

    EXPECT_EQ(liveFrames(3), 3) << "the open camera's live run ended with the other camera's arrival";
    double live = -1;
    TW_CAPABILITY cap{CAP_LIVE_THREAD_ACTIVE, 0, nullptr};
    ASSERT_EQ(app.toSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &cap), TWRC_SUCCESS);
    if (const auto* one = static_cast<const uint8_t*>(twainmem::Lock(cap.hContainer))) {
        uint16_t v = 0;
        std::memcpy(&v, one + offsetof(TW_ONEVALUE, Item), 2);
        live = v;
    }
    twainmem::Free(cap.hContainer);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(CurrentDevice(app), device);

    ASSERT_EQ(twainsupport::SetOneValue(call, CAP_LIVE_THREAD_ACTIVE, TWTY_BOOL, 0), TWRC_SUCCESS);
    EXPECT_EQ(app.closeSource(), TWRC_SUCCESS);
    EXPECT_EQ(app.closeManager(), TWRC_SUCCESS);
    fw1394::SimBus::Instance().detach(second);
}

// Rows of 16-bit samples (low byte first) are written from their high
// bytes; rows too short for the image write nothing.
TEST(RoadBitmap, SixteenBitSamplesAreWrittenFromTheirHighBytes) {
    const fs::path folder = fs::temp_directory_path() / ("road_bitmap_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const struct {
        const char* what;
        int bits;
        std::vector<uint8_t> row;   // one row of one pixel, bytes as delivered
        uint16_t fileBits;
        std::vector<uint8_t> pixel;   // the pixel's bytes in the file
    } cases[] = {
        {"16-bit grey", 16, {0x34, 0xAB}, 8, {0xAB}},
        {"48-bit colour", 48, {0x01, 0x10, 0x02, 0x20, 0x03, 0x30}, 24, {0x10, 0x20, 0x30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder / "pixel.bmp").string();
        ASSERT_EQ(twainapp::WriteTopDownRows(path, 1, 1, c.bits, c.row, c.row.size()), "");
        const BitmapHeader header = ReadHeader(path);
        EXPECT_EQ(header.bits, c.fileBits);
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t offset = 0;
        ASSERT_GE(bytes.size(), 14u);
        std::memcpy(&offset, bytes.data() + 10, 4);
        ASSERT_GE(bytes.size(), offset + c.pixel.size());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + c.pixel.size()), c.pixel);
        // A row one byte short of the pixel is refused.
        const std::vector<uint8_t> shortRow(c.row.begin(), c.row.end() - 1);
        EXPECT_NE(twainapp::WriteTopDownRows(path, 1, 1, c.bits, shortRow, shortRow.size()), "");
    }
    fs::remove_all(folder);
}

} // namespace

namespace {

// The road over a camera the test can break frames of.
class BrokenRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulation_.ok()) << simulation_.error();
        ASSERT_NE(camera_, nullptr);
    }
    std::string Out(const std::string& name) const { return (fs::path(simulation_.folder()) / name).string(); }

    simcamera::QuickPauses pauses_;
    std::shared_ptr<fw1394::SimVxc410> camera_;
    twainapp::Simulation simulation_{[this](const std::shared_ptr<fw1394::SimVxc410>& cam, bool plugIn) {
        if (plugIn) {
            camera_ = cam;
            cam->setStream(1, 2, 4096);
            fw1394::SimBus::Instance().attach(cam);
        } else {
            fw1394::SimBus::Instance().detach(cam);
        }
    }};
};

// A capture whose only frame lost a packet on the wire ends with its failure
// as soon as the camera API tells of the failed grab, not once the source's
// own wait for the image (a minute) is over: on a test clock that stands
// still that wait never ends by itself. The next capture gives the picture.
TEST_F(BrokenRoad, ACaptureWhoseFrameBrokeEndsWithoutWaitingForAnImage) {
    camera_->dropPackets(0, 40, 1);
    twainapp::Options options;
    options.outputFile = Out("broken.bmp");
    Session broken;
    {
        pfbase::ManualClock clock(pfbase::GetTickCount64());
        pfbase::ScopedClockWaits follow(clock);
        auto run = std::async(std::launch::async, [&options] { return Acquire(options); });
        // Only so that a capture that waits on cannot hang the test.
        const bool ended = run.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!ended) clock.advanceMillis(10 * 60 * 1000);
        broken = run.get();
        EXPECT_TRUE(ended) << "the capture waited for its image after the grab had failed";
    }
    EXPECT_EQ(broken.outcome.images, 0) << ::testing::PrintToString(broken.lines);
    EXPECT_TRUE(Has(broken.lines, "The source sent MSG_CLOSEDSREQ")) << ::testing::PrintToString(broken.lines);
    camera_->dropPackets(0, 0, 0);
    options.outputFile = Out("whole.bmp");
    const Session whole = Acquire(options);
    EXPECT_EQ(whole.outcome.images, 1) << ::testing::PrintToString(whole.lines);
}

} // namespace
