#pragma once
// The live window's own template, its toolbar pictures and the texts of its
// frame (system menu, start without camera), as the data source module's
// resource table takes them in. The pictures are drawn here, not stored
// artwork; the window's icon is the camera icon the panels already carry.
#include "LiveControls.h"

#include "ui/Controls.h"
#include "ui/Lists.h"
#include "ui/Window.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace live {

enum : uint32_t {
    kLiveImageTemplate = 22016,
    kAutoExposureBitmap = 22029,
    kWhiteBalanceBitmap = 22030,
    kLiveImageIcon = 2,
};

// Controls of the live window's template.
enum : int32_t {
    kIdAcquire = 216,
    kIdExposureLabel = 258,
    kIdExposureSlider = 359,
    kIdExposureValue = 22009,
    kIdHiddenValue1 = 22015,
    kIdHiddenValue2 = 22017,
    kIdHiddenValue3 = 22016,
    kIdGainLabel = 260,
    kIdGainSlider = 361,
    kIdGainValue = 22013,
    kIdSaturationLabel = 261,
    kIdSaturationSlider = 362,
    kIdSaturationValue = 22014,
    kIdHistogram = 255,
    kIdTree = 22051,
    kIdWhiteBalancePlace = 22049,
    kIdAutoExposurePlace = 246,
    kIdImageArea = 229,
    kIdLiveProgress = 22079,
    kIdFocusBar = 242,
    kIdSliderGroup = 22149,
    kIdStatusBar = 512,
    kIdAutoExposureToolbar = 100,
    kIdWhiteBalanceToolbar = 101,
};

// The system menu's item that puts the window back at its first place.
constexpr uint32_t kIdResetWindowPosition = 32928;

// A toolbar picture: 16 x 15, the toolbar's image size.
template <typename F>
pfres::ImageResource DrawToolbarPicture(uint32_t id, F colour) {
    const int32_t w = 16, h = 15;
    pfres::ImageResource image{pfres::ResourceName(id), w, h, {}};
    image.pixels.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) image.pixels[size_t(y) * size_t(w) + size_t(x)] = colour(x, y);
    return image;
}

// Automatic exposure: a sun, a disc with four rays, on the button face.
inline pfres::ImageResource MakeAutoExposurePicture() {
    return DrawToolbarPicture(kAutoExposureBitmap, [](int32_t x, int32_t y) -> uint32_t {
        const int32_t dx = x - 8, dy = y - 7;
        if (dx * dx + dy * dy <= 12) return 0xFFF0B000u;
        if ((dx == 0 && (dy == -6 || dy == -5 || dy == 5 || dy == 6)) ||
            (dy == 0 && (dx == -6 || dx == -5 || dx == 5 || dx == 6)))
            return 0xFFC08000u;
        return 0xFFD4D0C8u;
    });
}

// One-push white balance: a white square in a dark frame with a grey
// wedge, the neutral the balance aims at.
inline pfres::ImageResource MakeWhiteBalancePicture() {
    return DrawToolbarPicture(kWhiteBalanceBitmap, [](int32_t x, int32_t y) -> uint32_t {
        if (x < 2 || x > 13 || y < 1 || y > 13) return 0xFFD4D0C8u;
        if (x == 2 || x == 13 || y == 1 || y == 13) return 0xFF202020u;
        if (y > 7 && x - 2 < (y - 7) * 2) return 0xFF808080u;
        return 0xFFFFFFFFu;
    });
}

// Adds the live window's template, pictures and texts; a text or picture
// the table holds already stays as it is.
inline void AddCoreResources(pfres::ModuleResources* resources) {
    using namespace pfui;
    auto item = [](int32_t id, const char* cls, const char* text, uint32_t style, int32_t x, int32_t y, int32_t cx,
                   int32_t cy) {
        return pfres::DialogItem{id, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy};
    };
    const uint32_t group = WS_GROUP;
    const uint32_t slider = TBS_BOTH | TBS_NOTICKS | WS_TABSTOP;
    const std::string micro = "80 \xC2\xB5s";
    pfres::DialogTemplate live{
        pfres::ResourceName(kLiveImageTemplate),
        "Live Image",
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | DS_CONTEXTHELP |
            DS_SHELLFONT,
        0,
        0,
        384,
        214,
        8,
        "MS Shell Dlg",
        {item(kIdAcquire, WC_BUTTON, "&Acquire", BS_PUSHBUTTON | WS_TABSTOP, 4, 7, 122, 16),
         item(kIdExposureLabel, WC_STATIC, "&Exposure time:", SS_LEFT | group, 8, 27, 82, 8),
         item(kIdExposureSlider, TRACKBAR_CLASS, "Slider1", slider, 4, 35, 122, 11),
         item(kIdExposureValue, WC_STATIC, micro.c_str(), SS_RIGHT | group, 82, 27, 40, 8),
         item(kIdHiddenValue1, WC_STATIC, micro.c_str(), SS_RIGHT | group, 4, 17, 31, 8),
         item(kIdHiddenValue2, WC_STATIC, micro.c_str(), SS_RIGHT | group, 47, 17, 31, 8),
         item(kIdHiddenValue3, WC_STATIC, micro.c_str(), SS_RIGHT | group, 91, 17, 31, 8),
         item(kIdGainLabel, WC_STATIC, "&Gain:", SS_LEFT | group, 8, 47, 72, 8),
         item(kIdGainSlider, TRACKBAR_CLASS, "Slider1", slider, 4, 55, 122, 11),
         item(kIdGainValue, WC_STATIC, "7dB", SS_RIGHT | group, 83, 47, 39, 8),
         item(kIdSaturationLabel, WC_STATIC, "&Color Saturation:", SS_LEFT | group, 8, 67, 72, 8),
         item(-1, WC_STATIC, "|", SS_LEFT | group, 46, 83, 4, 6),
         item(kIdSaturationSlider, TRACKBAR_CLASS, "", slider, 4, 75, 122, 11),
         item(kIdSaturationValue, WC_STATIC, "0.0 x", SS_RIGHT | group, 83, 67, 39, 8),
         item(kIdHistogram, WC_STATIC, "", SS_BITMAP | SS_NOTIFY | SS_CENTERIMAGE | WS_TABSTOP, 4, 93, 142, 36),
         item(kIdTree, WC_TREEVIEW, "Tree1", TVS_INFOTIP | TVS_DISABLEDRAGDROP | WS_HSCROLL | WS_TABSTOP, 4, 134,
              142, 66),
         pfres::DialogItem{kIdWhiteBalancePlace, WC_BUTTON, "AW", WS_CHILD | WS_DISABLED | BS_ICON | BS_FLAT, 130, 8,
                           16, 14},
         pfres::DialogItem{kIdAutoExposurePlace, WC_BUTTON, "Check1",
                           WS_CHILD | WS_DISABLED | BS_AUTOCHECKBOX | BS_PUSHLIKE | BS_ICON | BS_FLAT, 130, 30, 16, 14},
         item(kIdImageArea, WC_STATIC, "", SS_CENTER | SS_CENTERIMAGE | group, 152, 7, 231, 193),
         item(kIdLiveProgress, PROGRESS_CLASS, "Progress1", PBS_SMOOTH, 4, 202, 68, 10),
         pfres::DialogItem{kIdFocusBar, WC_STATIC, "", WS_CHILD | group, 152, 7, 10, 193},
         item(kIdSliderGroup, WC_BUTTON, "", BS_GROUPBOX, 2, 20, 126, 71)}};
    resources->dialogs.push_back(live);
    auto addImage = [](std::vector<pfres::ImageResource>* list, pfres::ImageResource image) {
        for (const auto& held : *list)
            if (held.name == image.name) return;
        list->push_back(std::move(image));
    };
    addImage(&resources->bitmaps, MakeAutoExposurePicture());
    addImage(&resources->bitmaps, MakeWhiteBalancePicture());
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
