#pragma once
// One choice, made at run time, between the baseline code of the per-frame
// loops and copies of the same loops compiled for AVX2 and for AVX-512.
//
// A hot loop is written once, as a lambda marked PIXCORE_KERN, and handed
// to Vektorisiert(), which runs it inside a function compiled for the
// widest of AVX-512 (F, VL, BW, DQ: 512-bit vectors, 32 vector registers,
// mask registers) and AVX2 that the processor and the operating system
// offer, and inside a baseline function otherwise. Every copy performs the
// same integer and IEEE operations (no contraction, no fast-math), so the
// width of the vectors cannot change a value; the golden-output tests run
// each copy to prove it. The AVX-512 copy exists because the larger
// kernels (the noise filter's row, the D-series difference passes) spill
// the sixteen AVX2 registers on every element; with 32 wider registers
// they take about half their AVX2 time on this camera's workstation kind
// (D032 and the 6017 noise filter on one thread).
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

// Ordered from the narrowest to the widest copy.
enum class Vektorpfad { Basis = 0, Avx2 = 1, Avx512 = 2 };

// True when the processor executes AVX2 and the system saves its registers.
bool Avx2Verfuegbar();
// True when the processor executes AVX-512 F, VL, BW and DQ and the system
// saves the mask and 512-bit registers.
bool Avx512Verfuegbar();
// The widest copy this processor can run.
Vektorpfad BesterVektorpfad();

namespace vektorpfad_detail {
// The running copy as its Vektorpfad value, -1 until the first use
// decides; changed by the test hook.
extern std::atomic<int> pfad;
int Waehle();
}  // namespace vektorpfad_detail

inline Vektorpfad AktiverVektorpfad() {
    const int v = vektorpfad_detail::pfad.load(std::memory_order_relaxed);
    return static_cast<Vektorpfad>(v < 0 ? vektorpfad_detail::Waehle() : v);
}

// Test hook: makes every kernel take the given copy (Basis: the baseline
// code). Returns false, changing nothing, when the processor cannot run it.
bool SetzeVektorpfad(Vektorpfad pfad);

// The kernel is taken by value: its captures are then the copy's own, and
// once it is folded in they become registers, where a reference would
// leave them in memory that every 8-bit store might alias.
template <class Kern>
__attribute__((target("avx2"))) auto MitAvx2(Kern kern) -> decltype(kern()) {
    return kern();
}

// 512-bit vectors asked for explicitly, so that no tuning default narrows
// them to 256 bits (which leaves most of the gain behind). GCC takes the
// width in the target attribute, Clang as an attribute of its own.
#if defined(__clang__)
#define PIXCORE_AVX512_ZIEL \
    __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq"), min_vector_width(512)))
#else
#define PIXCORE_AVX512_ZIEL __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512")))
#endif
template <class Kern>
PIXCORE_AVX512_ZIEL auto MitAvx512(Kern kern) -> decltype(kern()) {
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

// Runs `kern()` in the widest copy the processor can take.
template <class Kern>
auto Vektorisiert(const Kern& kern) -> decltype(kern()) {
    switch (AktiverVektorpfad()) {
    case Vektorpfad::Avx512: return MitAvx512(kern);
    case Vektorpfad::Avx2: return MitAvx2(kern);
    default: return OhneAvx2(kern);
    }
}

// Runs `avx2()` in the AVX2 or AVX-512 copy or `basis()` in the baseline
// copy, for a loop whose fastest exact form needs instructions the
// baseline lacks (both forms must give the same values).
template <class KernAvx2, class KernBasis>
auto Vektorisiert(const KernAvx2& avx2, const KernBasis& basis) -> decltype(basis()) {
    switch (AktiverVektorpfad()) {
    case Vektorpfad::Avx512: return MitAvx512(avx2);
    case Vektorpfad::Avx2: return MitAvx2(avx2);
    default: return OhneAvx2(basis);
    }
}

}  // namespace pixcore
