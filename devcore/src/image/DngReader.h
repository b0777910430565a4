#pragma once
// The reader for frames that a camera delivers as whole DNG (TIFF) files.
// Such a frame comes from outside: every IFD offset and entry count, every
// value, strip offset and byte count is checked against the file before it
// is used, so a short, corrupt or hostile file is refused and nothing is
// written beyond the destination.
//
// Only little-endian files with one IFD per chain are taken, and the tags of
// each IFD must be in ascending order (they are searched forward from the
// last one found). Not synchronised: one reader per thread.
#include "image/ImageBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devcore {

// Results of the parsing steps; they stay inside the reader.
enum DngResult : int {
    kDngOk = 0,
    kDngNotOpen = -101,           // no file
    kDngFormatRefused = -102,     // a value or layout the reader does not take
    kDngDestinationSmall = -103,
    kDngReadError = -114,         // something lies beyond the file
    kDngBadRowRange = -115,
    kDngTagMissing = -116,
    kDngValueTooLong = -117,
};

class CDngReader {
public:
    // Decodes the raw image of the file into `destination`, created as one
    // 16-bit plane of the raw size: 0; 1 for a null buffer, any parse
    // failure or a destination that cannot be had. Once parsing has
    // succeeded the result is 0 even when a row read fails.
    int LoadFromMemory(const uint8_t* file, std::size_t size, CPlaneImageBuffer& destination);

    // Parses the file's IFDs (kDngOk or a DngResult).
    int Parse(const uint8_t* file, std::size_t size);
    // Rows [first, end) of the parsed raw image into `destination`, which
    // must hold (end - first) * width * 2 bytes; 8-bit data is expanded to
    // 16 bits. kDngOk or a DngResult.
    int ReadRows(int64_t first, int64_t end, uint16_t* destination, std::size_t capacity) const;

    int lastResult() const { return lastResult_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t bitsPerSample() const { return bits_; }
    bool expansion() const { return expand_; }

private:
    struct Entry {
        uint16_t tag;
        uint16_t type;
        uint32_t count;
        std::size_t at;   // file offset of the entry
    };
    // One IFD read and checked; lookups go forward from the last tag found.
    struct Ifd {
        std::vector<Entry> entries;
        std::size_t cursor = 0;
    };

    int ReadIfd(uint64_t offset, Ifd& ifd) const;
    // The entry of `tag`, searched from the IFD's cursor; null when missing.
    const Entry* Find(Ifd& ifd, uint16_t tag) const;
    // File offset and byte length of an entry's value (inline or not).
    int ValueSpan(const Entry& e, std::size_t& offset, std::size_t& length) const;
    // Element `index` of a BYTE, SHORT or LONG value.
    int Element(const Entry& e, uint32_t index, uint32_t& value) const;
    // The single value of a required tag (count 1).
    int Required(Ifd& ifd, uint16_t tag, uint32_t& value) const;
    int RequireEqual(Ifd& ifd, uint16_t tag, uint32_t wanted) const;
    // Copies a value of at most `room` bytes (kDngValueTooLong beyond).
    int ReadValue(const Entry& e, uint8_t* out, std::size_t room) const;
    int ParsePreview(Ifd& ifd, uint32_t& subIfd, uint32_t& exifIfd) const;
    int ParseExif(uint32_t offset) const;
    int ParseRaw(uint32_t offset);

    const uint8_t* file_ = nullptr;
    std::size_t size_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t bits_ = 0;
    uint32_t rowsPerStrip_ = 0;
    bool expand_ = false;
    // Each strip's {offset, byte count}, all checked against the file.
    std::vector<std::pair<std::size_t, std::size_t>> strips_;
    int lastResult_ = kDngNotOpen;
};

// The frame worker's checks: a frame whose first two bytes are "II" is a
// DNG file; with the test-image flag, one starting "SI" is one too, and its
// first bytes become "II".
bool IsDngFrame(const uint8_t* frame, std::size_t size);
bool TakeMarkedDngFrame(uint8_t* frame, std::size_t size);

} // namespace devcore
