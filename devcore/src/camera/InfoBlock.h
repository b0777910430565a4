#pragma once
// The camera information block: 256 bytes of identification data that
// production writes into each of the maker's cameras, read through the
// camera's data transfer 85. All words little-endian: magic 01020304 hex at
// 0, the record count at 12, tagged records {tag, length, data} from 16, each
// starting on a 4-byte boundary.
//
// A damaged block never leads a read outside it: a record whose header or
// data would reach past byte 256 ends the walk, and a text longer than its
// 64-character field is cut to 63 characters and its terminator.
#include <cstddef>
#include <cstdint>

namespace devcore {

constexpr uint32_t kInfoBlockBytes = 256;
constexpr uint32_t kInfoBlockMagic = 0x01020304;
constexpr uint32_t kInfoTransfer = 85;          // data transfer number of the block
constexpr uint32_t kInfoReadTimeoutMs = 3000;

enum InfoTag : uint32_t {
    kInfoTagText1 = 1,
    kInfoTagText2 = 2,
    kInfoTagSerialNumber = 3,
    kInfoTagSerialText = 4,
    kInfoTagSensorLetter = 5,   // first character 'M': a monochrome sensor
    kInfoTagWord6 = 6,
    kInfoTagText7 = 7,
    kInfoTagText8 = 8,
};

// Request flags: which fields ReadCameraInfo fills.
enum : uint32_t {
    kInfoWantText1 = 0x1,
    kInfoWantText2 = 0x2,
    kInfoWantWord3 = 0x4,
    kInfoWantText4 = 0x8,
    kInfoWantMonochrome = 0x10,
    kInfoWantWord6 = 0x20,
    kInfoWantText7 = 0x40,
    kInfoWantText8 = 0x100,
};

// The caller clears it, sets `flags`, and gets the requested fields back; a
// field whose tag the block lacks keeps what the caller put there.
struct CameraInfoRequest {
    int32_t monochrome;   // tag 5
    int32_t word6;        // tag 6
    char text7[64];
    char text4[64];       // serial number text
    char text1[64];
    char text2[64];
    char text8[64];
    int32_t word3;        // tag 3: serial number
    uint32_t flags;
};
static_assert(sizeof(CameraInfoRequest) == 336 && offsetof(CameraInfoRequest, text7) == 8 &&
                  offsetof(CameraInfoRequest, word3) == 328,
              "CameraInfoRequest: two words, five texts of 64, two words");

// A record found in a block: its data and length, both inside the block.
struct InfoRecordView {
    const uint8_t* data;
    uint32_t length;
};

// The first record with `tag`; false when the magic is wrong, no valid
// record before the walk ends has the tag. `block` holds kInfoBlockBytes.
bool FindInfoRecord(uint32_t tag, const uint8_t* block, InfoRecordView* record);

// Fills the requested fields from a block already read; 1 when the magic is
// wrong (the request unchanged), else 0.
int32_t ParseCameraInfo(const uint8_t* block, CameraInfoRequest* request);

// Reads the camera's block (transfer 85, sub-index 0, camera address {0, 0},
// 3000 ms) and fills the requested fields. 1 when the read fails or the
// magic is wrong, and the request stays as it was; else 0.
int32_t ReadCameraInfo(uint32_t lo, uint32_t hi, CameraInfoRequest* request);

} // namespace devcore
