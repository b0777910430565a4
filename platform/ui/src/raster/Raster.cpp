// Pictures of windows and bitmaps, written as PNG (libpng) or BMP.
#include "core/State.h"

#include "gdi/Objects.h"
#include "ui/Raster.h"

#include "base/Bitmap.h"

#include <png.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pfui {

using namespace detail;

// The result is 0xRRGGBB. A point outside the picture gives 0, which a black pixel gives too, so
// callers that care must check the size first. In a picture 10 wide, (2, 1) is pixel 12 and its
// red byte is at rgb[36].
uint32_t Picture::pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

COLORREF Picture::colour(int32_t x, int32_t y) const { return ToColour(pixel(x, y)); }

namespace {

// Replaces whatever the picture held. The area may reach past the surface: the buffer starts out
// all zero and points the surface does not contain are skipped, so they stay black. The area must
// not have a negative size, since both sides are cast to size_t.
void FromSurface(const Surface& s, const RECT& area, Picture* picture) {
    picture->width = Width(area);
    picture->height = Height(area);
    picture->rgb.assign(size_t(picture->width) * size_t(picture->height) * 3, 0);
    for (int32_t y = 0; y < picture->height; ++y)
        for (int32_t x = 0; x < picture->width; ++x) {
            int32_t sx = area.left + x, sy = area.top + y;
            if (!s.contains(sx, sy)) continue;
            uint32_t p = s.at(sx, sy);
            uint8_t* out = &picture->rgb[(size_t(y) * size_t(picture->width) + size_t(x)) * 3];
            // The top byte of the surface pixel is dropped: 0xFF336699 is stored as 0x33, 0x66,
            // 0x99.
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
        }
}

// Closes the file on every return path. The result of fclose is lost here, which is why the
// writers flush and check before they return.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

bool RenderWindow(HWND hwnd, Picture* picture) {
    if (!picture || !IsWindow(hwnd)) return false;
    HWND top = GetAncestorRoot(hwnd);
    // What is still to be painted is painted first.
    UpdateWindow(top);
    // The records are looked up only after painting, under the lock, and checked again because a
    // window may be gone by then.
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    RecordPtr topRec = FindLocked(top);
    if (!rec || !topRec || !topRec->surface) return false;
    // Pixels live in the surface of the top window, so a child is cut out of it at its own origin.
    // A 100 by 20 child at (8, 30) gives the area {8, 30, 108, 50}.
    POINT o = WindowOriginInSurface(*rec);
    RECT area{o.x, o.y, o.x + Width(rec->rect), o.y + Height(rec->rect)};
    // This shared reference keeps the surface alive once the lock is released, so the slow copy
    // runs without holding it.
    std::shared_ptr<Surface> surface = topRec->surface;
    lock.unlock();
    FromSurface(*surface, area, picture);
    return true;
}

bool RenderBitmap(HBITMAP bitmap, Picture* picture) {
    ObjPtr o = FindObject(bitmap, OBJ_BITMAP);
    if (!o || !picture) return false;
    FromSurface(*o->surface, RECT{0, 0, o->surface->width, o->surface->height}, picture);
    return true;
}

bool WritePng(const Picture& picture, const std::string& path) {
    // Checked before the file is opened, so a malformed picture leaves an existing file untouched.
    // Later failures can leave a partial one.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3)
        return false;
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        // Any png call below can land here. The file was opened before the jump point, so
        // returning still closes it.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(&picture.rgb[size_t(y) * size_t(picture.width) * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may fail to reach the disk only now, for example when it is full.
    return std::fflush(f.get()) == 0;
}

// The caller's picture is changed only on success, because decoding goes into a local one.
bool ReadPng(const std::string& path, Picture* picture) {
    if (!picture) return false;
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    uint8_t signature[8];
    if (std::fread(signature, 1, 8, f.get()) != 8 || png_sig_cmp(signature, 0, 8)) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    Picture out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f.get());
    // The signature check already consumed 8 bytes, and libpng must be told or it would look for
    // them again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The product is taken in 64 bits so it cannot wrap. 16384 by 16384 is exactly the limit and
    // still passes.
    if (w == 0 || h == 0 || uint64_t(w) * h > (uint64_t(1) << 28)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Whatever the file holds becomes 8-bit RGB.
    png_set_expand(png);
    png_set_strip_16(png);
    // Alpha is discarded, not blended with a background.
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    // Row sizes reflect the conversions only after the update call above. The check matters
    // because libpng writes straight into rows of w * 3 bytes.
    if (png_get_rowbytes(png, info) != size_t(w) * 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    out.width = int32_t(w);
    out.height = int32_t(h);
    out.rgb.resize(size_t(w) * size_t(h) * 3);
    std::vector<png_bytep> rows(h);
    // The rows point into out.rgb, so it must not be resized from here on.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = &out.rgb[size_t(y) * size_t(w) * 3];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *picture = std::move(out);
    return true;
}

bool WriteBmp(const Picture& picture, const std::string& path) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3)
        return false;
    // BMP rows are padded to a multiple of 4 bytes. Width 5 needs 15 bytes: (120 + 31) / 32 is 4,
    // times 4 gives 16.
    const size_t rowBytes = ((size_t(picture.width) * 24 + 31) / 32) * 4;
    pfbase::BITMAPFILEHEADER file{};
    pfbase::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = picture.width;
    header.biHeight = picture.height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = pfbase::BI_RGB;
    header.biSizeImage = uint32_t(rowBytes * size_t(picture.height));
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    if (std::fwrite(&file, sizeof file, 1, f.get()) != 1 || std::fwrite(&header, sizeof header, 1, f.get()) != 1)
        return false;
    std::vector<uint8_t> row(rowBytes, 0);
    // A positive biHeight means the bottom row comes first in the file.
    for (int32_t y = picture.height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint8_t* p = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
            // BMP stores blue, green, red. The padding bytes past the last pixel keep their
            // initial zero.
            row[size_t(x) * 3] = p[2];
            row[size_t(x) * 3 + 1] = p[1];
            row[size_t(x) * 3 + 2] = p[0];
        }
        if (std::fwrite(row.data(), 1, rowBytes, f.get()) != rowBytes) return false;
    }
    return std::fflush(f.get()) == 0;
}

bool SaveWindowPicture(HWND hwnd, const std::string& path) {
    Picture picture;
    if (!RenderWindow(hwnd, &picture)) return false;
    // Only these two spellings select BMP; any other ending, even ".Bmp", gets a PNG. The length
    // test keeps the subtraction from wrapping.
    const bool bmp = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".bmp") == 0 ||
                                          path.compare(path.size() - 4, 4, ".BMP") == 0);
    return bmp ? WriteBmp(picture, path) : WritePng(picture, path);
}

namespace detail {

// Does nothing unless the variable names a folder. A first window titled "Save as..." becomes
// 001-Save_as___.png; the shared atomic counter keeps numbers distinct across threads. A failed
// save is ignored.
void OnFirstShow(HWND hwnd) {
    const char* folder = std::getenv("VXC_UI_PICTURES");
    if (!folder || !*folder) return;
    static std::atomic<int> counter{0};
    std::string caption = GetWindowText(hwnd);
    std::string name;
    // The cast is needed because isalnum is undefined for negative char values.
    for (char c : caption) name.push_back((std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_');
    if (name.empty()) name = GetClassName(hwnd);
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03d-", ++counter);
    SaveWindowPicture(hwnd, std::string(folder) + "/" + prefix + name + ".png");
}

} // namespace detail
} // namespace pfui
