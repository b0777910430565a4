// The bitmap object and the DIB helpers.
#include "common/Dib.h"

#include "classlib/Archive.h"
#include "classlib/Exception.h"

#include "ui/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using pfbase::BITMAPINFOHEADER;

namespace {

constexpr uint32_t kHeaderSize = 40;

// Rows are padded to whole 32-bit words. A row of 5 pixels at 24 bits is 120 bits: (120 + 31) / 32
// is 4 words, so 16 bytes. A negative width would turn into a huge unsigned value, so both callers
// refuse one first.
uint64_t RowBytes64(int64_t width, uint32_t bitCount) {
    return ((uint64_t(bitCount) * uint64_t(width) + 31) / 32) * 4;
}

// The sign of biHeight only gives the row order, so sizes use its magnitude. Widening before llabs
// keeps -2147483648 defined, which has no positive 32-bit counterpart.
uint64_t AbsHeight(const BITMAPINFOHEADER* h) { return uint64_t(std::llabs(int64_t(h->biHeight))); }

// The header of a locked block of `size` bytes, when it describes the block:
// a header of 40 bytes, a width that is not negative, and colour table and
// rows inside the block. A block that fails is treated as one that cannot
// be locked.
bool HeaderFits(const BITMAPINFOHEADER* h, std::size_t size) {
    // The size test has to come before the reads of biSize and biWidth, since a block under 40
    // bytes does not hold the whole header.
    if (!h || size < kHeaderSize || h->biSize != kHeaderSize || h->biWidth < 0) return false;
    // A count stored in the header wins over the one implied by the depth. It is held in 64 bits
    // so that four times a large biClrUsed cannot wrap to a small table.
    const uint64_t colours = h->biClrUsed ? h->biClrUsed : ColorCountForBitCount(h->biBitCount);
    uint64_t table = 4 * colours;
    // With BI_BITFIELDS and no colour table, three 4-byte channel masks stand between header and
    // rows.
    if (table == 0 && (h->biBitCount == 16 || h->biBitCount == 32) && h->biCompression == pfbase::BI_BITFIELDS)
        table = 12;
    return kHeaderSize + table + RowBytes64(h->biWidth, h->biBitCount) * AbsHeight(h) <= size;
}

// Locks a block whose header describes it; null (and unlocked) otherwise.
BITMAPINFOHEADER* LockChecked(pfbase::GlobalHandle block) {
    auto* h = static_cast<BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
    // On success the lock stays in place, and the caller must release it with GlobalUnlock once it
    // is done with the header.
    if (h && HeaderFits(h, pfbase::GlobalSize(block))) return h;
    if (h) pfbase::GlobalUnlock(block);
    return nullptr;
}

// Writes the 40 header bytes and nothing after them. With BI_RGB and a biClrUsed of 0 from 16 bits
// up, DIBColorTableSize gives 0 for those depths, so their rows start right behind the header.
void FillHeader(BITMAPINFOHEADER* h, pfui::SIZE size, uint16_t bitCount, int32_t pelsPerMeter) {
    h->biSize = kHeaderSize;
    h->biWidth = size.cx;
    h->biHeight = size.cy;
    h->biPlanes = 1;
    h->biBitCount = bitCount;
    h->biCompression = pfbase::BI_RGB;
    h->biSizeImage = DIBBytesPerLine(static_cast<uint32_t>(size.cx), bitCount) * static_cast<uint32_t>(size.cy);
    h->biXPelsPerMeter = pelsPerMeter;
    h->biYPelsPerMeter = pelsPerMeter;
    h->biClrUsed = ColorCountForBitCount(bitCount);
    h->biClrImportant = 0;
}

// The allocation size in 64 bits; 0 when the size cannot be a DIB here.
uint64_t AllocationSize64(pfui::SIZE size, uint16_t bitCount) {
    // 0 can stand for refusal because even an empty bitmap needs the 40 header bytes.
    if (size.cx < 0 || size.cy < 0) return 0;
    const uint64_t n = RowBytes64(size.cx, bitCount) * uint64_t(size.cy) + 4 * uint64_t(ColorCountForBitCount(bitCount)) + 40;
    return n <= std::numeric_limits<uint32_t>::max() ? n : 0;
}

// Exchanges scratch.size() bytes at a and b.
void Swap(uint8_t* a, uint8_t* b, std::vector<uint8_t>& scratch) {
    // The scratch vector's size sets how much is exchanged. memcpy needs ranges that do not
    // overlap, which holds because the callers stop at the middle and never swap a row or pixel
    // with itself.
    std::memcpy(scratch.data(), a, scratch.size());
    std::memcpy(a, b, scratch.size());
    std::memcpy(b, scratch.data(), scratch.size());
}

// Drops the fraction and keeps the low 8 bits, so a value out of range wraps and is not clamped:
// 300.7 becomes 300 and then 44.
int32_t TruncTo8Bits(double v) { return static_cast<int32_t>(static_cast<int64_t>(std::trunc(v)) & 0xFF); }

} // namespace

// ------------------------------------------------------------ helpers

uint32_t DIBBytesPerLine(uint32_t width, uint16_t bitCount) { return ((bitCount * width + 31) / 32) * 4; }

// 1, 4 and 8 bits give 2, 16 and 256 colours. From 16 bits up pixels hold their colour directly,
// and the 0 means no implied table.
uint32_t ColorCountForBitCount(uint16_t bitCount) { return bitCount < 16 ? 1u << bitCount : 0; }

uint32_t DIBColorCount(const BITMAPINFOHEADER* header) {
    return header->biClrUsed ? header->biClrUsed : ColorCountForBitCount(header->biBitCount);
}

// Size in bytes of what lies between header and rows. HeaderFits applies the same rule, and the
// two must stay in step: otherwise a header that passed the check could put its rows outside the
// block.
uint32_t DIBColorTableSize(const BITMAPINFOHEADER* header) {
    const uint32_t colours = DIBColorCount(header);
    if (colours) return 4 * colours;
    if ((header->biBitCount == 16 || header->biBitCount == 32) && header->biCompression == pfbase::BI_BITFIELDS)
        return 12;
    return 0;
}

// The depth, colour count and compression must be final before this is called, as each can move
// the rows. An 8-bit DIB with a full table has them at 40 + 1024 = 1064.
uint8_t* DIBBitsPointer(BITMAPINFOHEADER* header) {
    return reinterpret_cast<uint8_t*>(header) + header->biSize + DIBColorTableSize(header);
}

// For 10 by 10 pixels at 8 bits this is 12 * 10 for the padded rows, 1024 for the table and 40 for
// the header, 1184 in all.
uint32_t DIBAllocationSize(pfui::SIZE size, uint16_t bitCount) {
    return DIBBytesPerLine(static_cast<uint32_t>(size.cx), bitCount) * static_cast<uint32_t>(size.cy) +
           4 * ColorCountForBitCount(bitCount) + 40;
}

pfbase::GlobalHandle AllocateDIB(pfui::SIZE size, uint16_t bitCount, int32_t pelsPerMeter) {
    return ReallocateDIB(size, bitCount, pelsPerMeter, nullptr);
}

// Inches become metres by way of 2.54 cm: 300 dpi is 11811.02 and rounds to 11811.
int32_t DIBPelsPerMeter(double dotsPerInch) {
    // Written as a negated comparison so that NaN, which compares false with everything, also ends
    // up as 0.
    if (!(dotsPerInch > 0)) return 0;
    const double perMeter = std::round(dotsPerInch * 100 / 2.54);
    // Converting a double beyond the int32_t range is undefined, so the limit is tested before the
    // cast. Infinity takes the limit too.
    return perMeter < double(std::numeric_limits<int32_t>::max()) ? int32_t(perMeter)
                                                                 : std::numeric_limits<int32_t>::max();
}

pfbase::GlobalHandle ReallocateDIB(pfui::SIZE size, uint16_t bitCount, int32_t pelsPerMeter,
                                   pfbase::GlobalHandle old) {
    // A size whose block would not fit 32 bits is refused rather than
    // wrapped to a block shorter than its header says.
    const uint64_t bytes = AllocationSize64(size, bitCount);
    if (bytes == 0) return nullptr;
    // The block may move when it is resized, so the caller must go on with the returned handle and
    // drop `old`.
    pfbase::GlobalHandle block = old ? pfbase::GlobalReAlloc(old, bytes, pfbase::kGhnd)
                                     : pfbase::GlobalAlloc(pfbase::kGhnd, bytes);
    if (!block) return nullptr;
    auto* h = static_cast<BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
    if (!h) {
        pfbase::GlobalFree(block);
        return nullptr;
    }
    // Only the header is filled in. A caller that wants a grey colour table calls
    // SetDIBGrayPalette on the result.
    FillHeader(h, size, bitCount, pelsPerMeter);
    pfbase::GlobalUnlock(block);
    return block;
}

bool SetDIBGrayPalette(pfbase::GlobalHandle block) {
    if (!block) return false;
    BITMAPINFOHEADER* h = LockChecked(block);
    if (!h) return false;
    // The choice below goes by the colour count, not the depth. A 4-bit DIB whose biClrUsed is 10
    // matches no case, keeps its table and gets false.
    const uint32_t colours = DIBColorCount(h);
    bool ok = true;
    auto* table = reinterpret_cast<pfbase::RGBQUAD*>(reinterpret_cast<uint8_t*>(h) + h->biSize);
    if (colours == 2) {
        table[0] = {0, 0, 0, 0};
        table[1] = {255, 255, 255, 255};
    } else if (colours == 16) {
        for (uint32_t i = 0; i < 16; ++i) {
            // A step of 17 spreads 16 entries over the whole range, since 17 * 15 is 255.
            const uint8_t v = static_cast<uint8_t>(17 * i);
            table[i] = {v, v, v, 0};
        }
    } else if (colours == 256) {
        for (uint32_t i = 0; i < 256; ++i) table[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    } else {
        ok = false;
    }
    pfbase::GlobalUnlock(block);
    return ok;
}

// Works in place on the stored rows, whatever order the sign of biHeight gives them. A block that
// LockChecked refuses is left as it is.
void FlipDIB(pfbase::GlobalHandle block, bool mirror, bool flip) {
    BITMAPINFOHEADER* h = LockChecked(block);
    if (!h) return;
    const uint32_t height = static_cast<uint32_t>(AbsHeight(h));
    const uint32_t width = static_cast<uint32_t>(h->biWidth);
    const uint32_t rowBytes = DIBBytesPerLine(width, h->biBitCount);
    // Whole bytes per pixel: 3 at 24 bits, but 0 below 8 bits, where several pixels share a byte.
    // Mirroring is skipped for those depths.
    const uint32_t pixel = h->biBitCount / 8u;
    uint8_t* bits = DIBBitsPointer(h);
    if (flip) {
        std::vector<uint8_t> scratch(rowBytes);
        // Pairs rows from the outside in, so the middle row of an odd height stays put. With a
        // height of 0 the loop does not run and height - 1 is not evaluated.
        for (uint32_t i = 0; i < height / 2; ++i) {
            Swap(bits + std::size_t(i) * rowBytes, bits + std::size_t(height - 1 - i) * rowBytes, scratch);
        }
    }
    if (mirror && pixel > 0) {
        std::vector<uint8_t> scratch(pixel);
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = bits + std::size_t(y) * rowBytes;
            // Only the pixels move and the row padding stays at the end. In a row of 5, pixel 0
            // changes with 4 and 1 with 3, while 2 stays.
            for (uint32_t j = 0; j < width / 2; ++j) {
                Swap(row + std::size_t(j) * pixel, row + std::size_t(width - 1 - j) * pixel, scratch);
            }
        }
    }
    pfbase::GlobalUnlock(block);
}

int RenderDIB(pfui::HDC dc, const pfui::RECT& dest, pfbase::GlobalHandle block, BITMAPINFOHEADER* header,
              const pfui::RECT& source, pfui::HPALETTE palette, bool forceStretch) {
    BITMAPINFOHEADER* h = header;
    // A block takes precedence over `header` and is locked for the length of this call. A header
    // passed without a block must already be in accessible memory and does not go through
    // HeaderFits.
    if (block) {
        h = LockChecked(block);
        if (!h) return 0;
    }
    if (!h) return 0;
    const uint8_t* bits = DIBBitsPointer(h);
    pfui::HPALETTE previous = palette ? pfui::SelectPalette(dc, palette, true) : nullptr;
    pfui::SetStretchBltMode(dc, pfui::COLORONCOLOR);
    const auto* info = reinterpret_cast<const pfui::BITMAPINFO*>(h);
    int lines = 0;
    const int32_t width = pfui::Width(source), height = pfui::Height(source);
    // Equal sizes need no scaling, so the rows are copied straight to the device unless the caller
    // insists on stretching.
    if (!forceStretch && pfui::Width(dest) == width && pfui::Height(dest) == height) {
        // SetDIBitsToDevice wants the lower edge of the source, counted from the bottom of a
        // bottom-up DIB. With a height of 100, a source top of 10 and 20 rows, that is 100 - 10 -
        // 20 = 70.
        lines = pfui::SetDIBitsToDevice(dc, dest.left, dest.top, static_cast<uint32_t>(width),
                                        static_cast<uint32_t>(height), source.left, h->biHeight - source.top - height,
                                        0, static_cast<uint16_t>(h->biHeight), bits, info, pfui::DIB_RGB_COLORS);
    } else {
        lines = pfui::StretchDIBits(dc, dest.left, dest.top, pfui::Width(dest), pfui::Height(dest), source.left,
                                    source.top, width, height, bits, info, pfui::DIB_RGB_COLORS, pfui::SRCCOPY);
    }
    // Puts back the palette the device context had on entry, so that the caller's selection
    // survives the call.
    if (palette) pfui::SelectPalette(dc, previous, true);
    if (block) pfbase::GlobalUnlock(block);
    return lines;
}

void RGBtoHSI(pfui::COLORREF colour, uint32_t* hue, uint32_t* saturation, uint32_t* intensity) {
    const double r = pfui::GetRValue(colour) / 255.0;
    const double g = pfui::GetGValue(colour) / 255.0;
    const double b = pfui::GetBValue(colour) / 255.0;
    const double i = (r + g + b) / 3;
    // 0 for any grey and 1 for a pure primary. Rounding can leave a grey a hair below zero, and
    // fabs keeps that from turning the root into NaN.
    const double s = std::sqrt(std::fabs(r * r + g * g + b * b - r * g - r * b - g * b));
    double fraction;
    // The arctangent formula divides by g - b, so equal green and blue are handled apart. They lie
    // on the axis through red and cyan: 180 degrees when blue exceeds red, otherwise 0, which is
    // also the hue of greys.
    if (g != b) {
        // The constants fall just short of multiples of pi, as the
        // colour wheel has always drawn them.
        const double base = b > g ? 4.712388945 : 1.570796315;
        fraction = (base - std::atan(std::sqrt(3.0) * (r - i) / (g - b))) / 6.28318526;
    } else {
        fraction = b > r ? 0.5 : 0;
    }
    *hue = static_cast<uint32_t>(static_cast<int64_t>(std::trunc(fraction * 360)));
    *saturation = static_cast<uint32_t>(TruncTo8Bits(s * 100));
    *intensity = static_cast<uint32_t>(TruncTo8Bits(i * 100));
}

// Each 60-degree sector holds one channel at 255 and moves another at 4.25 a degree, which is 255
// / 60. Hue 90 at 100 percent gives red 4.25 * 30 = 127.5, cut to 127, and green 255. A hue of 360
// or more matches no sector and gives black.
pfui::COLORREF HueToColor(uint32_t hue, uint32_t percent) {
    const double h = hue;
    const double slope = 4.25;
    double r = 0, g = 0, b = 0;
    if (h < 60) r = 255, g = slope * h;
    else if (h < 120) r = slope * (120 - h), g = 255;
    else if (h < 180) g = 255, b = slope * (h - 120);
    else if (h < 240) g = slope * (240 - h), b = 255;
    else if (h < 300) r = slope * (h - 240), b = 255;
    else if (h < 360) r = 255, b = slope * (360 - h);
    auto scale = [percent](double v) { return static_cast<uint32_t>(TruncTo8Bits(v * percent / 100)); };
    // A COLORREF keeps red in the low byte. The sum cannot carry between channels because scale
    // returns at most 255.
    return scale(r) + scale(g) * 256 + scale(b) * 65536;
}

void FitRect(pfui::RECT* out, int32_t contentWidth, int32_t contentHeight, const pfui::RECT& frame, bool centre,
             bool keepSizeIfFits) {
    const int32_t fw = pfui::Width(frame), fh = pfui::Height(frame);
    int32_t w, h;
    if (contentWidth <= 0 || contentHeight <= 0 || fw <= 0 || fh <= 0) {
        // Nothing to place, or nowhere to place it: an empty result.
        w = 0;
        h = 0;
    } else if (contentWidth <= fw && contentHeight <= fh && keepSizeIfFits) {
        w = contentWidth;
        // Content smaller than the frame is not enlarged in this case.
        h = contentHeight;
    } else if (static_cast<double>(fw) / fh < static_cast<double>(contentWidth) / contentHeight) {
        // The frame is narrower in proportion than the content, so width is the limit. Content of
        // 400 by 200 in a frame of 100 by 100 becomes 100 by 50, and centring then moves it down
        // by 25.
        w = fw;
        h = static_cast<int32_t>(static_cast<double>(contentHeight) * fw / contentWidth + 0.5);
    } else {
        // Height is the limit here. Equal proportions also come this way and fill the frame.
        h = fh;
        w = static_cast<int32_t>(static_cast<double>(contentWidth) * fh / contentHeight + 0.5);
    }
    *out = pfui::RECT{frame.left, frame.top, frame.left + w, frame.top + h};
    // Both edges move by the same amount, which keeps the size. An odd spare pixel goes to the
    // right, or below in the vertical case.
    if (centre && w < fw) {
        out->left += (fw - w) / 2;
        out->right += (fw - w) / 2;
    }
    if (centre && h < fh) {
        out->top += (fh - h) / 2;
        out->bottom += (fh - h) / 2;
    }
}

// ------------------------------------------------------------- object

CDIB::~CDIB() {
    if (!m_hDIB) return;
    // Gives back the one lock the object holds while a block is attached. A block it does not own
    // is then left allocated for its owner.
    pfbase::GlobalUnlock(m_hDIB);
    if (!m_OwnsBlock) return;
    while (pfbase::GlobalFlags(m_hDIB) & pfbase::kGmemLockCount) pfbase::GlobalUnlock(m_hDIB);
    // Further locks may have been taken on the same handle, so the loop above drops them before
    // the block is freed.
    pfbase::GlobalFree(m_hDIB);
}

// Only forgets the block, without unlocking or freeing it, and leaves m_OwnsBlock alone. Callers
// must release the block or pass it on.
void CDIB::Clear() {
    m_hDIB = nullptr;
    m_pHeader = nullptr;
    m_pBits = nullptr;
    m_SamplesPerPixel = 0;
    m_BytesPerSample = 0;
    m_ImageRect = pfui::RECT{0, 0, 0, 0};
}

uint8_t* CDIB::Attach(pfbase::GlobalHandle block, uint32_t samplesPerPixel, uint32_t bytesPerSample,
                      BITMAPINFOHEADER* header) {
    if (m_hDIB) {
        pfbase::GlobalUnlock(m_hDIB);
        pfbase::GlobalFree(m_hDIB);
    }
    Clear();
    m_hDIB = block;
    // A header passed in means the caller has locked the block already. That lock becomes the
    // object's, and the destructor releases it.
    m_pHeader = header ? header : static_cast<BITMAPINFOHEADER*>(pfbase::GlobalLock(block));
    if (!m_pHeader) {
        // The block is not freed on this path, so it still belongs to the caller.
        Clear();
        return nullptr;
    }
    m_ImageRect = pfui::RECT{0, 0, m_pHeader->biWidth, static_cast<int32_t>(AbsHeight(m_pHeader))};
    m_SamplesPerPixel = samplesPerPixel;
    m_BytesPerSample = bytesPerSample;
    // The depth has to be set before the rows are located, because the colour table size follows
    // from it. Three samples of one byte make 24 bits.
    m_pHeader->biBitCount = static_cast<uint16_t>(samplesPerPixel * bytesPerSample * 8);
    m_pBits = DIBBitsPointer(m_pHeader);
    return m_pBits;
}

// The block is handed over still locked, which keeps the returned header and row pointers valid.
// Unlocking and freeing it are now up to the caller.
pfbase::GlobalHandle CDIB::Detach(BITMAPINFOHEADER** header, uint8_t** bits) {
    pfbase::GlobalHandle block = m_hDIB;
    if (header) *header = m_pHeader;
    if (bits) *bits = m_pBits;
    Clear();
    return block;
}

uint32_t CDIB::GetRowBytes() const {
    if (!m_pHeader) return 0;
    return DIBBytesPerLine(static_cast<uint32_t>(m_pHeader->biWidth),
                           static_cast<uint16_t>(m_SamplesPerPixel * m_BytesPerSample * 8));
}

uint8_t* CDIB::GetPixelAddress(uint32_t x, uint32_t y) const {
    if (!m_hDIB || !m_pBits) return nullptr;
    // x and y must lie inside the image, as they are not checked here. y counts stored rows, so 0
    // is the bottom row when biHeight is positive.
    return m_pBits + std::size_t(y) * GetRowBytes() + std::size_t(x) * m_SamplesPerPixel * m_BytesPerSample;
}

uint32_t CDIB::GetImageSize(bool bitsOnly) const {
    if (!m_pHeader) return 0;
    uint32_t size = GetRowBytes() * static_cast<uint32_t>(AbsHeight(m_pHeader));
    // The distance from header to rows covers the header and its colour table or masks, giving the
    // size of the packed DIB that Serialize writes.
    if (!bitsOnly) size += static_cast<uint32_t>(m_pBits - reinterpret_cast<uint8_t*>(m_pHeader));
    return size;
}

pfui::SIZE CDIB::GetDimensions() const {
    if (!m_pHeader) return pfui::SIZE{0, 0};
    return pfui::SIZE{static_cast<int32_t>(std::llabs(int64_t(m_pHeader->biWidth))),
                      static_cast<int32_t>(AbsHeight(m_pHeader))};
}

uint32_t CDIB::GetResolution() const {
    if (!m_pHeader) return 0;
    // Undoes DIBPelsPerMeter: 11811 * 2.54 / 100 is 299.9994, and the added half brings it to 300.
    // Only the horizontal value is used.
    return static_cast<uint32_t>(static_cast<int64_t>(m_pHeader->biXPelsPerMeter * 2.54 / 100 + 0.5));
}

bool CDIB::SaveToFile(const std::string& path) const {
    if (!m_pHeader || !m_pBits) return false;
    const uint32_t offset = static_cast<uint32_t>(m_pBits - reinterpret_cast<uint8_t*>(m_pHeader));
    pfbase::BITMAPFILEHEADER file{};
    // Stored low byte first, this is the "BM" mark that opens a bitmap file.
    file.bfType = 0x4D42;
    file.bfSize = GetImageSize(true) + (m_SamplesPerPixel == 1 && m_BytesPerSample == 1 ? 1078 : 54);
    // The file header takes 14 bytes, so the rows start at 54 for plain 24 bits and at 1078 for 8
    // bits with 256 colours.
    file.bfOffBits = 14 + offset;
    // The rows of the image rectangle, never more than the block holds.
    const int64_t rows = std::clamp<int64_t>(int64_t(m_ImageRect.bottom) - m_ImageRect.top, 0,
                                             int64_t(AbsHeight(m_pHeader)));
    try {
        CFile out(path, CFile::modeCreate | CFile::modeWrite);
        out.Write(&file, sizeof file);
        out.Write(m_pHeader, offset);
        out.Write(m_pBits, static_cast<uint32_t>(rows) * GetRowBytes());
        out.Close();
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

void CDIB::Serialize(CArchive& ar) {
    try {
        if (ar.IsStoring()) {
            const uint32_t n = GetImageSize(false);
            // Loading reads these fields in this same order, with the byte count last before the
            // DIB, so both branches must change together.
            ar << static_cast<uint32_t>(m_OwnsBlock) << m_BytesPerSample << m_SamplesPerPixel;
            ar << m_ImageRect.left << m_ImageRect.top << m_ImageRect.right << m_ImageRect.bottom << n;
            if (m_pHeader) ar.Write(m_pHeader, n);
            return;
        }
        uint32_t owns = 0, n = 0;
        ar >> owns >> m_BytesPerSample >> m_SamplesPerPixel;
        ar >> m_ImageRect.left >> m_ImageRect.top >> m_ImageRect.right >> m_ImageRect.bottom >> n;
        m_OwnsBlock = owns != 0;
        // The packed DIB is read before its block is made, in pieces, so a
        // size the archive cannot back is its end of file, not an
        // allocation of that size.
        std::vector<uint8_t> bytes;
        constexpr uint32_t kPiece = 1u << 16;
        while (bytes.size() < n) {
            // A size of 100000 is read as 65536 and then 34464 bytes. Memory grows only as data
            // really arrives.
            const uint32_t piece = std::min<uint32_t>(kPiece, n - static_cast<uint32_t>(bytes.size()));
            const std::size_t at = bytes.size();
            bytes.resize(at + piece);
            if (ar.Read(bytes.data() + at, piece) != piece) ar.ThrowArchiveException(CArchiveException::kEndOfFile);
        }
        if (n == 0) AfxThrowMemoryException();   // a zero-size block cannot be locked
        m_hDIB = pfbase::GlobalAlloc(pfbase::kGhnd, n);
        m_pHeader = static_cast<BITMAPINFOHEADER*>(pfbase::GlobalLock(m_hDIB));
        if (!m_pHeader) AfxThrowMemoryException();
        std::memcpy(m_pHeader, bytes.data(), n);
        // The header came from the archive, so it is checked against the bytes read before any
        // pointer is derived from it. The throw lands in the handler below, which frees the block.
        if (!HeaderFits(m_pHeader, n)) ar.ThrowArchiveException(CArchiveException::kBadSchema);
        m_pBits = DIBBitsPointer(m_pHeader);
    } catch (CException*) {
        // A failed load leaves an empty object that owns whatever is attached next, and the same
        // exception travels on.
        if (m_hDIB) pfbase::GlobalFree(m_hDIB);
        Clear();
        m_OwnsBlock = true;
        throw;
    } catch (const std::bad_alloc&) {
        if (m_hDIB) pfbase::GlobalFree(m_hDIB);
        Clear();
        m_OwnsBlock = true;
        // Turns the library's bad_alloc into a memory exception, so callers need to catch only
        // CException pointers.
        AfxThrowMemoryException();
    }
}
