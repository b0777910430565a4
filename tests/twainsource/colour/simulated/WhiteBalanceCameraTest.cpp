// The one-push white balance over UcxVCam.so as built and the simulated
// VXC410: a flat scene of known colour ratios, seen through the camera's
// live run without its own white balance and colour matrix, gives factors
// near those ratios.
#include "CameraApi.h"
#include "Hardware.h"
#include "KovixTwain.h"

#include "fw1394/SimVxc410.h"
#include "simcamera/DataSourceApiFixture.h"
#include "twain/Constants.h"

#include "base/Delay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

class WhiteBalanceOverTheSimulatedCamera : public simcamera::DataSourceApiFixture {};

CTWAINCap* AddCap(CHardware& hw, CTWAINSource* source, uint32_t id, uint32_t type, double value) {
    CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, source, false, 1);
    cap->SetNotify(false);
    if (type == TWTY_STR255) cap->SetString("", CAPITEM_CURRENT, false, nullptr, false);
    else cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, false);
    cap->SetNotify(true);
    hw.Records().m_caps.Add(cap);
    return cap;
}

TEST_F(WhiteBalanceOverTheSimulatedCamera, AGreyAreaGivesTheScenesRatios) {
    // Red half and blue three quarters of green, the two greens alike.
    constexpr uint16_t kGreen = 48000;
    sim_->setFlatScene({kGreen / 2, kGreen, kGreen, kGreen * 3 / 4});
    int32_t count = 10;
    uint64_t guids[10] = {};
    ASSERT_EQ(camapi::ucxFindCameras(&count, guids), UCX_OK);
    ASSERT_EQ(camapi::ucxOpenCamera(lo_, hi_), UCX_OK);
    CKovixTwain source;
    source.CreateCapabilities();
    auto hw = std::make_unique<CHardware>(&source);
    CameraList().guids[0] = guids[0];
    CameraList().count = count;
    UcxCameraTypeSummary summary{};
    ASSERT_EQ(camapi::ucxGetCameraTypeSummary(lo_, hi_, &summary), UCX_OK);
    // Live mode fills its own parameters: the whole sensor, the live
    // format's mode.
    hw->Records().m_nSensorWidth = summary.SensorX;
    hw->Records().m_nSensorHeight = summary.SensorY;
    hw->Live().LiveState().m_bLiveThreadActive = true;
    for (uint32_t id : {ICAP_WHITE_BAL_RED, ICAP_WHITE_BAL_GREEN, ICAP_WHITE_BAL_BLUE})
        AddCap(*hw, &source, id, TWTY_FIX32, 1.0);
    AddCap(*hw, &source, ICAP_WHITE_BALANCE, TWTY_STR255, 0);
    AddCap(*hw, &source, ICAP_EXPOSURETIME, TWTY_FIX32, 0.03);
    // The live format, the whole sensor as the frames are: the display the
    // region is given in. Made before live mode starts, as the callbacks
    // read it.
    CMode* mode = new CMode;
    hw->Records().m_modes.emplace_back(mode);
    mode->m_ModeId = 1;
    mode->m_Width = summary.SensorX;
    mode->m_Height = summary.SensorY;
    mode->m_Channels = 3;
    CTWAINCap* format = CTWAINCap::CreateEnumeration(ICAP_LIVE_FORMAT_ID, TWTY_UINT16, 0, &source, false, 1);
    CCapItem* item = nullptr;
    format->SetValue(1, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, &item, false);
    item->SetUserData(mode);
    hw->Records().m_caps.Add(format);
    // The camera sends its next frame once the last one reached the
    // hardware object (or a few seconds passed).
    // While the measurement runs, its frames go to the measurement and no
    // longer count as live images: the camera then runs at its own pace.
    paceLive([&] { return size_t(hw->GetImageNumber()); });
    hw->SetLiveMode(true);
    ASSERT_TRUE(hw->Live().LiveState().m_bLive);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (hw->GetImageNumber() < 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    ASSERT_GE(hw->GetImageNumber(), 1u);
    int width, height;
    {
        pfbase::CriticalSection::Guard guard(hw->Live().LiveImageLock());
        width = hw->Live().LiveState().m_nLiveWidth;
        height = hw->Live().LiveState().m_nLiveHeight;
    }
    // Each of the measurement's polls for frames (100 ms) lasts, on this
    // thread, until the next frame is in: the camera sends one well within
    // a poll, however slowly this machine runs the simulation. The product's
    // limit stays its count of polls. Shorter pauses, and the bus's own,
    // stay off the wall clock.
    const auto self = std::this_thread::get_id();
    auto measured = [&hw] {
        pfbase::CriticalSection::Guard guard(hw->Live().LiveImageLock());
        return hw->Live().LiveState().m_nLiveImages;
    };
    pfbase::ScopedDelayHook hook([self, &measured](uint32_t ms) {
        if (std::this_thread::get_id() != self || ms < 100) return;
        const int seen = measured();
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (measured() == seen && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
    });
    // A central area, clear of the frame's edges.
    pfui::RECT region{width / 4, height / 4, 3 * width / 4, 3 * height / 4};
    pacing_ = false;
    ASSERT_EQ(hw->DoWhiteBalance(&region), 1);
    const double red = hw->GetCap(ICAP_WHITE_BAL_RED)->GetCurrentValue();
    const double green = hw->GetCap(ICAP_WHITE_BAL_GREEN)->GetCurrentValue();
    const double blue = hw->GetCap(ICAP_WHITE_BAL_BLUE)->GetCurrentValue();
    EXPECT_EQ(green, 1.0);
    EXPECT_NEAR(red, 0.5, 0.05);
    EXPECT_NEAR(blue, 0.75, 0.05);
    EXPECT_EQ(source.GetCapValue(CAP_PROGRESS_INFO, -1, CAPITEM_CURRENT), 0);
    hw->SetLiveMode(false);
    pacing_ = false;
    hw.reset();
    CameraList() = HardwareCameraList{};
}

} // namespace
