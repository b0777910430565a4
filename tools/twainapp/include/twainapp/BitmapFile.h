#pragma once
// Bitmap files from what a TWAIN transfer delivers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace twainapp {

// Writes a packed device-independent bitmap (header, colour table, rows) of
// `size` bytes behind a file header. The header is checked against `size`
// first; "" on success, else why not.
std::string WritePackedDib(const std::string& path, const uint8_t* dib, std::size_t size);

// Writes rows delivered top row first, `rowBytes` apart, as a bottom-up
// bitmap of `bitsPerPixel` 8 (with a grey ramp as colour table) or 24 (rows
// in the bitmap's own blue, green, red order); rows of 16 or 48 bits per
// pixel (16-bit samples, low byte first) are written as 8 or 24 bits from
// each sample's high byte. "" on success, else why not.
std::string WriteTopDownRows(const std::string& path, int width, int height, int bitsPerPixel,
                             const std::vector<uint8_t>& rows, std::size_t rowBytes);

} // namespace twainapp
