// Aborting a run while the client's completion procedure is handling one of
// its images: the client lets go of what the procedure uses once the abort
// has returned, so the abort returns only after the procedure has.
#include "simcamera/UcxModuleFixture.h"
#include "wait/RealTime.h"

#include <ucxcam/UcxRecords.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct HeldProcedure {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    bool release = false;
    std::atomic<bool> returned{false};
    std::atomic<int> images{0};

    static int32_t UCX_CALL Done(int32_t status, UcxImage* image, uintptr_t user) {
        auto* self = reinterpret_cast<HeldProcedure*>(user);
        if (status != UCX_COMPLETION_IMAGE || !image) return 0;
        if (self->images++ != 0) return 0;
        std::unique_lock<std::mutex> g(self->m);
        self->inside = true;
        self->cv.notify_all();
        self->cv.wait_for(g, testwait::kHangGuard, [self] { return self->release; });
        self->returned = true;
        return 0;
    }
};

class UcxAbort : public simcamera::UcxModuleFixture {
protected:
    // Outlives the camera, which the fixture closes.
    HeldProcedure held;
};

TEST_F(UcxAbort, ReturnsOnlyAfterTheCompletionProcedureUnderWayHasReturned) {
    ASSERT_NO_FATAL_FAILURE(openWithDefaults());
    UcxAcquisParams run = pars_;
    run.complProc = &HeldProcedure::Done;
    run.completionUser = reinterpret_cast<uintptr_t>(&held);
    run.runas = 1;
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &run, nullptr), UCX_OK);
    {
        std::unique_lock<std::mutex> g(held.m);
        ASSERT_TRUE(held.cv.wait_for(g, testwait::kHangGuard, [this] { return held.inside; }))
            << "no image reached the completion procedure";
    }
    std::atomic<bool> aborted{false};
    std::atomic<bool> procedureDoneAtAbort{false};
    std::atomic<int32_t> result{-1};
    std::thread client([&] {
        result = ucx_.AbortAcquisition(lo_, hi_);
        procedureDoneAtAbort = held.returned.load();
        aborted = true;
    });
    // An abort that does not wait for the procedure returns at once; one
    // that waits is still waiting when the procedure is let go. A slow
    // machine can only hide the fault, never invent it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!aborted && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard<std::mutex> g(held.m);
        held.release = true;
    }
    held.cv.notify_all();
    client.join();
    EXPECT_EQ(result.load(), UCX_OK);
    EXPECT_TRUE(procedureDoneAtAbort.load())
        << "the abort returned while the completion procedure was still handling an image";
}

} // namespace
