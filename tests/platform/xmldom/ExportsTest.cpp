// The component layer binds the document class's server by the names of
// its two entries; nothing else leaves XmlDom.so.
#include "modules/ExportedNames.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlDomModule, ExportsTheServerEntriesOnly) {
    EXPECT_TRUE(testmodules::ExportsExactly(testmodules::BesideTestProgram("XmlDom.so"),
                                            {"DllCanUnloadNow", "DllGetClassObject"}));
}

} // namespace
