/*
 * Formats trace text and sends it to the debugger output, either when a report bit allows it or
 * unconditionally.
 */
#include "Trace.h"

#include "base/DebugOutput.h"

#include <cstdarg>
#include <cstdio>

namespace buslink {
namespace {
void Emit(const char* format, va_list ap) {
    char buf[512];
    // Text beyond 511 characters is cut; a formatting error prints nothing.
    if (vsnprintf(buf, sizeof buf, format, ap) >= 0) pfbase::OutputDebugString(buf);
}
} // namespace

void Trace(uint32_t bits, uint32_t kind, const char* format, ...) {
    if (!(bits & kind)) return;
    va_list ap;
    va_start(ap, format);
    Emit(format, ap);
    va_end(ap);
}

void TraceAlways(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Emit(format, ap);
    va_end(ap);
}

} // namespace buslink
