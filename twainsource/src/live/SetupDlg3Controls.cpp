// The live window's exposure, gain and saturation sliders with their labels
// and value texts, the automatic-exposure and white-balance toolbar buttons
// with their tool tips, and the gradation the histogram control reports.
// None of them keeps a value: they write capabilities, and the refresh after
// every change brings texts and positions back.
#include "live/SetupDlg3.h"

#include "live/ColorWheelDlg.h"
#include "live/LiveControls.h"
#include "live/MenuResources.h"
#include "model/LiveWindowHost.h"

#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include "base/Interaction.h"
#include "resources/Resources.h"
#include "ui/Controls.h"
#include "ui/Dialog.h"
#include "ui/Window.h"

#include <cmath>
#include <string>

using namespace pfui;

namespace {

// Texts of the data source module (through the chosen language's module).
enum : uint32_t {
    kWhiteBalanceTip = 1000,
    kAutoExposureTip = 1001,
    kBrightnessLabel = 1206,
    kExposureLabelText = 1207,
    kSaturationLabelText = 2059,
    kAcquireText = 2500,
    kGainLabelText = 2501,
    kColorWheelCaption = 2502,
};

// The one-push white balance's id in CAP_USER_CHANGEABLE_CAPS.
constexpr double kWhiteBalanceChangeable = 0x803F;

// The module is asked for on each call, so a text loaded after a language switch comes from the
// newly chosen module. When the load writes nothing, the result is an empty string.
std::string Text(uint32_t id) {
    std::string text;
    pfres::LoadOwnerString(live::LiveModule(), id, &text);
    return text;
}

// A null capability gives an empty text, so callers can pass a lookup's result straight in. The
// outcome of GetItemText is ignored here; the fine exposure case in UpdateControls needs that
// outcome and therefore calls GetItemText itself.
std::string CurrentText(CTWAINCap* cap) {
    std::string text;
    if (cap) cap->GetItemText(&text, CAPITEM_CURRENT, nullptr);
    return text;
}

// A slider's range is the capability's selectable values, its position the
// current one's index among them.
void SetRange(HWND slider, CTWAINCap* cap, bool redraw = false) {
    // Positions run from 0 to the number of allowed values less one: 12 allowed values give 0 to
    // 11. OnHScroll hands the position back as an index, so range and capability must always be
    // set from the same list.
    SendMessage(slider, TBM_SETRANGEMIN, 0, 0);
    SendMessage(slider, TBM_SETRANGEMAX, redraw ? 1 : 0, cap->GetCount(CAPITEM_ALLOWED) - 1);
}

// A line size of 0 means "leave the slider's line size as it is"; the gain and saturation sliders
// use that and set only the page size.
void SetSizes(HWND slider, int line, int page) {
    if (line > 0) SendMessage(slider, TBM_SETLINESIZE, 0, line);
    SendMessage(slider, TBM_SETPAGESIZE, 0, page);
}

// A trackbar sends no scroll message for a position set by program, so a refresh that moves the
// thumb does not run back into OnHScroll and write the capability again.
void SetPosition(HWND slider, int position) { SendMessage(slider, TBM_SETPOS, 1, position); }

void EnableItem(HWND dialog, int id, bool enable) {
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, enable);
}

// An application's list of what the user may change holds `id`.
bool ListHolds(CTWAINCap* list, double id) {
    double value = 0;
    // The loop has no step of its own: GetValue gets the position by address, starting from -1 for
    // "before the first", and ends the loop by returning false. The exact comparison of doubles is
    // sound because a small whole id is held exactly.
    for (int position = -1; list->GetValue(&value, CAPITEM_CURRENT, &position);)
        if (value == id) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- sliders

void CSetupDlg3::OnHScroll(uint32_t code, uint32_t, HWND scrollBar) {
    if (!m_pSource || !scrollBar) return;
    // One slider serves two capabilities, and the toolbar button's check mark decides which one a
    // move writes. That is why OnAutoExposure and UpdateControls keep the mark equal to
    // ICAP_AUTOBRIGHT.
    const bool autoExposure =
        m_hAutoExposureToolbar &&
        SendMessage(m_hAutoExposureToolbar, TB_ISBUTTONCHECKED, uintptr_t(setupdlg::kAutoExposurePlace), 0) != 0;
    // The thumb's place is read from the control because a scroll message carries a position only
    // for the thumb codes, not for arrow keys, page steps or the end of tracking.
    const int position = int(SendMessage(scrollBar, TBM_GETPOS, 0, 0));
    uint32_t capId = 0;
    switch (GetDlgCtrlID(scrollBar)) {
    case setupdlg::kExposureSlider: capId = autoExposure ? ICAP_BRIGHTNESS : ICAP_EXPOSURETIME; break;
    case setupdlg::kGainSlider: capId = ICAP_GAIN; break;
    case setupdlg::kSaturationSlider: capId = ICAP_COLOR_SATURATION; break;
    default: return;
    }
    CTWAINCap* cap = m_pSource->twain->GetCap(capId);
    if (!cap) return;
    if (capId == ICAP_EXPOSURETIME) {
        // While the user drags, the camera gets a new exposure at most once
        // per update interval (timer 6 sets the flag) and always at the end.
        if (code == TB_ENDTRACK || m_ExposureUpdate || m_ExposureUpdateInterval == 0) {
            cap->SetCurrentIndex(position, CAPITEM_CURRENT);
            // Using up the flag makes the following drag messages wait until the timer sets it
            // again. With an interval of 0 the flag plays no part and each message writes.
            m_ExposureUpdate = false;
        }
        // A move held back here is not lost: the thumb keeps its place, and the message that ends
        // the tracking writes the position reached by then.
        return;
    }
    // Gain, saturation and brightness are written on every scroll message, without the exposure
    // time's limit.
    cap->SetCurrentIndex(position, CAPITEM_CURRENT);
    if (capId == ICAP_BRIGHTNESS) m_ExposureUpdate = false;
}

// Works without a source too: the labels are still set, with the exposure wording, and the value
// text is left alone. Only texts are written here; ranges and positions come from UpdateControls.
void CSetupDlg3::SetControlTexts() {
    if (!handle()) return;
    SetDlgItemText(handle(), setupdlg::kAcquireButton, Text(kAcquireText));
    const bool autoExposure = m_pSource && m_pSource->twain->GetCapValue(ICAP_AUTOBRIGHT, 0, CAPITEM_CURRENT) != 0;
    SetDlgItemText(handle(), setupdlg::kExposureLabel, Text(autoExposure ? kBrightnessLabel : kExposureLabelText));
    if (m_pSource) {
        if (CTWAINCap* cap = m_pSource->twain->GetCap(autoExposure ? ICAP_BRIGHTNESS : ICAP_EXPOSURETIME))
            SetDlgItemText(handle(), setupdlg::kExposureText, CurrentText(cap));
    }
    SetDlgItemText(handle(), setupdlg::kGainLabel, Text(kGainLabelText));
    SetDlgItemText(handle(), setupdlg::kSaturationLabel, Text(kSaturationLabelText) + ":");
    if (m_pColorWheel && m_pColorWheel->handle()) SetWindowText(m_pColorWheel->handle(), Text(kColorWheelCaption));
    if (!IsColorImage()) {
        for (int id : {setupdlg::kSaturationLabel, setupdlg::kSaturationText, setupdlg::kSaturationSlider})
            EnableItem(handle(), id, false);
    }
}

// Handles one changed capability per call. Exposure time and brightness share a slider, so each of
// their cases first checks the mode and leaves the controls alone while the other one is shown.
void CSetupDlg3::UpdateControls(CTWAINCap* cap) {
    if (!cap || !m_pSource || !handle()) return;
    HWND exposureSlider = pfui::GetDlgItem(handle(), setupdlg::kExposureSlider);
    HWND gainSlider = pfui::GetDlgItem(handle(), setupdlg::kGainSlider);
    HWND saturationSlider = pfui::GetDlgItem(handle(), setupdlg::kSaturationSlider);
    const bool autoExposure = m_pSource->twain->GetCapValue(ICAP_AUTOBRIGHT, 0, CAPITEM_CURRENT) != 0;
    switch (cap->GetId()) {
    case ICAP_AUTOBRIGHT: {
        const bool on = cap->GetCurrentValue() != 0;
        if (m_hAutoExposureToolbar)
            SendMessage(m_hAutoExposureToolbar, TB_CHECKBUTTON, uintptr_t(setupdlg::kAutoExposurePlace), on ? 1 : 0);
        SetDlgItemText(handle(), setupdlg::kExposureLabel, Text(on ? kBrightnessLabel : kExposureLabelText));
        if (CTWAINCap* slider = m_pSource->twain->GetCap(on ? ICAP_BRIGHTNESS : ICAP_EXPOSURETIME)) {
            SetDlgItemText(handle(), setupdlg::kExposureText, CurrentText(slider));
            // Switching the mode puts another capability behind the same slider, so the range must
            // be replaced before the position; an index into the old list would mean nothing in
            // the new one.
            SetRange(exposureSlider, slider);
            SetSizes(exposureSlider, 1, 5);
            // One before the end when the value is the last one: so it was
            // always shown, and a later change of the value itself puts the
            // slider at its true place.
            int position = slider->GetCurrentIndex();
            // With 50 allowed values the last index is 49, and the thumb is put at 48.
            if (position == slider->GetCount(CAPITEM_ALLOWED) - 1) --position;
            SetPosition(exposureSlider, position);
        }
        if (CTWAINCap* gain = m_pSource->twain->GetCap(ICAP_GAIN)) {
            SetDlgItemText(handle(), setupdlg::kGainText, CurrentText(gain));
            SetRange(gainSlider, gain);
            SetPosition(gainSlider, gain->GetCurrentIndex());
        }
        break;
    }
    case ICAP_EXPOSURETIME:
        if (autoExposure) break;
        SetDlgItemText(handle(), setupdlg::kExposureText, CurrentText(cap));
        SetRange(exposureSlider, cap);
        SetSizes(exposureSlider, 1, 5);
        SetPosition(exposureSlider, cap->GetCurrentIndex());
        break;
    case ICAP_FINE_EXPOSURE_VALUE: {
        // Only a fine value in force replaces the exposure time's text: the
        // window's start replays every capability, this one without a value.
        std::string text;
        if (!autoExposure && cap->GetItemText(&text, CAPITEM_CURRENT, nullptr))
            SetDlgItemText(handle(), setupdlg::kExposureText, text);
        break;
    }
    case ICAP_BRIGHTNESS:
        if (!autoExposure) break;
        SetDlgItemText(handle(), setupdlg::kExposureText, CurrentText(cap));
        SetRange(exposureSlider, cap);
        // Brightness moves in larger steps than exposure time: 20 positions for an arrow key and
        // 100 for a page, against 1 and 5.
        SetSizes(exposureSlider, 20, 100);
        SetPosition(exposureSlider, cap->GetCurrentIndex());
        break;
    case ICAP_GAIN:
        SetDlgItemText(handle(), setupdlg::kGainText, CurrentText(cap));
        SetRange(gainSlider, cap);
        SetSizes(gainSlider, 0, 2);
        SetPosition(gainSlider, cap->GetCurrentIndex());
        break;
    case ICAP_COLOR_SATURATION:
        SetDlgItemText(handle(), setupdlg::kSaturationText, CurrentText(cap));
        SetRange(saturationSlider, cap, true);
        SetSizes(saturationSlider, 0, 5);
        SetPosition(saturationSlider, cap->GetCurrentIndex());
        break;
    case CAP_USER_CHANGEABLE_CAPS: {
        // White balance is looked up by its id in the changed list itself, while the other
        // controls of this case ask their own capability whether it is changeable.
        if (m_hWhiteBalanceToolbar)
            SendMessage(m_hWhiteBalanceToolbar, TB_ENABLEBUTTON, uintptr_t(setupdlg::kWhiteBalancePlace),
                        ListHolds(cap, kWhiteBalanceChangeable) ? 1 : 0);
        if (m_hAutoExposureToolbar) {
            CTWAINCap* autoBright = m_pSource->twain->GetCap(ICAP_AUTOBRIGHT);
            SendMessage(m_hAutoExposureToolbar, TB_ENABLEBUTTON, uintptr_t(setupdlg::kAutoExposurePlace),
                        autoBright && autoBright->IsChangeable() ? 1 : 0);
        }
        if (CTWAINCap* slider = m_pSource->twain->GetCap(autoExposure ? ICAP_BRIGHTNESS : ICAP_EXPOSURETIME)) {
            const bool changeable = slider->IsChangeable();
            for (int id : {setupdlg::kExposureLabel, setupdlg::kExposureText, setupdlg::kExposureSlider})
                EnableItem(handle(), id, changeable);
        }
        if (m_pColorWheel) {
            CTWAINCap* hue = m_pSource->twain->GetCap(ICAP_COLOR_CORR_HUE);
            CTWAINCap* saturation = m_pSource->twain->GetCap(ICAP_COLOR_CORR_SAT);
            // The wheel edits hue and saturation together, so it is opened for editing only when
            // both capabilities exist and both may be changed.
            m_pColorWheel->Image().EnableEditing(hue && saturation && hue->IsChangeable() &&
                                                 saturation->IsChangeable());
        }
        break;
    }
    // Adding 0.5 and cutting off the fraction rounds a non-negative value to the nearest whole
    // one: 127.6 becomes 128 and 127.4 becomes 127. Gamma keeps its fraction.
    case ICAP_SHADOW: m_Histogram.SetBlack(int(std::trunc(cap->GetCurrentValue() + 0.5))); break;
    case ICAP_HIGHLIGHT: m_Histogram.SetWhite(int(std::trunc(cap->GetCurrentValue() + 0.5))); break;
    case ICAP_GAMMA: m_Histogram.SetGamma(cap->GetCurrentValue()); break;
    default: break;
    }
}

// ---------------------------------------------------------------- toolbars

void CSetupDlg3::OnAutoExposure() {
    if (!m_pSource) return;
    CTWAINCap* cap = m_pSource->twain->GetCap(ICAP_AUTOBRIGHT);
    if (!cap) return;
    // Any value other than 0 counts as on and is switched to 0.
    cap->SetValue(cap->GetCurrentValue() == 0 ? 1 : 0, CAPITEM_CURRENT, false, nullptr, false);
    // The button's check mark is the capability's: a refused switch must
    // not leave the toolbar's own toggle showing.
    if (m_hAutoExposureToolbar)
        SendMessage(m_hAutoExposureToolbar, TB_CHECKBUTTON, uintptr_t(setupdlg::kAutoExposurePlace),
                    cap->GetCurrentValue() != 0 ? 1 : 0);
}

void CSetupDlg3::OnAutoWhiteBalance() {
    ILiveHardware* hardware = m_pSource ? m_pSource->liveHardware() : nullptr;
    if (!hardware) return;
    int result;
    {
        // The inner block ends the wait cursor before the result is shown, so a message panel does
        // not come up under it.
        pfbase::WaitCursor wait;
        result = hardware->DoWhiteBalance(nullptr);
    }
    ShowWhiteBalanceResult(result);
}

// The result is false even when a text was found, because the answer is written into the
// notification's own structure. The header is cast without a check, so only tool tip text requests
// may be passed in.
bool CSetupDlg3::OnToolTipText(NMHDR* header, intptr_t*) {
    if (!header) return false;
    // In zoom mode the image under the toolbar is the user's focus.
    if (m_Zoom == 1.0) return false;
    auto* info = reinterpret_cast<NMTTDISPINFO*>(header);
    uintptr_t id = header->idFrom;
    // With this flag idFrom holds the control's window handle instead of its id, so the id has to
    // be fetched from the window before the comparison.
    if (info->uFlags & TTF_IDISHWND) id = uintptr_t(GetDlgCtrlID(reinterpret_cast<HWND>(id)));
    uint32_t text = 0;
    if (id == uintptr_t(setupdlg::kAutoExposurePlace)) text = kAutoExposureTip;
    else if (id == uintptr_t(setupdlg::kWhiteBalancePlace)) text = kWhiteBalanceTip;
    if (text) {
        // Only the string's id and its module are given; the tool tip control loads the text
        // itself.
        info->lpszText = MAKEINTRESOURCE(text);
        info->hinst = live::LiveModule();
    }
    return false;
}

// ---------------------------------------------------------------- gradation

intptr_t CSetupDlg3::OnGradationChange(NMHDR*) {
    // The control's three values are written one after the other, each read just before its own
    // write. The shadow, highlight and gamma cases of UpdateControls set the same control when
    // those changes come back.
    if (!m_pSource) return 0;
    m_pSource->twain->SetCapValue(ICAP_SHADOW, m_Histogram.GetBlack(), CAPITEM_CURRENT, false);
    m_pSource->twain->SetCapValue(ICAP_HIGHLIGHT, m_Histogram.GetWhite(), CAPITEM_CURRENT, false);
    m_pSource->twain->SetCapValue(ICAP_GAMMA, m_Histogram.GetGamma(), CAPITEM_CURRENT, false);
    return 0;
}

// Needs a source, since the success path uses it unchecked; OnAutoWhiteBalance arrives here only
// after getting the hardware through it. A result of 1 is success, and every other value ends in a
// message panel without a follow-up.
void CSetupDlg3::ShowWhiteBalanceResult(int result) {
    using namespace live;
    switch (result) {
    case 1:
        // After a successful balance the manual hue and saturation corrections go back to 0, and
        // the colour wheel, if there is one, is moved to the same point. Closing the panel also
        // clears away a failure message left from an earlier try.
        m_pSource->twain->SetCapValue(ICAP_COLOR_CORR_HUE, 0, CAPITEM_CURRENT, false);
        m_pSource->twain->SetCapValue(ICAP_COLOR_CORR_SAT, 0, CAPITEM_CURRENT, false);
        if (m_pColorWheel) m_pColorWheel->Image().SetHueSat(0, 0);
        ClosePanel();
        break;
    case -37: ShowMessagePanel(live::LiveText(kTextWhiteBalanceFailed), live::LiveText(kTextTooDark), 0); break;
    case -36: ShowMessagePanel(live::LiveText(kTextWhiteBalanceFailed), live::LiveText(kTextTooLight), 0); break;
    default: ShowMessagePanel(live::LiveText(kTextWhiteBalanceFailed), live::LiveText(kTextBadExposure), 0); break;
    }
}
