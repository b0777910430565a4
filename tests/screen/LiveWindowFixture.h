#pragma once
// The data source's live window on the test's X screen, as an imaging
// application with a window opens it: VemorVXC410.ds through TWAINDSM.so
// over the simulated VXC410, its window shown by the presenter of this
// process. The application's loop runs while the test waits.
#include "screen/XScreen.h"

#include "modules/ProgramFolder.h"
#include "twain/LoadedSourceManager.h"
#include "twainapp/Simulation.h"

#include "fw1394/SimBus.h"
#include "fw1394/SimVxc410.h"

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

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace screentest {

using namespace pfui;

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

    // A one-value capability of the given type (TWTY_UINT16, TWTY_BOOL, or
    // TWTY_FIX32 for a value with a fraction).
    void SetOneValue(TW_UINT16 cap, TW_UINT16 type, double value) {
        TW_CAPABILITY c{cap, TWON_ONEVALUE, twainmem::Allocate(sizeof(TW_ONEVALUE))};
        auto* one = static_cast<TW_ONEVALUE*>(twainmem::Lock(c.hContainer));
        one->ItemType = type;
        if (type == TWTY_FIX32) {
            const int32_t fixed = int32_t(value * 65536.0 + 0.5);
            TW_FIX32 fix{};
            fix.Whole = TW_INT16(fixed >> 16);
            fix.Frac = TW_UINT16(fixed & 0xFFFF);
            std::memcpy(&one->Item, &fix, sizeof fix);
        } else {
            one->Item = TW_UINT32(value);
        }
        twainmem::Unlock(c.hContainer);
        // The source may take the nearest value it offers.
        const TW_UINT16 rc = toSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &c);
        EXPECT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS) << "capability " << cap << ": " << rc;
        twainmem::Free(c.hContainer);
    }

    // The frames the camera sent; paced, with buffers always waiting for
    // them, each reaches the hardware object.
    uint64_t FramesSent() const { return simulation_.FramesSent(); }

    // The application's event loop while the test waits: each message goes
    // to the source first while it is enabled, and what it announces is
    // kept.
    bool Until(const std::function<bool()>& done, int seconds = 30) {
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
        }, seconds);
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

    // The run's camera, plugged into the simulated bus as the simulation
    // plugs it, kept for tests that set its stream up.
    std::shared_ptr<fw1394::SimVxc410> camera_;
    twainapp::Simulation simulation_{[this](const std::shared_ptr<fw1394::SimVxc410>& camera, bool plugIn) {
        camera_ = camera;
        if (plugIn) fw1394::SimBus::Instance().attach(camera);
        else fw1394::SimBus::Instance().detach(camera);
    }};
    twainsupport::LoadedSourceManager manager_;
    AppWindow window_;
    TW_IDENTITY app_{};
    TW_IDENTITY source_{};
    bool managerOpen_ = false, sourceOpen_ = false, enabled_ = false;
    int transfersReady_ = 0;
    bool closeRequested_ = false;
};

} // namespace screentest
