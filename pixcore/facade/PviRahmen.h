#pragma once
// The calling frame every public operation of the facade shares, and the
// one way the facade allocates its objects.
#include "pixcore/PavetInterpolationsInterface.h"

#include "base/Alloc.h"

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

}  // namespace pvi
