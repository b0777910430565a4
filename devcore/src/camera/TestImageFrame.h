#pragma once
// The frame worker's test images: frames that arrive as whole DNG files
// ("II", or "SI" while the test-image flag is set) are decoded into the
// camera object's test image, which then stands in for the frame.
// Runs on the frame worker only.
#include "image/ImageBuffer.h"

#include <devcore/DvcRecords.h>

#include <cstddef>
#include <cstdint>

namespace devcore {

// Where the frame worker goes on with a test image: its window and samples
// (16 bits each, row by row).
struct TestImageView {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    const uint8_t* samples;
    std::size_t bytes;
};

enum TestImageKind : int32_t {
    kNotTestImage = -1,
    kTestImageUnusable = 0,   // recognised, but it does not decode
    kTestImageProcess = 1,    // `view` describes the decoded samples
    kTestImageAsReceived = 2, // the frame was copied into the delivery image unchanged
};

// Recognises and decodes `frame`. On success the window becomes the test
// image's, and the delivery image and the processing target are lowered to
// its size when larger. With the test-image flag the frame's bytes go into
// the delivery image's data as they came, as far as the image holds them.
TestImageKind TakeTestImageFrame(uint8_t* frame, std::size_t size, bool testImageFlag, CPlaneImageBuffer& testImage,
                                 DvcImage& delivery, DvcImage& target, TestImageView& view);

} // namespace devcore
