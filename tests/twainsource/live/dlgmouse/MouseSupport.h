#pragma once
// What the tests of the live image under the mouse share: the window on
// the scripted camera with its live format known, a status bar to read,
// and conversions between the capabilities' normalised rectangles and the
// display.
#include "../SetupDlg3View.h"
#include "../dialog/DialogSupport.h"
#include "../../../platform/ui/UiFixture.h"

#include "live/EditValuesDlg.h"
#include "live/LiveControls.h"
#include "live/RectTracker2.h"
#include "live/SidePanelResources.h"

#include "common/TWAINCap.h"
#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Menu.h"
#include "ui/Raster.h"
#include "ui/System.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mousetest {

using namespace pfui;

class MouseFixture : public dlgtest::Fixture {
protected:
    void SetUp() override {
        dlgtest::Fixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
        ASSERT_NO_FATAL_FAILURE(Prepare());
    }
    void TearDown() override {
        // A panel the host has not taken down yet goes with the test.
        if (CSetupDlg3* dlg = Dlg()) {
            dlg->ClosePanel();
            if (Fields(dlg).m_pPanel) {
                delete Fields(dlg).m_pPanel;
                Fields(dlg).m_pPanel = nullptr;
            }
            Fields(dlg).m_PanelId = 0;
        }
        dlgtest::Fixture::TearDown();
    }

    // The camera's live format becomes the window's, every overlay is
    // switched off and the status bar is there to read.
    void Prepare() {
        CSetupDlg3* dlg = Dlg();
        // The scripted camera has no live mode: one of 640 x 480.
        CTWAINCap* format = Hardware()->Records().m_caps.Find(ICAP_LIVE_FORMAT_ID);
        ASSERT_NE(format, nullptr);
        if (Hardware()->GetImageSize(0).cx <= 0) {
            liveMode_.m_ModeId = 1;
            liveMode_.m_Width = 640;
            liveMode_.m_Height = 480;
            liveMode_.m_Channels = 3;
            liveMode_.m_Bits = 8;
            liveMode_.m_BytesPerSample = 1;
            CCapItem* item = nullptr;
            format->SetNotify(false);
            format->SetValue(0, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, &item, false);
            format->SetNotify(true);
            ASSERT_NE(item, nullptr);
            item->SetUserData(&liveMode_);
        }
        const SIZE live = Hardware()->GetImageSize(0);
        ASSERT_GT(live.cx, 0);
        ASSERT_GT(live.cy, 0);
        Fields(dlg).m_LiveWidth = live.cx;
        Fields(dlg).m_LiveHeight = live.cy;
        for (uint32_t id : {CAP_FIND_FOCUS, CAP_USE_ZOOM_FOCUS, ICAP_USE_AE_RECT, ICAP_CHECK_COLOR, ICAP_USE_ROI})
            Quietly(id, 0);
        Quietly(CAP_ZOOM_FOCUS, 0);
        if (!Fields(dlg).m_hStatusBar) {
            HWND bar = CreateWindowEx(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, dlg->handle(),
                                      setupdlg::kStatusBar);
            const int32_t edges[6] = {0, 109, 116, 210, 330, -1};
            SendMessage(bar, SB_SETPARTS, 6, reinterpret_cast<intptr_t>(edges));
            Fields(dlg).m_hStatusBar = bar;
        }
        display_ = dlg->GetDisplayRect();
        ASSERT_FALSE(IsRectEmpty(display_));
    }

    // A current value set without telling anyone (the test's starting
    // point, not a change the window or the camera should react to).
    void Quietly(uint32_t id, double value) {
        CTWAINCap* cap = source_->GetCap(id);
        ASSERT_NE(cap, nullptr) << id;
        cap->SetNotify(false);
        cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, false);
        cap->SetNotify(true);
    }
    void QuietFrame(uint32_t id, const RECT& frame) {
        CTWAINCap* cap = source_->GetCap(id);
        ASSERT_NE(cap, nullptr) << id;
        cap->SetNotify(false);
        cap->SetFrame(frame.left, frame.top, frame.right, frame.bottom, CAPITEM_CURRENT, nullptr, false);
        cap->SetNotify(true);
    }
    RECT Frame(uint32_t id) {
        int32_t f[4] = {-1, -1, -1, -1};
        source_->GetCapFrame(id, f, CAPITEM_CURRENT);
        return RECT{f[0], f[1], f[2], f[3]};
    }
    double Value(uint32_t id) { return source_->GetCapValue(id, -1, CAPITEM_CURRENT); }

    // Normalised 0..10000 to the display and a display rectangle back, as
    // the capabilities hold them.
    RECT ToDisplay(const RECT& n) {
        const int64_t w = Fields(Dlg()).m_LiveWidth, h = Fields(Dlg()).m_LiveHeight;
        const RECT live{int32_t(n.left * w / 10000), int32_t(n.top * h / 10000), int32_t(n.right * w / 10000),
                        int32_t(n.bottom * h / 10000)};
        return Dlg()->MapDisplayRect(live, false);
    }
    RECT ToNormalised(const RECT& d) {
        const RECT live = Dlg()->MapDisplayRect(d, true);
        const int64_t w = Fields(Dlg()).m_LiveWidth, h = Fields(Dlg()).m_LiveHeight;
        return RECT{int32_t(live.left * 10000 / w), int32_t(live.top * 10000 / h), int32_t(live.right * 10000 / w),
                    int32_t(live.bottom * 10000 / h)};
    }
    RECT Drawn() {
        const int32_t* d = Fields(Dlg()).m_DrawnRect;
        return RECT{d[0], d[1], d[2], d[3]};
    }
    std::string StatusText(int part) {
        char buffer[256] = {};
        SendMessage(Fields(Dlg()).m_hStatusBar, SB_GETTEXT, uintptr_t(part), reinterpret_cast<intptr_t>(buffer));
        return buffer;
    }
    bool MenuBuilt(uint32_t id) {
        HMENU menu = LoadMenu(live::LiveModule(), id);
        if (!menu) return false;
        DestroyMenu(menu);
        return true;
    }

    RECT display_{};
    CMode liveMode_;
};

} // namespace mousetest
