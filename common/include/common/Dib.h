#pragma once
// Packed device-independent bitmaps: one movable global memory block that
// holds a BITMAPINFOHEADER, its colour table and the pixel rows (bottom-up).
// CDIB owns such a block with the sample layout of the camera image it came
// from; the free helpers size, allocate, fill, flip, paint and place them.
//
// Every image the data source hands to an application is such a block: a
// native transfer detaches it from its CDIB and the application frees it
// through the platform's global memory.
//
// A CDIB has no lock of its own: it belongs to the thread that built it
// until it is handed to the transfer queue, whose lock guards it from then
// on. The helpers keep no state.
#include "base/Bitmap.h"
#include "base/GlobalMemory.h"

#include "ui/Types.h"

#include <cstdint>
#include <string>

class CArchive;

class CDIB {
public:
    CDIB() = default;
    // Unlocks the held block once; a block the object owns is unlocked
    // completely and freed.
    virtual ~CDIB();
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;

    // Takes `block` (a packed DIB) in place of the one held, which is
    // unlocked once and freed. `header` is the block's locked address, or
    // null to lock it here. Writes the pixel size (samples x bytes x 8) into
    // the header. The bits pointer; null (and the object empty) when the
    // block cannot be locked or its header does not describe it.
    uint8_t* Attach(pfbase::GlobalHandle block, uint32_t samplesPerPixel, uint32_t bytesPerSample,
                    pfbase::BITMAPINFOHEADER* header = nullptr);
    // Hands the block over, still locked once, and leaves the object empty.
    pfbase::GlobalHandle Detach(pfbase::BITMAPINFOHEADER** header = nullptr, uint8_t** bits = nullptr);

    uint32_t GetSamplesPerPixel() const { return m_SamplesPerPixel; }
    uint32_t GetBytesPerSample() const { return m_BytesPerSample; }
    uint32_t GetRowBytes() const;
    uint8_t* GetPixelAddress(uint32_t x, uint32_t y) const;
    // Rows only, or with header and colour table; 0 when empty.
    uint32_t GetImageSize(bool bitsOnly) const;
    pfui::SIZE GetDimensions() const;
    // Dots per inch of the horizontal pels per metre, rounded.
    uint32_t GetResolution() const;
    const pfbase::BITMAPINFOHEADER* GetHeader() const { return m_pHeader; }
    uint8_t* GetBits() const { return m_pBits; }
    pfbase::GlobalHandle GetHandle() const { return m_hDIB; }
    const pfui::RECT& GetImageRect() const { return m_ImageRect; }

    // A ".bmp" file; false on any file error (a partly written file stays).
    bool SaveToFile(const std::string& path) const;

    // Owns flag, bytes per sample, samples per pixel, the image rectangle,
    // the packed size and the packed DIB. Loading is done on an empty
    // object, never allocates more than the archive holds, and leaves the
    // object empty when it throws (the exception goes on to the caller).
    virtual void Serialize(CArchive& ar);

private:
    void Clear();

    pfbase::GlobalHandle m_hDIB = nullptr;
    pfbase::BITMAPINFOHEADER* m_pHeader = nullptr;
    uint8_t* m_pBits = nullptr;
    uint32_t m_SamplesPerPixel = 0;
    uint32_t m_BytesPerSample = 0;
    pfui::RECT m_ImageRect{0, 0, 0, 0};
    bool m_OwnsBlock = true;
};

// Row size of a DIB: whole 32-bit words.
uint32_t DIBBytesPerLine(uint32_t width, uint16_t bitCount);
// 2, 16, 256 ... below 16 bits (1 for 0), 0 from 16 bits on.
uint32_t ColorCountForBitCount(uint16_t bitCount);
uint32_t DIBColorCount(const pfbase::BITMAPINFOHEADER* header);
// Bytes of the colour table (or the three masks of a BI_BITFIELDS header).
uint32_t DIBColorTableSize(const pfbase::BITMAPINFOHEADER* header);
uint8_t* DIBBitsPointer(pfbase::BITMAPINFOHEADER* header);
// Header, colour table of the bit count and rows.
uint32_t DIBAllocationSize(pfui::SIZE size, uint16_t bitCount);

// A header's pixels per metre for a resolution in dots per inch, rounded
// so that CDIB::GetResolution reads the same whole dots back; 0 for none.
int32_t DIBPelsPerMeter(double dotsPerInch);

// A new zero-filled block with its header filled in, unlocked; null when
// it cannot be had (or its size does not fit 32 bits).
pfbase::GlobalHandle AllocateDIB(pfui::SIZE size, uint16_t bitCount, int32_t pelsPerMeter);
// The same over an old block when one is given (content kept, growth
// zero-filled); null when it cannot be resized, and the old block freed
// when the resized one cannot be locked.
pfbase::GlobalHandle ReallocateDIB(pfui::SIZE size, uint16_t bitCount, int32_t pelsPerMeter,
                                   pfbase::GlobalHandle old);
// A grey ramp of 2, 16 or 256 entries; false for any other colour count or
// a block whose header does not describe it.
bool SetDIBGrayPalette(pfbase::GlobalHandle block);
// Turns the rows upside down and/or mirrors each row in place (1- and
// 4-bit rows are not mirrored).
void FlipDIB(pfbase::GlobalHandle block, bool mirror, bool flip);
// Paints the DIB (the block's, else the one at `header`); the scan lines
// painted, 0 when nothing was.
int RenderDIB(pfui::HDC dc, const pfui::RECT& dest, pfbase::GlobalHandle block,
              pfbase::BITMAPINFOHEADER* header, const pfui::RECT& source, pfui::HPALETTE palette,
              bool forceStretch);

// Hue in whole degrees, saturation and intensity in percent.
void RGBtoHSI(pfui::COLORREF colour, uint32_t* hue, uint32_t* saturation, uint32_t* intensity);
// A fully saturated hue scaled to the percent.
pfui::COLORREF HueToColor(uint32_t hue, uint32_t percent);
// The content placed in the frame, aspect kept; centred when asked; at its
// own size when it fits and `keepSizeIfFits`.
void FitRect(pfui::RECT* out, int32_t contentWidth, int32_t contentHeight, const pfui::RECT& frame, bool centre,
             bool keepSizeIfFits);
