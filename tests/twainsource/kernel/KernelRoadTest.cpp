// The road over the kernel backend: the TWAIN test application acquires
// from the simulated VXC410 through TWAINDSM.so, VemorVXC410.ds and
// UcxVCam.so, by native and by memory transfer, with the kernel backend on
// a model of the kernel's character devices behind the driver interface.
#include "fw1394/KernelModel.h"
#include "simcamera/KernelModelFixture.h"
#include "twainapp/Acquisition.h"
#include "twainapp/Simulation.h"
#include "twain/Constants.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"

#include <linux/firewire-cdev.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class KernelRoad : public ::testing::Test {
protected:
    KernelRoad() {
        // The bus first: the simulation plugs its camera in as it is made.
        model_ = std::make_shared<kerneltest::KernelModel>();
        fw1394::SimBus::Instance().routeNodes(model_);
        fw1394::InstallBackend(fw1394::MakeKernelBackend(model_));
        simulation_ = std::make_unique<twainapp::Simulation>(
            [this](const std::shared_ptr<fw1394::SimVxc410>& cam, bool plugIn) {
                camera_ = cam;
                if (plugIn) model_->attach(cam);
                else model_->detach(cam);
            });
    }
    ~KernelRoad() override {
        simulation_.reset();
        fw1394::SimBus::Instance().routeNodes(nullptr);
        fw1394::InstallBackend(fw1394::SimBus::Instance().shared_from_this());
    }
    void SetUp() override {
        ASSERT_TRUE(simulation_->ok()) << simulation_->error();
        // On the kernel's stack the camera takes a maker's image only.
        const fs::path images = fs::path(simulation_->folder()) / "user" / "VemorVXC410" / "camera-images";
        fs::create_directories(images);
        const std::vector<uint8_t> fpga = simcamera::MakerFpgaImage();
        std::ofstream(images / "fpga-105.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(fpga.data()), std::streamsize(fpga.size()));
    }

    // One acquisition of an RGB image by native transfer.
    twainapp::Outcome acquire(std::vector<std::string>* lines) {
        twainapp::Options options;
        options.productName = "Vemor VXC410";
        options.pixelType = TWPT_RGB;
        options.bitDepth = 8;
        options.timeoutMs = 20000;
        options.outputFile = (fs::path(simulation_->folder()) / "image.bmp").string();
        return twainapp::Acquire(options, [lines](const std::string& line) { lines->push_back(line); });
    }
    // The bytes of the image the last acquisition wrote.
    std::vector<uint8_t> written() const {
        std::ifstream in(fs::path(simulation_->folder()) / "image.bmp", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The picture of an acquisition nothing went wrong in: the scene stands
    // still, so every whole frame gives these bytes.
    void takeClean() {
        std::vector<std::string> lines;
        ASSERT_EQ(acquire(&lines).images, 1) << ::testing::PrintToString(lines);
        clean_ = written();
        ASSERT_GT(clean_.size(), 54u);
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<kerneltest::KernelModel> model_;
    std::shared_ptr<fw1394::SimVxc410> camera_;   // the simulation's camera, as it was plugged in
    std::unique_ptr<twainapp::Simulation> simulation_;
    std::vector<uint8_t> clean_;
};

TEST_F(KernelRoad, ImagesByNativeAndMemoryTransfer) {
    for (const twainapp::Mechanism mechanism : {twainapp::Mechanism::Native, twainapp::Mechanism::Memory}) {
        SCOPED_TRACE(int(mechanism));
        twainapp::Options options;
        options.productName = "Vemor VXC410";
        options.mechanism = mechanism;
        options.pixelType = TWPT_RGB;
        options.bitDepth = 8;
        options.timeoutMs = 20000;
        options.outputFile = (fs::path(simulation_->folder()) / "image.bmp").string();
        std::vector<std::string> lines;
        const twainapp::Outcome outcome =
            twainapp::Acquire(options, [&](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(outcome.images, 1) << ::testing::PrintToString(lines);
        if (mechanism == twainapp::Mechanism::Memory) {
            EXPECT_GT(outcome.strips, 0);
        }
        ASSERT_EQ(outcome.files.size(), 1u);
        EXPECT_GT(fs::file_size(outcome.files[0]), 54u);
    }
    // The camera's answers came as request events, every one answered.
    EXPECT_GT(model_->requestsToHost(), 0u);
    EXPECT_EQ(model_->unanswered(), 0u);
    EXPECT_GT(model_->packetsCarried(), 0u);
}

// The kernel's ways of failing under an acquisition through the source:
// what the backend and the layers above it ride out (a reset in the frame
// among it) still gives the image; what they cannot ends the acquisition
// without one, the source asking to be closed, well within the
// application's wait; and the next acquisition, the fault gone, gives the
// image again.
TEST_F(KernelRoad, KernelFaultsUnderAnAcquisition) {
    using Model = kerneltest::KernelModel;
    struct Case {
        const char* what;
        std::function<void(Model&, fw1394::SimVxc410&)> fault;
        bool image;
        std::function<bool(Model&)> happened = nullptr;   // the fault took place
    };
    uint32_t generation = 0;
    ASSERT_NO_FATAL_FAILURE(takeClean());
    const Case cases[] = {
        {"interrupted and repeated calls",
         [](Model& m, fw1394::SimVxc410&) {
             m.failIoctl(FW_CDEV_IOC_SEND_REQUEST, 5, EINTR);
             m.failIoctl(FW_CDEV_IOC_QUEUE_ISO, 3, EAGAIN);
             m.failReads(5, EAGAIN);
             m.failPolls(3);
         },
         true},
        {"a stale generation", [](Model& m, fw1394::SimVxc410&) { m.busReset(false); }, true},
        {"a bus reset in the frame",
         [&](Model& m, fw1394::SimVxc410&) {
             generation = m.generation();
             m.resetInFrame(m.framesStarted(), 40);
         },
         true, [&](Model& m) { return m.generation() > generation; }},
        {"a failing map", [](Model& m, fw1394::SimVxc410&) { m.failMmap(true); }, false},
        {"a node that never answers", [](Model&, fw1394::SimVxc410& cam) { cam.setSilent(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(camera_);
        const std::shared_ptr<fw1394::SimVxc410> cam = camera_;
        c.fault(*model_, *cam);
        std::vector<std::string> lines;
        const auto start = std::chrono::steady_clock::now();
        const twainapp::Outcome outcome = acquire(&lines);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(outcome.images, c.image ? 1 : 0) << ::testing::PrintToString(lines);
        if (outcome.images == 1) {
            EXPECT_TRUE(written() == clean_);
        }
        if (!c.image) {
            EXPECT_TRUE(Has(lines, "MSG_CLOSEDSREQ")) << ::testing::PrintToString(lines);
        }
        EXPECT_LT(took, std::chrono::seconds(60));
        if (c.happened) {
            EXPECT_TRUE(c.happened(*model_));
        }
        // The fault gone, the road works again.
        model_->failMmap(false);
        cam->setSilent(false);
        lines.clear();
        EXPECT_EQ(acquire(&lines).images, 1) << ::testing::PrintToString(lines);
        EXPECT_TRUE(written() == clean_);
    }
    EXPECT_EQ(model_->unanswered(), 0u);
}

using Model = kerneltest::KernelModel;
using Wire = Model::Wire;
constexpr auto kBound = std::chrono::seconds(30);

// The camera unplugged while it stands in the acquisition's frame: the
// source asks to be closed with no image, and once the camera is back the
// next acquisition gives the picture.
TEST_F(KernelRoad, RemovalInTheFrameEndsTheAcquisitionWithoutAnImage) {
    ASSERT_NO_FATAL_FAILURE(takeClean());
    model_->atPacket(model_->framesStarted(), 40, Wire::kHold);
    bool held = false;
    std::thread unplug([&] {
        held = model_->held(int(std::chrono::milliseconds(kBound).count()));
        simulation_->Unplug();
    });
    std::vector<std::string> lines;
    const auto start = std::chrono::steady_clock::now();
    const twainapp::Outcome outcome = acquire(&lines);
    const auto took = std::chrono::steady_clock::now() - start;
    unplug.join();
    EXPECT_TRUE(held);
    EXPECT_TRUE(model_->wireFaultsDone());
    EXPECT_EQ(outcome.images, 0) << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "MSG_CLOSEDSREQ")) << ::testing::PrintToString(lines);
    EXPECT_LT(took, kBound);
    simulation_->Plug();
    lines.clear();
    EXPECT_EQ(acquire(&lines).images, 1) << ::testing::PrintToString(lines);
    EXPECT_TRUE(written() == clean_);
}

// A frame the wire broke in the middle, or whose status event was cut,
// never reaches the application as a picture: the image that comes is the
// whole one, or none comes and the source asks to be closed; the next
// acquisition gives the picture. Which of the two depends on whether the
// camera's next whole frame reaches the source before its own wait for the
// image (60 s) ends, which is the machine's speed: the bound covers that
// wait, the open and the close.
struct BrokenFrame {
    const char* what;
    Wire fault;
    uint32_t packet;   // or the frame's status
    uint32_t bytes;
};
void PrintTo(const BrokenFrame& c, std::ostream* os) { *os << c.what; }

class KernelRoadBrokenFrame : public KernelRoad, public ::testing::WithParamInterface<BrokenFrame> {};

TEST_P(KernelRoadBrokenFrame, NoBrokenPictureReachesTheApplication) {
    ASSERT_NO_FATAL_FAILURE(takeClean());
    const uint64_t frame = model_->framesStarted();
    model_->atPacket(frame, GetParam().packet, GetParam().fault, GetParam().bytes);
    std::vector<std::string> lines;
    const auto start = std::chrono::steady_clock::now();
    const twainapp::Outcome outcome = acquire(&lines);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(model_->wireFaultsDone());
    if (outcome.images == 1) {
        EXPECT_TRUE(written() == clean_);
    } else {
        EXPECT_EQ(outcome.images, 0);
        EXPECT_TRUE(Has(lines, "MSG_CLOSEDSREQ")) << ::testing::PrintToString(lines);
    }
    // Which of the two it was, for whoever reads the results.
    RecordProperty("images", outcome.images);
    EXPECT_LT(took, std::chrono::seconds(90));
    lines.clear();
    EXPECT_EQ(acquire(&lines).images, 1) << ::testing::PrintToString(lines);
    EXPECT_TRUE(written() == clean_);
}

INSTANTIATE_TEST_SUITE_P(Wire, KernelRoadBrokenFrame,
                         ::testing::Values(BrokenFrame{"lost", Wire::kLose, 40, 0},
                                           BrokenFrame{"short", Wire::kShort, 40, 100},
                                           BrokenFrame{"cut", Wire::kCutEvent, 40, 16},
                                           BrokenFrame{"status", Wire::kCutEvent, Model::kFrameStatus, 16}),
                         [](const ::testing::TestParamInfo<BrokenFrame>& info) { return std::string(info.param.what); });

} // namespace
