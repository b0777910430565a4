#pragma once
// A small 16-bit plane over its own pixels, for building test images in code.
#include "pixcore/Matrizen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct BaiPlane {
    BaiPlane(int rows, int columns, std::vector<uint16_t> v = {})
        : px(v.empty() ? std::vector<uint16_t>(std::size_t(rows) * columns) : v) {
        m.Init(rows, columns, px.data());
    }
    std::vector<uint16_t> px;
    CI2Matrix m;
};
