#include "AcquisitionFixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace acqtest;
using namespace devcore;
using enginetest::Dib;
using enginetest::Planes;

namespace {

class SingleGrab : public AcquisitionFixture {};

TEST_F(SingleGrab, DeliversTheOfflineResultOfTheFrameTheCameraSent) {
    const int32_t exposure = 1234;
    DvcAcquisParams acq = Acquisition(0, exposure);
    DvcProcessParams process = Process({1, 7});
    Planes out(kW, kH, 14, 0xABCD);
    DvcImage* images[] = {&out.image};
    std::vector<int32_t> order;
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, images, 1, &Recorder::Callback, rec_.user()), 0);
    ASSERT_TRUE(rec_.waitFor(64));
    EXPECT_EQ(camera_->singleState(), 2);

    Planes expected(kW, kH, 14);
    ASSERT_EQ(Offline(process, exposure, expected.image), 0);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(out.p[p], expected.p[p]) << "plane " << p;
    EXPECT_EQ(out.image.exposureTicks, exposure);
    EXPECT_EQ(camera_->frameWorker().lastFrameInfo().exposureTicks, exposure);
    // Image ready straight from the frame worker, before its queued 64.
    const std::vector<int32_t> codes = rec_.codes();
    const auto ready = std::find(codes.begin(), codes.end(), 14);
    const auto queued = std::find(codes.begin(), codes.end(), 64);
    ASSERT_NE(ready, codes.end());
    EXPECT_LT(ready - codes.begin(), queued - codes.begin());
    EXPECT_EQ(rec_.count(14), 1);
    EXPECT_EQ(rec_.count(13), 1);   // the frame's own status 5
}

TEST_F(SingleGrab, DibOutputEqualsTheOfflineDib) {
    const int32_t exposure = 800;
    DvcAcquisParams acq = Acquisition(0, exposure);
    DvcProcessParams process = Process({1, 7, 34});
    Dib out(kW, kH);
    DvcImage* images[] = {&out.image};
    ASSERT_EQ(camera_->StartImageAcquisition(acq, process, images, 1, &Recorder::Callback, rec_.user()), 0);
    ASSERT_TRUE(rec_.waitFor(64));
    Dib expected(kW, kH);
    ASSERT_EQ(Offline(process, exposure, expected.image), 0);
    EXPECT_EQ(out.bytes, expected.bytes);
}

TEST_F(SingleGrab, EachStartWritesItsExposureAndGetsItsFrame) {
    // The camera's exposure register decides the signal: each grab equals
    // the offline result at its own exposure, and the two differ.
    std::vector<uint16_t> greens[2];
    for (int k = 0; k < 2; ++k) {
        rec_.clear();
        const int32_t exposure = 500 * (k + 1);
        DvcAcquisParams acq = Acquisition(0, exposure);
        DvcProcessParams process = Process({1, 7});
        Planes out(kW, kH, 14);
        DvcImage* images[] = {&out.image};
        ASSERT_EQ(camera_->StartImageAcquisition(acq, process, images, 1, &Recorder::Callback, rec_.user()), 0);
        ASSERT_TRUE(rec_.waitFor(64));
        EXPECT_EQ(sim_->value(0, 48), exposure);
        Planes expected(kW, kH, 14);
        ASSERT_EQ(Offline(process, exposure, expected.image), 0);
        EXPECT_EQ(out.p[1], expected.p[1]);
        greens[k] = out.p[1];
    }
    EXPECT_NE(greens[0], greens[1]);
}

TEST_F(SingleGrab, TestImageSettingsDumpTheDeliveredResult) {
    // The settings of dispatch code 51 reach the frame worker's steps: the
    // result is written under the number the file name ends in, and the
    // counter moves on; without a flag nothing is written.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / "devcore_acquisition_dump";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const int32_t flags : {0, 8}) {
        SCOPED_TRACE(flags);
        rec_.clear();
        TestImageSettings settings{};
        settings.flags = flags;
        settings.frameCount = 10;
        std::snprintf(settings.folder, sizeof settings.folder, "%s", dir.string().c_str());
        std::snprintf(settings.fileName, sizeof settings.fileName, "grab5.bia");
        ASSERT_EQ(camera_->Dispatch(51, &settings), 0);
        DvcAcquisParams acq = Acquisition(0, 1000);
        Planes out(kW, kH, 14);
        DvcImage* images[] = {&out.image};
        ASSERT_EQ(camera_->StartImageAcquisition(acq, Process({1, 7}), images, 1, &Recorder::Callback, rec_.user()),
                  0);
        ASSERT_TRUE(rec_.waitFor(64));
        EXPECT_EQ(fs::exists(dir / "grabres5.bia"), flags != 0);
        EXPECT_EQ(camera_->settings().dumpCounter, flags != 0 ? 6 : 5);
        EXPECT_EQ(camera_->CloseFrameTransfer(), 0);
    }
    fs::remove_all(dir);
}

TEST_F(SingleGrab, DibTogetherWithEightBitOutputIsRefused) {
    DvcAcquisParams acq = Acquisition(0, 1000);
    acq.outputKind = 4;
    DvcProcessParams process = Process({1, 7, 34});
    Dib out(kW, kH);
    DvcImage* images[] = {&out.image};
    EXPECT_EQ(camera_->StartImageAcquisition(acq, process, images, 1, &Recorder::Callback, rec_.user()), 2);
    EXPECT_EQ(camera_->singleState(), 0);
}

// A frame that ends early inside its last packet is taken as whole by the
// transport (a frame's last packet may be short), which reports the bytes
// that came. It is no image, in a buffer of its own size as in a kept
// buffer (dispatch 31) left larger by an earlier window: the frame is
// measured by what came, never by its buffer, whose tail still holds an
// earlier frame's bytes. The grab is then over without its image.
TEST_F(SingleGrab, AFrameThatEndsEarlyInItsLastPacketIsNoImageInAKeptBufferToo) {
    // Paced, as the camera sends: a frame's last packet holds what is left.
    sim_->setPaced(true);
    // A single grab into `into`, of the window's first `rows` rows.
    auto grab = [this](Planes& into, int rows) {
        DvcImage* images[] = {&into.image};
        rec_.clear();
        return camera_->StartImageAcquisition(Acquisition(0, 1000), Process({1, 7}, kW, rows), images, 1,
                                              &Recorder::Callback, rec_.user());
    };
    for (const int32_t keep : {0, 1}) {
        SCOPED_TRACE(keep ? "kept buffers" : "buffers of the frame's size");
        int32_t on = keep;
        ASSERT_EQ(camera_->Dispatch(31, &on), 0);
        // A whole frame first, of a larger window where buffers are kept.
        const int firstRows = keep ? 2 * kH : kH;
        Planes first(kW, firstRows, 14);
        ASSERT_EQ(grab(first, firstRows), 0);
        ASSERT_TRUE(rec_.waitFor(64));
        ASSERT_EQ(rec_.count(14), 1);
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
        const uint32_t packet = fw1394::SimBus::Instance().isoAllocation().expMaxBytesPerFrame;
        const uint32_t frame = fw1394::SimVxc410::kHeaderBytes + uint32_t(kW * kH * 2);
        ASSERT_GT(packet, 0u);
        ASSERT_GT(frame % packet, 4u) << "the last packet is short, and more than 4 bytes";

        Planes out(kW, kH, 14, 0xABCD);
        sim_->cutLastPacket(0, 4);
        ASSERT_EQ(grab(out, kH), 0);
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
        // The transport reports the frame; the frame worker refuses it.
        const bool reported = rec_.waitFor(13);
        const bool refused = rec_.waitFor(DVC_REPORT_NO_USABLE_FRAME);
        sim_->cutLastPacket(0, 0);
        EXPECT_TRUE(reported);
        EXPECT_TRUE(refused) << "the short frame was not refused";
        EXPECT_EQ(rec_.count(14), 0) << "the short frame was delivered as an image";
        EXPECT_EQ(out.p[1], Planes(kW, kH, 14, 0xABCD).p[1]);
        // The grab is over: the next one, without an abort, brings its image.
        EXPECT_EQ(camera_->singleState(), 2);
        ASSERT_EQ(grab(out, kH), 0);
        EXPECT_TRUE(rec_.waitFor(14)) << "the grab after the refused frame brought no image";
        ASSERT_TRUE(sim_->waitStreamEnd(10000));
        EXPECT_EQ(camera_->CloseFrameTransfer(), 0);
    }
}

} // namespace
