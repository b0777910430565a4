#include "core/ToneCurves.h"

#include "core/Numerik.h"

namespace {

// De Casteljau evaluation in single precision, every intermediate rounded
// to float as the tables are defined that way; `rounding` selects +0.5.
void FillBezier(int a, int b, float slopeA, float slopeB, int count, int L, bool rounding,
                uint16_t* table) {
    const float fl = static_cast<float>(L);
    const float p0 = static_cast<float>(a);
    const float p1 = static_cast<float>(a) + fl * slopeA / 3.0f;
    const float p2 = static_cast<float>(b) - fl * slopeB / 3.0f;
    const float p3 = static_cast<float>(b);
    for (int i = 1; i <= count - 2; ++i) {
        const float s = static_cast<float>(L - i) / fl;
        const float t = 1.0f - s;
        const float q01 = p0 * s + p1 * t;
        const float q12 = p1 * s + p2 * t;
        const float q23 = p2 * s + p3 * t;
        const float q012 = q01 * s + q12 * t;
        const float q123 = q12 * s + q23 * t;
        float v = q012 * s + q123 * t;
        if (rounding) v += 0.5f;
        // Out-of-range curves saturate, never wrap.
        table[i] = pixcore::TruncClamp<uint16_t>(v, 0, 65535);
    }
}

} // namespace

int CreateKubischeBezierKurve000(int a, int b, float slopeA, float slopeB, int count,
                                 uint16_t* table) {
    // A count below 1 has no entry to write (table[count - 1] would lie
    // before the table).
    if (count < 1) return 0;
    table[0] = static_cast<uint16_t>(a);
    table[count - 1] = static_cast<uint16_t>(b);
    FillBezier(a, b, slopeA, slopeB, count, count, false, table);
    return 0;
}

int CreateKubischeBezierKurve001(int a, int b, float slopeA, float slopeB, int count,
                                 uint16_t* table) {
    if (count < 2) return -1;
    table[0] = static_cast<uint16_t>(a);
    table[count - 1] = static_cast<uint16_t>(b);
    FillBezier(a, b, slopeA, slopeB, count, count - 1, true, table);
    return 0;
}

int CreatePolygonKubischerBezierKurve000(int a, int b, float slopeA, float slopeB, int count,
                                         uint16_t* table) {
    if (count < 1) return 0;
    const int m = count - 1;
    int n = m;
    if (slopeA != slopeB) {
        const float fm = static_cast<float>(m);
        const float x = (static_cast<float>(b - a) - slopeB * fm) / (slopeA - slopeB);
        // A steep or degenerate pair of slopes saturates at the table's ends.
        n = pixcore::TruncClamp(x + 0.5f, 0, m);
    }
    for (int i = 0; i < n; ++i) {
        const float v = static_cast<float>(a) + slopeA * static_cast<float>(i);
        table[i] = static_cast<uint16_t>(pixcore::TruncToInt64(v));
    }
    for (int i = n; i < count; ++i) {
        const float v = static_cast<float>(b) - slopeB * static_cast<float>(m - i);
        table[i] = static_cast<uint16_t>(pixcore::TruncToInt64(v));
    }
    return 0;
}
