// The colour wheel tool window and its picture control.
#include "live/ColorWheelDlg.h"

#include "live/LiveControls.h"

#include "common/Dib.h"
#include "common/Registry.h"
#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"
#include "twain/Constants.h"

#include "ui/Gdi.h"
#include "ui/System.h"

#include <algorithm>
#include <cmath>

using namespace pfui;

namespace {

constexpr uint32_t kExclamation = 0x30;
// The same section and the names "Left" and "Top" serve OnInitDialog, which reads the position,
// and WM_DESTROY, which writes it, so a change of either side must be made in both.
constexpr const char* kPositionSection = "ColorWheelPos";
constexpr int kHandleReach = 3;   // the handle square runs from -3 to +4 around its point

// The dark blue part of the wheel, where white marks show and black ones
// do not.
bool NeedsWhiteMark(int hue, int saturation) { return hue >= 201 && hue <= 319 && saturation >= 31; }

} // namespace

// ------------------------------------------------------------ picture control

CColorWheelImage::CColorWheelImage(pfbase::ModuleHandle module) : m_Module(module) {
    // The bitmap is loaded here just to be measured and is deleted again; Paint loads its own. If
    // loading fails the size stays 0 x 0, and HueSatAt then answers hue 0, saturation 0.
    HBITMAP wheel = LoadBitmap(module, pfres::ResourceName(live::kColorWheelBitmap));
    BITMAP bm{};
    if (wheel && GetObject(wheel, sizeof bm, &bm)) {
        m_Width = bm.bmWidth;
        m_Height = bm.bmHeight;
    }
    if (wheel) DeleteObject(wheel);
}

// The angle runs counterclockwise from the right, and the sine is subtracted because y grows
// downwards on the screen. The radius comes from the width alone; the height just places the
// centre. On a 200 x 200 picture, hue 90 and saturation 50 give r = 50 and the point (100, 50).
POINT CColorWheelImage::PolarPoint(int hue, int saturation, int32_t width, int32_t height) {
    const double a = (hue / 360.0) * 2 * 3.1415926535;
    const double r = std::fabs(width * 0.5) / 100 * saturation;
    return POINT{int32_t(std::trunc(std::cos(a) * r)) + width / 2, height / 2 - int32_t(std::trunc(std::sin(a) * r))};
}

// Moves the handle without telling the parent, which is the part of Change. The handle square is
// computed even when the values are unchanged, as it starts out empty and depends on the picture
// size too.
void CColorWheelImage::SetHueSat(int hue, int saturation) {
    if (hue != m_Hue || saturation != m_Saturation) {
        m_Hue = hue % 360;
        m_Saturation = std::max(0, std::min(100, saturation));
        if (handle()) InvalidateRect(handle(), nullptr, true);
    }
    const POINT p = PolarPoint(m_Hue, m_Saturation, m_Width, m_Height);
    m_HandleRect = RECT{p.x - kHandleReach, p.y - kHandleReach, p.x + kHandleReach + 1, p.y + kHandleReach + 1};
}

// The colour is kept as it comes; Paint turns it into hue and saturation. An unchanged colour
// causes no repaint.
void CColorWheelImage::SetMarkerColor(COLORREF colour) {
    if (colour == m_Marker) return;
    m_Marker = colour;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

void CColorWheelImage::ShowMarker(bool show) {
    m_ShowMarker = show;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

void CColorWheelImage::EnableEditing(bool editable) {
    m_Editable = editable;
    if (handle()) InvalidateRect(handle(), nullptr, false);
}

// The inverse of PolarPoint: the arc cosine of dx over the distance gives the angle, the distance
// over half the width the saturation. On a 200 x 200 picture the point (100, 50) has dx 0, dy 50
// and d 50, hence hue 90 and saturation 50.
void CColorWheelImage::HueSatAt(int32_t x, int32_t y, bool dragging, int* hue, int* saturation) const {
    *hue = 0;
    *saturation = 0;
    const int32_t half = m_Width / 2;
    if (half <= 0) return;
    const double dx = x - half;
    const double dy = m_Height / 2 - y;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double rim = m_Width * 0.5;
    double angleRadius, radius;
    if (dragging) {
        // The small addition keeps the divisor above zero at the centre. During a drag the angle
        // uses the full distance while the radius stops at the rim: with a width of 200, a drag to
        // 200 right of the centre gives hue 0 and saturation 100, not 200.
        angleRadius = d + 1e-5;
        radius = std::min(angleRadius, rim);
    } else {
        angleRadius = radius = std::max(1e-5, std::min(d, rim));
    }
    // Beyond the rim of an even-width picture the distance along x can
    // exceed the rim radius; the arc cosine then stops at 0 or 180 degrees.
    const double cosine = std::max(-1.0, std::min(1.0, dx / angleRadius));
    int h = int(std::trunc(std::acos(cosine) * 57.29577951471995));
    // The centre has no direction: no correction, hue 0 (the arc cosine of
    // 0 / 0.00001 would make it 90).
    if (dx == 0 && dy == 0) h = 0;
    // The arc cosine covers only 0 to 180 degrees, so points below the centre are mirrored:
    // straight down gives 90, which becomes 270. A result of 360 is wrapped to 0 by the remainder
    // below.
    if (dy < 0) h = 360 - h;
    *hue = h % 360;
    *saturation = int(std::trunc(radius / half * 100));
}

void CColorWheelImage::Change(int hue, int saturation) {
    // Hue travels in wParam and saturation in lParam, as the dialog's WindowProc unpacks them.
    // SendMessage returns after the parent has handled the change, so during that call GetHue and
    // GetSaturation still give the old values.
    if (HWND parent = GetParent(handle()))
        SendMessage(parent, live::kMsgColorWheelChange, uintptr_t(uint32_t(hue)), intptr_t(saturation));
    SetHueSat(hue, saturation);
}

// Left and right change the saturation, which stops at 0 and 100; up and down turn the hue, which
// wraps. The step is the message's repeat count, so a held key whose messages were merged loses no
// steps.
void CColorWheelImage::OnKeyDown(uint32_t key, uint32_t repeat) {
    if (!m_Editable) {
        MessageBeep(kExclamation);
        return;
    }
    const int n = int(repeat);
    int hue = m_Hue, saturation = m_Saturation;
    switch (key) {
    case VK_LEFT: saturation = std::max(0, saturation - n); break;
    case VK_RIGHT: saturation = std::min(100, saturation + n); break;
    case VK_UP: hue += n; break;
    case VK_DOWN: hue -= n; break;
    default: break;
    }
    // The remainder of a negative number is negative in C++, hence the added 360: hue 5 less 10 is
    // -5 and becomes 355.
    hue = ((hue % 360) + 360) % 360;
    Change(hue, saturation);
}

// Composes wheel, marker and handle in a memory bitmap and copies it to the window in one step, so
// the intermediate stages never flicker on the screen.
void CColorWheelImage::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle(), &ps);
    if (!dc) return;
    HBITMAP wheel = LoadBitmap(m_Module, pfres::ResourceName(live::kColorWheelBitmap));
    BITMAP bm{};
    if (wheel && GetObject(wheel, sizeof bm, &bm)) {
        m_Width = bm.bmWidth;
        m_Height = bm.bmHeight;
    }
    if (wheel && m_Width > 0 && m_Height > 0) {
        HDC mem = CreateCompatibleDC(dc);
        HDC picture = CreateCompatibleDC(dc);
        HBITMAP canvas = CreateCompatibleBitmap(dc, m_Width, m_Height);
        if (mem && picture && canvas) {
            HBITMAP oldCanvas = SelectObject(mem, canvas);
            HBITMAP oldPicture = SelectObject(picture, wheel);
            BitBlt(mem, 0, 0, m_Width, m_Height, picture, 0, 0, SRCCOPY);
            // A bitmap cannot be deleted while it is selected into a device context, so the wheel
            // is taken out here and the canvas further down, before their DeleteObject calls.
            SelectObject(picture, oldPicture);
            GdiObject<HBRUSH> white(CreateSolidBrush(RGB(255, 255, 255)));
            GdiObject<HBRUSH> black(CreateSolidBrush(RGB(0, 0, 0)));
            if (m_ShowMarker) {
                uint32_t hue = 0, saturation = 0, intensity = 0;
                RGBtoHSI(m_Marker, &hue, &saturation, &intensity);
                const POINT p = PolarPoint(int(hue), int(saturation), m_Width, m_Height);
                // FillRect leaves out the right and bottom edges, so this marks 2 x 2 pixels.
                const RECT mark{p.x - 1, p.y - 1, p.x + 1, p.y + 1};
                FillRect(mem, &mark, NeedsWhiteMark(int(hue), int(saturation)) ? white : black);
            }
            if (!IsWindowEnabled(handle())) {
                const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
                // The disabled look: the first column alternates between 0 and 1 from row to row,
                // which greys every second pixel in a chequered pattern. The handle is not drawn
                // in this state.
                for (int32_t y = 0; y < m_Height; ++y)
                    for (int32_t x = y % 2; x < m_Width; x += 2) SetPixel(mem, x, y, grey);
            } else if (m_Editable) {
                FrameRect(mem, &m_HandleRect, NeedsWhiteMark(m_Hue, m_Saturation) ? white : black);
            }
            BitBlt(dc, 0, 0, m_Width, m_Height, mem, 0, 0, SRCCOPY);
            SelectObject(mem, oldCanvas);
        }
        if (canvas) DeleteObject(canvas);
        if (picture) DeleteDC(picture);
        if (mem) DeleteDC(mem);
    }
    if (wheel) DeleteObject(wheel);
    EndPaint(handle(), &ps);
}

intptr_t CColorWheelImage::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_PAINT: Paint(); return 0;
    // Without this answer the dialog manager would use the arrow keys to move between controls,
    // and OnKeyDown would not get them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        if (m_Editable) {
            m_Dragging = true;
            // With the capture, moves and the button's release arrive even outside the control.
            // Coordinates may then be negative, which is why they are read with the signed
            // GET_X_LPARAM and GET_Y_LPARAM.
            SetCapture(handle());
            int hue, saturation;
            HueSatAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false, &hue, &saturation);
            Change(hue, saturation);
        }
        break;
    case WM_MOUSEMOVE:
        if (m_Dragging) {
            int hue, saturation;
            HueSatAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), true, &hue, &saturation);
            Change(hue, saturation);
        }
        break;
    case WM_LBUTTONUP:
        m_Dragging = false;
        if (GetCapture() == handle()) ReleaseCapture();
        break;
    case WM_LBUTTONDBLCLK:
        // A double click puts the correction back to the centre; its first click has already set
        // the point under the mouse.
        if (m_Editable) Change(0, 0);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: live::ForwardToParent(handle(), message, wParam, lParam); break;
    case WM_KEYDOWN: OnKeyDown(uint32_t(wParam), LOWORD(uintptr_t(lParam))); return 0;
    default: break;
    }
    return DefWindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------ the dialog

CColorWheelDlg::CColorWheelDlg(CTWAINSource* source, HWND parent)
    : Dialog(live::LiveModule(), pfres::ResourceName(live::kColorWheelTemplate), parent),
      m_Source(source),
      m_Image(live::LiveModule()) {}

bool CColorWheelDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // The image needs its window before it can repaint itself or find its parent for Change, so it
    // is attached first, once the base class has set up the dialog.
    m_Image.SubclassDlgItem(int(live::kColorWheelImageId), handle());
    CRegistry registry;
    registry.SetKeyName(kTwainSourceSettingsKey);
    const int32_t left = registry.GetInt(kPositionSection, "Left", 100);
    const int32_t top = registry.GetInt(kPositionSection, "Top", 100);
    RECT r{};
    GetWindowRect(handle(), &r);
    // Kept as stored, also off the screen of today.
    MoveWindow(handle(), left, top, Width(r), Height(r), true);
    return true;
}

void CColorWheelDlg::OnCancel() { Close(); }

// Does not destroy the window but switches the two capabilities off. If CAP_USER_CHANGEABLE_CAPS
// exists, it must list at least one of them, else the user gets a beep and the window stays;
// without that capability closing is not restricted.
void CColorWheelDlg::Close() {
    if (!m_Source) return;
    if (CTWAINCap* changeable = m_Source->GetCap(CAP_USER_CHANGEABLE_CAPS)) {
        bool mayChange = false;
        double id = 0;
        int position = -1;
        while (changeable->GetValue(&id, CAPITEM_CURRENT, &position))
            if (id == ICAP_CHECK_COLOR || id == CAP_SHOW_COLOR_WHEEL) mayChange = true;
        if (!mayChange) {
            MessageBeep(kExclamation);
            return;
        }
    }
    m_Source->SetCapValue(ICAP_CHECK_COLOR, 0, CAPITEM_CURRENT, false);
    m_Source->SetCapValue(CAP_SHOW_COLOR_WHEEL, 0, CAPITEM_CURRENT, false);
}

intptr_t CColorWheelDlg::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case live::kMsgColorWheelChange:
        if (m_Source) {
            m_Source->SetCapValue(ICAP_COLOR_CORR_HUE, double(uint32_t(wParam)), CAPITEM_CURRENT, false);
            m_Source->SetCapValue(ICAP_COLOR_CORR_SAT, double(int32_t(lParam)), CAPITEM_CURRENT, false);
        }
        return 0;
    // The window still exists during WM_DESTROY, so its rectangle can be read here for the last
    // time.
    case WM_DESTROY: {
        RECT r{};
        if (GetWindowRect(handle(), &r)) {
            CRegistry registry;
            registry.SetKeyName(kTwainSourceSettingsKey);
            registry.WriteInt(kPositionSection, "Left", r.left, nullptr, pfreg::Root::CurrentUser);
            registry.WriteInt(kPositionSection, "Top", r.top, nullptr, pfreg::Root::CurrentUser);
        }
        break;
    }
    default: break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}
