// STAND-IN until the image area's mouse handling is written.
#include "SetupDlg3.h"

using namespace pfui;

void CSetupDlg3::OnLButtonDown(uint32_t, POINT) {}
void CSetupDlg3::OnRButtonDown(uint32_t, POINT) {}
void CSetupDlg3::OnMouseMove(uint32_t, POINT) {}
intptr_t CSetupDlg3::OnTrackerRect(uintptr_t, RECT*) { return 0; }
int CSetupDlg3::HitTestOverlay(int32_t, int32_t) { return -1; }
