#pragma once
// The edit-values panel: exact values typed for what the live window's
// sliders and histogram handles otherwise set. Exposure (with its unit),
// brightness, gain and saturation take effect while typing; black, gamma
// and white on Update or OK. There is no Cancel: what was written while
// typing stays.
//
// Thread rules: the window's thread only.
#include "live/SidePanels.h"

#include <cstdint>
#include <string>

class CTWAINCap;

class CEditValuesDlg : public CSidePanel {
public:
    enum Unit : int { kSeconds = 0, kMilliseconds = 1, kMicroseconds = 2 };

    // No capability is owned; `saturation` may be null.
    CEditValuesDlg(bool automaticBrightness, bool colourCamera, CTWAINCap* exposure, CTWAINCap* brightness,
                   CTWAINCap* gain, CTWAINCap* saturation, CTWAINCap* shadow, CTWAINCap* gamma, CTWAINCap* highlight,
                   const CSidePanelHost* host);

    // The unit an exposure (seconds) is shown in, and its text in `unit`.
    static Unit UnitFor(double seconds);
    static std::string FormatExposure(double valueInUnit, Unit unit);
    // Seconds per one of `unit`.
    static double UnitScale(Unit unit);

    int GetBlack() const { return m_Black; }
    int GetWhite() const { return m_White; }
    double GetGamma() const { return m_Gamma; }
    Unit GetUnit() const { return m_Unit; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(uintptr_t wParam, intptr_t lParam) override;
    bool OnNotify(uintptr_t wParam, intptr_t lParam, intptr_t* result) override;

private:
    void ExposureChanged();
    void UnitChanged();
    void GammaChanged();
    void Update();
    void Ok();
    Unit SelectedUnit() const;
    void Write(CTWAINCap* cap, double value);

    bool m_AutomaticBrightness;
    bool m_ColourCamera;
    CTWAINCap* m_ExposureCap;
    CTWAINCap* m_BrightnessCap;
    CTWAINCap* m_GainCap;
    CTWAINCap* m_SaturationCap;
    CTWAINCap* m_ShadowCap;
    CTWAINCap* m_GammaCap;
    CTWAINCap* m_HighlightCap;

    double m_Exposure = 0;   // seconds
    double m_Brightness = 0;
    double m_Gain = 0;
    double m_Saturation = 0;
    int m_Black = 0;
    double m_Gamma = 1;
    int m_White = 255;
    Unit m_Unit = kSeconds;
    bool m_Busy = true;   // cleared at the end of the first set-up
    bool m_Spin = false;  // the gamma spin was clicked
};
