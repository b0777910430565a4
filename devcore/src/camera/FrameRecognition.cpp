/*
 * Sorts one buffer by its first 16-bit word into JPEG data, a camera frame or a candidate test
 * image. JPEG data is copied out at once. The other two meet in one final check that the samples
 * fill the window, and a decoded test image swaps in its own window and samples before it.
 */
#include "camera/FrameRecognition.h"

#include "camera/TestImageFrame.h"

#include <algorithm>
#include <cstring>

namespace devcore {

namespace {

constexpr uint16_t kHeaderMarker = 0xFFFF;
// JPEG data begins with the bytes FF D8, which a little-endian load reads as 0xD8FF.
constexpr uint16_t kJpegMarker = 0xD8FF;

uint16_t FirstWord(const void* frame) {
    uint16_t w = 0;
    std::memcpy(&w, frame, 2);
    return w;
}

// Bytes a JPEG copy may write into the delivery image.
std::size_t DeliveryCapacity(const DvcImage& image) {
    if (image.width <= 0 || image.height <= 0) return 0;
    return std::size_t(image.width) * std::size_t(image.height);
}

} // namespace

RecognisedFrame RecogniseFrame(const uint8_t* frame, std::size_t size, Rect& window, DvcImage& delivery,
                               DvcImage& target, const FrameRecognitionState& state) {
    RecognisedFrame raw;
    if (!frame || size < 2) return raw;
    const uint16_t first = FirstWord(frame);
    if (first == kJpegMarker) {
        void* into = delivery.format == DVC_FORMAT_SINGLE_PLANE ? delivery.data : delivery.plane[1];
        if (into) std::memcpy(into, frame, std::min(size, DeliveryCapacity(delivery)));
        raw.use = FrameUse::kAsReceived;
        return raw;
    }
    if (first != kHeaderMarker) {
        TestImageView view{window.x, window.y, window.width, window.height, nullptr, 0};
        // The decoder reads the frame in place; it is the camera object's buffer.
        const TestImageKind kind = TakeTestImageFrame(const_cast<uint8_t*>(frame), size, state.testImageFlag,
                                                      state.testImage, delivery, target, view);
        if (kind != kTestImageProcess && kind != kTestImageAsReceived) return raw;
        raw.testImage = true;
        raw.testWidth = view.width;
        raw.testHeight = view.height;
        if (kind == kTestImageAsReceived) {
            raw.use = FrameUse::kAsReceived;
            return raw;
        }
        window = Rect{view.x, view.y, view.width, view.height};
        frame = view.samples;
        size = view.bytes;
    }
    // A decoded test image carries no header, so zero words is valid for it; for a camera frame
    // zero means rejection.
    const int32_t words =
        raw.testImage ? 0 : ParseFrameHeader(frame, size, state.info, state.packing, state.headerExtension);
    const std::size_t sampleBytes = state.info.bitsPerSample <= 8 ? 1 : 2;
    const std::size_t header = std::size_t(words) * 2;
    // The sign checks precede the casts, which would turn a negative width into a huge size. A 640
    // x 480 window at 10 bits needs 640 * 480 * 2 = 614400 bytes after the header.
    if ((words == 0 && !raw.testImage) || window.width <= 0 || window.height <= 0 ||
        std::size_t(window.width) * std::size_t(window.height) * sampleBytes > size - header)
        return RecognisedFrame{};
    raw.use = FrameUse::kProcess;
    raw.samples = frame + header;
    return raw;
}

} // namespace devcore
