// STAND-IN until the capability tree is written.
#include "SetupDlg3.h"

using namespace pfui;

// Marks the tree as ready without adding items, while the item, notification and state methods
// report nothing handled.
void CSetupDlg3::FillCapabilityTree() { m_TreeReady = true; }
HTREEITEM CSetupDlg3::AddCapabilityItem(HTREEITEM, uint32_t, int) { return nullptr; }
bool CSetupDlg3::OnTreeNotify(NMHDR*, intptr_t*) { return false; }
void CSetupDlg3::OnValueCommand(uint32_t) {}
void CSetupDlg3::UpdateTreeStates() {}
void CSetupDlg3::UpdateTreeIcon(CTWAINCap*) {}
