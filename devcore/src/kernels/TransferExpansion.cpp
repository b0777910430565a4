/*
 * Turns 8-bit camera bytes into 16-bit samples by table lookup: mode, factor and offset are worked
 * into 256 entries per channel once, so the pixel loops only look up. The frame functions share
 * ExpandChannels, which builds one or four tables, sets up row and column axes and runs Expand.
 * The field function builds its own two tables and walks the rows of one parity. Packed data must
 * be spread before any lookup, and that step rewrites the caller's source buffer.
 */
#include "kernels/TransferExpansion.h"

#include "kernels/KernelResult.h"

#include "core/Numerik.h"

#include <cstring>

namespace devcore {

namespace {

bool SquareLaw(int mode) { return mode == 1 || mode == 4 || mode == 5; }

// The factor each transfer mode puts on a sample before the channel factor:
// `d` is the largest input value of the square law, `shiftBits` the input
// width that mode 2 shifts up from.
double ModeScale(int mode, int outputBits, double d, int shiftBits) {
    const double m = MaxSample(outputBits);
    switch (mode) {
    // Input d lands on the largest output: with d = 254, byte 254 gives m and byte 127 gives m /
    // 4, before factor and offset.
    case 1: return m / (d * d);
    case 4: return m / (63.0 * 63.0);
    case 5: return m / (127.0 * 127.0);
    case 2: return std::ldexp(1.0, KernelBits(outputBits) - shiftBits);
    case 6: return 128.0;
    default: return 1.0;
    }
}

double Scale(int mode, int inputBits, int outputBits) {
    const int in = std::clamp(inputBits, 1, 16);
    // 254 for 8 input bits: the camera's largest transfer value is 254.
    double d = in <= 8 ? double((1 << in) - 2) : double(1 << in);
    // One input bit gives (1 << 1) - 2 = 0, which ModeScale would divide by in mode 1.
    if (d < 1) d = 1;
    return ModeScale(mode, outputBits, d, in);
}

bool UseLinear(const double* const linear[4], int count, int linearLength, int outputBits) {
    // The table is indexed with values clamped to 0..MaxSample, so it must hold MaxSample + 1
    // entries. One missing channel turns linearisation off for all of them, which keeps linear and
    // non-linear channels from mixing.
    if (linear == nullptr || linearLength < MaxSample(outputBits) + 1) return false;
    for (int k = 0; k < count; ++k)
        if (linear[k] == nullptr) return false;
    return true;
}

void SpreadIfPacked(int mode, uint8_t* source, int sourceStride, int sourceHeight) {
    if (mode != 4 || sourceStride <= 0 || sourceHeight <= 0) return;
    // Not repeatable on the same buffer: a word 0x3F3F that is already spread would become 0x3C3F.
    // Halving turns bytes into words, so a last odd byte stays as it is.
    SpreadPackedPairs(source, (std::size_t(sourceStride) * std::size_t(sourceHeight)) / 2);
}

void Expand(const uint16_t (*tables)[256], bool byPosition, const uint8_t* src, int sourceStride,
            const KernelAxis& cols, const KernelAxis& rows, uint16_t* dst, int dstWidth) {
    for (int j = 0; j < rows.Count(); ++j) {
        const int y = rows.Source(j);
        const uint8_t* in = src + std::size_t(y) * std::size_t(sourceStride);
        uint16_t* out = dst + std::size_t(j) * std::size_t(dstWidth);
        for (int i = 0; i < cols.Count(); ++i) {
            const int x = cols.Source(i);
            // The table follows the source position, not the output position, so stepping or
            // cropping keeps each Bayer position on its own factor: source row 3, column 2 uses
            // table 2 * 1 + 0 = 2.
            out[i] = tables[byPosition ? 2 * (y & 1) + (x & 1) : 0][in[x]];
        }
    }
}

} // namespace

void BuildTransferTable(int mode, int inputBits, int outputBits, double factor, int offset,
                        const double* linearTable, uint16_t table[256]) {
    const int top = MaxSample(outputBits);
    const double k = factor * Scale(mode, inputBits, outputBits);
    if (SquareLaw(mode)) {
        for (int j = 0; j < 256; ++j) {
            const int64_t u = pixcore::RoundClamp<int64_t>(k * j * j + offset, 0, top);
            // u is already clamped to 0..top, which keeps this index inside a table that UseLinear
            // accepted. The looked-up value is truncated, while u itself was rounded.
            table[j] = linearTable ? pixcore::TruncClamp<uint16_t>(linearTable[u]) : uint16_t(u);
        }
    } else {
        for (int j = 0; j < 256; ++j) table[j] = uint16_t(pixcore::RoundClamp<int64_t>(k * j + offset, 0, top));
        // Bytes 254 and 255 give the same sample, the one computed for 255: with mode 6, factor 1
        // and offset 0 both give 32640 if top allows it. The linear table is not consulted in this
        // branch.
        table[254] = table[255];
    }
}

void SpreadPackedPairs(uint8_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        uint16_t v;
        std::memcpy(&v, words + 2 * i, 2);
        // 0xABC becomes 0x2A3C: the upper six bits, 0x2A, move to the high byte and the lower six,
        // 0x3C, stay. The top four bits of the word are dropped.
        v = uint16_t(((v & 0xFC0) << 2) | (v & 0x3F));
        std::memcpy(words + 2 * i, &v, 2);
    }
}

void ExpandBytesByTable(const uint8_t* bytes, int width, int height, const uint32_t table[256], uint16_t* out) {
    if (!bytes || !out || width <= 0 || height <= 0) return;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < n; ++i) out[i] = uint16_t(table[bytes[i]]);
}

namespace {

// Four channels by Bayer position over Bayer cells, or one over pixels.
int ExpandChannels(int channels, const double* const linear[4], int linearLength, const double* factors,
                   const int* offsets, uint8_t* source, int sourceStride, int sourceHeight, int inputBits,
                   int outputBits, const KernelRegion& region, int stepX, int stepY, uint16_t* destination,
                   int destinationWidth, int destinationHeight, int mode) {
    // Missing buffers, factors or offsets count as nothing to do, not as an error; a null linear
    // is allowed and only means no linearisation.
    if (!source || !destination || !factors || !offsets) return kKernelOk;
    SpreadIfPacked(mode, source, sourceStride, sourceHeight);
    const bool lin = UseLinear(linear, channels, linearLength, outputBits);
    uint16_t tables[4][256];
    for (int c = 0; c < channels; ++c)
        BuildTransferTable(mode, inputBits, outputBits, factors[c], offsets[c], lin ? linear[c] : nullptr, tables[c]);
    const bool bayer = channels == 4;
    KernelAxis cols = bayer ? KernelAxis::Bayer(region.x0, region.width, stepX, destinationWidth)
                            : KernelAxis::Pixel(region.x0, region.width, stepX, destinationWidth);
    KernelAxis rows = bayer ? KernelAxis::Bayer(region.y0, region.height, stepY, destinationHeight)
                            : KernelAxis::Pixel(region.y0, region.height, stepY, destinationHeight);
    // Expand has no bounds checks, so the axes are held to the source here; the stride serves as
    // the row width.
    cols.Limit(0, sourceStride);
    rows.Limit(0, sourceHeight);
    Expand(tables, bayer, source, sourceStride, cols, rows, destination, destinationWidth);
    return kKernelOk;
}

} // namespace

int ExpandTransferBayer(const double* const linear[4], int linearLength, const double factors[4],
                        const int offsets[4], uint8_t* source, int sourceStride, int sourceHeight, int inputBits,
                        int outputBits, const KernelRegion& region, int stepX, int stepY, uint16_t* destination,
                        int destinationWidth, int destinationHeight, int mode) {
    return ExpandChannels(4, linear, linearLength, factors, offsets, source, sourceStride, sourceHeight, inputBits,
                          outputBits, region, stepX, stepY, destination, destinationWidth, destinationHeight, mode);
}

int ExpandTransferMono(const double* const linear[4], int linearLength, double factor, int offset, uint8_t* source,
                       int sourceStride, int sourceHeight, int inputBits, int outputBits, const KernelRegion& region,
                       int stepX, int stepY, uint16_t* destination, int destinationWidth, int destinationHeight,
                       int mode) {
    return ExpandChannels(1, linear, linearLength, &factor, &offset, source, sourceStride, sourceHeight, inputBits,
                          outputBits, region, stepX, stepY, destination, destinationWidth, destinationHeight, mode);
}

int ExpandTransferField(int fieldFlag, const double factors[2], uint8_t* source, int sourceStride,
                        int fieldHeight, int inputBits, int outputBits, const KernelRegion& region,
                        uint16_t* destination, int destinationHeight, int mode) {
    if (!source || !destination || !factors || sourceStride <= 0) return kKernelOk;
    SpreadIfPacked(mode, source, sourceStride, fieldHeight);
    const int top = MaxSample(outputBits);
    // Only the divisor of mode 1 uses this width: 6 bits give 63 here, where Scale would give 62.
    const int in = std::clamp(inputBits, 1, 16);
    // A field's samples are always 8 bits wide, whatever the input width says.
    const double s = ModeScale(mode, outputBits, in == 8 ? 254.0 : double((1 << in) - 1), 8);
    uint16_t tables[2][256];
    for (int c = 0; c < 2; ++c) {
        const double k = factors[c] * s;
        for (int j = 0; j < 256; ++j) {
            // No offsets here, so only a negative factor could go below 0.
            const double u = SquareLaw(mode) ? k * j * j + 0.5 : k * j + 0.5;
            tables[c][j] = uint16_t(pixcore::TruncClamp<int>(u, 0, top));
        }
        // Here 255 takes the value of 254, the other way round from BuildTransferTable.
        if (!SquareLaw(mode)) tables[c][254] = tables[c][255];
    }
    const int parity = fieldFlag ? 0 : 1;
    // With flag 0 and a region from row 4 with height 4, r runs over 5 and 7, reads field rows 2
    // and 3 and writes destination rows 1 and 3. Rounding down keeps the row parity, so two fields
    // of the same region interleave in one buffer.
    const int base = region.y0 & ~1;
    const int x0 = std::max(0, region.x0);
    const int x1 = std::min(sourceStride, region.x0 + region.width);
    for (int r = region.y0 + ((region.y0 & 1) != parity ? 1 : 0); r < region.y0 + region.height; r += 2) {
        if (r < 0 || r / 2 >= fieldHeight || r - base >= destinationHeight) break;
        const uint8_t* in8 = source + std::size_t(r / 2) * std::size_t(sourceStride);
        uint16_t* out = destination + std::size_t(r - base) * std::size_t(sourceStride);
        // Columns keep their source position, so destination rows are sourceStride long and
        // samples outside x0..x1 are left untouched.
        for (int x = x0; x < x1; ++x) out[x] = tables[x & 1][in8[x]];
    }
    return kKernelOk;
}

int ExpandTransfer(bool oneTable, const double* const linear[4], int linearLength, const double factors[4],
                   const int offsets[4], uint8_t* source, int sourceStride, int sourceHeight, int inputBits,
                   int outputBits, const KernelRegion& region, int stepX, int stepY, uint16_t* destination,
                   int destinationWidth, int destinationHeight, int mode) {
    // Null factors or offsets fall back to 1.0 and 0 with one table; the Bayer path writes nothing
    // in that case.
    if (oneTable)
        return ExpandTransferMono(linear, linearLength, factors ? factors[0] : 1.0, offsets ? offsets[0] : 0, source,
                                  sourceStride, sourceHeight, inputBits, outputBits, region, stepX, stepY,
                                  destination, destinationWidth, destinationHeight, mode);
    return ExpandTransferBayer(linear, linearLength, factors, offsets, source, sourceStride, sourceHeight, inputBits,
                               outputBits, region, stepX, stepY, destination, destinationWidth, destinationHeight,
                               mode);
}

} // namespace devcore
