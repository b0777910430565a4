// STAND-IN until the side-panel host is written.
#include "SetupDlg3.h"

// Answers the side panels' requests with no action or with empty results; the one state kept is
// the exposure update flag.
void CSetupDlg3::ShowPanel() {}
void CSetupDlg3::ClosePanel() {}
void CSetupDlg3::SetProgress(int32_t, int32_t, uint32_t) {}
// Only records the flag; nothing is refreshed at this point.
void CSetupDlg3::SetExposureUpdate(bool update) { m_ExposureUpdate = update; }
void CSetupDlg3::CancelAcquisition() {}
// False means that none of the three strings was written, so a caller must not read them as camera
// text.
bool CSetupDlg3::GetCameraLines(std::string*, std::string*, std::string*) { return false; }
std::string CSetupDlg3::GetProductName() { return std::string(); }
std::string CSetupDlg3::GetSourceVersionText() { return std::string(); }
void CSetupDlg3::ShowColorCalibrationPanel() {}
void CSetupDlg3::ShowChipSizePanel() {}
void CSetupDlg3::ShowAboutPanel() {}
void CSetupDlg3::ShowScannerCalibrationPanel() {}
void CSetupDlg3::ShowSaveDeletePanel(uint32_t, const std::string&, const std::string&, const std::string&) {}
void CSetupDlg3::ShowMessagePanel(const std::string&, const std::string&, int) {}
void CSetupDlg3::ShowProgressPanel() {}
void CSetupDlg3::SaveNamedSet(const std::string&) {}
void CSetupDlg3::ShowFullScreen(CTWAINCap*) {}
