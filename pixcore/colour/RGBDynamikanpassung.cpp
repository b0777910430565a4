/*
 * Remaps three planes in place so that a reference level lands on a target while the maximum stays
 * fixed. Berechne derives the black offset, the stretch and the straight luma map from level, p1,
 * p2 and gwMax; Durchlauf applies them pixel by pixel and asks a callback for the gain. The two
 * classes differ in that callback: 000 divides by the luma, 001 reads a reciprocal from a shared
 * table. Parameter changes act from the next call.
 */
#include "colour/RGBDynamikanpassung.h"

#include <cmath>
#include <cstdint>

#include "colour/FarbHilfen.h"
#include "colour/KehrwertLut.h"
#include "pixcore/Matrizen.h"

namespace {

// trunc(v) held in [0, g].
inline uint16_t Kanal(float v, int g) { return static_cast<uint16_t>(pixcore::TruncClamp(v, 0, g)); }

}  // namespace

RGBDynamikanpassungIfc::~RGBDynamikanpassungIfc() = default;

RGBDynamikanpassung000::RGBDynamikanpassung000()
    : gwMax(0x3fff), p1(0.125), p2(0.5), wR(0.2989), wG(0.5866), wB(0.1145) {}

RGBDynamikanpassung000::~RGBDynamikanpassung000() = default;

// The map sends the stretched reference level to c and leaves g at g. With the constructor's
// values and level 1000: c = 125, b = 500, h = 16383 / 15883 = 1.0315, l = 515.74 and o = 16258 /
// 15867.26 = 1.0246. On false, a is not filled in and must not be used.
bool RGBDynamikanpassung000::Berechne(int level, Abbildung& a) const {
    const int g = gwMax;
    const int c = pixcore::TruncClamp(level * p1 + 0.5, INT32_MIN, INT32_MAX);
    const int b = pixcore::TruncClamp(level * p2 + 0.5, INT32_MIN, INT32_MAX);
    // A black level at the maximum, or a reference level at it, leaves no
    // range to stretch or map: the planes stay as they are.
    const double gb = static_cast<double>(g) - b;
    if (gb == 0) return false;
    const double h = g / gb;
    const double l = h * (static_cast<double>(level) - b);
    const double gl = g - l;
    if (gl == 0) return false;
    const double o = (static_cast<double>(g) - c) / gl;
    a.schwarz = b;
    a.streckung = static_cast<float>(h);
    a.referenz = static_cast<float>(l);
    a.steigung = static_cast<float>(o);
    a.ziel = static_cast<float>(c);
    return true;
}

// The pixel loop of both variants, in single precision; `verstaerkung`
// turns the luma of the stretched pixel into its gain.
template <class Verstaerkung>
void RGBDynamikanpassung000::Durchlauf(const Abbildung& a, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                       Verstaerkung verstaerkung) const {
    const float fR = static_cast<float>(wR), fG = static_cast<float>(wG), fB = static_cast<float>(wB);
    const int g = gwMax;
    uint16_t* pr = red->data;
    uint16_t* pg = green->data;
    uint16_t* pb = blue->data;
    const int64_t n = pixcore::PixelCount(red->columns, red->rows);
    for (int64_t i = 0; i < n; ++i) {
        const float vR = a.streckung * static_cast<float>(pr[i] - a.schwarz);
        const float vG = a.streckung * static_cast<float>(pg[i] - a.schwarz);
        const float vB = a.streckung * static_cast<float>(pb[i] - a.schwarz);
        // Samples below black are negative by now. One gain serves the three channels, so their
        // ratios hold until Kanal cuts at 0 or g.
        const float gain = verstaerkung(fR * vR + fG * vG + fB * vB);
        pr[i] = Kanal(vR * gain, g);
        pg[i] = Kanal(vG * gain, g);
        pb[i] = Kanal(vB * gain, g);
    }
}

int RGBDynamikanpassung000::Anpassung(int level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    Abbildung a;
    if (!farbe::GleicheEbenen(red, green, blue) || !Berechne(level, a)) return 0;
    Durchlauf(a, red, green, blue, [&a](float Y) {
        // Luma below 1 is raised before both the map and the division, so a black pixel does not
        // divide by zero.
        if (Y < 1.0f) Y = 1.0f;
        const float T = (Y - a.referenz) * a.steigung + a.ziel;
        return T > 0.0f ? T / Y : 0.0f;
    });
    return 0;
}

// The virtual call picks the gain method of the actual class. The level is replaced even when the
// planes were left unchanged: 1000 becomes 125 with p1 = 0.125.
int RGBDynamikanpassung000::AnpassungMitPegel(int* level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    if (!level) return 0;
    Anpassung(*level, red, green, blue);
    *level = pixcore::TruncClamp(*level * p1 + 0.5, INT32_MIN, INT32_MAX);
    return 0;
}

int RGBDynamikanpassung000::SetParameter(int*, double* values) {
    if (!values) return 0;
    p1 = values[0];
    p2 = values[1];
    wR = values[2];
    wG = values[3];
    wB = values[4];
    return 0;
}

int RGBDynamikanpassung000::GetParameter(int*, double* values) {
    if (!values) return 0;
    values[0] = p1;
    values[1] = p2;
    values[2] = wR;
    values[3] = wG;
    values[4] = wB;
    return 0;
}

int RGBDynamikanpassung000::SetGwMax(int* ints, double*) {
    if (ints) gwMax = ints[0];
    return 0;
}

// The table pointer is borrowed: the destructor does not free it.
RGBDynamikanpassung001::RGBDynamikanpassung001() : kehrwerte(GetKehrwertLut()) {}

RGBDynamikanpassung001::~RGBDynamikanpassung001() = default;

int RGBDynamikanpassung001::Anpassung(int level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    Abbildung a;
    if (!farbe::GleicheEbenen(red, green, blue) || !Berechne(level, a)) return 0;
    // The table ends at 262,143; a maximum set beyond it must not read past.
    const int oben = gwMax < kKehrwertLutLaenge - 1 ? gwMax : kKehrwertLutLaenge - 1;
    const float* kw = kehrwerte;
    Durchlauf(a, red, green, blue, [&a, oben, kw](float Y) {
        const float T = (Y - a.referenz) * a.steigung + a.ziel;
        if (!(T > 0.0f)) return 0.0f;
        // The map above uses the exact luma, while the reciprocal is taken at the truncated one:
        // luma 200.7 reads entry 200. The lower bound keeps entry 0 out.
        int i = pixcore::TruncClamp(Y, 1, oben);
        if (i < 1) i = 1;  // a maximum below 1
        return T * kw[i];
    });
    return 0;
}
