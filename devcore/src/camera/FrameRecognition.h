#pragma once
// Recognition of one frame buffer as the frame worker meets it: JPEG data
// (delivered as it came), a test image (decoded into the camera object's
// test image), or a camera frame with its header; what is left for the
// engine is a raw frame with its samples and window.
//
// Threads: the frame worker's only. Holds no state: what it writes (frame
// information, packing code, header extension, the test image, the
// delivery image of an as-received frame) is the caller's.
#include "camera/Acquisition.h"
#include "camera/ReadoutGeometry.h"
#include "image/ImageBuffer.h"

#include <devcore/DvcRecords.h>

#include <cstddef>
#include <cstdint>

namespace devcore {

enum class FrameUse : int32_t {
    kUnusable = 0,     // no usable frame: the set reports 9
    kProcess = 1,      // `samples` and the window go to the engine
    kAsReceived = 2,   // copied into the delivery image as it came
};

struct RecognisedFrame {
    FrameUse use = FrameUse::kUnusable;
    const uint8_t* samples = nullptr;
    // A decoded test image: the engine's image sizes follow its window.
    bool testImage = false;
    // The test image's size also where it was copied as received.
    int32_t testWidth = 0;
    int32_t testHeight = 0;
};

struct FrameRecognitionState {
    FrameInfo& info;
    int32_t& packing;
    uint8_t* headerExtension;       // 64 bytes
    bool testImageFlag;             // dispatch code 33
    CPlaneImageBuffer& testImage;   // receives a decoded test image
};

// Recognises `frame` of `size` bytes (the size of its frame buffer; 0 when
// none matched). `window` is the window of the set so far: a decoded test
// image replaces it with its own. The delivery image receives JPEG data (at
// most its width x height bytes) and a test image copied as received; the
// processing target is lowered to a test image's size.
RecognisedFrame RecogniseFrame(const uint8_t* frame, std::size_t size, Rect& window, DvcImage& delivery,
                               DvcImage& target, const FrameRecognitionState& state);

} // namespace devcore
