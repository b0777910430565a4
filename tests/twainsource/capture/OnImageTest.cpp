// The capture's completion procedure built alone: a capturer with ports of
// its own and the records it uses, no hardware object, no camera. A 2 x 2
// image is delivered as the camera API delivers it, right or spoilt in one
// way at a time.
#include "HardwareCapturer.h"
#include "HardwareLive.h"
#include "ImageFitCases.h"

#include "model/SourceHooks.h"

#include "common/TWAINCap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace capturetest;

// The owner as the capture's completion sees it: nothing it asks for is
// there, and a restart of live would be counted: every switch of the live
// part asks its port for the live mode record first, and the completion
// never makes one.
class LonePorts {
public:
    LonePorts() {
        live.capability = [](uint32_t) -> CTWAINCap* { return nullptr; };
        live.capNumber = [](uint32_t, double missing) { return missing; };
        live.changeCapNumber = [](uint32_t, double) { return false; };
        live.liveModeRecord = [this]() -> CMode* {
            ++liveModeCalls;
            return nullptr;
        };
        live.liveFormat = [] { return CImageFormat{}; };
        live.matrixPreset = [] { return 0; };
        live.memoryError = [](bool) {};
        live.viewSize = [](int) { return pfui::SIZE{0, 0}; };
        live.flippedHorizontally = [] { return false; };
        live.flippedVertically = [] { return false; };
        live.measureFocus = [](pfbase::GlobalHandle) {};
        live.sendExposureControl = [](CTWAINCap*) { return false; };
        live.abortCapture = [](bool) {};
        live.summaryRecord = [this]() -> UcxCameraTypeSummary& { return summary_; };
        live.liveProc = [](bool) -> ucxCompletionProc { return nullptr; };
        live.procUser = [] { return uintptr_t(0); };

        capture.capability = [](uint32_t) -> CTWAINCap* { return nullptr; };
        capture.capNumber = [](uint32_t, double missing) { return missing; };
        capture.twainSource = []() -> CTWAINSource* { return nullptr; };
        capture.sourceHooks = [this]() -> CSourceHooks& { return hooks_; };
        capture.captureModeRecord = []() -> CMode* { return nullptr; };
        capture.captureFormat = [] { return CImageFormat{}; };
        capture.matrixPreset = [] { return 0; };
        capture.captureBuffer = [](pfbase::GlobalHandle*) -> uint8_t* { return nullptr; };
        capture.memoryError = [](bool) {};
        capture.viewRect = [](const pfui::RECT& from, int, int, bool, bool) { return from; };
        capture.sendExposureSeconds = [](double) {};
        capture.sendSaturation = [](double) {};
        capture.readCameraParameters = [] {};
        capture.captureProc = []() -> ucxCompletionProc { return nullptr; };
        capture.procUser = [] { return uintptr_t(0); };
    }
    LonePorts(const LonePorts&) = delete;
    LonePorts& operator=(const LonePorts&) = delete;

    CHardwareLive::Port live;
    CHardwareCapturer::Port capture;
    int liveModeCalls = 0;

private:
    CSourceHooks hooks_;
    UcxCameraTypeSummary summary_{};
};

// A capturer waiting for a 2 x 2 capture of `channels` channels in a
// buffer of `bytes` bytes, filled with 0xEE so that a refused image is seen
// to leave it alone.
struct LoneCapture {
    explicit LoneCapture(int channels, size_t bytes = 0)
        : buffer(bytes ? bytes : size_t(2 * 2 * channels * 2), 0xEE) {
        slots.m_summaries.resize(kHardwareCameraSlots);
        capture.CaptureState().m_pCaptureData = buffer.data();
        capture.CaptureState().m_nCaptureWidth = 2;
        capture.CaptureState().m_nCaptureHeight = 2;
        capture.CaptureState().m_nCaptureChannels = channels;
        capture.CaptureState().m_nCaptureBytes = buffer.size();
    }
    bool Untouched() const {
        for (uint8_t b : buffer)
            if (b != 0xEE) return false;
        return true;
    }
    bool Woken() { return capture.CaptureState().m_bImageReady && capture.CaptureState().m_hImageReady->isSet(); }

    LonePorts port;
    CCameraSlotState slots;
    CCameraFacts facts{slots};
    CCameraSettings camera;
    CReferenceState refs;
    CCancelRequest cancel;
    CHardwareLive live{port.live, facts, camera, refs};
    CHardwareCapturer capture{port.capture, facts, live, camera, refs, cancel};
    std::vector<uint8_t> buffer;
};

uint16_t Sample(const std::vector<uint8_t>& buffer, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, buffer.data() + at, 2);
    return v;
}

} // namespace

// Every refusal rule of a delivered image (ImageFitCases.h), held to the
// completion itself: a refused image leaves the buffer as it was, marks the
// capture refused and still wakes it; an accepted one is stored as blue,
// green, red 16-bit samples. The procedure answers 1 either way.
TEST(CaptureCompletion, RefusesEveryImageThatIsNotTheCaptureFormat) {
    for (const ImageFitCase& c : kImageFitCases) {
        SCOPED_TRACE(c.what);
        LoneCapture lone(3);
        ColourImage2x2 planes;
        UcxImage image = planes.Image();
        CaptureTarget target{lone.buffer.data(), 2, 2, 3, lone.buffer.size()};
        c.spoil(image, target);
        lone.capture.CaptureState().m_pCaptureData = target.buffer ? lone.buffer.data() : nullptr;
        lone.capture.CaptureState().m_nCaptureWidth = target.width;
        lone.capture.CaptureState().m_nCaptureHeight = target.height;
        lone.capture.CaptureState().m_nCaptureChannels = target.channels;
        lone.capture.CaptureState().m_nCaptureBytes = target.bytes;
        EXPECT_EQ(lone.capture.OnImage(UCX_COMPLETION_IMAGE, &image), 1);
        EXPECT_TRUE(lone.Woken());
        EXPECT_EQ(lone.capture.CaptureState().m_bCaptureRefused, !c.fits);
        if (!c.fits) {
            EXPECT_TRUE(lone.Untouched());
            continue;
        }
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Sample(lone.buffer, i * 6), planes.blue[i]);
            EXPECT_EQ(Sample(lone.buffer, i * 6 + 2), planes.green[i]);
            EXPECT_EQ(Sample(lone.buffer, i * 6 + 4), planes.red[i]);
        }
    }
}

// No image, and no capture waiting: refused, buffer (none) untouched, the
// waiter woken to fail. A triggered run's image counts as an image.
TEST(CaptureCompletion, RefusesAMissingImageOrACaptureThatIsNotWaiting) {
    {
        LoneCapture lone(3);
        EXPECT_EQ(lone.capture.OnImage(UCX_COMPLETION_IMAGE_TRIGGERED, nullptr), 1);
        EXPECT_TRUE(lone.Woken());
        EXPECT_TRUE(lone.capture.CaptureState().m_bCaptureRefused);
        EXPECT_TRUE(lone.Untouched());
    }
    {
        LoneCapture lone(1);
        std::vector<uint16_t> grey{7, 8, 9, 10};
        UcxImage image{};
        image.dimX = 2;
        image.dimY = 2;
        image.channels = 1;
        image.bytesperPixel = 2;
        image.pBw = grey.data();
        lone.capture.CaptureState().m_pCaptureData = nullptr;
        EXPECT_EQ(lone.capture.OnImage(UCX_COMPLETION_IMAGE, &image), 1);
        EXPECT_TRUE(lone.Woken());
        EXPECT_TRUE(lone.capture.CaptureState().m_bCaptureRefused);
        EXPECT_TRUE(lone.Untouched());
        // The same image with the capture waiting: the grey plane as it is.
        lone.capture.CaptureState().m_pCaptureData = lone.buffer.data();
        EXPECT_EQ(lone.capture.OnImage(UCX_COMPLETION_IMAGE_TRIGGERED, &image), 1);
        EXPECT_FALSE(lone.capture.CaptureState().m_bCaptureRefused);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Sample(lone.buffer, i * 2), grey[i]);
    }
}

// Statuses that carry no image neither wake the capture nor touch its
// buffer; the end of an acquisition restarts live only while live runs.
TEST(CaptureCompletion, StatusesWithoutAnImageLeaveTheCaptureWaiting) {
    for (int32_t status : {int32_t(UCX_COMPLETION_END), int32_t(UCX_COMPLETION_END_OTHER),
                           int32_t(UCX_COMPLETION_TRIGGER_IN), int32_t(UCX_COMPLETION_CAMERA_38),
                           int32_t(UCX_COMPLETION_CAMERA_3), int32_t(UCX_COMPLETION_FRAME_ARRIVED)}) {
        SCOPED_TRACE(status);
        LoneCapture lone(3);
        std::vector<uint16_t> plane(4, 5);
        UcxImage image{};
        image.dimX = 2;
        image.dimY = 2;
        image.channels = 3;
        image.bytesperPixel = 2;
        image.pBlue = image.pGreen = image.pRed = plane.data();
        EXPECT_EQ(lone.capture.OnImage(status, &image), 1);
        EXPECT_FALSE(lone.capture.CaptureState().m_bImageReady);
        EXPECT_FALSE(lone.capture.CaptureState().m_hImageReady->isSet());
        EXPECT_FALSE(lone.capture.CaptureState().m_bCaptureRefused);
        EXPECT_TRUE(lone.Untouched());
        EXPECT_EQ(lone.port.liveModeCalls, 0);
    }
}
