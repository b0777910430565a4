// Callers bind powrprof.so by the names of its two scheme entry points;
// nothing else leaves it.
#include "modules/ExportedNames.h"

#include <gtest/gtest.h>

namespace {

TEST(PowrprofModule, ExportsTheSchemeEntryPointsOnly) {
    EXPECT_TRUE(testmodules::ExportsExactly(testmodules::BesideTestProgram("powrprof.so"),
                                            {"PowerGetActiveScheme", "PowerSetActiveScheme"}));
}

} // namespace
