// The edit-values panel.
#include "live/EditValuesDlg.h"

#include "live/SidePanelResources.h"

#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include "resources/Resources.h"
#include "ui/Controls.h"
#include "ui/Lists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace pfui;

namespace {

constexpr double kShortestTypedExposure = 0.000015;   // 15 µs

// The number a field holds; false when it holds none (the value then
// stays as it was).
bool ParseNumber(const std::string& text, double* value) {
    // The whole text must be a number, apart from trailing blanks: "12 " gives 12, while "12a" and
    // an empty field give false and leave `value` untouched.
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin) return false;
    while (*end == ' ') ++end;
    if (*end != '\0') return false;
    *value = v;
    return true;
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string Format(int value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}

} // namespace

CEditValuesDlg::CEditValuesDlg(bool automaticBrightness, bool colourCamera, CTWAINCap* exposure,
                               CTWAINCap* brightness, CTWAINCap* gain, CTWAINCap* saturation, CTWAINCap* shadow,
                               CTWAINCap* gamma, CTWAINCap* highlight, const CSidePanelHost* host)
    : CSidePanel(host, live::kPanelEditValues),
      m_AutomaticBrightness(automaticBrightness),
      m_ColourCamera(colourCamera),
      m_ExposureCap(exposure),
      m_BrightnessCap(brightness),
      m_GainCap(gain),
      m_SaturationCap(saturation),
      m_ShadowCap(shadow),
      m_GammaCap(gamma),
      m_HighlightCap(highlight) {}

// The limits belong to the smaller unit: exactly 1 s is shown as 1000.00 ms and exactly 0.001 s as
// 1000 µs, while 0.02 s becomes 20.00 ms.
CEditValuesDlg::Unit CEditValuesDlg::UnitFor(double seconds) {
    if (seconds > 1) return kSeconds;
    if (seconds > 0.001) return kMilliseconds;
    return kMicroseconds;
}

double CEditValuesDlg::UnitScale(Unit unit) {
    switch (unit) {
    case kMilliseconds: return 1000;
    case kMicroseconds: return 1000000;
    default: return 1;
    }
}

std::string CEditValuesDlg::FormatExposure(double valueInUnit, Unit unit) {
    switch (unit) {
    case kMilliseconds: return Format("%.2f", valueInUnit);
    case kMicroseconds: return Format("%.0f", valueInUnit);
    default: return Format("%.4f", valueInUnit);
    }
}

// The unit's number is also its index in the list, so the enumeration and the names inserted by
// OnInitDialog must keep the same order. With no selection the list answers -1, which counts as
// seconds.
CEditValuesDlg::Unit CEditValuesDlg::SelectedUnit() const {
    const intptr_t selected = SendMessage(GetDlgItem(live::kIdUnit), CB_GETCURSEL, 0, 0);
    return selected == kMilliseconds || selected == kMicroseconds ? Unit(selected) : kSeconds;
}

void CEditValuesDlg::Write(CTWAINCap* cap, double value) {
    if (cap) cap->SetValue(value, CAPITEM_CURRENT, false, nullptr, false);
}

bool CEditValuesDlg::OnInitDialog() {
    CSidePanel::OnInitDialog();
    HWND units = GetDlgItem(live::kIdUnit);
    if (units && SendMessage(units, CB_GETCOUNT, 0, 0) == 0) {
        const char* names[] = {"s", "ms", "\xC2\xB5s"};
        for (int i = 0; i < 3; ++i)
            SendMessage(units, CB_INSERTSTRING, uintptr_t(i), reinterpret_cast<intptr_t>(names[i]));
    }
    // While m_Busy is set, OnCommand ignores the change messages that filling the fields sets off;
    // otherwise each text put in here would be written back to its capability.
    if (m_Busy) {
        m_Exposure = m_ExposureCap ? m_ExposureCap->GetCurrentValue() : 0;
        m_Unit = UnitFor(m_Exposure);
        SetDlgItemText(handle(), live::kIdExposure, FormatExposure(m_Exposure * UnitScale(m_Unit), m_Unit));
        // Exposure and gain are open to the user without automatic brightness, the brightness
        // field with it, so one side is always locked.
        EnableWindow(GetDlgItem(live::kIdExposure), !m_AutomaticBrightness);
        SetFocus(GetDlgItem(live::kIdExposure));
        SendMessage(units, CB_SETCURSEL, uintptr_t(m_Unit), 0);

        EnableWindow(GetDlgItem(live::kIdBrightness), m_AutomaticBrightness);
        m_Brightness = m_BrightnessCap ? m_BrightnessCap->GetCurrentValue() : 0;
        // Maps -1000 to 1000 onto 0 to 100: a stored 0 is shown as 50, and OnCommand turns 50 back
        // into 50 x 20 - 1000 = 0.
        SetDlgItemText(handle(), live::kIdBrightness, Format(int((m_Brightness + 1000) / 20)));

        EnableWindow(GetDlgItem(live::kIdGain), !m_AutomaticBrightness);
        m_Gain = m_GainCap ? m_GainCap->GetCurrentValue() : 0;
        SetDlgItemText(handle(), live::kIdGain, Format("%.1f", m_Gain));

        if (m_SaturationCap) {
            EnableWindow(GetDlgItem(live::kIdSaturation), m_ColourCamera);
            m_Saturation = m_SaturationCap->GetCurrentValue();
            SetDlgItemText(handle(), live::kIdSaturation, Format("%.2f", m_Saturation));
        }

        SendMessage(GetDlgItem(live::kIdBlackSpin), UDM_SETRANGE32, 0, 255);
        SendMessage(GetDlgItem(live::kIdWhiteSpin), UDM_SETRANGE32, 0, 255);
        // The spin control handles whole numbers, so gamma is kept there in hundredths: 10 to 1000
        // stands for 0.10 to 10.00.
        SendMessage(GetDlgItem(live::kIdGammaSpin), UDM_SETRANGE32, 10, 1000);
        // Adding 0.5 before the cut to int rounds to the nearest level, 127.6 to 128.
        m_Black = int((m_ShadowCap ? m_ShadowCap->GetCurrentValue() : 0) + 0.5);
        m_White = int((m_HighlightCap ? m_HighlightCap->GetCurrentValue() : 255) + 0.5);
        m_Gamma = m_GammaCap ? m_GammaCap->GetCurrentValue() : 1;
        SendMessage(GetDlgItem(live::kIdBlackSpin), UDM_SETPOS32, 0, m_Black);
        SendMessage(GetDlgItem(live::kIdWhiteSpin), UDM_SETPOS32, 0, m_White);
        SendMessage(GetDlgItem(live::kIdGammaSpin), UDM_SETPOS32, 0, intptr_t(int(m_Gamma * 100)));
        SetDlgItemText(handle(), live::kIdGamma, Format("%2.2f", m_Gamma));
        m_Busy = false;
    }
    SetDlgItemText(handle(), live::kIdUpdate, live::LiveText(2508));
    const std::pair<int, uint32_t> labels[] = {{1250, 2509}, {1251, 2000}, {1252, 2017}, {260, 2042},
                                               {261, 2059},  {1253, 2018}, {1254, 2003}, {1255, 2019}};
    for (const auto& label : labels) SetDlgItemText(handle(), label.first, live::LiveText(label.second));
    double v = 0;
    // The members take over what the fields show, rounding included: 0.0123456 s is shown as 12.35
    // ms and is kept as 0.01235. The unit must be selected by then, as SelectedUnit gives the
    // scale. The capabilities are not written.
    if (ParseNumber(GetDlgItemText(handle(), live::kIdExposure), &v)) m_Exposure = v / UnitScale(SelectedUnit());
    if (ParseNumber(GetDlgItemText(handle(), live::kIdBrightness), &v)) m_Brightness = v;
    if (ParseNumber(GetDlgItemText(handle(), live::kIdGain), &v)) m_Gain = v;
    if (ParseNumber(GetDlgItemText(handle(), live::kIdSaturation), &v)) m_Saturation = v;
    return false;   // the exposure field has the focus
}

// Runs on each keystroke, so a half-typed number must not reach the camera. Typing 20 with µs
// selected passes through 2 µs, which is below the limit and is skipped, before 20 µs is written
// and the host is told.
void CEditValuesDlg::ExposureChanged() {
    double typed = 0;
    if (!ParseNumber(GetDlgItemText(handle(), live::kIdExposure), &typed)) return;
    const double seconds = typed / UnitScale(SelectedUnit());
    if (seconds > kShortestTypedExposure) {
        m_Exposure = seconds;
        Write(m_ExposureCap, seconds);
        if (Host()) Host()->setExposureUpdate(true);
    }
}

// m_Unit still holds the previous unit, in which the text was typed, and is replaced last. Going
// from ms to µs, 20 becomes 0.02 s and then 20000. The new text raises a change message of its
// own, which ExposureChanged reads in the new unit.
void CEditValuesDlg::UnitChanged() {
    const Unit next = SelectedUnit();
    double typed = 0;
    if (ParseNumber(GetDlgItemText(handle(), live::kIdExposure), &typed)) {
        const double seconds = typed / UnitScale(m_Unit);
        SetDlgItemText(handle(), live::kIdExposure, FormatExposure(seconds * UnitScale(next), next));
    }
    m_Unit = next;
}

// Acts only on a change started by the spin control, whose position in hundredths is in the field:
// 150 becomes 1.50. Typed text is left alone until Update or Ok. m_Busy keeps the text set here
// from coming back through OnCommand, and the capability is not written.
void CEditValuesDlg::GammaChanged() {
    double typed = 0;
    if (!m_Spin || !ParseNumber(GetDlgItemText(handle(), live::kIdGamma), &typed)) return;
    m_Busy = true;
    m_Gamma = std::min(1000.0, std::max(10.0, typed)) / 100;
    SetDlgItemText(handle(), live::kIdGamma, Format("%2.2f", m_Gamma));
    m_Spin = false;
    m_Busy = false;
}

void CEditValuesDlg::Update() {
    Write(m_ShadowCap, m_Black);
    Write(m_HighlightCap, m_White);
    m_Busy = true;
    // The field may still show a number that OnCommand limited, so the value in force is put back:
    // with white at 200, a typed 250 turns into 199 here.
    SetDlgItemText(handle(), live::kIdBlack, Format(m_Black));
    double typed = 0;
    if (ParseNumber(GetDlgItemText(handle(), live::kIdGamma), &typed)) {
        m_Gamma = std::min(10.0, std::max(0.1, typed));
        // The position is set before the text, so that the field ends up with the decimal form
        // even if the spin control puts its own number there. A typed gamma of 20 is limited to
        // 10, position 1000.
        SendMessage(GetDlgItem(live::kIdGammaSpin), UDM_SETPOS32, 0, intptr_t(int(m_Gamma * 100)));
        SetDlgItemText(handle(), live::kIdGamma, Format("%.2f", m_Gamma));
        Write(m_GammaCap, m_Gamma);
    }
    SetDlgItemText(handle(), live::kIdWhite, Format(m_White));
    m_Busy = false;
}

void CEditValuesDlg::Ok() {
    double typed = 0;
    // No lower limit here: what is confirmed is written.
    if (ParseNumber(GetDlgItemText(handle(), live::kIdExposure), &typed)) {
        m_Exposure = typed / UnitScale(SelectedUnit());
        Write(m_ExposureCap, m_Exposure);
    }
    // Brightness, gain and saturation are missing here because OnCommand writes them as they are
    // typed; black, white and gamma have waited for Update or Ok.
    Write(m_ShadowCap, m_Black);
    if (ParseNumber(GetDlgItemText(handle(), live::kIdGamma), &typed)) {
        m_Gamma = std::min(10.0, std::max(0.1, typed));
        Write(m_GammaCap, m_Gamma);
    }
    Write(m_HighlightCap, m_White);
    // Closing comes last, when the values are written, and no member is used after it.
    if (Host()) Host()->closePanel();
}

bool CEditValuesDlg::OnCommand(uintptr_t wParam, intptr_t lParam) {
    const int id = LOWORD(wParam);
    const uint32_t code = HIWORD(wParam);
    if (code == BN_CLICKED && id == live::kIdUpdate) {
        Update();
        return true;
    }
    if (code == BN_CLICKED && id == live::kIdMainButton) {
        Ok();
        return true;
    }
    if (code == CBN_SELCHANGE && id == live::kIdUnit) {
        UnitChanged();
        return true;
    }
    if (code != EN_CHANGE) return CSidePanel::OnCommand(wParam, lParam);
    if (m_Busy) return true;
    double typed = 0;
    bool translated = false;
    switch (id) {
    case live::kIdExposure: ExposureChanged(); break;
    case live::kIdBrightness:
        if (ParseNumber(GetDlgItemText(handle(), id), &typed)) {
            m_Brightness = typed;
            Write(m_BrightnessCap, typed * 20 - 1000);
        }
        break;
    case live::kIdGain:
        if (ParseNumber(GetDlgItemText(handle(), id), &typed)) {
            m_Gain = typed;
            Write(m_GainCap, typed);
        }
        break;
    case live::kIdSaturation:
        // Stored as typed, so typing the value shown keeps it.
        if (ParseNumber(GetDlgItemText(handle(), id), &typed)) {
            m_Saturation = typed;
            Write(m_SaturationCap, typed);
        }
        break;
    case live::kIdBlack: {
        const int v = GetDlgItemInt(handle(), id, &translated, true);
        // Black stays between 0 and one below white. Text that is no number reads as 0. The field
        // itself is not corrected while the user types, and the value is written by Update or Ok.
        m_Black = std::min(v >= 1 ? v : 0, m_White - 1);
        break;
    }
    case live::kIdWhite: {
        const int v = GetDlgItemInt(handle(), id, &translated, true);
        // White stays between one above black and 255. With black at 50, typing 120 gives 51 after
        // "1" and after "12", then 120.
        m_White = std::min(v > m_Black + 1 ? v : m_Black + 1, 255);
        break;
    }
    case live::kIdGamma: GammaChanged(); break;
    default: return CSidePanel::OnCommand(wParam, lParam);
    }
    return true;
}

bool CEditValuesDlg::OnNotify(uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && int(header->idFrom) == live::kIdGammaSpin && header->code == UDN_DELTAPOS) {
        // The spin control sends this before it moves, so the flag is set by the time the new
        // position changes the gamma field and GammaChanged runs. The result 0 permits the move.
        m_Spin = true;
        *result = 0;
        return true;
    }
    return CSidePanel::OnNotify(wParam, lParam, result);
}
