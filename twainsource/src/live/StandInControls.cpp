// STAND-IN until the sliders and toolbars are written.
#include "SetupDlg3.h"

using namespace pfui;

void CSetupDlg3::OnHScroll(uint32_t, uint32_t, HWND) {}
void CSetupDlg3::OnAutoExposure() {}
void CSetupDlg3::OnAutoWhiteBalance() {}
bool CSetupDlg3::OnToolTipText(NMHDR*, intptr_t*) { return false; }
intptr_t CSetupDlg3::OnGradationChange(NMHDR*) { return 0; }
void CSetupDlg3::SetControlTexts() {}
void CSetupDlg3::UpdateControls(CTWAINCap*) {}
