// An application that ends while BusLink still has a camera: the library's
// own clean-up runs among the process's exit handlers, after other libraries
// may have torn down their state.
#include "fw1394/BusFixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace bustest;

void BUSL_CALL IgnoreFrame(int32_t, uintptr_t, FrameBufferEntry*) {}

// Runs in a process of its own: connects, and leaves with the camera still
// connected and BusL_Exit never called.
[[noreturn]] void ConnectAndLeave(const std::string& registry, bool acquiring) {
    static pfreg::ScopedRootFolder root(registry);
    static pfbase::ScopedDelayHook noPauses([](uint32_t) {});
    // The bus first, so the camera goes before it.
    fw1394::SimBus& bus = fw1394::SimBus::Instance();
    static auto cam = std::make_shared<fw1394::SimCamera>(fw1394::SimCamera::kVxc410Id);
    cam->setStream(3, 2, 512);
    cam->setFrameTypes({fw1394::SimFrameType{1, 1, 8, false}});
    bus.attach(cam);
    const uint32_t lo = Lo(cam->uniqueId()), hi = Hi(cam->uniqueId());
    if (BusL_Init(nullptr, 0) != BUSL_OK || BusL_ConnectCamera(lo, hi, nullptr, 0) != BUSL_OK) std::_Exit(3);
    if (acquiring) {
        FRAME_SEQUENCE* seq = BusL_Alloc_FRAME_SEQUENCE(1);
        seq->count = 1;
        seq->entries[0] = FrameSequenceEntry{1, 0, 0};
        if (BusL_OpenFrameTransfer(lo, hi, seq) != BUSL_OK) std::_Exit(4);
        // Handed over for good: an application that never stops its
        // acquisition does not free the buffers it gave for it either.
        static FrameBuffers* const buffers =
            new FrameBuffers(2, uint32_t(seq->entries[0].bytes), -1, IgnoreFrame, 0);
        BusL_Free(seq);
        if (BusL_StartAcquisition(lo, hi, buffers->acq) != BUSL_OK) std::_Exit(5);
        // Frames are under way; then the camera falls silent, as one that is
        // switched off, while the run stays open here. (A simulated stream
        // still running would race the simulator's own clean-up at exit.)
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (cam->framesSent() < 2) {
            if (std::chrono::steady_clock::now() > until) std::_Exit(6);
            std::this_thread::yield();
        }
        cam->stopStream();
    }
    std::exit(0);
}

class ExitWithCamera : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        folder_ = std::filesystem::temp_directory_path() / ("buslink_exit_" + std::to_string(::getpid()));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

// The power state is put back on the way out without touching anything
// already destroyed (under the sanitizers a use of freed memory ends the
// process with a failure code).
TEST_P(ExitWithCamera, ProcessEndsCleanly) {
    EXPECT_EXIT(ConnectAndLeave(folder_.string(), GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Connected, ExitWithCamera, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Acquiring, ExitWithCamera, ::testing::Values(true));

} // namespace
