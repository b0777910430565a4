// What an export answers when its work throws: the thrown code, 2 for a
// failed allocation, 1 for anything else; a throw is never success.
#include "api/Guarded.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

TEST(Guarded, AThrowIsNeverSuccess) {
    EXPECT_EQ(devcore::Guarded([] { return int32_t(0); }), 0);
    EXPECT_EQ(devcore::Guarded([] { return int32_t(7); }), 7);
    EXPECT_EQ(devcore::Guarded([]() -> int32_t { throw 3; }), 3);
    EXPECT_EQ(devcore::Guarded([]() -> int32_t { throw -5; }), -5);
    EXPECT_EQ(devcore::Guarded([]() -> int32_t { throw 0; }), DVC_FAILURE);
    EXPECT_EQ(devcore::Guarded([]() -> int32_t { throw std::bad_alloc(); }), DVC_BAD_ARGUMENT);
    EXPECT_EQ(devcore::Guarded([]() -> int32_t { throw std::runtime_error("x"); }), DVC_FAILURE);
}

} // namespace
