// Applications bind the source manager by the names of its two entry
// points; nothing else leaves TWAINDSM.so, not even the standard library's
// templates it instantiates.
#include "modules/ExportedNames.h"

#include <gtest/gtest.h>

namespace {

TEST(SourceManagerModule, ExportsItsEntryPointsOnly) {
    EXPECT_TRUE(testmodules::ExportsExactly(testmodules::BesideTestProgram("TWAINDSM.so"),
                                            {"DSM_Entry", "DSM_SetSourceFolder"}));
}

} // namespace
