/*
 * Averages the three colours of a rectangle by adding up raw samples and dividing by the pixel
 * count and the largest sample value. RoiColorMeans checks the record and the rectangle, then
 * hands both to SumPlanes for separate colour planes or to SumDib for packed pixels, and both add
 * into one Sums. The checks must come first, because the summing loops index the buffers without a
 * bounds test.
 */
#include "RoiColorMeans.h"

#include "NumericHelpers.h"

#include <cstddef>

namespace ucx {
namespace {

struct Sums {
    // 64 bits: a whole 14-bit frame of a few megapixels exceeds 32 bits.
    uint64_t red = 0, green = 0, blue = 0;
};

template <class Sample>
void SumPlanes(const UcxImage& img, int32_t left, int32_t top, int32_t right, int32_t bottom, Sums& s) {
    const auto* r = static_cast<const Sample*>(img.pRed);
    const auto* g = static_cast<const Sample*>(img.pGreen);
    const auto* b = static_cast<const Sample*>(img.pBlue);
    for (int32_t y = top; y < bottom; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(img.dimX);
        for (int32_t x = left; x < right; ++x) {
            s.red += r[row + std::size_t(x)];
            s.green += g[row + std::size_t(x)];
            s.blue += b[row + std::size_t(x)];
        }
    }
}

// The rectangle's rows lie together in either row order, so only the first stored row differs.
// With dimY 100, top 10 and bottom 30, bottom-up storage starts at stored row 70, which is image
// row 29.
void SumDib(const UcxImage& img, int32_t left, int32_t top, int32_t right, int32_t bottom, Sums& s) {
    std::size_t firstRow;
    if (img.orientation == 1)
        firstRow = std::size_t(top);
    else if (img.orientation == 2)   // bottom-up rows
        firstRow = std::size_t(img.dimY - bottom);
    else
        return;
    // Rows are padded to a multiple of 4 bytes: dimX 5 needs 15 bytes and takes 16.
    const std::size_t stride = (3 * std::size_t(img.dimX) + 3) & ~std::size_t(3);
    const auto* bytes = static_cast<const uint8_t*>(img.pBw);
    for (std::size_t n = 0; n < std::size_t(bottom - top); ++n) {
        const uint8_t* row = bytes + (firstRow + n) * stride;
        for (int32_t x = left; x < right; ++x) {
            const uint8_t* px = row + 3 * std::size_t(x);
            s.blue += px[0];
            s.green += px[1];
            s.red += px[2];
        }
    }
}

} // namespace

int32_t RoiColorMeans(int32_t left, int32_t top, int32_t right, int32_t bottom, const UcxImage* image,
                      double* red, double* green, double* blue) {
    if (!image || !red || !green || !blue) return UCX_ERR_PARAMETER;
    const UcxImage& img = *image;
    if (!img.pBw && !img.pRed && !img.pGreen && !img.pBlue) return UCX_ERR_PARAMETER;
    // Refusing an empty rectangle also keeps the pixel count below from being 0.
    if (left < 0 || top < 0 || right > img.dimX || bottom > img.dimY || left >= right || top >= bottom)
        return UCX_ERR_PARAMETER;
    const bool dib = img.channels == UCX_CHANNELS_DIB;
    if (dib && !img.pBw) return UCX_ERR_PARAMETER;
    if (img.channels == 3 && (!img.pRed || !img.pGreen || !img.pBlue)) return UCX_ERR_PARAMETER;
    if (img.channels != 3 && !dib) return UCX_ERR_PARAMETER;
    const uint32_t largest = SignificantMask(img.bitmask).mask;
    if (largest == 0) return UCX_ERR_PARAMETER;

    Sums s;
    if (dib)
        SumDib(img, left, top, right, bottom, s);
    else if (img.bytesperPixel == 1)
        SumPlanes<uint8_t>(img, left, top, right, bottom, s);
    else if (img.bytesperPixel == 2)
        SumPlanes<uint16_t>(img, left, top, right, bottom, s);

    // Multiplied as doubles, so a large area cannot overflow 32 bits. Four pixels with a red sum
    // of 510 and a largest value of 255 give 510 / 4 / 255 = 0.5.
    const double pixels = double(right - left) * double(bottom - top);
    *red = double(s.red) / pixels / double(largest);
    *green = double(s.green) / pixels / double(largest);
    *blue = double(s.blue) / pixels / double(largest);
    return UCX_OK;
}

} // namespace ucx
