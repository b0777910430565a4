#pragma once
// The texts the ucx exports write to the debugger output when their trace
// bits are set: one 128-byte line buffer per line, the fixed separator,
// end and result lines, and the dumps of the records.
#include "ucxcam/UcxEntryList.h"
#include "ucxcam/UcxRecords.h"

#include <cstdint>

namespace ucx {

constexpr int kTraceNames = 128;

// The trace index of every entry point, from the camera API's list:
// kTraceOfGrab for ucxGrab.
enum TraceIndex : int {
#define UCX_TRACE_INDEX(Name, trace, R, P, unbound) kTraceOf##Name = trace,
    UCX_ENTRY_POINTS(UCX_TRACE_INDEX) UCX_FULL_LIBRARY_ENTRY_POINTS(UCX_TRACE_INDEX)
#undef UCX_TRACE_INDEX
};
// The name of a trace index; "ucxUnknown" outside the table.
const char* TraceName(int index);
// The first index whose name equals `name` without regard to case, over at
// most 128 characters; -1 when there is none.
int TraceIndexOfName(const char* name);

// Trace index switches of the library (any thread, never throws).
bool TraceInOn(int index);
bool TraceOutOn(int index);

void TraceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceGuid(uint64_t guid);          // "camGUID=...\n---\n"
void TraceEnd();                        // 32 dashes
void TraceResult(int index, uint64_t guid, int32_t result);
void TraceResultNoGuid(int index, long result);
// The argument lines of a unit conversion: head, id, value, am, speed.
void TraceConvArgs(const char* head, uint64_t guid, const char* valueLine, long value, int32_t am, int32_t speed);

void TraceAcquisParams(const UcxAcquisParams* p);
void TraceImage(const UcxImage* p);
void TraceImageInfo(const UcxImageInfo* p);
void TraceScannerPositions(const UcxScannerPositions* p);
void TraceTypeSummary(const UcxCameraTypeSummary* p);

// Writes a three-plane calibration image as a debug file: a 32-byte header
// of sixteen little-endian words, then per row the blue, green and red rows.
// 0; 1 empty path; 2 file not created; 3 close failed.
int WriteAwbImage(const char* path, const void* red, const void* green, const void* blue, uint32_t width,
                  uint32_t height, uint32_t bytesPerSample, uint32_t exposure, uint32_t orientation,
                  uint32_t bitmask);

} // namespace ucx
