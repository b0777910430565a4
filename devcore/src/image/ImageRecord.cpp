/*
 * Computes the sizes of planes, DIBs and lookup tables, and fills in DvcImage records over memory
 * that the caller owns. Nothing is allocated here. The Set functions reset the processing state,
 * so CopyImageAttributes has to come after them if that state is to carry over.
 */
#include "image/ImageRecord.h"

#include <limits>

namespace devcore {

bool PlaneBytes(int width, int height, int bits, std::size_t& bytes) {
    if (width < 0 || height < 0) return false;
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    std::size_t row = std::size_t(width) * std::size_t(BytesPerSample(bits));
    // Tests by division before multiplying. On refusal `bytes` is not written; a zero height
    // passes and gives 0.
    if (height != 0 && row > limit / std::size_t(height)) return false;
    bytes = row * std::size_t(height);
    return true;
}

std::size_t DibRowSize(int width) {
    if (width <= 0) return 0;
    // Rounds up to a multiple of 4: width 5 gives 15 bytes, 15 + 3 = 18, cut to 16; width 4 stays
    // at 12.
    return (std::size_t(width) * 3 + 3) & ~std::size_t(3);
}

std::size_t GetDibSize(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    std::size_t row = DibRowSize(width);
    if (row > std::numeric_limits<std::size_t>::max() / std::size_t(height)) return 0;
    return row * std::size_t(height);
}

// Held between 256 and 65536 entries: 8 bits or fewer give 256, 12 bits give 4096.
int GetLutLength(int bits) {
    if (bits <= 8) return 256;
    if (bits >= 16) return 65536;
    return 1 << bits;
}

namespace {

// Geometry and format of a newly described record; its processing state
// (raw state, defects corrected, interpolated) starts over.
void Describe(int format, int width, int height, int bits, DvcImage& image) {
    image.format = format;
    image.width = width;
    image.height = height;
    image.bitDepth = bits;
    image.rawState = 0;
    image.defectsCorrected = 0;
    image.interpolated = 0;
}

} // namespace

// The plane pointers are cleared so that the record shows its memory through data alone.
void SetSinglePlaneImage(void* data, int width, int height, int bits, DvcImage& image) {
    image.data = data;
    image.plane[0] = image.plane[1] = image.plane[2] = nullptr;
    Describe(DVC_FORMAT_SINGLE_PLANE, width, height, bits, image);
}

void SetPlanarImage(void* plane0, void* plane1, void* plane2, int width, int height, int bits, DvcImage& image) {
    image.data = nullptr;
    image.plane[0] = plane0;
    image.plane[1] = plane1;
    image.plane[2] = plane2;
    Describe(DVC_FORMAT_PLANES, width, height, bits, image);
}

// Leaves geometry, format, bit depth and memory pointers of the destination alone.
void CopyImageAttributes(const DvcImage& source, DvcImage& destination) {
    destination.bayerPhase = source.bayerPhase;
    destination.rawState = source.rawState;
    destination.defectsCorrected = source.defectsCorrected;
    destination.interpolated = source.interpolated;
    destination.exposureTicks = source.exposureTicks;
    destination.fineExposure = source.fineExposure;
    destination.whiteLevel = source.whiteLevel;
}

} // namespace devcore
