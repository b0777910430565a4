#pragma once
// The templates and the wheel picture of the live window's own controls, as
// the data source module's resource table takes them in.
#include "live/LiveControls.h"

#include "common/Dib.h"

#include "ui/Controls.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

namespace live {

// The wheel picture's size. An odd width, as the picture always had: a
// click on its rim may then report a saturation just above 100.
constexpr int32_t kWheelSize = 101;
// Outside the circle: the classic button face, the tool window's own.
constexpr uint32_t kWheelBackground = 0xD4D0C8;

// The wheel picture: a hue circle of `width` x `height` whose colour at
// every point is the hue and saturation a click there gives.
inline pfres::ImageResource MakeColorWheelImage(int32_t width, int32_t height) {
    pfres::ImageResource image{pfres::ResourceName(kColorWheelBitmap), width, height, {}};
    if (width <= 1 || height <= 0) return image;
    image.pixels.assign(size_t(width) * size_t(height), 0xFF000000u | kWheelBackground);
    const double rim = width * 0.5;
    const int32_t half = width / 2;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The inverse of the polar mapping, as a click reads it.
            const double dx = x - half;
            const double dy = height / 2 - y;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > rim) continue;
            const double r = std::max(1e-5, d);
            int32_t hue = int32_t(std::acos(std::max(-1.0, std::min(1.0, dx / r))) * 57.29577951471995);
            if (dy < 0) hue = 360 - hue;
            hue %= 360;
            const int32_t saturation = std::min(100, int32_t(d / half * 100));
            // The full hue, mixed with white towards the centre.
            const pfui::COLORREF full = HueToColor(uint32_t(hue), 100);
            auto mix = [saturation](uint32_t c) { return 255 - (255 - c) * uint32_t(saturation) / 100; };
            const uint32_t red = mix(pfui::GetRValue(full)), green = mix(pfui::GetGValue(full)),
                           blue = mix(pfui::GetBValue(full));
            image.pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | (red << 16) | (green << 8) | blue;
        }
    }
    return image;
}

// Adds the templates and pictures of the controls to the module's
// resources.
inline void AddLiveControlResources(pfres::ModuleResources* resources) {
    using namespace pfui;
    pfres::DialogTemplate wheel{pfres::ResourceName(kColorWheelTemplate),
                                "Color correction",
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                                0,
                                0,
                                113,
                                105,
                                8,
                                "MS Shell Dlg",
                                {{int32_t(kColorWheelImageId), WC_STATIC, "#210",
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_BITMAP | SS_NOTIFY, 23, 21, 67, 62}},
                                WS_EX_TOOLWINDOW};
    pfres::DialogTemplate fullScreen{pfres::ResourceName(kFullScreenTemplate),
                                     "",
                                     WS_POPUP | DS_SETFONT,
                                     0,
                                     0,
                                     200,
                                     150,
                                     8,
                                     "MS Shell Dlg",
                                     {}};
    resources->dialogs.push_back(wheel);
    resources->dialogs.push_back(fullScreen);
    resources->bitmaps.push_back(MakeColorWheelImage(kWheelSize, kWheelSize));
}

} // namespace live
