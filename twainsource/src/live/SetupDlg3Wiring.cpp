// The live window's records for the parts it holds: the side panels reach
// the window only through the CSidePanelHost wired here, so they stand
// below it and never include its header; and the area hooks, by which a
// lower area of the window reaches a higher one.
#include "live/SetupDlg3.h"

#include "model/LiveWindowHost.h"

void CSetupDlg3::WirePanelHost() {
    CSidePanelHost& host = m_PanelHost;
    host.source = m_pSource;
    host.closePanel = [this] { ClosePanel(); };
    host.setExposureUpdate = [this](bool update) { SetExposureUpdate(update); };
    host.cancelAcquisition = [this] { CancelAcquisition(); };
    host.cameraLines = [this](std::string* idText, std::string* firmware, std::string* library) {
        return CameraLines(idText, firmware, library);
    };
    host.productName = [this] { return ProductName(); };
    host.sourceVersionText = [this] { return SourceVersionText(); };
    host.showMessagePanel = [this](const std::string& title, const std::string& text, int followUpId) {
        ShowMessagePanel(title, text, followUpId);
    };
    host.showSaveDeletePanel = [this](uint32_t capId, const std::string& suffix, const std::string& description,
                                      const std::string& saveCaption) {
        ShowSaveDeletePanel(capId, suffix, description, saveCaption);
    };
    host.saveNamedSet = [this](const std::string& name) { SaveNamedSet(name); };
    host.setLiveDisplay = [this](int flags, bool on) { SetLiveDisplay(flags, on); };
}

void CSetupDlg3::WireAreaHooks() {
    m_AreaHooks.closePanel = [this] { ClosePanel(); };
    m_AreaHooks.placePanel = [this](const pfui::RECT& tree) { PlacePanel(tree); };
    m_AreaHooks.showExtraMenu = [this](pfui::POINT screen) { ShowExtraMenu(screen); };
}
