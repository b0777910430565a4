#pragma once
// CHistogramAndGradationCtrl: the histogram of the live image with the
// black, gamma and white handles on its bottom edge. It holds no setting:
// the host pushes the gradation values and histograms in, and every change
// the user makes with mouse or keyboard goes back to the host as WM_NOTIFY
// with a GradationChange record; the host writes the capabilities.
//
// The host takes over its static control (a tab stop, with SS_NOTIFY so
// that it sees the mouse) with SubclassDlgItem. Right-button presses go on
// to the host for its gradation menu.
//
// Thread rules: the window's thread only.
#include "ui/Window.h"

#include <array>
#include <cstdint>

// What the control sends with WM_NOTIFY (code 1127) after a change by the
// user.
struct GradationChange {
    pfui::NMHDR hdr;
    int32_t black;
    int32_t white;
    double stretch;
};

class CHistogramAndGradationCtrl : public pfui::Window {
public:
    static constexpr int kBins = 4096;
    enum Handle : int32_t { kNone = 0, kBlack = 1, kGamma = 2, kWhite = 3 };

    CHistogramAndGradationCtrl() = default;

    // One channel of 4096 counts / the four channels (luminance, red,
    // green, blue) one after the other. Repaint at once.
    void SetHistogram(const uint32_t* counts);
    void SetHistograms(const uint32_t* fourChannels);

    void SetBlack(int level);
    void SetWhite(int level);
    // A value that is not a number leaves the gamma as it is.
    void SetGamma(double gamma);
    int GetBlack() const { return m_Black; }
    int GetWhite() const { return m_White; }
    double GetGamma();
    double GetStretchFactor() const;

    void EnableBlackHandle(bool enable);
    void EnableGammaHandle(bool enable);
    void EnableWhiteHandle(bool enable);
    void ShowGammaCurve(bool show);
    void ShowValues(bool show);
    void ShowExposureZones(bool show);
    void SetMode(int mode);

    int GetSelectedHandle() const { return m_Selected; }
    int GetMode() const { return m_Mode; }
    // Positions on the client area of the given width.
    static int32_t LevelX(int level, int32_t width);
    static int32_t GammaX(double gamma, int32_t blackX, int32_t whiteX);
    static int32_t BinOfColumn(int32_t x, int32_t width);
    // Stored bar tops (entries 0..255 of the copies): channel -1 the single
    // channel, 0..3 the four-channel block.
    int32_t BarTop(int channel, int bin) const;

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    void ComputeBarTops(const uint32_t* counts, int32_t* tops);
    void Paint();
    void Draw(pfui::HDC dc, int32_t w, int32_t h);
    void OnLButtonDown(int32_t x, int32_t y);
    void OnMouseMove(int32_t x);
    void OnKeyDown(uint32_t key, uint32_t repeat);
    void Notify();
    bool IsEnabled(int handle) const;
    int32_t ClientWidth() const;

    int32_t m_Black = 0;
    int32_t m_White = 255;
    double m_Gamma = 1.0;
    static constexpr double kGammaMin = 0.1;
    static constexpr double kGammaMax = 10.0;
    bool m_BlackEnabled = true;
    bool m_GammaEnabled = true;
    bool m_WhiteEnabled = true;
    bool m_Dragging = false;
    int32_t m_Dragged = kNone;
    int32_t m_Selected = kWhite;
    int32_t m_SavedSelection = kWhite;
    bool m_ShowGammaCurve = true;
    bool m_ShowValues = true;
    bool m_ShowZones = false;
    int32_t m_Mode = 0;
    int32_t m_PlotHeight = 10;
    std::array<int32_t, kBins> m_Tops{};
    std::array<int32_t, 4 * kBins> m_FourTops{};
};
