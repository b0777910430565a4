#include "colour/KehrwertLut.h"

namespace {

float gKehrwerte[kKehrwertLutLaenge];

const float* BaueKehrwertLut() {
    gKehrwerte[0] = 1.0f;
    for (int i = 1; i < kKehrwertLutLaenge; ++i)
        gKehrwerte[i] = static_cast<float>(1.0L / static_cast<long double>(i));
    return gKehrwerte;
}

}  // namespace

const float* GetKehrwertLut() {
    // A function-local static is initialised exactly once even when the first
    // calls race; every later caller only reads the finished table.
    static const float* const lut = BaueKehrwertLut();
    return lut;
}
