#pragma once
// CDlgFullScreen: the live image over the whole primary screen on black.
// The live window creates it (modeless, on its own template, with the live
// window as parent), places it over the screen and shows it, then hands it
// every new live image instead of painting it itself. A click (which also
// sets ICAP_LIVE_MODE to 1) or Escape ends it: the window goes and the
// object deletes itself, so the creator only keeps its window handle and
// checks that it is still a window.
//
// Thread rules: the window's thread only.
#include "ui/Dialog.h"

#include "base/Bitmap.h"
#include "base/GlobalMemory.h"

class CTWAINSource;

class CDlgFullScreen : public pfui::Dialog {
public:
    // `source` is not owned and must outlive the window.
    CDlgFullScreen(CTWAINSource* source, pfui::HWND host);

    // Paints one image at once, fitted into the client area keeping its
    // aspect (enlarged when smaller), centred. The block, else the header
    // (with its rows after it), is painted.
    void ShowImage(pfbase::GlobalHandle dib, pfbase::BITMAPINFOHEADER* header);

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

protected:
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    CTWAINSource* m_Source;
};
