// STAND-IN until the live window's core is written: the window opens and
// closes, nothing else.
#include "SetupDlg3.h"

#include "../KovixTwain.h"

using namespace pfui;

// Forwards window teardown, data exchange and dialog initialisation to Dialog and passes back the
// results that DestroyWindow and OnInitDialog get; the other handlers act on nothing and give
// fixed answers.
bool CSetupDlg3::DestroyWindow() { return Dialog::DestroyWindow(); }
void CSetupDlg3::SetLiveDisplay(int, bool) {}
void CSetupDlg3::SetCameraTitle() {}
// Gives an empty rectangle, so a caller that divides by its width or height has to test for zero
// first.
RECT CSetupDlg3::GetDisplayRect() { return RECT{0, 0, 0, 0}; }
// Coordinates come back unchanged whatever the flag says.
RECT CSetupDlg3::MapDisplayRect(const RECT& rect, bool) { return rect; }
bool CSetupDlg3::IsColorImage() { return true; }
void CSetupDlg3::RestartZoomFocus() {}
void CSetupDlg3::OnAcquisitionDone() {}
void CSetupDlg3::DoDataExchange(DataExchange* dx) { Dialog::DoDataExchange(dx); }
bool CSetupDlg3::OnInitDialog() { return Dialog::OnInitDialog(); }
void CSetupDlg3::OnCancel() {}
int CSetupDlg3::OnCreate() { return 0; }
void CSetupDlg3::OnDestroy() {}
void CSetupDlg3::OnSize(uint32_t, int32_t, int32_t) {}
void CSetupDlg3::OnMove() {}
void CSetupDlg3::OnActivate(uint32_t, HWND, bool) {}
void CSetupDlg3::OnClose() {}
bool CSetupDlg3::OnSysCommand(uintptr_t) { return false; }
void CSetupDlg3::OnTimer(uintptr_t) {}
void CSetupDlg3::OnAcquire() {}
