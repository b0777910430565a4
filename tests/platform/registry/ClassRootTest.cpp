#include "registry/Registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The class root is where servers register ProgIDs and class ids under the
// keys' unnamed default values; it must not see the other roots' values.
TEST(RegistryClassRoot, DefaultValuesStayInTheClassRoot) {
    fs::path root = fs::temp_directory_path() / ("pfreg_classroot_" + std::to_string(::getpid()));
    fs::remove_all(root);
    {
        pfreg::ScopedRootFolder scope(root.string());
        ASSERT_TRUE(pfreg::SetString(pfreg::Root::ClassesRoot, "Vendor.Thing\\CLSID", "",
                                     "{00000000-0000-0000-0000-000000000001}"));
        std::string s;
        ASSERT_TRUE(pfreg::QueryString(pfreg::Root::ClassesRoot, "vendor.thing\\clsid", "", &s));
        EXPECT_EQ(s, "{00000000-0000-0000-0000-000000000001}");
        EXPECT_FALSE(pfreg::QueryString(pfreg::Root::LocalMachine, "Vendor.Thing\\CLSID", "", &s));
        EXPECT_FALSE(pfreg::QueryString(pfreg::Root::CurrentUser, "Vendor.Thing\\CLSID", "", &s));
        EXPECT_FALSE(pfreg::KeyExists(pfreg::Root::LocalMachine, "Vendor.Thing"));
    }
    fs::remove_all(root);
}

} // namespace
