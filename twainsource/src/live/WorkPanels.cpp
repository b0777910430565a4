// The save/delete, set-frame and chip-size panels.
#include "live/WorkPanels.h"

#include "live/ReferencePanels.h"
#include "live/SidePanelResources.h"

#include "model/DataFolders.h"
#include "model/LiveWindowHost.h"

#include "base/Text.h"
#include "resources/Resources.h"
#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Lists.h"
#include "ui/System.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

using namespace pfui;

namespace {

// Runs three side panels: one saves or deletes named sets, one edits a capability's rectangle by
// numbers, and one shows sensor and pixel sizes. Each fills its controls in OnInitDialog, reacts
// in OnCommand and leaves closing to the host. The save/delete panel keeps the chosen name in
// m_Name and derives its button states from the file of that name. The frame panel keeps
// rectangle, width and height in step, limits each typed value to the image and writes the result
// to the capability at once.
constexpr uint32_t kExclamation = 0x30;

// Asks for the length first, because the text message writes into a buffer of the caller's. An
// index without an entry gives a negative length and so an empty string. The extra byte takes the
// terminating zero and is cut off again: a text of 3 characters uses a buffer of 4 and comes back
// with size 3.
std::string ItemText(HWND combo, intptr_t index) {
    const intptr_t length = SendMessage(combo, CB_GETLBTEXTLEN, uintptr_t(index), 0);
    if (length < 0) return std::string();
    std::string text(size_t(length) + 1, '\0');
    SendMessage(combo, CB_GETLBTEXT, uintptr_t(index), reinterpret_cast<intptr_t>(&text[0]));
    text.resize(std::min(text.size(), std::char_traits<char>::length(text.c_str())));
    return text;
}

} // namespace

namespace live {

// Entries are searched as strings, so one may be longer than a single byte. An empty entry would
// match every name.
bool HasForbiddenCharacter(const std::string& name) {
    for (const char* c : kForbiddenNameCharacters)
        if (name.find(c) != std::string::npos) return true;
    return false;
}

// Reads digits up to the first other character, so "12a" gives 12, and "-5" or an empty text gives
// 0. The cap applies at each digit, which keeps the 64-bit product small however long the text is;
// "99999999999" gives INT32_MAX.
int32_t LeadingNumber(const std::string& text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = std::min<int64_t>(INT32_MAX, value * 10 + (c - '0'));
    }
    return int32_t(value);
}

} // namespace live

// ------------------------------------------------------------ save / delete

CSaveDeleteDlg2::CSaveDeleteDlg2(const CSidePanelHost* host, uint32_t capId, std::string suffix,
                                 std::string description, std::string saveCaption)
    : CSidePanel(host, live::kPanelSaveDelete),
      m_Cap(WindowSource() ? WindowSource()->twain->GetCap(capId) : nullptr),
      m_Suffix(std::move(suffix)),
      m_Description(std::move(description)),
      m_SaveCaption(std::move(saveCaption)) {}

// Inserts no separator, so the folder text has to end with one. The name is not checked here:
// CheckName rejects forbidden characters before it calls this, and Delete asks only for names
// found in the list.
std::string CSaveDeleteDlg2::FileOf(const std::string& name) const {
    return ProductDataFolder(true) + name + "." + m_Suffix;
}

// Fills the list first and judges the name last, so that the buttons match the entry selected at
// the start. Returns false because the focus is set here, which keeps the dialog from moving it to
// its first control.
bool CSaveDeleteDlg2::OnInitDialog() {
    CSidePanel::OnInitDialog();
    SetDlgItemText(handle(), live::kIdExplanation, m_Description);
    if (!m_SaveCaption.empty()) SetDlgItemText(handle(), live::kIdCancelButton, m_SaveCaption);
    HWND combo = GetDlgItem(live::kIdNameCombo);
    if (m_Cap) {
        // Hidden values ("(Last used)", "(Temporary)") are not offered.
        int position = -1;
        // The position goes in and out of GetItemText, starting at -1 and ending the loop when it
        // is -1 again. The guard bounds the loop should that never happen: 3 items allow at most 4
        // passes.
        for (int guard = m_Cap->GetItemCount() + 1; guard > 0; --guard) {
            std::string text;
            if (m_Cap->GetItemText(&text, CAPITEM_ALLOWED, &position)) {
                // Only the part before a tab is the name; without a tab, find gives npos and the
                // whole text is kept.
                const std::string name = text.substr(0, text.find('\t'));
                SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
            }
            if (position == -1) break;
        }
        std::string current;
        if (m_Cap->GetString(&current, CAPITEM_CURRENT, nullptr))
            SendMessage(combo, CB_SELECTSTRING, uintptr_t(-1), reinterpret_cast<intptr_t>(current.c_str()));
    }
    OnEditChange();
    SetFocus(combo);
    return false;
}

// Notifications of the name box end here, whether acted on or not. From other controls only clicks
// are looked at, and what is not recognised goes to the base class.
bool CSaveDeleteDlg2::OnCommand(uintptr_t wParam, intptr_t lParam) {
    const uint32_t id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == uint32_t(live::kIdNameCombo)) {
        if (code == CBN_EDITCHANGE) OnEditChange();
        else if (code == CBN_SELCHANGE) OnSelectionChange();
        return true;
    }
    if (code != BN_CLICKED) return CSidePanel::OnCommand(wParam, lParam);
    switch (id) {
    // This id is the Save button in this panel, not a cancel. The name comes from m_Name, which
    // the edit and selection handlers keep current.
    case live::kIdCancelButton:
        // The host closes this panel and saves the set under the name.
        if (Host()) Host()->saveNamedSet(m_Name);
        return true;
    case live::kIdDeleteButton: Delete(); return true;
    case live::kIdMainButton:
        if (Host()) Host()->closePanel();
        return true;
    default: break;
    }
    return CSidePanel::OnCommand(wParam, lParam);
}

// Takes the typed text as the new name. CheckName runs last and so has the final say on both
// buttons.
void CSaveDeleteDlg2::OnEditChange() {
    HWND combo = GetDlgItem(live::kIdNameCombo);
    m_Name = GetWindowText(combo);
    const bool listed =
        SendMessage(combo, CB_FINDSTRINGEXACT, uintptr_t(-1), reinterpret_cast<intptr_t>(m_Name.c_str())) != CB_ERR;
    EnableWindow(GetDlgItem(live::kIdDeleteButton), listed);
    CheckName();
}

// Reads the name from the list entry, because in Windows the edit field still holds the old text
// when CBN_SELCHANGE arrives.
void CSaveDeleteDlg2::OnSelectionChange() {
    HWND combo = GetDlgItem(live::kIdNameCombo);
    const intptr_t selected = SendMessage(combo, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) return;
    m_Name = ItemText(combo, selected);
    CheckName();
}

// Decides from m_Name alone which buttons are usable. The name is tested before any path is built
// from it, and the file's state counts only after that.
void CSaveDeleteDlg2::CheckName() {
    HWND save = GetDlgItem(live::kIdCancelButton), del = GetDlgItem(live::kIdDeleteButton);
    HWND icon = GetDlgItem(live::kIdReadOnlyIcon), hint = GetDlgItem(live::kIdForbiddenHint);
    if (live::HasForbiddenCharacter(m_Name)) {
        MessageBeep(kExclamation);
        ShowWindow(hint, SW_SHOW);
        EnableWindow(save, false);
        EnableWindow(del, false);
        return;
    }
    // This text is a reserved entry, which can be neither overwritten nor deleted.
    if (m_Name == live::LiveText(1402)) {
        EnableWindow(save, false);
        EnableWindow(del, false);
        return;
    }
    ShowWindow(hint, SW_HIDE);
    struct stat info {};
    const std::string file = FileOf(m_Name);
    // No file can be reached under the name: it is free for saving unless it is empty, and there
    // is nothing to delete.
    if (::stat(file.c_str(), &info) != 0) {
        EnableWindow(save, !m_Name.empty());
        EnableWindow(del, false);
        ShowWindow(icon, SW_HIDE);
        return;
    }
    // Read-only is the file's own mark, whoever runs the program.
    const bool writable = (info.st_mode & S_IWUSR) != 0;
    // With mode 0644 the owner's write bit is set and both buttons work; with 0444 both are off
    // and the padlock shows.
    EnableWindow(save, writable);
    EnableWindow(del, writable);
    ShowWindow(icon, writable ? SW_HIDE : SW_SHOW);
}

// Works from the file outwards: the list entry and the capability's value go only after the file
// is gone, so a failed removal leaves all three in agreement.
void CSaveDeleteDlg2::Delete() {
    HWND combo = GetDlgItem(live::kIdNameCombo);
    const std::string text = GetWindowText(combo);
    const intptr_t index =
        SendMessage(combo, CB_FINDSTRINGEXACT, uintptr_t(-1), reinterpret_cast<intptr_t>(text.c_str()));
    if (index == CB_ERR) return;
    // Only a regular file of the data folder goes; a link at that name is
    // removed itself, never what it points to.
    const std::string file = FileOf(text);
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))) return;
    if (::unlink(file.c_str()) != 0) return;
    SendMessage(combo, CB_DELETESTRING, uintptr_t(index), 0);
    if (m_Cap) {
        m_Cap->SetString(text, CAPITEM_REMOVE, false, nullptr, true);
        // The removed value may have been the current one, so the first value is selected instead.
        m_Cap->SetCurrentIndex(0, CAPITEM_CURRENT);
    }
    // The file no longer exists; the buttons stay off until the next edit or selection runs
    // CheckName again.
    EnableWindow(GetDlgItem(live::kIdCancelButton), false);
    EnableWindow(GetDlgItem(live::kIdDeleteButton), false);
}

// ------------------------------------------------------------ set frame

CSetFrameDlg::CSetFrameDlg(CTWAINCap* frame, CTWAINCap* enable, const CSidePanelHost* host)
    : CSidePanel(host, live::kPanelSetFrame), m_Frame(frame), m_Enable(enable) {
    // Switches the second capability on while the panel is open and remembers its value, which the
    // OK button puts back.
    if (m_Enable) {
        m_SavedEnable = m_Enable->GetCurrentValue();
        m_Enable->SetValue(1.0, CAPITEM_CURRENT, false, nullptr, true);
    }
}

// Converts the frame from coordinate space 3 to space 2, the one in which the image size is
// requested, so limits and fields share a unit. OnEditChange converts the other way.
bool CSetFrameDlg::OnInitDialog() {
    CSidePanel::OnInitDialog();
    const std::string label = m_Frame ? m_Frame->GetName() : std::string();
    SetDlgItemText(handle(), live::kIdTitle, pfbase::FormatMessageText(live::LiveText(138), {label}));
    const CLiveWindowHost* source = WindowSource();
    ILiveHardware* hardware = source ? source->liveHardware() : nullptr;
    if (hardware) {
        const SIZE size = hardware->GetImageSize(2);
        m_ImageWidth = size.cx;
        m_ImageHeight = size.cy;
        int32_t frame[4] = {0, 0, 0, 0};
        if (m_Frame) m_Frame->GetFrame(frame, CAPITEM_CURRENT);
        const RECT r = hardware->TransformRect(RECT{frame[0], frame[1], frame[2], frame[3]}, 3, 2, false, false);
        m_Rect[0] = r.left;
        m_Rect[1] = r.top;
        m_Rect[2] = r.right;
        m_Rect[3] = r.bottom;
    }
    // Width and height are kept beside the edges so that a new left or top can move the rectangle
    // without resizing it.
    m_Width = m_Rect[2] - m_Rect[0];
    m_Height = m_Rect[3] - m_Rect[1];
    const struct {
        int32_t spin;
        int32_t maximum;
        int32_t position;
    } spins[] = {{live::kIdFrameLeftSpin, m_ImageWidth, m_Rect[0]},
                 {live::kIdFrameTopSpin, m_ImageHeight, m_Rect[1]},
                 {live::kIdFrameWidthSpin, m_ImageWidth, m_Width},
                 {live::kIdFrameHeightSpin, m_ImageHeight, m_Height}};
    for (const auto& s : spins) {
        HWND spin = GetDlgItem(s.spin);
        // The low word is the maximum and the high word the minimum. The cast to 16 bits leaves
        // the high word 0, so 1360 gives a range of 0 to 1360.
        SendMessage(spin, UDM_SETRANGE, 0, intptr_t(uint16_t(s.maximum)));
        SendMessage(spin, UDM_SETPOS, 0, intptr_t(uint16_t(s.position)));
    }
    SetFocus(GetDlgItem(live::kIdFrameLeft));
    WriteFields();
    // Set last: filling the spins and fields above raises change notifications, which must not be
    // taken for typing and written to the capability.
    m_Bound = true;
    return false;
}

void CSetFrameDlg::WriteFields() {
    // The panel's own writing is no change by the user.
    m_Writing = true;
    const std::pair<int32_t, int32_t> fields[] = {{live::kIdFrameLeft, m_Rect[0]},
                                                  {live::kIdFrameTop, m_Rect[1]},
                                                  {live::kIdFrameWidth, m_Width},
                                                  {live::kIdFrameHeight, m_Height}};
    // Setting a text sends EN_CHANGE back into OnCommand before the call returns, so the flag must
    // stay set until the last field is written.
    for (const auto& f : fields) SetDlgItemText(handle(), f.first, std::to_string(f.second));
    m_Writing = false;
}

bool CSetFrameDlg::OnCommand(uintptr_t wParam, intptr_t lParam) {
    const int32_t id = int32_t(LOWORD(wParam));
    const uint32_t code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == live::kIdFrameLeft || id == live::kIdFrameTop || id == live::kIdFrameWidth ||
                              id == live::kIdFrameHeight)) {
        if (m_Bound && !m_Writing) OnEditChange(id);
        return true;
    }
    if (id == live::kIdMainButton && code == BN_CLICKED) {
        // Restores the saved value before the host is asked to close the panel.
        if (m_Enable) m_Enable->SetValue(m_SavedEnable, CAPITEM_CURRENT, false, nullptr, true);
        if (Host()) Host()->closePanel();
        return true;
    }
    return CSidePanel::OnCommand(wParam, lParam);
}

// Limits the typed value by the other fields, updates the matching edge and stores the frame. The
// fields are rewritten only if the value was altered, so an accepted entry keeps its text and
// cursor.
void CSetFrameDlg::OnEditChange(int32_t id) {
    const std::string text = GetDlgItemText(handle(), id);
    const int32_t typed = live::LeadingNumber(text);
    int32_t v = typed;
    // 64-bit sums: a typed value may reach INT32_MAX.
    switch (id) {
    case live::kIdFrameLeft:
        // Moves the rectangle at constant width. With an image 1360 wide and a width of 400,
        // typing 1200 gives 960, and the right edge lands on 1360.
        v = std::min(typed, m_ImageWidth - m_Width);
        m_Rect[0] = v;
        m_Rect[2] = v + m_Width;
        break;
    case live::kIdFrameTop:
        v = std::min(typed, m_ImageHeight - m_Height);
        m_Rect[1] = v;
        m_Rect[3] = v + m_Height;
        break;
    case live::kIdFrameWidth:
        // Keeps the left edge and limits the width to the room on its right, with a minimum of 4.
        // From left 960 in a 1360 image, 500 becomes 400 and 2 becomes 4.
        v = std::max(std::min(typed, m_ImageWidth - m_Rect[0]), 4);
        m_Width = v;
        m_Rect[2] = int32_t(std::min<int64_t>(int64_t(m_Rect[0]) + v, m_ImageWidth));
        break;
    default:
        v = std::max(std::min(typed, m_ImageHeight - m_Rect[1]), 4);
        m_Height = v;
        m_Rect[3] = int32_t(std::min<int64_t>(int64_t(m_Rect[1]) + v, m_ImageHeight));
        break;
    }
    const CLiveWindowHost* source = WindowSource();
    ILiveHardware* hardware = source ? source->liveHardware() : nullptr;
    if (hardware && m_Frame) {
        const RECT r = hardware->TransformRect(RECT{m_Rect[0], m_Rect[1], m_Rect[2], m_Rect[3]}, 2, 3, false, false);
        // Stored quietly: the live display draws it from the capability.
        m_Frame->SetNotify(false);
        m_Frame->SetFrame(r.left, r.top, r.right, r.bottom, CAPITEM_CURRENT, nullptr, true);
        m_Frame->SetNotify(true);
    }
    // A pasted negative number counts as 0, and the edit says so.
    if (v != typed || text.find('-') != std::string::npos) WriteFields();
}

// ------------------------------------------------------------ chip size

CChipSizeDlg::CChipSizeDlg(const CSidePanelHost* host) : CSidePanel(host, live::kPanelChipSize) {}

// Only displays values. Without a source all fields stay empty, and without hardware just the
// pixel sizes do.
bool CChipSizeDlg::OnInitDialog() {
    CSidePanel::OnInitDialog();
    std::string pixelX, pixelY;
    if (const CLiveWindowHost* source = WindowSource()) {
        SetDlgItemText(handle(), live::kIdSensorWidth,
                       source->twain->GetCapString(CAP_CHIPSIZE_WIDTH, "", CAPITEM_CURRENT));
        SetDlgItemText(handle(), live::kIdSensorHeight,
                       source->twain->GetCapString(CAP_CHIPSIZE_HEIGHT, "", CAPITEM_CURRENT));
        if (ILiveHardware* hardware = source->liveHardware()) {
            char text[64];
            // The pixel reference is in hundredths of a micron, so 645 is shown as 6.4500.
            std::snprintf(text, sizeof text, "%.4f", hardware->PixelRefX() / 100.0);
            pixelX = text;
            std::snprintf(text, sizeof text, "%.4f", hardware->PixelRefY() / 100.0);
            pixelY = text;
        }
    }
    SetDlgItemText(handle(), live::kIdPixelWidth, pixelX);
    SetDlgItemText(handle(), live::kIdPixelHeight, pixelY);
    // Read-only rather than disabled, so the values can still be selected and copied.
    for (int32_t id : {int32_t(live::kIdSensorWidth), int32_t(live::kIdSensorHeight), int32_t(live::kIdPixelWidth),
                       int32_t(live::kIdPixelHeight)})
        SendMessage(GetDlgItem(id), EM_SETREADONLY, 1, 0);
    return true;
}

bool CChipSizeDlg::OnCommand(uintptr_t wParam, intptr_t lParam) {
    if (LOWORD(wParam) == uint32_t(live::kIdMainButton) && HIWORD(wParam) == BN_CLICKED) {
        if (Host()) Host()->closePanel();
        return true;
    }
    return CSidePanel::OnCommand(wParam, lParam);
}
