// The acquisition exports against a camera the manager opened: each reaches
// the camera object, a grab through them delivers the offline result of the
// frame the simulated VXC410 sent, and a live run takes online changes.
#include "engine/EngineFixture.h"
#include "manager/ManagerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using enginetest::Planes;

// The plane buffers, process records and offline references of these tests are built for this
// window. The grab test also checks that the camera announces the same size, so a change here must
// match what the simulated camera sends.
constexpr int kW = 64;
constexpr int kH = 48;

// Collects the reports of one run. The object's own address travels through the export as the user
// value and Callback turns it back into a pointer, so the object must stay alive and in place
// while reports can still arrive.
struct Reports {
    static void DVC_CALL Callback(int32_t code, uintptr_t, uintptr_t user) {
        auto* self = reinterpret_cast<Reports*>(user);
        // Only code 64 counts as a delivered image. Other codes, such as the 14 and 5 of an
        // assembled scan, go into the inbox alone, so a scan must be awaited through the inbox and
        // not through waitImages.
        if (code == 64) ++self->images;
        self->inbox.put(code);
    }
    // Polls until at least n images have been counted since this object was built, not since the
    // call. The last comparison is made again after the loop, so an image that arrives right at
    // the 20 s limit still counts.
    bool waitImages(int n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (images < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return images >= n;
    }
    std::atomic<int> images{0};
    devcoretest::Inbox<int32_t> inbox;
    uintptr_t user() { return reinterpret_cast<uintptr_t>(this); }
};

// Opens the camera through the exports, so the manager owns it and the tests reach it by its id
// lo_/hi_. The camera object itself is fetched from the manager just where a test needs its state.
class AcquisitionExports : public devcoretest::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        // The simulator has to be attached and set up before DVC_OpenCamera looks for the camera.
        // The 1000 given to setFpgaBytes and the 1000 of the FPGA image below belong together:
        // change both or neither.
        sim_ = attachVxc410();
        sim_->streamCameraFrames(true);
        sim_->setFpgaBytes(1000);
        ASSERT_EQ(DVC_Init(nullptr, 0), DVC_SUCCESS);
        const auto image = FpgaImage(1000);
        ASSERT_EQ(DVC_OpenCamera(lo_, hi_, image.data(), int32_t(image.size()), nullptr, 0), DVC_SUCCESS);
    }
    void TearDown() override {
        // Clearing the flag first lets a hook that is waiting in pace() leave at its next check
        // instead of holding the transport for up to 10 s. The results of the abort and the close
        // are ignored, because a test may already have done either; the base fixture goes last, as
        // both calls still address the camera.
        pacing_ = false;
        if (sim_) sim_->onFrameSent(nullptr);
        DVC_AbortAcquisition(lo_, hi_);
        DVC_CloseFrameTransfer(lo_, hi_);
        ManagerFixture::TearDown();
    }
    static DvcAcquisParams Acquisition(int32_t runKind, int32_t exposure) {
        return enginetest::AcquisitionRecord(runKind, exposure);
    }
    // The frame the camera sends for the window at this exposure, processed
    // through the offline export.
    int32_t Offline(DvcProcessParams process, int32_t exposure, DvcImage& out) {
        // Room for the header plus two bytes per sample, here 64 * 48 * 2 = 6144 bytes of image
        // data. The copy below skips the header, so only samples reach the offline export.
        std::vector<uint8_t> frame(fw1394::SimVxc410::kHeaderBytes + std::size_t(kW) * kH * 2);
        fw1394::SimVxc410::WriteCameraFrame(0, 0, 0, kW, kH, uint32_t(exposure), frame.data(),
                                            uint32_t(frame.size()));
        std::vector<uint16_t> samples(std::size_t(kW) * kH);
        std::memcpy(samples.data(), frame.data() + fw1394::SimVxc410::kHeaderBytes, samples.size() * 2);
        // The Bayer phase comes from the open camera, so call this while the camera is open and in
        // the state the grab used; another phase would assign the samples to other colours. The -1
        // makes the caller's check for DVC_SUCCESS fail.
        devcore::CCamera* camera = devcore::CCameraManager::Instance().Camera(lo_, hi_);
        if (!camera) return -1;
        enginetest::Mono source(kW, kH, 14, camera->currentBayerPhase(), samples);
        return DVC_ProcessImage(&source.image, &process, &out);
    }
    // The camera sends its next frame only once the frame worker has taken
    // the last one, so the transport never writes a buffer the worker still
    // reads (which a free-running ring of three may do).
    void pace() {
        devcore::CCamera* camera = devcore::CCameraManager::Instance().Camera(lo_, hi_);
        if (!camera) return;
        pacing_ = true;
        // Sets processed by earlier runs are taken off through this base, so call pace() before
        // the run starts. With a base of 5, the hook call with n = 0 holds the camera until the
        // count reaches 6, the call with n = 1 until 7.
        const uint32_t base = camera->frameWorker().setsProcessed();
        sim_->onFrameSent([this, camera, base](uint32_t n) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Four ways out keep the simulator from hanging: pacing switched off, the simulator
            // stopping, the set processed, or 10 s gone. The lambda holds a raw camera pointer, so
            // the hook must be removed before the camera goes away.
            while (pacing_ && !sim_->stopping() && camera->frameWorker().setsProcessed() < base + n + 1 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    std::atomic<bool> pacing_{false};
    std::shared_ptr<fw1394::SimVxc410> sim_;
};

TEST_F(AcquisitionExports, GrabDeliversTheOfflineResultAndTheAnnouncedImage) {
    DvcAcquisParams acq = Acquisition(0, 1234);
    DvcProcessParams process = enginetest::Record({1, 7}, kW, kH);
    DvcImageInfo info{};
    ASSERT_EQ(DVC_GetCameraImageInfo(lo_, hi_, &acq, &process, &info), DVC_SUCCESS);
    EXPECT_EQ(info.width, kW);
    EXPECT_EQ(info.height, kH);
    EXPECT_EQ(info.format, DVC_FORMAT_PLANES);

    // The buffer takes its size and depth from the announced info, so a wrong announcement shows
    // up in the comparison below. The 0xABCD fill makes samples that were never written stand out
    // against the expected planes.
    Planes out(info.width, info.height, info.bitDepth, 0xABCD);
    DvcImage* images[] = {&out.image};
    Reports reports;
    ASSERT_EQ(DVC_StartImageAcquisition(lo_, hi_, &acq, &process, images, 1, &Reports::Callback, reports.user()),
              DVC_SUCCESS);
    ASSERT_TRUE(reports.waitImages(1));
    Planes expected(kW, kH, 14);
    // The offline reference uses the same process record and the same 1234 ticks as the grab, so
    // the planes must agree exactly, without a tolerance.
    ASSERT_EQ(Offline(process, 1234, expected.image), DVC_SUCCESS);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(out.p[p], expected.p[p]) << "plane " << p;
    EXPECT_EQ(out.image.exposureTicks, 1234);
    EXPECT_EQ(DVC_CloseFrameTransfer(lo_, hi_), DVC_SUCCESS);
}

TEST_F(AcquisitionExports, LiveRunTakesOnlineChangesAndStopsOnAbort) {
    DvcAcquisParams acq = Acquisition(1, 1000);
    DvcProcessParams process = enginetest::Record({1, 7}, kW, kH);
    Planes a(kW, kH, 14), b(kW, kH, 14), c(kW, kH, 14);
    DvcImage* images[] = {&a.image, &b.image, &c.image};
    Reports reports;
    pace();
    ASSERT_EQ(DVC_StartImageAcquisition(lo_, hi_, &acq, &process, images, 3, &Reports::Callback, reports.user()),
              DVC_SUCCESS);
    // Two delivered images show that the run is really going on before its parameters are changed.
    ASSERT_TRUE(reports.waitImages(2));
    DvcAcquisParams brighter = acq;
    brighter.exposureTicks = 1500;
    EXPECT_EQ(DVC_SetOnlineParameter(lo_, hi_, &brighter, &process), DVC_SUCCESS);
    // The new exposure must be in the camera as soon as the export returns; there is no wait for a
    // further frame.
    EXPECT_EQ(sim_->value(0, 48), 1500);
    // A cyclic list takes no further image.
    Planes extra(kW, kH, 14);
    DvcImage* more[] = {&extra.image};
    EXPECT_EQ(DVC_ContinueOnline(lo_, hi_, 1, more), DVC_SUCCESS);
    // The abort is what changes the answer: the same call succeeds before it and gives 16 after
    // it, as there is no online run left.
    EXPECT_EQ(DVC_AbortAcquisition(lo_, hi_), DVC_SUCCESS);
    EXPECT_EQ(DVC_ContinueOnline(lo_, hi_, 1, more), 16);
    EXPECT_EQ(DVC_SetTransferMode(lo_, hi_, 0), DVC_SUCCESS);
}

// Keeps the counts of the newest step call and the number of calls. The members are atomic because
// the test polls them while the scan is still reporting.
struct ScanSteps {
    static void DVC_CALL Call(int32_t added, int32_t expected, uintptr_t user) {
        auto* self = reinterpret_cast<ScanSteps*>(user);
        self->last = added;
        self->expected = expected;
        ++self->calls;
    }
    std::atomic<int32_t> last{0}, expected{0}, calls{0};
};

TEST_F(AcquisitionExports, ScanThroughTheExportAssemblesAndCallsTheStepCallback) {
    // A 2 x 2 scan assembled into one image: the export reaches the camera
    // object with both callbacks, and the image it delivers is the one the
    // camera object makes of the same frames (the raw step only, so each
    // of the four equal frames fills its quarter of the planes).
    DvcScanParams scan{};
    scan.scanType = 1;
    scan.exposureTicks = 900;
    scan.scanOrder = 1;
    scan.assemble = 1;
    scan.normaliseGain = 1.0;
    DvcProcessParams process = enginetest::Record({1}, kW, kH);
    DvcImageInfo info{};
    ASSERT_EQ(DVC_GetCameraImageInfoScan(lo_, hi_, &scan, &process, &info), DVC_SUCCESS);
    // The assembled image is larger than one frame, so its size comes from the scan info and not
    // from kW and kH. The fill value serves the check of plane 1 further down.
    Planes out(info.width, info.height, 14, 0x1234);
    DvcImage* images[] = {&out.image};
    Reports reports;
    ScanSteps steps;
    pace();
    ASSERT_EQ(DVC_StartImageAcquisitionScan(lo_, hi_, &scan, &process, images, 1, &Reports::Callback,
                                            reports.user(), &ScanSteps::Call, reinterpret_cast<uintptr_t>(&steps)),
              DVC_SUCCESS);
    // The assembled image is announced with 14 and queued with the frame's
    // own code (5), not 64.
    auto has = [&](int32_t code) {
        const std::vector<int32_t> codes = reports.inbox.items();
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The two reports and the last step call are awaited together, so the test does not depend on
    // their order. On a timeout the loop just ends, and the checks below print the codes that did
    // arrive.
    while (!(has(14) && has(5) && steps.last == 4) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(has(14)) << ::testing::PrintToString(reports.inbox.items());
    EXPECT_TRUE(has(5)) << ::testing::PrintToString(reports.inbox.items());
    EXPECT_FALSE(has(64));
    EXPECT_EQ(steps.last, 4);
    EXPECT_EQ(steps.expected, 4);
    EXPECT_GE(steps.calls, 4);
    EXPECT_EQ(out.image.exposureTicks, 900);
    EXPECT_NE(out.p[1], std::vector<uint16_t>(out.p[1].size(), 0x1234));
    // Entry 3 belongs to the last of the four frames: the exposure must reach the whole sequence,
    // not only its first frame.
    EXPECT_EQ(sim_->value(3, 48), 900);
    // A scan is refused while a single image is pending; a null record
    // before the camera is asked.
    devcore::CCamera* camera = devcore::CCameraManager::Instance().Camera(lo_, hi_);
    ASSERT_NE(camera, nullptr);
    // Sets the pending state directly, without starting a grab. It must go back to 0 before the
    // null checks, since both refusals give DVC_BAD_ARGUMENT and a state left at 1 would hide
    // which one answered.
    camera->SetSingleState(1);
    EXPECT_EQ(DVC_StartImageAcquisitionScan(lo_, hi_, &scan, &process, images, 1, nullptr, 0, nullptr, 0),
              DVC_BAD_ARGUMENT);
    camera->SetSingleState(0);
    EXPECT_EQ(DVC_StartImageAcquisitionScan(lo_, hi_, nullptr, &process, images, 1, nullptr, 0, nullptr, 0),
              DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_StartImageAcquisitionScan(lo_, hi_, &scan, nullptr, images, 1, nullptr, 0, nullptr, 0),
              DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_StartImageAcquisitionScan(lo_, hi_, &scan, &process, nullptr, 1, nullptr, 0, nullptr, 0),
              DVC_BAD_ARGUMENT);
}

TEST_F(AcquisitionExports, LineSettingsOfIndexZeroAreTheDefaultQuery) {
    // Zeroed arrays make the memcmp below meaningful: bytes that a query leaves alone are equal in
    // both, so a difference can only come from what the two exports wrote.
    LineSetting first[21] = {}, second[21] = {};
    LineSetting* p1[21];
    LineSetting* p2[21];
    for (int i = 0; i < 21; ++i) {
        p1[i] = &first[i];
        p2[i] = &second[i];
    }
    LineSettingList l1{21, -1, p1}, l2{21, -1, p2};
    ASSERT_EQ(DVC_GetAcqControl(lo_, hi_, &l1), DVC_SUCCESS);
    ASSERT_EQ(DVC_GetAcqControlEx(lo_, hi_, 0, &l2), DVC_SUCCESS);
    EXPECT_EQ(l1.count, l2.count);
    EXPECT_EQ(l1.flag, l2.flag);
    EXPECT_EQ(std::memcmp(first, second, sizeof first), 0);
    EXPECT_EQ(DVC_GetAcqControlEx(lo_, hi_, 40, &l2), DVC_BAD_ARGUMENT);
}

TEST_F(AcquisitionExports, NullRecordsAreRefused) {
    // Null records are refused before the camera is asked.
    DvcAcquisParams acq = Acquisition(0, 1000);
    // The other records are valid, so the null one is what each refusal is about.
    DvcProcessParams process = enginetest::Record({1, 7}, kW, kH);
    DvcImageInfo info{};
    EXPECT_EQ(DVC_StartDataTransfer(lo_, hi_, nullptr, nullptr, 0), DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_GetCameraImageInfo(lo_, hi_, nullptr, &process, &info), DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_SetOnlineParameter(lo_, hi_, &acq, nullptr), DVC_BAD_ARGUMENT);
    EXPECT_EQ(DVC_StartImageAcquisition(lo_, hi_, &acq, &process, nullptr, 0, nullptr, 0), DVC_BAD_ARGUMENT);
    // No online run: a change that needs one answers 16.
    EXPECT_EQ(DVC_ContinueOnline(lo_, hi_, 0, nullptr), 16);
}

TEST_F(AcquisitionExports, EveryAcquisitionExportAnswers9ForAnotherId) {
    const uint32_t lo = lo_ + 1;
    DvcAcquisParams acq = Acquisition(0, 1000);
    DvcProcessParams process = enginetest::Record({1, 7}, kW, kH);
    DvcImageInfo info{};
    DvcScanParams scan{};
    Planes out(kW, kH, 14);
    DvcImage* images[] = {&out.image};
    LineSettingList lines{0, 0, nullptr};
    devcore::DataTransferRecord data{0, 0, nullptr, 0};
    // Every record passed here is non-null, because a null one would be refused with
    // DVC_BAD_ARGUMENT before the id is looked up. The scan record is all zero and the lists are
    // empty, so the id must also be checked before their contents.
    const int32_t results[] = {
        DVC_GetCameraImageInfo(lo, hi_, &acq, &process, &info),
        DVC_GetCameraImageInfoScan(lo, hi_, &scan, &process, &info),
        DVC_StartImageAcquisition(lo, hi_, &acq, &process, images, 1, nullptr, 0),
        DVC_StartImageAcquisitionScan(lo, hi_, &scan, &process, images, 1, nullptr, 0, nullptr, 0),
        DVC_SetOnlineParameter(lo, hi_, &acq, &process),
        DVC_ContinueOnline(lo, hi_, 1, images),
        DVC_AbortAcquisition(lo, hi_),
        DVC_CloseFrameTransfer(lo, hi_),
        DVC_SetTransferMode(lo, hi_, 0),
        DVC_GetAcqControlEx(lo, hi_, 0, &lines),
        DVC_StartDataTransfer(lo, hi_, &data, nullptr, 0),
    };
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i)
        EXPECT_EQ(results[i], DVC_CAMERA_NOT_OPEN) << "export " << i;
}

} // namespace
