#pragma once
// The FPGA and firmware images the library carries as data resources. The
// camera maker's bitstreams and firmware cannot be shipped, so the build
// generates stand-ins of the same form (ucxcam/resgen): the 256-byte
// "VTBR"/"RBTV" header with its version record, the bit count and a
// bitstream of that length; the firmware's header texts with their #define
// lines and an Intel HEX body starting with the firmware information record.
#include <cstddef>
#include <cstdint>

namespace ucx {

// Every stand-in says so in its header (the FPGA image in the header bytes
// after the version record, at kStandInMarkAt; the firmware text in its
// first comment), so that no build's stand-in passes for a maker's image.
constexpr char kStandInMark[] = "stand-in image for the simulated camera, no camera runs it";
constexpr std::size_t kStandInMarkAt = 160;

struct StandInImage {
    uint32_t id;                  // resource id (101 to 125)
    const unsigned char* bytes;   // followed by one zero byte not counted in size
    std::size_t size;
};

// The images of this build, one per carried resource id.
extern const StandInImage kStandInImages[];
extern const std::size_t kStandInImageCount;

} // namespace ucx
