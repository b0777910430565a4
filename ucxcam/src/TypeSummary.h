#pragma once
// What every user of a camera type summary shares: the empty summary and the
// lookup of a mode in it. Building a type's summary from the catalogue is
// the catalogue's work.
#include "ucxcam/UcxRecords.h"

namespace ucx {

// The record mode lookups answer for a mode a summary does not hold:
// AcqModeId -1, AcqModeName "unknown_mode", all else 0. Built once.
const UcxAcqProps& UnknownModeRecord();

// Empties a summary: zero, tag "100V", size 4096, type and subtype -1,
// TypeName "unknown_type", every mode slot AcqModeId -1 and "unknown_mode"
// (BinningFactor stays 0). Nothing for a null record.
void ClearTypeSummary(UcxCameraTypeSummary* summary);

// The first of the summary's CountOfAMs modes (1 to 26) with that id, else
// the placeholder; never null.
const UcxAcqProps* FindAcqProps(const UcxCameraTypeSummary* summary, int32_t modeId);

// 1 when the summary holds the mode and it takes both black and white
// shading references.
int32_t HasShadingModes(const UcxCameraTypeSummary* summary, int32_t modeId);

} // namespace ucx
