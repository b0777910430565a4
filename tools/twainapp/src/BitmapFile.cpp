/*
 * Builds Windows bitmap files from two kinds of pixel data and gives back an empty string on
 * success or a message on failure. WritePackedDib checks a ready device-independent bitmap and
 * puts a file header before it. WriteTopDownRows composes the whole bitmap from plain rows,
 * narrowing 16-bit samples first. Both finish through FileHeader and WriteFile, so checks come
 * before the target file is created.
 */
#include "twainapp/BitmapFile.h"

#include "base/Bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace twainapp {
namespace {

// Rows of a bitmap are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31)
// / 32 = 4 words, so 16 bytes for 15 used.
uint64_t RowBytes(uint64_t width, uint64_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

// Writes the parts one after another; `sizes` runs parallel to `parts`. A write that fails midway
// leaves the partial file in place.
std::string WriteFile(const std::string& path, const std::vector<const void*>& parts,
                      const std::vector<std::size_t>& sizes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "cannot create \"" + path + "\"";
    bool ok = true;
    // An empty part is skipped because fwrite returns 0 for a size of 0, which would read as a
    // failure.
    for (std::size_t i = 0; i < parts.size() && ok; ++i)
        ok = sizes[i] == 0 || std::fwrite(parts[i], sizes[i], 1, f) == 1;
    // fclose stands first so that the file is closed even after a failed write; its own result
    // counts because buffered bytes may reach the disk only here.
    ok = std::fclose(f) == 0 && ok;
    return ok ? "" : "cannot write \"" + path + "\"";
}

pfbase::BITMAPFILEHEADER FileHeader(uint64_t headerBytes, uint64_t dibBytes) {
    pfbase::BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;   // "BM"
    fh.bfSize = static_cast<uint32_t>(sizeof fh + dibBytes);
    fh.bfOffBits = static_cast<uint32_t>(sizeof fh + headerBytes);
    return fh;
}

} // namespace

std::string WritePackedDib(const std::string& path, const uint8_t* dib, std::size_t size) {
    pfbase::BITMAPINFOHEADER h{};
    if (!dib || size < sizeof h) return "the block is too short for a bitmap header";
    std::memcpy(&h, dib, sizeof h);
    const uint16_t bits = h.biBitCount;
    if (h.biSize < sizeof h || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) ||
        !(h.biCompression == pfbase::BI_RGB || h.biCompression == pfbase::BI_BITFIELDS))
        return "the block holds no uncompressed bitmap";
    const uint64_t masks = h.biCompression == pfbase::BI_BITFIELDS ? 12 : 0;
    // A count of 0 means the full table for the depth: 4 bits give 16 entries, 24 bits none.
    const uint64_t colours = h.biClrUsed ? h.biClrUsed : (bits <= 8 ? (1u << bits) : 0);
    if (bits <= 8 && colours > (1u << bits)) return "the colour table is too long";
    // A negative height marks top-down rows. It is widened before the sign changes, since the
    // lowest 32-bit value has no positive counterpart.
    const uint64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const uint64_t headerBytes = h.biSize + masks + colours * 4;
    const uint64_t needed = headerBytes + RowBytes(static_cast<uint64_t>(h.biWidth), bits) * height;
    // The second limit keeps bfSize within its 32 bits. Bytes of the block beyond `needed` are not
    // written.
    if (needed > size || needed > 0xFFFFFFFFu - sizeof(pfbase::BITMAPFILEHEADER))
        return "the block is shorter than its bitmap";
    pfbase::BITMAPFILEHEADER fh = FileHeader(headerBytes, needed);
    return WriteFile(path, {&fh, dib}, {sizeof fh, static_cast<std::size_t>(needed)});
}

std::string WriteTopDownRows(const std::string& path, int width, int height, int bitsPerPixel,
                             const std::vector<uint8_t>& rows, std::size_t rowBytes) {
    if (width <= 0 || height <= 0 || !(bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 16 ||
                                       bitsPerPixel == 48))
        return "no 8-, 16-, 24- or 48-bit image of that size";
    if (bitsPerPixel == 16 || bitsPerPixel == 48) {
        // A bitmap has no 16 bits per sample: each sample (low byte first)
        // keeps its high byte.
        const uint64_t samples = static_cast<uint64_t>(width) * (bitsPerPixel / 16);
        if (rowBytes < samples * 2 || rows.size() < rowBytes * static_cast<uint64_t>(height))
            return "the rows are shorter than the image";
        std::vector<uint8_t> narrow(static_cast<std::size_t>(samples * static_cast<uint64_t>(height)));
        // Two 48-bit pixels are 6 samples in 12 bytes; sample 1 occupies bytes 2 and 3 and keeps
        // byte 3.
        for (uint64_t y = 0; y < static_cast<uint64_t>(height); ++y)
            for (uint64_t i = 0; i < samples; ++i) narrow[y * samples + i] = rows[y * rowBytes + 2 * i + 1];
        // Halving the depth gives 8 or 24 bits, so the call nests only once. The narrowed rows
        // have no padding, hence `samples` is their length in bytes.
        return WriteTopDownRows(path, width, height, bitsPerPixel / 2, narrow, static_cast<std::size_t>(samples));
    }
    const uint64_t stride = RowBytes(static_cast<uint64_t>(width), static_cast<uint64_t>(bitsPerPixel));
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * bitsPerPixel / 8;
    if (rowBytes < pixelBytes || rows.size() < rowBytes * static_cast<uint64_t>(height))
        return "the rows are shorter than the image";
    const uint32_t colours = bitsPerPixel == 8 ? 256 : 0;
    pfbase::BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitsPerPixel);
    h.biCompression = pfbase::BI_RGB;
    h.biSizeImage = static_cast<uint32_t>(stride * height);
    h.biClrUsed = colours;
    // The zero fill also supplies the row padding and the fourth byte of each colour entry.
    std::vector<uint8_t> dib(sizeof h + colours * 4 + stride * height, 0);
    std::memcpy(dib.data(), &h, sizeof h);
    // The sources of this system deliver 8-bit images as grey values (their
    // palette is a grey ramp), so a grey ramp is their colour table.
    uint8_t* table = dib.data() + sizeof h;
    for (uint32_t i = 0; i < colours; ++i) table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = static_cast<uint8_t>(i);
    uint8_t* out = table + colours * 4;
    // Source rows may be shorter or longer than the stride: with a stride of 16, rows of 15 bytes
    // copy 15 and rows of 20 copy 16.
    const std::size_t copy = static_cast<std::size_t>(std::min<uint64_t>(rowBytes, stride));
    // A positive biHeight means the bottom row is stored first, so of 3 rows, row 0 lands at
    // position 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(out + (height - 1 - y) * stride, rows.data() + y * rowBytes, copy);
    pfbase::BITMAPFILEHEADER fh = FileHeader(sizeof h + colours * 4, dib.size());
    return WriteFile(path, {&fh, dib.data()}, {sizeof fh, dib.size()});
}

} // namespace twainapp
