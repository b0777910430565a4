#include "BmpDatei.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

uint8_t To8(uint16_t v) { return static_cast<uint8_t>(v > 16383 ? 255 : v >> 6); }

}  // namespace

bool SchreibeBmp24(const std::string& path, const CI2Matrix& red, const CI2Matrix& green,
                   const CI2Matrix& blue) {
    const int w = red.columns, h = red.rows;
    const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;  // rows padded to 4 bytes
    const uint32_t pixelBytes = stride * static_cast<uint32_t>(h);
    std::vector<uint8_t> out;
    out.reserve(54 + pixelBytes);
    // File header (14 bytes), then the 40-byte information header.
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pixelBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(w));
    Put32(out, static_cast<uint32_t>(h));  // positive: bottom row first
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // no compression
    Put32(out, pixelBytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            out.push_back(To8(blue.data[row + x]));
            out.push_back(To8(green.data[row + x]));
            out.push_back(To8(red.data[row + x]));
        }
        for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < stride; ++pad) out.push_back(0);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && written;
}
