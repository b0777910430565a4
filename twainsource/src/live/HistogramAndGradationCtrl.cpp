// The histogram and gradation control of the live window.
#include "live/HistogramAndGradationCtrl.h"

#include "live/LiveControls.h"

#include "ui/Gdi.h"
#include "ui/System.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace pfui;

namespace {

// Bars of modes 0..4.
constexpr COLORREF kModeColours[5] = {RGB(0xEF, 0xBD, 0x67), RGB(0xA0, 0xA0, 0xA0), RGB(0xFF, 0xC0, 0xC0),
                                      RGB(0x00, 0xC0, 0x00), RGB(0xC0, 0xC0, 0xFF)};
// With the exposure zones on, a column in a zone is filled with the Space colour and its bar drawn
// over it in the Bar colour. In mode 5 the two Bar colours also draw the blue and red curves.
constexpr COLORREF kUnderBar = RGB(0x80, 0x80, 0xFF);
constexpr COLORREF kUnderSpace = RGB(0xC0, 0xC0, 0xFF);
constexpr COLORREF kOverBar = RGB(0xFF, 0x80, 0x80);
constexpr COLORREF kOverSpace = RGB(0xFF, 0xC0, 0xC0);
constexpr COLORREF kCurve = RGB(0x34, 0x34, 0x34);
constexpr COLORREF kSelectedFill = RGB(0xEF, 0xBD, 0x67);
constexpr int kMarginBottom = 17;   // the bars end this far above the bottom edge
constexpr int kTopLimit = 12;       // no bar top above this (before the margin)

// Each part is capped at 255 before it becomes a byte; uncapped, 240 + 32 = 272 would wrap round
// to 16 and turn a bright face colour dark.
COLORREF Lighter(COLORREF c, int by) {
    return RGB(uint8_t(std::min(255, GetRValue(c) + by)), uint8_t(std::min(255, GetGValue(c) + by)),
               uint8_t(std::min(255, GetBValue(c) + by)));
}

// A one-pixel vertical line from y0 towards y1 (y1 left out).
void VLine(HDC dc, int32_t x, int32_t y0, int32_t y1) {
    MoveToEx(dc, x, y0, nullptr);
    LineTo(dc, x, y1);
}

} // namespace

// ------------------------------------------------------------ positions

int32_t CHistogramAndGradationCtrl::LevelX(int level, int32_t width) { return (level * width) / 255; }

// Logarithmic scale between the two level handles: gamma 0.1 lies on blackX, 1 halfway, 10 on
// whiteX. With blackX 0 and whiteX 200, gamma 1 gives 100. The gamma must be above 0 for the
// logarithm. OnMouseMove holds the inverse, so change both together.
int32_t CHistogramAndGradationCtrl::GammaX(double gamma, int32_t blackX, int32_t whiteX) {
    return int32_t(std::trunc((std::log10(gamma) + 1) * (whiteX - blackX) * 0.5 + blackX));
}

// Scales a pixel column to one of the 256 bars and rounds to the nearest: at width 511, column 100
// gives 50.5, cut to bin 50. The clamp keeps the result a valid index into the stored tops.
int32_t CHistogramAndGradationCtrl::BinOfColumn(int32_t x, int32_t width) {
    const int32_t bin = int32_t(std::trunc(double(x) * 256 / (width + 1) + 0.5));
    return std::max(0, std::min(kBins - 1, bin));
}

// Any negative channel reads the single histogram. The four channels lie one after the other,
// kBins entries each, so channel 2, bin 10 is entry 8202. An index out of range gives 0.
int32_t CHistogramAndGradationCtrl::BarTop(int channel, int bin) const {
    if (bin < 0 || bin >= kBins) return 0;
    if (channel < 0) return m_Tops[size_t(bin)];
    if (channel > 3) return 0;
    return m_FourTops[size_t(channel) * kBins + size_t(bin)];
}

// Returns 0 when the rectangle can't be had; OnMouseMove tests for that before it divides by the
// width.
int32_t CHistogramAndGradationCtrl::ClientWidth() const {
    RECT r{};
    if (!GetClientRect(handle(), &r)) return 0;
    return Width(r);
}

// ------------------------------------------------------------ the host's calls

void CHistogramAndGradationCtrl::ComputeBarTops(const uint32_t* counts, int32_t* tops) {
    // Reads and copies all kBins counts, so the caller's array must be that long. Only the first
    // 256 entries are then replaced by bar tops; the rest stay plain counts.
    for (int i = 0; i < kBins; ++i) tops[i] = int32_t(counts[i]);
    double v[256];
    double largest = 1.0;
    for (int i = 0; i < 256; ++i) {
        // Square roots keep small bins visible beside large ones: counts of 100 and 10000 become
        // 10 and 100, a bar a tenth as high instead of a hundredth. Since largest starts at 1, the
        // division below can't be by zero.
        v[i] = std::sqrt(std::max(double(counts[i]), 0.1));
        largest = std::max(largest, v[i]);
    }
    // m_PlotHeight is the client height noted by the last Paint. At height 117 the plot is 100:
    // the fullest bin gets top 17, and a bin with a quarter of its count has half its root and
    // gets 67. Draw takes kMarginBottom off again, giving 0 and 50 above a base of 100.
    const double plot = m_PlotHeight - kMarginBottom;
    for (int i = 0; i < 256; ++i)
        tops[i] = std::max(kTopLimit, int32_t(std::trunc(m_PlotHeight - v[i] * plot / largest)));
}

void CHistogramAndGradationCtrl::SetHistogram(const uint32_t* counts) {
    if (!counts) return;
    ComputeBarTops(counts, m_Tops.data());
    // Without a window the tops are only stored. With one, UpdateWindow has the control painted
    // before this returns instead of waiting for the queue to run empty.
    if (handle()) {
        InvalidateRect(handle(), nullptr, true);
        UpdateWindow(handle());
    }
}

void CHistogramAndGradationCtrl::SetHistograms(const uint32_t* fourChannels) {
    if (!fourChannels) return;
    // Each channel is scaled to its own largest bin, so heights can't be compared between
    // channels.
    for (size_t c = 0; c < 4; ++c) ComputeBarTops(fourChannels + c * kBins, m_FourTops.data() + c * kBins);
    if (handle()) {
        InvalidateRect(handle(), nullptr, true);
        UpdateWindow(handle());
    }
}

// Black stays at least 1 below white, which GetStretchFactor needs for its division. The limit is
// the white level held now, so order counts when both change: from 0/100 to 150/200, setting black
// first would stop it at 99. Moving up, set white first; moving down, black first.
void CHistogramAndGradationCtrl::SetBlack(int level) {
    m_Black = std::min(std::max(0, std::min(255, level)), m_White - 1);
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

// Mirror of SetBlack: white stays at least 1 above the present black. As black is at most 254, the
// result still fits into 255.
void CHistogramAndGradationCtrl::SetWhite(int level) {
    m_White = std::max(std::max(0, std::min(255, level)), m_Black + 1);
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

// The limits 0.1 and 10 keep the logarithm in GammaX between -1 and 1, and so the gamma handle
// between the other two.
void CHistogramAndGradationCtrl::SetGamma(double gamma) {
    if (!std::isnan(gamma)) m_Gamma = std::max(kGammaMin, std::min(kGammaMax, gamma));
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

double CHistogramAndGradationCtrl::GetGamma() {
    // Written as a negated comparison so that a value that is not a number also ends up at
    // kGammaMin. The corrected value is stored, which is why this getter is not const.
    if (!(m_Gamma >= kGammaMin)) m_Gamma = kGammaMin;
    if (m_Gamma > kGammaMax) m_Gamma = kGammaMax;
    return m_Gamma;
}

// Black 50 and white 200 give 255 / 150 = 1.7. The setters and the mouse both keep white above
// black, so the divisor is at least 1.
double CHistogramAndGradationCtrl::GetStretchFactor() const { return 255.0 / (m_White - m_Black); }

// Enabling a handle also selects it, so after several calls the last one enabled holds the
// selection. Disabling hands the selection on in the order black, gamma, white, black. The last
// choice is not tested, so a disabled handle can be selected; Draw and OnKeyDown therefore ask
// IsEnabled themselves.
void CHistogramAndGradationCtrl::EnableBlackHandle(bool enable) {
    m_BlackEnabled = enable;
    m_Selected = enable ? kBlack : m_GammaEnabled ? kGamma : kWhite;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

void CHistogramAndGradationCtrl::EnableGammaHandle(bool enable) {
    m_GammaEnabled = enable;
    m_Selected = enable ? kGamma : m_WhiteEnabled ? kWhite : kBlack;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

void CHistogramAndGradationCtrl::EnableWhiteHandle(bool enable) {
    m_WhiteEnabled = enable;
    m_Selected = enable ? kWhite : m_BlackEnabled ? kBlack : kGamma;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

void CHistogramAndGradationCtrl::ShowGammaCurve(bool show) {
    m_ShowGammaCurve = show;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

void CHistogramAndGradationCtrl::ShowValues(bool show) {
    m_ShowValues = show;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

void CHistogramAndGradationCtrl::ShowExposureZones(bool show) {
    m_ShowZones = show;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

// Modes 0 to 4 draw the single histogram, each in its own colour; mode 5 draws the four channels
// as curves. With any other value Draw leaves the histogram out and still paints the rest.
void CHistogramAndGradationCtrl::SetMode(int mode) {
    m_Mode = mode;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

bool CHistogramAndGradationCtrl::IsEnabled(int which) const {
    switch (which) {
    case kBlack: return m_BlackEnabled;
    case kGamma: return m_GammaEnabled;
    case kWhite: return m_WhiteEnabled;
    // kNone counts as disabled, so mouse and keyboard code changes no value while nothing is
    // dragged or selected.
    default: return false;
    }
}

// ------------------------------------------------------------ painting

void CHistogramAndGradationCtrl::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle(), &ps);
    if (!dc) return;
    RECT client{};
    GetClientRect(handle(), &client);
    const int32_t w = Width(client), h = Height(client);
    // Kept for ComputeBarTops. Tops already stored are not rescaled here; they follow a new height
    // with the next histogram.
    m_PlotHeight = h;
    if (w > 0 && h > 0) {
        // One off-screen picture per paint, copied in one go.
        HDC mem = CreateCompatibleDC(dc);
        // Made to match the window's DC, not mem: a new memory DC holds a monochrome bitmap, and
        // one made to match it would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
        if (mem && bitmap) {
            HBITMAP old = SelectObject(mem, bitmap);
            Draw(mem, w, h);
            BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
            // The bitmap has to leave the DC before it is deleted.
            SelectObject(mem, old);
        }
        if (bitmap) DeleteObject(bitmap);
        if (mem) DeleteDC(mem);
    }
    EndPaint(handle(), &ps);
}

// Paints from back to front: background and ramp, histogram, gamma curve, values, focus frame,
// handles. Later parts cover earlier ones, so the order is part of the look.
void CHistogramAndGradationCtrl::Draw(HDC dc, int32_t w, int32_t h) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    {
        GdiObject<HBRUSH> light(CreateSolidBrush(Lighter(face, 32)));
        GdiObject<HBRUSH> plain(CreateSolidBrush(face));
        RECT all{0, 0, w, h};
        FillRect(dc, &all, light);
        RECT strip{0, h - 10, w, h};
        FillRect(dc, &strip, plain);
    }
    // The grey ramp: black at the left, white at the right.
    int i = 0;
    // i is carried from column to column and stops at the first level that starts right of column
    // k, so the levels are walked through only once.
    for (int32_t k = 0; k < w; ++k) {
        while (i <= 255 && int32_t(std::trunc(double(i) * (w + 1) / 256 + 0.5)) <= k) ++i;
        // i can end at 256, which as a byte would be 0 and paint the right end black.
        const uint8_t g = uint8_t(i <= 255 ? i : 255);
        GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(g, g, g)));
        SelectGuard<HPEN> sel(dc, pen.get());
        VLine(dc, k, h - 16, h - 8);
    }
    // A disabled control shows just the background and the ramp.
    if (!IsWindowEnabled(handle())) return;

    const int32_t xB = LevelX(m_Black, w), xW = LevelX(m_White, w);
    int32_t zoneB = 0, zoneW = w;
    if (m_ShowZones) {
        // The dark zone reaches to the black handle or 5/256 of the width, whichever is further
        // right; the bright one starts at the white handle or 250/256, whichever is further left.
        // At width 512 with levels 0 and 255 the edges are 10 and 500.
        zoneB = std::max(xB, int32_t(std::trunc(w * 5.0 / 256)));
        zoneW = std::min(xW, int32_t(std::trunc(w * 250.0 / 256)));
    }
    const int32_t base = h - kMarginBottom;
    if (m_Mode >= 0 && m_Mode <= 4) {
        GdiObject<HPEN> modePen(CreatePen(PS_SOLID, 1, kModeColours[m_Mode]));
        GdiObject<HPEN> underBar(CreatePen(PS_SOLID, 1, kUnderBar));
        GdiObject<HPEN> underSpace(CreatePen(PS_SOLID, 1, kUnderSpace));
        GdiObject<HPEN> overBar(CreatePen(PS_SOLID, 1, kOverBar));
        GdiObject<HPEN> overSpace(CreatePen(PS_SOLID, 1, kOverSpace));
        HPEN old = SelectObject(dc, modePen.get());
        for (int32_t x = 0; x < w; ++x) {
            const int32_t top = m_Tops[size_t(BinOfColumn(x, w))] - kMarginBottom;
            HPEN bar = modePen.get();
            if (m_ShowZones && (x < zoneB || x >= zoneW)) {
                const bool under = x < zoneB;
                SelectObject(dc, under ? underSpace.get() : overSpace.get());
                VLine(dc, x, 0, base);
                bar = under ? underBar.get() : overBar.get();
            }
            SelectObject(dc, bar);
            VLine(dc, x, base, top);
        }
        // The pens are deleted at the end of this block, so the old one must be back in the DC
        // first.
        SelectObject(dc, old);
    } else if (m_Mode == 5) {
        if (m_ShowZones) {
            GdiObject<HBRUSH> under(CreateSolidBrush(kUnderSpace));
            GdiObject<HBRUSH> over(CreateSolidBrush(kOverSpace));
            // FillRect leaves out the bottom row, hence base + 1 to cover the base row too.
            RECT left{0, 0, zoneB, base + 1};
            RECT right{zoneW, 0, w, base + 1};
            if (!IsRectEmpty(left)) FillRect(dc, &left, under);
            if (!IsRectEmpty(right)) FillRect(dc, &right, over);
        }
        // Red, green, blue, then luminance on top.
        const int channels[4] = {1, 2, 3, 0};
        const COLORREF colours[4] = {kOverBar, RGB(0x00, 0xC0, 0x00), kUnderBar, RGB(0xA0, 0xA0, 0xA0)};
        // One point per column, plus a first one that starts the curve at the bottom left.
        std::vector<POINT> points(size_t(w) + 1);
        for (int c = 0; c < 4; ++c) {
            points[0] = POINT{0, h - 16};
            for (int32_t x = 0; x < w; ++x)
                points[size_t(x) + 1] =
                    POINT{x, m_FourTops[size_t(channels[c]) * kBins + size_t(BinOfColumn(x, w))] - 16};
            GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, colours[c]));
            SelectGuard<HPEN> sel(dc, pen.get());
            Polyline(dc, points.data(), int(points.size()));
        }
    }

    if (m_ShowGammaCurve) {
        const double plot = base;
        const int32_t d = xW - xB;
        std::vector<POINT> points(size_t(w) + 1);
        points[0] = POINT{0, base};
        for (int32_t x = 0; x < w; ++x) {
            int32_t y;
            // In a narrow window two different levels can share a column: at width 100, levels 100
            // and 101 both give 39. The curve is then a plain step, and the division by d is
            // avoided.
            if (d == 0) {
                y = x <= xB ? base : 0;
            } else {
                // Left of black the ratio is held at 0; right of white it passes 1 and the min
                // keeps the curve at the top. With plot 100, gamma 2 and a column halfway between
                // the handles, 0.5 squared is 0.25 and y is 75.
                const double ratio = double(std::max(0, x - xB)) / d;
                y = int32_t(std::trunc(plot - std::min(plot, plot * std::pow(ratio, m_Gamma))));
            }
            points[size_t(x) + 1] = POINT{x, y};
        }
        GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, kCurve));
        SelectGuard<HPEN> sel(dc, pen.get());
        Polyline(dc, points.data(), int(points.size()));
    }

    if (m_ShowValues) {
        HFONT font = reinterpret_cast<HFONT>(SendMessage(GetParent(handle()), WM_GETFONT));
        if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        SelectGuard<HFONT> sel(dc, font);
        SetBkMode(dc, TRANSPARENT);
        char gamma[32];
        std::snprintf(gamma, sizeof gamma, "%.2f", m_Gamma);
        const std::string texts[3] = {std::to_string(m_White), gamma, std::to_string(m_Black)};
        SIZE sizes[3]{};
        int32_t widest = 0;
        for (int t = 0; t < 3; ++t) {
            GetTextExtentPoint32(dc, texts[t], &sizes[t]);
            widest = std::max(widest, sizes[t].cx);
        }
        const int32_t right = std::max(24, widest);
        // The 17 matches kMarginBottom, so the black value stands on the base of the bars: text 16
        // high gives 33, and at height 117 it runs from 84 to 100.
        const int32_t tall = std::max(30, sizes[0].cy + 17);
        const uint32_t align = SetTextAlign(dc, TA_RIGHT | TA_TOP);
        TextOut(dc, right, 0, texts[0]);
        TextOut(dc, right, (h - tall) / 2, texts[1]);
        TextOut(dc, right, h - tall, texts[2]);
        SetTextAlign(dc, align);
    }

    // With the keyboard the control is framed: the selected handle's colour
    // alone is easily missed, and shows nothing while its handle is disabled.
    if (GetFocus() == handle()) {
        RECT mark{0, 0, w, h};
        DrawFocusRect(dc, &mark);
    }

    // The handles: black, white, then gamma on top.
    const int32_t xG = GammaX(m_Gamma, xB, xW);
    const struct {
        int which;
        int32_t x;
        COLORREF fill;
    } handles[3] = {{kBlack, xB, RGB(0, 0, 0)}, {kWhite, xW, RGB(255, 255, 255)}, {kGamma, xG, RGB(0x80, 0x80, 0x80)}};
    for (const auto& hd : handles) {
        const bool enabled = IsEnabled(hd.which);
        GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, enabled ? RGB(0xFF, 0, 0) : RGB(0x40, 0, 0)));
        // A disabled handle keeps its own fill even when it is the selected one.
        GdiObject<HBRUSH> brush(CreateSolidBrush(enabled && m_Selected == hd.which ? kSelectedFill : hd.fill));
        SelectGuard<HPEN> sp(dc, pen.get());
        SelectGuard<HBRUSH> sb(dc, brush.get());
        const POINT corners[3] = {{hd.x - 6, h - 1}, {hd.x, h - 7}, {hd.x + 6, h - 1}};
        Polygon(dc, corners, 3);
    }
}

// ------------------------------------------------------------ input

void CHistogramAndGradationCtrl::Notify() {
    const HWND parent = GetParent(handle());
    if (!parent) return;
    // The record lives on the stack: SendMessage returns only when the host has handled it, so the
    // host must copy what it wants to keep. Gamma is not in the record; the host gets it with
    // GetGamma.
    GradationChange change{};
    change.hdr.hwndFrom = handle();
    change.hdr.idFrom = uintptr_t(GetDlgCtrlID(handle()));
    change.hdr.code = live::kGradationChangeCode;
    change.black = m_Black;
    change.white = m_White;
    change.stretch = GetStretchFactor();
    SendMessage(parent, WM_NOTIFY, change.hdr.idFrom, reinterpret_cast<intptr_t>(&change));
}

void CHistogramAndGradationCtrl::OnLButtonDown(int32_t x, int32_t y) {
    RECT client{};
    GetClientRect(handle(), &client);
    const int32_t w = Width(client), h = Height(client);
    const int32_t xB = LevelX(m_Black, w), xW = LevelX(m_White, w);
    // The first match wins, so where handles overlap black goes before white and white before
    // gamma. Gamma's wider reach leaves it a strip to be caught by: at gamma 10 it sits on the
    // white handle but can still be taken 6 or 7 pixels to the side.
    const struct {
        int which;
        int32_t x;
        int reach;
    } order[3] = {{kBlack, xB, 6}, {kWhite, xW, 6}, {kGamma, GammaX(m_Gamma, xB, xW), 8}};
    m_Dragging = false;
    for (const auto& o : order) {
        if (IsEnabled(o.which) && std::abs(x - o.x) < o.reach && std::abs(y - h) < 6) {
            m_Dragging = true;
            m_Dragged = o.which;
            m_Selected = o.which;
            // With the capture, moves and the release of the button arrive even when the pointer
            // has left the control.
            SetCapture(handle());
            return;
        }
    }
}

void CHistogramAndGradationCtrl::OnMouseMove(int32_t x) {
    const int32_t w = ClientWidth();
    if (w <= 0) return;
    // Control turns a running drag into a gamma drag, which lasts until the button is released,
    // even if the key is let go earlier.
    if (GetAsyncKeyState(VK_CONTROL) < 0) m_Dragged = kGamma;
    if (!IsEnabled(m_Dragged)) return;
    const int32_t xB = LevelX(m_Black, w), xW = LevelX(m_White, w);
    switch (m_Dragged) {
    case kGamma: {
        // Both levels on one column leave no room to place a gamma in.
        const int32_t d = xW - xB;
        if (d > 0) {
            const int32_t u = std::max(0, std::min(x - xB, d));
            // Inverse of GammaX: with d = 200, u = 0 gives 0.1, 100 gives 1 and 200 gives 10.
            m_Gamma = std::pow(10.0, 2.0 * u / d - 1);
        }
        break;
    }
    // The levels are set here without SetBlack and SetWhite, so these limits must keep black below
    // white themselves. The outer limit is applied last: with white at 1, white - 2 is -1 and
    // black becomes 0, still below white. At width 510, column 100 gives level 50.
    case kBlack: m_Black = std::max(0, std::min((x * 255) / w, m_White - 2)); break;
    case kWhite: m_White = std::min(255, std::max((x * 255) / w, m_Black + 2)); break;
    default: return;
    }
    InvalidateRect(handle(), nullptr, false);
    Notify();
}

void CHistogramAndGradationCtrl::OnKeyDown(uint32_t key, uint32_t repeat) {
    if (key == VK_SPACE) {
        if (m_Selected != kNone) {
            int next = m_Selected;
            // Tries the two other handles in the order black, gamma, white and takes the first
            // enabled one; if neither is, the selection stays. No value changes, so the host is
            // not told.
            for (int step = 0; step < 2; ++step) {
                next = next == kBlack ? kGamma : next == kGamma ? kWhite : kBlack;
                if (IsEnabled(next)) {
                    m_Selected = next;
                    break;
                }
            }
        }
        InvalidateRect(handle(), nullptr, true);
        return;
    }
    int value = 0;
    switch (m_Selected) {
    case kBlack: value = m_Black; break;
    case kWhite: value = m_White; break;
    // Gamma is stepped in hundredths, so one arrow press moves 1.00 to 1.01.
    case kGamma: value = int(std::lround(m_Gamma * 100)); break;
    default: break;
    }
    const int n = int(repeat);
    switch (key) {
    case VK_HOME: value = 0; break;
    // Beyond every range on purpose, so the limits below decide: black stops just under white,
    // white at 255, and gamma at 1000 / 100 = 10. Home works alike at the low end, where gamma
    // ends at 0.1.
    case VK_END: value = 1000; break;
    case VK_LEFT: value -= n; break;
    case VK_RIGHT: value += n; break;
    default: break;
    }
    if (IsEnabled(m_Selected)) {
        if (m_Selected == kBlack) SetBlack(std::max(0, std::min(255, value)));
        else if (m_Selected == kWhite) SetWhite(std::max(0, std::min(255, value)));
        else SetGamma(std::max(0.01, value / 100.0));
    }
    // The setters send nothing themselves, so values the host pushes in don't come back to it as
    // user changes.
    Notify();
}

intptr_t CHistogramAndGradationCtrl::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    // Without this a dialog would use the arrow keys to move between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        // Must come before the hit test: gaining the focus runs WM_SETFOCUS at once, which
        // restores the saved selection and would otherwise overwrite the handle just clicked.
        SetFocus(handle());
        OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        break;
    case WM_MOUSEMOVE:
        if (m_Dragging) OnMouseMove(GET_X_LPARAM(lParam));
        break;
    case WM_LBUTTONUP:
        m_Dragging = false;
        m_Dragged = kNone;
        // Released only if this control holds it, so another window's capture is left alone.
        if (GetCapture() == handle()) ReleaseCapture();
        InvalidateRect(handle(), nullptr, false);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: live::ForwardToParent(handle(), message, wParam, lParam); break;
    case WM_KEYDOWN: OnKeyDown(uint32_t(wParam), LOWORD(uintptr_t(lParam))); break;
    case WM_KILLFOCUS:
        // Without the focus no handle is shown as selected; the choice is kept here and put back
        // by WM_SETFOCUS.
        m_SavedSelection = m_Selected;
        m_Selected = kNone;
        InvalidateRect(handle(), nullptr, true);
        break;
    case WM_SETFOCUS:
        m_Selected = m_SavedSelection;
        InvalidateRect(handle(), nullptr, true);
        break;
    default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}
