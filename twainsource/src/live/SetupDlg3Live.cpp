// The live display of the live window: the 5 ms tick that fetches a new
// live frame from the hardware object, its markings, its painting (or its
// hand-over to the full-screen view), the histogram, the frame rate and the
// exposure progress.
#include "live/SetupDlg3.h"

#include "live/ColorWheelDlg.h"
#include "live/DlgFullScreen.h"
#include "live/LiveMarkup.h"
#include "model/LiveWindowHost.h"

#include "common/Dib.h"
#include "common/KbException.h"
#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include "base/Clock.h"
#include "base/DebugOutput.h"
#include "base/Text.h"
#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/System.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace pfui;

const CSetupDlg3::OverlayRect CSetupDlg3::OverlayRectTable[5] = {
    {CAP_FIND_FOCUS, ICAP_FOCUS_RECT, 0x00FFFF, 3},
    {CAP_USE_ZOOM_FOCUS, ICAP_FOCUS_RECT, 0x00FFFF, 3},
    {ICAP_USE_AE_RECT, ICAP_AE_RECT, 0xADADFF, 12},
    {ICAP_CHECK_COLOR, ICAP_COLOR_RECT, 0xFF0000, 5},
    {ICAP_USE_ROI, ICAP_ROI, 0x00C000, 7},
};

namespace {

constexpr uintptr_t kLiveTimer = 1;
constexpr uint32_t kLivePeriodMs = 5;
constexpr uintptr_t kProgressTimer = 4;
constexpr uint32_t kProgressPeriodMs = 100;
constexpr COLORREF kCrosshairColour = 0x40FFFF;
constexpr COLORREF kCalibrationFrameColour = 0x00C000;
constexpr COLORREF kFocusBarColour = 0x80FFF0;
constexpr COLORREF kFocusMaxColour = 0x0000FF;
constexpr uint32_t kFrameRateText = 1603;
constexpr uint32_t kExposureUnderWayText = 1604;
// From this exposure on a frame is long in coming: the status bar tells of
// the exposure under way instead of a frame rate, as the progress bar does.
constexpr double kLongExposureSeconds = 1.0;
// The overlay palette map holds at most this many colours.
constexpr size_t kOverlayPaletteSize = 5;
// Log bit of the live display's timing lines.
constexpr int32_t kLogTrace = 8;

bool Tracing() { return KbModuleLog().enabled(kLogTrace); }

int32_t AbsHeight(const pfbase::BITMAPINFOHEADER* h) { return h->biHeight < 0 ? -h->biHeight : h->biHeight; }

// A normalised frame (0..10000) in pixels of a w x h image, in 64 bits so
// that no frame value overflows.
RECT FrameToPixels(const int32_t frame[4], int32_t w, int32_t h) {
    return RECT{int32_t(int64_t(w) * frame[0] / 10000), int32_t(int64_t(h) * frame[1] / 10000),
                int32_t(int64_t(w) * frame[2] / 10000), int32_t(int64_t(h) * frame[3] / 10000)};
}

// Locks a block for a scope; the header is null when it cannot be locked.
class LockedBlock {
public:
    explicit LockedBlock(pfbase::GlobalHandle block) : block_(block) {
        if (block_) header_ = static_cast<pfbase::BITMAPINFOHEADER*>(pfbase::GlobalLock(block_));
    }
    ~LockedBlock() {
        if (header_) pfbase::GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    pfbase::BITMAPINFOHEADER* header() const { return header_; }

private:
    pfbase::GlobalHandle block_;
    pfbase::BITMAPINFOHEADER* header_ = nullptr;
};

// Frees the live bitmap whatever way its handling ends.
class OwnedBlock {
public:
    explicit OwnedBlock(pfbase::GlobalHandle block) : block_(block) {}
    ~OwnedBlock() {
        if (block_) pfbase::GlobalFree(block_);
    }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;

private:
    pfbase::GlobalHandle block_;
};

// A control's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND dialog, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, dialog, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The full-screen view while its window exists; a view that ended (it
// deletes itself) is forgotten here.
CDlgFullScreen* LiveFullScreen(HWND& window, CDlgFullScreen*& view) {
    if (window && IsWindow(window) && view) return view;
    window = nullptr;
    view = nullptr;
    return nullptr;
}

// The crosshair for a given display rectangle. An 8-bit bitmap takes the
// colour into its palette through the window's overlay palette map; a
// colour the full map does not hold is not drawn.
void CrosshairInto(std::map<COLORREF, int>& palette, pfbase::BITMAPINFOHEADER* h, COLORREF colour,
                   const RECT& display) {
    if (!livemarkup::IsMarkable(h)) return;
    uint8_t index = 0;
    if (h->biBitCount == 8) {
        auto found = palette.find(colour);
        if (found == palette.end()) {
            if (palette.size() >= kOverlayPaletteSize) return;
            found = palette.emplace(colour, int(palette.size())).first;
        }
        index = uint8_t(found->second);
        if (uint32_t(index) < DIBColorCount(h)) {
            uint8_t* entry = reinterpret_cast<uint8_t*>(h) + h->biSize + size_t(index) * 4;
            entry[0] = GetBValue(colour);
            entry[1] = GetGValue(colour);
            entry[2] = GetRValue(colour);
            entry[3] = 0;
        }
    }
    livemarkup::DrawCrossBands(h, colour, index, Width(display), Height(display));
}

} // namespace

void CSetupDlg3::OnLiveTick() {
    KillTimer(handle(), kLiveTimer);
    if (m_Paused) return;
    ILiveHardware* hw = m_pSource ? m_pSource->liveHardware() : nullptr;
    if (hw) {
        try {
            pfbase::GlobalHandle dib = nullptr;
            {
                // The number and the frame fetched for it belong together:
                // no new frame is published between them. The guard leaves
                // the lock on every path, and only the lock it took.
                pfbase::CriticalSection::Guard image(hw->ImageLock());
                const uint32_t number = hw->GetImageNumber();
                if (number != m_LastImageNumber) {
                    m_LastImageNumber = number;
                    m_Zoom = m_pSource->twain->GetCapValue(CAP_ZOOM_FOCUS, 0.0, CAPITEM_CURRENT);
                    dib = hw->GetLiveImage(nullptr);
                } else if (Tracing()) {
                    pfbase::OutputDebugString(".");
                }
            }
            if (dib) OnNewImage(dib);
        } catch (...) {
            // A frame that could not be fetched or painted is skipped; the
            // next tick tries the next one.
        }
    }
    SetTimer(handle(), kLiveTimer, kLivePeriodMs, nullptr);
}

void CSetupDlg3::OnNewImage(pfbase::GlobalHandle dib) { ShowNewImage(dib, GetDisplayRect()); }

void CSetupDlg3::ShowNewImage(pfbase::GlobalHandle dib, const RECT& display) {
    OwnedBlock owned(dib);
    const uint32_t start = pfbase::GetTickCount();
    ILiveHardware* hw = m_pSource ? m_pSource->liveHardware() : nullptr;
    {
        LockedBlock locked(dib);
        pfbase::BITMAPINFOHEADER* h = locked.header();
        if (hw) {
            const SIZE live = hw->GetImageSize(0);
            m_LiveWidth = live.cx;
            m_LiveHeight = live.cy;
            std::vector<uint32_t> histograms(4 * 4096);
            hw->GetHistogram(histograms.data());
            const double mode = std::trunc(m_pSource->twain->GetCapValue(ICAP_HISTOGRAM_MODE, 0.0, CAPITEM_CURRENT));
            if (mode >= 1 && mode <= 4) m_Histogram.SetHistogram(histograms.data() + size_t(mode - 1) * 4096);
            else if (mode == 5) m_Histogram.SetHistograms(histograms.data());
        }
        const double acquireAllowed =
            m_pSource ? m_pSource->twain->GetCapValue(CAP_ACQUIRE_ALLOWED, 0.0, CAPITEM_CURRENT) : 0;
        const double crosshair =
            m_pSource ? m_pSource->twain->GetCapValue(ICAP_CROSSHAIR_INDICATOR, 0.0, CAPITEM_CURRENT) : 0;
        if (m_EraseRequest) {
            if (HWND area = pfui::GetDlgItem(handle(), setupdlg::kImageArea)) InvalidateRect(area, nullptr, true);
            m_EraseRequest = false;
        }
        // The bitmap as GetLiveImage makes it; anything else is not painted.
        if (!IsRectEmpty(display) && livemarkup::IsMarkable(h) && m_pSource) {
            if (HWND button = pfui::GetDlgItem(handle(), setupdlg::kAcquireButton)) {
                const bool allowed = std::trunc(acquireAllowed) == 1;
                EnableWindow(button, allowed);
                // The keyboard goes back to the button an Acquire took it
                // from (its disabling left it nowhere): Return acquires again.
                if (allowed && m_AcquireHadFocus) {
                    m_AcquireHadFocus = false;
                    SendMessage(handle(), WM_NEXTDLGCTL, reinterpret_cast<uintptr_t>(button), 1);
                }
            }
            DrawFocusIndicator();
            SampleCheckColor(h);
            if (m_pSource->twain->GetCapValue(ICAP_SHOW_UO_EXPOSURE, 0.0, CAPITEM_CURRENT) != 0) MarkExposureZones(dib);

            const int32_t w = h->biWidth, absH = AbsHeight(h);
            if (m_PanelId == setupdlg::kScannerCalibrationPanel) {
                // The area the scanner calibration uses.
                const int32_t centre[4] = {2500, 2500, 7500, 7500};
                livemarkup::DrawFrame(h, FrameToPixels(centre, w, absH), kCalibrationFrameColour, Width(display));
            } else if (m_Zoom == 0 || m_Zoom == 2) {
                for (const OverlayRect& row : OverlayRectTable) {
                    if (m_pSource->twain->GetCapValue(row.enableCap, 0.0, CAPITEM_CURRENT) == 0) continue;
                    int32_t frame[4] = {0, 0, 0, 0};
                    m_pSource->twain->GetCapFrame(row.rectCap, frame, CAPITEM_CURRENT);
                    RECT r = FrameToPixels(frame, w, absH);
                    if (row.rectCap == ICAP_FOCUS_RECT && m_Zoom == 2)
                        r = RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
                    livemarkup::DrawFrame(h, r, row.colour, Width(display));
                }
            }

            if (CDlgFullScreen* full = LiveFullScreen(m_hFullScreen, m_pFullScreen)) {
                full->ShowImage(nullptr, h);
            } else if (HDC dc = GetDC(handle())) {
                const double zoom = std::trunc(m_Zoom);
                if (zoom == 0) {
                    if (std::trunc(crosshair) == 1) CrosshairInto(m_OverlayPalette, h, kCrosshairColour, display);
                    RenderDIB(dc, display, nullptr, h, RECT{0, 0, w, absH}, nullptr, false);
                } else if (zoom == 1) {
                    int32_t frame[4] = {0, 0, 0, 0};
                    m_pSource->twain->GetCapFrame(ICAP_FOCUS_RECT, frame, CAPITEM_CURRENT);
                    RECT target = FrameToPixels(frame, Width(display), Height(display));
                    target = RECT{target.left + display.left, target.top + display.top, target.right + display.left,
                                  target.bottom + display.top};
                    m_ZoomRatio = double(m_LiveWidth) / double(Width(display));
                    RECT source{0, 0, w - 1, absH - 1};
                    if (m_ZoomRatio >= 1.1) {
                        // One camera pixel on one display pixel.
                        const int32_t sw = int32_t(std::trunc(w / m_ZoomRatio));
                        const int32_t sh = int32_t(std::trunc(absH / m_ZoomRatio));
                        source = RECT{(w - sw) / 2, (absH - sh) / 2, (w - sw) / 2 + sw, (absH - sh) / 2 + sh};
                    }
                    RenderDIB(dc, target, nullptr, h, source, nullptr, false);
                } else if (zoom == 2) {
                    RenderDIB(dc, display, nullptr, h, RECT{0, 0, w, absH}, nullptr, false);
                }
                ReleaseDC(handle(), dc);
            }

            // Frame rate: a running average, never above what the exposure
            // time allows.
            const uint32_t now = pfbase::GetTickCount();
            const uint32_t dt = std::max<uint32_t>(1, now - m_LastTick);
            m_FrameRate = m_FrameRate * 11.0 / 12.0 + (1000.0 / dt) / 12.0;
            // Read under the hardware's image lock: its exposure reports
            // write it on the camera API's thread.
            const double exposure =
                hw ? hw->GetExposureSeconds() : m_pSource->twain->GetCapValue(ICAP_EXPOSURETIME, 0.0, CAPITEM_CURRENT);
            if (exposure > 0) m_FrameRate = std::min(m_FrameRate, 1.0 / exposure);
            m_LastTick = now;
            if (m_SlowTicks > 4) {
                UpdateFrameRateText();
                m_SlowTicks = 0;
            }

            // Exposure progress over one exposure of a second or more.
            HWND progress = pfui::GetDlgItem(handle(), setupdlg::kProgressBar);
            if (exposure >= 1.0) {
                m_ProgressTicks = 0;
                SetTimer(handle(), kProgressTimer, kProgressPeriodMs, nullptr);
                if (progress) {
                    SendMessage(progress, PBM_SETRANGE32, 0, intptr_t(std::trunc(exposure * 10.0 / 3.0)));
                    SendMessage(progress, PBM_SETPOS, 0, 0);
                }
            } else {
                KillTimer(handle(), kProgressTimer);
                if (progress) SendMessage(progress, PBM_SETPOS, 0, 0);
            }
        }
    }
    if (m_Zoom == 2.0 && hw) {
        // The live acquisition restarts with the zoom window.
        hw->SetLiveMode(false);
        m_pSource->twain->SetCapValue(CAP_ZOOM_FOCUS, 1.0, CAPITEM_CURRENT, false);
        hw->SetLiveMode(true);
    }
    if (Tracing()) {
        char text[80];
        std::snprintf(text, sizeof text, "\nOnNewImage   time %4d ms, ImageNr = %4d\n",
                      int(pfbase::GetTickCount() - start), int(m_LastImageNumber));
        pfbase::OutputDebugString(text);
    }
}

void CSetupDlg3::UpdateFrameRateText() {
    if (!m_hStatusBar || !m_pSource) return;
    std::string text;
    if (m_pSource->twain->GetCapValue(CAP_SHOW_FPS_VALUES, 0.0, CAPITEM_CURRENT) != 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f", m_FrameRate);
        text = pfbase::FormatMessageText(SourceText(kFrameRateText, "%1 Frames/s"), {std::string(rate)});
    }
    SendMessage(m_hStatusBar, SB_SETTEXT, 1, reinterpret_cast<intptr_t>(text.c_str()));
}

void CSetupDlg3::ShowExposureUnderWay() {
    ILiveHardware* hw = m_pSource ? m_pSource->liveHardware() : nullptr;
    double seconds = 0, left = 0;
    if (!m_hStatusBar || !hw || !hw->LiveExposureUnderWay(&seconds, &left) || seconds < kLongExposureSeconds) return;
    char exposure[32], remaining[32];
    std::snprintf(exposure, sizeof exposure, "%.1f", seconds);
    std::snprintf(remaining, sizeof remaining, "%.0f", std::ceil(left));
    const std::string text = pfbase::FormatMessageText(SourceText(kExposureUnderWayText, "Exposure %1 s, %2 s left"),
                                                       {std::string(exposure), std::string(remaining)});
    SendMessage(m_hStatusBar, SB_SETTEXT, 1, reinterpret_cast<intptr_t>(text.c_str()));
}

void CSetupDlg3::OnProgressTimer() {
    if (HWND progress = pfui::GetDlgItem(handle(), setupdlg::kProgressBar))
        SendMessage(progress, PBM_SETPOS, m_ProgressTicks, 0);
    ++m_ProgressTicks;
}

void CSetupDlg3::DrawRectIntoDIB(pfbase::BITMAPINFOHEADER* header, const RECT& rect, COLORREF colour) {
    livemarkup::DrawFrame(header, rect, colour, Width(GetDisplayRect()));
}

void CSetupDlg3::DrawCrosshair(pfbase::GlobalHandle dib, COLORREF colour) {
    LockedBlock locked(dib);
    if (locked.header()) CrosshairInto(m_OverlayPalette, locked.header(), colour, GetDisplayRect());
}

void CSetupDlg3::MarkExposureZones(pfbase::GlobalHandle dib) {
    if (!m_pSource) return;
    LockedBlock locked(dib);
    if (!locked.header()) return;
    const double gamma = m_pSource->twain->GetCapValue(ICAP_GAMMA, 1.0, CAPITEM_CURRENT);
    livemarkup::MarkZones(locked.header(), livemarkup::ExposureZoneThresholds(gamma));
}

void CSetupDlg3::DrawFocusIndicator() {
    if (!m_pSource) return;
    if (m_pSource->twain->GetCapValue(CAP_FIND_FOCUS, 0.0, CAPITEM_CURRENT) == 0 &&
        m_pSource->twain->GetCapValue(CAP_USE_ZOOM_FOCUS, 0.0, CAPITEM_CURRENT) == 0)
        return;
    ILiveHardware* hw = m_pSource->liveHardware();
    HWND bar = pfui::GetDlgItem(handle(), setupdlg::kFocusBar);
    if (!hw || !bar) return;
    UpdateWindow(bar);
    RECT r = ChildRect(handle(), bar);
    r = RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    if (IsRectEmpty(r)) return;
    const uint32_t height = uint32_t(Height(r));
    int32_t current = 0;
    int32_t maximum = 0;
    hw->GetFocusIndicator(height, &current, &maximum);
    HDC dc = GetDC(handle());
    if (!dc) return;
    {
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        GdiObject<HPEN> facePen(CreatePen(PS_SOLID, 1, face));
        GdiObject<HBRUSH> faceBrush(CreateSolidBrush(face));
        GdiObject<HPEN> barPen(CreatePen(PS_SOLID, 1, kFocusBarColour));
        GdiObject<HBRUSH> barBrush(CreateSolidBrush(kFocusBarColour));
        GdiObject<HPEN> maxPen(CreatePen(PS_SOLID, 1, kFocusMaxColour));
        {
            SelectGuard<HPEN> pen(dc, facePen.get());
            SelectGuard<HBRUSH> brush(dc, faceBrush.get());
            Rectangle(dc, r.left, r.top, r.right, r.bottom - current);
        }
        {
            SelectGuard<HPEN> pen(dc, barPen.get());
            SelectGuard<HBRUSH> brush(dc, barBrush.get());
            Rectangle(dc, r.left, r.bottom - current, r.right, r.bottom);
        }
        SelectGuard<HPEN> pen(dc, maxPen.get());
        SelectGuard<HBRUSH> brush(dc, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
        Rectangle(dc, r.left, r.bottom - maximum - 2, r.right, r.bottom - maximum + 2);
    }
    ReleaseDC(handle(), dc);
}

void CSetupDlg3::ShowFocusBar(bool show) {
    HWND bar = pfui::GetDlgItem(handle(), setupdlg::kFocusBar);
    HWND area = pfui::GetDlgItem(handle(), setupdlg::kImageArea);
    if (!bar || !area) return;
    ShowWindow(bar, show ? SW_SHOW : SW_HIDE);
    const RECT b = ChildRect(handle(), bar);
    RECT a = ChildRect(handle(), area);
    a.left = show ? b.right + 4 : b.left;
    MoveWindow(area, a.left, a.top, std::max(0, Width(a)), std::max(0, Height(a)), true);
    InvalidateRect(area, nullptr, true);
}

void CSetupDlg3::SampleCheckColor(pfbase::BITMAPINFOHEADER* header) {
    if (!m_pSource || !livemarkup::IsMarkable(header)) return;
    if (m_pSource->twain->GetCapValue(ICAP_CHECK_COLOR, 0.0, CAPITEM_CURRENT) == 0) return;
    ILiveHardware* hw = m_pSource->liveHardware();
    if (!hw) return;
    int32_t frame[4] = {0, 0, 0, 0};
    m_pSource->twain->GetCapFrame(ICAP_COLOR_RECT, frame, CAPITEM_CURRENT);
    const RECT r = hw->TransformRect(RECT{frame[0], frame[1], frame[2], frame[3]}, 3, 1, false, false);
    const int64_t absH = AbsHeight(header);
    // Top-down rows to bitmap rows; the int32 range is kept in 64 bits.
    const auto row = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const RECT rows{r.left, row(absH - r.bottom), r.right, row(absH - r.top)};
    const COLORREF colour = livemarkup::MeanColour(header, rows);
    if (m_pColorWheel) m_pColorWheel->Image().SetMarkerColor(colour);
}

void CSetupDlg3::OnEraseBkgnd() {
    if (m_TooltipShown) {
        m_TooltipShown = false;
        return;
    }
    ILiveHardware* hw = m_pSource ? m_pSource->liveHardware() : nullptr;
    // The image in hand is not painted again over the zoomed display.
    if (m_Zoom == 1.0 && hw) m_LastImageNumber = hw->GetImageNumber();
}
