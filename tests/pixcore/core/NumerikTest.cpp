// The shared numeric helpers: every conversion of a computed value into an
// integer saturates at the caller's limits and gives 0 for NaN.
#include "core/Numerik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using pixcore::Clamp;
using pixcore::TruncClamp;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

struct IntCase {
    double v;
    int lo, hi;
    int expected;
};

TEST(Numerik, TruncClampTruncatesTowardZeroAndHoldsTheLimits) {
    const IntCase cases[] = {
        {2.9, 0, 10, 2},           {-2.9, -10, 10, -2},        {10.5, 0, 10, 10},
        {-0.9, 0, 10, 0},          {-1.5, 0, 10, 0},           {3.0, 5, 10, 5},
        {kNaN, -10, 10, 0},        {kNaN, kIntMin, kIntMax, 0}, {kNaN, 3, 10, 3},
        {kNaN, -10, -3, -3},       {kInf, kIntMin, kIntMax, kIntMax}, {-kInf, kIntMin, kIntMax, kIntMin},
        {2147483647.5, kIntMin, kIntMax, kIntMax}, {2147483648.0, kIntMin, kIntMax, kIntMax},
        {-2147483648.9, kIntMin, kIntMax, kIntMin}, {-2147483649.0, kIntMin, kIntMax, kIntMin},
        {1e300, 0, 7, 7},          {-1e300, 0, 7, 0},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(TruncClamp(c.v, c.lo, c.hi), c.expected) << c.v << " in [" << c.lo << ", " << c.hi << "]";
}

TEST(Numerik, TruncClampIsExactAtEveryIntegerWidth) {
    // 2^63 and -2^63 are the first values a 64-bit integer cannot hold from
    // above and the last it can from below.
    EXPECT_EQ(TruncClamp<int64_t>(9223372036854775808.0), kI64Max);
    EXPECT_EQ(TruncClamp<int64_t>(-9223372036854775808.0), kI64Min);
    EXPECT_EQ(TruncClamp<int64_t>(9223372036854774784.0), INT64_C(9223372036854774784));
    EXPECT_EQ(TruncClamp<int64_t>(kNaN), 0);
    // Limits inside the range are applied exactly, also where the double
    // next to a limit lies beyond it.
    EXPECT_EQ(TruncClamp<int64_t>(9007199254740994.0, 0, INT64_C(9007199254740993)), INT64_C(9007199254740993));
    EXPECT_EQ(TruncClamp<int64_t>(9007199254740992.0, 0, INT64_C(9007199254740993)), INT64_C(9007199254740992));
    // Single precision: 2^31 is where int ends.
    EXPECT_EQ(TruncClamp<int>(2147483648.0f), kIntMax);
    EXPECT_EQ(TruncClamp<int>(2147483520.0f), 2147483520);
    EXPECT_EQ(TruncClamp<int>(-2147483648.0f), kIntMin);
    EXPECT_EQ(TruncClamp<int>(std::nanf("")), 0);
    // Unsigned samples: negative values and NaN give the lower limit 0.
    EXPECT_EQ(TruncClamp<uint16_t>(65535.9, 0, 65535), 65535);
    EXPECT_EQ(TruncClamp<uint16_t>(70000.0, 0, 65535), 65535);
    EXPECT_EQ(TruncClamp<uint16_t>(-0.5, 0, 65535), 0);
    EXPECT_EQ(TruncClamp<uint16_t>(-1e9, 0, 65535), 0);
    EXPECT_EQ(TruncClamp<uint16_t>(kNaN, 0, 65535), 0);
}

TEST(Numerik, RoundingAndIntegerHelpers) {
    EXPECT_EQ(pixcore::RoundToSample(2.5), 3);
    EXPECT_EQ(pixcore::RoundToSample(2.49), 2);
    EXPECT_EQ(pixcore::RoundToSample(-0.4), 0);
    EXPECT_EQ(pixcore::RoundToSample(65534.6), 65535);
    EXPECT_EQ(pixcore::RoundToSample(kNaN), 0);
    EXPECT_EQ(pixcore::TruncToInt64(1e19), INT64_C(9000000000000000000));
    EXPECT_EQ(pixcore::TruncToInt64(-kInf), -INT64_C(9000000000000000000));
    EXPECT_EQ(pixcore::TruncToInt64(kNaN), 0);
    EXPECT_EQ(pixcore::ToSample(-4), 0);
    EXPECT_EQ(pixcore::ToSample(70000), 65535);
    EXPECT_EQ(pixcore::Low16(70000), 70000 - 65536);
    EXPECT_EQ(pixcore::Low16(-1), 65535);
    EXPECT_EQ(pixcore::ToInt(INT64_C(1) << 40), kIntMax);
    EXPECT_EQ(pixcore::ToInt(-(INT64_C(1) << 40)), kIntMin);
    EXPECT_EQ(pixcore::PixelCount(65536, 65536), INT64_C(1) << 32);
    EXPECT_EQ(pixcore::PixelCount(-3, 5), 0);
    EXPECT_EQ(Clamp(7, 0, 5), 5);
    EXPECT_EQ(Clamp(-7, 0, 5), 0);
    EXPECT_EQ(pixcore::Abs(int64_t{kIntMin}), -int64_t{kIntMin});
}

// Usable where a constant is needed.
static_assert(TruncClamp<int>(1e10) == std::numeric_limits<int>::max());
static_assert(TruncClamp(-3.7, -10, 10) == -3);

}  // namespace
