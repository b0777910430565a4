#pragma once
// Small numeric helpers shared by every part of the library: clamps,
// absolute values, and the one conversion of a computed floating value into
// an integer.
//
// Converting a floating value the target integer cannot hold, or NaN, is
// undefined; a degenerate matrix, an empty histogram or a wild parameter
// produces exactly such values. Every conversion of a computed value to an
// integer therefore goes through TruncClamp, so such a value saturates at
// the caller's limits, and NaN becomes 0, in the same way everywhere.
#include <cstdint>
#include <limits>
#include <type_traits>

namespace pixcore {

// v held inside [lo, hi]. Unlike std::clamp it stays defined for lo > hi
// (a value below lo gives lo, any other above hi gives hi); callers that
// can meet such limits say which one holds.
template <class T>
constexpr T Clamp(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// |v|; the caller keeps v above the type's minimum.
template <class T>
constexpr T Abs(T v) {
    return v < 0 ? -v : v;
}

// clamp(trunc(v), lo, hi): truncation toward zero, then held inside the
// caller's limits; NaN counts as 0 (held inside the limits as well). The
// range tests run in the floating type against the integer type's own
// bounds, which are powers of two and therefore exact there, so the cast
// only ever sees a value the integer can hold; the limits themselves are
// applied in the integer type and so are exact too.
template <class Int, class Real>
constexpr Int TruncClamp(Real v, Int lo, Int hi) {
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Real>);
    using L = std::numeric_limits<Int>;
    constexpr Real kUnten = static_cast<Real>(L::min());                   // 0 or -2^(n-1)
    constexpr Real kOben = static_cast<Real>(L::max() / 2 + 1) * Real(2);  // 2^n or 2^(n-1)
    if (v > kUnten) {
        if (v >= kOben) return hi;
        return Clamp(static_cast<Int>(v), lo, hi);
    }
    return v != v ? Clamp(Int{0}, lo, hi) : lo;
}

// TruncClamp at the integer type's own limits.
template <class Int, class Real>
constexpr Int TruncClamp(Real v) {
    return TruncClamp<Int>(v, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max());
}

// Truncation into 64 bits held at +-9e18: far enough inside the range that
// a caller may still add small terms or keep the low 16 bits of any sane
// value.
constexpr int64_t kInt64Grenze = INT64_C(9000000000000000000);
constexpr int64_t TruncToInt64(double v) { return TruncClamp<int64_t>(v, -kInt64Grenze, kInt64Grenze); }

// "Rounded" as the library rounds non-negative values: trunc(v + 0.5),
// held inside the limits.
template <class Int, class Real>
constexpr Int RoundClamp(Real v, Int lo, Int hi) {
    return TruncClamp<Int>(v + Real(0.5), lo, hi);
}

// A computed value stored as a sample: rounded and held in 0..65535.
constexpr uint16_t RoundToSample(double v) { return RoundClamp<uint16_t>(v, 0, 65535); }

// An integer result stored as a sample, held in 0..65535.
constexpr uint16_t ToSample(int64_t v) { return static_cast<uint16_t>(Clamp<int64_t>(v, 0, 65535)); }

// The low 16 bits of a wider result, as a store into a 16-bit sample keeps
// them.
constexpr uint16_t Low16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xffffu); }

// A 64-bit count or sum held inside int.
constexpr int ToInt(int64_t v) {
    return static_cast<int>(Clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Pixel count of a columns x rows plane (0 for an empty or negative size);
// may exceed 32 bits.
constexpr int64_t PixelCount(int columns, int rows) {
    return columns > 0 && rows > 0 ? static_cast<int64_t>(columns) * rows : 0;
}

} // namespace pixcore
