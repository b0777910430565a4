/*
 * Builds the dialog templates, one icon and the message texts for three side panels and appends
 * them to a module's resource lists. AddReferencePanelResources does the work in one pass: small
 * local helpers put the shared title block on a panel and mark controls that start hidden, and the
 * finished items then go into a template. Control ids tie the result to the panel classes, which
 * look their controls up by the same constants. The icon is computed pixel by pixel and is added
 * only when the module has none under its name.
 */
#pragma once
// The templates, texts and the step marker of the reference and scanner
// calibration panels, as the data source module's resource table takes
// them in. The marker is drawn here, not stored artwork.
#include "ReferencePanels.h"
#include "SidePanelResources.h"

#include <utility>
#include <vector>

namespace live {

// The step marker: a small dark arrow pointing right.
inline pfres::ImageResource MakePiezoMarkerIcon() {
    // Row 7 is the arrow's axis, where half is 0 and x runs from 4 to 11. Each row away from it
    // loses one pixel on the right: rows 2 and 12 have half 5 and keep x 4 to 6. Beyond them the
    // picture stays empty, so the arrow is 11 rows high.
    return DrawPicture(kPiezoMarkerIcon, 16, 16, [](int32_t x, int32_t y) -> uint32_t {
        const int32_t half = std::abs(y - 7);
        return x >= 4 && x <= 11 && x - 4 <= 7 - half && half <= 5 ? 0xFF303848u : 0x00000000u;
    });
}

inline void AddReferencePanelResources(pfres::ModuleResources* resources) {
    using namespace pfui;
    const uint32_t label = SS_LEFT;
    const uint32_t line = SS_ETCHEDHORZ | SS_SUNKEN;
    const uint32_t button = BS_PUSHBUTTON | WS_TABSTOP;
    // Puts the title and the line under it in front of the panel's own items. The list is taken by
    // value, so the caller's vector stays unchanged. The line ends at 28, which is why each
    // panel's text starts at 32.
    auto titled = [&](const char* title, std::vector<pfres::DialogItem> items) {
        items.insert(items.begin(), {PanelItem(kIdTitle, WC_STATIC, title, label, 4, 4, 112, 10),
                                     PanelItem(kIdTitleLine, WC_STATIC, "", line, 4, 26, 112, 2)});
        return items;
    };
    // Clears only the visible bit and keeps the other styles. The panel code shows such a control
    // when its operation starts or reaches a step.
    auto hidden = [](pfres::DialogItem item) {
        item.style &= ~uint32_t(WS_VISIBLE);
        return item;
    };

    resources->dialogs.push_back(PanelTemplate(
        kPanelBlackReference, 100,
        titled("Get black Reference",
               {PanelItem(kIdExplanation, WC_STATIC,
                          "Cover the lens so that no light reaches the camera, then click \xC2\xAB" "Start\xC2\xBB.",
                          label, 4, 32, 112, 34),
                hidden(PanelItem(kIdProgressBar, PROGRESS_CLASS, "", PBS_SMOOTH, 4, 68, 112, 8)),
                PanelItem(kIdMainButton, WC_BUTTON, "Start", button, 4, 80, 54, 14),
                PanelItem(kIdCancelButton, WC_BUTTON, "Cancel", button, 62, 80, 54, 14)})));

    resources->dialogs.push_back(PanelTemplate(
        kPanelWhiteReference, 100,
        titled("Acquire white reference",
               {PanelItem(kIdExplanation, WC_STATIC,
                          "Place an even, bright field in front of the camera. Set the exposure so that no pixel is "
                          "marked as over-exposed, then click \xC2\xAB" "Proceed\xC2\xBB.",
                          label, 4, 32, 112, 44),
                PanelItem(kIdProceed, WC_BUTTON, "Proceed", button, 4, 80, 54, 14),
                PanelItem(kIdCancelButton, WC_BUTTON, "Cancel", button, 62, 80, 54, 14)})));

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
    // The rows are 8 units apart, from 92 for step 0 to 116 for step 3, beside the four lines of
    // the resolution text that also starts at 92. A change to the spacing or to that text must
    // keep the two in line. The marker's text "#22054" names its icon by number and must match
    // kPiezoMarkerIcon.
    for (int step = 0; step < 4; ++step) {
        piezo.push_back(hidden(PanelItem(kPiezoMarkers[step], WC_STATIC, "#22054", SS_ICON, 4, 92 + 8 * step, 10, 8)));
        piezo.push_back(PanelItem(kPiezoResults[step], WC_STATIC, "unknown", label, 66, 92 + 8 * step, 50, 8));
    }
    // The template is built only after the loop, because titled copies the list as it stands at
    // the call.
    resources->dialogs.push_back(PanelTemplate(kPanelPiezoCalibration, 160, titled("Piezo Calibration", piezo)));

    // Looks for an icon of this name first, so that a module already holding one keeps it and gets
    // no second.
    bool marker = false;
    for (const auto& held : resources->icons) marker = marker || held.name == pfres::ResourceName(kPiezoMarkerIcon);
    if (!marker) resources->icons.push_back(MakePiezoMarkerIcon());

    // The panels ask for these by number: 140 and 142 after a success, 2428 to 2430 as the heading
    // of a failure, 136 for the panel that offers to save a white reference.
    const std::pair<uint32_t, const char*> texts[] = {
        {136, "Save / Delete\nShading reference"},
        {140, "Black reference has been successfully acquired."},
        {142, "Piezo calibration has been succesfully executed."},
        {2428, "Acquisition of black reference failed"},
        {2429, "Acquisition of white reference failed"},
        {2430, "Execution of piezo calibration failed"},
    };
    for (const auto& text : texts) resources->strings.emplace(text.first, text.second);
}

} // namespace live
