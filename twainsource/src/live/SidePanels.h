#pragma once
// The side panels of the live window: one at a time takes the place of the
// capability tree. They share one look (a light background, a title line
// under the title) and one way of closing (through the host). The host is
// the live window; the panels only know it by CSidePanelHost.
//
// Thread rules: the window's thread only.
#include "ui/Dialog.h"
#include "ui/Gdi.h"

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string>

class CTWAINSource;
struct CLiveWindowHost;

// What a panel asks of the window that shows it: a record of callbacks the
// window fills in once (SetupDlg3Wiring.cpp), so that the panels, which the
// window includes, never name it. Every member does nothing (answers
// nothing) until it is wired.
struct CSidePanelHost {
    // The device source the window was opened by, for the panels that read
    // and write capabilities or reach the hardware object; null without.
    const CLiveWindowHost* source = nullptr;
    // Destroys the open panel and returns to the tree (and, after the
    // message panel, opens its follow-up panel).
    std::function<void()> closePanel = [] {};
    // Lets the exposure slider follow an exposure typed in a panel.
    std::function<void(bool update)> setExposureUpdate = [](bool) {};
    // Ends the running acquisition: marks it finished, so its progress
    // reports stop, and wakes a waiting capture so that it fails.
    std::function<void()> cancelAcquisition = [] {};
    // The camera's id, firmware and library lines; false without a camera.
    std::function<bool(std::string* idText, std::string* firmware, std::string* library)> cameraLines =
        [](std::string*, std::string*, std::string*) { return false; };
    // The product name and the "Version a.b.c.d" text of the data source.
    std::function<std::string()> productName = [] { return std::string(); };
    std::function<std::string()> sourceVersionText = [] { return std::string(); };
    // The work panels' ways on: a failure report with the panel that follows
    // it, the save/delete panel of a stored set, the set saved under a name
    // (the panel closes), the live display switched (SetLiveDisplay's flags).
    std::function<void(const std::string& title, const std::string& text, int followUpId)> showMessagePanel =
        [](const std::string&, const std::string&, int) {};
    std::function<void(uint32_t capId, const std::string& suffix, const std::string& description,
                       const std::string& saveCaption)>
        showSaveDeletePanel = [](uint32_t, const std::string&, const std::string&, const std::string&) {};
    std::function<void(const std::string& name)> saveNamedSet = [](const std::string&) {};
    std::function<void(int flags, bool on)> setLiveDisplay = [](int, bool) {};
};

namespace live {

// The light colour of panels: every channel of `face` raised by 32, at
// most 255.
pfui::COLORREF PanelColor(pfui::COLORREF face);

// `version` cut before its last ".", unchanged without one.
std::string CutBeforeLastPoint(const std::string& version);

} // namespace live

// The base of every side panel: a child form of its template whose object
// deletes itself when its window is gone.
class CSidePanel : public pfui::Dialog {
public:
    CSidePanel(const CSidePanelHost* host, uint32_t templateId);
    ~CSidePanel() override;

    const CSidePanelHost* Host() const { return m_Host; }
    // The host's device source, or null.
    const CLiveWindowHost* WindowSource() const { return m_Host ? m_Host->source : nullptr; }
    pfui::COLORREF LightColor() const { return m_Light; }

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The host placed the panel: a content taller than the panel (in
    // pixels) gets a scroll bar at the panel's right edge, which the wheel
    // moves too, so that every control can be reached; content that fits
    // is shown from its top without one.
    void FitContent(int32_t contentHeight);

protected:
    bool OnInitDialog() override;
    // A child form never ends itself: Enter and Esc do nothing.
    void OnOK() override {}
    void OnCancel() override {}
    void PostNcDestroy() override { delete this; }
    // The message panel colours its edits too.
    virtual bool ColorsEdits() const { return false; }
    // Fits the panel's lines to its width, at set-up and whenever the host
    // places it: the title line, 4 pixels short of the right edge.
    virtual void StretchLines();
    // Stretches the control `id` from its left edge to `margin` pixels short
    // of the panel's right edge.
    void StretchLine(int32_t id, int32_t margin);

private:
    // Moves the content so that `step` (of kScrollStep pixels) is at the top.
    void ScrollContentTo(int32_t step);

    const CSidePanelHost* m_Host;
    pfui::COLORREF m_Light;
    pfui::HBRUSH m_Brush;
    pfui::HWND m_ScrollBar = nullptr;
    int32_t m_ScrollStep = 0;   // the content's first step shown
};

// The instructions shown while the user lays the calibration template over
// the chart in the live image.
class CColorCalibrationDlg2 : public CSidePanel {
public:
    explicit CColorCalibrationDlg2(const CSidePanelHost* host);

protected:
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;
};

// A failure report; the host continues with a follow-up panel when it is
// closed.
class CMessageDlg : public CSidePanel {
public:
    CMessageDlg(const CSidePanelHost* host, std::string title, std::string text);

protected:
    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;
    bool ColorsEdits() const override { return true; }

private:
    std::string m_Title;
    std::string m_Text;
};

// Product, version and camera.
class CAboutDlgVXC445 : public CSidePanel {
public:
    explicit CAboutDlgVXC445(const CSidePanelHost* host);
    ~CAboutDlgVXC445() override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;

private:
    pfui::HFONT m_Bold = nullptr;
};
