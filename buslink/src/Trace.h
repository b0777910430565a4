#pragma once
// Traces to the debugger output, each kind switched by one report bit.
#include <cstdint>

namespace buslink {

constexpr uint32_t kReportIso = 0x80000000;       // isochronous reception, frames
constexpr uint32_t kReportGeneral = 0x40000000;   // general
constexpr uint32_t kReportCommand = 0x20000000;   // command bytes
constexpr uint32_t kReportData = 0x10000000;      // data transfers
constexpr uint32_t kReportHeader = 0x01000000;    // frame headers
constexpr uint32_t kDeviceReportMask = 0xFF000000;

// Writes the text when `bits` has `kind` set.
void Trace(uint32_t bits, uint32_t kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Always writes.
void TraceAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace buslink
