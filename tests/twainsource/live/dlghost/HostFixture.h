#pragma once
// What the tests of the live window's panel host and menus share: the
// window over the scripted camera, commands sent as the menus send them,
// capability values by id, the histogram handles that can still be moved,
// and the pictures' folder.
#include "../SetupDlg3View.h"
#include "../dialog/DialogSupport.h"

#include "live/MenuResources.h"
#include "live/ProgressDlg3.h"
#include "live/SidePanelResources.h"
#include "live/SidePanels.h"

#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include "ui/Loop.h"
#include "ui/Menu.h"
#include "ui/Raster.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace hosttest {

using namespace pfui;

inline std::string PicturePath(const std::string& name) {
    std::filesystem::create_directories(VXC_PICTURES_DIR);
    return std::string(VXC_PICTURES_DIR) + "/" + name;
}

struct Value {
    uint32_t id;
    double value;
};

class HostFixture : public dlgtest::Fixture {
protected:
    void TearDown() override {
        MSG msg;
        while (PeekMessage(&msg, nullptr, PM_REMOVE)) DispatchMessage(&msg);
        dlgtest::Fixture::TearDown();
    }

    // A menu command as the menu posts it, handled at once.
    void Command(uint32_t id) { SendMessage(Dlg()->handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    double Current(uint32_t id) { return source_->GetCapValue(id, -99999, CAPITEM_CURRENT); }
    std::string CurrentText(uint32_t id) { return source_->GetCapString(id, "?", CAPITEM_CURRENT); }
    void Set(uint32_t id, double value) { ASSERT_TRUE(source_->SetCapValue(id, value, CAPITEM_CURRENT, false)) << id; }
    void Set(const std::vector<Value>& values) {
        for (const Value& v : values) ASSERT_NO_FATAL_FAILURE(Set(v.id, v.value));
    }
    std::vector<int32_t> Frame(uint32_t id) {
        int32_t f[4] = {-1, -1, -1, -1};
        source_->GetCapFrame(id, f, CAPITEM_CURRENT);
        return {f[0], f[1], f[2], f[3]};
    }

    // The histogram handles the keyboard can still select: the selection
    // goes round the handles that are enabled (a single one stays put).
    std::set<int> SelectableHandles() {
        CHistogramAndGradationCtrl& h = Fields(Dlg()).m_Histogram;
        std::set<int> seen;
        for (int i = 0; i < 3; ++i) {
            h.WindowProc(WM_KEYDOWN, VK_SPACE, 1);
            seen.insert(h.GetSelectedHandle());
        }
        return seen;
    }
    static std::set<int> AllHandles() {
        return {CHistogramAndGradationCtrl::kBlack, CHistogramAndGradationCtrl::kGamma,
                CHistogramAndGradationCtrl::kWhite};
    }

    // The open panel's window and its rectangle in the window's client
    // coordinates.
    HWND PanelWindow() { return Dlg()->Panel() ? Dlg()->Panel()->handle() : nullptr; }
    RECT ClientRectOf(HWND child) {
        RECT r{};
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, Dlg()->handle(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    HWND Tree() { return Dlg()->GetDlgItem(setupdlg::kTree); }
    void CloseAnyPanel() {
        Dlg()->ClosePanel();
        Fields(Dlg()).m_LastPanelRequest = CSetupDlg3::PanelRequest{};
    }
};

} // namespace hosttest
