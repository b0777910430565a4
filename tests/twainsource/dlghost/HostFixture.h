#pragma once
// What the tests of the live window's panel host and menus share: the
// window over the scripted camera, commands sent as the menus send them,
// capability values by id, the histogram handles that can still be moved,
// and the pictures' folder.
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

    // Puts a format capability of one mode of width x height (three
    // channels) in the place of the camera's.
    void ReplaceFormat(uint32_t id, int width, int height, int bits, int bytes) {
        CHardware* hw = Hardware();
        auto mode = std::make_unique<CMode>();
        mode->m_ModeId = 1;
        mode->m_Width = width;
        mode->m_Height = height;
        mode->m_Channels = 3;
        mode->m_Bits = bits;
        mode->m_BytesPerSample = bytes;
        hw->RemoveCap(id);
        CTWAINCap* format = CTWAINCap::CreateEnumeration(id, TWTY_UINT16, 0, source_.get(), false, 1);
        format->SetNotify(false);
        CCapItem* item = nullptr;
        format->SetValue(1, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true, &item, false);
        format->SetNotify(true);
        item->SetUserData(mode.get());
        hw->m_modes.push_back(std::move(mode));
        hw->m_caps.Add(format);
    }

    // The histogram handles the keyboard can still select: the selection
    // goes round the handles that are enabled (a single one stays put).
    std::set<int> SelectableHandles() {
        CHistogramAndGradationCtrl& h = Dlg()->m_Histogram;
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
        Dlg()->m_LastPanelRequest = CSetupDlg3::PanelRequest{};
    }
};

} // namespace hosttest
