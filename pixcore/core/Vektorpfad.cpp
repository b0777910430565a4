#include "core/Vektorpfad.h"

namespace pixcore {

namespace vektorpfad_detail {

std::atomic<int> pfad{-1};

// Two threads meeting the first use both store the same answer.
int Waehle() {
    const int v = static_cast<int>(BesterVektorpfad());
    pfad.store(v, std::memory_order_relaxed);
    return v;
}

}  // namespace vektorpfad_detail

// The compiler's own tests also check that the system saves the wide
// registers (XGETBV), not only the processor's flags.
bool Avx2Verfuegbar() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool Avx512Verfuegbar() {
    __builtin_cpu_init();
    return Avx2Verfuegbar() && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
           __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512dq") != 0;
}

Vektorpfad BesterVektorpfad() {
    if (Avx512Verfuegbar()) return Vektorpfad::Avx512;
    return Avx2Verfuegbar() ? Vektorpfad::Avx2 : Vektorpfad::Basis;
}

bool SetzeVektorpfad(Vektorpfad pfad) {
    if (pfad == Vektorpfad::Avx512 && !Avx512Verfuegbar()) return false;
    if (pfad == Vektorpfad::Avx2 && !Avx2Verfuegbar()) return false;
    if (pfad != Vektorpfad::Basis && pfad != Vektorpfad::Avx2 && pfad != Vektorpfad::Avx512) return false;
    vektorpfad_detail::pfad.store(static_cast<int>(pfad), std::memory_order_relaxed);
    return true;
}

}  // namespace pixcore
