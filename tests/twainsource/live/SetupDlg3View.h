/*
 * Gives tests named read and write access to the fields of a CSetupDlg3 through a struct of
 * references bound once, in its constructor. Fields builds such a view on the spot and returns it
 * by value; what it refers to is still the dialog, so an assignment through the temporary changes
 * the dialog itself. No state is copied, so a view must not be used after its dialog is gone.
 */
#pragma once
// The live window's private state as its tests read and set it: one view of
// references, made where a test needs it, Fields(dlg).m_Paused.
#include "live/SetupDlg3.h"

#include <cstdint>
#include <map>

struct SetupDlg3TestView {
    // The references are not const, so a field whose type changes in the dialog no longer binds
    // here and the build fails.
    explicit SetupDlg3TestView(CSetupDlg3& d)
        : m_pSource(d.m_pSource), m_hAutoExposureToolbar(d.m_hAutoExposureToolbar),
          m_hWhiteBalanceToolbar(d.m_hWhiteBalanceToolbar), m_hStatusBar(d.m_hStatusBar), m_Histogram(d.m_Histogram),
          m_pPanel(d.m_pPanel), m_PanelId(d.m_PanelId), m_pColorWheel(d.m_pColorWheel), m_pFullScreen(d.m_pFullScreen),
          m_hFullScreen(d.m_hFullScreen), m_LiveWidth(d.m_LiveWidth), m_LiveHeight(d.m_LiveHeight),
          m_LastImageNumber(d.m_LastImageNumber), m_Paused(d.m_Paused),
          m_ExposureUpdateInterval(d.m_ExposureUpdateInterval), m_OverlayPalette(d.m_OverlayPalette), m_Zoom(d.m_Zoom),
          m_ZoomRatio(d.m_ZoomRatio), m_EraseRequest(d.m_EraseRequest), m_SlowTicks(d.m_SlowTicks),
          m_ProgressTicks(d.m_ProgressTicks), m_FrameRate(d.m_FrameRate), m_LastTick(d.m_LastTick),
          m_TooltipShown(d.m_TooltipShown), m_FollowUpPanelId(d.m_FollowUpPanelId), m_pContextCap(d.m_pContextCap),
          m_ExposureUpdate(d.m_ExposureUpdate), m_LargestChildBottom(d.m_LargestChildBottom),
          m_LastPanelRequest(d.m_LastPanelRequest), m_TreeImages(d.m_TreeImages), m_CapItems(d.m_CapItems),
          m_ClickedItem(d.m_ClickedItem), m_TreeReady(d.m_TreeReady), m_ContextCapId(d.m_ContextCapId),
          m_DrawnRect(d.m_DrawnRect), m_OverlayHit(d.m_OverlayHit), m_ZoomRestartRunning(d.m_ZoomRestartRunning) {}

    // The test can point the window at another host, but cannot change a host through this
    // pointer.
    const CLiveWindowHost*& m_pSource;
    pfui::HWND& m_hAutoExposureToolbar;
    pfui::HWND& m_hWhiteBalanceToolbar;
    pfui::HWND& m_hStatusBar;
    CHistogramAndGradationCtrl& m_Histogram;
    // Being a reference to the pointer, it follows the dialog when the panel is replaced or
    // cleared.
    pfui::Dialog*& m_pPanel;
    int& m_PanelId;
    CColorWheelDlg*& m_pColorWheel;
    CDlgFullScreen*& m_pFullScreen;
    pfui::HWND& m_hFullScreen;
    int32_t& m_LiveWidth;
    int32_t& m_LiveHeight;
    uint32_t& m_LastImageNumber;
    bool& m_Paused;
    int& m_ExposureUpdateInterval;
    std::map<pfui::COLORREF, int>& m_OverlayPalette;
    double& m_Zoom;
    double& m_ZoomRatio;
    bool& m_EraseRequest;
    uint16_t& m_SlowTicks;
    uint16_t& m_ProgressTicks;
    double& m_FrameRate;
    uint32_t& m_LastTick;
    bool& m_TooltipShown;
    int& m_FollowUpPanelId;
    CTWAINCap*& m_pContextCap;
    bool& m_ExposureUpdate;
    int32_t& m_LargestChildBottom;
    CSetupDlg3::PanelRequest& m_LastPanelRequest;
    pfui::HIMAGELIST& m_TreeImages;
    std::map<uint32_t, pfui::HTREEITEM>& m_CapItems;
    pfui::HTREEITEM& m_ClickedItem;
    bool& m_TreeReady;
    uint32_t& m_ContextCapId;
    // A reference to the whole array, which keeps its length of 4 where a pointer would lose it.
    int32_t (&m_DrawnRect)[4];
    int& m_OverlayHit;
    bool& m_ZoomRestartRunning;
};

// The pointer is dereferenced unchecked, so dlg must not be null.
inline SetupDlg3TestView Fields(CSetupDlg3* dlg) { return SetupDlg3TestView(*dlg); }
