// The live window over the simulated VXC410 through UcxVCam.so as built: a
// live frame of the camera, marked with the focus and region-of-interest
// frames, painted scaled into the image area; the window's picture goes to
// the build folder's pictures/.
#include "../../SetupDlg3View.h"
#include "CameraApi.h"
#include "Hardware.h"
#include "KovixTwain.h"
#include "live/SetupDlg3.h"

#include "common/Dib.h"
#include "fw1394/SimVxc410.h"
#include "simcamera/HardwareOverSimFixture.h"
#include "twain/Constants.h"

#include "ui/Raster.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace pfui;
namespace fs = std::filesystem;

// A device source whose hardware object the test makes and lends it.
class Source : public CKovixTwain {
public:
    Source() { CreateCapabilities(); }
    void Lend(CHardware* hw) { m_pHardware = hw; }
};

class LiveWindowOverTheSimulatedCamera : public simcamera::HardwareOverSimFixture {
protected:
    LiveWindowOverTheSimulatedCamera() : HardwareOverSimFixture("dlglivecam") {}
};

using simcamera::Add;

void AddFrame(CHardware& hw, uint32_t id, int32_t l, int32_t t, int32_t r, int32_t b) {
    CTWAINCap* cap = CTWAINCap::CreateOneValue(id, TWTY_FRAME, 0, nullptr, false, CAPACCESS_RESTRICT);
    cap->SetFrame(l, t, r, b, CAPITEM_CURRENT | CAPITEM_DEFAULT, nullptr, false);
    hw.Records().m_caps.Add(cap);
}

TEST_F(LiveWindowOverTheSimulatedCamera, ThePictureShowsALiveFrameWithItsOverlays) {
    Source source;
    std::unique_ptr<CHardware> hw;
    ASSERT_NO_FATAL_FAILURE(MakeHardware(source, hw));
    ASSERT_NE(hw->GetLiveMode(), nullptr);
    Add(*hw, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB);
    Add(*hw, ICAP_FLIP_HORIZONTAL, TWTY_BOOL, 0);
    Add(*hw, ICAP_FLIP_VERTICAL, TWTY_BOOL, 0);
    Add(*hw, CAP_FIND_FOCUS, TWTY_BOOL, 1);
    Add(*hw, ICAP_USE_ROI, TWTY_BOOL, 1);
    AddFrame(*hw, ICAP_FOCUS_RECT, 4000, 4000, 6000, 6000);
    AddFrame(*hw, ICAP_ROI, 1000, 1500, 9000, 8500);
    // Brightened, so that the picture shows the scene.
    for (size_t i = 0; i < 256; ++i) hw->Live().LiveState().m_lut8[i] = uint8_t(std::min<size_t>(255, i * 4));
    hw->Live().LiveState().m_bLiveThreadActive = true;
    // One frame, then the camera waits until the test is done.
    simcamera::FrameGate& gate = holdFrames();
    hw->SetLiveMode(true);
    ASSERT_TRUE(hw->Live().LiveState().m_bLive);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (hw->GetImageNumber() < 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    ASSERT_GE(hw->GetImageNumber(), 1u);
    pfbase::GlobalHandle frame = hw->GetLiveImage(nullptr);
    ASSERT_NE(frame, nullptr);
    auto* header = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(frame));
    const int32_t w = header->biWidth, h = header->biHeight;
    pfbase::GlobalUnlock(frame);

    source.Lend(hw.get());
    {
        CSetupDlg3 dlg(source.LiveWindowHost());
        ASSERT_TRUE(dlg.Create(nullptr));
        dlg.SetLiveDisplay(1, false);
        Fields(&dlg).m_Paused = true;
        const HWND window = dlg.handle();
        MoveWindow(window, 100, 100, 640, 480, true);
        UpdateWindow(window);
        // The image fitted into the image area, never above 1:1, centred.
        RECT area{};
        GetWindowRect(GetDlgItem(window, setupdlg::kImageArea), &area);
        POINT corner{area.left, area.top};
        ScreenToClient(window, &corner);
        const RECT frameRect{corner.x + 2, corner.y + 2, corner.x + Width(area) - 3, corner.y + Height(area) - 3};
        RECT display{};
        FitRect(&display, w, h, frameRect, true, true);
        ASSERT_FALSE(IsRectEmpty(display));
        dlg.ShowNewImage(frame, display);

        Picture p;
        ASSERT_TRUE(RenderWindow(window, &p));
        fs::create_directories(VXC_PICTURES_DIR);
        EXPECT_TRUE(WritePng(p, std::string(VXC_PICTURES_DIR) + "/live-window-vxc410.png"));
        RECT outer{};
        GetWindowRect(window, &outer);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        auto at = [&](int32_t x, int32_t y) { return p.colour(x + origin.x - outer.left, y + origin.y - outer.top); };
        // A picture of the camera's scene, not a blank area.
        std::set<COLORREF> colours;
        for (int32_t y = display.top; y < display.bottom; y += 3)
            for (int32_t x = display.left; x < display.right; x += 3) colours.insert(at(x, y));
        EXPECT_GT(colours.size(), 16u);
        // The frames' left edges, at least one display pixel wide: yellow
        // for the focus rectangle, green for the region of interest.
        auto edgeHas = [&](int32_t frameLeft, int32_t frameTop, int32_t frameBottom, COLORREF colour) {
            const int32_t x = display.left + int32_t(int64_t(frameLeft) * Width(display) / 10000);
            const int32_t y = display.top + int32_t(int64_t(frameTop + frameBottom) / 2 * Height(display) / 10000);
            for (int32_t dx = -3; dx <= 1; ++dx)
                if (at(x + dx, y) == colour) return true;
            return false;
        };
        EXPECT_TRUE(edgeHas(4000, 4000, 6000, RGB(255, 255, 0)));
        EXPECT_TRUE(edgeHas(1000, 1500, 8500, RGB(0, 192, 0)));
        dlg.DestroyWindow();
    }
    source.Lend(nullptr);
    gate.Open();
    hw->SetLiveMode(false);
    hw.reset();
}

} // namespace
