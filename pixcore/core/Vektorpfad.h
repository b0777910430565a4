#pragma once
// One choice, made at run time, between the baseline code of the per-frame
// loops and a second copy of the same loops compiled for AVX2.
//
// A hot loop is written once, as a lambda marked PIXCORE_KERN, and handed
// to Vektorisiert(), which runs it inside a function compiled for AVX2 when
// the processor and the operating system offer it, and inside a baseline
// function otherwise. Both copies perform the same integer and IEEE double
// operations (no contraction, no fast-math), so the width of the vectors
// cannot change a value; the golden-output tests run both to prove it.
//
// The choice is a plain flag read per call, not an ifunc resolver: such
// resolvers run before the sanitizer runtimes are ready and crash
// ThreadSanitizer builds at load.
//
// Thread rules: any thread may run kernels; the test hook is meant for a
// test's main thread while no kernel runs.
#include <atomic>
#include <cstddef>
#include <cstdint>

// The kernel lambda is folded into each of the two copies, so that it is
// compiled, and vectorised, once per instruction set.
#define PIXCORE_KERN __attribute__((always_inline))

namespace pixcore {

enum class Vektorpfad { Basis, Avx2 };

// True when the processor executes AVX2 and the system saves its registers.
bool Avx2Verfuegbar();

namespace vektorpfad_detail {
// 1 while the AVX2 copies run; set on first use, changed by the test hook.
extern std::atomic<int> avx2;
int Waehle();
}  // namespace vektorpfad_detail

inline bool Avx2Aktiv() {
    const int v = vektorpfad_detail::avx2.load(std::memory_order_relaxed);
    return (v < 0 ? vektorpfad_detail::Waehle() : v) == 1;
}

inline Vektorpfad AktiverVektorpfad() { return Avx2Aktiv() ? Vektorpfad::Avx2 : Vektorpfad::Basis; }

// Test hook: Basis makes every kernel take its baseline copy, Avx2 returns
// to the AVX2 copies. Returns false, changing nothing, when AVX2 is asked
// for on a processor without it.
bool SetzeVektorpfad(Vektorpfad pfad);

// The kernel is taken by value: its captures are then the copy's own, and
// once it is folded in they become registers, where a reference would
// leave them in memory that every 8-bit store might alias.
template <class Kern>
__attribute__((target("avx2"))) auto MitAvx2(Kern kern) -> decltype(kern()) {
    return kern();
}

template <class Kern>
auto OhneAvx2(Kern kern) -> decltype(kern()) {
    return kern();
}

// Whether two byte ranges share memory. Loops that take their planes as
// restrict-qualified (each written through one pointer only) check it
// first and keep their element-by-element form where a caller passes
// overlapping planes, whose result that order defines.
inline bool Ueberlappen(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
    const auto a0 = reinterpret_cast<std::uintptr_t>(a), b0 = reinterpret_cast<std::uintptr_t>(b);
    return aBytes > 0 && bBytes > 0 && a0 < b0 + bBytes && b0 < a0 + aBytes;
}

// Runs `kern()` in the copy the processor can take.
template <class Kern>
auto Vektorisiert(const Kern& kern) -> decltype(kern()) {
    if (Avx2Aktiv()) return MitAvx2(kern);
    return OhneAvx2(kern);
}

// Runs `avx2()` in the AVX2 copy or `basis()` in the baseline copy, for a
// loop whose fastest exact form differs between the two instruction sets
// (both forms must give the same values).
template <class KernAvx2, class KernBasis>
auto Vektorisiert(const KernAvx2& avx2, const KernBasis& basis) -> decltype(basis()) {
    if (Avx2Aktiv()) return MitAvx2(avx2);
    return OhneAvx2(basis);
}

}  // namespace pixcore
