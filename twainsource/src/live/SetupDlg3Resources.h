#pragma once
// The template of the "Live Image" window, its toolbar pictures and the
// texts of its frame, as the data source module's resource table takes them
// in. The pictures are drawn here, not stored artwork; the window's icon is
// the camera icon the panels carry (icon 2).
#include "live/SetupDlg3.h"
#include "live/SidePanelResources.h"

#include "ui/Controls.h"
#include "ui/Lists.h"
#include "ui/Window.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace live {

enum : uint32_t {
    kLiveWindowIcon = 2,
    kAutoExposureBitmap = 22029,
    kWhiteBalanceBitmap = 22030,
    // The system menu's item that puts the window back at its first place.
    kResetWindowPosition = 32928,
};

// A toolbar picture of 16 x 15 pixels, the toolbar's image size.
template <typename F>
pfres::ImageResource DrawToolbarPicture(uint32_t id, F colour) {
    return DrawPicture(id, 16, 15, colour);
}

// Automatic exposure: a sun (a disc with four rays) on the button face.
inline pfres::ImageResource MakeAutoExposurePicture() {
    return DrawToolbarPicture(kAutoExposureBitmap, [](int32_t x, int32_t y) -> uint32_t {
        const int32_t dx = x - 8, dy = y - 7;
        if (dx * dx + dy * dy <= 12) return 0xFFF0B000u;
        const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        if ((dx == 0 && ay >= 5 && ay <= 6) || (dy == 0 && ax >= 5 && ax <= 6)) return 0xFFC08000u;
        return 0xFFD4D0C8u;
    });
}

// One-push white balance: a white card in a dark frame with a grey wedge,
// the neutral the balance aims at.
inline pfres::ImageResource MakeWhiteBalancePicture() {
    return DrawToolbarPicture(kWhiteBalanceBitmap, [](int32_t x, int32_t y) -> uint32_t {
        if (x < 2 || x > 13 || y < 1 || y > 13) return 0xFFD4D0C8u;
        if (x == 2 || x == 13 || y == 1 || y == 13) return 0xFF202020u;
        if (y > 7 && x - 2 < (y - 7) * 2) return 0xFF808080u;
        return 0xFFFFFFFFu;
    });
}

inline void AddSetupDlg3Resources(pfres::ModuleResources* resources) {
    using namespace pfui;
    using namespace setupdlg;
    const uint32_t text = WS_GROUP;
    const uint32_t slider = TBS_BOTH | TBS_NOTICKS | WS_TABSTOP;
    std::vector<pfres::DialogItem> items{
        PanelItem(kAcquireButton, WC_BUTTON, "&Acquire", BS_PUSHBUTTON | WS_TABSTOP, 4, 7, 122, 16),
        PanelItem(kExposureLabel, WC_STATIC, "&Exposure time:", SS_LEFT | text, 8, 27, 82, 8),
        PanelItem(kExposureSlider, TRACKBAR_CLASS, "Slider1", slider, 4, 35, 122, 11),
        PanelItem(kExposureText, WC_STATIC, "80 \xC2\xB5s", SS_RIGHT | text, 82, 27, 40, 8),
        PanelItem(kHiddenText1, WC_STATIC, "80 \xC2\xB5s", SS_RIGHT | text, 4, 17, 31, 8),
        PanelItem(kHiddenText2, WC_STATIC, "80 \xC2\xB5s", SS_RIGHT | text, 47, 17, 31, 8),
        PanelItem(kHiddenText3, WC_STATIC, "80 \xC2\xB5s", SS_RIGHT | text, 91, 17, 31, 8),
        PanelItem(kGainLabel, WC_STATIC, "&Gain:", SS_LEFT | text, 8, 47, 72, 8),
        PanelItem(kGainSlider, TRACKBAR_CLASS, "Slider1", slider, 4, 55, 122, 11),
        PanelItem(kGainText, WC_STATIC, "7dB", SS_RIGHT | text, 83, 47, 39, 8),
        PanelItem(kSaturationLabel, WC_STATIC, "&Color Saturation:", SS_LEFT | text, 8, 67, 72, 8),
        // The mark of 1.0 under the saturation slider, a line high.
        PanelItem(-1, WC_STATIC, "|", SS_LEFT | text, 46, 83, 4, 8),
        PanelItem(kSaturationSlider, TRACKBAR_CLASS, "", slider, 4, 75, 122, 11),
        PanelItem(kSaturationText, WC_STATIC, "0.0 x", SS_RIGHT | text, 83, 67, 39, 8),
        PanelItem(kHistogram, WC_STATIC, "", SS_BITMAP | SS_NOTIFY | SS_CENTERIMAGE | WS_TABSTOP, 4, 93, 142, 36),
        PanelItem(kTree, WC_TREEVIEW, "Tree1", TVS_INFOTIP | TVS_DISABLEDRAGDROP | WS_HSCROLL | WS_TABSTOP, 4, 134,
                  142, 66),
        PanelItem(kWhiteBalancePlace, WC_BUTTON, "AW", BS_PUSHBUTTON | BS_ICON | BS_FLAT | WS_DISABLED, 130, 8, 16,
                  14),
        PanelItem(kAutoExposurePlace, WC_BUTTON, "Check1",
                  BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_ICON | BS_FLAT | WS_DISABLED, 130, 30, 16, 14),
        PanelItem(kImageArea, WC_STATIC, "", SS_CENTER | SS_CENTERIMAGE | text, 152, 7, 231, 193),
        PanelItem(kProgressBar, PROGRESS_CLASS, "Progress1", PBS_SMOOTH, 4, 202, 68, 10),
        PanelItem(kFocusBar, WC_STATIC, "", text, 152, 7, 10, 193),
        PanelItem(kSliderGroup, WC_BUTTON, "", BS_GROUPBOX, 2, 20, 126, 71),
    };
    // The two place holders and the focus bar start hidden.
    for (auto& item : items)
        if (item.id == kWhiteBalancePlace || item.id == kAutoExposurePlace || item.id == kFocusBar)
            item.style &= ~uint32_t(WS_VISIBLE);
    resources->dialogs.push_back(pfres::DialogTemplate{
        pfres::ResourceName(kTemplate), "Live Image",
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | DS_CONTEXTHELP |
            DS_SHELLFONT,
        0, 0, 384, 214, 8, "MS Shell Dlg", std::move(items)});
    auto addImage = [](std::vector<pfres::ImageResource>* list, pfres::ImageResource image) {
        for (const auto& held : *list)
            if (held.name == image.name) return;
        list->push_back(std::move(image));
    };
    addImage(&resources->bitmaps, MakeAutoExposurePicture());
    addImage(&resources->bitmaps, MakeWhiteBalancePicture());
    addImage(&resources->icons, MakeProgressIcon());
    const std::pair<uint32_t, const char*> texts[] = {
        {804, "No Camera"},
        {2056, "Please connect camera and restart application!"},
        {2074, "Camera reconnected\n\nOK!"},
        {2075, "Camera reconnected\n\nbut failed!"},
        {2402, "Creation of user interface failed!\n(Probably not enough free memory available.)"},
        {2403, "No camera activated"},
        {2606, "Reset window position"},
    };
    for (const auto& text : texts) resources->strings.emplace(text.first, text.second);
}

} // namespace live
