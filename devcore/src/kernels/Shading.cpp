/*
 * Applies gain and offset maps to image rows and writes 16-bit samples. The kernels follow one
 * path: check the pointers and maps, set up linearisation or byte expansion tables, build row and
 * column axes cut to the frame and the maps, then loop over them and pass a looked-up sample with
 * its map index to ShadeCore. Shade16 and Shade8 hold that loop for full frames; the field kernels
 * loop for themselves, since their source holds one row parity at half height and FieldRows has to
 * translate the row numbers.
 */
#include "kernels/Shading.h"

#include "image/BiaFile.h"
#include "image/TestFileFolder.h"
#include "kernels/KernelResult.h"

#include "base/Path.h"

#include "core/Numerik.h"

#include <new>

namespace devcore {

namespace {

// One of the two pointers must be set, because the last branch reads offset without a test;
// MapsUsable ensures this before a core is built. With gain 6144 (1.5), offset -20 and a sample of
// 1000 the result is (1000 * 6144 >> 12) - 20 = 1480.
struct ShadeCore {
    const uint16_t* gain;
    const int16_t* offset;
    int64_t maxSample;

    uint16_t operator()(uint32_t v, std::size_t at) const {
        int64_t r;
        // The offset is added after the shift, so it counts in output sample units and is not
        // scaled by the gain. ComputeShadingMaps in ShadingBlocks.cpp derives its offsets for this
        // order.
        if (gain && offset) r = int64_t(offset[at]) + ((int64_t(v) * gain[at]) >> 12);
        else if (gain) r = (int64_t(v) * gain[at]) >> 12;
        else r = int64_t(offset[at]) + int64_t(v);
        if (r < 0) r = 0;
        if (r > maxSample) r = maxSample;
        return uint16_t(r);
    }
};

bool MapsUsable(const ShadingMaps& maps) {
    return (maps.gain || maps.offset) && maps.stride > 0 && maps.height > 0;
}

// Rows and columns of a kernel, cut to the maps, the source stride and the
// destination.
void CutToMaps(KernelAxis& cols, KernelAxis& rows, int mapX0, int mapY0, int sourceStride, const ShadingMaps& maps) {
    // No source height is passed in, so rows are limited by the maps and the destination alone;
    // the region's rows must exist in the source buffer.
    cols.Limit(0, sourceStride);
    cols.Limit(mapX0, maps.stride);
    rows.Limit(mapY0, maps.height);
}

// The 16-bit kernels over a pixel or Bayer layout; `table` gives the
// linearisation table of a source position.
template <class TableOf>
void Shade16(const LinearTables& lin, TableOf tableOf, const uint16_t* src, int sourceStride, const KernelAxis& cols,
             const KernelAxis& rows, int mapX0, int mapY0, const ShadingMaps& maps, int bits, uint16_t* dst,
             int dstWidth) {
    const ShadeCore core{maps.gain, maps.offset, MaxSample(bits)};
    for (int j = 0; j < rows.Count(); ++j) {
        const int y = rows.Source(j);
        const uint16_t* in = src + std::size_t(y) * std::size_t(sourceStride);
        // For a negative mapX0 the conversion wraps, and adding x later wraps back to the right
        // index as long as mapX0 + x is not negative. The column limit on mapX0 must therefore be
        // applied before this loop.
        const std::size_t mapRow = std::size_t(mapY0 + y) * std::size_t(maps.stride) + std::size_t(mapX0);
        // Destination rows are packed by loop index: with a row step above 1 the outputs still
        // fill rows 0, 1, 2 and so on.
        uint16_t* out = dst + std::size_t(j) * std::size_t(dstWidth);
        for (int i = 0; i < cols.Count(); ++i) {
            const int x = cols.Source(i);
            // The table is picked by the position in the source frame, not in the maps, so moving
            // the frame within the maps does not change which channel's table a sample uses.
            const uint32_t v = lin.Used() ? lin.At(tableOf(x, y), in[x]) : in[x];
            out[i] = core(v, mapRow + std::size_t(x));
        }
    }
}

} // namespace

// Kinds 2 and 3 expand linearly, the others by the square of the code. With 8 input bits,
// maxSample 4095 and no linearTable, code 127 becomes int(127 * 4095 / 254 + 0.5) = 2048 on the
// linear path and trunc(4095 * 127 * 127 / (254 * 254)) = 1023 on the square path. A given
// linearTable must have maxSample + 1 entries; BuildTables checks the length before passing one.
void BuildByteExpansionTable(int transferKind, int inputBits, const double* linearTable, uint32_t table[256],
                             int maxSample) {
    const double m = maxSample;
    const int64_t top = int64_t(maxSample) + 1;
    const int in = std::clamp(inputBits, 1, 16);
    // For 8-bit input, code 254 already reaches full scale and 255 is set apart below. Other
    // depths divide by their highest code: with 7 bits the divisor is 127, and codes above it are
    // held at maxSample.
    double d = in == 8 ? 254.0 : double((1 << in) - 1);
    if (transferKind == 2 || transferKind == 3) {
        for (int i = 0; i < 255; ++i) {
            int64_t v = int64_t(i * m / d + 0.5);
            table[i] = uint32_t(v > maxSample ? maxSample : v);
        }
    } else {
        const double x = m / (d * d);
        for (int i = 0; i < 255; ++i) {
            const int64_t index = pixcore::TruncClamp<int64_t>(x * i * i, 0, maxSample);
            table[i] =
                linearTable ? uint32_t(pixcore::TruncClamp<int64_t>(linearTable[index], 0, top)) : uint32_t(index);
        }
    }
    table[255] =
        linearTable ? uint32_t(pixcore::TruncClamp<int64_t>(linearTable[maxSample], 0, top)) : uint32_t(maxSample);
}

// Missing buffers or unusable maps count as nothing to do: the destination stays as it was and the
// result is kKernelOk. A failed allocation is turned into kKernelNoMemory.
int ApplyShadingBayer(const double* const linear[4], int linearLength, const uint16_t* source, int mapX0, int mapY0,
                      int sourceStride, int bits, const KernelRegion& region, int stepX, int stepY,
                      const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight) {
    if (!source || !destination || !MapsUsable(maps)) return kKernelOk;
    try {
        LinearTables lin(linear, 4, linearLength, bits);
        KernelAxis cols = KernelAxis::Bayer(region.x0, region.width, stepX, destinationWidth);
        KernelAxis rows = KernelAxis::Bayer(region.y0, region.height, stepY, destinationHeight);
        CutToMaps(cols, rows, mapX0, mapY0, sourceStride, maps);
        // Even rows use tables 0 and 1, odd rows 2 and 3, so x = 5, y = 2 gives table 1.
        Shade16(lin, [](int x, int y) { return 2 * (y & 1) + (x & 1); }, source, sourceStride, cols, rows, mapX0,
                mapY0, maps, bits, destination, destinationWidth);
    } catch (const std::bad_alloc&) {
        return kKernelNoMemory;
    }
    return kKernelOk;
}

int ApplyShadingMono(const double* const linear[4], int linearLength, const uint16_t* source, int mapX0, int mapY0,
                     int sourceStride, int bits, const KernelRegion& region, int stepX, int stepY,
                     const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight) {
    if (!source || !destination || !MapsUsable(maps)) return kKernelOk;
    try {
        LinearTables lin(linear, 1, linearLength, bits);
        KernelAxis cols = KernelAxis::Pixel(region.x0, region.width, stepX, destinationWidth);
        KernelAxis rows = KernelAxis::Pixel(region.y0, region.height, stepY, destinationHeight);
        CutToMaps(cols, rows, mapX0, mapY0, sourceStride, maps);
        Shade16(lin, [](int, int) { return 0; }, source, sourceStride, cols, rows, mapX0, mapY0, maps, bits,
                destination, destinationWidth);
    } catch (const std::bad_alloc&) {
        return kKernelNoMemory;
    }
    return kKernelOk;
}

namespace {

// First row of the field's parity at or after y0, and the rows it writes.
struct FieldRows {
    int first = 0;
    int count = 0;   // rows first, first+2, ...
    int destinationBase = 0;

    // Region y0 = 5, height = 6: with the flag set the rows are 6, 8, 10 and go to destination
    // rows 2, 4, 6 (base 4); with it clear they are 5, 7, 9 and go to 1, 3, 5. Two calls with
    // opposite flags thus interleave into one frame.
    FieldRows(int fieldFlag, const KernelRegion& region, int mapY0, int mapHeight, int destinationHeight) {
        const int parity = fieldFlag ? 0 : 1;
        first = region.y0 + ((region.y0 & 1) != parity ? 1 : 0);
        destinationBase = region.y0 & ~1;
        const int end = region.y0 + region.height;
        for (int r = first; r < end; r += 2) {
            // Row(j) assumes an unbroken run from first, so counting ends at the first row that
            // does not fit instead of skipping it.
            if (r < 0 || mapY0 + r < 0 || mapY0 + r >= mapHeight) break;
            if (destinationHeight >= 0 && r - destinationBase >= destinationHeight) break;
            ++count;
        }
    }
    int Row(int j) const { return first + 2 * j; }
};

} // namespace

int ApplyShadingField(int fieldFlag, const double* const linear[4], int linearLength, const uint16_t* source,
                      int mapX0, int mapY0, int sourceStride, int bits, const KernelRegion& region, int stepX,
                      const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight) {
    // The height test also keeps a negative value from reaching FieldRows, where it would mean no
    // limit.
    if (!source || !destination || !MapsUsable(maps) || destinationHeight <= 0) return kKernelOk;
    try {
        LinearTables lin(linear, 4, linearLength, bits);
        KernelAxis cols = KernelAxis::Bayer(region.x0, region.width, stepX, destinationWidth, false);
        cols.Limit(0, sourceStride);
        cols.Limit(mapX0, maps.stride);
        const FieldRows rows(fieldFlag, region, mapY0, maps.height, destinationHeight);
        const int tableBase = fieldFlag ? 0 : 2;
        const ShadeCore core{maps.gain, maps.offset, MaxSample(bits)};
        for (int j = 0; j < rows.count; ++j) {
            const int r = rows.Row(j);
            // Three row numbers are derived from r. With r = 7, y0 = 5 and mapY0 = 100 the source
            // is field row 3, the map row is 107 and the output goes to destination row 3.
            const uint16_t* in = source + std::size_t(r / 2) * std::size_t(sourceStride);
            const std::size_t mapRow = std::size_t(mapY0 + r) * std::size_t(maps.stride) + std::size_t(mapX0);
            uint16_t* out = destination + std::size_t(r - rows.destinationBase) * std::size_t(destinationWidth);
            for (int i = 0; i < cols.Count(); ++i) {
                const int x = cols.Source(i);
                const uint32_t v = lin.Used() ? lin.At(tableBase + (x & 1), in[x]) : in[x];
                out[i] = core(v, mapRow + std::size_t(x));
            }
        }
    } catch (const std::bad_alloc&) {
        return kKernelNoMemory;
    }
    return kKernelOk;
}

int ApplyShading(bool oneTable, const double* const linear[4], int linearLength, const uint16_t* source, int mapX0,
                 int mapY0, int sourceStride, int bits, const KernelRegion& region, int stepX, int stepY,
                 const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight) {
    if (oneTable)
        return ApplyShadingMono(linear, linearLength, source, mapX0, mapY0, sourceStride, bits, region, stepX, stepY,
                                maps, destination, destinationWidth, destinationHeight);
    return ApplyShadingBayer(linear, linearLength, source, mapX0, mapY0, sourceStride, bits, region, stepX, stepY,
                             maps, destination, destinationWidth, destinationHeight);
}

namespace {

// Byte expansion tables, from the linearisation tables when all `count` are
// set and long enough.
void BuildTables(const double* const linear[4], int count, int linearLength, const ByteTransfer& t,
                 uint32_t tables[4][256]) {
    const int maxSample = MaxSample(t.outputBits);
    // One missing table turns linearisation off for the other channels too, so they are not
    // expanded in different ways. With 12 output bits a table needs 4096 entries.
    bool useLinear = linear != nullptr && linearLength >= maxSample + 1;
    for (int k = 0; useLinear && k < count; ++k) useLinear = linear[k] != nullptr;
    for (int k = 0; k < count; ++k)
        BuildByteExpansionTable(t.kind, t.inputBits, useLinear ? linear[k] : nullptr, tables[k], maxSample);
}

// Unlike Shade16 this needs no separate linearisation step, because the tables already contain it.
// With byPosition false it reads only tables[0], the only one ApplyShadingMono8 fills; passing
// true there would read uninitialised entries.
void Shade8(const uint32_t tables[4][256], bool byPosition, const uint8_t* src, int sourceStride,
            const KernelAxis& cols, const KernelAxis& rows, int mapX0, int mapY0, const ShadingMaps& maps,
            int outputBits, uint16_t* dst, int dstWidth) {
    const ShadeCore core{maps.gain, maps.offset, MaxSample(outputBits)};
    for (int j = 0; j < rows.Count(); ++j) {
        const int y = rows.Source(j);
        const uint8_t* in = src + std::size_t(y) * std::size_t(sourceStride);
        const std::size_t mapRow = std::size_t(mapY0 + y) * std::size_t(maps.stride) + std::size_t(mapX0);
        uint16_t* out = dst + std::size_t(j) * std::size_t(dstWidth);
        for (int i = 0; i < cols.Count(); ++i) {
            const int x = cols.Source(i);
            const uint32_t* table = tables[byPosition ? 2 * (y & 1) + (x & 1) : 0];
            out[i] = core(table[in[x]], mapRow + std::size_t(x));
        }
    }
}

// The whole source frame of the 8-bit monochrome kernel, for diagnosis.
void DumpShadingSource(const uint8_t* source, int stride, int rows) {
    const std::string folder = GetTestFileFolder();
    // Width and height must fit the 16-bit header fields, so larger frames are skipped, and so is
    // a missing folder. The shading goes on after a skipped dump.
    if (folder.empty() || !pfbase::FileExists(pfbase::ResolvePath(folder)) || stride <= 0 || rows <= 0 ||
        stride > 0xFFFF || rows > 0xFFFF)
        return;
    BiaHeader h;
    h.width = uint16_t(stride);
    h.height = uint16_t(rows);
    h.bytesPerPixel = 1;
    WriteBiaPlane(pfbase::JoinPath(pfbase::ResolvePath(folder), "image.bia"), h, source, std::size_t(stride),
                  std::size_t(stride), rows);
}

} // namespace

int ApplyShadingBayer8(const double* const linear[4], int linearLength, const uint8_t* source, int mapX0, int mapY0,
                       int sourceStride, const ByteTransfer& transfer, const KernelRegion& region,
                       const ShadingMaps& maps, uint16_t* destination, int destinationWidth, int destinationHeight) {
    if (!source || !destination || !MapsUsable(maps)) return kKernelOk;
    uint32_t tables[4][256];
    BuildTables(linear, 4, linearLength, transfer, tables);
    // A pixel axis with step 1 visits neighbouring rows and columns, so the Bayer pattern is kept
    // in the output; the table still follows the source parity.
    KernelAxis cols = KernelAxis::Pixel(region.x0, region.width, 1, destinationWidth);
    KernelAxis rows = KernelAxis::Pixel(region.y0, region.height, 1, destinationHeight);
    CutToMaps(cols, rows, mapX0, mapY0, sourceStride, maps);
    Shade8(tables, true, source, sourceStride, cols, rows, mapX0, mapY0, maps, transfer.outputBits, destination,
           destinationWidth);
    return kKernelOk;
}

int ApplyShadingMono8(const double* const linear[4], int linearLength, const uint8_t* source, int mapX0, int mapY0,
                      int sourceStride, const ByteTransfer& transfer, const KernelRegion& region, int stepX,
                      int stepY, const ShadingMaps& maps, uint16_t* destination, int destinationWidth,
                      int destinationHeight) {
    if (!source || !destination || !MapsUsable(maps)) return kKernelOk;
    // The dump reads from source row 0, so source must point at the start of the frame, not at the
    // region.
    DumpShadingSource(source, sourceStride, region.y0 + region.height);
    uint32_t tables[4][256];
    BuildTables(linear, 1, linearLength, transfer, tables);
    KernelAxis cols = KernelAxis::Pixel(region.x0, region.width, stepX, destinationWidth);
    KernelAxis rows = KernelAxis::Pixel(region.y0, region.height, stepY, destinationHeight);
    CutToMaps(cols, rows, mapX0, mapY0, sourceStride, maps);
    Shade8(tables, false, source, sourceStride, cols, rows, mapX0, mapY0, maps, transfer.outputBits, destination,
           destinationWidth);
    return kKernelOk;
}

int ApplyShadingField8(int fieldFlag, const uint8_t* source, int mapX0, int mapY0, int sourceStride,
                       const ByteTransfer& transfer, const KernelRegion& region, const ShadingMaps& maps,
                       uint16_t* destination, int destinationWidth) {
    if (!source || !destination || !MapsUsable(maps)) return kKernelOk;
    uint32_t table[256];
    BuildByteExpansionTable(transfer.kind, transfer.inputBits, nullptr, table, MaxSample(transfer.outputBits));
    KernelAxis cols = KernelAxis::Pixel(region.x0, region.width, 1, destinationWidth);
    cols.Limit(0, sourceStride);
    cols.Limit(mapX0, maps.stride);
    // No destination height is known here, and -1 switches that limit off in FieldRows. For y0 = 5
    // and height = 6 with the flag set, the buffer must have at least 7 rows.
    const FieldRows rows(fieldFlag, region, mapY0, maps.height, -1);
    const ShadeCore core{maps.gain, maps.offset, MaxSample(transfer.outputBits)};
    for (int j = 0; j < rows.count; ++j) {
        const int r = rows.Row(j);
        const uint8_t* in = source + std::size_t(r / 2) * std::size_t(sourceStride);
        const std::size_t mapRow = std::size_t(mapY0 + r) * std::size_t(maps.stride) + std::size_t(mapX0);
        uint16_t* out = destination + std::size_t(r - rows.destinationBase) * std::size_t(destinationWidth);
        for (int i = 0; i < cols.Count(); ++i) {
            const int x = cols.Source(i);
            out[i] = core(table[in[x]], mapRow + std::size_t(x));
        }
    }
    return kKernelOk;
}

int ApplyShading8(bool oneTable, const double* const linear[4], int linearLength, const uint8_t* source, int mapX0,
                  int mapY0, int sourceStride, const ByteTransfer& transfer, const KernelRegion& region, int stepX,
                  int stepY, const ShadingMaps& maps, uint16_t* destination, int destinationWidth,
                  int destinationHeight) {
    if (oneTable)
        return ApplyShadingMono8(linear, linearLength, source, mapX0, mapY0, sourceStride, transfer, region, stepX,
                                 stepY, maps, destination, destinationWidth, destinationHeight);
    // stepX and stepY stop here, because the Bayer kernel takes no steps.
    return ApplyShadingBayer8(linear, linearLength, source, mapX0, mapY0, sourceStride, transfer, region, maps,
                              destination, destinationWidth, destinationHeight);
}

} // namespace devcore
