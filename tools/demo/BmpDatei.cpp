/*
 * Builds a complete 24-bit BMP file in memory, headers first and then the pixels, and writes it in
 * one go. Numbers go out byte by byte, lowest first, whatever the machine's byte order.
 */
#include "BmpDatei.h"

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

}  // namespace

// The pixels are copied unchanged, so dib must already hold height padded rows, bottom row first.
bool SchreibeDib24(const std::string& path, int width, int height, const uint8_t* dib) {
    if (width <= 0 || height <= 0 || !dib) return false;
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and takes 16.
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = stride * static_cast<uint32_t>(height);
    std::vector<uint8_t> out;
    out.reserve(54 + pixelBytes);
    // File header (14 bytes), then the 40-byte information header.
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pixelBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));  // positive: bottom row first
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);  // no compression
    Put32(out, pixelBytes);
    Put32(out, 2835);  // 72 dpi
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    out.insert(out.end(), dib, dib + pixelBytes);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write; its own failure
    // counts too.
    return std::fclose(f) == 0 && written;
}
