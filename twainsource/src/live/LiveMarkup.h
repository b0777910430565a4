#pragma once
// The markings the live window writes straight into a display bitmap's
// bytes before it is painted once: overlay frames, the crosshair bands, the
// under- and over-exposure colouring and the mean colour of a rectangle.
// They take the display's size as an argument, so that a frame or a band
// stays at least one display pixel wide once the bitmap is scaled down.
//
// Every function checks the header first (positive width, a height, 8 or 24
// bits as it needs) and writes only inside the rows the header describes;
// the caller guarantees that the rows follow the header in memory.
//
// Thread rules: no state; any thread, one bitmap at a time.
#include "base/Bitmap.h"

#include "ui/Types.h"

#include <cstdint>

namespace livemarkup {

// The bytes of pixel (x, y) in bitmap rows (row 0 is the bottom one of a
// bottom-up bitmap): bits + y x row bytes + x x (bits per pixel / 8).
uint8_t* DIBPixelAddress(pfbase::BITMAPINFOHEADER* header, int32_t x, int32_t y);

// True when the header describes a bitmap the markings can work on: a
// header of at least its own size, width above 0, a height other than 0
// and 8 or 24 bits per pixel.
bool IsMarkable(const pfbase::BITMAPINFOHEADER* header);

// trunc(max(1.0, imageSize / displaySize + 1.0)); 1 for a display of no
// size (nothing is scaled then).
int32_t LineWidth(int32_t imageSize, int32_t displaySize);

// A frame round `rect` (top-down image pixels) in a 24-bit bitmap, widened
// by 2, clipped to the bitmap, LineWidth(width, displayWidth) pixels thick
// inwards. Other bit depths are left alone.
void DrawFrame(pfbase::BITMAPINFOHEADER* header, const pfui::RECT& rect, pfui::COLORREF colour,
               int32_t displayWidth);

// The crosshair bands: LineWidth(width, displayWidth) columns from column
// width / 2 over all rows and LineWidth(height, displayHeight) rows from
// row height / 2 over all columns. A 24-bit pixel gets the colour, an
// 8-bit pixel `index`.
void DrawCrossBands(pfbase::BITMAPINFOHEADER* header, pfui::COLORREF colour, uint8_t index, int32_t displayWidth,
                    int32_t displayHeight);

// The thresholds of the exposure zones after the gamma correction: below
// `low` is under-exposed, above `high` over-exposed.
struct ExposureThresholds {
    int32_t low;
    int32_t high;
};
ExposureThresholds ExposureZoneThresholds(double gamma);

// Colours under-exposed parts pure blue and over-exposed parts pure red: in
// an 8-bit single-plane bitmap through its palette (entries 0 .. low - 1
// and high .. 255), in a 24-bit bitmap pixel by pixel.
void MarkZones(pfbase::BITMAPINFOHEADER* header, const ExposureThresholds& t);

// The mean colour of the 24-bit pixels in [left, right) x [top, bottom) of
// bitmap rows, clipped to the bitmap; black when nothing is left.
pfui::COLORREF MeanColour(pfbase::BITMAPINFOHEADER* header, const pfui::RECT& bitmapRows);

} // namespace livemarkup
