#pragma once
// Conversions of computed curve values into table entries. Kept in one place
// so every table of the library rounds, truncates and saturates alike.
#include <cmath>
#include <cstdint>

namespace pixcore {

// A non-negative value stored as a sample: value + 0.5, truncated. Values
// outside 0..65535 saturate instead of wrapping (a float-to-integer
// conversion out of range would be undefined); NaN becomes 0.
inline uint16_t RoundToSample(double v) {
    if (!(v > 0.0)) return 0;
    v += 0.5;
    if (v >= 65535.0) return 65535;
    return static_cast<uint16_t>(static_cast<int32_t>(v));
}

// Truncation toward zero into a 64-bit integer, saturating at a range wide
// enough that callers can still take the low 16 bits of any sane value.
inline int64_t TruncToInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.0e18) return INT64_C(9000000000000000000);
    if (v <= -9.0e18) return -INT64_C(9000000000000000000);
    return static_cast<int64_t>(v);
}

inline int ClampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace pixcore
