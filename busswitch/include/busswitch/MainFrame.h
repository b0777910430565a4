#pragma once
// The interactive selector's main window: a fixed-size single-document
// frame whose only child is the form view, with an empty menu bar, and a
// restore message another program may send it.
#include "ui/App.h"

#include <cstdint>

namespace busswitch {

// Resource ids of the frame's document template.
enum : uint32_t {
    kIdrMainFrame = 128,
    kIdsAppTitle = 57344,
};
// Commands the frame's accelerator table names.
enum : uint16_t {
    kIdFileNew = 57600,
    kIdFileOpen = 57601,
    kIdFileSave = 57603,
    kIdRefresh = 32771,
};
// The main window's title, set once the shell command has made the frame
// (the frame would otherwise carry the document string's name).
constexpr const char* kMainWindowTitle = "Vemor Microsytems FireWire Bus (1394 OHCI) Driver Selector 1.39";
constexpr int32_t kFrameWidth = 690;
constexpr int32_t kFrameHeight = 480;
// The notification-area callback: WM_USER + 2 with this id and a double click.
constexpr uint32_t kRestoreMessage = pfui::WM_USER + 2;
constexpr uintptr_t kRestoreIconId = 140;
constexpr intptr_t kRestoreMouseCode = pfui::WM_LBUTTONDBLCLK;

class CMainFrame : public pfui::FrameWindow {
public:
    // No sizing border; 690 x 480.
    bool PreCreateWindow(pfui::CREATESTRUCT& cs) override;
    // The frame, then its menu bar emptied and its accelerator table without
    // the file commands.
    bool LoadFrame(pfbase::ModuleHandle module, uint32_t resourceId, uint32_t style,
                   const std::string& title) override;
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
};

} // namespace busswitch
