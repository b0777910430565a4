/*
 * Copies whole images between records, copies a processing record field by field, and works out
 * the white level of a finished image. The small helpers let CopyImage treat one-plane and
 * three-plane images alike: the format selects the memory, and sizes and pointers are checked
 * before a sample is touched. No state is kept between calls.
 */
#include "image/ImageSteps.h"

#include "image/ImageRecord.h"

#include <algorithm>
#include <cstring>

namespace devcore {

namespace {

// Any other format, a DIB included, counts as zero planes, so HasData refuses it and CopyImage
// returns 2.
int PlaneCount(const DvcImage& image) {
    if (image.format == DVC_FORMAT_SINGLE_PLANE) return 1;
    if (image.format == DVC_FORMAT_PLANES) return 3;
    return 0;
}

void* Plane(const DvcImage& image, int p) {
    return image.format == DVC_FORMAT_SINGLE_PLANE ? image.data : image.plane[p];
}

bool HasData(const DvcImage& image) {
    const int planes = PlaneCount(image);
    if (planes == 0 || image.width <= 0 || image.height <= 0) return false;
    for (int p = 0; p < planes; ++p)
        if (Plane(image, p) == nullptr) return false;
    return true;
}

// The depth is rounded up to whole bytes: 12 bits give (12 + 7) / 8 = 2 bytes per sample.
std::size_t PlaneSize(const DvcImage& image) {
    return std::size_t((image.bitDepth + 7) / 8) * std::size_t(image.width) * std::size_t(image.height);
}

} // namespace

int CopyImage(const DvcImage& source, DvcImage& destination) {
    if (!HasData(source) || !HasData(destination) || source.format != destination.format) return 2;
    const std::size_t bytes = std::min(PlaneSize(source), PlaneSize(destination));
    for (int p = 0; p < PlaneCount(source); ++p) {
        void* to = Plane(destination, p);
        const void* from = Plane(source, p);
        // memmove, because planes that start at different addresses may still overlap.
        if (to != from) std::memmove(to, from, bytes);
    }
    destination.format = source.format;
    destination.bitDepth = source.bitDepth;
    CopyImageAttributes(source, destination);
    return 0;
}

void CopyProcessingRecord(const DvcProcessParams* source, DvcProcessParams* destination) {
    if (source == nullptr || destination == nullptr) return;
    std::memcpy(destination->steps, source->steps, sizeof source->steps);
    for (int i = 0; i < 6; ++i) destination->stepData[i] = source->stepData[i];
    destination->step13Data = source->step13Data;
    destination->regionLeft = source->regionLeft;
    destination->regionTop = source->regionTop;
    destination->regionWidth = source->regionWidth;
    destination->regionHeight = source->regionHeight;
    destination->outputBinning = source->outputBinning;
    std::memcpy(destination->engineWords, source->engineWords, sizeof source->engineWords);
    std::memcpy(destination->rawFactors, source->rawFactors, sizeof source->rawFactors);
    std::memcpy(destination->furtherFactors, source->furtherFactors, sizeof source->furtherFactors);
}

void SetWhiteLevel(DvcImage& image, int outputKind, bool force8Bit) {
    if (image.format == DVC_FORMAT_DIB || force8Bit) {
        image.whiteLevel = 255;
        return;
    }
    // The clamp keeps the shift below in range whatever depth the record holds; a depth of 0
    // counts as 1 bit.
    const int bits = std::clamp(image.bitDepth, 1, 16);
    const int full = (1 << bits) - 1;
    switch (outputKind) {
    case 0:
    case 1: image.whiteLevel = full; break;
    // Above 8 bits only the top 8 bits stay set: 12 bits give 4095 & ~15 = 4080, 10 bits give 1023
    // & ~3 = 1020.
    case 2: image.whiteLevel = bits > 8 ? (full & ~((1 << (bits - 8)) - 1)) : full; break;
    case 3:
    case 4: image.whiteLevel = 255; break;
    default: image.whiteLevel = 0; break;
    }
}

} // namespace devcore
