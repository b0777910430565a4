#pragma once
// The side panels of the live window: one at a time takes the place of the
// capability tree. They share one look (a light background, a title line
// under the title) and one way of closing (through the host). The host is
// the live window; the panels only know it by ISidePanelHost.
//
// Thread rules: the window's thread only.
#include "ui/Dialog.h"
#include "ui/Gdi.h"

#include <cstdint>
#include <shared_mutex>
#include <string>

class CTWAINSource;

// What a panel asks of the window that shows it.
class ISidePanelHost {
public:
    virtual ~ISidePanelHost() = default;
    // The lock under which the hardware object is replaced; a panel holds it
    // shared while it handles a message. Null when there is none.
    virtual std::shared_timed_mutex* HardwareLock() { return nullptr; }
    // Places and shows the panel the host has just recorded as open.
    virtual void ShowPanel() = 0;
    // A progress report of the acquisition; reaches the progress panel
    // when that is the open one, and nothing otherwise.
    virtual void SetProgress(int32_t position, int32_t range, uint32_t code) = 0;
    // Destroys the open panel and returns to the tree (and, after the
    // message panel, opens its follow-up panel).
    virtual void ClosePanel() = 0;
    // Lets the exposure slider follow an exposure typed in a panel.
    virtual void SetExposureUpdate(bool update) = 0;
    // Ends the running acquisition: marks it finished, so its progress
    // reports stop, and wakes a waiting capture so that it fails.
    virtual void CancelAcquisition() = 0;
    // The camera's id, firmware and library lines; false without a camera.
    virtual bool GetCameraLines(std::string* idText, std::string* firmware, std::string* library) = 0;
    // The product name and the "Version a.b.c.d" text of the data source.
    virtual std::string GetProductName() = 0;
    virtual std::string GetSourceVersionText() = 0;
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
    CSidePanel(ISidePanelHost* host, uint32_t templateId);
    ~CSidePanel() override;

    ISidePanelHost* Host() const { return m_Host; }
    pfui::COLORREF LightColor() const { return m_Light; }

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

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
    ISidePanelHost* m_Host;
    pfui::COLORREF m_Light;
    pfui::HBRUSH m_Brush;
};

// The instructions shown while the user lays the calibration template over
// the chart in the live image.
class CColorCalibrationDlg2 : public CSidePanel {
public:
    explicit CColorCalibrationDlg2(ISidePanelHost* host);

protected:
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;
};

// A failure report; the host continues with a follow-up panel when it is
// closed.
class CMessageDlg : public CSidePanel {
public:
    CMessageDlg(ISidePanelHost* host, std::string title, std::string text);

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
    explicit CAboutDlgVXC445(ISidePanelHost* host);
    ~CAboutDlgVXC445() override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;

private:
    pfui::HFONT m_Bold = nullptr;
};
