#pragma once
// The calling frame every public operation of the facade shares, the one
// way the facade allocates its objects, and the temporary planes of its
// border strips.
#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include "base/Alloc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace pvi {

// A new object behind the allocation hook, so that tests reach every path
// where one cannot be had. Throws std::bad_alloc.
template <class T, class... A>
std::unique_ptr<T> Neu(A&&... args) {
    if (pfbase::AllocationShouldFail()) throw std::bad_alloc();
    return std::unique_ptr<T>(new T(std::forward<A>(args)...));
}

// Runs one operation: an int thrown inside (an abort code, an unknown
// algorithm, an algorithm's own failure) becomes the result, an exhausted
// allocation PVI_FEHLER_SPEICHER.
template <class F>
int Geschuetzt(F&& lauf) {
    try {
        return lauf();
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return PVI_FEHLER_SPEICHER;
    }
}

// The border strips in the order the facade runs them, with the step-table
// id of each and its label (the demosaicing adds its counts to it).
enum Streifen { kLinks = 0, kRechts = 1, kUnten = 2, kOben = 3 };
struct StreifenLauf {
    Streifen streifen;
    const char* label;
    const char* labelMitZahlen;
    int eintrag;
};
constexpr StreifenLauf kStreifenFolge[] = {
    {kLinks, "Linker Rand", "Linker Rand : %d %d %d %d", 2},
    {kRechts, "Rechter Rand", "Rechter Rand : %d %d %d %d", 3},
    {kOben, "Oberer Rand", "Oberer Rand : %d %d %d %d", 4},
    {kUnten, "Unterer Rand", "Unterer Rand : %d %d %d %d", 5},
};

// Temporary planes of one border strip, released on every way out.
template <size_t N>
struct StreifenEbenen {
    std::array<CI2Matrix, N> m;
    ~StreifenEbenen() {
        for (CI2Matrix& e : m) e.Clear();
    }
    // False when a plane cannot be had (those taken are released with the
    // object).
    // The planes from `ersteGeloeschte` on start cleared: a kernel that
    // leaves part of a strip unwritten must not copy leftover heap contents
    // into the caller's image. The planes before it are the caller's to
    // fill whole (or to clear with Loesche).
    bool Create(int rows, int columns, std::size_t ersteGeloeschte = 0) {
        for (std::size_t i = 0; i < N; ++i) {
            if (m[i].Create(rows, columns) != 0) return false;
            if (i >= ersteGeloeschte) Loesche(i);
        }
        return true;
    }
    void Loesche(std::size_t i) {
        std::fill_n(m[i].data, static_cast<std::size_t>(m[i].rows) * static_cast<std::size_t>(m[i].columns),
                    uint16_t(0));
    }
};

}  // namespace pvi
