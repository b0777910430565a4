// The live image under the mouse: grabbing a shown rectangle near its edge
// to move or resize it, drawing a new one with a rubber band and choosing
// its use from the live menu, ending the zoom with a click into the zoomed
// image, the image coordinates in the status bar, and the right-click areas
// over the sliders and the histogram.
#include "live/SetupDlg3.h"

#include "live/EditValuesDlg.h"
#include "live/LiveControls.h"
#include "live/MouseResources.h"
#include "live/RectTracker2.h"
#include "live/SidePanelResources.h"
#include "model/LiveWindowHost.h"

#include "base/Text.h"
#include "common/TWAINCap.h"
#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Gdi.h"
#include "ui/Menu.h"
#include "ui/System.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace pfui;

namespace {

// A point closer than this to an edge of a shown rectangle grabs it; deeper
// inside it starts a new rectangle.
constexpr int32_t kGrabDistance = 20;
// A click leaves a rectangle of at least this side.
constexpr int32_t kSmallestSide = 4;
// The tracker may span the whole display.
constexpr int32_t kLargestTrack = 20000;
constexpr int32_t kNormalised = 10000;
constexpr uint32_t kBeepExclamation = 0x30;
// Parts of the status bar this handling writes.
constexpr uintptr_t kPartPosition = 3;
constexpr uintptr_t kPartSize = 4;

// Normalised 0..10000 to live-format pixels, truncating.
RECT NormalisedToLive(const int32_t frame[4], int32_t liveWidth, int32_t liveHeight) {
    auto scale = [](int32_t v, int32_t size) { return int32_t(int64_t(v) * size / kNormalised); };
    return RECT{scale(frame[0], liveWidth), scale(frame[1], liveHeight), scale(frame[2], liveWidth),
                scale(frame[3], liveHeight)};
}

// Live-format pixels to normalised 0..10000, truncating; false without a
// live format to relate them to.
bool LiveToNormalised(const RECT& r, int32_t liveWidth, int32_t liveHeight, int32_t frame[4]) {
    if (liveWidth <= 0 || liveHeight <= 0) return false;
    auto scale = [](int32_t v, int32_t size) { return int32_t(int64_t(v) * kNormalised / size); };
    frame[0] = scale(r.left, liveWidth);
    frame[1] = scale(r.top, liveHeight);
    frame[2] = scale(r.right, liveWidth);
    frame[3] = scale(r.bottom, liveHeight);
    return true;
}

std::string Formatted(uint32_t id, int32_t a, int32_t b) {
    return pfbase::FormatMessageText(live::LiveText(id), {pfbase::FormatArg(a), pfbase::FormatArg(b)});
}

// A child's window rectangle in its parent's client coordinates; empty
// when there is no such child.
RECT ChildRect(HWND parent, int id) {
    RECT r{};
    HWND child = pfui::GetDlgItem(parent, id);
    if (!child || !GetWindowRect(child, &r)) return RECT{};
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, parent, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

} // namespace

int CSetupDlg3::HitTestOverlay(int32_t x, int32_t y) {
    if (!m_pSource) return -1;
    const POINT point{x, y};
    int32_t bestDistance = 50000;
    int best = -1;
    for (int row = 0; row < int(std::size(OverlayRectTable)); ++row) {
        if (int64_t(m_pSource->twain->GetCapValue(OverlayRectTable[row].enableCap, 0, CAPITEM_CURRENT)) == 0) continue;
        int32_t frame[4] = {0, 0, 0, 0};
        m_pSource->twain->GetCapFrame(OverlayRectTable[row].rectCap, frame, CAPITEM_CURRENT);
        const RECT r = MapDisplayRect(NormalisedToLive(frame, m_LiveWidth, m_LiveHeight), false);
        bool touches = PtInRect(r, point);
        if (!touches && !IsRectEmpty(r)) {
            // The resize handles stick out of the rectangle.
            CRectTracker2 tracker(nullptr);
            tracker.m_rect = r;
            touches = tracker.HitTest(point) != RectTracker::hitNothing;
        }
        if (!touches) continue;
        const int32_t d = std::min({std::abs(x - r.left), std::abs(r.right - x), std::abs(y - r.top),
                                    std::abs(r.bottom - y)});
        // Strictly nearer: of two at the same distance the earlier row stays.
        if (d < bestDistance && d < kGrabDistance) {
            bestDistance = d;
            best = row;
        }
    }
    if (best < 0) return -1;
    CTWAINCap* cap = m_pSource->twain->GetCap(OverlayRectTable[best].rectCap);
    if (cap && cap->IsChangeable()) return best;
    MessageBeep(kBeepExclamation);
    return -1;
}

void CSetupDlg3::OnLButtonDown(uint32_t flags, POINT point) {
    const RECT display = GetDisplayRect();
    if (!m_pSource || !PtInRect(display, point)) {
        Dialog::WindowProc(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
        return;
    }
    ILiveHardware* hardware = m_pSource->liveHardware();
    // The zoomed image: the focus rectangle shown one camera pixel per
    // display pixel from the display's corner.
    double zoom = m_pSource->twain->GetCapValue(CAP_ZOOM_FOCUS, 0, CAPITEM_CURRENT);
    int32_t focus[4] = {0, 0, 0, 0};
    m_pSource->twain->GetCapFrame(ICAP_FOCUS_RECT, focus, CAPITEM_CURRENT);
    RECT zoomed{};
    if (hardware && zoom != 0) {
        zoomed = hardware->TransformRect(RECT{focus[0], focus[1], focus[2], focus[3]}, 3, 0, false, false);
        OffsetRect(&zoomed, display.left, display.top);
        if (m_ZoomRatio >= 1.1) {
            zoomed.right = zoomed.left + int32_t(std::trunc(Width(zoomed) / m_ZoomRatio));
            zoomed.bottom = zoomed.top + int32_t(std::trunc(Height(zoomed) / m_ZoomRatio));
        }
    }

    SetLiveDisplay(1, false);
    const int hit = HitTestOverlay(point.x, point.y);
    m_OverlayHit = hit;

    HWND dialog = handle();
    HDC dc = GetDC(dialog);
    CRectTracker2 tracker(dialog);
    if (m_PanelId == int(live::kPanelColorCalibration)) tracker.SetShowPatches(true);
    tracker.SetBounds(display.left + 1, display.top + 1, display.right - 1, display.bottom - 1);
    tracker.SetMaxSize(kLargestTrack, kLargestTrack);

    bool tracked = false;
    if (hit >= 0) {
        int32_t frame[4] = {0, 0, 0, 0};
        m_pSource->twain->GetCapFrame(OverlayRectTable[hit].rectCap, frame, CAPITEM_CURRENT);
        tracker.m_rect = MapDisplayRect(NormalisedToLive(frame, m_LiveWidth, m_LiveHeight), false);
        tracker.Draw(dc);
        tracked = tracker.Track(dialog, point, false);
    } else {
        tracked = tracker.TrackRubberBand(dialog, point, true);
        // A click into the zoomed image ends the zoom, dragged or not.
        if (zoom != 0 && PtInRect(zoomed, point)) {
            m_pSource->twain->SetCapValue(CAP_USE_ZOOM_FOCUS, 0, CAPITEM_CURRENT, false);
            zoom = 0;
            SetLiveDisplay(1, true);
        }
    }
    tracker.Draw(dc);

    // Whatever the mouse did, the drawn rectangle is its rectangle, at least
    // a few pixels wide and high.
    RECT drawn = tracker.m_rect;
    NormalizeRect(&drawn);
    if (Width(drawn) < kSmallestSide) drawn.right = drawn.left + kSmallestSide;
    if (Height(drawn) < kSmallestSide) drawn.bottom = drawn.top + kSmallestSide;
    LiveToNormalised(MapDisplayRect(drawn, true), m_LiveWidth, m_LiveHeight, m_DrawnRect);
    m_OverlayHit = -1;

    if (tracked && hit < 0) {
        POINT cursor{};
        GetCursorPos(&cursor);
        ShowLiveMenu(cursor);
    } else if (tracked) {
        m_pSource->twain->SetCapFrame(OverlayRectTable[hit].rectCap, m_DrawnRect[0], m_DrawnRect[1], m_DrawnRect[2],
                               m_DrawnRect[3], CAPITEM_CURRENT);
        SetLiveDisplay(8, false);
    } else if (hit < 0) {
        SetLiveDisplay(8, false);
    }

    if (zoom != 0) RestartZoomFocus();
    SetLiveDisplay(1, true);
    ReleaseDC(dialog, dc);
}

void CSetupDlg3::OnMouseMove(uint32_t flags, POINT point) {
    if (m_hStatusBar) {
        const RECT display = GetDisplayRect();
        if (PtInRect(display, point)) {
            POINT shown = point;
            // While a camera is being reconnected there is no image to map to.
            if (!m_pSource->cameraArrivalPending()) {
                const RECT image = MapDisplayRect(RECT{point.x, point.y, point.x, point.y}, true);
                shown = POINT{image.left, image.top};
            }
            const std::string text = Formatted(live::kStringPosition, shown.x, shown.y);
            SendMessage(m_hStatusBar, SB_SETTEXT, kPartPosition, reinterpret_cast<intptr_t>(text.c_str()));
        } else {
            SendMessage(m_hStatusBar, SB_SETTEXT, kPartPosition, reinterpret_cast<intptr_t>(" "));
            SendMessage(m_hStatusBar, SB_SETTEXT, kPartSize, reinterpret_cast<intptr_t>(" "));
        }
        InvalidateRect(m_hStatusBar, nullptr, true);
        UpdateWindow(m_hStatusBar);
    }
    Dialog::WindowProc(WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
}

intptr_t CSetupDlg3::OnTrackerRect(uintptr_t, RECT* rect) {
    if (!rect || !m_hStatusBar) return 0;
    RECT r = *rect;
    if (!m_pSource->cameraArrivalPending()) {
        r = MapDisplayRect(r, true);
        NormalizeRect(&r);
    }
    const std::string corner = Formatted(live::kStringPosition, r.left, r.top);
    const std::string size = Formatted(live::kStringSize, r.right - r.left, r.bottom - r.top);
    SendMessage(m_hStatusBar, SB_SETTEXT, kPartPosition, reinterpret_cast<intptr_t>(corner.c_str()));
    SendMessage(m_hStatusBar, SB_SETTEXT, kPartSize, reinterpret_cast<intptr_t>(size.c_str()));
    return 0;
}

void CSetupDlg3::OnRButtonDown(uint32_t flags, POINT point) {
    HWND dialog = handle();
    // The group box is hidden but keeps its place around the sliders.
    const bool calibrating = m_PanelId == int(live::kPanelColorCalibration);
    if (PtInRect(ChildRect(dialog, setupdlg::kSliderGroup), point) && m_PanelId != int(live::kPanelEditValues) &&
        !calibrating && m_pSource && m_pSource->liveHardware()) {
        // As every opener: a message's follow-up comes up and gives way too.
        ClosePanelForOpener();
        ShowEditValuesPanel();
    }
    if (PtInRect(ChildRect(dialog, setupdlg::kHistogram), point) && !calibrating) {
        POINT screen = point;
        ClientToScreen(dialog, &screen);
        ShowGradationMenu(screen);
    }
    Dialog::WindowProc(WM_RBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}
