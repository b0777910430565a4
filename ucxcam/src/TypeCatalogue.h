#pragma once
// The camera type catalogue: every camera type the camera API knows, in 39
// entries, with its name, identifying pattern, sensor, exposure limits,
// acquisition modes and features. A summary is built into the caller's
// record on every call.
#include "ucxcam/UcxRecords.h"

#include <cstdint>

namespace ucx {

class ControlCore;

// Subtype flags callers add: bit 29 for a camera whose firmware is newer
// than 3.4, bit 30 for a camera of type 2 or 3 with bit 15 in its id.
constexpr int32_t kSubtypeNewFirmware = 0x20000000;
constexpr int32_t kSubtypeHighId = 0x40000000;

// The empty summary with every mode's BinningFactor 1; nothing for null.
void InitTypeSummary(UcxCameraTypeSummary* summary);

// The catalogue entry (0 to 38) of a type and subtype; -1 when none fits:
// a type above 19, or a subtype of types 2 and 3 that has no row.
int CatalogueEntry(int32_t type, int32_t subtype);

// Builds the summary of a type and subtype: 0; 8 for a null record or a
// type and subtype without an entry (the record left empty); 17 when the
// sensor of a 1394 type cannot be read from the control core (the record
// filled up to that point).
int32_t FillTypeSummary(const ControlCore& core, int32_t type, int32_t subtype, UcxCameraTypeSummary* summary);

} // namespace ucx
