// Names the kernel copy the figures of a run come from in the report's
// context, and lets VXC_KERNEL_COPY=basis|avx2|avx512 force one, so that
// the copies can be compared on one build and one machine.
#include "core/Vektorpfad.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* Name(pixcore::Vektorpfad p) {
    switch (p) {
    case pixcore::Vektorpfad::Avx512: return "avx512";
    case pixcore::Vektorpfad::Avx2: return "avx2";
    default: return "basis";
    }
}

const bool kKopieGemeldet = [] {
    const char* wahl = std::getenv("VXC_KERNEL_COPY");
    if (wahl && *wahl) {
        bool bekannt = false;
        for (pixcore::Vektorpfad p : {pixcore::Vektorpfad::Basis, pixcore::Vektorpfad::Avx2, pixcore::Vektorpfad::Avx512})
            if (std::strcmp(wahl, Name(p)) == 0) {
                bekannt = true;
                if (!pixcore::SetzeVektorpfad(p))
                    std::fprintf(stderr, "VXC_KERNEL_COPY=%s: this processor cannot run that copy\n", wahl);
            }
        if (!bekannt) std::fprintf(stderr, "VXC_KERNEL_COPY=%s: expected basis, avx2 or avx512\n", wahl);
    }
    benchmark::AddCustomContext("pixcore_kernel_copy", Name(pixcore::AktiverVektorpfad()));
    return true;
}();

}  // namespace
