// The main frame of the interactive selector.
#include "busswitch/MainFrame.h"

#include "ui/System.h"

#include <vector>

namespace busswitch {

using namespace pfui;

const void* FrameResourcesAnchor();

bool CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!FrameWindow::PreCreateWindow(cs)) return false;
    cs.style &= ~uint32_t(WS_THICKFRAME);
    cs.cx = kFrameWidth;
    cs.cy = kFrameHeight;
    return true;
}

bool CMainFrame::LoadFrame(pfbase::ModuleHandle module, uint32_t resourceId, uint32_t style,
                           const std::string& title) {
    (void)FrameResourcesAnchor();
    if (!FrameWindow::LoadFrame(module, resourceId, style, title)) return false;
    // "&View" first, then what has moved to the front three times: "&File",
    // "Refresh", "&Help". The bar keeps no entry.
    if (HMENU bar = GetMenu(handle())) {
        DeleteMenu(bar, 1, MF_BYPOSITION);
        for (int i = 0; i < 3; ++i) DeleteMenu(bar, 0, MF_BYPOSITION);
    }
    DrawMenuBar(handle());
    RecalcLayout();
    // The program runs with administrator rights: new, open and save would
    // read or write files anywhere through their dialogs, for a document
    // that holds nothing. Their keys are dropped.
    if (HACCEL table = accelerators()) {
        const int count = CopyAcceleratorTable(table, nullptr, 0);
        std::vector<ACCEL> entries(size_t(count > 0 ? count : 0));
        CopyAcceleratorTable(table, entries.data(), count);
        std::vector<ACCEL> kept;
        for (const ACCEL& a : entries)
            if (a.cmd != kIdFileNew && a.cmd != kIdFileOpen && a.cmd != kIdFileSave) kept.push_back(a);
        SetAccelerators(CreateAcceleratorTable(kept.data(), int(kept.size())));
    }
    return true;
}

intptr_t CMainFrame::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kRestoreMessage && wParam == kRestoreIconId && lParam == kRestoreMouseCode) {
        ShowWindow(handle(), SW_RESTORE);
        SetForegroundWindow(handle());
        SetFocus(handle());
        return 1;
    }
    return FrameWindow::WindowProc(message, wParam, lParam);
}

} // namespace busswitch
