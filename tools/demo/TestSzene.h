#pragma once
// The known scene of the demo, made by code at the camera's frame size:
// colour bars on top, a grey ramp across the middle, a fine zone plate below.
#include "pixcore/Matrizen.h"

#include <cstdint>
#include <vector>

struct TestSzene {
    TestSzene(int rows, int columns);

    // Samples the scene through an RGGB filter (red at row 0, column 0).
    void Mosaik(CI2Matrix* bayer) const;

    int rows;
    int columns;
    int barsEnd;  // first row of the grey ramp
    int rampEnd;  // first row of the zone plate
    std::vector<uint16_t> red, green, blue;  // 14-bit, row-major
};

// PSNR of an 8-bit picture (24-bit DIB rows, bottom-up) against the scene
// brought to 8 bits, over the scene rows [from, to), every column and the
// edge rows included: an edge the development gets wrong must show in it.
double Psnr(const TestSzene& s, const uint8_t* dib, int width, int height, int from, int to);
