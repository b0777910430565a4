// What a ucx entry point answers when its work throws: the thrown code, the
// no-memory code for a failed allocation, the general failure (or the entry
// point's own failure value) for anything else; a throw is never success.
#include "Guarded.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

TEST(UcxGuarded, AThrowIsNeverSuccess) {
    EXPECT_EQ(ucx::Guarded([] { return int32_t(0); }), UCX_OK);
    EXPECT_EQ(ucx::Guarded([] { return int32_t(UCX_ERR_PARAMETER); }), UCX_ERR_PARAMETER);
    EXPECT_EQ(ucx::Guarded([]() -> int32_t { throw int(UCX_ERR_NO_CAMERA); }), UCX_ERR_NO_CAMERA);
    EXPECT_EQ(ucx::Guarded([]() -> int32_t { throw 0; }), UCX_ERR_GENERAL);
    EXPECT_EQ(ucx::Guarded([]() -> int32_t { throw 0; }, 20), 20);
    EXPECT_EQ(ucx::Guarded([]() -> int32_t { throw std::bad_alloc(); }), UCX_ERR_NO_MEMORY);
    EXPECT_EQ(ucx::Guarded([]() -> int32_t { throw std::runtime_error("x"); }), UCX_ERR_GENERAL);
    EXPECT_EQ(ucx::Guarded([]() -> int32_t { throw std::runtime_error("x"); }, 20), 20);
}

} // namespace
