// A deliverable in miniature: one module-global log object, and one entry
// point that writes through it.
#include "tracex/TracexModule.h"

namespace {
CTracex g_log("TracexProbe.so", false);
}

extern "C" __attribute__((visibility("default"))) int32_t ProbeWrite(int32_t bit, const char* text) {
    g_log.write(bit, text, __FILE__, __LINE__);
    return g_log.mask();
}
