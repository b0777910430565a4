/*
 * Walks the tag tables of a little-endian TIFF file held in memory and copies out its raw image.
 * Parse checks the header, then runs ParsePreview, ParseExif and ParseRaw in that order, the first
 * supplying the file offsets for the other two. Values are reached through ValueSpan, which bounds
 * them against the file size. ParseRaw stores the strip list only after its checks have passed,
 * and ReadRows copies from that list. The reader keeps a pointer to the caller's bytes, so they
 * must stay in place until the last ReadRows call; LoadFromMemory does the whole run in one call.
 */
#include "image/DngReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace devcore {

namespace {

constexpr std::size_t kEntryBytes = 12;
constexpr uint32_t kMaxEntries = 42;
constexpr uint16_t kTiffMagic = 42;
constexpr char kMakerSignature[8] = {'V', 'E', 'M', 'O', 'R', 0, 0, 0};

// Within one IFD the lookups must follow ascending tag numbers, because Find does not go back. The
// two maker tags are looked up in an IFD of their own with its own cursor, so their low numbers do
// no harm.
enum Tag : uint16_t {
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kOrientation = 274,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfiguration = 284,
    kSubIfds = 330,
    kCfaPattern = 33422,
    kExifIfd = 34665,
    kIsoSpeed = 34850,
    kIsoSpeedLatitude = 34855,
    kDateTimeOriginal = 36867,
    kShutterSpeed = 37377,
    kExposureBias = 37380,
    kFocalLength = 37386,
    kMakerNote = 37500,
    kImageUniqueId = 42016,
    kLinearizationTable = 50712,
    kWhiteLevel = 50717,
    kMakerFirst = 0x301,
    kMakerSecond = 0x302,
};

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before the shift: a plain int shifted left by 24 would reach the sign bit
// for bytes of 0x80 and above.
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes of one element of a TIFF field type; 0 for a type not known.
std::size_t TypeBytes(uint16_t type) {
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// Subtracts instead of adding offset and length, so huge values cannot wrap around. With size 100,
// offset 98 and length 4, only 2 bytes remain and the answer is false.
bool Fits(uint64_t offset, uint64_t length, std::size_t size) { return offset <= size && length <= size - offset; }

} // namespace

bool IsDngFrame(const uint8_t* frame, std::size_t size) {
    return frame && size >= 2 && frame[0] == 'I' && frame[1] == 'I';
}

// Changes the frame in place, and only its first byte, since the second is already 'I'. A frame
// that does not match is left untouched.
bool TakeMarkedDngFrame(uint8_t* frame, std::size_t size) {
    if (!frame || size < 2 || frame[0] != 'S' || frame[1] != 'I') return false;
    frame[0] = 'I';
    return true;
}

// Checks the whole table against the file before reading entries: 2 bytes of count, 12 per entry
// and 4 for the offset of the next IFD. With 42 entries that is 2 + 504 + 4 = 510 bytes. The
// offset is 64-bit so that a 32-bit file offset plus a few bytes cannot wrap.
int CDngReader::ReadIfd(uint64_t offset, Ifd& ifd) const {
    if (!Fits(offset, 2, size_)) return kDngReadError;
    const uint32_t count = U16(file_ + offset);
    if (count > kMaxEntries) return kDngFormatRefused;
    const uint64_t table = offset + 2;
    if (!Fits(table, uint64_t(count) * kEntryBytes + 4, size_)) return kDngReadError;
    // A non-zero link would mean a further IFD in the chain, which is not taken.
    if (U32(file_ + table + uint64_t(count) * kEntryBytes) != 0) return kDngFormatRefused;
    ifd.entries.clear();
    ifd.cursor = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = std::size_t(table + uint64_t(i) * kEntryBytes);
        ifd.entries.push_back(Entry{U16(file_ + at), U16(file_ + at + 2), U32(file_ + at + 4), at});
    }
    return kDngOk;
}

// The cursor stays on the entry found, so the same tag can be looked up twice in a row. A miss
// leaves it where it was, so an absent optional tag does not disturb later lookups. The pointer
// returned goes into ifd.entries and is valid only while that vector is unchanged.
const CDngReader::Entry* CDngReader::Find(Ifd& ifd, uint16_t tag) const {
    for (std::size_t i = ifd.cursor; i < ifd.entries.size(); ++i) {
        if (ifd.entries[i].tag == tag) {
            ifd.cursor = i;
            return &ifd.entries[i];
        }
    }
    return nullptr;
}

int CDngReader::ValueSpan(const Entry& e, std::size_t& offset, std::size_t& length) const {
    const std::size_t unit = TypeBytes(e.type);
    if (unit == 0) return kDngFormatRefused;
    const uint64_t bytes = uint64_t(e.count) * unit;
    // A value of up to 4 bytes sits in the entry itself, 8 bytes in; a longer one is replaced
    // there by its file offset. Two SHORTs (4 bytes) are inline, three (6 bytes) are not. The
    // product is 64-bit, so a count near 2^32 times 8 does not wrap.
    const uint64_t at = bytes <= 4 ? uint64_t(e.at) + 8 : U32(file_ + e.at + 8);
    if (!Fits(at, bytes, size_)) return kDngReadError;
    offset = std::size_t(at);
    length = std::size_t(bytes);
    return kDngOk;
}

// The index test comes first: ValueSpan bounds count elements, so any index below count lies
// inside the checked span. Types other than BYTE, SHORT and LONG are refused, even where their
// size is known.
int CDngReader::Element(const Entry& e, uint32_t index, uint32_t& value) const {
    if (index >= e.count) return kDngFormatRefused;
    std::size_t offset = 0, length = 0;
    if (int r = ValueSpan(e, offset, length)) return r;
    switch (e.type) {
    case 1: value = file_[offset + index]; return kDngOk;
    case 3: value = U16(file_ + offset + std::size_t(index) * 2); return kDngOk;
    case 4: value = U32(file_ + offset + std::size_t(index) * 4); return kDngOk;
    default: return kDngFormatRefused;
    }
}

int CDngReader::Required(Ifd& ifd, uint16_t tag, uint32_t& value) const {
    const Entry* e = Find(ifd, tag);
    if (!e) return kDngTagMissing;
    if (e->count != 1) return kDngFormatRefused;
    return Element(*e, 0, value);
}

int CDngReader::RequireEqual(Ifd& ifd, uint16_t tag, uint32_t wanted) const {
    uint32_t value = 0;
    if (int r = Required(ifd, tag, value)) return r;
    return value == wanted ? kDngOk : kDngFormatRefused;
}

// Output is written only once the length is known to fit. A shorter value leaves the rest of `out`
// as it was, and the length is not reported.
int CDngReader::ReadValue(const Entry& e, uint8_t* out, std::size_t room) const {
    std::size_t offset = 0, length = 0;
    if (int r = ValueSpan(e, offset, length)) return r;
    if (length > room) return kDngValueTooLong;
    std::memcpy(out, file_ + offset, length);
    return kDngOk;
}

// Mostly a layout check of the first IFD: three 8-bit samples, uncompressed RGB, one plane. Only
// the two IFD offsets are kept; the preview's pixels are not read.
int CDngReader::ParsePreview(Ifd& ifd, uint32_t& subIfd, uint32_t& exifIfd) const {
    uint32_t v = 0;
    if (int r = Required(ifd, kNewSubfileType, v)) return r;
    if (v > 1) return kDngFormatRefused;
    if (int r = Required(ifd, kImageWidth, v)) return r;
    if (int r = Required(ifd, kImageLength, v)) return r;
    const Entry* bits = Find(ifd, kBitsPerSample);
    if (!bits) return kDngTagMissing;
    if (bits->count != 3) return kDngFormatRefused;
    for (uint32_t i = 0; i < 3; ++i) {
        if (int r = Element(*bits, i, v)) return r;
        if (v != 8) return kDngFormatRefused;
    }
    if (int r = RequireEqual(ifd, kCompression, 1)) return r;
    if (int r = RequireEqual(ifd, kPhotometric, 2)) return r;
    if (!Find(ifd, kStripOffsets)) return kDngTagMissing;
    if (int r = Required(ifd, kOrientation, v)) return r;
    if (int r = RequireEqual(ifd, kSamplesPerPixel, 3)) return r;
    if (!Find(ifd, kRowsPerStrip) || !Find(ifd, kStripByteCounts)) return kDngTagMissing;
    if (int r = RequireEqual(ifd, kPlanarConfiguration, 1)) return r;
    // A count of 1 is demanded, so a file listing several sub-IFDs is refused instead of one being
    // picked.
    if (int r = Required(ifd, kSubIfds, subIfd)) return r;
    if (int r = Required(ifd, kExifIfd, exifIfd)) return r;
    if (const Entry* date = Find(ifd, kDateTimeOriginal)) {
        // Room for the 19 characters of an EXIF date and its closing zero; a longer value refuses
        // the file.
        uint8_t text[20];
        if (int r = ReadValue(*date, text, sizeof text)) return r;
    }
    return kDngOk;
}

// Keeps nothing from the EXIF data and serves only to refuse a file whose entries are missing, too
// long or outside the file. The maker note and the image id may be absent.
int CDngReader::ParseExif(uint32_t offset) const {
    Ifd ifd;
    if (int r = ReadIfd(offset, ifd)) return r;
    uint8_t value[8];
    for (uint16_t tag : {kIsoSpeed, kIsoSpeedLatitude}) {
        const Entry* e = Find(ifd, tag);
        if (!e) return kDngTagMissing;
        std::size_t at = 0, length = 0;
        if (int r = ValueSpan(*e, at, length)) return r;
    }
    for (uint16_t tag : {kShutterSpeed, kExposureBias, kFocalLength}) {
        const Entry* e = Find(ifd, tag);
        if (!e) return kDngTagMissing;
        if (int r = ReadValue(*e, value, sizeof value)) return r;
    }
    if (const Entry* note = Find(ifd, kMakerNote)) {
        std::size_t at = 0, length = 0;
        if (int r = ValueSpan(*note, at, length)) return r;
        // The length is tested first, so the comparison cannot read past a short note. The maker
        // IFD begins directly after the signature, and its offsets count from the start of the
        // file like the others.
        if (length >= sizeof kMakerSignature && std::memcmp(file_ + at, kMakerSignature, sizeof kMakerSignature) == 0) {
            Ifd maker;
            if (int r = ReadIfd(uint64_t(at) + sizeof kMakerSignature, maker)) return r;
            // Read for completeness; nothing uses them, so a note without
            // them is taken.
            for (uint16_t tag : {kMakerFirst, kMakerSecond}) {
                if (const Entry* e = Find(maker, tag)) {
                    uint8_t byte = 0;
                    if (int r = ReadValue(*e, &byte, 1)) return r;
                }
            }
        }
    }
    if (const Entry* id = Find(ifd, kImageUniqueId)) {
        uint8_t text[33];
        if (int r = ReadValue(*id, text, sizeof text)) return r;
    }
    return kDngOk;
}

// Accepts uncompressed one-plane mosaic data of 8 or 16 bits. Members are assigned only at the
// end, so after a refusal strips_ is still empty from Parse and ReadRows answers kDngNotOpen.
int CDngReader::ParseRaw(uint32_t offset) {
    Ifd ifd;
    if (int r = ReadIfd(offset, ifd)) return r;
    uint32_t width = 0, height = 0, bits = 0, rows = 0;
    if (int r = Required(ifd, kImageWidth, width)) return r;
    if (int r = Required(ifd, kImageLength, height)) return r;
    if (int r = Required(ifd, kBitsPerSample, bits)) return r;
    if (bits != 16 && bits != 8) return kDngFormatRefused;
    if (int r = RequireEqual(ifd, kCompression, 1)) return r;
    if (int r = RequireEqual(ifd, kPhotometric, 32803)) return r;
    const Entry* offsets = Find(ifd, kStripOffsets);
    if (!offsets) return kDngTagMissing;
    if (int r = RequireEqual(ifd, kSamplesPerPixel, 1)) return r;
    if (int r = Required(ifd, kRowsPerStrip, rows)) return r;
    const Entry* counts = Find(ifd, kStripByteCounts);
    if (!counts) return kDngTagMissing;
    if (int r = RequireEqual(ifd, kPlanarConfiguration, 1)) return r;
    const Entry* pattern = Find(ifd, kCfaPattern);
    if (!pattern) return kDngTagMissing;
    if (pattern->count != 4) return kDngFormatRefused;
    bool expand = false;
    if (bits == 8) {
        const Entry* table = Find(ifd, kLinearizationTable);
        if (!table) return kDngTagMissing;
        if (table->type != 3 || table->count != 256) return kDngFormatRefused;
        // 256 SHORTs fill exactly 512 bytes. They are read but not kept: ReadRows expands with a
        // formula of its own.
        uint8_t values[512];
        if (int r = ReadValue(*table, values, sizeof values)) return r;
        uint32_t white = 0x3FFF;
        // The white level may be absent and then counts as 0x3FFF. Required can look it up again
        // because the cursor still stands on it.
        if (Find(ifd, kWhiteLevel)) {
            if (int r = Required(ifd, kWhiteLevel, white)) return r;
        }
        if (white != 0x3FFF) return kDngFormatRefused;
        expand = true;
    }
    if (width == 0 || height == 0 || rows == 0) return kDngFormatRefused;
    if (offsets->count == 0 || offsets->count != counts->count) return kDngFormatRefused;

    // Every strip lies inside the file, and together they hold the image:
    // the destination is sized from the file, never from a claim in it.
    const uint64_t needed = uint64_t(width) * uint64_t(height) * (bits / 8);
    // With both sides within int, the byte count stays below 2^63, so no wrapped product gets
    // through. The int limit also makes the casts in LoadFromMemory lossless.
    if (needed > size_ || width > uint32_t(std::numeric_limits<int>::max()) ||
        height > uint32_t(std::numeric_limits<int>::max()))
        return kDngReadError;
    std::vector<std::pair<std::size_t, std::size_t>> strips;
    uint64_t total = 0;
    for (uint32_t i = 0; i < offsets->count; ++i) {
        uint32_t at = 0, length = 0;
        if (int r = Element(*offsets, i, at)) return r;
        if (int r = Element(*counts, i, length)) return r;
        if (!Fits(at, length, size_)) return kDngReadError;
        strips.emplace_back(at, length);
        total += length;
    }
    if (total < needed) return kDngReadError;
    width_ = width;
    height_ = height;
    bits_ = bits;
    rowsPerStrip_ = rows;
    expand_ = expand;
    strips_ = std::move(strips);
    return kDngOk;
}

// The old state is cleared before any check, so a failed parse cannot leave strips of an earlier
// file paired with the new pointer.
int CDngReader::Parse(const uint8_t* file, std::size_t size) {
    file_ = file;
    size_ = file ? size : 0;
    width_ = height_ = bits_ = rowsPerStrip_ = 0;
    expand_ = false;
    strips_.clear();
    if (!file) return kDngNotOpen;
    if (size < 8) return kDngReadError;
    if (file[0] != 'I' || file[1] != 'I' || U16(file + 2) != kTiffMagic) return kDngFormatRefused;
    Ifd preview;
    if (int r = ReadIfd(U32(file + 4), preview)) return r;
    uint32_t subIfd = 0, exifIfd = 0;
    if (int r = ParsePreview(preview, subIfd, exifIfd)) return r;
    if (int r = ParseExif(exifIfd)) return r;
    return ParseRaw(subIfd);
}

// Treats the strips as one continuous run of bytes, so a range may start inside a strip and cross
// into others; rowsPerStrip_ plays no part.
int CDngReader::ReadRows(int64_t first, int64_t end, uint16_t* destination, std::size_t capacity) const {
    if (strips_.empty()) return kDngNotOpen;
    if (first < 0 || first >= end || end > int64_t(height_)) return kDngBadRowRange;
    const uint64_t rows = uint64_t(end - first);
    // Dividing the capacity avoids an overflowing product. width_ is not zero here, because a
    // filled strip list means ParseRaw accepted the width.
    if (!destination || capacity / 2 / width_ < rows) return kDngDestinationSmall;
    const uint64_t unit = bits_ / 8;
    uint64_t skip = uint64_t(first) * width_ * unit;
    uint64_t wanted = rows * width_ * unit;
    auto* out = reinterpret_cast<uint8_t*>(destination);
    uint64_t written = 0;
    for (const auto& strip : strips_) {
        if (wanted == 0) break;
        uint64_t at = strip.first, length = strip.second;
        // Drops whole strips before the first wanted byte. With 100-byte strips and skip 250, two
        // are passed over and copying starts 50 bytes into the third.
        if (skip >= length) {
            skip -= length;
            continue;
        }
        at += skip;
        length -= skip;
        skip = 0;
        const uint64_t n = std::min(length, wanted);
        std::memcpy(out + written, file_ + at, std::size_t(n));
        written += n;
        wanted -= n;
    }
    if (wanted != 0) return kDngReadError;
    if (unit == 2) {
        // The file's samples are little-endian, as the header said.
        for (uint64_t i = 0; i < rows * width_; ++i) destination[i] = U16(out + 2 * i);
    } else if (expand_) {
        // In place, from the last byte back, so no byte is overwritten
        // before it is read.
        for (uint64_t i = rows * width_; i-- > 0;) {
            const uint32_t v = out[i];
            // Squares the sample: 10 becomes 25, and 255 becomes 65025 / 4 = 16256, just under
            // 0x3FFF.
            destination[i] = uint16_t(v * v / 4);
        }
    }
    return kDngOk;
}

// Parsing comes first, so a refused file leaves the destination as it was. If Create fails the
// result is 1 while lastResult_ stays kDngOk.
int CDngReader::LoadFromMemory(const uint8_t* file, std::size_t size, CPlaneImageBuffer& destination) {
    lastResult_ = Parse(file, size);
    if (lastResult_ != kDngOk) return 1;
    if (destination.Create(int(width_), int(height_), 16, DVC_FORMAT_SINGLE_PLANE) != kBufferOk) return 1;
    const std::size_t capacity = std::size_t(width_) * height_ * 2;
    // Rows that ReadRows does not deliver are left black instead of holding old memory; only
    // lastResult_ tells of such a failure.
    std::memset(destination.image.data, 0, capacity);
    lastResult_ = ReadRows(0, height_, static_cast<uint16_t*>(destination.image.data), capacity);
    return 0;
}

} // namespace devcore
