#include "core/TonTabellen.h"

#include "core/Numerik.h"
#include "core/ToneCurves.h"

#include <cmath>
#include <vector>

namespace {

void Lookup(long n, uint16_t* plane, int count, const uint16_t* table) {
    for (long k = 0; k < n; ++k) {
        const int v = plane[k];
        plane[k] = table[v < count ? v : count];
    }
}

// The two segments of the Bezier and polygon tables; `draw` is one of the
// curve primitives.
template <class Draw>
void TwoSegments(int count, int knee, float s0, float s1, float s2, uint16_t* table, Draw draw) {
    // Segment 1 covers indexes 0..knee-1, segment 2 knee..count: each is drawn
    // only when it has two samples and lies inside the count + 1 entries.
    if (knee >= 2 && knee <= count + 1) draw(0, knee, s0, s1, knee, table);
    if (knee >= 0 && count - knee + 1 >= 2) draw(knee, count, s1, s2, count - knee + 1, table + knee);
}

} // namespace

int LookUpTransformationEbene(int rows, int columns, uint16_t* plane, int count,
                              const uint16_t* table) {
    if (count < 0 || rows <= 0 || columns <= 0) return 0;
    Lookup(static_cast<long>(rows) * columns, plane, count, table);
    return 0;
}

int LookUpTransformationRGB(int rows, int columns, uint16_t* first, uint16_t* second,
                            uint16_t* third, int count, const uint16_t* table) {
    if (count < 0 || rows <= 0 || columns <= 0) return 0;
    const long n = static_cast<long>(rows) * columns;
    Lookup(n, first, count, table);
    Lookup(n, second, count, table);
    Lookup(n, third, count, table);
    return 0;
}

int LinearLutErzeugen(int count, uint16_t* table) {
    for (int i = 0; i <= count; ++i) table[i] = static_cast<uint16_t>(i);
    return 0;
}

int PotenzLutErzeugen(int count, uint16_t* table, double power) {
    for (int i = 0; i <= count; ++i) {
        const double x = count > 0 ? static_cast<double>(i) / count : 0.0;
        const double v = count * std::pow(x, power);
        // Truncated, not rounded.
        table[i] = pixcore::TruncClamp<uint16_t>(v, 0, 65535);
    }
    return 0;
}

int ExpLutErzeugen(int count, uint16_t* table) {
    const double step = count > 0 ? std::log(static_cast<double>(count)) / count : 0.0;
    for (int i = 0; i <= count; ++i) table[i] = pixcore::RoundToSample(std::exp(i * step));
    return 0;
}

int LogLutErzeugen(int count, uint16_t* table) {
    if (count <= 1) {
        // ln(1) = 0 leaves no scale; the curve is the identity there.
        return LinearLutErzeugen(count, table);
    }
    const double scale = count / std::log(static_cast<double>(count));
    table[0] = 0;
    for (int i = 1; i <= count; ++i)
        table[i] = pixcore::RoundToSample(scale * std::log(static_cast<double>(i)));
    return 0;
}

int GaussLutErzeugen(int count, uint16_t* table, double height, double sigma) {
    const double twoSigma2 = 2.0 * sigma * sigma;
    for (int i = 0; i <= count; ++i) {
        // i = 0 is the peak even for sigma 0 (where 0 / 0 would be NaN).
        const double e = i == 0 ? 0.0 : -(static_cast<double>(i) * i) / twoSigma2;
        table[i] = pixcore::RoundToSample(height * std::exp(e));
    }
    return 0;
}

int InverseLutErzeugen(int count, const uint16_t* table, const uint16_t* targets,
                       uint16_t* inverse) {
    if (count < 0) return 0;
    for (int i = 0; i <= count; ++i) inverse[i] = 0;
    // The first j whose entry reaches a target is the first j whose running
    // maximum reaches it; the running maximum is sorted, so each target is
    // found by bisection instead of a scan over the whole table.
    std::vector<uint16_t> runningMax(static_cast<size_t>(count));
    uint16_t m = 0;
    for (int j = 0; j < count; ++j) {
        if (j == 0 || table[j] > m) m = table[j];
        runningMax[j] = m;
    }
    for (int i = 0; i <= count; ++i) {
        const uint16_t target = targets[i];
        int lo = 0, hi = count;  // answer in [lo, hi], hi = count means none
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (runningMax[mid] >= target) hi = mid;
            else lo = mid + 1;
        }
        inverse[i] = static_cast<uint16_t>(lo);
    }
    return 0;
}

int BezierLutErzeugen(int count, int knee, float s0, float s1, float s2, uint16_t* table) {
    TwoSegments(count, knee, s0, s1, s2, table, CreateKubischeBezierKurve001);
    return 0;
}

int PolygonLutErzeugen(int count, int knee, float s0, float s1, float s2, uint16_t* table) {
    TwoSegments(count, knee, s0, s1, s2, table, CreatePolygonKubischerBezierKurve000);
    return 0;
}

int LutMischung(int count, uint16_t* curve, const uint16_t* polygon, float x) {
    if (std::isnan(x)) x = 0.0f;
    if (x < -1.0f) x = -1.0f;
    if (x > 1.0f) x = 1.0f;
    for (int i = 0; i <= count; ++i) {
        const int c = curve[i];
        const int p = polygon[i];
        const float v = x * static_cast<float>(p - c) + static_cast<float>(c);
        int r = static_cast<int>(v);  // |v| stays within twice the 16-bit range
        if (p < i) {
            if (r < p) r = p;
        } else if (r > p) {
            r = p;
        }
        // Pushed away from the polygon (x < 0) a value can fall below 0 or
        // above 65535; it saturates rather than wrapping.
        curve[i] = static_cast<uint16_t>(pixcore::Clamp(r, 0, 65535));
    }
    return 0;
}
