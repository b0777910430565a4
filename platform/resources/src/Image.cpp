#include "resources/Resources.h"

#include "base/Bitmap.h"

#include <cstring>

namespace pfres {

std::vector<uint8_t> PackedDib(const ImageResource& image, bool withAlpha) {
    const int32_t w = image.width > 0 ? image.width : 0;
    const int32_t h = image.height > 0 ? image.height : 0;
    // A picture whose pixels do not fill its size is described wrongly; it
    // gives an empty bitmap rather than reading past its pixels.
    if (image.pixels.size() != size_t(w) * size_t(h)) return {};
    const uint16_t bits = withAlpha ? 32 : 24;
    const size_t rowBytes = ((size_t(bits) * size_t(w) + 31) / 32) * 4;
    pfbase::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = pfbase::BI_RGB;
    header.biSizeImage = static_cast<uint32_t>(rowBytes * size_t(h));
    std::vector<uint8_t> dib(sizeof header + rowBytes * size_t(h), 0);
    std::memcpy(dib.data(), &header, sizeof header);
    for (int32_t y = 0; y < h; ++y) {
        // Rows go bottom-up.
        uint8_t* row = dib.data() + sizeof header + size_t(h - 1 - y) * rowBytes;
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = image.pixels[size_t(y) * size_t(w) + size_t(x)];
            *row++ = uint8_t(p);
            *row++ = uint8_t(p >> 8);
            *row++ = uint8_t(p >> 16);
            if (withAlpha) *row++ = uint8_t(p >> 24);
        }
    }
    return dib;
}

ImageResource GeneratedImage(const ResourceName& name, int32_t width, int32_t height, uint32_t seed) {
    ImageResource image{name, width > 0 ? width : 0, height > 0 ? height : 0, {}};
    // A small integer hash spreads neighbouring seeds to unlike colours.
    uint32_t hash = seed * 2654435761u;
    hash ^= hash >> 15;
    const uint32_t fill = 0xFF000000u | (0x404040u + (hash & 0x7F7F7Fu));
    const uint32_t mark = 0xFF000000u | (~fill & 0xFFFFFFu);
    const uint32_t frame = 0xFF202020u;
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            bool edge = x == 0 || y == 0 || x == image.width - 1 || y == image.height - 1;
            // The mark: a diagonal whose direction is one bit of the seed.
            bool onMark = (hash >> 24) & 1 ? (x * image.height == y * image.width)
                                          : (x * image.height == (image.height - 1 - y) * image.width);
            image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = edge ? frame : onMark ? mark : fill;
        }
    }
    return image;
}

} // namespace pfres
