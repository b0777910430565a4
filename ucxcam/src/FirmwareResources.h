#pragma once
// The FPGA images and firmware texts the library carries as data resources
// (type 10, ids 101 to 125, German), by the resource slot of a camera type,
// and the readers of their headers. The images are read as outside input
// even though they are built in: nothing is read beyond an image's size.
#include "base/Module.h"
#include "base/VersionRecord.h"

#include <cstddef>
#include <cstdint>

namespace ucx {

constexpr int kResourceSlots = 20;
constexpr uint16_t kResourceLanguage = 1031;
constexpr std::size_t kFpgaHeaderSize = 256;

// One image of a slot as it was loaded: the resource's handles, its size and
// its bytes (which stay in the library's resources and are never freed).
struct ResourceImage {
    const void* found = nullptr;
    const void* loaded = nullptr;
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    uint8_t isLoaded = 0;   // set by the callers to the load result
};

// The two images of a resource slot: 0 the FPGA image, 1 the firmware text.
class FirmwareData {
public:
    enum { kFpga = 0, kFirmware = 1 };
    FirmwareData() = default;
    virtual ~FirmwareData() { Clear(); }
    void Clear() { image[kFpga] = image[kFirmware] = ResourceImage(); }
    ResourceImage image[2];
};

// The resource slot of a camera type 0 to 19 (the table without the open
// and FPGA overrides); -1 for any other type.
int ResourceSlotOfType(int32_t type);

// Resource ids of a slot; 0 when the slot has no such image.
uint32_t FpgaResourceId(int slot);
uint32_t FirmwareResourceId(int slot);

// Loads the FPGA image of a slot into slots[slot].image[0]. Only the slots
// of the known camera types have one; any other slot loads nothing and
// answers false. `slots` holds kResourceSlots entries.
bool LoadFpgaResource(pfbase::ModuleHandle module, FirmwareData* slots, int slot);
// Loads the firmware text of a slot 0 to 19 into slots[slot].image[1];
// slots 2 and 4 share their text, so loading one fills both.
bool LoadFirmwareResource(pfbase::ModuleHandle module, FirmwareData* slots, int slot);

// The bytes handed to the control core: with "VTBR" at 0 and "RBTV" at 252
// the image after its 256-byte header, else the whole image.
struct ByteSpan {
    const uint8_t* data;
    std::size_t size;
};
ByteSpan FpgaPayload(const uint8_t* image, std::size_t size);

// The version record of an FPGA image's header; false (record untouched)
// when the image lacks either marker or its text has no terminator within
// its 128 characters.
bool ReadFpgaVersion(const uint8_t* image, std::size_t size, VersionRecord* record);

// First pass over a firmware text: VERSION_HIGH, VERSION_LOW, VERSION_DAY,
// VERSION_MONTH and VERSION_YEAR of its #define lines fill the record's
// numbers; fields not found keep the caller's values.
void ParseFirmwareDefines(const char* text, std::size_t size, VersionRecord* record);
// Second pass: the value of the first DEVICE_GROUP_NAME, when it is one of
// the accepted quoted names, goes without its quotes into `field` (cleared
// first, `fieldSize` bytes, at most 127 characters); 0. 17 when that value is
// not accepted or no such line exists (field untouched).
int32_t ParseFirmwareGroupName(const char* text, std::size_t size, char* field, std::size_t fieldSize);

} // namespace ucx
