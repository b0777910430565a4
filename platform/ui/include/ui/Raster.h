#pragma once
// Pictures of windows: any window with its children rendered to an RGB
// picture and written as PNG or BMP, so a person can look at a dialog.
//
// Every top-level window keeps its own surface; its children draw into it.
// A picture shows what the windows' painting and any later drawing through
// their device contexts left there, after the paints still pending have
// run.
//
// With the environment variable VXC_UI_PICTURES naming a folder, the layer
// writes a picture of each top-level window there when it is first shown
// (a debugging aid, like the trace sink).
#include "ui/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pfui {

// Rows top-down, three bytes per pixel: red, green, blue.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;

    // 0x00RRGGBB; 0 outside.
    uint32_t pixel(int32_t x, int32_t y) const;
    COLORREF colour(int32_t x, int32_t y) const;
};

// The window's rectangle (frame included) with everything drawn in it;
// false for an invalid window. A hidden window renders what its surface
// holds.
bool RenderWindow(HWND hwnd, Picture* picture);
// A memory bitmap's pixels.
bool RenderBitmap(HBITMAP bitmap, Picture* picture);

bool WritePng(const Picture& picture, const std::string& path);
bool ReadPng(const std::string& path, Picture* picture);
// 24-bit, bottom-up, as the published bitmap file records lay it out.
bool WriteBmp(const Picture& picture, const std::string& path);
// By the path's extension: ".bmp" writes BMP, anything else PNG.
bool SaveWindowPicture(HWND hwnd, const std::string& path);

} // namespace pfui
