// STAND-IN until the capability-change refresh is written.
#include "SetupDlg3.h"

void CSetupDlg3::OnChangeCapability(CTWAINCap*) {}
