// A language satellite is asked for its language only; nothing else of
// the description it carries, nor the standard library's templates, leaves
// it.
#include "modules/ExportedNames.h"

#include <gtest/gtest.h>

namespace {

TEST(SatelliteModule, ExportsGetLanguageOnly) {
    EXPECT_TRUE(
        testmodules::ExportsExactly(testmodules::BesideTestProgram("TestHost.Ger.Resource.so"), {"GetLanguage"}));
}

} // namespace
