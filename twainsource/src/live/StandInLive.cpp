// STAND-IN until the live display is written.
#include "SetupDlg3.h"

using namespace pfui;

// Takes the live display's ticks, images and drawing requests without drawing anything; the one
// resource handed in, a new image, is released.
void CSetupDlg3::OnLiveTick() {}
void CSetupDlg3::OnProgressTimer() {}
// The handle belongs to this method once passed in, so it must be freed here or each image would
// leak.
void CSetupDlg3::OnNewImage(pfbase::GlobalHandle dib) { pfbase::GlobalFree(dib); }
void CSetupDlg3::DrawRectIntoDIB(pfbase::BITMAPINFOHEADER*, const RECT&, COLORREF) {}
void CSetupDlg3::DrawCrosshair(pfbase::GlobalHandle, COLORREF) {}
void CSetupDlg3::MarkExposureZones(pfbase::GlobalHandle) {}
void CSetupDlg3::DrawFocusIndicator() {}
void CSetupDlg3::ShowFocusBar(bool) {}
void CSetupDlg3::SampleCheckColor(pfbase::BITMAPINFOHEADER*) {}
void CSetupDlg3::UpdateFrameRateText() {}
void CSetupDlg3::OnEraseBkgnd() {}
