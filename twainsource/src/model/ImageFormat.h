#pragma once
// The format of an image buffer.
#include "ui/Types.h"

struct CImageFormat {
    pfui::SIZE size{0, 0};
    int channels = 3;
    int bits = 14;
    int bytes = 2;
};
