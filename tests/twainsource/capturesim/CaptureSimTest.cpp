// The capture over the simulated VXC410: the camera API as built delivers
// the full-frame capture with transfer code 0 as three 16-bit planes, and
// the hardware object's bitmaps are the conversion of those planes. The
// simulated scene depends only on the exposure, so the planes of a grab of
// the test's own equal those the capture converts.
#include "CameraApi.h"
#include "CaptureReference.h"
#include "Hardware.h"
#include "KovixTwain.h"

#include "common/Dib.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/HardwareOverSimFixture.h"
#include "twain/Constants.h"

#include "base/GlobalMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using namespace capturetest;
// SetSource writes with these flags first, so that the value is among the allowed ones before it
// is made current.
constexpr uint32_t kValueFlags = CAPITEM_VALUE | CAPITEM_ALLOWED;

// The planes of one grab, copied in the completion procedure.
struct PlaneRecorder {
    // Guards the fields below while the completion procedure fills them; the test reads them
    // without it once wait() has returned true.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    // Stays -1 until Done runs, so a grab that never completed cannot pass for the status 0 the
    // test asks for.
    int32_t status = -1;
    int32_t channels = 0;
    uint32_t bitmask = 0;
    Planes planes{0, 0, 0, {}};

    // Static, so that it fits a plain function pointer; the recorder's address travels in user.
    // The samples are copied because the test still compares against them after
    // ucxFreeInternalMemory. Without an image only the status is taken, but the waiting test is
    // woken all the same.
    static int32_t Done(int32_t status, UcxImage* image, uintptr_t user) {
        auto* self = reinterpret_cast<PlaneRecorder*>(user);
        std::lock_guard<std::mutex> g(self->m);
        self->status = status;
        if (image) {
            self->channels = image->channels;
            self->bitmask = image->bitmask;
            self->planes = Planes{image->dimX, image->dimY, image->channels == 3 ? 3 : 1, {}};
            const size_t n = size_t(image->dimX) * size_t(image->dimY);
            // The order fixes the indexes: 0 blue, 1 green, 2 red. A missing plane is skipped,
            // which leaves fewer than three entries and fails the test's size check.
            for (void* plane : {image->pBlue, image->pGreen, image->pRed}) {
                if (!plane || image->channels != 3) continue;
                const auto* s = static_cast<const uint16_t*>(plane);
                self->planes.plane.emplace_back(s, s + n);
            }
        }
        // Set under the mutex, so the waiter cannot test the flag and then miss the notification.
        self->done = true;
        self->cv.notify_all();
        return 1;
    }
    // Returns false after 120 seconds without a completion. The predicate covers spurious wakeups
    // and a completion that came before the wait began.
    bool wait() {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, 120s, [&] { return done; });
    }
};

class CaptureOverTheSimulatedCamera : public simcamera::HardwareOverSimFixture {
protected:
    CaptureOverTheSimulatedCamera() : HardwareOverSimFixture("capturesim") {}
    void SetUp() override {
        HardwareOverSimFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked for here before the camera is used.
        if (HasFatalFailure()) return;
        // The exposure the camera initialisation would have sent.
        camapi::ucxSetExposureTime(lo_, hi_, 20000);

        // Comes before any SetSource, which fails on a capability the source does not have.
        source_.CreateCapabilities();
        // The formats as the camera offers them; mode 1 current for both.
        ASSERT_NO_FATAL_FAILURE(MakeHardware(source_, hw_));
        ASSERT_NE(hw_->GetCaptureMode(), nullptr);
        // All start at 0, so a capture has no flip, region or sharpening until a case turns it on.
        // Set() can only change capabilities added to this list.
        for (uint32_t id : {ICAP_FLIP_HORIZONTAL, ICAP_FLIP_VERTICAL, ICAP_USE_ROI, ICAP_SHARPEN2, ICAP_AUTOBRIGHT,
                            ICAP_USE_AE_RECT, ICAP_USE_QVORA, ICAP_COLOR_INTERPOLATION, ICAP_MINIMIZE_GAIN,
                            ICAP_NEGATIVE_PATTERN, ICAP_USE_COLOR_MATRIX})
            AddCap(id, TWTY_UINT16, 0);
        AddCap(ICAP_EXPOSURETIME, TWTY_FIX32, 0.03);
        AddCap(ICAP_GAIN, TWTY_FIX32, 1.0);
        AddCap(ICAP_GAMMA, TWTY_FIX32, 0.8);
        AddCap(ICAP_SHADOW, TWTY_FIX32, 5);
        AddCap(ICAP_HIGHLIGHT, TWTY_FIX32, 240);
        // Built by hand because a frame takes four edges instead of one value. They are
        // ten-thousandths of the picture, left, top, right, bottom: here the middle half of the
        // width and 20 to 90 percent of the height.
        CTWAINCap* roi = CTWAINCap::CreateOneValue(ICAP_ROI, TWTY_FRAME, 0, &source_, false, 1);
        roi->SetFrame(2500, 2000, 7500, 9000, CAPITEM_CURRENT | CAPITEM_DEFAULT, nullptr, false);
        hw_->Records().m_caps.Add(roi);
    }
    void TearDown() override {
        // The hardware object goes while the simulated camera of the base fixture is still set up.
        hw_.reset();
        HardwareOverSimFixture::TearDown();
    }
    void AddCap(uint32_t id, uint32_t type, double value) {
        CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, &source_, false, 1);
        cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        hw_->Records().m_caps.Add(cap);
    }
    // The id must have been added by SetUp, since the result of Find is used unchecked. The
    // default value stays as it was.
    void Set(uint32_t id, double value) { hw_->Records().m_caps.Find(id)->SetValue(value, CAPITEM_CURRENT, false, nullptr, false); }
    // Notification is off during both writes, so the source does not react to a half-made change,
    // and on again afterwards. The assertion ends only this helper, not the calling test.
    void SetSource(uint32_t id, double value) {
        CTWAINCap* cap = source_.GetCap(id);
        ASSERT_NE(cap, nullptr);
        cap->SetNotify(false);
        cap->SetValue(value, kValueFlags, true, nullptr, true);
        cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, true);
        cap->SetNotify(true);
    }

    // Declared before hw_ and so destroyed after it; the capabilities in the hardware object's
    // records are created with this object's address.
    CKovixTwain source_;
    std::unique_ptr<CHardware> hw_;
};

// One capture setting. The mechanism also decides the channel order and the row order expected;
// sharpen 0 means none, and n is compared with level n - 1 of the reference.
struct SimCase {
    const char* what;
    int pixelType, bits, mechanism;
    bool flipH, flipV, roi;
    int sharpen;
};

// Records the planes of one grab, then computes from them, for each case, the bitmap the hardware
// object should deliver and compares the two byte by byte.
TEST_F(CaptureOverTheSimulatedCamera, BitmapsAreTheConversionOfTheDeliveredPlanes) {
    SetSource(ICAP_PIXELTYPE, TWPT_RGB);
    SetSource(ICAP_XFERMECH, TWSX_NATIVE);
    SetSource(ICAP_BITDEPTH, 8);
    // A first capture fills the capture record, which stays; the test's own
    // grab with it records the planes.
    pfbase::GlobalHandle first = hw_->AcquireImage(nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    pfbase::GlobalFree(first);
    PlaneRecorder recorder;
    // A copy, so the completion procedure put in below does not reach the hardware object's own
    // later captures.
    UcxAcquisParams params = hw_->Capturer().CaptureState().m_captureParams;
    EXPECT_EQ(params.ccdtransferCode, 0);
    params.complProc = &PlaneRecorder::Done;
    params.completionUser = reinterpret_cast<uintptr_t>(&recorder);
    ASSERT_EQ(camapi::ucxGrab(lo_, hi_, &params, nullptr), UCX_OK);
    ASSERT_TRUE(recorder.wait());
    ASSERT_EQ(recorder.status, 0);
    // Only after the wait, when the recorder has its own copy of the planes.
    EXPECT_EQ(camapi::ucxFreeInternalMemory(lo_, hi_, 1), UCX_OK);
    // Three 16-bit planes of the capture format.
    const CHardware::ImageFormat format = hw_->GetCaptureFormat();
    ASSERT_EQ(recorder.channels, 3);
    ASSERT_EQ(recorder.planes.plane.size(), 3u);
    ASSERT_EQ(recorder.planes.width, format.size.cx);
    ASSERT_EQ(recorder.planes.height, format.size.cy);
    ASSERT_EQ(format.channels, 3);
    // With 12 bits, for example, the mask is 4095.
    EXPECT_EQ(recorder.bitmask, (1u << format.bits) - 1);
    // A scene with content, not an empty frame.
    const auto& green = recorder.planes.plane[1];
    // On a flat frame a wrong flip or region would still compare equal.
    EXPECT_GT(*std::max_element(green.begin(), green.end()), *std::min_element(green.begin(), green.end()));

    const SimCase cases[] = {
        {"colour 8 bits native", TWPT_RGB, 8, TWSX_NATIVE, false, false, false, 0},
        {"colour 16 bits memory, both flips", TWPT_RGB, 16, TWSX_MEMORY, true, true, false, 0},
        {"grey 8 bits, region, mirrored", TWPT_GRAY, 8, TWSX_NATIVE, true, false, true, 0},
        {"colour 8 bits memory, region, sharpened", TWPT_RGB, 8, TWSX_MEMORY, false, false, true, 2},
    };
    for (const SimCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetSource(ICAP_XFERMECH, c.mechanism);
        SetSource(ICAP_PIXELTYPE, c.pixelType);
        SetSource(ICAP_BITDEPTH, c.bits);
        // Every switch is written in every case, because the hardware object keeps the settings of
        // the case before.
        Set(ICAP_FLIP_HORIZONTAL, c.flipH);
        Set(ICAP_FLIP_VERTICAL, c.flipV);
        Set(ICAP_USE_ROI, c.roi);
        Set(ICAP_SHARPEN2, c.sharpen);
        TW_IMAGEINFO info{};
        pfbase::GlobalHandle block = hw_->AcquireImage(&info, nullptr);
        ASSERT_NE(block, nullptr);

        CaptureLayout layout;
        layout.width = format.size.cx;
        layout.height = format.size.cy;
        layout.channels = 3;
        layout.captureBits = format.bits;
        layout.rect = pfui::RECT{0, 0, format.size.cx, format.size.cy};
        if (c.roi) {
            int32_t f[4];
            hw_->Records().m_caps.Find(ICAP_ROI)->GetFrame(f, CAPITEM_CURRENT);
            // Rounds to the nearest pixel: 2500 of a size of 1030 is 257.5 and gives 258.
            auto s = [](int32_t v, int size) { return int32_t(std::trunc(double(v) * size / 10000.0 + 0.5)); };
            pfui::RECT r{s(f[0], format.size.cx), s(f[1], format.size.cy), s(f[2], format.size.cx),
                         s(f[3], format.size.cy)};
            // The region refers to the flipped picture, the planes are unflipped, so its edges are
            // turned back. With a height of 1000, rows 200 to 900 become 100 to 800; the size
            // stays the same.
            if (c.flipV) r = pfui::RECT{r.left, format.size.cy - r.bottom, r.right, format.size.cy - r.top};
            if (c.flipH) r = pfui::RECT{format.size.cx - r.right, r.top, format.size.cx - r.left, r.bottom};
            layout.rect = r;
        }
        layout.samplesPerPixel = c.pixelType == TWPT_GRAY ? 1 : 3;
        layout.bitsPerSample = c.bits;
        layout.redFirst = c.mechanism == TWSX_MEMORY;
        const int w = layout.rect.right - layout.rect.left, h = layout.rect.bottom - layout.rect.top;
        EXPECT_EQ(info.ImageWidth, w);
        EXPECT_EQ(info.ImageLength, h);
        // The full capture width, also when a region makes the bitmap narrower.
        EXPECT_EQ(info.XResolution.Whole, format.size.cx);
        // Rows are padded to four bytes: 101 pixels of three 8-bit samples are 303 bytes and take
        // 304.
        const size_t stride = (size_t(w) * layout.samplesPerPixel * c.bits + 31) / 32 * 4;
        // A native transfer's bitmap is bottom-up; a memory transfer's rows
        // stay top down.
        const bool native = c.mechanism != TWSX_MEMORY;
        // The lookup table is the hardware object's own, so the comparison covers how it is
        // applied, not what it contains.
        std::vector<uint8_t> rows = Expected(recorder.planes, layout, hw_->Live().LiveState().m_lut16);
        // Bottom-up storage and a vertical flip cancel each other: the rows are reversed for a
        // native transfer without the flip or a memory transfer with it, and left alone otherwise.
        rows = Flipped(rows, w, h, stride, size_t(layout.samplesPerPixel * c.bits / 8), c.flipH, native != c.flipV);
        // Done last, on the rows already cut to the region and flipped.
        if (c.sharpen > 0)
            rows = SharpenReference(rows, w, h, int(stride), layout.samplesPerPixel, c.sharpen - 1, 255);
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biWidth, w);
        // A negative height marks a top-down bitmap.
        EXPECT_EQ(header->biHeight, native ? h : -h);
        const uint8_t* bits = DIBBitsPointer(header);
        size_t differing = 0;
        // Counted, so that a wrong bitmap gives one failure per case and not one per byte.
        for (size_t i = 0; i < rows.size(); ++i) differing += rows[i] != bits[i];
        EXPECT_EQ(differing, 0u);
        pfbase::GlobalUnlock(block);
        pfbase::GlobalFree(block);
    }
}

} // namespace

// An abort that comes once the capture has begun, before its grab (here from
// the application's progress-information callback, the first thing the
// capture does), ends that capture; it does not carry over to the next one.
TEST_F(CaptureOverTheSimulatedCamera, AnAbortBeforeTheGrabEndsTheCaptureAndOnlyIt) {
    SetSource(ICAP_PIXELTYPE, TWPT_RGB);
    SetSource(ICAP_XFERMECH, TWSX_NATIVE);
    SetSource(ICAP_BITDEPTH, 8);
    int starts = 0;
    hw_->Hooks().progressInfo = [&](int32_t value) {
        // The count goes up only for value 1, and the abort is given only at the first such call,
        // so later captures are counted but left to run.
        if (value == 1 && ++starts == 1) hw_->AbortAcquisition(true);
        return 0;
    };
    EXPECT_EQ(hw_->AcquireImage(nullptr, nullptr), nullptr);
    // Shows that the capture had begun, so the null result is not from a refusal before the
    // callback.
    EXPECT_EQ(starts, 1);

    // The abort is not left over for a capture that follows.
    hw_->AbortAcquisition(true);
    pfbase::GlobalHandle block = hw_->AcquireImage(nullptr, nullptr);
    EXPECT_NE(block, nullptr);
    // The second capture reported its start as well, exactly once.
    EXPECT_EQ(starts, 2);
    if (block) pfbase::GlobalFree(block);
    // The hook refers to the local counter and must not outlive it; the checks above are
    // non-fatal, so this line is reached even when they fail.
    hw_->Hooks().progressInfo = nullptr;
}
