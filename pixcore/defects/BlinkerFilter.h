#pragma once
// Contrast filters that flag pixels standing out against their same-colour
// neighbours of a Bayer mosaic, the map built from a mark image, and the dark
// subtraction that repairs pixels bright in the raw frame.
//
// The contrast of grey values v and w with offset k is
// |v - w| x 1024 / (k + min(v, w)): a relative difference in 1/1024 in which
// the offset damps dark pixels.
#include "pixcore/BlemishPixel.h"
#include "pixcore/Matrizen.h"

// The contrast of v against w, as defined above.
inline int BlinkerKontrast(int v, int w, int offset) {
    const int d = v > w ? v - w : w - v;
    const int m = v < w ? v : w;
    return static_cast<int>(static_cast<long long>(d) * 1024 / (offset + m));
}

// All eight same-colour neighbours must pass; out gets the smallest contrast.
// 1, or -1 (nothing written) for threshold or offset below 1, a missing image
// or images of different size. A contrast above 65535 is stored as 65535.
int BlinkerFilter3BM(int threshold, int offset, CI2Matrix* in, CI2Matrix* out);
// Failing neighbours tolerated while fewer than failLimit; out gets the
// smallest of the eight contrasts plus 1 (saturating at 65535).
int BlinkerFilter4BM(int threshold, int offset, int failLimit, CI2Matrix* in, CI2Matrix* out);
// Empties the map's point list and appends (rowOffset + y, columnOffset + x)
// for every mark above the threshold, row-major. 0; -1 without a map or
// mark image.
int ExtractBlinkerPixel(int threshold, CI2Matrix* marks, CBlemishPixel2* map, int columnOffset, int rowOffset);
// out = max(0, frame - dark); then every pixel at or above the threshold in
// the frame is repaired in out by the point correction. 0; -1 when the
// images differ in size or one is missing. Throws the int 2 when the work
// list cannot be allocated (out then holds the plain difference).
int SchwarzabzugMitBlinkerkorrektur(int threshold, CI2Matrix* frame, CI2Matrix* dark, CI2Matrix* out);
