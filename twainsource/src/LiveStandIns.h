#pragma once
// Stand-in declaration of the live sharpening filter until the sharpening
// filter's own header comes; see LiveStandIns.cpp.
#include <cstdint>

using SharpenProgress = void (*)(int row, int rows, void* context);
void SharpenImage8(int width, int height, uint8_t* pixels, int rowLength, SharpenProgress progress, void* context,
                   int level);
