/*
 * Builds the dialog templates, pixel-drawn icons and strings of the work panels and puts them into
 * a module's resource table. Control ids and positions are set here, and the panel classes later
 * find their controls by the same ids, so both sides have to change together. Icons and strings
 * that the table already holds win over the ones built here. Templates are appended without such a
 * test, so the table should be filled once.
 */
#pragma once
// The templates, texts and icons of the reference, scanner calibration,
// save/delete, set-frame and chip-size panels, as the data source module's
// resource table takes them in. The icons are drawn here, not stored
// artwork.
#include "live/ReferencePanels.h"
#include "live/SidePanelResources.h"
#include "live/WorkPanels.h"

#include <utility>
#include <vector>

namespace live {

// The step marker: a small dark arrow pointing right.
inline pfres::ImageResource MakePiezoMarkerIcon() {
    // Pixels are 0xAARRGGBB, and alpha 0 is transparent.
    return DrawPicture(kPiezoMarkerIcon, 16, 16, [](int32_t x, int32_t y) -> uint32_t {
        const int32_t half = std::abs(y - 7);
        // Each row starts at column 4 and loses one pixel at the right for each row away from row
        // 7. Row 7 fills columns 4 to 11, while row 2 has half = 5 and fills only columns 4 to 6.
        return x >= 4 && x <= 11 && x - 4 <= 7 - half && half <= 5 ? 0xFF303848u : 0x00000000u;
    });
}

// The save/delete panel's icon: a disk; the read-only mark: a padlock.
inline pfres::ImageResource MakeSaveDeleteIcon() {
    // The tests run from outside to inside and the first match wins, so the body colour must come
    // last or it would cover label and shutter.
    return DrawPicture(kSaveDeleteIcon, 20, 20, [](int32_t x, int32_t y) -> uint32_t {
        if (x < 2 || x > 17 || y < 2 || y > 17) return 0x00000000u;
        if (y >= 3 && y <= 8 && x >= 5 && x <= 14) return 0xFFE8ECF0u;   // label
        if (y >= 12 && y <= 16 && x >= 7 && x <= 12) return 0xFF9098A8u;  // shutter
        return 0xFF3050A0u;
    });
}

inline pfres::ImageResource MakeReadOnlyIcon() {
    return DrawPicture(kReadOnlyIcon, 16, 16, [](int32_t x, int32_t y) -> uint32_t {
        // The body fills rows 7 to 14. The shackle stands on it in rows 2 to 6 as two one-pixel
        // posts at columns 5 and 10, joined by a bar in row 2.
        const bool body = y >= 7 && y <= 14 && x >= 3 && x <= 12;
        const bool shackle = y >= 2 && y <= 6 && (x == 5 || x == 10 || (y == 2 && x >= 5 && x <= 10));
        return body || shackle ? 0xFFB08020u : 0x00000000u;
    });
}

// Coordinates in all templates are dialog units. The shared style sets come first, then the two
// helpers, then one template for each panel.
inline void AddWorkPanelResources(pfres::ModuleResources* resources) {
    using namespace pfui;
    const uint32_t label = SS_LEFT;
    const uint32_t line = SS_ETCHEDHORZ | SS_SUNKEN;
    const uint32_t button = BS_PUSHBUTTON | WS_TABSTOP;
    // Puts the title and the etched line under it in front of the panel's own controls. The list
    // is taken by value, so a caller's vector stays as it was.
    auto titled = [&](const char* title, std::vector<pfres::DialogItem> items) {
        items.insert(items.begin(), {PanelItem(kIdTitle, WC_STATIC, title, label, 4, 4, 112, 10),
                                     PanelItem(kIdTitleLine, WC_STATIC, "", line, 4, 26, 112, 2)});
        return items;
    };
    // Clears the visible bit: the control is created with the panel but stays unseen until code
    // shows it, as CheckName does with the forbidden-characters hint.
    auto hidden = [](pfres::DialogItem item) {
        item.style &= ~uint32_t(WS_VISIBLE);
        return item;
    };

    // The progress bar has its own strip at 68 to 76, between the text that ends at 66 and the
    // buttons at 80, so showing it covers nothing. The literal is broken after the hex escape
    // because an escape goes on swallowing hex digits from the text behind it.
    resources->dialogs.push_back(PanelTemplate(
        kPanelBlackReference, 100,
        titled("Get black Reference",
               {PanelItem(kIdExplanation, WC_STATIC,
                          "Cover the lens so that no light reaches the camera, then click \xC2\xAB" "Start\xC2\xBB.",
                          label, 4, 32, 112, 34),
                hidden(PanelItem(kIdProgressBar, PROGRESS_CLASS, "", PBS_SMOOTH, 4, 68, 112, 8)),
                PanelItem(kIdMainButton, WC_BUTTON, "Start", button, 4, 80, 54, 14),
                PanelItem(kIdCancelButton, WC_BUTTON, "Cancel", button, 62, 80, 54, 14)})));

    // Without a progress bar the text may run down to 76. The go-ahead button has the id
    // kIdProceed here, not kIdMainButton as in the black reference panel.
    resources->dialogs.push_back(PanelTemplate(
        kPanelWhiteReference, 100,
        titled("Acquire white reference",
               {PanelItem(kIdExplanation, WC_STATIC,
                          "Place an even, bright field in front of the camera. Set the exposure so that no pixel is "
                          "marked as over-exposed, then click \xC2\xAB" "Proceed\xC2\xBB.",
                          label, 4, 32, 112, 44),
                PanelItem(kIdProceed, WC_BUTTON, "Proceed", button, 4, 80, 54, 14),
                PanelItem(kIdCancelButton, WC_BUTTON, "Cancel", button, 62, 80, 54, 14)})));

    // The four resolutions are one static text with line breaks. A text line is 8 dialog units
    // high, so they fall at 92, 100, 108 and 116, where the loop below places the markers and
    // results.
    std::vector<pfres::DialogItem> piezo{
        PanelItem(kIdExplanation, WC_STATIC,
                  "Place a grid structure in front of the camera lense and focus on it. Then misadjust focus, that the "
                  "structure appears slightly unsharp.",
                  label, 4, 32, 112, 42),
        PanelItem(kIdSecondLine, WC_STATIC, "", line, 4, 76, 112, 2),
        PanelItem(-1, WC_STATIC, "Resolution:", label, 16, 82, 48, 8),
        PanelItem(kIdResolutions, WC_STATIC, "1360 x 1024\n4080 x 3072\n2720 x 2048\n4080 x 3072", label, 16, 92, 48,
                  34),
        PanelItem(kIdMessageText, WC_STATIC, "x/y error (\xC2\xB5m):", label, 66, 82, 50, 8),
        hidden(PanelItem(kIdProgressBar, PROGRESS_CLASS, "", PBS_SMOOTH, 4, 130, 112, 8)),
        PanelItem(kIdMainButton, WC_BUTTON, "Start", button, 4, 142, 54, 14),
        PanelItem(kIdCancelButton, WC_BUTTON, "Cancel", button, 62, 142, 54, 14),
    };
    // Adds one marker and one result for each resolution line; step 3 lands at 92 + 8 * 3 = 116. A
    // static text of the form "#number" names an icon resource by its number.
    for (int step = 0; step < 4; ++step) {
        piezo.push_back(hidden(PanelItem(kPiezoMarkers[step], WC_STATIC, "#22054", SS_ICON, 4, 92 + 8 * step, 10, 8)));
        piezo.push_back(PanelItem(kPiezoResults[step], WC_STATIC, "unknown", label, 66, 92 + 8 * step, 50, 8));
    }
    resources->dialogs.push_back(PanelTemplate(kPanelPiezoCalibration, 160, titled("Piezo Calibration", piezo)));

    const uint32_t edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    // Each entry is followed by a space, and the last character is then dropped. The heading keeps
    // the string from being empty at that point.
    std::string forbidden = "Do not use these characters:\n";
    for (const char* c : kForbiddenNameCharacters) forbidden += std::string(c) + " ";
    forbidden.pop_back();
    // Built without the title helper, since an icon and a description take the title's place. Mind
    // the ids: Save carries kIdCancelButton and Close carries kIdMainButton, and CSaveDeleteDlg2
    // relies on that. Save and Delete start disabled until CheckName has judged the name.
    resources->dialogs.push_back(PanelTemplate(
        kPanelSaveDelete, 116,
        {PanelItem(-1, WC_STATIC, "#22051", SS_ICON, 4, 4, 20, 20),
         PanelItem(kIdExplanation, WC_STATIC, "", label, 28, 4, 88, 20),
         PanelItem(kIdTitleLine, WC_STATIC, "", line, 4, 26, 112, 2),
         PanelItem(-1, WC_STATIC, "&Name:", label, 4, 34, 40, 8),
         // The window layer drops no list: the box is as tall as its field,
         // which leaves the buttons under it free.
         PanelItem(kIdNameCombo, WC_COMBOBOX, "", CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 4, 44, 112, 12),
         PanelItem(kIdCancelButton, WC_BUTTON, "&Save", button | WS_DISABLED, 4, 62, 54, 14),
         PanelItem(kIdDeleteButton, WC_BUTTON, "&Delete", button | WS_DISABLED, 62, 62, 54, 14),
         PanelItem(kIdMainButton, WC_BUTTON, "&Close", button, 62, 80, 54, 14),
         PanelItem(kIdReadOnlyIcon, WC_STATIC, "#22061", SS_ICON, 4, 80, 16, 16),
         hidden(PanelItem(kIdForbiddenHint, WC_STATIC, forbidden, label, 4, 98, 112, 16))}));

    // UDS_AUTOBUDDY ties a spin control to the control created just before it, and UDS_SETBUDDYINT
    // writes its position there as text. Thousands separators stay off because LeadingNumber stops
    // at the first non-digit and would read "1,024" as 1.
    const uint32_t spin = UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
    // The title is a placeholder that CSetFrameDlg replaces with the capability's name when the
    // panel opens.
    std::vector<pfres::DialogItem> frame{PanelItem(kIdTitle, WC_STATIC, "Set xxx Area / Rectangle", label, 4, 4, 112, 10),
                                         PanelItem(kIdTitleLine, WC_STATIC, "", line, 4, 26, 112, 2)};
    const struct {
        const char* label;
        int32_t edit, spin;
    } rows[] = {{"&Left:", kIdFrameLeft, kIdFrameLeftSpin},
                {"&Top:", kIdFrameTop, kIdFrameTopSpin},
                {"&Width:", kIdFrameWidth, kIdFrameWidthSpin},
                {"&Height:", kIdFrameHeight, kIdFrameHeightSpin}};
    int32_t y = 34;
    for (const auto& row : rows) {
        // The order label, edit, spin matters: the label's access key moves to the next control,
        // and the spin takes the preceding edit as its buddy. The label sits 2 lower to centre its
        // 8 units on the field's 12.
        frame.push_back(PanelItem(-1, WC_STATIC, row.label, label, 4, y + 2, 40, 8));
        frame.push_back(PanelItem(row.edit, WC_EDIT, "", edit | ES_NUMBER, 48, y, 56, 12));
        frame.push_back(PanelItem(row.spin, UPDOWN_CLASS, "", spin, 104, y, 12, 12));
        y += 16;
    }
    // Four rows of 16 bring y from 34 to 98, so the button lies at 100.
    frame.push_back(PanelItem(kIdMainButton, WC_BUTTON, "&OK", button, 62, y + 2, 54, 14));
    resources->dialogs.push_back(PanelTemplate(kPanelSetFrame, 112, frame));

    // The fields omit ES_NUMBER because their values have decimals; CChipSizeDlg makes them
    // read-only when it opens.
    resources->dialogs.push_back(PanelTemplate(
        kPanelChipSize, 112,
        titled("Chip size", {PanelItem(-1, WC_STATIC, "&Sensor (in mm):", label, 4, 32, 112, 8),
                             PanelItem(kIdSensorWidth, WC_EDIT, "", edit, 4, 42, 54, 12),
                             PanelItem(kIdSensorHeight, WC_EDIT, "", edit, 62, 42, 54, 12),
                             PanelItem(-1, WC_STATIC, "&Pixel (in microns):", label, 4, 60, 112, 8),
                             PanelItem(kIdPixelWidth, WC_EDIT, "", edit, 4, 70, 54, 12),
                             PanelItem(kIdPixelHeight, WC_EDIT, "", edit, 62, 70, 54, 12),
                             PanelItem(kIdMainButton, WC_BUTTON, "&Close", button, 62, 90, 54, 14)})));

    // The loop variable is a copy, as elements of an initializer list are const and could not be
    // moved from.
    for (pfres::ImageResource icon : {MakePiezoMarkerIcon(), MakeSaveDeleteIcon(), MakeReadOnlyIcon()}) {
        bool held = false;
        for (const auto& present : resources->icons) held = held || present.name == icon.name;
        if (!held) resources->icons.push_back(std::move(icon));
    }

    const std::pair<uint32_t, const char*> texts[] = {
        {135, "Save / Delete\nConfiguration"},
        {136, "Save / Delete\nShading reference"},
        {137, "Save / Delete\n- White Balance\n- Color Calibration"},
        {138, "Set %1"},
        {140, "Black reference has been successfully acquired."},
        {142, "Piezo calibration has been succesfully executed."},
        {2428, "Acquisition of black reference failed"},
        {2429, "Acquisition of white reference failed"},
        {2430, "Execution of piezo calibration failed"},
    };
    // emplace leaves an existing string with the same number untouched.
    for (const auto& text : texts) resources->strings.emplace(text.first, text.second);
}

} // namespace live
