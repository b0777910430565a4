#include "AcquisitionFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <algorithm>

#include <fw1394/SimBus.h>

using namespace acqtest;
using namespace devcore;
using enginetest::Planes;

namespace {

class RunKinds : public AcquisitionFixture {};

TEST_F(RunKinds, AveragedSequenceDeliversOneImageAtTheFrameLimit) {
    pace();
    DvcAcquisParams acq = Acquisition(3, 1000);
    DvcProcessParams process = Process({1, 7});
    Planes out(kW, kH, 14, 0x1111);
    DvcImage* images[] = {&out.image};
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, images, 1, &Recorder::Callback, rec_.user()), 0);
    // Preset 0: ten buffers, ten passes.
    EXPECT_EQ(camera_->frameTransfer().bufferCount(), 10);
    EXPECT_EQ(camera_->frameTransfer().transportRecord()->frames, 10);
    ASSERT_TRUE(rec_.waitFor(64));
    ASSERT_TRUE(rec_.waitFor(13, 10));
    EXPECT_TRUE(sim_->waitStreamEnd(5000));
    EXPECT_EQ(rec_.count(14), 1);
    EXPECT_EQ(rec_.count(64), 1);
    EXPECT_EQ(camera_->frameWorker().setsProcessed() - base_, 10u);
    // Ten equal frames average to the frame itself.
    Planes expected(kW, kH, 14);
    ASSERT_EQ(Offline(process, 1000, expected.image), 0);
    EXPECT_EQ(out.p[1], expected.p[1]);
}

TEST_F(RunKinds, LiveRunOfAHundredFramesWithOnlineChanges) {
    pace();
    DvcAcquisParams acq = Acquisition(1, 1000);
    DvcProcessParams process = Process({1, 7});
    Planes a(kW, kH, 14), b(kW, kH, 14), c(kW, kH, 14);
    DvcImage* images[] = {&a.image, &b.image, &c.image};
    std::atomic<int> delivered{0};
    rec_.setHook([&](int32_t code) { delivered += code == 64; });
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, images, 3, &Recorder::Callback, rec_.user()), 0);
    EXPECT_TRUE(camera_->onlineRunning());
    EXPECT_EQ(camera_->frameTransfer().transportRecord()->frames, -1);
    // A cyclic list takes nothing more.
    Planes extra(kW, kH, 14);
    DvcImage* more[] = {&extra.image};
    EXPECT_EQ(camera_->ContinueOnline(more, 1), 0);
    ASSERT_TRUE(rec_.waitFor(64, 20));

    // Only the exposure: the configurations are rewritten at once.
    DvcAcquisParams brighter = acq;
    brighter.exposureTicks = 1500;
    EXPECT_EQ(camera_->SetOnlineParameter(brighter, process), 0);
    EXPECT_EQ(sim_->value(0, 48), 1500);
    ASSERT_TRUE(rec_.waitFor(64, 40));

    // Another step list of the same mode: taken before the next frame.
    DvcProcessParams other = Process({1, 30});
    EXPECT_EQ(camera_->SetOnlineParameter(brighter, other), 0);
    // A new mode code is refused.
    DvcAcquisParams otherMode = brighter;
    otherMode.modeCode = 257;
    EXPECT_EQ(camera_->SetOnlineParameter(otherMode, other), 2);
    ASSERT_TRUE(rec_.waitFor(64, 100, 30000));
    EXPECT_EQ(camera_->AbortAcquisition(), 0);
    EXPECT_FALSE(camera_->onlineRunning());
    EXPECT_EQ(extra.p[0], std::vector<uint16_t>(extra.p[0].size(), 0));
    // The last images carry the new exposure and the new list's result.
    Planes expected(kW, kH, 14);
    ASSERT_EQ(Offline(other, 1500, expected.image), 0);
    for (Planes* p : {&a, &b, &c}) {
        EXPECT_EQ(p->image.exposureTicks, 1500);
        EXPECT_EQ(p->p[0], expected.p[0]);
    }
    // An online change without a running acquisition that needs new
    // processing answers 16.
    EXPECT_EQ(camera_->SetOnlineParameter(brighter, Process({1, 7})), 16);
}

TEST_F(RunKinds, OnlineRunWithoutCyclicListTakesContinuedImages) {
    pace();
    DvcAcquisParams acq = Acquisition(2, 1000);
    DvcProcessParams process = Process({1, 7});
    Planes a(kW, kH, 14), b(kW, kH, 14), c(kW, kH, 14);
    DvcImage* first[] = {&a.image};
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, first, 1, &Recorder::Callback, rec_.user()), 0);
    ASSERT_TRUE(rec_.waitFor(10));   // the list ran empty
    DvcImage* more[] = {&b.image, &c.image};
    EXPECT_EQ(camera_->ContinueOnline(more, 2), 0);
    ASSERT_TRUE(rec_.waitFor(64, 3));
    camera_->AbortAcquisition();
    EXPECT_EQ(rec_.count(64), 3);
    EXPECT_EQ(rec_.count(14), 3);
    Planes expected(kW, kH, 14);
    ASSERT_EQ(Offline(process, 1000, expected.image), 0);
    EXPECT_EQ(c.p[2], expected.p[2]);
    EXPECT_EQ(camera_->ContinueOnline(more, 2), 16);
}

TEST_F(RunKinds, RetriggerQueuedWhileTheImageIsPendingStartsAfterIt) {
    DvcAcquisParams acq = Acquisition(0, 1000);
    DvcProcessParams process = Process({1, 7});
    Planes a(kW, kH, 14), b(kW, kH, 14);
    DvcImage* first[] = {&a.image};
    DvcImage* second[] = {&b.image};
    DvcAcquisParams next = Acquisition(0, 700);
    std::atomic<int> queued{-1}, third{-1};
    rec_.setHook([&](int32_t code) {
        // Image ready comes from the frame worker while the image is still
        // pending: the next start is queued, a third refused.
        if (code == 14 && queued == -1) {
            queued = camera_->StartImageAcquisition(next, process, second, 1, &Recorder::Callback, rec_.user());
            third = camera_->StartImageAcquisition(next, process, second, 1, &Recorder::Callback, rec_.user());
        }
    });
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, first, 1, &Recorder::Callback, rec_.user()), 0);
    ASSERT_TRUE(rec_.waitFor(64, 2));
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(third, 45);
    Planes expected(kW, kH, 14);
    ASSERT_EQ(Offline(process, 700, expected.image), 0);
    EXPECT_EQ(b.p[1], expected.p[1]);
    EXPECT_EQ(b.image.exposureTicks, 700);
    EXPECT_EQ(rec_.count(11), 0);
}

// Two threads on one camera object: one starts a single acquisition and
// aborts it, over and over, the other starts single acquisitions as fast as
// it can, each into images of its own. Every start is taken, queued behind
// the pending image or refused as a start under way (45); the object
// survives, and a start after them delivers.
TEST_F(RunKinds, TwoThreadsStartingSinglesOnOneObjectLeaveItWorking) {
    pace();
    const DvcProcessParams process = Process({1, 7});
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    std::atomic<int> odd{0};
    auto starts = [&](bool abort) {
        Planes p(kW, kH, 14);
        DvcImage* images[] = {&p.image};
        while (std::chrono::steady_clock::now() < until) {
            const int32_t r = camera_->StartImageAcquisition(Acquisition(0, 1000), process, images, 1,
                                                             &Recorder::Callback, rec_.user());
            if (r != 0 && r != 45) ++odd;
            std::this_thread::sleep_for(std::chrono::milliseconds(abort ? 6 : 3));
            if (abort) camera_->AbortAcquisition();
        }
        // Its images go with this thread: nothing may write into them after.
        camera_->AbortAcquisition();
    };
    std::thread aborting(starts, true);
    std::thread starting(starts, false);
    aborting.join();
    starting.join();
    EXPECT_EQ(odd.load(), 0);
    Planes last(kW, kH, 14);
    DvcImage* images[] = {&last.image};
    const int delivered = rec_.count(64);
    ASSERT_EQ(camera_->StartImageAcquisition(Acquisition(0, 1000), process, images, 1, &Recorder::Callback,
                                             rec_.user()),
              0);
    EXPECT_TRUE(rec_.waitFor(64, delivered + 1));
    EXPECT_EQ(camera_->AbortAcquisition(), 0);
}

TEST_F(RunKinds, RetriggerKeepsItsLinearityAndRefusesWhatItCannotQueue) {
    DvcAcquisParams acq = Acquisition(0, 1000);
    DvcProcessParams process = Process({1, 7});
    Planes a(kW, kH, 14), b(kW, kH, 14);
    DvcImage* first[] = {&a.image};
    DvcImage* second[] = {&b.image};
    DvcAcquisParams unreadable = Acquisition(0, 700);
    unreadable.features.lines = LineSettingList{2, 0, nullptr};
    DvcAcquisParams otherMode = Acquisition(0, 700);
    otherMode.modeCode = 2;
    const DvcAcquisParams next = Acquisition(0, 700);
    int32_t values[3] = {4, 5, 6};
    std::atomic<int> results[4] = {{-1}, {-1}, {-1}, {-1}};
    rec_.setHook([&](int32_t code) {
        if (code != 14 || results[0] != -1) return;
        results[0] = camera_->StartImageAcquisition(unreadable, process, second, 1, &Recorder::Callback, rec_.user());
        results[1] = camera_->StartImageAcquisition(otherMode, process, second, 1, &Recorder::Callback, rec_.user());
        // Values given while the image is pending wait for the queued start.
        results[2] = camera_->Dispatch(6, values);
        results[3] = camera_->StartImageAcquisition(next, process, second, 1, &Recorder::Callback, rec_.user());
    });
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, first, 1, &Recorder::Callback, rec_.user()), 0);
    ASSERT_TRUE(rec_.waitFor(64, 2));
    EXPECT_EQ(results[0], 2);
    EXPECT_EQ(results[1], 2);
    EXPECT_EQ(results[2], 0);
    EXPECT_EQ(results[3], 0);
    EXPECT_EQ(b.image.exposureTicks, 700);
    EXPECT_TRUE(std::equal(values, values + 3, camera_->settings().linearity));
}

// Line mask A of frame configuration 0 as the camera holds it, line by line.
std::vector<int32_t> MaskAOfConfigurationZero(CCamera& camera) {
    camera.features().InvalidateConfigs();   // read back from the camera
    LineSetting lines[21] = {};
    LineSetting* pointers[21];
    for (int i = 0; i < 21; ++i) pointers[i] = &lines[i];
    LineSettingList list{21, 0, pointers};
    EXPECT_EQ(camera.GetAcqControl(0, list), 0);
    std::vector<int32_t> mask(21, -1);
    for (int32_t i = 0; i < list.count; ++i)
        if (lines[i].index >= 0 && lines[i].index < 21) mask[size_t(lines[i].index)] = lines[i].maskA;
    return mask;
}

TEST_F(RunKinds, RetriggerWritesTheLinesItWasQueuedWith) {
    // The caller's line records are its own again once the queued start
    // has returned: the camera gets the lines as they were at the call.
    const DvcAcquisParams acq = Acquisition(0, 1000);
    const DvcProcessParams process = Process({1, 7});
    Planes a(kW, kH, 14), b(kW, kH, 14);
    DvcImage* first[] = {&a.image};
    DvcImage* second[] = {&b.image};
    const std::vector<int32_t> before = MaskAOfConfigurationZero(*camera_);
    ASSERT_NE(before[3], -1);
    const int32_t wanted = before[3] == 1 ? 0 : 1;
    LineSetting line{0, wanted, 3, kLineNone, 0, 0, 0};
    LineSetting* entries[] = {&line};
    DvcAcquisParams next = Acquisition(0, 700);
    next.features.lines = LineSettingList{1, 0, entries};
    std::atomic<int> queued{-1};
    rec_.setHook([&](int32_t code) {
        if (code != 14 || queued != -1) return;
        queued = camera_->StartImageAcquisition(next, process, second, 1, &Recorder::Callback, rec_.user());
        line = LineSetting{0, before[3], 3, kLineNone, 0, 0, 0};
        entries[0] = nullptr;
    });
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, first, 1, &Recorder::Callback, rec_.user()), 0);
    ASSERT_TRUE(rec_.waitFor(64, 2));
    ASSERT_EQ(queued, 0);
    EXPECT_EQ(b.image.exposureTicks, 700);
    std::vector<int32_t> expected = before;
    expected[3] = wanted;
    EXPECT_EQ(MaskAOfConfigurationZero(*camera_), expected);
}

TEST_F(RunKinds, OnlineChangeWithoutARunRewritesOnlyTheCameraSettings) {
    // After a single image: a change of the exposure alone is written to
    // the camera at once; one that touches the readout needs a live run.
    DvcAcquisParams acq = Acquisition(0, 1000);
    const DvcProcessParams process = Process({1, 7});
    Planes a(kW, kH, 14);
    DvcImage* images[] = {&a.image};
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, images, 1, &Recorder::Callback, rec_.user()), 0);
    ASSERT_TRUE(rec_.waitFor(64));
    const struct {
        const char* what;
        void (*change)(DvcAcquisParams&);
        int32_t result;
        uint16_t exposure;   // on the camera afterwards
    } cases[] = {
        {"exposure", [](DvcAcquisParams& r) { r.exposureTicks = 1300; }, 0, 1300},
        {"read-out option", [](DvcAcquisParams& r) { r.exposureTicks = 1400; r.readoutOption = 1; }, 16, 1300},
        {"option flag", [](DvcAcquisParams& r) { r.exposureTicks = 1400; r.optionFlag = 1; }, 16, 1300},
        {"window option", [](DvcAcquisParams& r) { r.exposureTicks = 1400; r.windowOption = 1; }, 16, 1300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DvcAcquisParams changed = acq;
        c.change(changed);
        EXPECT_EQ(camera_->SetOnlineParameter(changed, process), c.result);
        EXPECT_EQ(sim_->value(0, 48), c.exposure);
    }
}

struct DataResult {
    std::mutex m;
    std::condition_variable cv;
    int calls = 0;
    int32_t code = 0;
    void* data = nullptr;
};

void OnData(int32_t code, void* data, uintptr_t user) {
    auto* r = reinterpret_cast<DataResult*>(user);
    {
        std::lock_guard<std::mutex> g(r->m);
        ++r->calls;
        r->code = code;
        r->data = data;
    }
    r->cv.notify_all();
}

TEST_F(RunKinds, DataTransferAnswersItsSizeAndFillsTheBuffer) {
    DataTransferRecord query{100, 5000, nullptr, 0};
    DataResult result;
    ASSERT_EQ(camera_->StartDataTransfer(&query, &OnData, reinterpret_cast<uintptr_t>(&result)), 0);
    EXPECT_GE(query.size, 5000u);
    EXPECT_EQ(camera_->frameTransfer().kind(), 2);

    std::vector<uint8_t> buffer(query.size, 0);
    DataTransferRecord record{100, 5000, buffer.data(), uint32_t(buffer.size())};
    ASSERT_EQ(camera_->StartDataTransfer(&record, &OnData, reinterpret_cast<uintptr_t>(&result)), 0);
    {
        std::unique_lock<std::mutex> g(result.m);
        ASSERT_TRUE(result.cv.wait_for(g, std::chrono::seconds(10), [&] { return result.calls == 1; }));
    }
    EXPECT_EQ(result.code, 5);
    EXPECT_EQ(result.data, &record);
    EXPECT_EQ(record.size, query.size);
    for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(buffer[i], fw1394::SimVxc410::DataByte(100, i)) << i;
    // A buffer smaller than the frame: the frame lands in the object's own
    // buffer and only what fits is copied.
    std::vector<uint8_t> small(64, 0);
    DataTransferRecord cut{100, 5000, small.data(), 64};
    ASSERT_EQ(camera_->StartDataTransfer(&cut, &OnData, reinterpret_cast<uintptr_t>(&result)), 0);
    {
        std::unique_lock<std::mutex> g(result.m);
        ASSERT_TRUE(result.cv.wait_for(g, std::chrono::seconds(10), [&] { return result.calls == 2; }));
    }
    EXPECT_EQ(cut.size, 64u);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(small[i], fw1394::SimVxc410::DataByte(100, i));
    // An image acquisition closes the data transfer first.
    Planes out(kW, kH, 14);
    DvcImage* images[] = {&out.image};
    ASSERT_EQ(camera_->StartImageAcquisition(Acquisition(0, 1000), Process({1, 7}), images, 1, &Recorder::Callback,
                                             rec_.user()),
              0);
    EXPECT_TRUE(rec_.waitFor(64));
    EXPECT_EQ(camera_->frameTransfer().kind(), 1);
}

} // namespace
