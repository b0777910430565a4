// STAND-IN until the context menus are written.
#include "SetupDlg3.h"

using namespace pfui;

bool CSetupDlg3::OnMenuCommand(uint32_t) { return false; }
void CSetupDlg3::EnableMenuCommand(HMENU, uint32_t, bool) {}
void CSetupDlg3::ShowWhiteBalanceResult(int) {}
void CSetupDlg3::ShowExtraMenu(POINT) {}
void CSetupDlg3::ShowGradationMenu(POINT) {}
void CSetupDlg3::ShowLiveMenu(POINT) {}
