#pragma once
// The API version gate: DevCore's copies of a caller's records have the
// fields that are newer than the caller's declared version cleared before
// anything reads them.
#include "devcore/DvcRecords.h"

#include <cstdint>

namespace devcore {

// The version the caller declared with DVC_SetApiVersion (0 until then).
int32_t GetApiVersion();

// Fine exposure (52) and white level (56), version 1.
void ApplyVersionGate(DvcImage& image, int32_t version);
// Fine exposure (572), version 1.
void ApplyVersionGate(DvcAcquisParams& params, int32_t version);
void ApplyVersionGate(DvcShadingParams& params, int32_t version);
// Fine exposure (48) from version 1, scan filter set (52) from version 4.
void ApplyVersionGate(DvcScanParams& params, int32_t version);
// The images the record points to are the caller's: the frame at 48 and
// every entry of the array at 56 are gated in place.
void ApplyVersionGate(DvcScanAssembleParams& params, int32_t version);

// The engines' compact copy of a processing record: every field a step
// reads, the reserved word 148 and the tail left zero.
void CopyProcessingRecord(const DvcProcessParams& source, DvcProcessParams& copy);

} // namespace devcore
