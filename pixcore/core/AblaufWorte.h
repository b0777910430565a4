#pragma once
// Run control (callbacks, contexts and the count interval of ids 1002 and
// 1005) travels through the int arrays of SetParameter and GetParameter as
// pointer-wide words; these read and write word i of such an array.
#include <cstdint>
#include <cstring>

namespace pixcore {

inline uintptr_t LeseAblaufWort(const int* ints, int i) {
    uintptr_t w;
    std::memcpy(&w, reinterpret_cast<const char*>(ints) + i * sizeof(uintptr_t), sizeof w);
    return w;
}

inline void SchreibeAblaufWort(int* ints, int i, uintptr_t w) {
    std::memcpy(reinterpret_cast<char*>(ints) + i * sizeof(uintptr_t), &w, sizeof w);
}

}  // namespace pixcore
