// What a BusL_ entry point answers when its work throws: the thrown code, 4
// for a failed allocation, 1 for anything else; a throw is never success.
#include "Guarded.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

TEST(BusLinkGuarded, AThrowIsNeverSuccess) {
    EXPECT_EQ(buslink::Guarded([] { return BusLResult(BUSL_OK); }), BUSL_OK);
    EXPECT_EQ(buslink::Guarded([] { return BusLResult(BUSL_ERR_BAD_PARAMETER); }), BUSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(buslink::Guarded([]() -> BusLResult { throw int(BUSL_ERR_NOT_HELD); }), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(buslink::Guarded([]() -> BusLResult { throw 0; }), BUSL_ERR_FAILED);
    EXPECT_EQ(buslink::Guarded([]() -> BusLResult { throw std::bad_alloc(); }), BUSL_ERR_NO_MEMORY);
    EXPECT_EQ(buslink::Guarded([]() -> BusLResult { throw std::runtime_error("x"); }), BUSL_ERR_FAILED);
}

} // namespace
