// The selector's interactive run on the window layer.
#include "busswitch/FormView.h"
#include "busswitch/MainFrame.h"

#include "ui/Lists.h"

#include <memory>

namespace busswitch {

bool RunInteractive(CSelect_Host_FormApp& app) {
    pfui::INITCOMMONCONTROLSEX icc{sizeof(pfui::INITCOMMONCONTROLSEX), pfui::ICC_WIN95_CLASSES};
    // Registers the list view class; the form's SysListView32 controls could not be created
    // without it, so this comes before the view.
    if (!pfui::InitCommonControlsEx(&icc)) return false;
    pfui::WinApp shell;
    // The factories have to be in place before ProcessShellCommand, and the view's one holds app
    // by reference, so app must outlive shell.
    shell.AddDocTemplate(std::make_unique<pfui::DocTemplate>(
        nullptr, kIdrMainFrame, [] { return new pfui::Document; }, [] { return new CMainFrame; },
        [&app] { return new CSelect_Host_FormView(app); }));
    if (!shell.ProcessShellCommand(pfui::CommandLineInfo{})) return false;
    if (pfui::FrameWindow* frame = shell.mainWindow()) {
        pfui::SetWindowText(frame->handle(), kMainWindowTitle);
        pfui::ShowWindow(frame->handle(), pfui::SW_SHOWNORMAL);
        pfui::UpdateWindow(frame->handle());
    }
    shell.Run();
    return true;
}

} // namespace busswitch
