#include "core/Vektorpfad.h"

namespace pixcore {

namespace vektorpfad_detail {

std::atomic<int> avx2{-1};

// Two threads meeting the first use both store the same answer.
int Waehle() {
    const int v = Avx2Verfuegbar() ? 1 : 0;
    avx2.store(v, std::memory_order_relaxed);
    return v;
}

}  // namespace vektorpfad_detail

bool Avx2Verfuegbar() {
    // The compiler's own test also checks that the system saves the wide
    // registers (XGETBV), not only the processor's flag.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool SetzeVektorpfad(Vektorpfad pfad) {
    if (pfad == Vektorpfad::Avx2 && !Avx2Verfuegbar()) return false;
    vektorpfad_detail::avx2.store(pfad == Vektorpfad::Avx2 ? 1 : 0, std::memory_order_relaxed);
    return true;
}

}  // namespace pixcore
