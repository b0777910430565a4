#pragma once
// What the side-panel tests share: a host that shows one panel at a time in
// a window of its own and records what the panels ask of it, on the live
// controls' fixture (recording device source, no window left behind).
#include "LiveFixture.h"

#include "live/SidePanelResources.h"
#include "live/ProgressDlg3.h"

#include "uitest/TextFit.h"
#include "live/SidePanels.h"

#include <string>
#include <vector>

namespace paneltest {

using namespace pfui;
using livetest::RecordingSource;

class TestHost : public ISidePanelHost {
public:
    livetest::Host window;
    CSidePanel* panel = nullptr;
    std::vector<std::string> calls;
    bool cameraOpen = false;

    void Make() {
        window.Make(200, 620);
        SetWindowLongPtr(window.handle(), GWL_STYLE, GetWindowLongPtr(window.handle(), GWL_STYLE) | WS_CLIPCHILDREN);
    }

    // Records the panel as the open one and shows it.
    HWND Show(CSidePanel* next) {
        panel = next;
        ShowPanel();
        return panel && panel->handle() ? panel->handle() : nullptr;
    }

    // Creates the panel as the window's child 100 and shows it in the
    // panel area; the window destroys it when it closes.
    void ShowPanel() override {
        if (!panel) return;
        // The window paints first, as the live window has long before a
        // panel opens; its drawing would cover the panel's otherwise.
        UpdateWindow(window.handle());
        if (!panel->Create(window.handle())) {
            delete panel;   // never attached: nothing else frees it
            panel = nullptr;
            return;
        }
        SetWindowLongPtr(panel->handle(), GWLP_ID, 100);
        MoveWindow(panel->handle(), 4, 4, 190, 600, true);
        ShowWindow(panel->handle(), SW_SHOWNORMAL);
        UpdateWindow(window.handle());
        InvalidateRect(panel->handle(), nullptr, true);
        UpdateWindow(panel->handle());
    }

    void SetProgress(int32_t position, int32_t range, uint32_t code) override {
        if (auto* progress = dynamic_cast<CProgressDlg3*>(panel)) progress->SetProgress(position, range, code);
    }

    void ClosePanel() override {
        calls.push_back("close");
        if (!panel) return;
        const HWND h = panel->handle();
        panel = nullptr;
        pfui::DestroyWindow(h);
    }
    void SetExposureUpdate(bool update) override { calls.push_back(update ? "exposure-update" : "no-exposure-update"); }
    void CancelAcquisition() override { calls.push_back("cancel"); }
    bool GetCameraLines(std::string* id, std::string* firmware, std::string* library) override {
        if (!cameraOpen) return false;
        *id = "VXC410 #1234";
        *firmware = "Firmware 2.10";
        *library = "UcxCam 3.4.5";
        return true;
    }
    std::string GetProductName() override { return "Vemor VXC410"; }
    std::string GetSourceVersionText() override { return "Version 7.7.0.12"; }
};

class PanelTest : public livetest::LiveTest {
protected:
    void SetUp() override { host.Make(); }
    void TearDown() override {
        if (host.panel) host.ClosePanel();
        livetest::LiveTest::TearDown();
    }
    // The panel's picture; every text in it shows whole.
    void SavePicture(HWND panel, const std::string& name) {
        ASSERT_TRUE(SaveWindowPicture(panel, livetest::PicturePath(name)));
        EXPECT_EQ(uitest::Describe(uitest::CutStaticTexts(panel)), "") << name;
    }

    TestHost host;
};

} // namespace paneltest
