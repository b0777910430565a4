#pragma once
// Whole-image helpers of the processing steps that need no stage: the copy
// step, the processing-record copy the camera object and the manager keep,
// and the output white level, which the raw intake sets as well as the
// engine. They read image records only, so they sit with them.
#include <devcore/DvcRecords.h>

namespace devcore {

// Copies the samples (min of both sizes per plane; a plane that is the same
// memory is left) and the format and attributes. 2 when either record has
// no size or no data, or the formats differ; nothing is written then.
int CopyImage(const DvcImage& source, DvcImage& destination);

// The named fields of the record, all but the reserved word behind the
// five engine words. Nothing happens when either record is null.
void CopyProcessingRecord(const DvcProcessParams* source, DvcProcessParams* destination);

// White level of a finished image for the acquisition's output kind.
void SetWhiteLevel(DvcImage& image, int outputKind, bool force8Bit);

} // namespace devcore
