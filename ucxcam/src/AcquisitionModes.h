#pragma once
// The numbering of acquisition modes: every type counts its modes from 0,
// and one global numbering puts the types side by side, so that the
// per-mode exposure tables need one index.
//
//   types 0, 1       0 to 12 (the id itself)
//   type 3          13 to 27
//   types 2, 19     28 to 38
//   type 4          39 to 41
//   type 5          42 to 49
//   type 17         50 to 54
//   type 18         55 to 62
#include <cstdint>

namespace ucx {

// The answer of ToLocalAcquisitionMode for an id that belongs to no mode of
// the type.
constexpr int32_t kNoLocalMode = 16;

// A mode index of 0 or less is returned as it is; a positive one of types
// 2, 3, 4, 5, 17, 18 and 19 moves to the type's range; other types keep it.
int32_t ToGlobalAcquisitionMode(int32_t type, int32_t index);

// The inverse: the mode index within the type, or kNoLocalMode for a
// negative id, an id below the type's range, or a type without modes.
int32_t ToLocalAcquisitionMode(int32_t type, int32_t id);

} // namespace ucx
