#pragma once
// Camera types: the key of the type catalogue, of the exposure units and of
// the FPGA and firmware resources.
#include <cstdint>

namespace ucx {

enum CameraType : int32_t {
    kTypeR4plus = 0,
    kTypeR8plus = 1,
    kTypeR26plus = 2,      // the R26plus, RJ and VXC400 family
    kTypeNJ = 3,           // the monochrome NJ family
    kTypeRX4 = 4,
    kTypeR1 = 5,
    kTypeFirstUsb = 6,     // 6 to 16: pseudo ids of the USB cameras
    kTypeLastUsb = 16,
    kTypeGorvane22R = 17,
    kTypeGorvane22N = 18,
    kTypeVXC410 = 19,      // the brand's camera
    kTypeUnknown = 20,
};

// The brand's company id shifted into the high half of a camGUID, model byte 0.
constexpr uint32_t kBrandGuidHigh = 0x72B4D300u;
// The camera maker's company id, and shifted into the high half.
constexpr uint32_t kMakerCompanyId = 0x52E7A9u;
constexpr uint32_t kBrandCompanyId = 0x72B4D3u;
constexpr uint32_t kMakerGuidHigh = 0x52E7A900u;

// 19 for the brand's camera (its company id, model byte 0, model number 1),
// else 20. Types every camera that is not open.
int32_t IsBrandCamera(uint32_t guidLo, uint32_t guidHi);

// The full classification the camera searches use: the maker's models by
// model code, the brand's camera, the USB pseudo ids (high half 6 to 19);
// 20 for anything else, so the maker's USB cameras (model byte F0 to FF) too.
int32_t ClassifyCamera(uint32_t guidLo, uint32_t guidHi);

// 1 for the types with a catalogue entry and resources (0 to 5, 17 to 19).
int32_t IsKnownType(int32_t type);

} // namespace ucx
