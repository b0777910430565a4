#include "registry/Registry.h"

#include "../TestFolder.h"

#include <gtest/gtest.h>

namespace {

// The class root is where servers register ProgIDs and class ids under the
// keys' unnamed default values; it must not see the other roots' values.
TEST(RegistryClassRoot, DefaultValuesStayInTheClassRoot) {
    pftest::TestFolder folder("pfreg_classroot");
    pfreg::ScopedRootFolder scope(folder.path().string());
    ASSERT_TRUE(pfreg::SetString(pfreg::Root::ClassesRoot, "Vendor.Thing\\CLSID", "",
                                 "{00000000-0000-0000-0000-000000000001}"));
    std::string s;
    ASSERT_TRUE(pfreg::QueryString(pfreg::Root::ClassesRoot, "vendor.thing\\clsid", "", &s));
    EXPECT_EQ(s, "{00000000-0000-0000-0000-000000000001}");
    EXPECT_FALSE(pfreg::QueryString(pfreg::Root::LocalMachine, "Vendor.Thing\\CLSID", "", &s));
    EXPECT_FALSE(pfreg::QueryString(pfreg::Root::CurrentUser, "Vendor.Thing\\CLSID", "", &s));
    EXPECT_FALSE(pfreg::KeyExists(pfreg::Root::LocalMachine, "Vendor.Thing"));
    // The read-only machine root does not make the class root read-only.
    pfreg::ScopedMachineReadOnly readOnly;
    EXPECT_TRUE(pfreg::SetString(pfreg::Root::ClassesRoot, "Vendor.Thing", "", "Thing"));
}

} // namespace
