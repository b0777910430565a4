/*
 * Runs plain loops over tightly packed sample planes: table look-up on one Bayer position,
 * in-place thinning, means, reduction to bytes and subsampling, plus one clock conversion. For
 * look-up, thinning, means and Bayer subsampling, the public function checks the arguments and
 * picks byte or 16-bit samples, then a template does the loop without checking again. A plane's
 * width is also its row stride. No state is kept between calls.
 */
#include "kernels/PlaneTools.h"

#include "image/ImageRecord.h"
#include "kernels/KernelGeometry.h"

namespace devcore {

namespace {

// Bit 1 of the channel is the row parity and bit 0 the column parity, so channel 2 covers the odd
// rows and the even columns.
template <class T>
void ChannelLut(const T* src, int width, int height, int channel, const T* table, int tableLength, T* dst) {
    const int last = tableLength - 1;
    for (int y = (channel >> 1) & 1; y < height; y += 2) {
        const std::size_t row = std::size_t(y) * std::size_t(width);
        for (int x = channel & 1; x < width; x += 2) {
            const int v = int(src[row + std::size_t(x)]);
            // Samples are unsigned, so only the upper end needs a cut: with 256 entries, sample
            // 300 reads entry 255.
            dst[row + std::size_t(x)] = table[v > last ? last : v];
        }
    }
}

// Works in place because the write position j*outW + i never passes the read position
// j*stepY*width + i*stepX, and both only grow. Running the loops backwards would overwrite samples
// still to be read.
template <class T>
void Decimate(T* plane, int width, int height, int stepX, int stepY, int offset) {
    // Rounds down: width 7 and step 2 give 3 outputs, from columns 0, 2 and 4, and column 6 is
    // dropped.
    const int outW = width / stepX, outH = height / stepY;
    for (int j = 0; j < outH; ++j)
        for (int i = 0; i < outW; ++i) {
            // Subtracted as int, so that sample 60 with offset 64 becomes -4 and is stored as 0
            // instead of wrapping.
            const int v = int(plane[std::size_t(j) * std::size_t(stepY) * std::size_t(width) +
                                    std::size_t(i) * std::size_t(stepX)]) -
                          offset;
            plane[std::size_t(j) * std::size_t(outW) + std::size_t(i)] = T(v < 0 ? 0 : v);
        }
}

// count must not be 0, which the caller checks. A double holds whole numbers exactly up to 2^53,
// so the sum of a large 16-bit plane loses nothing.
template <class T>
double Mean(const T* plane, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += plane[i];
    return sum / double(count);
}

template <class T>
void Subsample(const T* src, int width, int height, int sx, int sy, T* dst, int dw, int dh) {
    // Counts whole cells only: width 10 and sx 4 give 2 cells, so output columns 0 to 3 come from
    // source columns 0, 1, 4 and 5, and the started cell at column 8 is dropped.
    const int cols = std::min(dw, 2 * (width / sx));
    const int rows = std::min(dh, 2 * (height / sy));
    for (int yy = 0; yy < rows; ++yy) {
        // The low bit is the place inside the 2x2 cell. sy must be even, so that the source row
        // keeps the parity of yy and with it the colour.
        const int sourceRow = (yy & 1) + (yy >> 1) * sy;
        for (int xx = 0; xx < cols; ++xx) {
            const int sourceCol = (xx & 1) + (xx >> 1) * sx;
            dst[std::size_t(yy) * std::size_t(dw) + std::size_t(xx)] =
                src[std::size_t(sourceRow) * std::size_t(width) + std::size_t(sourceCol)];
        }
    }
}

} // namespace

void ApplyChannelLut(const void* source, int width, int height, int bits, int channel, const void* table,
                     int tableLength, void* destination) {
    if (!source || !table || !destination || width <= 0 || height <= 0 || tableLength <= 0 || channel < 0 ||
        channel > 3)
        return;
    if (bits > 8)
        ChannelLut(static_cast<const uint16_t*>(source), width, height, channel, static_cast<const uint16_t*>(table),
                   tableLength, static_cast<uint16_t*>(destination));
    else
        ChannelLut(static_cast<const uint8_t*>(source), width, height, channel, static_cast<const uint8_t*>(table),
                   tableLength, static_cast<uint8_t*>(destination));
}

void DecimatePlanesMinusOffset(void* const planes[3], int& width, int& height, int kind, int stepX, int stepY,
                               int offset) {
    if (!planes || !planes[0] || !planes[1] || !planes[2] || width < 1 || height < 1 || stepX < 1 || stepY < 1 ||
        (kind != 1 && kind != 2))
        return;
    for (int p = 0; p < 3; ++p) {
        if (kind == 1) Decimate(static_cast<uint8_t*>(planes[p]), width, height, stepX, stepY, offset);
        else Decimate(static_cast<uint16_t*>(planes[p]), width, height, stepX, stepY, offset);
    }
    // The size changes only after the third plane, since each Decimate call needs the old one.
    width /= stepX;
    height /= stepY;
}

void GetPlaneMeansMinusOffset(const void* const planes[3], std::size_t count, int kind, double means[3],
                              double offset) {
    for (int p = 0; p < 3; ++p) {
        // A plane without samples gives 0, not minus the offset. A real mean below the offset
        // stays negative, unlike the samples in Decimate.
        if (!planes || !planes[p] || count == 0 || (kind != 1 && kind != 2)) {
            means[p] = 0;
            continue;
        }
        const double mean = kind == 1 ? Mean(static_cast<const uint8_t*>(planes[p]), count)
                                      : Mean(static_cast<const uint16_t*>(planes[p]), count);
        means[p] = mean - offset;
    }
}

void ShiftSamplesToBytes(const uint16_t* samples, int width, int height, int shift, uint8_t* out) {
    if (!samples || !out || width <= 0 || height <= 0) return;
    if (shift < 0) shift = 0;
    // 16 already clears a 16-bit sample. Larger shifts are cut because shifting a 32-bit value by
    // 32 or more is undefined.
    if (shift > 15) shift = 16;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    // The cast keeps the low eight bits and does not saturate: 4095 shifted by 4 gives 255, but
    // 256 with shift 0 gives 0. The shift has to bring the largest sample down to 255.
    for (std::size_t i = 0; i < n; ++i) out[i] = uint8_t(uint32_t(samples[i]) >> shift);
}

int ConvertImageTo8Bit(const DvcImage& source, DvcImage& destination) {
    if (source.width != destination.width || source.height != destination.height ||
        source.format != destination.format || source.width <= 0 || source.height <= 0)
        return 1;
    const int shift = source.bitDepth - destination.bitDepth;
    const std::size_t n = std::size_t(source.width) * std::size_t(source.height);
    auto convert = [&](const void* in, void* out) {
        if (BytesPerSample(source.bitDepth) == 1) {
            const uint8_t* s = static_cast<const uint8_t*>(in);
            uint8_t* d = static_cast<uint8_t*>(out);
            for (std::size_t i = 0; i < n; ++i) d[i] = uint8_t(s[i] >> std::clamp(shift, 0, 8));
        } else {
            ShiftSamplesToBytes(static_cast<const uint16_t*>(in), source.width, source.height, shift,
                                static_cast<uint8_t*>(out));
        }
    };
    if (source.format == DVC_FORMAT_PLANES) {
        // Checks all three planes before converting the first, so a missing one leaves the
        // destination unwritten.
        for (int p = 0; p < 3; ++p)
            if (!source.plane[p] || !destination.plane[p]) return 1;
        for (int p = 0; p < 3; ++p) convert(source.plane[p], destination.plane[p]);
    } else if (source.format == DVC_FORMAT_SINGLE_PLANE) {
        if (!source.data || !destination.data) return 1;
        convert(source.data, destination.data);
    } else {
        return 1;
    }
    CopyImageAttributes(source, destination);
    // Set after the attribute copy, so that 255 stands whatever the copy brings.
    destination.whiteLevel = 255;
    return 0;
}

void ExtractBayerSubsample(const void* source, int width, int height, int bytesPerSample, int stepX, int stepY,
                           void* destination, int destinationWidth, int destinationHeight) {
    if (!source || !destination || width <= 0 || height <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return;
    // Step 3 becomes 4, and a step below 2 becomes 2, which takes each cell in turn.
    const int sx = stepX < 2 ? 2 : (stepX + 1) & ~1;
    const int sy = stepY < 2 ? 2 : (stepY + 1) & ~1;
    if (bytesPerSample == 1)
        Subsample(static_cast<const uint8_t*>(source), width, height, sx, sy, static_cast<uint8_t*>(destination),
                  destinationWidth, destinationHeight);
    else
        Subsample(static_cast<const uint16_t*>(source), width, height, sx, sy, static_cast<uint16_t*>(destination),
                  destinationWidth, destinationHeight);
}

void CopySubsampled(const uint16_t* source, int width, int height, int stepX, int stepY, uint16_t* destination,
                    int destinationWidth, int destinationHeight) {
    if (!source || !destination || width <= 0 || height <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return;
    const int sx = NormalStep(stepX), sy = NormalStep(stepY);
    // Rounds up, unlike Decimate: width 10 and step 3 give 4 columns, 0, 3, 6 and 9.
    const int cols = std::min((width - 1) / sx + 1, destinationWidth);
    const int rows = std::min((height - 1) / sy + 1, destinationHeight);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            destination[std::size_t(j) * std::size_t(destinationWidth) + std::size_t(i)] =
                source[std::size_t(j) * std::size_t(sy) * std::size_t(width) + std::size_t(i) * std::size_t(sx)];
}

uint64_t ConvertTicksToExposureTime(uint32_t ticks, int clockIndex) {
    const uint64_t divisor = clockIndex == 1 ? 24576 : 12288;
    // The ticks are widened first, as the product passes 32 bits from 2399 ticks on. Half the
    // divisor makes the division round to nearest. The constant term counts even at 0 ticks: index
    // 0 then gives (6144 + 2303000) / 12288 = 187.
    return (uint64_t(ticks) * 1791000u + divisor / 2 + 2303000u) / divisor;
}

} // namespace devcore
