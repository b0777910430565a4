#pragma once
// The sharpening filter of captured images and of the live display: the
// luminance of each inner pixel is sharpened with one of five 3 x 3 kernels
// and the pixel takes the local mean colour shifted by the change of
// luminance, so edges get crisper without coloured fringes.
//
// Both forms filter in place, in one pass, with two row buffers: every
// output is computed from unfiltered input. The border rows and columns
// stay as they are; an image of fewer than three rows is left alone.
// Pixels are grey (one sample) or blue, green, red.
//
// No state: any thread may call them on an image it owns.
#include <cstdint>

// Called after each filtered row with (row - 1, height - 2, context).
using SharpenProgressProc = void (*)(int row, int rows, void* context);

// The kernel levels 0 to 4 (ICAP_SHARPEN2 values 1 to 5); a level outside
// them leaves the image unchanged.
constexpr int kSharpenLevels = 5;

// `rowLength` counts samples (bytes of 8-bit rows, words of 16-bit rows);
// a row length of at least three samples per pixel means colour, a shorter
// one grey. A row length below the width, a null image or a size below one
// pixel leaves everything unchanged.
void SharpenImage8(int width, int height, uint8_t* pixels, int rowLength, SharpenProgressProc progress,
                   void* context, int level);
void SharpenImage16(int width, int height, uint16_t* pixels, int rowLength, SharpenProgressProc progress,
                    void* context, int level);
