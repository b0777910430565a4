#pragma once
// The interactive selector's form: the host controllers with their driver
// provider, the devices of the selected one, its driver details and the
// buttons that switch its driver. Every action re-reads the machine and
// rebuilds both lists.
#include "busswitch/App.h"
#include "busswitch/InstallCommand.h"

#include "ui/App.h"

#include <string>

namespace busswitch {

enum : int {
    kIddForm = 141,
    kIdControllerList = 1045,
    kIdCameraList = 1048,
    kIdDateBox = 32777,
    kIdVersionBox = 1059,
    kIdServiceBox = 1060,
    kIdDetailsGroup = 1007,
    kIdSelectLabel = 1008,
    kIdServiceLabel = 0,
    kIdVersionLabel = -1,
    kIdDateLabel = 2,
    kIdHiddenVemor = 1010,
    kIdHiddenMicrosoft = 1011,
    kIdHiddenLegacy = 1012,
    kIdbEmpty = 138,
    kIdbDevice = 140,
};

constexpr const char* kControllerColumn = "Select Controller    ";
constexpr const char* kProviderColumn = "Driver by ";
constexpr const char* kCameraColumn = "Attached Camera(s)          ";
constexpr const char* kNoControllerFound = "no 1394 controller found";
constexpr const char* kNoCameraAttached = "no camera attached to this controller";

class CSelect_Host_FormView : public pfui::FormView {
public:
    explicit CSelect_Host_FormView(CSelect_Host_FormApp& app);
    ~CSelect_Host_FormView() override;

    void OnInitialUpdate() override;
    void FillControllerList();
    void FillCameraList();
    void ShowControllerDetails(int index);
    // The refresh command's work (also after a successful installation).
    void Refresh();

    const InstallViewState& installState() const { return install_; }

protected:
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;
    bool OnNotify(uintptr_t wParam, intptr_t lParam, intptr_t* result) override;

private:
    void OnControllerClick();
    void Install(InstallButton button);
    void DeleteCameraRows();
    void SelectController(int row);
    void EnableItem(int id, bool enable);

    CSelect_Host_FormApp& app_;
    pfui::HIMAGELIST images_ = nullptr;
    InstallViewState install_;
};

} // namespace busswitch

namespace busswitch {

// The interactive start: common controls, then the document template of id
// 128 (empty document, main frame, form view) makes the window, and the
// window layer's loop runs until the frame is closed or, headless, until
// nothing more can come. false when the window cannot be made.
bool RunInteractive(CSelect_Host_FormApp& app);

} // namespace busswitch
