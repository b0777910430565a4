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

// The record the panels are given is the host itself, wired to its own
// methods.
class TestHost : public CSidePanelHost {
public:
    TestHost() {
        closePanel = [this] { ClosePanel(); };
        setExposureUpdate = [this](bool update) { SetExposureUpdate(update); };
        cancelAcquisition = [this] { CancelAcquisition(); };
        cameraLines = [this](std::string* id, std::string* firmware, std::string* library) {
            return CameraLines(id, firmware, library);
        };
        productName = [] { return std::string("Vemor VXC410"); };
        sourceVersionText = [] { return std::string("Version 7.7.0.12"); };
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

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
    void ShowPanel() {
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

    void SetProgress(int32_t position, int32_t range, uint32_t code) {
        if (auto* progress = dynamic_cast<CProgressDlg3*>(panel)) progress->ShowProgress(position, range, code);
    }

    void ClosePanel() {
        calls.push_back("close");
        if (!panel) return;
        const HWND h = panel->handle();
        panel = nullptr;
        pfui::DestroyWindow(h);
    }
    void SetExposureUpdate(bool update) { calls.push_back(update ? "exposure-update" : "no-exposure-update"); }
    void CancelAcquisition() { calls.push_back("cancel"); }
    bool CameraLines(std::string* id, std::string* firmware, std::string* library) {
        if (!cameraOpen) return false;
        *id = "VXC410 #1234";
        *firmware = "Firmware 2.10";
        *library = "UcxCam 3.4.5";
        return true;
    }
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
