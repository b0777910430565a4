// The colour calibration through the window on a generated chart frame of
// the scripted camera: the band drawn over the chart, the command, and the
// way on: the save panel for the new calibration, or the message with the
// calibration panel as its follow-up.
#include "../SetupDlg3View.h"
#include "HostFixture.h"

#include "base/Delay.h"

#include <chrono>
#include <memory>
#include <dlfcn.h>
#include <thread>

namespace hosttest {
namespace {

using namespace live;

// The scripted camera API's frame of the test's own.
using SetFrameDataFn = void (*)(const uint8_t*, int, int, int);

SetFrameDataFn BindSetFrameData() {
    std::string path;
    if (!camapi::GetCameraApiLibraryPath(&path)) return nullptr;
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    auto fn = reinterpret_cast<SetFrameDataFn>(::dlsym(h, "ScriptSetFrameData"));
    ::dlclose(h);
    return fn;
}

// A 24-bit bottom-up frame whose 6 x 4 cells each hold one chart patch
// (column by column: patch c x 4 + r), a colour no patch shares.
std::vector<uint8_t> ChartFrame(int width, int height) {
    const int rowBytes = (width * 3 + 3) & ~3;
    std::vector<uint8_t> rows(size_t(rowBytes) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int n = (x * 6 / width) * 4 + (height - 1 - y) * 4 / height;
            uint8_t* p = &rows[size_t(y) * size_t(rowBytes) + 3 * size_t(x)];
            p[0] = uint8_t(5 + 3 * n);
            p[1] = uint8_t(240 - 7 * n);
            p[2] = uint8_t(20 + 9 * n);
        }
    return rows;
}

class Calibration : public HostFixture {
protected:
    // Live images of the chart; the measurements' waits last 2 ms.
    void StartChart() {
        CHardware* hw = Hardware();
        SetFrameDataFn setFrame = BindSetFrameData();
        ASSERT_NE(setFrame, nullptr);
        // A live format of 180 x 80 of 8-bit colour.
        ReplaceFormat(ICAP_LIVE_FORMAT_ID, 180, 80, 8, 1);
        const pfui::SIZE size = hw->GetLiveFormat().size;
        ASSERT_EQ(size.cx, 180);
        ASSERT_EQ(size.cy, 80);
        frame_ = ChartFrame(size.cx, size.cy);
        setFrame(frame_.data(), size.cx, size.cy, 1);
        hw->Live().LiveState().m_liveParams.runas = 1;
        hw->Live().LiveState().m_bLiveThreadActive = true;
        hw->SetLiveMode(true);
        ASSERT_TRUE(hw->Live().LiveState().m_bLive);
        const uint32_t start = hw->GetImageNumber();
        ASSERT_TRUE(lctest::WaitFor([&] { return hw->GetImageNumber() > start; }));
        // The colour camera's list with the "User" preset a calibration sets.
        source_->GetCap(ICAP_USE_COLOR_MATRIX)->SetValue(1, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
    }
    void TearDown() override {
        if (Hardware()) Hardware()->SetLiveMode(false);
        if (SetFrameDataFn setFrame = BindSetFrameData()) setFrame(nullptr, 0, 0, 1);
        HostFixture::TearDown();
    }

    pfbase::ScopedDelayHook shortWaits_{[](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }};
    std::vector<uint8_t> frame_;
};

TEST_F(Calibration, ACalibratedChartGoesStraightToBeingSaved) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    ASSERT_NO_FATAL_FAILURE(StartChart());
    ASSERT_NO_FATAL_FAILURE(Set({{ICAP_SHADOW, 15}, {ICAP_USE_COLOR_MATRIX, 2800}}));
    Command(kCmdColorCalibrationPanel);
    ASSERT_EQ(Dlg()->PanelId(), CSetupDlg3::kColorCalibrationPanel);
    // The band covers the chart: the whole live image.
    const int32_t band[4] = {0, 0, 10000, 10000};
    std::copy(band, band + 4, Fields(Dlg()).m_DrawnRect);
    const int calls = script_.Calls(camapi::kRow_ucxCalibrateColors);
    Command(kCmdColorCalibration);
    EXPECT_EQ(script_.Calls(camapi::kRow_ucxCalibrateColors), calls + 1);
    // The new matrix is the user's: the calibration panel closed keeping it,
    // and gave back the other settings; the save panel took its place.
    EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 1);
    EXPECT_EQ(Current(ICAP_SHADOW), 15);
    EXPECT_EQ(Dlg()->PanelId(), CSetupDlg3::kSaveDeletePanel);
    const CSetupDlg3::PanelRequest& r = Dlg()->LastPanelRequest();
    EXPECT_EQ(r.panelId, CSetupDlg3::kSaveDeletePanel);
    EXPECT_EQ(r.capId, uint32_t(ICAP_WHITE_BALANCE));
    EXPECT_EQ(r.suffix, Hardware()->GetCameraFileTag() + " Cca");
    EXPECT_EQ(Fields(Dlg()).m_pContextCap, source_->GetCap(ICAP_WHITE_BALANCE));
}

TEST_F(Calibration, AFailedCalibrationShowsItsErrorAndComesBack) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    ASSERT_NO_FATAL_FAILURE(StartChart());
    ASSERT_NO_FATAL_FAILURE(Set({{ICAP_SHADOW, 15}, {ICAP_USE_COLOR_MATRIX, 2800}}));
    Command(kCmdColorCalibrationPanel);
    // A band of a few pixels is too small to measure.
    const int32_t band[4] = {0, 0, 40, 40};
    std::copy(band, band + 4, Fields(Dlg()).m_DrawnRect);
    Command(kCmdColorCalibration);
    ASSERT_EQ(Dlg()->PanelId(), CSetupDlg3::kMessagePanel);
    EXPECT_EQ(GetDlgItemText(PanelWindow(), kIdTitle), "Color calibration failed");
    EXPECT_EQ(GetDlgItemText(PanelWindow(), kIdMessageText),
              "The selected area is too small to get a good color calibration.\n"
              "Try to set up a bigger view of the macbeth color checker!");
    // The calibration panel gave the settings back when the message came.
    EXPECT_EQ(Current(ICAP_SHADOW), 15);
    EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 2800);
    EXPECT_EQ(Dlg()->LastPanelRequest().panelId, 0);
    // Closing the message brings the calibration panel back with the
    // settings saved afresh.
    ASSERT_NO_FATAL_FAILURE(Set(ICAP_SHADOW, 25));
    SendMessage(PanelWindow(), WM_COMMAND, MAKEWPARAM(kIdMainButton, BN_CLICKED), 0);
    ASSERT_EQ(Dlg()->PanelId(), CSetupDlg3::kColorCalibrationPanel);
    EXPECT_EQ(Current(ICAP_SHADOW), 0);
    EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 5000);
    Dlg()->ClosePanel();
    EXPECT_EQ(Current(ICAP_SHADOW), 25);
    EXPECT_EQ(Current(ICAP_USE_COLOR_MATRIX), 2800);
}

} // namespace
} // namespace hosttest
