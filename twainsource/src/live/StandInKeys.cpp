// STAND-IN until the keyboard handling is written.
#include "SetupDlg3.h"

using namespace pfui;

bool CSetupDlg3::PreTranslateMessage(MSG* msg) { return Dialog::PreTranslateMessage(msg); }
void CSetupDlg3::AcquireQuick() {}
void CSetupDlg3::SelectConfiguration(int) {}
