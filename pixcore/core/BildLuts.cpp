/*
 * Builds tone tables in the caller's buffer by chaining shared curve generators once count has
 * passed its range check. The inverse and the blended curve each need a second table, held in a
 * temporary vector. The other curve is drawn as two joined pieces, then capped at the identity.
 */
#include "core/BildLuts.h"

#include "core/TonTabellen.h"
#include "core/ToneCurves.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

bool CountOk(int count) { return count >= 0 && count <= 65535; }

// trunc(v) for an index; values that are no index at all give -1.
int Index(double v) {
    // The negated test also catches NaN, and the upper bound keeps the cast within int; -0.5 gives
    // 0.
    if (!(v > -1.0) || v >= 2147483647.0) return -1;
    return static_cast<int>(v);
}

} // namespace

int CreateInverseLut(int count, const unsigned short* lut, unsigned short* inverse) {
    if (!CountOk(count)) return -1;
    std::vector<uint16_t> linear(size_t(count) + 1);
    LinearLutErzeugen(count, linear.data());
    return InverseLutErzeugen(count, lut, linear.data(), inverse);
}

int CreateBezierLut(int count, const double* p, unsigned short* lut) {
    if (!CountOk(count)) return -1;
    const int knee = Index(count * p[0]);
    // Sized for the largest permitted count, 65535.
    std::vector<uint16_t> polygon(65536, 0);
    PolygonLutErzeugen(count, knee, float(p[2]), float(p[3]), float(p[4]), polygon.data());
    BezierLutErzeugen(count, knee, float(p[2]), float(p[3]), float(p[4]), lut);
    return LutMischung(count, lut, polygon.data(), float(p[1]));
}

int CreateBezierLut2(int count, const double* p, unsigned short* lut) {
    if (!CountOk(count)) return -1;
    if (count + 1 <= 16) return LinearLutErzeugen(count, lut);
    const int knee = Index(count * p[0]);
    // Pieces that would leave the table are not drawn.
    if (knee >= 0 && knee <= count) {
        const int value = Index(double(float(p[1])) * knee);
        if (value >= 0) {
            // Both pieces include the knee entry: count 255 with shares 0.5 and 0.5 gives knee 127
            // and value 63, so they span 128 and 129 entries.
            CreateKubischeBezierKurve001(0, value, float(p[2]), float(p[3]), knee + 1, lut);
            CreateKubischeBezierKurve001(value, count, float(p[3]), float(p[4]), count - knee + 1, lut + knee);
        }
    }
    for (int i = 0; i <= count; ++i)
        if (lut[i] > i) lut[i] = static_cast<unsigned short>(i);
    return 0;
}
