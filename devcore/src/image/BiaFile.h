#pragma once
// ".bia" diagnostic image files: a 32-byte little-endian header, then the
// samples (see WriteImageBia for the order).
#include "devcore/DvcRecords.h"

#include <cstdint>
#include <optional>
#include <string>

namespace devcore {

enum BiaResult : int {
    kBiaWritten = 0,
    kBiaNothingToWrite = 1,   // empty path, or an image without size or data
    kBiaCannotCreate = 2,
    kBiaShortWrite = 3,       // fewer bytes written than the samples hold, or closing failed
};

constexpr int kBiaHeaderBytes = 32;

// Header fields in file order.
struct BiaHeader {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bytesPerPixel = 0;   // one plane: bytes per sample; three planes: 3x; DIB: 3
    uint16_t layout = 0;          // 0 one plane, 1 three colour rows per image row
    int32_t frameNumber = 0;      // 0 when none is given, and for DIB files
    int32_t one = 0;              // 1, 0 for DIB files
    int32_t whiteLevel = 0;       // 0 for DIB files
};

// Writes a one-plane file: `rows` rows of `rowBytes` bytes each, taken
// `stride` bytes apart from `samples`.
int WriteBiaPlane(const std::string& path, const BiaHeader& header, const void* samples, std::size_t rowBytes,
                  std::size_t stride, int rows);

// One plane: the samples as stored. Three planes: per image row the rows of
// plane 2, plane 1, plane 0. 'DIB ': per image row from the top the blue,
// the green and the red bytes. Result 1 (before anything is opened) for an
// empty path, a missing image, a size outside 1..65535 or missing data.
int WriteImageBia(const std::string& path, const DvcImage* image, std::optional<int32_t> frameNumber);

} // namespace devcore
