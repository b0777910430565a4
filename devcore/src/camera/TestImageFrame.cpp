/*
 * Decodes a frame that holds a whole DNG file into the test image, fits both images to its size
 * and says how the frame goes on.
 */
#include "camera/TestImageFrame.h"

#include "image/DngReader.h"

#include <algorithm>
#include <cstring>

namespace devcore {

TestImageKind TakeTestImageFrame(uint8_t* frame, std::size_t size, bool testImageFlag, CPlaneImageBuffer& testImage,
                                 DvcImage& delivery, DvcImage& target, TestImageView& view) {
    // TakeMarkedDngFrame gets the writable frame, so it is reached only with the flag set and
    // after the plain check has failed.
    if (!IsDngFrame(frame, size) && !(testImageFlag && TakeMarkedDngFrame(frame, size))) return kNotTestImage;
    CDngReader reader;
    if (reader.LoadFromMemory(frame, size, testImage) != 0) return kTestImageUnusable;
    const int32_t w = testImage.image.width, h = testImage.image.height;
    view = TestImageView{0, 0, w, h, static_cast<const uint8_t*>(testImage.image.data),
                         std::size_t(w) * std::size_t(h) * 2};
    // Sizes only shrink: against a test image 1000 wide, 1634 becomes 1000 and 800 stays.
    for (DvcImage* image : {&delivery, &target}) {
        image->width = std::min(image->width, w);
        image->height = std::min(image->height, h);
    }
    if (!testImageFlag) return kTestImageProcess;
    // As a JPEG frame is delivered: no more than width x height bytes.
    if (delivery.data && delivery.width > 0 && delivery.height > 0)
        std::memcpy(delivery.data, frame,
                    std::min(size, std::size_t(delivery.width) * std::size_t(delivery.height)));
    return kTestImageAsReceived;
}

} // namespace devcore
