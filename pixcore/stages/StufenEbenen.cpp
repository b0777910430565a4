/*
 * Converts bands between centre and width and their two limits, computing in long long so that
 * extreme values saturate instead of overflowing.
 */
#include "stages/StufenEbenen.h"

#include "core/Numerik.h"

#include <climits>

namespace stufen {

namespace {

int ImIntBereich(long long v) { return static_cast<int>(pixcore::Clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

void Intervalle(const int* paare, int n, int* intervalle) {
    for (int k = 0; k < n; ++k) {
        // The pair (100, 51) has half width 25 and gives 75 to 125; Paare turns that into (100,
        // 50).
        const long long mitte = paare[2 * k], halb = paare[2 * k + 1] / 2;
        intervalle[2 * k] = ImIntBereich(mitte - halb);
        intervalle[2 * k + 1] = ImIntBereich(mitte + halb);
    }
}

void Paare(const int* intervalle, int n, int* paare) {
    for (int k = 0; k < n; ++k) {
        const long long lo = intervalle[2 * k], hi = intervalle[2 * k + 1];
        paare[2 * k] = ImIntBereich((lo + hi) / 2);
        paare[2 * k + 1] = ImIntBereich(hi - lo);
    }
}

}  // namespace stufen
