// The hardware object's capture over the scripted camera API. The test
// plays the camera API's worker: once the capture's grab arrived it hands a
// generated image to the completion procedure the capture registered. The
// bitmaps are held against the conversion computed from the planes; the
// wait runs on a test clock.
#include "CaptureReference.h"
#include "Hardware.h"
#include "HardwareCapture.h"
#include "HardwareTestSupport.h"
#include "KovixTwain.h"

#include "common/Dib.h"
#include "common/Registry.h"
#include "common/TwainSourceDD.h"
#include "registry/Registry.h"
#include "twain/Constants.h"

#include "base/Alloc.h"
#include "base/Clock.h"
#include "base/Delay.h"
#include "base/GlobalMemory.h"
#include "base/Interaction.h"
#include "../../platform/TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace capturetest;

// The capture size for the whole test: 12 x 8 pixels with three 16-bit channels make 576 bytes in
// the capture buffer. A width of 12 gives rows without padding at full size, so padded rows arise
// only from regions of other widths.
constexpr int kWidth = 12;
constexpr int kHeight = 8;
constexpr uint32_t kValueFlags = CAPITEM_VALUE | CAPITEM_ALLOWED;

// A clock that moves only when told, readable from any thread.
class TestClock : public pfbase::ClockSource {
public:
    bool performanceFrequency(int64_t* f) override {
        *f = 1000;
        return true;
    }
    bool performanceCounter(int64_t* t) override {
        *t = ms_;
        return true;
    }
    int64_t epochMillis() override { return ms_; }
    int64_t monotonicMillis() override { return ms_; }
    void advance(int64_t ms) { ms_ += ms; }

private:
    // Atomic because the test thread advances it while a capture on another thread reads it.
    std::atomic<int64_t> ms_{1000000};
};

// Polls the condition once a millisecond and gives up after the limit. It measures on
// std::chrono's steady clock, so it keeps running while a TestClock stands still. The condition is
// tested before the time, so one that already holds succeeds whatever the limit.
template <class F>
bool WaitFor(F done, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The image the camera API would deliver: planes and the record on them.
struct Delivered {
    Planes planes;
    UcxImage image{};
    explicit Delivered(const Planes& p) : planes(p) {
        image.Version = UCX_TAG_300V;
        image.Bytes = sizeof image;
        image.dimX = p.width;
        image.dimY = p.height;
        image.channels = p.channels;
        image.bytesperPixel = 2;
        // Bytes of one plane, not of the whole image: 12 * 8 * 2 = 192 here.
        image.channelBytes = uint32_t(p.width * p.height * 2);
        if (p.channels == 3) {
            image.pBlue = planes.plane[0].data();
            image.pGreen = planes.plane[1].data();
            image.pRed = planes.plane[2].data();
        } else {
            image.pBw = planes.plane[0].data();
        }
    }
};

// Joins the scripted camera API, a capability source and one hardware object into a camera that
// can capture. Each test changes capabilities or records, starts AcquireImage, and has the image
// delivered from a second thread or leaves the wait to end in failure.
class Capture : public ::testing::Test {
protected:
    Capture() : folder_("capture"), root_(folder_.path().string()) {}

    void SetUp() override {
        // The order matters: an API library that is still loaded goes first, the script binds only
        // after the scripted one is loaded, and its counters and answers are reset before the
        // hardware object is built.
        camapi::UnloadCameraApiLibrary();
        ASSERT_EQ(camapi::LoadCameraApiLibrary(1, hwtest::Folder("camapi-scripted").c_str(), nullptr, false), 87);
        ASSERT_TRUE(script_.Bind());
        script_.Reset();
        // The capabilities must exist before SetSource is called further down, since it looks them
        // up in the source.
        source_.CreateCapabilities();
        hw_ = std::make_unique<CHardware>(&source_);
        CameraList().guids[0] = hwtest::kScriptedGuid;
        CameraList().count = 1;
        hw_->Records().m_nSensorWidth = 40;
        hw_->Records().m_nSensorHeight = 30;
        capture_ = Mode(kWidth, kHeight, 3, 14);
        live_ = Mode(kWidth, kHeight, 3, 14);
        // The capability items keep the addresses of these two members. A test can therefore
        // change capture_ or live_ afterwards and the next capture or table build sees it, as the
        // shot count and bit depth tests do.
        AddFormat(ICAP_CAPT_FORMAT_ID, &capture_);
        AddFormat(ICAP_LIVE_FORMAT_ID, &live_);
        for (uint32_t id : {ICAP_FLIP_HORIZONTAL, ICAP_FLIP_VERTICAL, ICAP_USE_ROI, ICAP_SHARPEN2, ICAP_AUTOBRIGHT,
                            ICAP_USE_AE_RECT, ICAP_USE_QVORA, ICAP_COLOR_INTERPOLATION, ICAP_MINIMIZE_GAIN,
                            ICAP_NEGATIVE_PATTERN, ICAP_USE_COLOR_MATRIX})
            AddCap(id, TWTY_UINT16, 0);
        AddCap(ICAP_EXPOSURETIME, TWTY_FIX32, 0.05);
        AddCap(ICAP_GAIN, TWTY_FIX32, 1.0);
        AddCap(ICAP_GAMMA, TWTY_FIX32, 0.8);
        AddCap(ICAP_SHADOW, TWTY_FIX32, 10);
        AddCap(ICAP_HIGHLIGHT, TWTY_FIX32, 220);
        CTWAINCap* roi = CTWAINCap::CreateOneValue(ICAP_ROI, TWTY_FRAME, 0, &source_, false, 1);
        // Frame coordinates are ten-thousandths of the capture size, so 0 to 10000 covers the full
        // image.
        roi->SetFrame(0, 0, 10000, 10000, CAPITEM_CURRENT | CAPITEM_DEFAULT, nullptr, false);
        hw_->Records().m_caps.Add(roi);
        SetSource(ICAP_PIXELTYPE, TWPT_RGB);
        SetSource(ICAP_XFERMECH, TWSX_NATIVE);
        SetSource(ICAP_BITDEPTH, 8);
    }
    void TearDown() override {
        // The hardware object goes first, while the source, the modes its capabilities point to
        // and the scripted library still exist. Left to the member destructors, capture_ and live_
        // would be gone before it.
        hw_.reset();
        script_.Reset();
        // The camera list is shared beyond this fixture, so the scripted camera is taken out again
        // for whatever test runs next.
        CameraList() = HardwareCameraList{};
        camapi::UnloadCameraApiLibrary();
    }

    static CMode Mode(int width, int height, uint32_t channels, uint32_t bits) {
        CMode m;
        m.m_ModeId = 1;
        m.m_Width = width;
        m.m_Height = height;
        m.m_Channels = channels;
        m.m_Bits = bits;
        m.m_BytesPerSample = 2;
        return m;
    }
    // Adds an enumeration with the single item 1, made current and default, and hangs the mode on
    // that item as user data. Only the pointer is handed over, so the mode must outlive the
    // capability.
    void AddFormat(uint32_t id, CMode* mode) {
        CTWAINCap* cap = CTWAINCap::CreateEnumeration(id, TWTY_UINT16, 0, &source_, false, 1);
        CCapItem* item = nullptr;
        cap->SetValue(1, kValueFlags | CAPITEM_CURRENT | CAPITEM_DEFAULT, false, &item, true);
        item->SetUserData(mode);
        hw_->Records().m_caps.Add(cap);
    }
    void AddCap(uint32_t id, uint32_t type, double value) {
        CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, &source_, false, 1);
        cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        hw_->Records().m_caps.Add(cap);
    }
    // Changes the current value only and leaves the default alone. The assertion returns from this
    // helper, not from the calling test, so a missing capability is reported but the test runs on.
    void Set(uint32_t id, double value) {
        CTWAINCap* cap = hw_->Records().m_caps.Find(id);
        ASSERT_NE(cap, nullptr) << std::hex << id;
        cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, false);
    }
    // The result of Find is used unchecked, so the capability must have been added in SetUp.
    double Get(uint32_t id) { return hw_->Records().m_caps.Find(id)->GetCurrentValue(); }
    // A value of the device source's own capabilities, offered if it is not.
    void SetSource(uint32_t id, double value) {
        CTWAINCap* cap = source_.GetCap(id);
        ASSERT_NE(cap, nullptr) << std::hex << id;
        // Notification stays off across both calls. The first adds the value to those offered and
        // allowed, the second makes it current.
        cap->SetNotify(false);
        cap->SetValue(value, kValueFlags, true, nullptr, true);
        cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, true);
        cap->SetNotify(true);
    }

    // Runs the capture while the test's camera worker delivers `delivered`
    // (nothing when null) once the capture's grab arrived.
    pfbase::GlobalHandle Acquire(TW_IMAGEINFO* info, Delivered* delivered, pfbase::GlobalHandle reuse = nullptr) {
        // Counted before the worker starts and before the capture begins, so a grab that comes
        // quickly is still seen as new. Grabs from earlier captures in the same test do not count.
        const int grabs = script_.Calls(camapi::kRow_ucxGrab);
        std::thread worker([&] {
            if (!delivered) return;
            if (!WaitFor([&] { return script_.Calls(camapi::kRow_ucxGrab) > grabs; })) return;
            // The procedure and its user value are read only after the grab, when the capture has
            // filled its record. The call runs on the worker thread while AcquireImage waits on
            // the test's own.
            const UcxAcquisParams& p = hw_->Capturer().CaptureState().m_captureParams;
            p.complProc(0, &delivered->image, p.completionUser);
        });
        pfbase::GlobalHandle block = hw_->AcquireImage(info, reuse);
        // The worker uses this function's locals and the caller's image by reference, so it has to
        // finish before either can go. A thread destroyed while still joinable would end the
        // program.
        worker.join();
        return block;
    }

    // The order of declaration counts: root_ is built from the path of folder_, and source_ stands
    // before hw_, which holds a pointer to it.
    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;
    hwtest::Script script_;
    CKovixTwain source_;
    std::unique_ptr<CHardware> hw_;
    CMode capture_, live_;
    // Failed captures pause before freeing; not here.
    pfbase::ScopedDelayHook noPauses_{[](uint32_t) {}};
};

// The region of interest in capture pixels: the frame scaled and rounded,
// mirrored with the flips.
pfui::RECT RegionOf(const int32_t f[4], bool flipV, bool flipH) {
    // Rounds halves up by adding 0.5 and truncating. For the frame 1000, 0, 6000, 5000 the sides
    // 1.2, 0, 7.2 and 4 become 1, 0, 7 and 4; with both flips the rectangle turns into left 5, top
    // 4, right 11, bottom 8.
    auto s = [](int32_t v, int size) { return int32_t(std::trunc(double(v) * size / 10000.0 + 0.5)); };
    pfui::RECT r{s(f[0], kWidth), s(f[1], kHeight), s(f[2], kWidth), s(f[3], kHeight)};
    if (flipV) r = pfui::RECT{r.left, kHeight - r.bottom, r.right, kHeight - r.top};
    if (flipH) r = pfui::RECT{kWidth - r.right, r.top, kWidth - r.left, r.bottom};
    return r;
}

// One capture setting. The frame counts only when roi is set. Sharpen is 0 for none or 1 to 5 for
// a strength, which the reference filter takes as index 0 to 4.
struct CaptureCase {
    const char* what;
    int pixelType, bits, mechanism;
    bool flipH, flipV;
    bool roi;
    int32_t frame[4];
    int sharpen;
};

// The cases cross colour and grey, 8 and 16 bits, both transfer kinds, flips, regions and
// sharpening. The odd region is 5 pixels wide, so its grey 16-bit rows hold 10 bytes of samples
// and 2 of padding.
const CaptureCase kCaptures[] = {
    {"colour 8 bits native", TWPT_RGB, 8, TWSX_NATIVE, false, false, false, {0, 0, 0, 0}, 0},
    {"colour 8 bits memory", TWPT_RGB, 8, TWSX_MEMORY, false, false, false, {0, 0, 0, 0}, 0},
    {"colour 16 bits memory", TWPT_RGB, 16, TWSX_MEMORY, false, false, false, {0, 0, 0, 0}, 0},
    {"grey 8 bits", TWPT_GRAY, 8, TWSX_NATIVE, false, false, false, {0, 0, 0, 0}, 0},
    {"grey 16 bits", TWPT_GRAY, 16, TWSX_MEMORY, false, false, false, {0, 0, 0, 0}, 0},
    {"colour mirrored", TWPT_RGB, 8, TWSX_NATIVE, true, false, false, {0, 0, 0, 0}, 0},
    {"colour flipped", TWPT_RGB, 8, TWSX_NATIVE, false, true, false, {0, 0, 0, 0}, 0},
    {"grey 16 bits both flips", TWPT_GRAY, 16, TWSX_MEMORY, true, true, false, {0, 0, 0, 0}, 0},
    {"region", TWPT_RGB, 8, TWSX_NATIVE, false, false, true, {2500, 2500, 7500, 10000}, 0},
    {"region flipped and mirrored", TWPT_RGB, 16, TWSX_MEMORY, true, true, true, {1000, 0, 6000, 5000}, 0},
    {"region of odd width, grey 16 bits", TWPT_GRAY, 16, TWSX_MEMORY, false, false, true, {0, 1250, 4200, 8750}, 0},
    {"sharpened 8 bits", TWPT_RGB, 8, TWSX_NATIVE, false, false, false, {0, 0, 0, 0}, 1},
    {"sharpened 16 bits grey", TWPT_GRAY, 16, TWSX_MEMORY, false, true, false, {0, 0, 0, 0}, 5},
    {"sharpened region", TWPT_RGB, 16, TWSX_NATIVE, true, false, true, {2000, 2000, 9000, 9000}, 3},
};

// Runs each setting through a full capture, then builds the same bitmap step by step from the
// planes and compares the information record, the bitmap header and the row bytes.
TEST_F(Capture, GivesTheBitmapTheConversionDefines) {
    unsigned seed = 11;
    for (const CaptureCase& c : kCaptures) {
        SCOPED_TRACE(c.what);
        SetSource(ICAP_XFERMECH, c.mechanism);
        SetSource(ICAP_PIXELTYPE, c.pixelType);
        SetSource(ICAP_BITDEPTH, c.bits);
        Set(ICAP_FLIP_HORIZONTAL, c.flipH);
        Set(ICAP_FLIP_VERTICAL, c.flipV);
        Set(ICAP_USE_ROI, c.roi);
        Set(ICAP_SHARPEN2, c.sharpen);
        // Cases without a region leave the frame of an earlier case in the capability. They still
        // expect the full 12 x 8 image, so they also show that the frame is ignored when the
        // region is off.
        if (c.roi) hw_->Records().m_caps.Find(ICAP_ROI)->SetFrame(c.frame[0], c.frame[1], c.frame[2], c.frame[3],
                                                         CAPITEM_CURRENT, nullptr, false);
        // A new seed for each case gives a new image, so rows left over from the case before
        // cannot pass as a match. Some samples exceed 14 bits, which brings the clamping to 16383
        // into play.
        Delivered delivered(MakePlanes(kWidth, kHeight, 3, 14, seed++));
        const int frees = script_.Calls(camapi::kRow_ucxFreeInternalMemory);
        TW_IMAGEINFO info{};
        pfbase::GlobalHandle block = Acquire(&info, &delivered);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxFreeInternalMemory), frees + 1);

        CaptureLayout layout;
        layout.width = kWidth;
        layout.height = kHeight;
        layout.channels = 3;
        layout.captureBits = 14;
        layout.rect = c.roi ? RegionOf(c.frame, c.flipV, c.flipH) : pfui::RECT{0, 0, kWidth, kHeight};
        layout.samplesPerPixel = c.pixelType == TWPT_GRAY ? 1 : 3;
        layout.bitsPerSample = c.bits;
        // A memory transfer has its colour samples in the order red, green, blue; a native one has
        // blue first, as Windows bitmaps do.
        layout.redFirst = c.mechanism == TWSX_MEMORY;
        const int w = layout.rect.right - layout.rect.left, h = layout.rect.bottom - layout.rect.top;
        // Rows are rounded up to whole 32-bit words. The sharpened region is 9 pixels of 48 bits,
        // 432 bits in all, which gives 14 words or 56 bytes for 54 bytes of samples.
        const size_t stride = (size_t(w) * layout.samplesPerPixel * c.bits + 31) / 32 * 4;
        const size_t pixel = size_t(layout.samplesPerPixel * c.bits / 8);

        // The information record: the resolution stays the full width.
        EXPECT_EQ(info.XResolution.Whole, kWidth);
        EXPECT_EQ(info.YResolution.Whole, kWidth);
        EXPECT_EQ(info.XResolution.Frac, 0);
        EXPECT_EQ(info.ImageWidth, w);
        EXPECT_EQ(info.ImageLength, h);
        EXPECT_EQ(info.SamplesPerPixel, layout.samplesPerPixel);
        // The record has eight entries whatever the image. Those past the samples in use must be
        // zero: grey fills one, colour three.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(info.BitsPerSample[i], i < layout.samplesPerPixel ? c.bits : 0) << i;
        EXPECT_EQ(info.BitsPerPixel, layout.samplesPerPixel * c.bits);
        EXPECT_EQ(info.Planar, 0);
        EXPECT_EQ(info.PixelType, c.pixelType);
        EXPECT_EQ(info.Compression, TWCP_NONE);

        // Converted top down, then for a native transfer turned bottom-up
        // unless a flip was asked (a memory transfer's rows stay top down,
        // turned only when asked), mirrored when asked, then sharpened.
        const bool native = c.mechanism != TWSX_MEMORY;
        // The table is taken from the live state after the capture, so this comparison checks how
        // the table is applied. What the table holds is checked in the gradation test.
        std::vector<uint8_t> rows = Expected(delivered.planes, layout, hw_->Live().LiveState().m_lut16);
        // The rows are turned over when exactly one of the two holds: a native transfer, which is
        // stored bottom-up, or a vertical flip. With both, the two turns cancel and the rows stay
        // as converted.
        rows = Flipped(rows, w, h, stride, pixel, c.flipH, native != c.flipV);
        if (c.sharpen > 0) {
            if (c.bits == 16) {
                std::vector<uint16_t> words(rows.size() / 2);
                std::memcpy(words.data(), rows.data(), rows.size());
                // The filter counts its row length in samples, not bytes, hence half the stride
                // for 16-bit data. The stride is a multiple of four, so the division leaves
                // nothing over.
                words = SharpenReference(words, w, h, int(stride / 2), layout.samplesPerPixel, c.sharpen - 1, 65535);
                std::memcpy(rows.data(), words.data(), rows.size());
            } else {
                rows = SharpenReference(rows, w, h, int(stride), layout.samplesPerPixel, c.sharpen - 1, 255);
            }
        }
        auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biWidth, w);
        // In a Windows bitmap header a positive height means rows stored bottom-up and a negative
        // one rows stored top down.
        EXPECT_EQ(header->biHeight, native ? h : -h);
        EXPECT_EQ(header->biBitCount, layout.samplesPerPixel * c.bits);
        EXPECT_EQ(header->biSizeImage, stride * size_t(h));
        const uint8_t* bits = DIBBitsPointer(header);
        // Whole rows are compared, padding included. The reference leaves padding at zero, so the
        // capture must clear it too.
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), bits));
        pfbase::GlobalUnlock(block);
        pfbase::GlobalFree(block);
    }
}

TEST_F(Capture, FillsTheCaptureRecordAndKeepsIt) {
    // The last three fields are the values expected in the acquisition record: runas, then level
    // in trigger and count in triggerCount. Qvora applies only to the single shot here; with four
    // shots on a scanner the scan sharpening takes its place, and without the scanner feature both
    // stay zero.
    const struct {
        const char* what;
        bool qvora;
        bool scanner;
        double shots;
        int32_t runas;
        uint8_t level, count;
    } cases[] = {
        {"single shot", false, false, 1.0, 0, 0, 0},
        {"Qvora", true, false, 1.0, 8, 3, 0},
        {"Qvora asked of a scan mode", true, true, 4.0, 0, 0, 2},
        {"scan mode of a scanner", false, true, 4.0, 0, 0, 2},
        {"scan mode without a scanner", false, false, 4.0, 0, 0, 0},
    };
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    // The two settings differ, 3 and 2, so a mix-up of trigger and triggerCount would show.
    registry.WriteInt("Camera params", "Qvora value", 3, nullptr, pfreg::Root::CurrentUser);
    registry.WriteInt("Camera params", "Scan sharpening value", 2, nullptr, pfreg::Root::CurrentUser);
    Set(ICAP_COLOR_INTERPOLATION, 1);
    Set(ICAP_USE_COLOR_MATRIX, 3200);
    hw_->Records().m_bBlackRefValid = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Set(ICAP_USE_QVORA, c.qvora);
        hw_->Records().m_summaries[0].SupportedFeatures[9] = c.scanner;
        capture_.m_ShotCount = c.shots;
        Delivered delivered(MakePlanes(kWidth, kHeight, 3, 14, 5));
        // No information record is passed, so this also covers a capture whose caller does not
        // want one.
        pfbase::GlobalHandle block = Acquire(nullptr, &delivered);
        ASSERT_NE(block, nullptr);
        pfbase::GlobalFree(block);
        // Read after the capture has returned and its bitmap is freed: the record must keep its
        // values in the capture state beyond the call.
        const UcxAcquisParams& p = hw_->Capturer().CaptureState().m_captureParams;
        EXPECT_EQ(p.Version, UCX_TAG_300V);
        EXPECT_EQ(p.Bytes, sizeof(UcxAcquisParams));
        EXPECT_EQ(p.runas, c.runas);
        EXPECT_EQ(p.mode, 1);
        EXPECT_EQ(p.rcsensorBounds[0], 0);
        EXPECT_EQ(p.rcsensorBounds[1], 0);
        EXPECT_EQ(p.rcsensorBounds[2], 40);
        EXPECT_EQ(p.rcsensorBounds[3], 30);
        EXPECT_EQ(p.buseblackref, 1);
        EXPECT_EQ(p.busewhiteref, 0);
        EXPECT_EQ(p.bwhitebalance, 1);
        EXPECT_EQ(p.correctColors, 1);
        EXPECT_EQ(p.ciCode, 1);
        EXPECT_EQ(p.ccdtransferCode, 0);
        EXPECT_EQ(p.complProc, &CHardware::ImgCaptureProc);
        // The completion procedure is static and gets its hardware object back from this user
        // value, so it must be the object's address.
        EXPECT_EQ(p.completionUser, reinterpret_cast<uintptr_t>(hw_.get()));
        EXPECT_EQ(p.trigger, c.level);
        EXPECT_EQ(p.triggerCount, c.count);
        EXPECT_EQ(p.notifymask, 0u);
        EXPECT_EQ(p.progressProc, nullptr);
    }
}

// The wait on the test clock: still waiting a millisecond before the limit,
// failed at it, with a null result, the live state restored and the
// automatic exposure back on.
TEST_F(Capture, TimesOutByTheExposureOnThePlatformClock) {
    // The expected limits allow 60 seconds for each second of exposure, and 0.5 s still gets 60000
    // ms. Gain 2 moved into a 2 s exposure makes it 4 s and so 240000; Qvora multiplies that by
    // ten. A gain that is not minimised leaves the limit alone.
    const struct {
        const char* what;
        double exposure;
        int minimize;
        double gain;
        bool qvora;
        int64_t limit;
        bool live;
    } cases[] = {
        {"half a second", 0.5, 0, 1.0, false, 60000, false},
        {"two seconds", 2.0, 0, 1.0, false, 120000, true},
        {"two seconds at gain 2 minimised", 2.0, 1, 2.0, false, 240000, false},
        {"the same with Qvora", 2.0, 1, 2.0, true, 2400000, true},
        {"gain 2 not minimised", 2.0, 0, 2.0, false, 120000, false},
    };
    TestClock clock;
    pfbase::ScopedClock scoped(clock);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Set(ICAP_EXPOSURETIME, c.exposure);
        Set(ICAP_MINIMIZE_GAIN, c.minimize);
        Set(ICAP_GAIN, c.gain);
        Set(ICAP_USE_QVORA, c.qvora);
        Set(ICAP_AUTOBRIGHT, 1);
        Set(ICAP_USE_AE_RECT, 1);
        // Stands for live mode running before the capture; m_bLive must match it once the capture
        // has failed.
        hw_->Live().LiveState().m_bLiveThreadActive = c.live;
        const int grabs = script_.Calls(camapi::kRow_ucxGrab);
        // Declared before the future on purpose. A future from std::async waits for its task when
        // destroyed, so the flag the task writes is still there if an assertion leaves the loop
        // early.
        std::atomic<bool> done{false};
        auto result = std::async(std::launch::async, [&] {
            pfbase::GlobalHandle block = hw_->AcquireImage(nullptr, nullptr);
            done = true;
            return block;
        });
        // The clock moves only once the grab shows that the capture is under way. Time added
        // before that might not count towards the wait.
        ASSERT_TRUE(WaitFor([&] { return script_.Calls(camapi::kRow_ucxGrab) > grabs; }));
        clock.advance(c.limit - 1);
        // Real time, not the test clock: it gives the capture's thread the chance to end too
        // early, which the next check would then notice.
        std::this_thread::sleep_for(50ms);
        EXPECT_FALSE(done) << "ended before its time";
        clock.advance(1);
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(result.get(), nullptr);
        EXPECT_EQ(hw_->Live().LiveState().m_bLive, c.live);
        EXPECT_EQ(Get(ICAP_AUTOBRIGHT), 1);
        EXPECT_EQ(Get(ICAP_USE_AE_RECT), 1);
        EXPECT_EQ(hw_->Capturer().CaptureState().m_pCaptureData, nullptr);
        // Ends the live mode that the failed capture may have brought back, so the next case
        // starts without it.
        hw_->SetLiveMode(false);
    }
}

TEST_F(Capture, AnAbortDuringTheWaitEndsItAsATimeOut) {
    TestClock clock;   // frozen: only the abort can end the wait
    pfbase::ScopedClock scoped(clock);
    for (bool live : {false, true}) {
        SCOPED_TRACE(live);
        hw_->Live().LiveState().m_bLiveThreadActive = live;
        const int grabs = script_.Calls(camapi::kRow_ucxGrab);
        const int aborts = script_.Calls(camapi::kRow_ucxAbortAcquisition);
        auto result = std::async(std::launch::async, [&] { return hw_->AcquireImage(nullptr, nullptr); });
        ASSERT_TRUE(WaitFor([&] { return script_.Calls(camapi::kRow_ucxGrab) > grabs; }));
        // Called from the test's thread while the capture waits on the other, which is how an
        // abort reaches a capture in progress.
        hw_->AbortAcquisition(true);
        ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(result.get(), nullptr);
        EXPECT_EQ(hw_->Live().LiveState().m_bLive, live);
        // The flag must be down again, or it would still mark an abort for the next capture.
        EXPECT_FALSE(hw_->Capturer().CaptureState().m_bCaptureAborted);
        // The abort asked for, and the failed capture's own.
        EXPECT_GE(script_.Calls(camapi::kRow_ucxAbortAcquisition), aborts + 2);
        hw_->SetLiveMode(false);
    }
}

TEST_F(Capture, AFailedGrabFailsTheCaptureAndFreesTheBlockItWasGiven) {
    script_.SetAnswer(camapi::kRow_ucxGrab, UCX_ERR_CAMERA_BUSY);
    hw_->Live().LiveState().m_bLiveThreadActive = false;
    // At 24 pixels a row the block holds 576 bytes of rows where the capture needs 288. It is
    // large enough, so the failure comes from the grab and not from the memory.
    pfbase::GlobalHandle reuse = AllocateDIB(pfui::SIZE{2 * kWidth, kHeight}, 24, 0);
    ASSERT_NE(reuse, nullptr);
    EXPECT_EQ(hw_->AcquireImage(nullptr, reuse), nullptr);
    EXPECT_EQ(hw_->Capturer().CaptureState().m_pCaptureData, nullptr);
    // A size of zero shows that the handle no longer names a block. The caller gets null back and
    // must not free the block again.
    EXPECT_EQ(pfbase::GlobalSize(reuse), 0u) << "the block given for reuse is freed";
}

TEST_F(Capture, NoMemoryForTheBitmapIsReportedAndFailsTheCapture) {
    hw_->Live().LiveState().m_bLiveThreadActive = true;
    // Cleared first, so that the 300 found afterwards comes from this capture.
    source_.SetCapValue(CAP_ERROR_INFO, 0, CAPITEM_CURRENT, false);
    const int grabs = script_.Calls(camapi::kRow_ucxGrab);
    {
        // The braces limit the failing allocations to the capture; the checks and the end of live
        // mode run with memory available again.
        pfbase::AllocationFailureScope noMemory(1, true);
        EXPECT_EQ(hw_->AcquireImage(nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(source_.GetCapValue(CAP_ERROR_INFO, -1, CAPITEM_CURRENT), 300);
    // No grab for the capture; only live mode came back.
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab), grabs + 1);
    EXPECT_TRUE(hw_->Live().LiveState().m_bLive);
    hw_->SetLiveMode(false);
}

// The block given for reuse is the capture's: when the capture's own
// bitmap cannot be had (the block too small and no memory to grow it), it
// is freed as on every other failure.
TEST_F(Capture, NoMemoryToGrowTheBlockGivenFreesIt) {
    hw_->Live().LiveState().m_bLiveThreadActive = false;
    source_.SetCapValue(CAP_ERROR_INFO, 0, CAPITEM_CURRENT, false);
    // A 4 x 4 block has 48 bytes of rows against the 288 needed, so the capture has to grow it and
    // runs into the failing allocation.
    pfbase::GlobalHandle reuse = AllocateDIB(pfui::SIZE{4, 4}, 24, 0);
    ASSERT_NE(reuse, nullptr);
    // Counted with the block already allocated. One less at the end means that it was freed and
    // that nothing else was left behind.
    const std::size_t live = pfbase::GlobalLiveBlocks();
    {
        pfbase::AllocationFailureScope noMemory(1, true);
        EXPECT_EQ(hw_->AcquireImage(nullptr, reuse), nullptr);
    }
    EXPECT_EQ(source_.GetCapValue(CAP_ERROR_INFO, -1, CAPITEM_CURRENT), 300);
    EXPECT_EQ(pfbase::GlobalSize(reuse), 0u) << "the block given for reuse is freed";
    EXPECT_EQ(pfbase::GlobalLiveBlocks(), live - 1);
}

TEST_F(Capture, ABlockLargeEnoughIsUsedAgain) {
    pfbase::GlobalHandle reuse = AllocateDIB(pfui::SIZE{4 * kWidth, kHeight}, 24, 0);
    Delivered delivered(MakePlanes(kWidth, kHeight, 3, 14, 9));
    pfbase::GlobalHandle block = Acquire(nullptr, &delivered, reuse);
    // The same handle comes back, so there is one block to free and not two.
    EXPECT_EQ(block, reuse);
    pfbase::GlobalFree(block);
}

TEST_F(Capture, ANonFittingImageIsRefusedAndFailsTheCapture) {
    // Each case spoils one thing in a record that otherwise fits, so a refusal can be put down to
    // that alone. The image goes first straight to the completion procedure, then through a whole
    // capture.
    struct Bad {
        const char* what;
        void (*spoil)(Delivered&);
    } cases[] = {
        {"one column more", [](Delivered& d) { d.image.dimX += 1; }},
        {"one row less", [](Delivered& d) { d.image.dimY -= 1; }},
        {"one channel", [](Delivered& d) { d.image.channels = 1; d.image.pBw = d.planes.plane[0].data(); }},
        {"a bitmap", [](Delivered& d) { d.image.channels = UCX_CHANNELS_DIB; }},
        {"no blue plane", [](Delivered& d) { d.image.pBlue = nullptr; }},
        {"8-bit planes", [](Delivered& d) { d.image.bytesperPixel = 1; }},
        {"planes shorter than they must be", [](Delivered& d) { d.image.channelBytes -= 2; }},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture buffer as a capture sets it up, the image delivered
        // straight to the completion procedure.
        std::vector<uint8_t> buffer(size_t(kWidth) * kHeight * 6 + 64, 0x5A);
        hw_->Capturer().CaptureState().m_pCaptureData = buffer.data();
        hw_->Capturer().CaptureState().m_nCaptureBytes = size_t(kWidth) * kHeight * 6;
        hw_->Capturer().CaptureState().m_nCaptureWidth = kWidth;
        hw_->Capturer().CaptureState().m_nCaptureHeight = kHeight;
        hw_->Capturer().CaptureState().m_nCaptureChannels = 3;
        // The event and the flag are both cleared, so finding them set afterwards proves that this
        // call raised them, even for a refused image.
        hw_->Capturer().CaptureState().m_hImageReady->reset();
        hw_->Capturer().CaptureState().m_bImageReady = false;
        Delivered delivered(MakePlanes(kWidth, kHeight, 3, 14, 3));
        c.spoil(delivered);
        EXPECT_EQ(CHardware::ImgCaptureProc(0, &delivered.image, reinterpret_cast<uintptr_t>(hw_.get())), 1);
        EXPECT_TRUE(hw_->Capturer().CaptureState().m_bCaptureRefused);
        EXPECT_TRUE(hw_->Capturer().CaptureState().m_bImageReady);
        EXPECT_TRUE(hw_->Capturer().CaptureState().m_hImageReady->isSet()) << "the capture wakes and fails at once";
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0x5A; }));
        // The buffer ends with this round of the loop, so the capture state must not go on
        // pointing to it.
        hw_->Capturer().CaptureState().m_pCaptureData = nullptr;

        Delivered spoiled(MakePlanes(kWidth, kHeight, 3, 14, 4));
        c.spoil(spoiled);
        const int frees = script_.Calls(camapi::kRow_ucxFreeInternalMemory);
        // Through a full capture the refusal must give a null result, and the camera API's image
        // must still be released exactly once.
        EXPECT_EQ(Acquire(nullptr, &spoiled), nullptr);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxFreeInternalMemory), frees + 1) << "the refused image freed";
    }
    // The fitting image is copied as blue, green, red words.
    std::vector<uint8_t> buffer(size_t(kWidth) * kHeight * 6, 0);
    // Only the buffer and its size are set here. The width, height and channels are those the loop
    // above left in the capture state.
    hw_->Capturer().CaptureState().m_pCaptureData = buffer.data();
    hw_->Capturer().CaptureState().m_nCaptureBytes = buffer.size();
    Delivered good(MakePlanes(kWidth, kHeight, 3, 14, 3));
    // The first argument is 3 here and 0 elsewhere; the image is copied all the same.
    CHardware::ImgCaptureProc(3, &good.image, reinterpret_cast<uintptr_t>(hw_.get()));
    EXPECT_FALSE(hw_->Capturer().CaptureState().m_bCaptureRefused);
    EXPECT_EQ(buffer, Interleave(good.planes, buffer.size()));
    // Neither a missing image nor a missing buffer is written.
    EXPECT_EQ(CHardware::ImgCaptureProc(0, nullptr, reinterpret_cast<uintptr_t>(hw_.get())), 1);
    EXPECT_TRUE(hw_->Capturer().CaptureState().m_bCaptureRefused);
    hw_->Capturer().CaptureState().m_pCaptureData = nullptr;
    EXPECT_EQ(CHardware::ImgCaptureProc(0, &good.image, reinterpret_cast<uintptr_t>(hw_.get())), 1);
    EXPECT_TRUE(hw_->Capturer().CaptureState().m_bCaptureRefused);
    // With a user value of zero there is no hardware object to reach, and the procedure still has
    // to return 1.
    EXPECT_EQ(CHardware::ImgCaptureProc(0, &good.image, 0), 1);
}

TEST_F(Capture, MinimisedGainGoesIntoTheExposureAndComesBack) {
    // The gain is multiplied into the exposure: 0.25 s at gain 2 becomes 500000 microseconds. In
    // the second case 0.5 s at gain 4 would be 2 s, which the longest exposure cuts to 1.5 s, and
    // a message box says so.
    const struct {
        const char* what;
        double exposure, gain, max;
        uint32_t duringUs;
        bool box;
    } cases[] = {
        {"gain 2", 0.25, 2.0, 600.0, 500000, false},
        {"capped by the longest exposure", 0.5, 4.0, 1.5, 1500000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the boxes counted below belong to this capture alone.
        pfbase::InteractionCapture boxes;
        Set(ICAP_EXPOSURETIME, c.exposure);
        Set(ICAP_GAIN, c.gain);
        Set(ICAP_MINIMIZE_GAIN, 1);
        hw_->Records().m_dMaxExposure = c.max;
        const int gains = script_.Calls(camapi::kRow_ucxSetGain);
        Delivered delivered(MakePlanes(kWidth, kHeight, 3, 14, 8));
        std::atomic<uint32_t> during{0};
        const int grabs = script_.Calls(camapi::kRow_ucxGrab);
        std::thread worker([&] {
            if (!WaitFor([&] { return script_.Calls(camapi::kRow_ucxGrab) > grabs; })) return;
            // Read between the grab and the completion, while the capture still waits, because the
            // exposure is put back afterwards. That is why this test has its own worker instead of
            // using Acquire.
            during = script_.ExposureUs();
            const UcxAcquisParams& p = hw_->Capturer().CaptureState().m_captureParams;
            p.complProc(0, &delivered.image, p.completionUser);
        });
        pfbase::GlobalHandle block = hw_->AcquireImage(nullptr, nullptr);
        worker.join();
        ASSERT_NE(block, nullptr);
        pfbase::GlobalFree(block);
        EXPECT_EQ(during, c.duringUs);
        EXPECT_EQ(script_.ExposureUs(), uint32_t(std::lround(c.exposure * 1e6)));
        // Two calls: one sets the reduced gain for the capture, one brings the old gain back.
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetGain), gains + 2);
        const auto shown = boxes.boxes();
        ASSERT_EQ(shown.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(shown[0].text, "Exposure time exceeds max. limit");
            EXPECT_NE(shown[0].style & pfbase::kMbTopmost, 0u);
        }
    }
}

TEST_F(Capture, GradationTablesFollowTheLiveBitDepthAndTheCapabilities) {
    // Only the live mode changes to 10 bits and the capture mode stays at 14, so a table built
    // from the wrong mode would differ.
    live_.m_Bits = 10;
    // The expected settings below fill in bits, gain and negative only. Gamma, shadow and
    // highlight must therefore match the values GradationSettings starts with.
    Set(ICAP_GAMMA, 1.0);
    Set(ICAP_SHADOW, 0);
    Set(ICAP_HIGHLIGHT, 255);
    Set(ICAP_GAIN, 2.0);
    struct Case {
        const char* what;
        bool cameraGain;
        bool negative;
        double gain;   // the gain the tables must use
    } cases[] = {
        {"gain of the capability", false, false, 2.0},
        {"the camera applies the gain", true, false, 1.0},
        {"negative", false, true, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // When the camera applies the gain itself, the tables must use 1.0, or the gain would
        // count twice.
        hw_->Records().m_summaries[0].SupportedFeatures[20] = c.cameraGain;
        Set(ICAP_NEGATIVE_PATTERN, c.negative);
        // Filled with 7 so that an entry the build leaves alone shows. At 10 bits the first 1024
        // entries are computed and the rest must be zero.
        std::fill(hw_->Live().LiveState().m_lut16.begin(), hw_->Live().LiveState().m_lut16.end(), uint16_t(7));
        ASSERT_TRUE(hw_->BuildGradationTables());
        GradationSettings s;
        s.bits = 10;
        s.gain = c.gain;
        s.negative = c.negative;
        std::vector<uint16_t> t16(65536, 0);
        std::vector<uint8_t> t8(65536, 0);
        // The expected tables come from the same function that fills tables from settings, so this
        // checks which settings are chosen and not the curve itself.
        ASSERT_TRUE(FillGradationTables(s, t16.data(), t8.data()));
        EXPECT_EQ(hw_->Live().LiveState().m_lut16, t16) << "entries beyond 1024 cleared";
        EXPECT_EQ(hw_->Live().LiveState().m_lut8, t8);
    }
    // Without a gain or a gamma the tables stay as they are.
    for (uint32_t id : {ICAP_GAIN, ICAP_GAMMA}) {
        // While the capability is out of the list, the unique_ptr owns it. Its release hands it
        // back at the end of the round, so the second round lacks only the gamma.
        std::unique_ptr<CTWAINCap> removed(hw_->Records().m_caps.Find(id));
        hw_->Records().m_caps.Remove(removed.get());
        std::fill(hw_->Live().LiveState().m_lut16.begin(), hw_->Live().LiveState().m_lut16.end(), uint16_t(7));
        EXPECT_FALSE(hw_->BuildGradationTables());
        EXPECT_EQ(hw_->Live().LiveState().m_lut16[0], 7);
        EXPECT_EQ(hw_->Live().LiveState().m_lut16[65535], 7);
        hw_->Records().m_caps.Add(removed.release());
    }
}

} // namespace
