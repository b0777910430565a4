#pragma once
// The colour wheel: the "Color correction" tool window beside the live
// window. On its picture (CColorWheelImage) the user sets the colour
// correction as a hue angle and a saturation amount; the dialog
// (CColorWheelDlg) writes them to ICAP_COLOR_CORR_HUE and
// ICAP_COLOR_CORR_SAT, and the live window marks the colour sampled from
// the check-colour rectangle on it. Closing it clears ICAP_CHECK_COLOR and
// CAP_SHOW_COLOR_WHEEL; the live window then hides it. Its position is kept
// in the settings ("ColorWheelPos").
//
// Thread rules: the window's thread only.
#include "ui/Dialog.h"

#include <cstdint>

class CTWAINSource;

class CColorWheelImage : public pfui::Window {
public:
    // Loads the wheel picture of `module` once for its size.
    explicit CColorWheelImage(pfbase::ModuleHandle module);

    void SetHueSat(int hue, int saturation);
    void SetMarkerColor(pfui::COLORREF colour);
    void ShowMarker(bool show);
    void EnableEditing(bool editable);

    int GetHue() const { return m_Hue; }
    int GetSaturation() const { return m_Saturation; }
    const pfui::RECT& GetHandleRect() const { return m_HandleRect; }
    pfui::SIZE GetBitmapSize() const { return pfui::SIZE{m_Width, m_Height}; }
    // The point of a hue (degrees) and saturation (percent of the radius)
    // on a picture of the given size.
    static pfui::POINT PolarPoint(int hue, int saturation, int32_t width, int32_t height);

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    // Hue and saturation of a point; `dragging` measures the angle from
    // just beyond the point's distance, as a drag does.
    void HueSatAt(int32_t x, int32_t y, bool dragging, int* hue, int* saturation) const;
    void Change(int hue, int saturation);
    void Paint();
    void OnKeyDown(uint32_t key, uint32_t repeat);

    pfbase::ModuleHandle m_Module;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int m_Hue = 0;
    int m_Saturation = 0;
    pfui::RECT m_HandleRect{0, 0, 0, 0};
    pfui::COLORREF m_Marker = 0;
    bool m_ShowMarker = true;
    bool m_Editable = true;
    bool m_Dragging = false;
};

class CColorWheelDlg : public pfui::Dialog {
public:
    // `source` is not owned and must outlive the dialog's window.
    CColorWheelDlg(CTWAINSource* source, pfui::HWND parent);

    CColorWheelImage& Image() { return m_Image; }

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void Close();

    CTWAINSource* m_Source;
    CColorWheelImage m_Image;
};
