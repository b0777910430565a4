// The right mouse button over the sliders opens the edit-values panel and
// over the histogram the gradation menu, each only when its conditions hold.
#include "../SetupDlg3View.h"
#include "MouseSupport.h"

namespace mousetest {
namespace {

RECT ChildRectOf(HWND parent, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(parent, id), &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, parent, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The press as the window gets it: on the dialog itself, or forwarded by
// the histogram control in the dialog's coordinates.
void RightPress(HWND dlg, POINT at) { SendMessage(dlg, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y)); }

bool SlidersEnabled(HWND dlg) {
    bool any = false;
    for (int id : {setupdlg::kExposureSlider, setupdlg::kGainSlider, setupdlg::kSaturationSlider})
        any = any || IsWindowEnabled(GetDlgItem(dlg, id));
    return any;
}

class RightClick : public MouseFixture {};

struct AreaCase {
    const char* name;
    int area;          // the control whose rectangle is pressed, 0: the live image
    int openPanel;     // the panel id open before
    bool panelOpens;   // the edit-values panel is made
    bool menuMayShow;  // the gradation menu is asked for
};

TEST_F(RightClick, TheAreasAndTheirConditions) {
    const AreaCase cases[] = {
        {"sliders", setupdlg::kSliderGroup, 0, true, false},
        {"sliders, colour calibration open", setupdlg::kSliderGroup, int(live::kPanelColorCalibration), false, false},
        {"histogram", setupdlg::kHistogram, 0, false, true},
        {"histogram, colour calibration open", setupdlg::kHistogram, int(live::kPanelColorCalibration), false,
         false},
        {"live image", 0, 0, false, false},
    };
    HWND dlg = Dlg()->handle();
    const bool gradationMenu = MenuBuilt(22011);
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fields(Dlg()).m_PanelId = c.openPanel;
        const POINT at = c.area ? Centre(ChildRectOf(dlg, c.area)) : Centre(display_);
        TestDriver driver;
        const size_t menus = driver.popupMenus().size();
        RightPress(dlg, at);
        driver.run();
        if (c.panelOpens) {
            EXPECT_EQ(Fields(Dlg()).m_PanelId, int(live::kPanelEditValues));
            EXPECT_NE(dynamic_cast<CEditValuesDlg*>(Fields(Dlg()).m_pPanel), nullptr);
            EXPECT_FALSE(SlidersEnabled(dlg));
        } else {
            EXPECT_EQ(Fields(Dlg()).m_PanelId, c.openPanel);
            EXPECT_EQ(Fields(Dlg()).m_pPanel, nullptr);
            EXPECT_TRUE(SlidersEnabled(dlg));
        }
        if (gradationMenu || !c.menuMayShow) {
            EXPECT_EQ(driver.popupMenus().size(), menus + (c.menuMayShow ? 1 : 0));
        }
        // Back to no panel and enabled sliders for the next case.
        Dlg()->ClosePanel();
        if (Fields(Dlg()).m_pPanel) {
            delete Fields(Dlg()).m_pPanel;
            Fields(Dlg()).m_pPanel = nullptr;
        }
        Fields(Dlg()).m_PanelId = 0;
        for (int id : {setupdlg::kExposureSlider, setupdlg::kGainSlider, setupdlg::kSaturationSlider})
            EnableWindow(GetDlgItem(dlg, id), true);
    }
}

TEST_F(RightClick, TheEditValuesPanelOpensOnlyOnce) {
    HWND dlg = Dlg()->handle();
    const POINT at = Centre(ChildRectOf(dlg, setupdlg::kSliderGroup));
    RightPress(dlg, at);
    auto* panel = dynamic_cast<CEditValuesDlg*>(Fields(Dlg()).m_pPanel);
    ASSERT_NE(panel, nullptr);
    // Open already: a second press changes nothing.
    RightPress(dlg, at);
    EXPECT_EQ(Fields(Dlg()).m_pPanel, panel);
    EXPECT_EQ(Fields(Dlg()).m_PanelId, int(live::kPanelEditValues));
}

class RightClickWithoutCamera : public dlgtest::Fixture {};

TEST_F(RightClickWithoutCamera, NothingOpensAndTheImageIgnoresTheLeftButton) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    HWND dlg = Dlg()->handle();
    const int before = Fields(Dlg()).m_PanelId;
    RightPress(dlg, Centre(ChildRectOf(dlg, setupdlg::kSliderGroup)));
    EXPECT_EQ(Fields(Dlg()).m_PanelId, before);
    EXPECT_EQ(dynamic_cast<CEditValuesDlg*>(Fields(Dlg()).m_pPanel), nullptr);
    // No display: a left press in the image area draws nothing.
    const int32_t drawn[4] = {Fields(Dlg()).m_DrawnRect[0], Fields(Dlg()).m_DrawnRect[1], Fields(Dlg()).m_DrawnRect[2],
                              Fields(Dlg()).m_DrawnRect[3]};
    TestDriver driver;
    driver.clickAt(dlg, Centre(ChildRectOf(dlg, setupdlg::kImageArea)));
    driver.run();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Fields(Dlg()).m_DrawnRect[i], drawn[i]);
    EXPECT_EQ(Dlg()->HitTestOverlay(10, 10), -1);
}

} // namespace
} // namespace mousetest
