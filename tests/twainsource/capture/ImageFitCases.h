#pragma once
// The refusal rules of a delivered image, on a 2 x 2 colour image, as one
// table that both the rule alone (CaptureImageFits) and the capture's
// completion procedure (CHardwareCapturer::OnImage) are held to: the image
// must be of the capture format's size and channels, in 16-bit planes that
// are all there, as long as their samples and within the buffer, and a
// capture must be waiting for it.
#include "HardwareCapture.h"

#include "ucxcam/UcxRecords.h"

#include <cstdint>
#include <vector>

namespace capturetest {

struct ImageFitCase {
    const char* what;
    // Spoils the image or the capture it is delivered to in one way.
    void (*spoil)(UcxImage&, CaptureTarget&);
    bool fits;
};

inline const ImageFitCase kImageFitCases[] = {
    {"the capture format", [](UcxImage&, CaptureTarget&) {}, true},
    {"planes that give no length", [](UcxImage& i, CaptureTarget&) { i.channelBytes = 0; }, true},
    {"a buffer just large enough", [](UcxImage&, CaptureTarget& t) { t.bytes = 24; }, true},
    {"one column more", [](UcxImage& i, CaptureTarget&) { i.dimX = 3; }, false},
    {"one row less", [](UcxImage& i, CaptureTarget&) { i.dimY = 1; }, false},
    {"no columns", [](UcxImage& i, CaptureTarget& t) { i.dimX = t.width = 0; }, false},
    {"no rows", [](UcxImage& i, CaptureTarget& t) { i.dimY = t.height = -2; }, false},
    {"one channel for a colour capture", [](UcxImage& i, CaptureTarget&) { i.channels = 1; }, false},
    {"two channels", [](UcxImage& i, CaptureTarget& t) { i.channels = t.channels = 2; }, false},
    {"a bitmap", [](UcxImage& i, CaptureTarget&) { i.channels = UCX_CHANNELS_DIB; }, false},
    {"8-bit planes", [](UcxImage& i, CaptureTarget&) { i.bytesperPixel = 1; }, false},
    {"no blue plane", [](UcxImage& i, CaptureTarget&) { i.pBlue = nullptr; }, false},
    {"no green plane", [](UcxImage& i, CaptureTarget&) { i.pGreen = nullptr; }, false},
    {"no red plane", [](UcxImage& i, CaptureTarget&) { i.pRed = nullptr; }, false},
    {"planes a sample short", [](UcxImage& i, CaptureTarget&) { i.channelBytes = 6; }, false},
    {"a buffer a byte short", [](UcxImage&, CaptureTarget& t) { t.bytes = 23; }, false},
    {"no capture waiting", [](UcxImage&, CaptureTarget& t) { t.buffer = nullptr; }, false},
};

// The three planes of a 2 x 2 colour image, and the image the camera API
// delivers of them.
struct ColourImage2x2 {
    std::vector<uint16_t> blue{1, 2, 3, 4}, green{10, 20, 30, 40}, red{100, 200, 300, 400};
    UcxImage Image() {
        UcxImage image{};
        image.dimX = 2;
        image.dimY = 2;
        image.channels = 3;
        image.bytesperPixel = 2;
        image.channelBytes = 8;
        image.pBlue = blue.data();
        image.pGreen = green.data();
        image.pRed = red.data();
        return image;
    }
};

} // namespace capturetest
