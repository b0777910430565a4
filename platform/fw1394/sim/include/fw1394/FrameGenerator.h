#pragma once
// The picture source of a simulated camera: what each frame holds. Kept apart
// from the register model and the bus so a test can swap it. Frames must be
// deterministic: the same frame number gives the same bytes.
#include <cstdint>

namespace fw1394 {

class FrameGenerator {
public:
    virtual ~FrameGenerator() = default;
    // Fills `bytes` bytes of the `frameNumber`-th frame of a run (frame
    // numbers count from 0 at every start). Called on the stream thread.
    virtual void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) = 0;
    // The same for a frame of frame type `type`; a source whose frames do
    // not depend on the type keeps this.
    virtual void fillFrame(uint8_t type, uint32_t frameNumber, uint8_t* data, uint32_t bytes) {
        (void)type;
        fill(frameNumber, data, bytes);
    }
    // The same frame held ready in the source's own memory, which the stream
    // sends from without a copy (valid until the next call, on the stream
    // thread); null when the source keeps none, and the stream then fills
    // its own buffer.
    virtual const uint8_t* readyFrame(uint8_t type, uint32_t frameNumber, uint32_t bytes) {
        (void)type;
        (void)frameNumber;
        (void)bytes;
        return nullptr;
    }
};

// The default source: byte i of frame n is PatternByte(n, i). Its first two
// bytes differ by 7, so a frame never starts with 0xFFFF.
class PatternGenerator : public FrameGenerator {
public:
    static uint8_t PatternByte(uint32_t frameNumber, uint32_t offset) {
        return uint8_t(offset * 7u + frameNumber * 29u + (offset >> 12));
    }
    void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        for (uint32_t i = 0; i < bytes; ++i) data[i] = PatternByte(frameNumber, i);
    }
};

} // namespace fw1394
