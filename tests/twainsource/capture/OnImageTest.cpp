// The capture's completion procedure built alone: a capturer with a port of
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
// there, and a restart of live would be counted through the live part's
// SetLiveMode calls, which the completion never makes.
class LonePort : public IHardwarePort {
public:
    CTWAINCap* LookupCap(uint32_t) override { return nullptr; }
    double GetCapNumber(uint32_t, double defaultValue) override { return defaultValue; }
    bool SetCapNumber(uint32_t, double) override { return false; }
    CTWAINSource* Source() override { return nullptr; }
    CSourceHooks& Hooks() override { return hooks_; }
    uint32_t GuidLo() const override { return 0; }
    uint32_t GuidHi() const override { return 0; }
    UcxCameraTypeSummary& CurrentSummary() override { return summary_; }
    bool SummaryFlagAt(size_t) const override { return false; }
    bool SummaryIsColor() const override { return true; }
    bool SummaryHasScanner() const override { return false; }
    bool SummaryHasCameraGain() const override { return false; }
    bool SummaryHasSaturationControl() const override { return false; }
    std::string GetCameraFileTag() override { return std::string(); }
    int GetCameraTypeName(std::string*) override { return 0; }
    std::string GetApiErrorText(const std::string& function, int) override { return function; }
    CMode* GetLiveMode() override { return nullptr; }
    CMode* GetCaptureMode() override { return nullptr; }
    CImageFormat GetLiveFormat() override { return CImageFormat{}; }
    CImageFormat GetCaptureFormat() override { return CImageFormat{}; }
    int GetColorMatrixPreset() override { return 0; }
    uint8_t* AllocateLiveBuffer(pfbase::GlobalHandle*) override { return nullptr; }
    uint8_t* AllocateCaptureBuffer(pfbase::GlobalHandle*) override { return nullptr; }
    void ShowMemoryError(bool) override {}
    pfui::SIZE GetImageSize(int) override { return pfui::SIZE{0, 0}; }
    pfui::RECT TransformRect(const pfui::RECT& from, int, int, bool, bool) override { return from; }
    bool EffectiveFlipHorizontal() override { return false; }
    bool EffectiveFlipVertical() override { return false; }
    void SetLiveMode(bool) override { ++liveModeCalls; }
    void AbortAcquisition(bool) override {}
    void MeasureFocus(pfbase::GlobalHandle) override {}
    bool SetExposureControl(CTWAINCap*) override { return false; }
    void SetExposureSeconds(double) override {}
    void SetColorSaturation(double) override {}
    void ReadCameraParams() override {}
    void ResetWhiteBalance() override {}
    ucxCompletionProc LiveCompletion(bool) override { return nullptr; }
    ucxCompletionProc CaptureCompletion() override { return nullptr; }
    uintptr_t CompletionUser() override { return 0; }
    UcxScanCalibProc ScannerProgressCallback() override { return nullptr; }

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
        capture.m_pCaptureData = buffer.data();
        capture.m_nCaptureWidth = 2;
        capture.m_nCaptureHeight = 2;
        capture.m_nCaptureChannels = channels;
        capture.m_nCaptureBytes = buffer.size();
    }
    bool Untouched() const {
        for (uint8_t b : buffer)
            if (b != 0xEE) return false;
        return true;
    }
    bool Woken() { return capture.m_bImageReady && capture.m_hImageReady->isSet(); }

    LonePort port;
    CCameraSettings camera;
    CReferenceState refs;
    CCancelRequest cancel;
    CHardwareLive live{port, camera, refs};
    CHardwareCapturer capture{port, live, camera, refs, cancel};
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
        lone.capture.m_pCaptureData = target.buffer ? lone.buffer.data() : nullptr;
        lone.capture.m_nCaptureWidth = target.width;
        lone.capture.m_nCaptureHeight = target.height;
        lone.capture.m_nCaptureChannels = target.channels;
        lone.capture.m_nCaptureBytes = target.bytes;
        EXPECT_EQ(lone.capture.OnImage(UCX_COMPLETION_IMAGE, &image), 1);
        EXPECT_TRUE(lone.Woken());
        EXPECT_EQ(lone.capture.m_bCaptureRefused, !c.fits);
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
        EXPECT_TRUE(lone.capture.m_bCaptureRefused);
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
        lone.capture.m_pCaptureData = nullptr;
        EXPECT_EQ(lone.capture.OnImage(UCX_COMPLETION_IMAGE, &image), 1);
        EXPECT_TRUE(lone.Woken());
        EXPECT_TRUE(lone.capture.m_bCaptureRefused);
        EXPECT_TRUE(lone.Untouched());
        // The same image with the capture waiting: the grey plane as it is.
        lone.capture.m_pCaptureData = lone.buffer.data();
        EXPECT_EQ(lone.capture.OnImage(UCX_COMPLETION_IMAGE_TRIGGERED, &image), 1);
        EXPECT_FALSE(lone.capture.m_bCaptureRefused);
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
        EXPECT_FALSE(lone.capture.m_bImageReady);
        EXPECT_FALSE(lone.capture.m_hImageReady->isSet());
        EXPECT_FALSE(lone.capture.m_bCaptureRefused);
        EXPECT_TRUE(lone.Untouched());
        EXPECT_EQ(lone.port.liveModeCalls, 0);
    }
}
