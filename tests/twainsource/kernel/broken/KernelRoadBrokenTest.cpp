// Frames the wire breaks under a TWAIN acquisition over the kernel
// backend: a camera unplugged inside its frame, a lost or short packet, an
// event cut short. Out of the threaded set: most of their time is the
// source's own wait for an image that may not come, which the road's
// threads spend idle; the threaded road over the kernel backend is run by
// the programs beside this one.
#include "KernelRoadFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using kernelroad::KernelRoad;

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
