// The hardware object over the scripted camera API: construction and
// destruction with the registry, its texts, capabilities and buffers, the
// final-image callback on generated frames, the live run, the exposure
// report and the silence after destruction.
#include "Hardware.h"
#include "HardwareTestSupport.h"
#include "KovixTwain.h"

#include "common/Dib.h"
#include "common/Registry.h"
#include "common/TwainSourceDD.h"
#include "classlib/Exception.h"
#include "registry/Registry.h"
#include "twain/Constants.h"

#include "base/Delay.h"
#include "../../platform/TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Drives a CHardware object against a scripted camera library and checks what it stores, sends and
// shows. The fixture loads and binds the script; a test then puts a camera into the process-wide
// list, adds the capabilities it needs and either calls the static callbacks itself or lets the
// library's thread deliver frames. Answers are set through the script before the call that meets
// them, and its call counters tell what reached the camera. Frame data is shared with that thread
// under LiveImageLock, and destroying the object has to end the callbacks before TearDown unloads
// the library.
constexpr const char* kParams = "Camera params";

// Waits (bounded) for a condition the camera API's thread brings about.
template <class F>
bool WaitFor(F done) {
    // The steady clock does not jump when the system time is changed. The condition is tested
    // before the deadline, and it runs in the test's own thread, so what it reads must be fit to
    // be read while the camera thread works.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The members are destroyed in reverse order of declaration. root_ is built from the path of
// folder_ and so must come after it, and liveMode_ outlives the hardware objects, which are local
// to the tests.
class Hardware : public ::testing::Test {
protected:
    Hardware() : folder_("hardware"), root_(folder_.path().string()) {}

    void SetUp() override {
        camapi::UnloadCameraApiLibrary();
        // Loading comes before Bind, so that the script attaches to the library whose rows the
        // hardware object will call. The 87 makes sure that the whole set was bound, as an unbound
        // row would quietly answer its default.
        ASSERT_EQ(camapi::LoadCameraApiLibrary(1, hwtest::Folder("camapi-scripted").c_str(), nullptr, false), 87);
        ASSERT_TRUE(script_.Bind());
        script_.Reset();
        // Firmware texts are kept outside the hardware object, so a text left in slot 0 would
        // reach the next test.
        SetFirmwareText(0, "");
    }
    void TearDown() override {
        script_.Reset();
        // The camera list also belongs to the process and is emptied here. The hardware objects of
        // the test are gone by now, so none of them can still need the list or the library
        // unloaded after it.
        CameraList() = HardwareCameraList{};
        camapi::UnloadCameraApiLibrary();
    }

    // A hardware object on the scripted camera, slot 0.
    std::unique_ptr<CHardware> OnCamera() {
        auto hw = std::make_unique<CHardware>(&source_);
        // The slot is filled after construction. Destruction looks at the camera only when there
        // is one, so this entry decides whether the abort and close calls are made.
        CameraList().guids[0] = hwtest::kScriptedGuid;
        CameraList().count = 1;
        return hw;
    }

    // Gives the object a live format: one record of mode 1, 150 x 80, the
    // current entry of ICAP_LIVE_FORMAT_ID.
    void WithLiveMode(CHardware& hw) {
        // The record is a member of the fixture because the capability item keeps just a pointer
        // to it. A local variable here would be gone before SetLiveMode reads it.
        liveMode_.m_ModeId = 1;
        liveMode_.m_Width = 150;
        liveMode_.m_Height = 80;
        liveMode_.m_Channels = 3;
        CTWAINCap* cap = CTWAINCap::CreateEnumeration(ICAP_LIVE_FORMAT_ID, TWTY_UINT16, 0, nullptr, false,
                                                      CAPACCESS_RESTRICT);
        CCapItem* item = nullptr;
        // Makes 0 a listed, allowed and current value in one call and returns its item, to which
        // the mode record is then attached.
        cap->SetValue(0, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, &item, false);
        item->SetUserData(&liveMode_);
        hw.Records().m_caps.Add(cap);
        hw.Records().m_nSensorWidth = 150;
        hw.Records().m_nSensorHeight = 80;
    }

    CMode liveMode_;
    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;
    hwtest::Script script_;
    CKovixTwain source_;
};

// Stored values are limited to 0 to 4, and 1 is used when nothing is stored: 7 becomes 4 and -3
// becomes 0, while 2 stays. Destruction writes the limited value for the user, even where the
// value read came from the machine.
TEST_F(Hardware, CameraParametersAreClampedWhenReadAndStoredForTheUserAtDestruction) {
    const struct {
        const char* what;
        bool user;
        bool machine;
        int32_t stored;
        int expected;
    } cases[] = {
        {"nothing stored", false, false, 0, 1},
        {"7 from the machine", false, true, 7, 4},
        {"-3 for the user", true, false, -3, 0},
        {"2 for the user", true, false, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRegistry registry;
        registry.SetKeyName(kTwainSourceSettingsKey);
        // A null name with a null value clears the whole section. Both roots need it, because the
        // destruction in the case before has already stored values for the user.
        registry.WriteString(kParams, nullptr, nullptr, nullptr, pfreg::Root::CurrentUser);
        registry.WriteString(kParams, nullptr, nullptr, nullptr, pfreg::Root::LocalMachine);
        for (const char* name : {"Qvora value", "Scan sharpening value"}) {
            if (c.user) registry.WriteInt(kParams, name, c.stored, nullptr, pfreg::Root::CurrentUser);
            if (c.machine) registry.WriteInt(kParams, name, c.stored, nullptr, pfreg::Root::LocalMachine);
        }
        {
            // The enclosing block matters: the object has to be destroyed before the registry is
            // read again below, since the values are written at its destruction.
            CHardware hw(&source_);
            EXPECT_EQ(hw.Records().m_nQvoraValue, c.expected);
            EXPECT_EQ(hw.Records().m_nScanSharpening, c.expected);
            EXPECT_EQ(hw.Records().m_nExposureUs, 30000u);
            EXPECT_EQ(hw.Records().m_types[0], 20);
            EXPECT_EQ(hw.Records().m_types[3], 20);
            EXPECT_EQ(hw.Live().LiveState().m_liveOptions[0], 3);
            EXPECT_FALSE(hw.Capturer().CaptureState().m_hImageReady->isSet());
            // With manual reset the event stays set until somebody resets it, so a waiter that
            // comes late still sees that the image is ready.
            EXPECT_TRUE(hw.Capturer().CaptureState().m_hImageReady->manualReset());
        }
        // The fallback of -100 lies outside the allowed range, so an entry that was never written
        // cannot pass for a stored one.
        for (const char* name : {"Qvora value", "Scan sharpening value"})
            EXPECT_EQ(registry.ReadInt(kParams, name, -100, nullptr, pfreg::Root::CurrentUser), c.expected) << name;
    }
}

// The camera list is empty here, so there is no camera that could be aborted or closed.
TEST_F(Hardware, DestructionWithoutACameraCallsNothing) {
    { CHardware hw(&source_); }
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition), 0);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxCloseCamera), 0);
}

// The abort is sent whether or not the camera answers that it is open, while the close follows
// that answer: with 0 there is no close call, with 1 there is one.
TEST_F(Hardware, DestructionAbortsAndClosesAnOpenCamera) {
    for (int open : {0, 1}) {
        SCOPED_TRACE(open);
        script_.Reset();
        script_.SetAnswer(camapi::kRow_ucxIsOpen, open);
        // Builds the object and destroys it at once, so the counters hold the calls of one whole
        // life.
        OnCamera().reset();
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition), 1);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxCloseCamera), open);
    }
}

// The three texts differ just in the separator: a tab for the identity, a comma and a space for
// the text to read, and a single space for the file tag. Code that splits the identity relies on
// none of the others.
TEST_F(Hardware, IdentityTextsJoinTheTypeNameAndTheIdentity) {
    auto hw = OnCamera();
    std::strcpy(hw->Records().m_summaries[0].TypeName, "VXC410");
    hw->Records().m_cameraIds[0] = "00120001";
    std::string type;
    EXPECT_EQ(hw->GetCameraTypeName(&type), 2);
    EXPECT_EQ(type, "VXC410");
    EXPECT_EQ(hw->GetCameraId(), "VXC410\t00120001");
    EXPECT_EQ(hw->GetCameraIdText(), "VXC410, 00120001");
    EXPECT_EQ(hw->GetCameraFileTag(), "VXC410 00120001");
}

TEST_F(Hardware, FirmwareTextsFollowTheCameraSlot) {
    auto hw = OnCamera();
    EXPECT_EQ(hw->GetFirmwareText(), "Firmware ");
    for (int slot = 0; slot < kHardwareCameraSlots; ++slot)
        ASSERT_TRUE(SetFirmwareText(slot, std::to_string(slot) + ".1"));
    // A slot outside the table is refused with false instead of being moved to the nearest one.
    // Reading is more lenient: camera 12 gets the text of slot 9.
    EXPECT_FALSE(SetFirmwareText(kHardwareCameraSlots, "never"));
    EXPECT_FALSE(SetFirmwareText(-1, "never"));
    const struct {
        int slot;
        const char* text;
    } cases[] = {{0, "Firmware 0.1"}, {3, "Firmware 3.1"}, {5, "Firmware 5.1"}, {9, "Firmware 9.1"},
                 {12, "Firmware 9.1"}};
    for (const auto& c : cases) {
        hw->Records().m_nCamera = c.slot;
        EXPECT_EQ(hw->GetFirmwareText(), c.text) << c.slot;
    }
    // The texts outlive the hardware object.
    hw.reset();
    CHardware again(&source_);
    again.Records().m_nCamera = 5;
    EXPECT_EQ(again.GetFirmwareText(), "Firmware 5.1");
    // Leaves the process-wide texts empty again, since SetUp clears slot 0 alone.
    for (int slot = 0; slot < kHardwareCameraSlots; ++slot) SetFirmwareText(slot, "");
}

TEST_F(Hardware, ModeNamesAndValuesComeFromTheSummaryWhenItListsTheMode) {
    auto hw = OnCamera();
    // The summary has to be fetched first, because names and values are looked up in the object's
    // own copy. It lists modes 1 and 7; the other modes tested fall back to a built-in name, or to
    // "unknown", and to 1.0 for both values.
    ASSERT_EQ(camapi::ucxGetCameraTypeSummary(hw->GuidLo(), hw->GuidHi(), &hw->Records().m_summaries[0]), 0);
    const struct {
        int mode;
        const char* name;
        double a;
        double b;
    } cases[] = {
        {1, "Scripted full frame", 1.0, 1.0}, {7, "Scripted 4 shots", 4.0, 2.0},
        {2, "Low res. - 1 Shot", 1.0, 1.0},   {10, "36 Shot", 1.0, 1.0},
        {0, "Raw data image", 1.0, 1.0},      {11, "unknown", 1.0, 1.0},
        {-1, "unknown", 1.0, 1.0},            {26, "unknown", 1.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(hw->GetModeName(c.mode), c.name);
        EXPECT_EQ(hw->GetModeValueA(c.mode), c.a);
        EXPECT_EQ(hw->GetModeValueB(c.mode), c.b);
    }
    // The binning modes tested are 5 and 6; mode 7 next to them is not one.
    EXPECT_TRUE(IsBinningMode(5));
    EXPECT_TRUE(IsBinningMode(6));
    EXPECT_FALSE(IsBinningMode(7));
}

// The first SetLiveFormatFF creates the capability with 2 as both its current and its default
// value. The second finds it and changes the current value, so pointers handed out earlier stay
// good and the list does not grow.
TEST_F(Hardware, TheLiveFormatCapabilityIsMadeOnceAndListedAsSupported) {
    CHardware hw(&source_);
    EXPECT_EQ(hw.GetCap(ICAP_LIVE_FORMAT_FF_ID), nullptr);
    hw.SetLiveFormatFF(2);
    CTWAINCap* cap = hw.GetCap(ICAP_LIVE_FORMAT_FF_ID);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->GetCurrentValue(), 2.0);
    double value = 0;
    EXPECT_TRUE(cap->GetValue(&value, CAPITEM_DEFAULT, nullptr));
    EXPECT_EQ(value, 2.0);
    EXPECT_EQ(cap->GetAccess(), uint32_t(CAPACCESS_READONLY));
    EXPECT_FALSE(cap->IsSaved());
    hw.SetLiveFormatFF(5);
    EXPECT_EQ(hw.GetCap(ICAP_LIVE_FORMAT_FF_ID), cap);
    EXPECT_EQ(cap->GetCurrentValue(), 5.0);
    EXPECT_EQ(hw.Records().m_caps.GetSize(), 1);

    hw.Records().m_caps.Add(CTWAINCap::CreateOneValue(ICAP_USE_COLOR_MATRIX, TWTY_UINT16, 0, &source_, false, 1));
    // The list of supported capabilities is asked for after both entries exist and has to name
    // each of them, but not itself.
    CTWAINCap* supported = hw.GetCap(CAP_SUPPORTEDCAPS);
    ASSERT_NE(supported, nullptr);
    std::vector<double> ids;
    // Walks the values of the list. The first call passes no position and gets the first value;
    // after that pos starts at 0 and its address is passed, so that GetValue can move it on. The
    // limit of four ends the loop if the position should never reach the end.
    for (int pos = -1;;) {
        double id = 0;
        int* p = ids.empty() ? nullptr : &pos;
        if (!supported->GetValue(&id, CAPITEM_CURRENT, p)) break;
        if (!p) pos = 0;
        ids.push_back(id);
        if (ids.size() > 4) break;
    }
    // The expected order is not the order of adding: the live format was made first but is listed
    // last.
    EXPECT_EQ(ids, (std::vector<double>{ICAP_USE_COLOR_MATRIX, ICAP_LIVE_FORMAT_FF_ID}));
    EXPECT_EQ(supported->GetItemCount(), 2);

    hw.RemoveCap(ICAP_LIVE_FORMAT_FF_ID);
    // Removing a capability that is already gone has no effect and is allowed.
    hw.RemoveCap(ICAP_LIVE_FORMAT_FF_ID);
    EXPECT_EQ(hw.GetCap(ICAP_LIVE_FORMAT_FF_ID), nullptr);
    // The supported list is fetched again rather than read through the earlier pointer, so the
    // test does not depend on that object still being the current one.
    CTWAINCap* after = hw.GetCap(CAP_SUPPORTEDCAPS);
    double only = 0;
    EXPECT_TRUE(after->GetValue(&only, CAPITEM_CURRENT, nullptr));
    EXPECT_EQ(only, double(ICAP_USE_COLOR_MATRIX));
    EXPECT_EQ(after->GetItemCount(), 1);
}

TEST_F(Hardware, TheColourMatrixPresetFollowsTheCapability) {
    CHardware hw(&source_);
    // Without the capability the preset is 0, the same as with the capability set to 0.
    EXPECT_EQ(hw.GetColorMatrixPreset(), 0);
    CTWAINCap* cap = CTWAINCap::CreateOneValue(ICAP_USE_COLOR_MATRIX, TWTY_UINT16, 0, &source_, false, 1);
    hw.Records().m_caps.Add(cap);
    const struct {
        double value;
        int code;
    } cases[] = {{0, 0}, {1, 4}, {2800, 2}, {3200, 1}, {5000, 3}};
    for (const auto& c : cases) {
        // Changes the current value alone, leaving the default as it was.
        cap->SetValue(c.value, CAPITEM_CURRENT, false, nullptr, false);
        EXPECT_EQ(hw.GetColorMatrixPreset(), c.code) << c.value;
    }
    hw.SetDefaultColorMatrix();
    // The matrix is a flat array of nine, checked at its first, sixth and last element to catch
    // values that are shifted or cut short.
    EXPECT_EQ(hw.Colour().ColorMatrix()[0], 1.59);
    EXPECT_EQ(hw.Colour().ColorMatrix()[5], -0.43);
    EXPECT_EQ(hw.Colour().ColorMatrix()[8], 1.47);
}

// The block's header, read without keeping a lock.
pfbase::BITMAPINFOHEADER Header(pfbase::GlobalHandle block) {
    pfbase::BITMAPINFOHEADER h{};
    // If the block cannot be locked the header stays all zero, and the caller then fails on a
    // wrong size instead of reading through a null pointer.
    if (const void* p = pfbase::GlobalLock(block)) {
        std::memcpy(&h, p, sizeof h);
        pfbase::GlobalUnlock(block);
    }
    return h;
}

// Both buffers store samples as 8-bit columns, so biWidth counts bytes and not pixels. The live
// buffer takes one byte for each of three channels, 150 x 3 = 450. The capture buffer takes two
// bytes for each, 150 x 3 x 2 = 900.
TEST_F(Hardware, LiveAndCaptureBuffersHaveTheFormatsSizes) {
    CHardware hw(&source_);
    CHardware::ImageFormat format;
    format.size = {150, 80};
    pfbase::GlobalHandle live = nullptr;
    // The block comes back locked, with the pixel pointer leading into it. The test locks it once
    // more to read the header, hence the two unlocks before it is freed.
    uint8_t* pixels = hw.AllocateLiveBufferFor(format, &live);
    ASSERT_NE(live, nullptr);
    auto* locked = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(live));
    EXPECT_EQ(pixels, DIBBitsPointer(locked));
    EXPECT_EQ(locked->biWidth, 450);
    EXPECT_EQ(locked->biHeight, 80);
    EXPECT_EQ(locked->biBitCount, 8);
    // The colour table follows the header directly, with four bytes to an entry. In a grey table
    // each colour byte equals the index, so the first byte of entry 200 is 200.
    const auto* palette = reinterpret_cast<const uint8_t*>(locked + 1);
    EXPECT_EQ(palette[4 * 200], 200);   // a grey colour table
    pfbase::GlobalUnlock(live);
    pfbase::GlobalUnlock(live);   // the allocation's lock
    pfbase::GlobalFree(live);

    // The grey pixel type: 8-bit rows of two bytes per sample.
    pfbase::GlobalHandle capture = nullptr;
    hw.AllocateCaptureBufferFor(format, &capture);
    ASSERT_NE(capture, nullptr);
    // The lock of the allocation has to be given back here: a block that is still locked cannot be
    // resized by the next call.
    pfbase::GlobalUnlock(capture);
    EXPECT_EQ(Header(capture).biWidth, 900);
    EXPECT_EQ(Header(capture).biBitCount, 8);
    const pfbase::GlobalHandle first = capture;
    // A smaller image reuses the block.
    format.size = {100, 50};
    hw.AllocateCaptureBufferFor(format, &capture);
    pfbase::GlobalUnlock(capture);
    // The same handle with a new header: 100 x 3 x 2 = 600 bytes across and 50 rows fit into the
    // block made for 900 x 80.
    EXPECT_EQ(capture, first);
    EXPECT_EQ(Header(capture).biWidth, 600);
    EXPECT_EQ(Header(capture).biHeight, 50);
    // A larger one gets a block of its size.
    format.size = {400, 300};
    hw.AllocateCaptureBufferFor(format, &capture);
    ASSERT_NE(capture, nullptr);
    pfbase::GlobalUnlock(capture);
    // The width of 2400 is 400 x 3 x 2. The size is compared with "at least", because the
    // allocator may round a block up.
    EXPECT_GE(pfbase::GlobalSize(capture), DIBAllocationSize({2400, 300}, 8));
    EXPECT_EQ(Header(capture).biWidth, 2400);
    // A block that cannot be resized (here: still locked) stays the
    // caller's, as it was, and the memory exception tells the failure.
    pfbase::GlobalLock(capture);
    const pfbase::GlobalHandle kept = capture;
    format.size = {4000, 3000};
    bool threw = false;
    try {
        hw.AllocateCaptureBufferFor(format, &capture);
    } catch (CException* e) {
        threw = true;
        // The exception is thrown as a pointer, so the handler has to dispose of it itself through
        // Delete.
        e->Delete();
    }
    EXPECT_TRUE(threw);
    // The handle variable must not be changed on failure. The caller still owns the old block
    // through it and frees it once, below.
    EXPECT_EQ(capture, kept);
    pfbase::GlobalUnlock(capture);
    EXPECT_EQ(Header(capture).biWidth, 2400);
    pfbase::GlobalFree(capture);

    // Without a live mode the live format is the default one: no pixels.
    const CHardware::ImageFormat def = hw.GetLiveFormat();
    EXPECT_EQ(def.size.cx, 0);
    EXPECT_EQ(def.channels, 3);
    EXPECT_EQ(def.bits, 14);
    EXPECT_EQ(def.bytes, 2);
}

// A "DIB " image over `rows`.
UcxImage DibImage(int width, int height, std::vector<uint8_t>& rows, uint32_t orientation = 1) {
    // Starts from zeros, so channelBytes stays 0, which the callbacks accept as a size that is not
    // given. The image borrows the rows without copying them, so the vector has to live as long as
    // the image is used.
    UcxImage image{};
    image.Version = UCX_TAG_300V;
    image.Bytes = sizeof image;
    image.dimX = width;
    image.dimY = height;
    image.pBw = rows.data();
    image.channels = UCX_CHANNELS_DIB;
    image.orientation = orientation;
    return image;
}

// Rounds three bytes per pixel up to a multiple of four, as DIB rows require: 5 pixels take 15
// bytes and get 16, 150 pixels take 450 and get 452, and 8 pixels need exactly 24.
int RowBytes(int width) { return (width * 3 + 3) & ~3; }

TEST_F(Hardware, TheFinalImageIsBinnedByHand) {
    CHardware hw(&source_);
    // Without this flag the final-image callback would ignore the frame after a pause, and the
    // histograms would stay empty.
    hw.Live().LiveState().m_bLiveThreadActive = true;
    // 5 x 2 pixels: the fifth column lies beyond the width rounded down to 4.
    const int w = 5, h = 2;
    std::vector<uint8_t> rows(size_t(RowBytes(w)) * h, 0);
    // Pixels are stored in the order blue, green, red, so a swap of channels would put the
    // differing values of the first pixel into the wrong histograms.
    auto put = [&](int x, int y, uint8_t b, uint8_t g, uint8_t r) {
        uint8_t* p = &rows[size_t(y) * RowBytes(w) + 3 * x];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    };
    put(0, 0, 10, 20, 30);      // luminance (20*151 + 10*28 + 30*77) / 256 = 21
    put(1, 0, 255, 255, 255);   // 255
    put(3, 1, 0, 100, 0);       // 58
    put(4, 1, 77, 77, 77);      // not sampled
    UcxImage image = DibImage(w, h, rows, 3);
    EXPECT_EQ(CHardware::ImgFinalProc(0, &image, reinterpret_cast<uintptr_t>(&hw)), 1);

    // Histogram 0 holds the luminance, 1 red, 2 green and 3 blue. Four of the five columns in two
    // rows are sampled, so each histogram sums to 8: in red, one 30, one 255 and six zeros.
    const auto& lum = hw.Live().LiveState().m_histWork[0];
    EXPECT_EQ(lum[21], 1u);
    EXPECT_EQ(lum[255], 1u);
    EXPECT_EQ(lum[58], 1u);
    EXPECT_EQ(lum[0], 5u);   // the other sampled pixels are black
    EXPECT_EQ(lum[76], 0u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[1][30], 1u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[1][255], 1u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[1][0], 6u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[2][100], 1u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[3][10], 1u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[3][77], 0u);
    EXPECT_EQ(hw.Live().LiveState().m_nImageNumber, 1u);
    EXPECT_EQ(hw.Live().LiveState().m_nNewImages, 1);
    EXPECT_EQ(hw.Live().LiveState().m_nLiveImages, 1);
    EXPECT_EQ(hw.Live().LiveState().m_nFinalOrientation, 3);
    // A copy of the delivered rows: the camera API may write its buffer
    // again while the window still reads this frame.
    ASSERT_NE(hw.Live().LiveState().m_pLiveData, nullptr);
    EXPECT_NE(hw.Live().LiveState().m_pLiveData, rows.data());
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), hw.Live().LiveState().m_pLiveData));
    EXPECT_EQ(hw.Live().LiveState().m_nLiveWidth, 5);
    EXPECT_EQ(hw.Live().LiveState().m_nLiveHeight, 2);
    // The stored row length includes the padding, 16 rather than 15 bytes, so two rows make 32.
    EXPECT_EQ(hw.Live().LiveState().m_nLiveRowBytes, 16);
    EXPECT_EQ(hw.Live().LiveState().m_nLiveSize, 32u);

    // The next frame replaces the working histograms.
    std::vector<uint8_t> grey(size_t(RowBytes(w)) * h, 128);
    UcxImage next = DibImage(w, h, grey);
    // Status 3 is taken as a frame just like status 0. The grey value 128 gives eight equal
    // samples, and the old entry at 100 must be gone, which shows that the histograms start from
    // zero for each frame.
    CHardware::ImgFinalProc(3, &next, reinterpret_cast<uintptr_t>(&hw));
    EXPECT_EQ(hw.Live().LiveState().m_histWork[2][128], 8u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[2][100], 0u);
    EXPECT_EQ(hw.GetImageNumber(), 2u);

    std::vector<uint8_t> copy;
    int cw = 0, ch = 0, cr = 0;
    // Hands out the pixels together with the width, height and row length, so that all four belong
    // to the same frame.
    ASSERT_TRUE(hw.CopyLiveFrame(&copy, &cw, &ch, &cr));
    EXPECT_EQ(copy, grey);
    EXPECT_EQ(cw, 5);
    // The camera API writes a later frame into the buffer it delivered this
    // one in; the window still reads the frame it was given.
    const std::vector<uint8_t> delivered = grey;
    std::fill(grey.begin(), grey.end(), uint8_t(0xEE));
    ASSERT_TRUE(hw.CopyLiveFrame(&copy, &cw, &ch, &cr));
    EXPECT_EQ(copy, delivered);
    hw.Live().LiveState().m_pLiveData = nullptr;   // the frame belongs to this test
}

// The sampling thins the frame to 100 positions each way: 2000 / 20 columns and 1500 / 15 rows,
// which makes 10000 samples whatever the frame size adds.
TEST_F(Hardware, ALargeFrameIsSampledEveryTwentiethColumnAndFifteenthRow) {
    CHardware hw(&source_);
    hw.Live().LiveState().m_bLiveThreadActive = true;
    const int w = 2000, h = 1500;
    std::vector<uint8_t> rows(size_t(RowBytes(w)) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rows[size_t(y) * RowBytes(w) + 3 * size_t(x)];
            // Marks the sampled grid with 200 and its right and lower neighbours with 100. If the
            // steps or the start were off by one, the count at 100 or at 0 would no longer be
            // zero.
            if (x % 20 == 0 && y % 15 == 0) p[2] = 200;            // sampled: red 200
            else if (x % 20 == 1 || y % 15 == 1) p[2] = 100;       // never sampled
        }
    UcxImage image = DibImage(w, h, rows);
    CHardware::ImgFinalProc(0, &image, reinterpret_cast<uintptr_t>(&hw));
    EXPECT_EQ(hw.Live().LiveState().m_histWork[1][200], 100u * 100u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[1][100], 0u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[1][0], 0u);
    // With red alone set, the luminance is 200 x 77 / 256, cut to 60.
    EXPECT_EQ(hw.Live().LiveState().m_histWork[0][(200 * 77) >> 8], 10000u);
    // 150 x 80 is sampled at every pixel.
    const int sw = 150, sh = 80;
    std::vector<uint8_t> small(size_t(RowBytes(sw)) * sh, 9);
    UcxImage smallImage = DibImage(sw, sh, small);
    CHardware::ImgFinalProc(0, &smallImage, reinterpret_cast<uintptr_t>(&hw));
    EXPECT_EQ(hw.Live().LiveState().m_histWork[3][9], uint32_t(148 * 80));   // 150 rounded down to 148
    hw.Live().LiveState().m_pLiveData = nullptr;
}

// An image whose channels value is not the DIB mark carries no displayable rows. The callback
// still passes through the image lock, but it must leave the frame, the counters, the histograms
// and the orientation as they were.
TEST_F(Hardware, APlanarImageOnlyTakesAndLeavesTheLock) {
    CHardware hw(&source_);
    hw.Live().LiveState().m_bLiveThreadActive = true;
    // A known value planted in the histogram, to show later that the rejected image did not clear
    // it.
    hw.Live().LiveState().m_histWork[0][5] = 7;
    std::vector<uint16_t> plane(150 * 80, 1000);
    UcxImage image{};
    image.dimX = 150;
    image.dimY = 80;
    image.pBw = plane.data();
    image.pRed = plane.data();
    image.pGreen = plane.data();
    image.pBlue = plane.data();
    image.channels = 3;
    image.orientation = 4;

    std::atomic<bool> done{false};
    // Taken before the thread starts, so the callback cannot get through the lock ahead of the
    // test.
    hw.Live().LiveImageLock().lock();
    std::thread callback([&] {
        CHardware::ImgFinalProc(0, &image, reinterpret_cast<uintptr_t>(&hw));
        done = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done);   // it waits for the image lock
    hw.Live().LiveImageLock().unlock();
    callback.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(hw.Live().LiveImageLock().heldByCaller());
    // Getting the lock after the thread has ended proves that the callback gave it back; a lock
    // left behind by that thread would make the try fail.
    EXPECT_TRUE(hw.Live().LiveImageLock().tryLock());
    hw.Live().LiveImageLock().unlock();
    EXPECT_EQ(hw.Live().LiveState().m_pLiveData, nullptr);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[0][5], 7u);
    EXPECT_EQ(hw.Live().LiveState().m_nImageNumber, 0u);
    EXPECT_EQ(hw.Live().LiveState().m_nLiveImages, 0);
    // The orientation keeps its starting value 1, although the rejected image says 4.
    EXPECT_EQ(hw.Live().LiveState().m_nFinalOrientation, 1);
    // Nor is a frame whose rows need more bytes than it has, or one too
    // large to count.
    std::vector<uint8_t> rows(size_t(RowBytes(150)) * 80, 1);
    UcxImage shortFrame = DibImage(150, 80, rows);
    // One byte less than the 452 x 80 = 36160 that the rows need. A size that is given is checked,
    // unlike the 0 that DibImage leaves.
    shortFrame.channelBytes = uint32_t(rows.size() - 1);
    // A row of this image alone takes 3 MiB, and 2^20 such rows exceed any 32-bit size. The frame
    // has to be refused before its pixels are touched, because the buffer behind it is small.
    UcxImage huge = DibImage(1 << 20, 1 << 20, rows);
    for (UcxImage* bad : {&shortFrame, &huge}) {
        EXPECT_EQ(CHardware::ImgFinalProc(0, bad, reinterpret_cast<uintptr_t>(&hw)), 1);
        EXPECT_EQ(CHardware::ImgAutoProc(0, bad, reinterpret_cast<uintptr_t>(&hw)), 1);
    }
    EXPECT_EQ(hw.Live().LiveState().m_pLiveData, nullptr);
    EXPECT_EQ(hw.Live().LiveState().m_nLiveImages, 0);
    // A null image is no frame either.
    EXPECT_EQ(CHardware::ImgFinalProc(0, nullptr, reinterpret_cast<uintptr_t>(&hw)), 1);
    EXPECT_EQ(hw.Live().LiveState().m_nImageNumber, 0u);
}

// A frame counts when the display is active and the status is 0. An inactive display or the
// statuses 2 and -5 cost one pause of 200 ms. Status 1 is the transfer error: it gives neither a
// pause nor an image.
TEST_F(Hardware, FramesWhileTheDisplayTakesNoneAreIgnoredAfterAPause) {
    CHardware hw(&source_);
    std::vector<uint32_t> pauses;
    // The hook records the length of each requested pause, so the test can count the pauses and
    // check them.
    pfbase::ScopedDelayHook hook([&](uint32_t ms) { pauses.push_back(ms); });
    std::vector<uint8_t> rows(size_t(RowBytes(8)) * 2, 50);
    UcxImage image = DibImage(8, 2, rows);
    const struct {
        bool active;
        int32_t status;
        size_t pauses;
        uint32_t images;
    } cases[] = {{false, 0, 1, 0}, {false, 3, 1, 0}, {true, 2, 1, 0}, {true, -5, 1, 0}, {true, 1, 0, 0},
                 {true, 0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        pauses.clear();
        // The counter is set back for each case, so the expected image number does not depend on
        // the cases before.
        hw.Live().LiveState().m_nImageNumber = 0;
        hw.Live().LiveState().m_bLiveThreadActive = c.active;
        EXPECT_EQ(CHardware::ImgFinalProc(c.status, &image, reinterpret_cast<uintptr_t>(&hw)), 1);
        EXPECT_EQ(pauses.size(), c.pauses);
        if (!pauses.empty()) {
            EXPECT_EQ(pauses[0], 200u);
        }
        EXPECT_EQ(hw.Live().LiveState().m_nImageNumber, c.images);
    }
    hw.Live().LiveState().m_pLiveData = nullptr;
    EXPECT_EQ(CHardware::ImgFinalProc(0, &image, 0), 1);   // no hardware object
}

// Unlike the final-image callback, this one takes the frame without the test having set
// m_bLiveThreadActive. It counts the frame and keeps the orientation in a field of its own, but it
// leaves the image number and the histograms alone.
TEST_F(Hardware, TheAutomaticProcessingCallbackKeepsTheFrameWithoutHistograms) {
    CHardware hw(&source_);
    std::vector<uint8_t> rows(size_t(RowBytes(8)) * 2, 50);
    UcxImage image = DibImage(8, 2, rows, 2);
    EXPECT_EQ(CHardware::ImgAutoProc(0, &image, reinterpret_cast<uintptr_t>(&hw)), 1);
    EXPECT_EQ(hw.Live().LiveState().m_nLiveImages, 1);
    EXPECT_EQ(hw.Live().LiveState().m_nAutoOrientation, 2);
    // A copy of the delivered rows: the camera API may write its buffer
    // again while the window still reads this frame.
    ASSERT_NE(hw.Live().LiveState().m_pLiveData, nullptr);
    EXPECT_NE(hw.Live().LiveState().m_pLiveData, rows.data());
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), hw.Live().LiveState().m_pLiveData));
    EXPECT_EQ(hw.Live().LiveState().m_nImageNumber, 0u);
    EXPECT_EQ(hw.Live().LiveState().m_histWork[0][50], 0u);
    // One channel is not the DIB mark, so this second image is dropped and the count stays at 1.
    image.channels = 1;
    CHardware::ImgAutoProc(0, &image, reinterpret_cast<uintptr_t>(&hw));
    EXPECT_EQ(hw.Live().LiveState().m_nLiveImages, 1);
    hw.Live().LiveState().m_pLiveData = nullptr;
}

TEST_F(Hardware, LiveFramesOfTheCameraApiReachTheFinalImageCallback) {
    auto hw = OnCamera();
    script_.SetFrame(150, 80);
    // Set before the live run starts, because frames can arrive on the camera API's thread at once
    // and would be ignored without it.
    hw->Live().LiveState().m_bLiveThreadActive = true;
    WithLiveMode(*hw);
    hw->SetLiveMode(true);
    EXPECT_TRUE(hw->Live().LiveState().m_bLive);
    std::vector<uint32_t> numbers;
    // Notes each new image number while waiting for the fifth. The camera thread may be quicker
    // than this loop, so numbers can be skipped, but they must not go backwards.
    ASSERT_TRUE(WaitFor([&] {
        const uint32_t n = hw->GetImageNumber();
        if (numbers.empty() || numbers.back() != n) numbers.push_back(n);
        return n >= 5;
    }));
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    {
        // The callback replaces the frame on another thread, so pointer, width and orientation are
        // read together under its lock.
        pfbase::CriticalSection::Guard guard(hw->Live().LiveImageLock());
        EXPECT_NE(hw->Live().LiveState().m_pLiveData, nullptr);
        EXPECT_EQ(hw->Live().LiveState().m_nLiveWidth, 150);
        EXPECT_EQ(hw->Live().LiveState().m_nFinalOrientation, 2);
    }
    hw->SetLiveMode(false);
    EXPECT_FALSE(hw->Live().LiveState().m_bLive);
    EXPECT_FALSE(script_.LiveRunning());
    EXPECT_EQ(hw->Live().LiveState().m_pLiveData, nullptr);   // the frame is forgotten with the run
    // The number is read after the stop has returned. The short wait then gives a late frame the
    // chance to show itself.
    const uint32_t last = hw->GetImageNumber();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(hw->GetImageNumber(), last);
}

// The first frame arrives with status 1, a transfer error. The callback answers with one abort and
// a new grab, so two grabs and further images have to follow, while the live state stays on
// throughout.
TEST_F(Hardware, ATransferErrorWhileLiveRestartsTheLiveRun) {
    auto hw = OnCamera();
    // Takes over the pauses with an empty function, since their lengths do not matter here.
    pfbase::ScopedDelayHook hook([](uint32_t) {});
    script_.SetFirstStatus(1);
    hw->Live().LiveState().m_bLiveThreadActive = true;
    WithLiveMode(*hw);
    hw->SetLiveMode(true);
    ASSERT_TRUE(WaitFor([&] { return script_.Calls(camapi::kRow_ucxGrab) >= 2 && hw->GetImageNumber() >= 2; }))
        << script_.Calls(camapi::kRow_ucxGrab) << " grabs, image " << hw->GetImageNumber();
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxAbortAcquisition), 1);
    EXPECT_TRUE(hw->Live().LiveState().m_bLive);
    // Destroys the object with the live run still on, so destruction itself has to stop it.
    hw.reset();
    EXPECT_FALSE(script_.LiveRunning());
}

TEST_F(Hardware, ATransferErrorWhileClosingOnlyStopsTheLiveRun) {
    auto hw = OnCamera();
    pfbase::ScopedDelayHook hook([](uint32_t) {});
    script_.SetFirstStatus(1);
    // The closing flag belongs to the process, not to the object, and so must be taken back at the
    // end of the test. With it set, the error leads to the abort but to no second grab.
    SetSourceClosing(true);
    WithLiveMode(*hw);
    hw->SetLiveMode(true);
    ASSERT_TRUE(WaitFor([&] { return script_.Calls(camapi::kRow_ucxAbortAcquisition) >= 1; }));
    // The flag stays until the callback has surely returned: destruction
    // waits for it.
    hw.reset();
    SetSourceClosing(false);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab), 1);
    EXPECT_FALSE(script_.LiveRunning());
}

TEST_F(Hardware, AFailedGrabOnlyBecomesAText) {
    auto hw = OnCamera();
    // The script answers busy, so the grab is counted but no run begins. The call must still
    // return normally and not try again.
    script_.SetAnswer(camapi::kRow_ucxGrab, UCX_ERR_CAMERA_BUSY);
    WithLiveMode(*hw);
    hw->SetLiveMode(true);
    // The live state is what was asked for; the camera runs nothing.
    EXPECT_TRUE(hw->Live().LiveState().m_bLive);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab), 1);
    EXPECT_FALSE(script_.LiveRunning());
}

// The camera API keeps the automatic exposure within the limit the control
// asked for and reports it in microseconds: a report is taken as it is,
// without a call back down.
TEST_F(Hardware, ExposureReportsAreTheCamerasMicrosecondsWithoutACallDown) {
    auto hw = OnCamera();
    // The report is also shown in this capability, in seconds, so it has to exist before the first
    // report comes.
    CTWAINCap* exposure = CTWAINCap::CreateOneValue(ICAP_EXPOSURETIME, TWTY_FIX32, 0, &source_, false, 1);
    hw->Records().m_caps.Add(exposure);
    UcxExpCtrl control{};
    control.bActive = 1;
    control.targetbrightness = 0.5;
    control.pExpCallback = &CHardware::ExposureReportProc;
    // Registers the callback with the address of the object as its user value. The script passes
    // it back with each report, which is how a static function finds its object.
    ASSERT_EQ(camapi::ucxActivateExposureControl(hw->GuidLo(), hw->GuidHi(), &control,
                                                 reinterpret_cast<uintptr_t>(hw.get())),
              0);
    // A value that none of the reports uses, so a report that overwrote it would be seen.
    hw->Records().m_nExposureUs = 30000;
    for (const uint32_t us : {500u, 500000u, 1100000u}) {
        SCOPED_TRACE(us);
        // The counters run on through the test, so each round compares them with their values just
        // before its report.
        const int conversions = script_.Calls(camapi::kRow_ucxTicksToMSec);
        const int sets = script_.Calls(camapi::kRow_ucxSetExposureTime);
        const int reads = script_.Calls(camapi::kRow_ucxGetExposureTime);
        ASSERT_TRUE(script_.ReportExposure(us));
        EXPECT_EQ(hw->Records().m_nCameraExposure, us);
        // The report is in microseconds and the capability in seconds: 500 becomes 0.0005. The
        // fixed-point type has 16 fractional bits, so the value is not exact and needs the
        // tolerance.
        EXPECT_NEAR(exposure->GetCurrentValue(), us / 1e6, 1e-4);
        // What the host last sent stays; the camera is not asked.
        EXPECT_EQ(hw->Records().m_nExposureUs, 30000u);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxTicksToMSec), conversions);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetExposureTime), sets);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxGetExposureTime), reads);
    }
    CHardware::ExposureReportProc(1, 0);   // no hardware object: nothing
}

// Both kinds of callback are running when the object goes: live frames and exposure reports. Each
// holds the object's address, so destruction has to end them before the memory is released.
TEST_F(Hardware, NoCallbackReachesTheObjectAfterDestruction) {
    auto hw = OnCamera();
    script_.SetAnswer(camapi::kRow_ucxIsOpen, 1);
    hw->Live().LiveState().m_bLiveThreadActive = true;
    WithLiveMode(*hw);
    UcxExpCtrl control{};
    control.bActive = 1;
    control.pExpCallback = &CHardware::ExposureReportProc;
    ASSERT_EQ(camapi::ucxActivateExposureControl(hw->GuidLo(), hw->GuidHi(), &control,
                                                 reinterpret_cast<uintptr_t>(hw.get())),
              0);
    hw->SetLiveMode(true);
    ASSERT_TRUE(WaitFor([&] { return hw->GetImageNumber() >= 2; }));
    hw.reset();
    EXPECT_FALSE(script_.LiveRunning());
    // The frame count is taken after destruction and must stay the same over the wait. The refused
    // report shows that the exposure callback is no longer registered either.
    const int frames = script_.Frames();
    EXPECT_FALSE(script_.ReportExposure(1));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(script_.Frames(), frames);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxCloseCamera), 1);
}

// Seconds are sent as whole microseconds, cut and not rounded: 0.0000015 s is 1.5 and goes out as
// 1. An exposure equal to the stored one is not sent again, and the stored one changes only when
// the camera accepts the new value.
TEST_F(Hardware, ExposureSecondsReachTheCameraUnlessSensitivityIsBinned) {
    auto hw = OnCamera();
    CTWAINCap* binning = CTWAINCap::CreateOneValue(ICAP_SENSITIVITY_BINNING, TWTY_UINT16, 0, &source_, false, 1);
    CTWAINCap* exposure = CTWAINCap::CreateOneValue(ICAP_EXPOSURETIME, TWTY_FIX32, 0, &source_, false, 1);
    CTWAINCap* fine = CTWAINCap::CreateOneValue(ICAP_FINE_EXPOSURE_VALUE, TWTY_FIX32, 0, &source_, false, 1);
    hw->Records().m_caps.Add(binning);
    hw->Records().m_caps.Add(exposure);
    hw->Records().m_caps.Add(fine);
    const struct {
        const char* what;
        double binned;
        double seconds;
        uint32_t sent;     // 0: nothing sent
        int32_t answer;    // the camera API's result code
    } cases[] = {
        {"0.25 s", 0, 0.25, 250000, 0},
        {"the same exposure again is not sent", 0, 0.25, 0, 0},
        {"a fraction of a microsecond is cut", 0, 0.0000015, 1, 0},
        {"binned without a live mode", 1, 0.5, 0, 0},
        // A refused exposure is not the camera's: the one before stays,
        // never the code.
        {"refused: not connected", 0, 0.5, 500000, UCX_ERR_NO_CAMERA},
        {"refused: busy", 0, 0.002, 2000, UCX_ERR_CAMERA_BUSY},
        {"taken after a refusal", 0, 0.5, 500000, 0},
    };
    // Differs from the first case's 250000, so that case is really sent. The cases then build on
    // each other: both refusals leave 1 stored, which is why the last 0.5 s goes out again.
    hw->Records().m_nExposureUs = 30000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        binning->SetValue(c.binned, CAPITEM_CURRENT, false, nullptr, false);
        script_.SetAnswer(camapi::kRow_ucxSetExposureTime, c.answer);
        const int before = script_.Calls(camapi::kRow_ucxSetExposureTime);
        // Kept to compare with after a refusal or when nothing is sent; in both cases the stored
        // exposure must be this one.
        const uint32_t previous = hw->Records().m_nExposureUs;
        hw->SetExposureSeconds(c.seconds);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetExposureTime) - before, c.sent ? 1 : 0);
        // The stored exposure becomes the sent number of microseconds, never the result code of
        // the camera API.
        EXPECT_EQ(hw->Records().m_nExposureUs, c.sent && c.answer == 0 ? c.sent : previous);
    }
    script_.SetAnswer(camapi::kRow_ucxSetExposureTime, 0);
    // The exposure time also sets the fine exposure, without telling its owner.
    binning->SetValue(0, CAPITEM_CURRENT, false, nullptr, false);
    // 0.125 and 0.0625 are exact in binary, so the conversion to 125000 and 62500 microseconds
    // leaves nothing to round.
    exposure->SetValue(0.125, CAPITEM_CURRENT, false, nullptr, false);
    hw->OnExposureTime(exposure);
    EXPECT_EQ(hw->Records().m_nExposureUs, 125000u);
    EXPECT_NEAR(fine->GetCurrentValue(), 0.125, 1e-4);
    fine->SetValue(0.0625, CAPITEM_CURRENT, false, nullptr, false);
    hw->OnFineExposure(fine);
    EXPECT_EQ(hw->Records().m_nExposureUs, 62500u);
    // Asks the script what arrived, as the field checked above shows just what the object
    // believes.
    EXPECT_EQ(script_.ExposureUs(), 62500u);
}

// The current factors are saved before they are set to 1, since after the reset the capabilities
// no longer hold them. Hue and saturation correction go to 0, and the balance is named
// "(Temporary)".
TEST_F(Hardware, ResettingWhiteBalanceKeepsTheFactorsAndStartsFromOne) {
    CHardware hw(&source_);
    const uint32_t ids[3] = {ICAP_WHITE_BAL_RED, ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE};
    const double factors[3] = {1.5, 0.75, 2.25};
    CTWAINCap* caps[3];
    for (int i = 0; i < 3; ++i) {
        caps[i] = CTWAINCap::CreateOneValue(ids[i], TWTY_FIX32, 0, &source_, false, 1);
        caps[i]->SetValue(factors[i], CAPITEM_CURRENT, false, nullptr, false);
        hw.Records().m_caps.Add(caps[i]);
    }
    CTWAINCap* name = CTWAINCap::CreateOneValue(ICAP_WHITE_BALANCE, TWTY_STR255, 0, &source_, false, 1);
    CTWAINCap* hue = CTWAINCap::CreateOneValue(ICAP_COLOR_CORR_HUE, TWTY_INT32, 0, &source_, false, 1);
    CTWAINCap* sat = CTWAINCap::CreateOneValue(ICAP_COLOR_CORR_SAT, TWTY_INT32, 0, &source_, false, 1);
    CTWAINCap* saturation = CTWAINCap::CreateOneValue(ICAP_COLOR_SATURATION, TWTY_FIX32, 0, &source_, false, 1);
    hue->SetValue(40, CAPITEM_CURRENT, false, nullptr, false);
    sat->SetValue(-20, CAPITEM_CURRENT, false, nullptr, false);
    for (CTWAINCap* c : {name, hue, sat, saturation}) hw.Records().m_caps.Add(c);
    // The colour saturation is not reset to a fixed number but to this entry of the defaults. 1.25
    // differs from the 1 of the neutral factors, so the two cannot be mixed up.
    hw.Records().m_defaults[5] = 1.25;
    hw.ResetWhiteBalance();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(hw.Colour().SavedWhiteBalance()[i], factors[i], 1e-4) << i;
        EXPECT_EQ(caps[i]->GetCurrentValue(), 1.0) << i;
    }
    std::string text;
    EXPECT_TRUE(name->GetString(&text, CAPITEM_CURRENT, nullptr));
    EXPECT_EQ(text, "(Temporary)");
    EXPECT_EQ(hue->GetCurrentValue(), 0.0);
    EXPECT_EQ(sat->GetCurrentValue(), 0.0);
    EXPECT_NEAR(saturation->GetCurrentValue(), 1.25, 1e-4);
}

TEST_F(Hardware, VersionTextsNameTheirComponents) {
    EXPECT_EQ(GetCameraLibVersionText(), "UcxVCam Lib 0.0");   // the script fills no version
    // Searching backwards from position 0 can match at the start alone, so this tests the
    // beginning of the text and leaves the number behind it open.
    EXPECT_EQ(GetSourceVersionText().rfind("Version ", 0), 0u);
}

} // namespace
