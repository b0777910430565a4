// The hardware object's acquisition modes: the format set-up over the
// simulated VXC410 through UcxVCam.so, and what the rest of the data source
// reads of the current live and capture modes.
#include "CameraApi.h"
#include "Hardware.h"
#include "KovixTwain.h"

#include "common/TWAINCap.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/HardwareOverSimFixture.h"
#include "twain/Constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The modes the camera API calls supported, with the image of each, asked
// directly, not through the hardware object.
struct SupportedMode {
    // Taken from the probe's loop index, so it lies between 0 and 15.
    int32_t id;
    // As the API fills it in for a rectangle over the whole sensor; the records of the hardware
    // object are compared with these sizes.
    UcxImageInfo image;
};

// Probes the ids 0 to 15 in rising order and keeps a mode only when the support query says yes and
// the image query succeeds, so the result is sorted by id and has no duplicates. The check on the
// camera query is an EXPECT because a gtest ASSERT cannot be used in a function that returns a
// value.
std::vector<SupportedMode> SupportedModes(uint32_t lo, uint32_t hi) {
    std::vector<SupportedMode> modes;
    UcxCameraInfo camera{};
    EXPECT_EQ(camapi::ucxGetCameraInfo(lo, hi, &camera), UCX_OK);
    for (int32_t m = 0; m < 16; ++m) {
        if (camapi::ucxIsAcquisitionModeSupported(lo, hi, m) == 0) continue;
        // Zeroed afresh for each id, so nothing of the previous mode's query carries over into the
        // next.
        UcxAcquisParams p{};
        p.Version = UCX_TAG_300V;
        p.Bytes = sizeof p;
        p.mode = m;
        // Elements 0 and 1 stay zero from the initialiser, so the rectangle starts at the sensor's
        // origin and spans the full sensor. The live parameters are later expected to hold the
        // same four numbers.
        p.rcsensorBounds[2] = int32_t(camera.SensorX);
        p.rcsensorBounds[3] = int32_t(camera.SensorY);
        UcxImageInfo info{};
        // A mode reported as supported but without image information is dropped. The hardware
        // object has to drop it too, or the record counts in the test below differ.
        if (camapi::ucxGetAcquisitionInfo(lo, hi, &p, &info) != 0) continue;
        modes.push_back({m, info});
    }
    return modes;
}

// The camera sends the simulator's plain frames.
class HardwareModesOverTheSimulatedCamera : public simcamera::HardwareOverSimFixture {
protected:
    // Set in the constructor because gtest runs SetUp only after construction.
    HardwareModesOverTheSimulatedCamera() : HardwareOverSimFixture("hwmodes") { options_.cameraFrames = false; }
    // Gives a hardware object what a camera search would have left behind: the type summary and id
    // in slot 0, the camera count and the module folder. The tests call it before anything that
    // reads the modes. The summary is asked of the live camera, so the camera must still be open
    // here.
    std::unique_ptr<CHardware> MakeHardware() {
        auto hw = std::make_unique<CHardware>(&source_);
        EXPECT_EQ(camapi::ucxGetCameraTypeSummary(lo_, hi_, &hw->Records().m_summaries[0]), UCX_OK);
        hw->Records().m_moduleFolder = folder_.string();
        // The hardware object forgets the slots of the last search.
        CameraList().guids[0] = guid_;
        CameraList().count = count_;
        return hw;
    }

    // The hardware object keeps working with this source's address. The tests hold the object in a
    // local variable, so it is gone before this member is destroyed.
    CKovixTwain source_;
};

// Compares two routes to the same facts: the list probed directly through the API and the records
// Resolutions makes. The later checks follow from those records, first the capabilities, then the
// preselected modes and the formats read through them.
TEST_F(HardwareModesOverTheSimulatedCamera, ResolutionsBuildsARecordPerSupportedMode) {
    const std::vector<SupportedMode> supported = SupportedModes(lo_, hi_);
    // With fewer than two modes the loop below could not show that records are kept apart by id.
    ASSERT_GE(supported.size(), 2u);
    auto hw = MakeHardware();
    ASSERT_TRUE(hw->Resolutions());

    UcxCameraInfo camera{};
    ASSERT_EQ(camapi::ucxGetCameraInfo(lo_, hi_, &camera), UCX_OK);
    EXPECT_EQ(hw->Records().m_nSensorWidth, camera.SensorX);
    EXPECT_EQ(hw->Records().m_nSensorHeight, camera.SensorY);
    EXPECT_EQ(hw->Live().LiveState().m_liveParams.rcsensorBounds[0], 0);
    EXPECT_EQ(hw->Live().LiveState().m_liveParams.rcsensorBounds[1], 0);
    EXPECT_EQ(hw->Live().LiveState().m_liveParams.rcsensorBounds[2], int32_t(camera.SensorX));
    EXPECT_EQ(hw->Live().LiveState().m_liveParams.rcsensorBounds[3], int32_t(camera.SensorY));

    // Equal counts together with a matching record for each id, checked below, rule out both
    // missing and surplus records.
    ASSERT_EQ(hw->Records().m_modes.size(), supported.size());
    // Becomes true as soon as a supported mode has id 5 or 6, and is then the value expected of
    // m_bBinningModes.
    bool binning = false;
    for (size_t i = 0; i < supported.size(); ++i) {
        const SupportedMode& s = supported[i];
        // Without a file the position is the mode id.
        CMode* mode = hw->FindModeByPosition(s.id);
        ASSERT_NE(mode, nullptr) << "mode " << s.id;
        EXPECT_EQ(mode->m_ModeId, s.id);
        // The record holds doubles and the API whole numbers; pixel counts of this size convert
        // exactly, so no tolerance is needed.
        EXPECT_EQ(mode->m_Width, double(s.image.DimX));
        EXPECT_EQ(mode->m_Height, double(s.image.DimY));
        EXPECT_EQ(mode->m_Channels, s.image.Channels);
        EXPECT_EQ(mode->m_Bits, s.image.BitDeepth);
        EXPECT_EQ(mode->m_BytesPerSample, s.image.PlaneBytes);
        // Name, shot count and exposure factor are compared with the object's own lookups by id.
        // This shows that record and lookup agree, not which values they hold.
        EXPECT_EQ(mode->m_CaptureName, hw->GetModeName(s.id));
        EXPECT_EQ(mode->m_ShotCount, hw->GetModeValueA(s.id));
        EXPECT_EQ(mode->m_ExposureFactor, hw->GetModeValueB(s.id));
        EXPECT_EQ(mode->m_Binned, s.id == 5 || s.id == 6);
        binning = binning || s.id == 5 || s.id == 6;
    }
    // One past the last probed id and one below the first: an unknown position gives null, not the
    // nearest record.
    EXPECT_EQ(hw->FindModeByPosition(16), nullptr);
    EXPECT_EQ(hw->FindModeByPosition(-1), nullptr);
    EXPECT_EQ(hw->Records().m_bBinningModes, binning);

    for (uint32_t id : {ICAP_CAPT_FORMAT_ID, ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_CAPT_XRESOLUTION,
                        ICAP_CAPT_YRESOLUTION, ICAP_LIVE_FORMAT_ID, ICAP_LIVE_XRESOLUTION, ICAP_LIVE_YRESOLUTION})
        EXPECT_NE(hw->Records().m_caps.Find(id), nullptr) << std::hex << id;

    // Without a file mode 1 is preselected for both formats, and the
    // formats follow its record.
    bool hasFullFrame = false;
    // Mode 1 has to be among the supported ones, since the preselection checked below depends on
    // it.
    for (const SupportedMode& s : supported) hasFullFrame = hasFullFrame || s.id == 1;
    ASSERT_TRUE(hasFullFrame);
    // Both pointers are kept: the live one is compared again after the names are updated, to show
    // that the record was not rebuilt at another address.
    CMode* live = hw->GetLiveMode();
    CMode* capture = hw->GetCaptureMode();
    ASSERT_NE(live, nullptr);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(live->m_ModeId, 1);
    EXPECT_EQ(capture->m_ModeId, 1);
    EXPECT_TRUE(hw->LiveModeIsKindOne());
    // The format is read through the live mode's record, with the record's double sizes cut to
    // whole pixels.
    const CHardware::ImageFormat format = hw->GetLiveFormat();
    EXPECT_EQ(format.size.cx, int32_t(live->m_Width));
    EXPECT_EQ(format.size.cy, int32_t(live->m_Height));
    EXPECT_EQ(format.channels, int(live->m_Channels));
    EXPECT_EQ(hw->GetCaptureFormat().size.cx, int32_t(capture->m_Width));

    // A language change renames nothing without a file, and the records
    // stay those of the capabilities.
    hw->UpdateModeNames();
    // The same pointer, not merely an equal record: the capability items refer to records by
    // address, so moving them would leave the items pointing at nothing.
    EXPECT_EQ(hw->GetLiveMode(), live);
    EXPECT_EQ(live->m_CaptureName, hw->GetModeName(1));
}

// The object has to be made first, since MakeHardware still asks the camera for its summary. Only
// then is the camera closed and its slot emptied. The result of Resolutions is not looked at; what
// counts is that no record is left and that the getters fall back to null, zero size and default
// channels.
TEST_F(HardwareModesOverTheSimulatedCamera, ACameraThatCannotBeAskedOffersNoMode) {
    auto hw = MakeHardware();
    ASSERT_EQ(camapi::ucxCloseCamera(lo_, hi_), UCX_OK);
    CameraList().guids[0] = 0;   // no camera behind the slot
    hw->Resolutions();
    EXPECT_TRUE(hw->Records().m_modes.empty());
    EXPECT_EQ(hw->GetLiveMode(), nullptr);
    EXPECT_EQ(hw->GetCaptureFormat().size.cx, 0);
    EXPECT_EQ(hw->GetLiveFormat().channels, 3);   // the defaults hold
}

TEST_F(HardwareModesOverTheSimulatedCamera, DefinitionFilesMissingLeaveTheBuiltInValues) {
    auto hw = MakeHardware();
    // A value that is not among the expected ones, so a default which LoadDefaultParameters failed
    // to write would show up as -7.
    std::fill(std::begin(hw->Records().m_defaults), std::end(hw->Records().m_defaults), -7.0);
    hw->LoadDefaultParameters();
    const double builtIn[10] = {30, 1.7, 1.0, 1.3, 0.6, 1.0, 0, 1.0, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(hw->Records().m_defaults[i], builtIn[i]) << i;
    hw->SetDefaultColorMatrix();
    double before[9];
    // The nine doubles are copied out because the pointer leads to the object's own matrix, which
    // a load would overwrite in place.
    std::memcpy(before, hw->Colour().ColorMatrix(), sizeof before);
    hw->LoadColorMatrix("USER_CC");
    // Compared byte for byte: without a user file the load must not touch the matrix, not even by
    // rounding.
    EXPECT_EQ(std::memcmp(before, hw->Colour().ColorMatrix(), sizeof before), 0);
}

// ---------------------------------------------------------------------------
// The current modes, with records and capabilities made by hand.

CMode Record(int32_t id, double width, double height, uint32_t channels, double shots, double factor) {
    CMode m;
    // Position and mode id are made equal, as they are for records built without a definition
    // file.
    m.m_Position = id;
    m.m_ModeId = id;
    m.m_Width = width;
    m.m_Height = height;
    m.m_Channels = channels;
    // Deliberately not 14, the neutral bit depth, so a test can tell a format read from the record
    // from one that fell back to the default.
    m.m_Bits = 12;
    m.m_BytesPerSample = 2;
    m.m_ShotCount = shots;
    m.m_ExposureFactor = factor;
    // The same two ids that Resolutions marks as binned.
    m.m_Binned = id == 5 || id == 6;
    return m;
}

// Runs the mode getters without camera, API or source: the records live in vectors of the test,
// and the capability items point at them. Offer makes that link; the getters then go from the
// current item of a format capability to its record.
class CurrentModes : public ::testing::Test {
protected:
    // Starts with two format capabilities that have no values, which stands for "no mode chosen".
    // Tests with several cases call it again themselves to drop the capabilities of the previous
    // case.
    void SetUp() override {
        hw_ = std::make_unique<CHardware>(nullptr);
        hw_->Records().m_caps.Add(CTWAINCap::CreateEnumeration(ICAP_LIVE_FORMAT_ID, TWTY_UINT16, 0, nullptr, false,
                                                     CAPACCESS_RESTRICT));
        hw_->Records().m_caps.Add(CTWAINCap::CreateEnumeration(ICAP_CAPT_FORMAT_ID, TWTY_UINT16, 0, nullptr, false,
                                                     CAPACCESS_RESTRICT));
    }
    // Hangs the records on list values of the format capability; `current`
    // (an index into `modes`, -1 for none) becomes its current value.
    void Offer(uint32_t id, std::vector<CMode>& modes, int current) {
        CTWAINCap* cap = hw_->Records().m_caps.Find(id);
        // The values are added in vector order, so list index i leads to modes[i] and
        // SetCurrentIndex can be used to pick a record.
        for (size_t i = 0; i < modes.size(); ++i) {
            CCapItem* item = nullptr;
            // With current = 1 only the second item gets the current flag; with -1 no index
            // matches and the list stays without a current value.
            const uint32_t flags = CAPITEM_VALUE | CAPITEM_ALLOWED | (int(i) == current ? uint32_t(CAPITEM_CURRENT) : 0u);
            cap->SetValue(double(i), flags, true, &item, false);
            ASSERT_NE(item, nullptr);
            // Stores an address inside the caller's vector. The vector must be filled before Offer
            // and must not grow afterwards, or the items would point at freed records.
            item->SetUserData(&modes[i]);
        }
    }
    // Sets the value as current and default in one go and hands the pointer back, so a test can
    // change or read the capability after it has joined the list.
    CTWAINCap* AddOneValue(uint32_t id, uint32_t type, double value) {
        CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, nullptr, false, CAPACCESS_RESTRICT);
        cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        hw_->Records().m_caps.Add(cap);
        return cap;
    }

    std::unique_ptr<CHardware> hw_;
};

// Pins the fallback of each getter when the format capabilities are empty: null modes, false
// flags, factors of 1.0 and a format of size zero with 3 channels, 14 bits and 2 bytes.
TEST_F(CurrentModes, WithoutRecordsTheNeutralValuesHold) {
    EXPECT_EQ(hw_->GetLiveMode(), nullptr);
    EXPECT_EQ(hw_->GetCaptureMode(), nullptr);
    EXPECT_FALSE(hw_->LiveModeIsKindOne());
    EXPECT_FALSE(hw_->IsBinnedMode());
    EXPECT_EQ(hw_->GetModeExposureFactor(0), 1.0);
    EXPECT_EQ(hw_->GetModeExposureFactor(2), 1.0);
    EXPECT_EQ(hw_->GetShotFactor(), 1.0);
    const CHardware::ImageFormat live = hw_->GetLiveFormat();
    EXPECT_EQ(live.size.cx, 0);
    EXPECT_EQ(live.channels, 3);
    EXPECT_EQ(live.bits, 14);
    EXPECT_EQ(live.bytes, 2);
    EXPECT_EQ(hw_->GetCaptureFormat().size.cy, 0);
    // No current mode to apply counts as success, not as a failure.
    EXPECT_TRUE(hw_->ApplyModeToCaps(hw_->Records().m_caps.Find(ICAP_CAPT_FORMAT_ID)));
    // Binned sensitivity without a live mode sends nothing.
    AddOneValue(ICAP_SENSITIVITY_BINNING, TWTY_BOOL, 1);
    // A marker: had the exposure been passed on with a factor of 1, 0.5 s would have turned it
    // into 500000.
    hw_->Records().m_nExposureUs = 1234;
    hw_->SetExposureSeconds(0.5);
    EXPECT_EQ(hw_->Records().m_nExposureUs, 1234u);
}

// The factor is not the shot count as such: 4, 9, 16 and 36 shots give 2, 4.5, 6 and 13.5, while
// 1, 2 and 3 shots give the count itself.
TEST_F(CurrentModes, ShotFactorOfTheCaptureMode) {
    const struct {
        double shots;
        double factor;
    } cases[] = {{1, 1.0}, {4, 2.0}, {9, 4.5}, {16, 6.0}, {36, 13.5}, {2, 2.0}, {3, 3.0}};
    std::vector<CMode> modes;
    // Id, size and exposure factor are the same in each record, so the shot count alone can
    // explain a different result. The vector is complete before Offer takes addresses from it.
    for (const auto& c : cases) modes.push_back(Record(7, 100, 100, 3, c.shots, 1.0));
    Offer(ICAP_CAPT_FORMAT_ID, modes, 0);
    CTWAINCap* cap = hw_->Records().m_caps.Find(ICAP_CAPT_FORMAT_ID);
    for (size_t i = 0; i < modes.size(); ++i) {
        // Only the current index moves between the cases, which shows that the factor is worked
        // out from the current mode at each call.
        ASSERT_EQ(cap->SetCurrentIndex(int(i), CAPITEM_CURRENT), TWRC_SUCCESS);
        EXPECT_EQ(hw_->GetCaptureMode(), &modes[i]);
        EXPECT_EQ(hw_->GetShotFactor(), cases[i].factor) << cases[i].shots << " shots";
    }
}

TEST_F(CurrentModes, LiveAndCaptureModesAnswerForTheirViews) {
    // The three pairs cover an unbinned pair, a binned live mode and a binned capture mode. Either
    // one is enough for IsBinnedMode, while kind one depends on the live mode only. In the first
    // pair the capture mode has 9 shots but an exposure factor of 1.0, so the two factors cannot
    // be mixed up unnoticed.
    const struct {
        CMode live, capture;
        bool kindOne, binned;
        double liveFactor, captureFactor;
    } cases[] = {
        {Record(1, 2000, 1500, 1, 1, 1.0), Record(8, 6000, 4500, 3, 9, 1.0), true, false, 1.0, 1.0},
        {Record(5, 666, 500, 3, 1, 9.0), Record(1, 2000, 1500, 1, 1, 1.0), false, true, 9.0, 1.0},
        {Record(3, 1000, 750, 3, 1, 1.0), Record(6, 400, 300, 3, 1, 25.0), false, true, 1.0, 25.0},
    };
    for (const auto& c : cases) {
        SetUp();   // fresh capabilities for each case
        // Copies, because the items need the address of a modifiable record and the case table is
        // constant.
        std::vector<CMode> live{c.live}, capture{c.capture};
        Offer(ICAP_LIVE_FORMAT_ID, live, 0);
        Offer(ICAP_CAPT_FORMAT_ID, capture, 0);
        SCOPED_TRACE("live " + std::to_string(c.live.m_ModeId) + " capture " + std::to_string(c.capture.m_ModeId));
        EXPECT_EQ(hw_->LiveModeIsKindOne(), c.kindOne);
        EXPECT_EQ(hw_->IsBinnedMode(), c.binned);
        // Views 0 and 1 both answer with the live mode's factor, view 2 with the capture mode's.
        EXPECT_EQ(hw_->GetModeExposureFactor(0), c.liveFactor);
        EXPECT_EQ(hw_->GetModeExposureFactor(1), c.liveFactor);
        EXPECT_EQ(hw_->GetModeExposureFactor(2), c.captureFactor);
        const CHardware::ImageFormat lf = hw_->GetLiveFormat();
        EXPECT_EQ(lf.size.cx, int32_t(c.live.m_Width));
        EXPECT_EQ(lf.size.cy, int32_t(c.live.m_Height));
        EXPECT_EQ(lf.channels, int(c.live.m_Channels));
        EXPECT_EQ(lf.bits, 12);
        const CHardware::ImageFormat cf = hw_->GetCaptureFormat();
        EXPECT_EQ(cf.size.cx, int32_t(c.capture.m_Width));
        EXPECT_EQ(cf.channels, int(c.capture.m_Channels));

        // Exposure: plain seconds while binned sensitivity is off, scaled
        // by the live mode's factor while it is on.
        CTWAINCap* binning = AddOneValue(ICAP_SENSITIVITY_BINNING, TWTY_BOOL, 0);
        hw_->SetExposureSeconds(0.01);
        // 0.01 s is 10000 microseconds even in the second case, whose live factor is 9, because
        // binned sensitivity is still off.
        EXPECT_EQ(hw_->Records().m_nExposureUs, 10000u);
        binning->SetValue(1, CAPITEM_CURRENT, false, nullptr, false);
        hw_->SetExposureSeconds(0.002);
        // The expectation multiplies and truncates in this order, so a product just below a whole
        // number loses its last microsecond. A factor of 9 makes 0.002 s nominally 18000, a factor
        // of 1 makes it 2000. The capture mode's 25 in the third case must not enter.
        EXPECT_EQ(hw_->Records().m_nExposureUs, uint32_t(std::trunc(c.liveFactor * 0.002 * 1e6)));

        // The binned flags follow the records once the camera has binning
        // modes at all.
        CTWAINCap* liveBinned = AddOneValue(ICAP_LIVE_MODE_IS_BINNED, TWTY_BOOL, 7);
        CTWAINCap* captBinned = AddOneValue(ICAP_CAPT_MODE_IS_BINNED, TWTY_BOOL, 7);
        hw_->Records().m_bBinningModes = false;
        hw_->UpdateLiveBinned();
        hw_->UpdateCaptBinned();
        EXPECT_EQ(liveBinned->GetCurrentValue(), 7);
        EXPECT_EQ(captBinned->GetCurrentValue(), 7);
        hw_->Records().m_bBinningModes = true;
        hw_->UpdateLiveBinned();
        hw_->UpdateCaptBinned();
        EXPECT_EQ(liveBinned->GetCurrentValue(), c.live.m_Binned ? 1 : 0);
        EXPECT_EQ(captBinned->GetCurrentValue(), c.capture.m_Binned ? 1 : 0);
        // Dropped while the case's records still exist, so no capability item is left pointing at
        // vectors that end with this pass.
        hw_.reset();
    }
}

TEST_F(CurrentModes, LivePixelTypeFollowsModeAndPixelType) {
    // Mode 1 gives grey even when RGB is asked for. The other modes give RGB only for RGB; grey
    // and 0 both end as grey.
    const struct {
        int32_t mode;
        double pixelType;
        double expected;
    } cases[] = {
        {1, TWPT_RGB, TWPT_GRAY}, {3, TWPT_RGB, TWPT_RGB}, {3, TWPT_GRAY, TWPT_GRAY}, {3, 0, TWPT_GRAY},
        {5, TWPT_RGB, TWPT_RGB},
    };
    for (const auto& c : cases) {
        SetUp();
        // Three channels in each case, mode 1 included, so its grey result comes from the mode id
        // and not from the channel count.
        std::vector<CMode> live{Record(c.mode, 100, 100, 3, 1, 1.0)};
        // 9 is not an expected result, which makes an unwanted update before the mode exists
        // visible.
        CTWAINCap* livePixel = AddOneValue(ICAP_LIVE_PIXELTYPE, TWTY_UINT16, 9);
        hw_->UpdateLivePixelType();   // no live mode yet: unchanged
        EXPECT_EQ(livePixel->GetCurrentValue(), 9);
        Offer(ICAP_LIVE_FORMAT_ID, live, 0);
        AddOneValue(ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType);
        hw_->UpdateLivePixelType();
        EXPECT_EQ(livePixel->GetCurrentValue(), c.expected) << "mode " << c.mode << " pixel type " << c.pixelType;
        hw_.reset();
    }
}

TEST_F(CurrentModes, ApplyModeMakesItsResolutionsCurrentAndSetsPixelSizes) {
    // Sizes chosen for easy division: against a 6000 by 4500 sensor these modes are a third, a
    // sixth and the whole of it in each direction.
    std::vector<CMode> modes{Record(1, 2000, 1500, 1, 1, 1.0), Record(3, 1000, 750, 3, 1, 1.0),
                             Record(8, 6000, 4500, 3, 9, 1.0)};
    Offer(ICAP_CAPT_FORMAT_ID, modes, 2);
    const uint32_t resolutions[4] = {ICAP_XRESOLUTION, ICAP_YRESOLUTION, ICAP_CAPT_XRESOLUTION,
                                     ICAP_CAPT_YRESOLUTION};
    for (uint32_t id : resolutions) {
        CTWAINCap* cap = CTWAINCap::CreateEnumeration(id, TWTY_FIX32, 0, nullptr, false, CAPACCESS_RESTRICT);
        // Each resolution list has one item per mode, in the order of the format list and tied to
        // the same record, so the index expected after a change equals the picked format's index.
        for (size_t i = 0; i < modes.size(); ++i) {
            CCapItem* item = nullptr;
            const double value = (id == ICAP_XRESOLUTION || id == ICAP_CAPT_XRESOLUTION) ? modes[i].m_Width
                                                                                          : modes[i].m_Height;
            // The first item starts as current, so the first pick, index 2, already has to move
            // each list.
            cap->SetValue(value, CAPITEM_VALUE | CAPITEM_ALLOWED | (i == 0 ? uint32_t(CAPITEM_CURRENT) : 0u), true, &item, false);
            item->SetUserData(&modes[i]);
        }
        hw_->Records().m_caps.Add(cap);
    }
    CTWAINCap* width = AddOneValue(CAP_PIXELSIZE_WIDTH, TWTY_FIX32, 0);
    CTWAINCap* height = AddOneValue(CAP_PIXELSIZE_HEIGHT, TWTY_FIX32, 0);
    hw_->Records().m_nSensorWidth = 6000;
    hw_->Records().m_nSensorHeight = 4500;
    hw_->Records().m_dPixelWidth = 3.0;
    hw_->Records().m_dPixelHeight = 4.0;
    CTWAINCap* format = hw_->Records().m_caps.Find(ICAP_CAPT_FORMAT_ID);
    for (int pick : {2, 1, 0}) {
        ASSERT_EQ(format->SetCurrentIndex(pick, CAPITEM_CURRENT), TWRC_SUCCESS);
        EXPECT_TRUE(hw_->ApplyModeToCaps(format));
        for (uint32_t id : resolutions) EXPECT_EQ(hw_->Records().m_caps.Find(id)->GetCurrentIndex(), pick) << std::hex << id;
        // Pixel size is sensor size times the sensor's own pixel size, divided by the image size.
        // For the width, 6000 * 3.0 / 6000 is 3, / 1000 is 18 and / 2000 is 9; the heights come to
        // 4, 24 and 12. The tolerance covers the rounding of a TW_FIX32.
        EXPECT_NEAR(width->GetCurrentValue(), 6000 * 3.0 / modes[pick].m_Width, 1e-4);
        EXPECT_NEAR(height->GetCurrentValue(), 4500 * 4.0 / modes[pick].m_Height, 1e-4);
    }
    // A mode without an image size leaves the pixel sizes.
    std::vector<CMode> empty{Record(2, 0, 0, 3, 1, 1.0)};
    // Still 9 from the last pick, mode 1. Dividing by the empty mode's width of zero would replace
    // it.
    const double before = width->GetCurrentValue();
    // The old items go first, since they point at the previous records and would share the value 0
    // with the new item.
    format->RemoveAllItems();
    Offer(ICAP_CAPT_FORMAT_ID, empty, 0);
    EXPECT_TRUE(hw_->ApplyModeToCaps(format));
    EXPECT_EQ(width->GetCurrentValue(), before);
}

} // namespace
