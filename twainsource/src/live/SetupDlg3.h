#pragma once
// The "Live Image" window: the data source's own user interface while an
// application has enabled it with one. It shows the live camera image, the
// main image parameters, the histogram and gradation, the capability tree
// (or one side panel in its place) and a status bar. It keeps no copy of a
// setting: every control writes capabilities through the device source, and
// every capability change comes back through OnChangeCapability.
//
// The class is written in one file per area; each area's members are
// declared in its own section below. The areas stand in floors, each
// calling only the areas below it, from the ground up: core (the frame and
// the display state), live display, panels (with the acquisition), controls,
// tree, menus, mouse, refresh, keys; on top the object with its message
// routing (SetupDlg3.cpp) and the wiring of the records it hands out
// (SetupDlg3Wiring.cpp). The two ways up, from core and tree, go through
// the area hooks the wiring fills in.
//
// Thread rules: the host application's thread only (the thread that calls
// the source's entry); the hardware object is reached through the device
// source's GetHardware, which answers null while no camera is open.
#include "live/SidePanels.h"
#include "live/HistogramAndGradationCtrl.h"

#include "base/Bitmap.h"
#include "base/GlobalMemory.h"
#include "ui/Dialog.h"
#include "ui/Gdi.h"
#include "ui/Lists.h"
#include "ui/Menu.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct CLiveWindowHost;
class CTWAINCap;
class CColorWheelDlg;
class CDlgFullScreen;

// Ids of the window's template, its controls and its timers.
namespace setupdlg {
constexpr uint32_t kTemplate = 22016;
constexpr int kAcquireButton = 216;
constexpr int kExposureLabel = 258;
constexpr int kExposureSlider = 359;
constexpr int kExposureText = 22009;
constexpr int kHiddenText1 = 22015;
constexpr int kHiddenText2 = 22017;
constexpr int kHiddenText3 = 22016;
constexpr int kGainLabel = 260;
constexpr int kGainSlider = 361;
constexpr int kGainText = 22013;
constexpr int kSaturationLabel = 261;
constexpr int kSaturationSlider = 362;
constexpr int kSaturationText = 22014;
constexpr int kHistogram = 255;
constexpr int kTree = 22051;
constexpr int kWhiteBalancePlace = 22049;
constexpr int kAutoExposurePlace = 246;
constexpr int kImageArea = 229;
constexpr int kProgressBar = 22079;
constexpr int kFocusBar = 242;
constexpr int kSliderGroup = 22149;
constexpr int kStatusBar = 512;
constexpr int kAutoExposureToolbar = 100;
constexpr int kWhiteBalanceToolbar = 101;
// The histogram control's change notification.
constexpr uint32_t kGradationChange = 1127;
// The tracker's report of the rectangle being dragged.
constexpr uint32_t kTrackerRectMessage = 0x0400 + 29;
// Value commands of the tree's menus.
constexpr uint32_t kFirstValueCommand = 40000;
constexpr uint32_t kLastValueCommand = 41000;
// Panel ids.
constexpr int kProgressPanel = 22064;
// The window's timers.
enum : uintptr_t {
    kTimerLive = 1,
    kTimerResume = 2,
    kTimerAfterAcquire = 3,
    kTimerProgress = 4,
    kTimerSlow = 5,
    kTimerExposureUpdate = 6,
    kTimerLanguage = 7,
};
constexpr int kScannerCalibrationPanel = 22045;
} // namespace setupdlg

class CSetupDlg3 : public pfui::Dialog {
public:
    // `source` is not owned and outlives the window. The window itself is
    // made by Create(parent).
    explicit CSetupDlg3(const CLiveWindowHost* source, pfui::HWND parent = nullptr);
    ~CSetupDlg3() override;

    const CLiveWindowHost* Source() const { return m_pSource; }

    // What the side panels ask of this window (SetupDlg3Wiring.cpp).
    const CSidePanelHost* PanelHost() const { return &m_PanelHost; }

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // ==== core (SetupDlg3Core.cpp)
    bool DestroyWindow();
    void SetLiveDisplay(int flags, bool on);
    void SetCameraTitle();
    // The display takes the hardware object's live frames (CAP_LIVE_THREAD_ACTIVE).
    void TakeLiveFrames();
    pfui::RECT GetDisplayRect();
    pfui::RECT MapDisplayRect(const pfui::RECT& rect, bool toImage);
    bool IsColorImage();
    // The zoom-focus restart shared by the timers, the live display, the
    // mouse and the refresh.
    void RestartZoomFocus();
    // The live display stands paused (the custom triplets ask).
    bool Paused() const { return m_Paused; }
    // Posted by the device source's watch thread (wParam: kCameraRemoved,
    // kCameraBack, kCameraFailed), handled on the window's thread.
    static constexpr uint32_t kCameraChangedMessage = 0x0400 + 77;
    enum : uintptr_t { kCameraRemoved = 0, kCameraBack = 1, kCameraFailed = 2 };
    // ==== end core

    // ==== live display (SetupDlg3Live.cpp)
    // Timer 1 and timer 4.
    void OnLiveTick();
    void OnProgressTimer();
    void OnNewImage(pfbase::GlobalHandle dib);
    void DrawRectIntoDIB(pfbase::BITMAPINFOHEADER* header, const pfui::RECT& rect, pfui::COLORREF colour);
    void DrawCrosshair(pfbase::GlobalHandle dib, pfui::COLORREF colour);
    void MarkExposureZones(pfbase::GlobalHandle dib);
    void DrawFocusIndicator();
    void ShowFocusBar(bool show);
    void SampleCheckColor(pfbase::BITMAPINFOHEADER* header);
    // The frame-rate text of the status bar (timer 5's slow tick).
    void UpdateFrameRateText();
    // A long exposure under way and what is left of it in the status bar.
    void ShowExposureUnderWay();
    // OnNewImage with the display rectangle given; OnNewImage passes
    // GetDisplayRect(). Frees the bitmap on every path.
    void ShowNewImage(pfbase::GlobalHandle dib, const pfui::RECT& display);
    // The overlay rectangles of the live image, drawn in this order; the
    // tree and the mouse handling name a row by its index.
    struct OverlayRect {
        uint32_t enableCap;
        uint32_t rectCap;
        pfui::COLORREF colour;
        int treeIcon;   // off; on is one more
    };
    static const OverlayRect OverlayRectTable[5];
    // ==== end live display

    // ==== panels (SetupDlg3Panels.cpp)
    // The side panels by their templates' ids.
    enum : int {
        kColorCalibrationPanel = 22037,
        kBlackReferencePanel = 22039,
        kAboutPanel = 22040,
        kSaveDeletePanel = 22041,
        kSetFramePanel = 22042,
        kMessagePanel = 22043,
        kWhiteReferencePanel = 22044,
        kEditValuesPanel = 22046,
        kChipSizePanel = 22058,
    };
    // Places and shows the panel just recorded as open.
    void ShowPanel();
    // Puts the open panel in the tree's place (`tree`, dialog coordinates):
    // as tall as its content and 8 pixels, never taller than the tree; a
    // taller content scrolls inside it.
    void PlacePanel(const pfui::RECT& tree);
    // Destroys the open panel and returns to the tree (and, after the
    // message panel, opens its follow-up panel).
    void ClosePanel();
    // A progress report of the acquisition; reaches the progress panel
    // when that is the open one, and nothing otherwise.
    void SetProgress(int32_t position, int32_t range, uint32_t code);
    void SetExposureUpdate(bool update);
    // Marks the acquisition finished and wakes a waiting capture.
    void CancelAcquisition();
    // The camera's id, firmware and library lines; false without a camera.
    bool CameraLines(std::string* idText, std::string* firmware, std::string* library);
    // The data source's product name and version text.
    std::string ProductName();
    std::string SourceVersionText();
    void ShowColorCalibrationPanel();
    void ShowChipSizePanel();
    void ShowAboutPanel();
    void ShowScannerCalibrationPanel();
    void ShowSaveDeletePanel(uint32_t capId, const std::string& suffix, const std::string& description,
                             const std::string& saveCaption);
    void ShowMessagePanel(const std::string& title, const std::string& text, int followUpId);
    void ShowProgressPanel();
    void SaveNamedSet(const std::string& name);
    void ShowFullScreen(CTWAINCap* liveMode);
    int PanelId() const { return m_PanelId; }
    pfui::Dialog* Panel() const { return m_pPanel; }
    // The edit-values panel, with the sliders and the auto-exposure button
    // disabled while it is open (the right click over the sliders and the
    // "Edit Values" command, which close the open panel first).
    void ShowEditValuesPanel();
    // The enumeration of the open panel's children: keeps the lowest child
    // bottom (dialog client coordinates) in the largest child bottom.
    static bool MaxChildBottomProc(pfui::HWND child, CSetupDlg3* dialog);
    // What an opener does first: closes the open panel and, when that was a
    // message whose follow-up panel came up, that one too, so the new
    // panel never leaves another behind.
    void ClosePanelForOpener();
    // Opens a work panel (references, scanner calibration, save/delete, set
    // frame, chip size) after the caller closed the open one, and records
    // what it was asked for.
    struct PanelRequest {
        int panelId = 0;
        uint32_t capId = 0;
        uint32_t enableCapId = 0;
        std::string suffix;
        std::string description;
        std::string caption;
    };
    void RequestWorkPanel(int panelId, uint32_t capId = 0, uint32_t enableCapId = 0, const std::string& suffix = "",
                          const std::string& description = "", const std::string& caption = "");
    const PanelRequest& LastPanelRequest() const { return m_LastPanelRequest; }
    // The Acquire action, and its end (the device source's end of
    // transfer): the progress panel comes and goes with it.
    void OnAcquire();
    void OnAcquisitionDone();
    // ==== end panels

    // ==== controls (SetupDlg3Controls.cpp)
    void OnHScroll(uint32_t code, uint32_t position, pfui::HWND scrollBar);
    void OnAutoExposure();
    void OnAutoWhiteBalance();
    bool OnToolTipText(pfui::NMHDR* header, intptr_t* result);
    intptr_t OnGradationChange(pfui::NMHDR* header);
    // Labels and value texts of the sliders (the tree fill calls it).
    void SetControlTexts();
    // The refresh of the sliders, texts and toolbars after `cap` changed.
    void UpdateControls(CTWAINCap* cap);
    // The outcome of a one-push white balance (the toolbar's and the menu's).
    void ShowWhiteBalanceResult(int result);
    // ==== end controls

    // ==== tree (SetupDlg3Tree.cpp)
    void FillCapabilityTree();
    pfui::HTREEITEM AddCapabilityItem(pfui::HTREEITEM parent, uint32_t capId, int icon);
    // The tree's notifications (NM_CLICK, NM_RCLICK, NM_CUSTOMDRAW,
    // TVN_GETINFOTIPW, TVN_ITEMEXPANDEDW); the result in *result.
    bool OnTreeNotify(pfui::NMHDR* header, intptr_t* result);
    void OnValueCommand(uint32_t id);
    void UpdateTreeStates();
    // The icon rule for a boolean capability with an item.
    void UpdateTreeIcon(CTWAINCap* cap);
    // The notifications one by one.
    void OnTreeClick();
    void OnTreeRClick();
    intptr_t OnTreeCustomDraw(pfui::NMTVCUSTOMDRAW* draw);
    void OnTreeGetInfoTip(pfui::NMTVGETINFOTIP* tip);
    void OnTreeItemExpanded(pfui::NMTREEVIEW* view);
    // The tree's fourteen icons as its image list; made once.
    void MakeTreeImages();
    // The value items of the context capability appended to a tree menu.
    void AppendValueItems(pfui::HMENU menu, bool enable);
    // Enables or greys a command of a tree or context menu.
    void EnableMenuCommand(pfui::HMENU menu, uint32_t id, bool enable);
    // ==== end tree

    // ==== menus (SetupDlg3Menus.cpp)
    // A command of the context menus (not a value command); false when
    // `id` is none of them.
    bool OnMenuCommand(uint32_t id);
    // The commands' handlers by area, with the table of command id to
    // handler.
    struct Commands;
    // The Extra menu and the gradation menu, shown at a screen point (the
    // tree moves the cursor position by (-3, -3) for the Extra menu).
    void ShowExtraMenu(pfui::POINT screen);
    void ShowGradationMenu(pfui::POINT screen);
    // The live menu after a rectangle was drawn; the chosen command.
    void ShowLiveMenu(pfui::POINT screen);
    // The popups of those three menus loaded with their marks and enablings
    // set, owned by the caller (DestroyMenu); null when the resource is
    // missing.
    pfui::HMENU MakeExtraMenu(pfui::HMENU* bar);
    pfui::HMENU MakeGradationMenu(pfui::HMENU* bar);
    pfui::HMENU MakeLiveMenu(pfui::HMENU* bar);
    // ==== end menus

    // ==== mouse (SetupDlg3Mouse.cpp)
    void OnLButtonDown(uint32_t flags, pfui::POINT point);
    void OnRButtonDown(uint32_t flags, pfui::POINT point);
    void OnMouseMove(uint32_t flags, pfui::POINT point);
    intptr_t OnTrackerRect(uintptr_t wParam, pfui::RECT* rect);
    int HitTestOverlay(int32_t x, int32_t y);
    // ==== end mouse

    // ==== refresh (SetupDlg3Refresh.cpp)
    void OnChangeCapability(CTWAINCap* cap);
    // One change as the handlers see it, with the table of capability id
    // to the area handler that follows it.
    struct Refresh;
    // ==== end refresh

    // ==== keys (SetupDlg3Keys.cpp)
    bool PreTranslateMessage(pfui::MSG* msg) override;
    void AcquireQuick();
    void SelectConfiguration(int n);
    // ==== end keys

private:
    // The tests read and set the areas' state through a view of their own.
    friend struct SetupDlg3TestView;

    // The window's state, each field in the lowest area that uses it; the
    // areas above read it from there.

    // ==== core data
    const CLiveWindowHost* m_pSource;
    pfui::HWND m_hAutoExposureToolbar = nullptr;
    pfui::HWND m_hWhiteBalanceToolbar = nullptr;
    pfui::HWND m_hStatusBar = nullptr;
    CHistogramAndGradationCtrl m_Histogram;
    // The open side panel (null while the tree shows) and its template id.
    pfui::Dialog* m_pPanel = nullptr;
    int m_PanelId = 0;
    CColorWheelDlg* m_pColorWheel = nullptr;
    CDlgFullScreen* m_pFullScreen = nullptr;
    pfui::HWND m_hFullScreen = nullptr;
    int32_t m_LiveWidth = 0;
    int32_t m_LiveHeight = 0;
    uint32_t m_LastImageNumber = 0;
    bool m_Paused = true;
    int m_ExposureUpdateInterval = 1000;
    // ==== end core data
    // ==== live display data
    std::map<pfui::COLORREF, int> m_OverlayPalette;
    double m_Zoom = 0.0;
    double m_ZoomRatio = 1.1;
    bool m_EraseRequest = false;
    uint16_t m_SlowTicks = 0;
    uint16_t m_ProgressTicks = 0;
    double m_FrameRate = 0.0;
    uint32_t m_LastTick = 0;
    bool m_TooltipShown = false;
    // The Acquire button had the keyboard when an Acquire disabled it.
    bool m_AcquireHadFocus = false;
    // ==== end live display data
    // ==== panels data
    int m_FollowUpPanelId = 0;
    // The capability a tree or context menu was opened on.
    CTWAINCap* m_pContextCap = nullptr;
    bool m_ExposureUpdate = false;
    int32_t m_LargestChildBottom = 0;
    // The image settings the colour-calibration panel changes, saved when
    // it opens: shadow, highlight, gamma, exposure zones, the three
    // automatics and the colour-matrix preset.
    double m_SavedImageSettings[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    PanelRequest m_LastPanelRequest;
    // ==== end panels data
    // ==== controls data
    // ==== end controls data
    // ==== tree data
    pfui::HIMAGELIST m_TreeImages = nullptr;
    std::map<uint32_t, pfui::HTREEITEM> m_CapItems;
    pfui::HTREEITEM m_ClickedItem = nullptr;
    bool m_TreeReady = false;
    // The id of the context capability: a command finds it again by id, so
    // a capability rebuilt meanwhile (camera reconnected) is never touched
    // through a stale pointer.
    uint32_t m_ContextCapId = 0;
    // ==== end tree data
    // ==== menus data
    // The last rectangle drawn in the image, 0..10000 of the image.
    int32_t m_DrawnRect[4] = {0, 0, 0, 0};
    // ==== end menus data
    // ==== mouse data
    int m_OverlayHit = -1;
    // ==== end mouse data
    // ==== refresh data
    // A zoom-focus restart runs: the changes it makes come back into the
    // refresh, which then starts no other one.
    bool m_ZoomRestartRunning = false;
    // ==== end refresh data
    // ==== keys data
    // ==== end keys data
    // ==== wiring data (SetupDlg3Wiring.cpp)
    // The side panels' record, wired to this window once it is made.
    CSidePanelHost m_PanelHost;
    void WirePanelHost();
    // The ways up from a lower area to a higher one: core closes the open
    // panel when the display stops for good and places it again at every
    // size, and the tree opens the Extra menu.
    struct AreaHooks {
        std::function<void()> closePanel = [] {};
        // The layout puts the open panel in the tree's new place.
        std::function<void(const pfui::RECT& tree)> placePanel = [](const pfui::RECT&) {};
        std::function<void(pfui::POINT screen)> showExtraMenu = [](pfui::POINT) {};
    };
    AreaHooks m_AreaHooks;
    void WireAreaHooks();
    // ==== end wiring data

protected:
    void DoDataExchange(pfui::DataExchange* dx) override;
    bool OnInitDialog() override;
    void OnCancel() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;
    bool OnNotify(uintptr_t wParam, intptr_t lParam, intptr_t* result) override;

    // ==== core handlers (SetupDlg3Core.cpp)
    int OnCreate();
    void OnDestroy();
    void OnSize(uint32_t type, int32_t cx, int32_t cy);
    // The smallest window that keeps every control whole: the controls
    // above the tree, a few rows of the tree and of the image area, the
    // status bar below them.
    void OnGetMinMaxInfo(pfui::MINMAXINFO* limits);
    void OnMove();
    void OnActivate(uint32_t state, pfui::HWND other, bool minimised);
    void OnClose();
    // True when handled (the reset item); otherwise the default path.
    bool OnSysCommand(uintptr_t id);
    void OnTimer(uintptr_t id);
    // The frame's part of the start-up (toolbars, placement, colours),
    // before the areas fill in.
    void SetUpFrame();
    // The engine's forward of an application's message (kWmForwardMsg:
    // non-zero when the window took it) and the watch thread's posts.
    intptr_t OnSourceMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // ==== end core handlers

    // ==== live display handlers (SetupDlg3Live.cpp)
    void OnEraseBkgnd();
    // ==== end live display handlers
};
