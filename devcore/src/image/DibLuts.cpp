/*
 * Turns mono, Bayer and three-plane images into 24-bit DIBs through four brightness tables.
 * CDibLuts keeps the tables back to back in one block of 4 * m_count bytes, filled by Init and
 * Set. MakeDibPreview finds the kind of the source, ConvertImageToDib fills the destination record
 * and calls the matching CDibLuts method, which passes its tables to a free Convert function. That
 * function checks sizes and pointers before a row template writes the first byte, and reads 8-bit
 * or 16-bit samples depending on the bit depth.
 */
#include "image/DibLuts.h"

#include "image/ImageRecord.h"

#include "core/DibPixel.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace devcore {

namespace {

// Bayer position k -> table, per phase 1..4: red samples use table 2, blue
// table 3, the greens of even rows table 1 and those of odd rows table 0;
// every pixel is written grey through its table.
constexpr int kBayerTables[4][4] = {
    {1, 2, 3, 0},
    {2, 1, 0, 3},
    {1, 3, 2, 0},
    {3, 1, 0, 2},
};

// The buffer is judged before the table, so kDibTooSmall wins when both are too short.
int CheckDib(int width, int height, int bits, int tableLength, const uint8_t* dib, std::size_t dibSize) {
    std::size_t need = GetDibSize(width, height);
    if (dib == nullptr || need == 0 || dibSize < need) return kDibTooSmall;
    if (tableLength < GetLutLength(bits)) return kDibTableTooShort;
    return kDibOk;
}

// Clamps a sample to the last entry instead of reading past the table: with 4096 entries a sample
// of 5000 reads entry 4095.
template <class T>
inline uint8_t Look(const uint8_t* table, T sample, int last) {
    int i = int(sample);
    return table[i > last ? last : i];
}

template <class T>
void MonoRows(const T* src, int width, int height, const uint8_t* table, int last, uint8_t* dib) {
    const std::size_t rowSize = DibRowSize(width);
    for (int r = 0; r < height; ++r) {
        uint8_t* out = dib + std::size_t(height - 1 - r) * rowSize;
        const T* in = src + std::size_t(r) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            uint8_t v = Look(table, in[x], last);
            out[0] = out[1] = out[2] = v;
            out += 3;
        }
        // DIB rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and leave one to
        // clear.
        std::memset(out, 0, rowSize - 3 * std::size_t(width));
    }
}

template <class T>
void BayerRows(const T* src, int width, int height, int phase, const uint8_t* const tables[4], int last,
               uint8_t* dib) {
    const std::size_t rowSize = DibRowSize(width);
    const int* map = kBayerTables[phase - 1];
    for (int r = 0; r < height; ++r) {
        uint8_t* out = dib + std::size_t(height - 1 - r) * rowSize;
        const T* in = src + std::size_t(r) * std::size_t(width);
        // Position k is 2 * (r & 1) + (x & 1), so one row needs just two tables. Phase 2, odd row:
        // entries 2 and 3 of {2, 1, 0, 3} give table 0 for even columns and table 3 for odd ones.
        const uint8_t* even = tables[map[2 * (r & 1)]];
        const uint8_t* odd = tables[map[2 * (r & 1) + 1]];
        for (int x = 0; x < width; ++x) {
            uint8_t v = Look((x & 1) ? odd : even, in[x], last);
            out[0] = out[1] = out[2] = v;
            out += 3;
        }
        std::memset(out, 0, rowSize - 3 * std::size_t(width));
    }
}

template <class T>
void PlaneRows(const T* const planes[3], int width, int height, const uint8_t* const tables[4], int last,
               uint8_t* dib) {
    const std::size_t rowSize = DibRowSize(width);
    // Held in registers: a byte store could otherwise change them.
    const uint8_t* const redTable = tables[1];
    const uint8_t* const greenTable = tables[2];
    const uint8_t* const blueTable = tables[3];
    for (int r = 0; r < height; ++r) {
        uint8_t* out = dib + std::size_t(height - 1 - r) * rowSize;
        const std::size_t at = std::size_t(r) * std::size_t(width);
        const T* const red = planes[0] + at;
        const T* const green = planes[1] + at;
        const T* const blue = planes[2] + at;
        // Packs blue in the lowest byte, then green and red, as a DIB orders them: blue 0x10,
        // green 0x20, red 0x30 give 0x302010.
        auto pixel = [&](int x) {
            return uint32_t(Look(blueTable, blue[x], last)) | uint32_t(Look(greenTable, green[x], last)) << 8 |
                   uint32_t(Look(redTable, red[x], last)) << 16;
        };
        out = pixcore::StoreDibPixels(out, width, pixel);
        std::memset(out, 0, rowSize - 3 * std::size_t(width));
    }
}

} // namespace

// Spreads the grey range over n entries in fixed point with 15 fraction bits; adding 1 << 14
// rounds to nearest. For n = 4096 the step is 2040, so entry 2048 gives (16384 + 4177920) >> 15 =
// 128. A table of one entry returns 0, which also avoids a division by zero.
uint8_t DibRampEntry(int i, int n) {
    if (n <= 1) return 0;
    const long long step = (255LL << 15) / (n - 1);
    return uint8_t(((1LL << 14) + i * step) >> 15);
}

int BayerDibTable(int phase, int k) { return kBayerTables[phase - 1][k & 3]; }

void CDibLuts::FillRamp(uint8_t* table) const {
    for (int i = 0; i < m_count; ++i) table[i] = DibRampEntry(i, m_count);
}

// Sets all four tables to the same ramp. A negative length changes nothing; a failed Resize sets
// m_count to 0, so that Table answers null; length 0 succeeds with no tables.
int CDibLuts::Init(int length) {
    if (length < 0) return 1;
    try {
        if (Resize(std::size_t(length) * 4) != 0) {
            m_count = 0;
            return 1;
        }
    } catch (const std::bad_alloc&) {
        m_count = 0;
        return 1;
    }
    // Must be set before FillRamp, which takes its length from m_count.
    m_count = length;
    if (length > 0) {
        uint8_t* t = static_cast<uint8_t*>(GetBlock());
        FillRamp(t);
        for (int k = 1; k < 4; ++k) std::memcpy(t + std::size_t(k) * std::size_t(length), t, std::size_t(length));
    }
    return 0;
}

// Copies the given tables over the held ones and puts a full ramp where one is null. With no
// tables held, the length sets their size; otherwise the size stays. With 256 entries held and
// 4096 given, the first 256 are copied and the result is 2; with fewer given, the remaining
// entries keep their values and the result is 1, as it is when Init fails.
int CDibLuts::Set(const uint8_t* grey, const uint8_t* red, const uint8_t* green, const uint8_t* blue, int length) {
    if (m_count == 0 && length > 0 && Init(length) != 0) return 1;
    const uint8_t* given[4] = {grey, red, green, blue};
    const int n = std::max(0, std::min(m_count, length));
    for (int t = 0; t < 4 && m_count > 0; ++t) {
        uint8_t* own = static_cast<uint8_t*>(GetBlock()) + std::size_t(t) * std::size_t(m_count);
        if (given[t] == nullptr) FillRamp(own);
        else std::memcpy(own, given[t], std::size_t(n));
    }
    if (length > m_count) return 2;
    if (length < m_count) return 1;
    return 0;
}

// The pointer leads into the shared block, so it must be fetched again after Init.
const uint8_t* CDibLuts::Table(int t) const {
    if (m_count <= 0 || t < 0 || t > 3) return nullptr;
    return static_cast<const uint8_t*>(GetBlock()) + std::size_t(t) * std::size_t(m_count);
}

const uint8_t* CDibLuts::GetColourTable(int colour) const {
    switch (colour) {
    case 0: return Table(1);
    case 1: return Table(2);
    case 2: return Table(3);
    default: return Table(0);
    }
}

int CDibLuts::ConvertMono(const void* samples, int width, int height, int bits, uint8_t* dib,
                          std::size_t dibSize) const {
    return ConvertMonoToDib(samples, width, height, bits, Table(0), m_count, dib, dibSize);
}

int CDibLuts::ConvertBayer(const void* samples, int width, int height, int bits, int phase, uint8_t* dib,
                           std::size_t dibSize) const {
    const uint8_t* tables[4] = {Table(0), Table(1), Table(2), Table(3)};
    return ConvertBayerToDib(samples, width, height, bits, phase, tables, m_count, dib, dibSize);
}

int CDibLuts::ConvertPlanes(const void* const planes[3], int width, int height, int bits, uint8_t* dib,
                            std::size_t dibSize) const {
    const uint8_t* tables[4] = {Table(0), Table(1), Table(2), Table(3)};
    return ConvertPlanesToDib(planes, width, height, bits, tables, m_count, dib, dibSize);
}

int ConvertMonoToDib(const void* samples, int width, int height, int bits, const uint8_t* table, int tableLength,
                     uint8_t* dib, std::size_t dibSize) {
    int rc = CheckDib(width, height, bits, tableLength, dib, dibSize);
    if (rc != kDibOk) return rc;
    if (samples == nullptr || table == nullptr) return kDibTableTooShort;
    if (bits <= 8) MonoRows(static_cast<const uint8_t*>(samples), width, height, table, tableLength - 1, dib);
    else MonoRows(static_cast<const uint16_t*>(samples), width, height, table, tableLength - 1, dib);
    return kDibOk;
}

int ConvertBayerToDib(const void* samples, int width, int height, int bits, int phase, const uint8_t* const tables[4],
                      int tableLength, uint8_t* dib, std::size_t dibSize) {
    int rc = CheckDib(width, height, bits, tableLength, dib, dibSize);
    if (rc != kDibOk) return rc;
    // Tested before the null checks: without a Bayer phase the image is written grey and only
    // table 0 has to exist.
    if (!IsBayerPhase(phase))
        return ConvertMonoToDib(samples, width, height, bits, tables[0], tableLength, dib, dibSize);
    for (int t = 0; t < 4; ++t)
        if (tables[t] == nullptr) return kDibTableTooShort;
    if (samples == nullptr) return kDibTableTooShort;
    if (bits <= 8)
        BayerRows(static_cast<const uint8_t*>(samples), width, height, phase, tables, tableLength - 1, dib);
    else
        BayerRows(static_cast<const uint16_t*>(samples), width, height, phase, tables, tableLength - 1, dib);
    return kDibOk;
}

int ConvertPlanesToDib(const void* const planes[3], int width, int height, int bits, const uint8_t* const tables[4],
                       int tableLength, uint8_t* dib, std::size_t dibSize) {
    int rc = CheckDib(width, height, bits, tableLength, dib, dibSize);
    if (rc != kDibOk) return rc;
    // Starts at 1 because PlaneRows does not use the grey table; tables[0] may be null.
    for (int t = 1; t < 4; ++t)
        if (tables[t] == nullptr) return kDibTableTooShort;
    if (!planes[0] || !planes[1] || !planes[2]) return kDibTableTooShort;
    if (bits <= 8) {
        const uint8_t* p[3] = {static_cast<const uint8_t*>(planes[0]), static_cast<const uint8_t*>(planes[1]),
                               static_cast<const uint8_t*>(planes[2])};
        PlaneRows(p, width, height, tables, tableLength - 1, dib);
    } else {
        const uint16_t* p[3] = {static_cast<const uint16_t*>(planes[0]), static_cast<const uint16_t*>(planes[1]),
                                static_cast<const uint16_t*>(planes[2])};
        PlaneRows(p, width, height, tables, tableLength - 1, dib);
    }
    return kDibOk;
}

// Answers 0 with a kind when the image can be converted, else 1 with kDibKindNone. For a non-null
// image dibSize is set either way.
int GetDibConversionKind(const DvcImage* image, int& kind, std::size_t& dibSize) {
    kind = kDibKindNone;
    dibSize = 0;
    if (image == nullptr) return 1;
    dibSize = GetDibSize(image->width, image->height);
    if (image->width <= 0 || image->height <= 0) return 1;
    const bool bayer = IsBayerPhase(image->bayerPhase);
    if (image->format == DVC_FORMAT_SINGLE_PLANE && image->data != nullptr) {
        kind = bayer ? kDibKindBayer : kDibKindMono;
        return 0;
    }
    // Three planes are accepted only with a Bayer phase set, while a single plane without one is
    // converted as mono.
    if (image->format == DVC_FORMAT_PLANES && image->plane[0] && image->plane[1] && image->plane[2] && bayer) {
        kind = kDibKindPlanes;
        return 0;
    }
    return 1;
}

// The first matching step decides and a 0 ends the list: 34 gives 1, 512 to 515 give 2 to 5, and
// the result 0 means that none was found.
int FindDibOutputStep(const DvcProcessParams& params) {
    for (int code : params.steps) {
        if (code == 0) return 0;
        if (code == 34) return 1;
        if (code >= 512 && code <= 515) return code - 510;
    }
    return 0;
}

// The destination's data must already point to at least dibSize bytes. It must be another record
// than the source, whose bit depth is read after the destination's was set to 8. The fields are
// filled in before the conversion, so they have changed even when it fails.
int ConvertImageToDib(const CDibLuts& tables, const DvcImage& source, int kind, std::size_t dibSize,
                      DvcImage* destination) {
    if (destination == nullptr || kind <= 0) return kDibTooSmall;
    destination->bitDepth = 8;
    destination->format = DVC_FORMAT_DIB;
    destination->width = source.width;
    destination->height = source.height;
    CopyImageAttributes(source, *destination);   // the white level is set below
    uint8_t* dib = static_cast<uint8_t*>(destination->data);
    int rc;
    switch (kind) {
    case kDibKindMono:
        rc = tables.ConvertMono(source.data, source.width, source.height, source.bitDepth, dib, dibSize);
        break;
    case kDibKindBayer:
        rc = tables.ConvertBayer(source.data, source.width, source.height, source.bitDepth, source.bayerPhase, dib,
                                 dibSize);
        break;
    case kDibKindPlanes: {
        const void* planes[3] = {source.plane[0], source.plane[1], source.plane[2]};
        rc = tables.ConvertPlanes(planes, source.width, source.height, source.bitDepth, dib, dibSize);
        break;
    }
    default: rc = kDibTooSmall; break;
    }
    destination->whiteLevel = 255;
    return rc;
}

// A source that cannot be converted returns 1 and leaves the destination untouched.
int MakeDibPreview(const CDibLuts& tables, const DvcImage* source, DvcImage* destination) {
    int kind = 0;
    std::size_t size = 0;
    int rc = GetDibConversionKind(source, kind, size);
    if (rc != 0) return rc;
    return ConvertImageToDib(tables, *source, kind, size, destination);
}

} // namespace devcore
