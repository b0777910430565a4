// The camera API over the kernel backend, against a model of the kernel's
// FireWire character devices hosting the simulated VXC410: the road that
// runs over the simulated bus runs the same here, and the kernel's ways of
// failing reach the host as codes, never as a hang.
#include "SzenenKamera.h"
#include "TestSzene.h"

#include "base/Module.h"
#include "fw1394/SimVxc410.h"
#include "resources/Resources.h"
#include "simcamera/KernelModelFixture.h"
#include "simcamera/UcxModuleFixture.h"
#include "CompletionLog.h"
#include "wait/RealTime.h"

#include <linux/firewire-cdev.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Wire = kerneltest::KernelModel::Wire;

class UcxKernel : public simcamera::KernelModelFixture<simcamera::UcxModuleFixture> {
protected:
    // S400's packets: a frame still spans many of them, an eighth of the
    // events the simulator's default size costs each layer.
    UcxKernel() {
        options_.prepare = [](fw1394::SimVxc410& cam) { cam.setStream(1, 2, 4096); };
    }
    void open() {
        ASSERT_NO_FATAL_FAILURE(openWithDefaults());
        pars_.complProc = &Completions::Done;
        pars_.completionUser = done_.user();
    }
    void pace() {
        paceLive([this] { return done_.images(); });
    }
    // Live parameters on a window of a sixteenth of the sensor, which keeps
    // runs short; every frame still spans many packets.
    UcxAcquisParams live() const {
        UcxAcquisParams p = pars_;
        p.runas = 1;
        p.rcsensorBounds[2] = (pars_.rcsensorBounds[2] / 4) & ~7;
        p.rcsensorBounds[3] = (pars_.rcsensorBounds[3] / 4) & ~3;
        return p;
    }
    // The camera open and a paced live run on the small window under way
    // until `images` images came.
    void startLive(size_t images, std::chrono::milliseconds guard = testwait::kHangGuard) {
        ASSERT_NO_FATAL_FAILURE(open());
        run_ = live();
        pace();
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &run_, nullptr), UCX_OK);
        ASSERT_TRUE(done_.waitImages(images, guard));
    }
    // Every image delivered from the `from`th on is the same picture (the
    // scene stands still): no broken frame reached the host.
    void expectOnePicture(size_t from = 0) {
        const std::vector<Delivery> items = done_.items();
        const std::vector<uint8_t>* first = nullptr;
        for (size_t i = from; i < items.size(); ++i) {
            const Delivery& d = items[i];
            if (d.status != 0 || d.bytes.empty()) continue;
            if (!first) first = &d.bytes;
            EXPECT_TRUE(d.bytes == *first);
        }
    }
    // Nothing of the run is left in the kernel once the camera API is gone.
    // How many cameras a search of the bus finds.
    int32_t camerasFound() {
        int32_t count = 8;
        uint64_t ids[8] = {};
        EXPECT_EQ(ucx_.FindCameras(&count, ids), UCX_OK);
        return count;
    }
    void expectAllReleased() {
        ucx_.Exit();
        EXPECT_EQ(model_->openDescriptors(), 0u);
        EXPECT_EQ(model_->mappings(), 0u);
        EXPECT_EQ(model_->addressHandlers(), 0u);
        EXPECT_EQ(model_->isoResources(), 0u);
        EXPECT_EQ(model_->unanswered(), 0u);
    }

    UcxAcquisParams run_{};
    Completions done_;
};

TEST_F(UcxKernel, TheCameraIsFoundByItsUniqueIdInTheInterfacePath) {
    const std::vector<std::string> paths = fw1394::PresentInterfaces(fw1394::kCameraInterfaceClass);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_NE(paths[0].find("#72B4D30000010001#"), std::string::npos) << paths[0];
    EXPECT_EQ(paths[0].rfind("\\\\?\\1394#", 0), 0u) << paths[0];
    open();
    EXPECT_EQ(count_, 1);
    EXPECT_EQ(guid_, fw1394::SimCamera::kVxc410Id);
}

TEST_F(UcxKernel, GrabOfTheSceneComesBackAsOverTheSimulatedBus) {
    open();
    if (HasFatalFailure()) return;
    UcxCameraInfo info{};
    ASSERT_EQ(ucx_.GetCameraInfo(lo_, hi_, &info), UCX_OK);
    TestSzene scene(int(info.SensorY), int(info.SensorX));
    sim_->setFrameGenerator(std::make_shared<SzenenKamera>(*sim_, scene.rows, scene.columns));
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(1));
    const Delivery d = done_.first();
    ASSERT_EQ(d.image.channels, UCX_CHANNELS_DIB);
    // The demo's figure over the simulated bus is above 30 dB.
    const double psnr = Psnr(scene, d.bytes.data(), d.image.dimX, d.image.dimY, 0, d.image.dimY);
    EXPECT_GT(psnr, 30.0);
    // The camera's answers came as request events, every one answered.
    EXPECT_GT(model_->requestsToHost(), 0u);
    EXPECT_EQ(model_->unanswered(), 0u);
    ucx_.CloseCamera(lo_, hi_);
    expectAllReleased();
}

TEST_F(UcxKernel, LiveRunOfTwoHundredFramesLosesNone) {
    startLive(200, std::chrono::minutes(2));
    if (HasFatalFailure()) return;
    ASSERT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    for (const Delivery& d : done_.items()) EXPECT_EQ(d.status, 0);
    EXPECT_EQ(model_->packetsLostForWantOfQueue(), 0u);
    EXPECT_GE(done_.images() + 1, size_t(sim_->framesSent()));
    ucx_.CloseCamera(lo_, hi_);
    expectAllReleased();
}

TEST_F(UcxKernel, BusResetInTheMiddleOfAFrameMarksItAndTheRunGoesOn) {
    const uint32_t generation = model_->generation();
    startLive(2);
    if (HasFatalFailure()) return;
    model_->resetInFrame(model_->framesStarted() + 1, 5);
    const size_t seen = done_.images();
    ASSERT_TRUE(done_.waitImages(seen + 4));
    EXPECT_GT(model_->generation(), generation);
    // The requests after the reset carry its generation: the abort reaches
    // the camera, and a grab after it works.
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    EXPECT_EQ(ucx_.LiveStatus(lo_, hi_), 0);
    const size_t before = done_.images();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(before + 1));
    for (const Delivery& d : done_.items()) EXPECT_EQ(d.status, 0);
}

// The camera's cable out and in again within the kernel's shutdown delay:
// the kernel keeps the device, so the camera API hears of no removal, only
// of a bus reset, and the live run goes on on the same node; the frame the
// cable broke never reaches the host.
TEST_F(UcxKernel, ACableOutAndInWithinTheShutdownDelayIsABusResetToTheLiveRun) {
    startLive(2);
    if (HasFatalFailure()) return;
    const uint32_t generation = model_->generation();
    model_->holdClock(true);
    model_->detach(sim_);
    EXPECT_EQ(model_->attach(sim_), "/dev/fw1");
    model_->holdClock(false);
    const size_t seen = done_.images();
    ASSERT_TRUE(done_.waitImages(seen + 4));
    EXPECT_GT(model_->generation(), generation);
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    expectOnePicture();
    for (const Delivery& d : done_.items()) EXPECT_EQ(d.status, 0);
    ucx_.CloseCamera(lo_, hi_);
    expectAllReleased();
}

TEST_F(UcxKernel, RemovalDuringALiveRunEndsItAtOnce) {
    startLive(2);
    if (HasFatalFailure()) return;
    const auto start = Clock::now();
    model_->unplug(sim_);
    // Once the removal is told the camera answers as one that is not open.
    const int32_t aborted = ucx_.AbortAcquisition(lo_, hi_);
    EXPECT_TRUE(aborted == UCX_OK || aborted == UCX_ERR_NO_CAMERA) << aborted;
    EXPECT_EQ(ucx_.CloseCamera(lo_, hi_), UCX_OK);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(camerasFound(), 0);
    expectAllReleased();
}

// The cable out while the live run goes on, and the abort under way while
// the kernel still keeps the device: its stop command is refused for the
// generation the reset made stale, and the kernel shuts the device down
// before the abort gives up. The camera is gone by the time the abort
// answers, and it answers as for a removed camera, whether or not the
// removal has been told yet.
TEST_F(UcxKernel, AnAbortThatOutlastsTheCameraAnswersAsForARemovedCamera) {
    startLive(2);
    if (HasFatalFailure()) return;
    model_->holdClock(true);
    model_->detach(sim_);
    const size_t refused = model_->staleRefused();
    int32_t aborted = -1;
    std::thread abort([&] { aborted = ucx_.AbortAcquisition(lo_, hi_); });
    const bool sent = testwait::Until([&] { return model_->staleRefused() > refused; }, "the stop command's refusal");
    model_->holdClock(false);
    model_->passTime(kerneltest::KernelModel::kShutdownDelayMs);
    abort.join();
    ASSERT_TRUE(sent);
    EXPECT_EQ(aborted, UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx_.CloseCamera(lo_, hi_), UCX_OK);
    EXPECT_EQ(camerasFound(), 0);
    expectAllReleased();
}

// A camera that went off the bus, once its removal is told: every call
// answers as for a camera that is not connected, the exposure's set and an
// open of it again too.
TEST_F(UcxKernel, ARemovedCameraAnswersAsOneNotConnected) {
    open();
    if (HasFatalFailure()) return;
    model_->unplug(sim_);
    ASSERT_TRUE(testwait::Until([&] { return ucx_.IsOpen(lo_, hi_) == 0; }, "the removal to be told"));
    EXPECT_EQ(ucx_.SetExposureTime(lo_, hi_, 20000), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx_.SetExposureTime2(lo_, hi_, 20000, 1), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx_.CloseCamera(lo_, hi_), UCX_ERR_NO_CAMERA);
    expectAllReleased();
}

// 0xFFFFFFFF is the camera object's own "no exposure": a set of it is
// refused and the exposure stays as it was.
TEST_F(UcxKernel, TheNoExposureMarkerIsRefusedAsAnExposure) {
    open();
    if (HasFatalFailure()) return;
    ASSERT_EQ(ucx_.SetExposureTime(lo_, hi_, 20000), UCX_OK);
    const int32_t before = ucx_.GetExposureTime(lo_, hi_);
    EXPECT_GT(before, 0);
    EXPECT_EQ(ucx_.SetExposureTime(lo_, hi_, 0xFFFFFFFFu), UCX_ERR_PARAMETER);
    EXPECT_EQ(ucx_.SetExposureTime2(lo_, hi_, 0xFFFFFFFFu, 1), UCX_ERR_PARAMETER);
    EXPECT_EQ(ucx_.GetExposureTime(lo_, hi_), before);
    // A run after the refusal is exposed as before.
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(1));
    EXPECT_EQ(done_.first().status, 0);
    EXPECT_EQ(ucx_.GetExposureTime(lo_, hi_), before);
}

// A search that finds no camera answers as it always did; the camera API's
// error text tells the user why, and forgets it once the camera is back.
TEST_F(UcxKernel, ASearchThatFindsNoCameraSaysWhyInTheErrorText) {
    auto errorText = [this] {
        char text[UCX_ERROR_TEXT_CHARS];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(ucx_.Dispose(0, 0, text, UCX_DISPOSE_ERROR_TEXT), UCX_OK);
        return std::string(text, strnlen(text, sizeof text));
    };
    const struct {
        const char* reason;
        std::function<void()> fault, mend;
    } cases[] = {
        {"permission denied on /dev/fw1", [this] { model_->deny("/dev/fw1"); },
         [this] { model_->allow("/dev/fw1"); }},
        {"no camera on the FireWire bus", [this] { model_->unplug(sim_); }, [this] { model_->attach(sim_); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        c.fault();
        EXPECT_EQ(camerasFound(), 0);
        EXPECT_NE(ucx_.OpenCamera(lo_, hi_), UCX_OK);
        EXPECT_EQ(errorText(), c.reason);
        c.mend();
        EXPECT_EQ(camerasFound(), 1);
        EXPECT_EQ(errorText(), "");
    }
    model_->removeController();
    EXPECT_EQ(camerasFound(), 0);
    EXPECT_EQ(errorText(), "no FireWire controller: no /dev/fw* device");
    EXPECT_EQ(ucx_.Dispose(0, 0, nullptr, UCX_DISPOSE_ERROR_TEXT), UCX_ERR_GENERAL);
}

TEST_F(UcxKernel, ANodeThatNeverAnswersFailsTheOpenWithinItsLimits) {
    ASSERT_EQ(camerasFound(), 1);
    // Silent on the wire: the kernel's split time-out answers for it.
    sim_->setSilent(true);
    const auto start = Clock::now();
    EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_ERR_CAMERA_INIT);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    sim_->setSilent(false);
    UcxAcquisParams p{};
    EXPECT_EQ(ucx_.Grab(lo_, hi_, &p, nullptr), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_OK);
}

TEST_F(UcxKernel, LostAndShortPacketsInALiveRunDeliverNoBrokenFrame) {
    startLive(2);
    if (HasFatalFailure()) return;
    const uint64_t frame = model_->framesStarted();
    model_->atPacket(frame + 1, 10, Wire::kLose);
    model_->atPacket(frame + 2, 20, Wire::kShort, 100);
    const size_t seen = done_.images();
    ASSERT_TRUE(done_.waitImages(seen + 6));
    EXPECT_GT(model_->framesStarted(), frame + 3);
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    expectOnePicture();
}

TEST_F(UcxKernel, InterruptedAndRepeatedCallsAreRepeatedUntilTheyGoThrough) {
    model_->failIoctl(FW_CDEV_IOC_SEND_REQUEST, 5, EINTR);
    model_->failIoctl(FW_CDEV_IOC_GET_INFO, 3, EINTR);
    model_->failIoctl(FW_CDEV_IOC_QUEUE_ISO, 3, EAGAIN);
    model_->failReads(5, EAGAIN);
    model_->failPolls(3);
    open();
    if (HasFatalFailure()) return;
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(1));
    // A kernel that never lets a call through makes it fail, not hang.
    model_->failIoctl(FW_CDEV_IOC_SEND_REQUEST, 1 << 30, EINTR);
    const auto start = Clock::now();
    const size_t before = done_.images();
    // The start request timed out: the camera API's failed start.
    EXPECT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_ERR_PARAMETER);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(done_.images(), before);
    model_->failIoctl(FW_CDEV_IOC_SEND_REQUEST, 0, 0);
}

TEST_F(UcxKernel, AFailingMapFailsTheGrabAndLeavesNothingBehind) {
    open();
    if (HasFatalFailure()) return;
    model_->failMmap(true);
    // No isochronous resources for the transport: a failed start.
    EXPECT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(model_->mappings(), 0u);
    EXPECT_EQ(model_->isoResources(), 0u);
    model_->failMmap(false);
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(1));
    ucx_.CloseCamera(lo_, hi_);
    expectAllReleased();
}

TEST_F(UcxKernel, ARequestOfAStaleGenerationIsSentAgainWithTheNewOne) {
    open();
    if (HasFatalFailure()) return;
    // The reset's event is still on its way when the grab begins.
    model_->busReset(false);
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
    EXPECT_TRUE(done_.waitImages(1));
    EXPECT_GE(model_->staleRefused(), 1u);
}

TEST_F(UcxKernel, EventsCutShortCostTheirRequestOnly) {
    open();
    if (HasFatalFailure()) return;
    // A response or a request event cut in the middle of its fixed part:
    // the grab it falls into fails within its limits, and the next grab is
    // whole.
    const uint32_t types[] = {FW_CDEV_EVENT_RESPONSE, FW_CDEV_EVENT_REQUEST2};
    for (uint32_t type : types) {
        SCOPED_TRACE(type);
        model_->cutNextEvent(type, 16);
        const auto start = Clock::now();
        // The grab's start request is the one that loses its answer.
        EXPECT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_ERR_PARAMETER);
        EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
        const size_t after = done_.images();
        ASSERT_EQ(ucx_.Grab(lo_, hi_, &pars_, nullptr), UCX_OK);
        EXPECT_TRUE(done_.waitImages(after + 1));
    }
    // An isochronous event cut short loses its packet: the live run goes
    // on past the frame, which is not delivered.
    UcxAcquisParams run = live();
    pace();
    const size_t before = done_.images();
    const size_t calls = done_.calls();
    ASSERT_EQ(ucx_.Grab(lo_, hi_, &run, nullptr), UCX_OK);
    ASSERT_TRUE(done_.waitImages(before + 2));
    const uint64_t frame = model_->framesStarted();
    model_->atPacket(frame + 1, 10, Wire::kCutEvent, 16);
    const size_t seen = done_.images();
    ASSERT_TRUE(done_.waitImages(seen + 4));
    EXPECT_GT(model_->framesStarted(), frame + 2);
    EXPECT_EQ(ucx_.AbortAcquisition(lo_, hi_), UCX_OK);
    expectOnePicture(calls);
    // Only the request whose event lost its handle went unanswered.
    EXPECT_EQ(model_->unanswered(), 1u);
}

// On the kernel's stack the camera is real: the images this build carries
// are stand-ins that no camera may be given. Only a maker's image from the
// maker's folder goes to it; anything else is an image that is missing,
// answered before anything reaches the camera.
class UcxKernelImages : public UcxKernel {
protected:
    UcxKernelImages() { withMakerImage_ = false; }
    // The build's own image `id`, as the library carries it.
    std::vector<uint8_t> standIn(uint32_t id) {
        const pfres::DataResource* r =
            pfres::FindData(pfbase::ModuleHandleOf(reinterpret_cast<const void*>(ucx_.Init)), id, 1031);
        return r ? std::vector<uint8_t>(r->bytes, r->bytes + r->size) : std::vector<uint8_t>();
    }
};

TEST_F(UcxKernelImages, OnlyAMakersImageReachesTheCameraNeverTheStandIn) {
    int32_t count = 8;
    uint64_t ids[8] = {};
    ASSERT_EQ(ucx_.FindCameras(&count, ids), UCX_OK);
    ASSERT_EQ(count, 1);
    const std::vector<uint8_t> fpga = standIn(105), firmware = standIn(108);
    ASSERT_FALSE(fpga.empty());
    ASSERT_FALSE(firmware.empty());
    // Stand-ins as another build would carry them: other bytes after the
    // header.
    std::vector<uint8_t> otherFpga = fpga, otherFirmware = firmware;
    otherFpga[300] ^= 0x5A;
    const size_t hex = std::string(otherFirmware.begin(), otherFirmware.end()).find("\r\n:") + 12;
    otherFirmware[hex] = otherFirmware[hex] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::vector<uint8_t> fpga, firmware;   // empty: no file
    };
    const Case cases[] = {
        {"no image", {}, {}},
        {"the build's stand-ins", fpga, firmware},
        {"another build's stand-ins", otherFpga, otherFirmware},
        {"files of another form", std::vector<uint8_t>(4096, 0x55), std::vector<uint8_t>(4096, 0x3A)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(imageFolder());
        if (!c.fpga.empty()) putImage("fpga-105.bin", c.fpga);
        if (!c.firmware.empty()) putImage("firmware-108.hex", c.firmware);
        sim_->clearAccesses();
        EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_ERR_CAMERA_INIT);
        EXPECT_EQ(ucx_.UpdateFirmware(lo_, hi_, nullptr, 0), UCX_ERR_FIRMWARE);
        EXPECT_TRUE(sim_->accesses().empty());
        EXPECT_EQ(sim_->framesSent(), 0u);
    }
    // The maker's image goes to the camera, which then opens.
    putImage("fpga-105.bin", simcamera::MakerFpgaImage());
    EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_OK);
    EXPECT_FALSE(sim_->accesses().empty());
}

// Another program on this machine holds the host addresses the transport
// puts its ranges at (the kernel keeps one list of them for the machine):
// the open fails, and the camera API's error text says why.
TEST_F(UcxKernel, AnOpenWhoseHostAddressesAnotherProgramHoldsSaysWhy) {
    const std::shared_ptr<fw1394::Backend> other = fw1394::MakeKernelBackend(model_);
    std::shared_ptr<fw1394::BackendHandle> handle;
    ASSERT_EQ(other->openByClass(fw1394::kCameraInterfaceClass, 0, &handle), fw1394::status::kSuccess);
    const uint64_t start = 0x0000A00000000000ULL;
    fw1394::RangeRequest range{0, uint32_t(start), uint32_t(start >> 32), 0x10000, fw1394::kAccessNodeWrites, 0, 0, 0};
    fw1394::Overlapped ov;
    ASSERT_EQ(handle->submit(ov, fw1394::ioctl::kAllocRange, &range, sizeof range, nullptr, 0), fw1394::status::kSuccess);
    int32_t count = 8;
    uint64_t ids[8] = {};
    ASSERT_EQ(ucx_.FindCameras(&count, ids), UCX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_NE(ucx_.OpenCamera(lo_, hi_), UCX_OK);
    char text[UCX_ERROR_TEXT_CHARS] = {};
    EXPECT_EQ(ucx_.Dispose(0, 0, text, UCX_DISPOSE_ERROR_TEXT), UCX_OK);
    EXPECT_NE(std::string(text).find("are taken: another program on this machine uses the FireWire bus"),
              std::string::npos)
        << text;
    handle->close();
    // The addresses free, the camera opens.
    EXPECT_EQ(ucx_.OpenCamera(lo_, hi_), UCX_OK);
}

} // namespace
