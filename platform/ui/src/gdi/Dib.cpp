// Device-independent bitmaps painted into a context, unstretched and
// stretched (nearest pixel: colour on colour).
#include "gdi/Painter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace pfui {

using namespace detail;

namespace {

// Reads pixels of a packed bitmap whose header passed the checks below.
class DibReader {
public:
    // Checks the header and derives what pixel() and row() rely on, so those may be used only
    // after this returned true. The bits are not copied and must outlive the reader.
    bool open(const BITMAPINFO* info, const void* bits, uint32_t colorUse, const DcData& dc) {
        if (!info || !bits) return false;
        const pfbase::BITMAPINFOHEADER& h = info->bmiHeader;
        // Headers longer than the basic one are accepted, because the table is found through
        // biSize. Height may be negative, which means that rows are stored from the top down.
        if (h.biSize < sizeof(pfbase::BITMAPINFOHEADER) || h.biSize > 4096 || h.biWidth <= 0 || h.biHeight == 0 ||
            h.biPlanes != 1)
            return false;
        const uint16_t bpp = h.biBitCount;
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
        // Compressed bitmaps are refused; bit masks are taken only for 16 and 32 bits per pixel.
        if (h.biCompression != pfbase::BI_RGB && !(h.biCompression == pfbase::BI_BITFIELDS && (bpp == 16 || bpp == 32)))
            return false;
        width_ = h.biWidth;
        // Widened before the sign is changed, because the smallest 32-bit value has no positive
        // counterpart in 32 bits.
        height_ = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
        // The limit of 2^28 pixels also keeps the height within an int, which StretchDIBits
        // returns.
        if (int64_t(width_) * height_ > (int64_t(1) << 28)) return false;
        bottomUp_ = h.biHeight > 0;
        bpp_ = bpp;
        // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32
        // = 4 words, so 16 bytes.
        rowBytes_ = ((uint64_t(bpp) * uint64_t(width_) + 31) / 32) * 4;
        bits_ = static_cast<const uint8_t*>(bits);
        const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
        if (bpp <= 8) {
            // Zero colours used means a full table, for example 16 entries at 4 bits per pixel.
            uint32_t count = h.biClrUsed ? h.biClrUsed : (1u << bpp);
            if (count > (1u << bpp)) count = 1u << bpp;
            // Sized for the largest index the pixels can hold, not for count, so pixel() needs no
            // range check. Entries the bitmap does not supply stay black.
            colours_.assign(1u << bpp, 0);
            for (uint32_t i = 0; i < count; ++i) {
                if (colorUse == DIB_PAL_COLORS) {
                    uint16_t index;
                    // Here the table holds 16-bit indices into the context's palette instead of
                    // colours. memcpy is used because the table need not be aligned.
                    std::memcpy(&index, table + 2 * i, 2);
                    const auto& entries = dc.s.palette ? dc.s.palette->entries : std::vector<PALETTEENTRY>{};
                    // An index past the end of the palette, or no palette at all, gives a grey
                    // made from the index: 5 becomes (5, 5, 5).
                    PALETTEENTRY e = index < entries.size() ? entries[index] : PALETTEENTRY{uint8_t(index), uint8_t(index), uint8_t(index), 0};
                    colours_[i] = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
                } else {
                    pfbase::RGBQUAD q;
                    std::memcpy(&q, table + 4 * i, 4);
                    colours_[i] = (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
                }
            }
        } else if (h.biCompression == pfbase::BI_BITFIELDS) {
            std::memcpy(masks_, table, sizeof masks_);
        } else if (bpp == 16) {
            // Without masks of its own, a 16-bit pixel is read as five bits each of red, green and
            // blue. Plain 32-bit bitmaps leave the masks at zero, which pixel() checks for.
            masks_[0] = 0x7C00;
            masks_[1] = 0x03E0;
            masks_[2] = 0x001F;
        }
        return true;
    }

    int32_t width() const { return width_; }
    int64_t height() const { return height_; }
    bool bottomUp() const { return bottomUp_; }

    // `row` counts as the bitmap's rows are stored (bottom-up: 0 is the
    // bottom row); `data` points at the stored row `firstRow`.
    uint32_t pixel(int32_t x, const uint8_t* rowData) const {
        // Returns the colour as 0xRRGGBB. Neither x nor the row is checked here; the callers do
        // that first.
        switch (bpp_) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts it by 5.
        case 1: return colours_[(rowData[x >> 3] >> (7 - (x & 7))) & 1];
        // An even x takes the upper half of the byte and an odd x the lower: x = 3 is the lower
        // half of byte 1.
        case 4: return colours_[(rowData[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        case 8: return colours_[rowData[x]];
        case 16: {
            uint16_t v;
            std::memcpy(&v, rowData + 2 * x, 2);
            return FromMasks(v);
        }
        case 24: {
            const uint8_t* p = rowData + 3 * size_t(x);
            // The bytes are stored blue, green, red.
            return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        }
        default: {
            uint32_t v;
            std::memcpy(&v, rowData + 4 * size_t(x), 4);
            // With no red mask the value already has the wanted layout, and only its top byte is
            // dropped.
            if (masks_[0] == 0) return v & 0xFFFFFF;
            return FromMasks(v);
        }
        }
    }
    // The index counts from the row bits_ points at, so a caller that holds only part of the
    // bitmap must subtract its first scan.
    const uint8_t* row(uint64_t storedIndex) const { return bits_ + storedIndex * rowBytes_; }

private:
    static uint32_t Channel(uint32_t v, uint32_t mask) {
        // Without this the search for the lowest set bit would not end on an empty mask.
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        uint32_t max = mask >> shift;
        // Spreads the channel over 0 to 255: under mask 0x7C00 the largest value is 31, so 16
        // becomes 16 * 255 / 31 = 131.
        return ((v & mask) >> shift) * 255 / max;
    }
    uint32_t FromMasks(uint32_t v) const {
        return (Channel(v, masks_[0]) << 16) | (Channel(v, masks_[1]) << 8) | Channel(v, masks_[2]);
    }

    int32_t width_ = 0;
    // The row count without its sign; the direction is kept in bottomUp_.
    int64_t height_ = 0;
    bool bottomUp_ = true;
    uint16_t bpp_ = 0;
    uint64_t rowBytes_ = 0;
    const uint8_t* bits_ = nullptr;
    std::vector<uint32_t> colours_;
    uint32_t masks_[3]{};
};

} // namespace

// Paints unscaled from a buffer that holds only the scans from startScan on, so a bitmap can be
// delivered in bands. Returns the number of lines given, or 0 if the context, header or line count
// is no good.
int SetDIBitsToDevice(HDC hdc, int32_t xDest, int32_t yDest, uint32_t cx, uint32_t cy, int32_t xSrc, int32_t ySrc,
                      uint32_t startScan, uint32_t lines, const void* bits, const BITMAPINFO* info,
                      uint32_t colorUse) {
    DcPtr dc = FindDc(hdc);
    DibReader dib;
    if (!dc || !dib.open(info, bits, colorUse, *dc) || lines == 0) return 0;
    Painter p(hdc);
    // Having nothing to paint on still counts as success.
    if (!p.ok() || cx == 0 || cy == 0) return int(lines);
    const int64_t firstStored = startScan, endStored = int64_t(startScan) + lines;
    // Added in 64 bits and capped, so a huge extent cannot wrap round to a negative edge.
    RECT dest{xDest, yDest, int32_t(std::min<int64_t>(INT32_MAX, int64_t(xDest) + cx)),
              int32_t(std::min<int64_t>(INT32_MAX, int64_t(yDest) + cy))};
    // The row pointer is worked out again only when dy changes, not for each pixel.
    int32_t lastRow = -1;
    const uint8_t* rowData = nullptr;
    p.forEach(dest, [&](uint32_t& d, int32_t dx, int32_t dy) {
        if (dy != lastRow) {
            lastRow = dy;
            // Bottom-up bitmaps count source rows from the bottom.
            int64_t stored = dib.bottomUp() ? int64_t(ySrc) + int64_t(cy) - 1 - dy : int64_t(ySrc) + dy;
            // A row outside the bitmap or the delivered band gives null, and its destination
            // pixels keep their colour. For ySrc 0 and cy 10 in a bottom-up bitmap, dy 0 is stored
            // row 9.
            rowData = stored < 0 || stored >= dib.height() || stored < firstStored || stored >= endStored
                          ? nullptr
                          : dib.row(uint64_t(stored - firstStored));
        }
        int64_t sx = int64_t(xSrc) + dx;
        if (rowData && sx >= 0 && sx < dib.width()) d = dib.pixel(int32_t(sx), rowData);
    });
    return int(lines);
}

// Scales by picking the nearest source pixel and combines it with brush and destination through
// the raster operation. Returns the height of the whole bitmap, even if nothing had to be painted.
int StretchDIBits(HDC hdc, int32_t xDest, int32_t yDest, int32_t cxDest, int32_t cyDest, int32_t xSrc, int32_t ySrc,
                  int32_t cxSrc, int32_t cySrc, const void* bits, const BITMAPINFO* info, uint32_t colorUse,
                  uint32_t rop) {
    DcPtr dc = FindDc(hdc);
    DibReader dib;
    if (!dc || !dib.open(info, bits, colorUse, *dc)) return 0;
    Painter p(hdc);
    const int scanLines = int(dib.height());
    if (!p.ok() || cxDest == 0 || cyDest == 0 || cxSrc == 0 || cySrc == 0) return scanLines;
    // Two negative extents cancel out, so the image is mirrored only if the signs differ. This has
    // to be worked out before the signs are removed below.
    bool mirrorX = (cxDest < 0) != (cxSrc < 0), mirrorY = (cyDest < 0) != (cySrc < 0);
    // A negative extent runs back from the origin: x 100 with width -20 becomes 80 with width 20.
    if (cxDest < 0) xDest += cxDest, cxDest = -cxDest;
    if (cyDest < 0) yDest += cyDest, cyDest = -cyDest;
    if (cxSrc < 0) xSrc += cxSrc, cxSrc = -cxSrc;
    if (cySrc < 0) ySrc += cySrc, cySrc = -cySrc;
    uint32_t pattern = 0;
    if (!dc->s.brush->nullBrush) pattern = ToPixel(BrushColour(*dc->s.brush));
    // The source column of each destination column, worked out once.
    std::vector<int64_t> columns(static_cast<size_t>(cxDest));
    for (int32_t dx = 0; dx < cxDest; ++dx) {
        // Samples at the centre of the destination pixel. Two columns stretched to four give 0, 0,
        // 1, 1, and four shrunk to two give 1 and 3. The result stays below cxSrc.
        int64_t col = (int64_t(2 * dx + 1) * cxSrc) / (2 * int64_t(cxDest));
        if (mirrorX) col = cxSrc - 1 - col;
        columns[size_t(dx)] = xSrc + col;
    }
    int32_t lastRow = -1;
    const uint8_t* rowData = nullptr;
    p.forEach(RECT{xDest, yDest, xDest + cxDest, yDest + cyDest}, [&](uint32_t& d, int32_t dx, int32_t dy) {
        if (dy != lastRow) {
            lastRow = dy;
            // Nearest source row for the centre of the destination row.
            int64_t fromTop = (int64_t(2 * dy + 1) * cySrc) / (2 * int64_t(cyDest));
            if (mirrorY) fromTop = cySrc - 1 - fromTop;
            // fromTop counts down the source part as seen, so a bottom-up bitmap has to be counted
            // from the other end of that part.
            int64_t stored = dib.bottomUp() ? int64_t(ySrc) + cySrc - 1 - fromTop : int64_t(ySrc) + fromTop;
            rowData = stored < 0 || stored >= dib.height() ? nullptr : dib.row(uint64_t(stored));
        }
        const int64_t sx = columns[size_t(dx)];
        // Source positions outside the bitmap leave the destination alone instead of feeding black
        // into the operation.
        if (!rowData || sx < 0 || sx >= dib.width()) return;
        const uint32_t s = dib.pixel(int32_t(sx), rowData);
        // A plain copy needs neither pattern nor destination and skips the general operation.
        d = rop == SRCCOPY ? s : ApplyRop3(rop, pattern, s, d);
    });
    return scanLines;
}

} // namespace pfui
