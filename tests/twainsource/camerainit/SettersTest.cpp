// The hardware object's camera parameter setters over the scripted camera
// API: the records the camera API receives for gain, saturation, automatic
// exposure and cooling, and the exposure factor between the live and the
// capture format.
#include "Hardware.h"
#include "HardwareTestSupport.h"

#include "common/TWAINCap.h"
#include "registry/Registry.h"
#include "twain/Constants.h"

#include "../../platform/TestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Feature words of the type summary by their byte offsets.
constexpr size_t kSaturationControlWord = 3496;
constexpr size_t kCoolingWord = 3524;

// Copies four bytes to a byte offset inside the summary, so the caller must keep offset + 4 within
// the structure. Going through memcpy avoids writing through a uint32_t pointer into a foreign
// type.
void SetSummaryWord(UcxCameraTypeSummary& summary, size_t offset, uint32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&summary) + offset, &value, 4);
}

// Builds a mode whose id also serves as its position. The id decides binning too: 5 and 6 give a
// binned mode and every other id an unbinned one, so the test tables below pick binning through
// the first argument.
CMode Mode(int32_t id, double width, double height, double factor) {
    CMode m;
    m.m_Position = id;
    m.m_ModeId = id;
    m.m_Width = width;
    m.m_Height = height;
    m.m_Channels = 3;
    m.m_ShotCount = 1;
    m.m_ExposureFactor = factor;
    m.m_Binned = id == 5 || id == 6;
    return m;
}

// Each test gets a hardware object on top of the scripted camera library. The order matters: the
// library is loaded before the script binds and before the hardware object is built, and teardown
// runs the other way round.
class Setters : public ::testing::Test {
protected:
    Setters() : folder_("setters"), root_(folder_.path().string()) {}

    void SetUp() override {
        // Starts from an unloaded library, so the load below doesn't depend on what ran earlier in
        // the process.
        camapi::UnloadCameraApiLibrary();
        ASSERT_EQ(camapi::LoadCameraApiLibrary(1, hwtest::Folder("camapi-scripted").c_str(), nullptr, false), 87);
        ASSERT_TRUE(script_.Bind());
        script_.Reset();
        hw_ = std::make_unique<CHardware>(nullptr);
        // The camera list is reached through a global accessor and outlives the test, which is why
        // TearDown puts an empty list back.
        CameraList().guids[0] = hwtest::kScriptedGuid;
        CameraList().count = 1;
    }
    void TearDown() override {
        // The hardware object goes first, while the script and the library that its destructor
        // might call are still there.
        hw_.reset();
        script_.Reset();
        CameraList() = HardwareCameraList{};
        camapi::UnloadCameraApiLibrary();
    }

    // Replaces the capability of this id with a fresh one holding the value as both current and
    // default. Removing first keeps a single entry per id when a loop calls this repeatedly; use
    // the pointer from the latest call.
    CTWAINCap* One(uint32_t id, uint32_t type, double value) {
        hw_->RemoveCap(id);
        CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, nullptr, true, CAPACCESS_CURRENT);
        cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        hw_->Records().m_caps.Add(cap);
        return cap;
    }
    // Same replacement scheme as One, for a frame given as left, top, right, bottom.
    CTWAINCap* Frame(uint32_t id, int32_t l, int32_t t, int32_t r, int32_t b) {
        hw_->RemoveCap(id);
        CTWAINCap* cap = CTWAINCap::CreateOneValue(id, TWTY_FRAME, 0, nullptr, true, CAPACCESS_CURRENT);
        cap->SetFrame(l, t, r, b, CAPITEM_CURRENT | CAPITEM_DEFAULT, nullptr, false);
        hw_->Records().m_caps.Add(cap);
        return cap;
    }
    // The live and the capture format with one record each.
    void Formats(CMode* live, CMode* capture) {
        const std::pair<uint32_t, CMode*> formats[] = {{ICAP_LIVE_FORMAT_ID, live}, {ICAP_CAPT_FORMAT_ID, capture}};
        for (const auto& [id, mode] : formats) {
            // Removal comes before the null test, so passing null for a format clears it instead
            // of leaving the previous one.
            hw_->RemoveCap(id);
            if (!mode) continue;
            CTWAINCap* cap = CTWAINCap::CreateEnumeration(id, TWTY_UINT16, 0, nullptr, false, CAPACCESS_RESTRICT);
            hw_->Records().m_caps.Add(cap);
            CCapItem* item = nullptr;
            cap->SetValue(mode->m_ModeId, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, &item, false);
            ASSERT_NE(item, nullptr);
            // The mode record travels as the item's user data, a plain pointer to the caller's
            // object. The caller has to keep that object alive for as long as the format is in
            // use.
            item->SetUserData(mode);
        }
    }
    template <class T>
    bool Received(int row, T* record) {
        // True only if the last record has exactly the size of T, so a record of another length
        // fails here and is not compared half filled.
        return script_.LastRecord(row, record, int(sizeof *record)) == int(sizeof *record);
    }

    // Declared before root_, whose constructor takes its path from this folder.
    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;
    hwtest::Script script_;
    std::unique_ptr<CHardware> hw_;
};

// The camera's answer doesn't change the outcome: SetGain returns true even for the two error
// answers and leaves the capability as it was.
TEST_F(Setters, GainGoesToTheCameraWhateverItAnswers) {
    const struct {
        double gain;
        int32_t answer;
    } cases[] = {{1.0, UCX_OK}, {4.5, UCX_OK}, {8.1, UCX_OK}, {2.0, UCX_ERR_NO_CAMERA}, {3.0, UCX_ERR_PARAMETER}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        script_.Reset();
        script_.SetAnswer(camapi::kRow_ucxSetGain, c.answer);
        CTWAINCap* gain = One(ICAP_GAIN, TWTY_FIX32, c.gain);
        // Read back before the call because a 16.16 fixed-point value can't hold 8.1 exactly. The
        // comparison is therefore with the stored value, not with the table's.
        const double kept = gain->GetCurrentValue();
        EXPECT_TRUE(hw_->SetGain(gain));
        double sent = 0;
        ASSERT_TRUE(Received(camapi::kRow_ucxSetGain, &sent));
        EXPECT_EQ(sent, kept);
        EXPECT_EQ(gain->GetCurrentValue(), kept);
    }
    script_.Reset();
    EXPECT_FALSE(hw_->SetGain(nullptr));
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxSetGain), 0);
}

// The band 0.96 to 1.04, both ends included, switches the control off.
TEST_F(Setters, SaturationRecords) {
    // The setter sends nothing unless this word of the first summary is set, as the end of the
    // test shows.
    SetSummaryWord(hw_->Records().m_summaries[0], kSaturationControlWord, 1);
    const struct {
        double saturation;
        int32_t active;
        double value;
    } cases[] = {{0.95, 1, -0.05}, {0.96, 0, -0.04}, {1.0, 0, 0.0},   {1.04, 0, 0.04},
                 {1.05, 1, 0.05},  {0.0, 1, -1.0},   {3.0, 1, 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saturation);
        script_.Reset();
        hw_->SetColorSaturation(c.saturation);
        // One call is expected inside the band as well: switching off is itself a record, and it
        // still carries the offset from 1. For 0.96 that is inactive with -0.04.
        ASSERT_EQ(script_.Calls(camapi::kRow_ucxActivateSaturationControl), 1);
        UcxSaturation sent{};
        ASSERT_TRUE(Received(camapi::kRow_ucxActivateSaturationControl, &sent));
        EXPECT_EQ(sent.bActive, c.active);
        EXPECT_NEAR(double(sent.saturation), c.value, 1e-12);
    }
    // Through the capability, and nothing for a missing one.
    script_.Reset();
    hw_->ApplySaturation(One(ICAP_COLOR_SATURATION, TWTY_FIX32, 0.5));
    UcxSaturation sent{};
    ASSERT_TRUE(Received(camapi::kRow_ucxActivateSaturationControl, &sent));
    EXPECT_EQ(sent.bActive, 1);
    // Exact equality works here because 0.5 - 1 has no rounding error in binary, unlike 0.95 - 1
    // above.
    EXPECT_EQ(double(sent.saturation), -0.5);
    script_.Reset();
    hw_->ApplySaturation(nullptr);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxActivateSaturationControl), 0);
    // A camera type without saturation control ignores the request.
    SetSummaryWord(hw_->Records().m_summaries[0], kSaturationControlWord, 0);
    hw_->SetColorSaturation(0.5);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxActivateSaturationControl), 0);
}

// The target brightness maps -1000..1000 to 0..1, so 500 gives (500 + 1000) / 2000 = 0.75. Without
// the spot the region is the whole live image, here 1000 by 800.
TEST_F(Setters, ExposureControlRecords) {
    CMode live = Mode(3, 1000, 800, 1.0);
    Formats(&live, nullptr);
    const struct {
        const char* what;
        double autoBright, brightness;
        bool spot, flipH, flipV;
        int32_t active;
        double target;
        int32_t roi[4];
    } cases[] = {
        {"off, darkest", 0, -1000, false, false, false, 0, 0.0, {0, 0, 1000, 800}},
        {"on, middle", 1, 0, false, false, false, 1, 0.5, {0, 0, 1000, 800}},
        {"on, brightest", 1, 1000, false, false, false, 1, 1.0, {0, 0, 1000, 800}},
        {"on, truncated", 1.7, 500, false, false, false, 1, 0.75, {0, 0, 1000, 800}},
        {"spot", 1, 0, true, false, false, 1, 0.5, {100, 80, 250, 200}},
        {"spot flipped vertically", 1, 0, true, false, true, 1, 0.5, {100, 600, 250, 720}},
        {"spot flipped horizontally", 1, 0, true, true, false, 1, 0.5, {750, 80, 900, 200}},
        {"spot flipped both ways", 1, 0, true, true, true, 1, 0.5, {750, 600, 900, 720}},
        {"flips alone keep the whole image", 1, 0, false, true, true, 1, 0.5, {0, 0, 1000, 800}},
    };
    // The frame counts in ten-thousandths of the image: 1000 to 2500 becomes 100 to 250 across
    // 1000 pixels and 80 to 200 across 800. A flip mirrors the edges and swaps their roles, so
    // vertically 80 to 200 becomes 800 - 200 = 600 to 800 - 80 = 720.
    Frame(ICAP_AE_RECT, 1000, 1000, 2500, 2500);
    One(ICAP_EXPOSURETIME, TWTY_FIX32, 0.25);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        script_.Reset();
        CTWAINCap* autoBright = One(ICAP_AUTOBRIGHT, TWTY_FIX32, c.autoBright);
        // Only the automatic exposure capability is passed as an argument. The others have to be
        // in the hardware object's list before the call.
        One(ICAP_BRIGHTNESS, TWTY_FIX32, c.brightness);
        One(ICAP_USE_AE_RECT, TWTY_BOOL, c.spot);
        One(ICAP_FLIP_HORIZONTAL, TWTY_BOOL, c.flipH);
        One(ICAP_FLIP_VERTICAL, TWTY_BOOL, c.flipV);
        EXPECT_TRUE(hw_->SetExposureControl(autoBright));
        UcxExpCtrl sent{};
        ASSERT_TRUE(Received(camapi::kRow_ucxActivateExposureControl, &sent));
        // Active asks for exposures within 1.1 s.
        EXPECT_EQ(sent.bActive, c.active ? UcxExpCtrlActiveUpTo(1100000) : 0);
        EXPECT_NEAR(sent.targetbrightness, c.target, 1e-12);
        EXPECT_EQ(std::vector<int32_t>(sent.roi, sent.roi + 4), std::vector<int32_t>(c.roi, c.roi + 4));
        // Switched off, the record carries no callback, so the report attempted next finds no
        // receiver and the exposure time stays at 0.25.
        EXPECT_EQ(sent.pExpCallback != nullptr, c.active != 0);
        // The report procedure comes back to this hardware object.
        EXPECT_EQ(script_.ReportExposure(1000), c.active != 0);
        // A report's microseconds become the capability's seconds.
        EXPECT_NEAR(hw_->Records().m_caps.Find(ICAP_EXPOSURETIME)->GetCurrentValue(), c.active ? 0.001 : 0.25, 1.0 / 65536);
        // An active case has overwritten the time with the reported 0.001; the next case needs the
        // starting value again.
        One(ICAP_EXPOSURETIME, TWTY_FIX32, 0.25);
    }
    script_.Reset();
    EXPECT_FALSE(hw_->SetExposureControl(nullptr));
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxActivateExposureControl), 0);
}

// Without cooling no Peltier call is made. With it there is one call, for on and off alike, plus
// one new grab if live was asked for.
TEST_F(Setters, CoolingRestartsLiveOnlyWhenLiveWasAskedFor) {
    const struct {
        bool cooling, liveAsked;
        bool on;
        int peltierCalls, restarts;
    } cases[] = {{false, true, true, 0, 0}, {true, false, true, 1, 0}, {true, false, false, 1, 0},
                 {true, true, true, 1, 1},  {true, true, false, 1, 1}};
    // Live runs on the live format's mode record.
    CMode live = Mode(1, 2000, 1500, 1.0);
    Formats(&live, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cooling) + std::to_string(c.liveAsked) + std::to_string(c.on));
        script_.Reset();
        // The previous case may have left live running.
        hw_->SetLiveMode(false);
        hw_->Live().LiveState().m_bLiveThreadActive = c.liveAsked;
        if (c.liveAsked) {
            hw_->SetLiveMode(true);
        }
        // After the live start, which reads the type summary from the camera.
        SetSummaryWord(hw_->Records().m_summaries[0], kCoolingWord, c.cooling ? 1 : 0);
        // Starting live may grab by itself, so the count is taken here and only grabs made by
        // ActivatePeltier are compared.
        const int grabs = script_.Calls(camapi::kRow_ucxGrab);
        hw_->ActivatePeltier(c.on);
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxActivatePeltier), c.peltierCalls);
        if (c.peltierCalls) {
            // Starts at a value that is neither of the two expected ones.
            int32_t sent = -1;
            ASSERT_TRUE(Received(camapi::kRow_ucxActivatePeltier, &sent));
            EXPECT_EQ(sent, c.on ? 1 : 0);
        }
        EXPECT_EQ(script_.Calls(camapi::kRow_ucxGrab) - grabs, c.restarts);
        EXPECT_EQ(hw_->Live().LiveState().m_bLive.load(), c.liveAsked);
    }
    // Live is stopped and the format removed while the local mode record still exists.
    hw_->Live().LiveState().m_bLiveThreadActive = false;
    hw_->SetLiveMode(false);
    Formats(nullptr, nullptr);
}

// With sensitivity binning on, the factor is live over capture, as in 9 / 3 = 3. Otherwise, if
// either mode is binned, it is one over the capture factor: 1 / 4 = 0.25, with the live factor of
// 9 playing no part. If neither is binned it is 1, even for factors 2 and 4.
TEST_F(Setters, ExposureTimeFactorBetweenLiveAndCapture) {
    const struct {
        const char* what;
        int binning;   // -1: no ICAP_SENSITIVITY_BINNING
        CMode live, capture;
        double factor;
    } cases[] = {
        {"binned sensitivity: live over capture", 1, Mode(5, 666, 500, 9.0), Mode(1, 2000, 1500, 3.0), 3.0},
        {"binned sensitivity, same factors", 1, Mode(6, 400, 300, 25.0), Mode(6, 400, 300, 25.0), 1.0},
        {"a binned live mode: one over the capture's", 0, Mode(5, 666, 500, 9.0), Mode(1, 2000, 1500, 4.0), 0.25},
        {"a binned capture mode", -1, Mode(1, 2000, 1500, 1.0), Mode(6, 400, 300, 25.0), 0.04},
        {"neither", 0, Mode(1, 2000, 1500, 2.0), Mode(3, 1000, 750, 4.0), 1.0},
        {"neither, no binning capability", -1, Mode(1, 2000, 1500, 2.0), Mode(3, 1000, 750, 4.0), 1.0},
        {"a capture factor of 0 counts as 1", 0, Mode(5, 666, 500, 9.0), Mode(1, 2000, 1500, 0.0), 1.0},
    };
    // Taken by copy because the table is const and Formats wants pointers to modifiable modes.
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        hw_->RemoveCap(ICAP_SENSITIVITY_BINNING);
        if (c.binning >= 0) One(ICAP_SENSITIVITY_BINNING, TWTY_BOOL, c.binning);
        Formats(&c.live, &c.capture);
        EXPECT_DOUBLE_EQ(hw_->GetExposureTimeFactor(), c.factor);
        CTWAINCap* factor = One(ICAP_EXPOSURE_FACTOR, TWTY_FIX32, 1.0);
        hw_->UpdateExposureFactor(factor);
        double current = 0, def = 0;
        ASSERT_TRUE(factor->GetValue(&current, CAPITEM_CURRENT, nullptr));
        ASSERT_TRUE(factor->GetValue(&def, CAPITEM_DEFAULT, nullptr));
        // The capability holds fixed-point values, so 0.04 may be off by up to one step of
        // 1/65536. The factor computed above is a double and is compared more tightly.
        EXPECT_NEAR(current, c.factor, 1.0 / 65536);
        EXPECT_NEAR(def, c.factor, 1.0 / 65536);
        // The formats point at modes inside c, which ends with this pass.
        Formats(nullptr, nullptr);
    }
    hw_->UpdateExposureFactor(nullptr);   // nothing to write
    // Both formats are gone by now, and the factor falls back to 1.
    EXPECT_EQ(hw_->GetExposureTimeFactor(), 1.0);
}

} // namespace
