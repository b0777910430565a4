#pragma once
// Reading back the bitmap files the TWAIN test application writes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace roadtest {

// A bitmap file: its header's size and bit count, and its pixel rows
// (bottom-up, each padded to whole words).
struct BitmapFile {
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::size_t stride = 0;
    std::vector<uint8_t> pixels;
};
inline bool ReadBitmap(const std::string& path, BitmapFile* out) {
    // In one read: byte by byte, an 8 MB picture costs seconds under the
    // sanitizers.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    std::vector<uint8_t> bytes(std::size_t(size), 0);
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return false;
    if (bytes.size() < 54) return false;
    uint32_t offset;
    std::memcpy(&offset, bytes.data() + 10, 4);
    std::memcpy(&out->width, bytes.data() + 18, 4);
    std::memcpy(&out->height, bytes.data() + 22, 4);
    std::memcpy(&out->bits, bytes.data() + 28, 2);
    if (out->width <= 0 || out->height <= 0 || offset > bytes.size()) return false;
    out->stride = (std::size_t(out->width) * out->bits + 31) / 32 * 4;
    if (bytes.size() - offset < out->stride * std::size_t(out->height)) return false;
    out->pixels.assign(bytes.begin() + offset, bytes.begin() + offset + long(out->stride * std::size_t(out->height)));
    return true;
}

} // namespace roadtest
