// The data source's live window on a real X screen, as an imaging
// application with a window opens it: VemorVXC410.ds through TWAINDSM.so
// over the simulated VXC410, its window shown by the presenter of this
// process, a person's mouse through XTest, the screen read back.
#include "screen/XScreen.h"

#include "modules/ProgramFolder.h"
#include "twain/LoadedSourceManager.h"
#include "twainapp/Simulation.h"

#include "base/GlobalMemory.h"
#include "twain/ModelManager.h"
#include "base/Text.h"
#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/Raster.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace pfui;
using screentest::DifferentPixels;
using screentest::WaitUntil;

// The live window's controls.
constexpr int kAcquireButton = 216;
constexpr int kImageArea = 229;
constexpr int kExposureSlider = 359;
constexpr int kExposureText = 22009;

class AppWindow : public Window {};

class LiveWindowScreen : public screentest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(simulation_.ok()) << simulation_.error();
        ASSERT_TRUE(manager_.loaded());
        manager_.setFolder(testmodules::ProgramFolder().c_str());
        ASSERT_TRUE(window_.CreateEx(0, WC_DIALOG, "Imaging application", WS_POPUP | WS_VISIBLE,
                                     RECT{0, 0, 90, 60}, nullptr, 0));
        std::memset(&app_, 0, sizeof app_);
        app_.ProtocolMajor = 2;
        app_.ProtocolMinor = 5;
        app_.SupportedGroups = DG_IMAGE | DG_CONTROL;
        pfbase::CopyUtf8ToField(app_.ProductName, sizeof app_.ProductName, "Imaging application");
        HWND parent = window_.handle();
        ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), TWRC_SUCCESS);
        managerOpen_ = true;
        std::memset(&source_, 0, sizeof source_);
        pfbase::CopyUtf8ToField(source_.ProductName, sizeof source_.ProductName, "Vemor VXC410");
        ASSERT_EQ(call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_), TWRC_SUCCESS);
        sourceOpen_ = true;
    }

    void TearDown() override {
        if (enabled_) {
            TW_USERINTERFACE ui{TW_FALSE, TW_FALSE, window_.handle()};
            toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
        }
        if (sourceOpen_) call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
        if (managerOpen_) call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
        if (window_.handle()) window_.DestroyWindow();
        ProcessPendingMessages();
    }

    TW_UINT16 call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return manager_.entry(&app_, dest, dg, dat, msg, data);
    }
    TW_UINT16 toSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return call(&source_, dg, dat, msg, data);
    }

    void SetMechanism(TW_UINT16 mechanism) {
        TW_CAPABILITY c{ICAP_XFERMECH, TWON_ONEVALUE, twainmem::Allocate(sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(twainmem::Lock(c.hContainer));
        one->ItemType = TWTY_UINT16;
        one->Item = mechanism;
        twainmem::Unlock(c.hContainer);
        EXPECT_EQ(toSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c), TWRC_SUCCESS);
        twainmem::Free(c.hContainer);
    }

    // The application's event loop while the test waits: each message goes
    // to the source first while it is enabled, and what it announces is
    // kept.
    bool Until(const std::function<bool()>& done) {
        return WaitUntil(done, [this] {
            MSG msg{};
            while (PeekMessage(&msg, nullptr, PM_REMOVE)) {
                if (enabled_) {
                    TW_EVENT event{&msg, MSG_NULL};
                    const TW_UINT16 rc = toSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
                    if (event.TWMessage == MSG_XFERREADY) ++transfersReady_;
                    if (event.TWMessage == MSG_CLOSEDSREQ) closeRequested_ = true;
                    if (rc == TWRC_DSEVENT) continue;
                }
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        });
    }

    HWND LiveWindow() const {
        for (HWND top : GetTopLevelWindows())
            if (top != window_.handle() && GetParent(top) == window_.handle() && IsWindowVisible(top)) return top;
        return nullptr;
    }
    HWND Control(int id) const { return GetDlgItem(LiveWindow(), id); }

    // Enables the source with its window and waits until the window is on
    // the screen with a live frame, the Acquire button enabled.
    void OpenWindow() {
        TW_USERINTERFACE ui{TW_TRUE, TW_FALSE, window_.handle()};
        ASSERT_EQ(toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        enabled_ = true;
        ASSERT_TRUE(Until([this] { return LiveWindow() && IsWindowEnabled(Control(kAcquireButton)); }))
            << "the live window never had the camera";
        ASSERT_TRUE(Until([this] { return ShowsLiveFrame(); })) << "the screen never showed a live frame";
    }

    // Screen and layer agree on the live window outside its image (which
    // changes with every frame), and the screen's image area shows a
    // picture: far more colours than an empty area.
    bool ShowsLiveFrame() {
        HWND live = LiveWindow();
        Picture layer;
        RECT frame{}, image{};
        if (!live || !RenderWindow(live, &layer) || !GetWindowRect(live, &frame) ||
            !GetWindowRect(Control(kImageArea), &image))
            return false;
        Picture screen = person_->Grab(frame);
        if (screen.width != layer.width || screen.height != layer.height) return false;
        std::vector<uint32_t> colours;
        for (int32_t y = 0; y < layer.height; ++y)
            for (int32_t x = 0; x < layer.width; ++x) {
                const bool inImage = PtInRect(image, POINT{frame.left + x, frame.top + y});
                const uint32_t s = screen.pixel(x, y);
                if (!inImage && s != layer.pixel(x, y)) return false;
                if (inImage && colours.size() <= 32 && (x % 3 == 0) && (y % 3 == 0) &&
                    std::find(colours.begin(), colours.end(), s) == colours.end())
                    colours.push_back(s);
            }
        return colours.size() > 32;
    }

    static POINT Centre(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    twainapp::Simulation simulation_;
    twainsupport::LoadedSourceManager manager_;
    AppWindow window_;
    TW_IDENTITY app_{};
    TW_IDENTITY source_{};
    bool managerOpen_ = false, sourceOpen_ = false, enabled_ = false;
    int transfersReady_ = 0;
    bool closeRequested_ = false;
};

TEST_F(LiveWindowScreen, ExposureSliderDraggedOnTheScreenAndTheCloseBoxAskForTheClose) {
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    HWND slider = Control(kExposureSlider);
    ASSERT_TRUE(slider);
    const std::string before = GetWindowText(Control(kExposureText));
    const intptr_t position = SendMessage(slider, TBM_GETPOS, 0, 0);
    RECT thumb{};
    SendMessage(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<intptr_t>(&thumb));
    POINT grip{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    ClientToScreen(slider, &grip);
    person_->Drag(grip, POINT{grip.x + 40, grip.y});
    EXPECT_TRUE(Until([&] {
        return SendMessage(slider, TBM_GETPOS, 0, 0) > position && GetWindowText(Control(kExposureText)) != before;
    })) << "the exposure stayed at " << before;
    EXPECT_TRUE(Until([this] { return ShowsLiveFrame(); })) << "the screen did not follow the slider";

    // The caption's close box, as the layer draws it.
    HWND live = LiveWindow();
    RECT r{};
    GetWindowRect(live, &r);
    POINT close{};
    for (int32_t x = r.right - 2; x > r.right - 60 && !close.x; --x)
        for (int32_t y = r.top + 2; y < r.top + 30 && !close.x; ++y)
            if (SendMessage(live, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE) close = POINT{x - 4, y + 4};
    ASSERT_TRUE(close.x) << "no close box";
    person_->Click(close);
    EXPECT_TRUE(Until([this] { return closeRequested_; })) << "no MSG_CLOSEDSREQ";
    EXPECT_EQ(transfersReady_, 0);
}

TEST_F(LiveWindowScreen, AcquireClickedOnTheScreenDeliversAnImageByMemoryTransfer) {
    SetMechanism(TWSX_MEMORY);
    OpenWindow();
    ASSERT_FALSE(HasFatalFailure());
    person_->Click(Centre(Control(kAcquireButton)));
    ASSERT_TRUE(Until([this] { return transfersReady_ > 0; })) << "no MSG_XFERREADY after the click";

    TW_IMAGEINFO info{};
    ASSERT_EQ(toSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    TW_SETUPMEMXFER setup{};
    ASSERT_EQ(toSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup), TWRC_SUCCESS);
    ASSERT_GT(info.ImageWidth, 0);
    ASSERT_GT(info.ImageLength, 0);
    std::vector<uint8_t> buffer(setup.Preferred);
    uint64_t rows = 0, bytes = 0;
    TW_UINT16 rc = TWRC_SUCCESS;
    for (int strips = 0; rc == TWRC_SUCCESS && strips < 100000; ++strips) {
        TW_IMAGEMEMXFER xfer{};
        xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        xfer.Memory.Length = uint32_t(buffer.size());
        xfer.Memory.TheMem = buffer.data();
        rc = toSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
            rows += xfer.Rows;
            bytes += xfer.BytesWritten;
        }
    }
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(rows, uint64_t(info.ImageLength));
    EXPECT_GE(bytes, uint64_t(info.ImageLength) * uint64_t((info.ImageWidth * info.BitsPerPixel + 7) / 8));
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    // The window goes on showing live frames.
    EXPECT_TRUE(Until([this] { return IsWindowEnabled(Control(kAcquireButton)) && ShowsLiveFrame(); }));
}

} // namespace
