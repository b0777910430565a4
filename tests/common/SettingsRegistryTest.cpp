// CRegistry over the file-backed registry: the user's value before the
// machine's, defaults in an empty store and the keys a read leaves, texts
// of integer values, sections removed with their subkeys, and the
// read-only machine root.
#include "common/Registry.h"

#include "common/TwainSourceDD.h"

#include "../platform/TestFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pfreg::Root;

constexpr const char* kKey = kTwainSourceSettingsKey;

// A store of its own for every test.
class SettingsRegistryTest : public ::testing::Test {
protected:
    SettingsRegistryTest() : folder_("cregistry"), root_(folder_.path().string()) { registry_.SetKeyName(kKey); }

    // Gives the full path that the pfreg calls need, while CRegistry takes the bare section name
    // and puts the key name in front itself. A test can so prepare or inspect the store without
    // going through the class it tests.
    static std::string Section(const char* section) { return std::string(kKey) + "\\" + section; }

private:
    // Must stay declared before root_, whose initializer takes this folder's path. Members are
    // destroyed in reverse order, so the registry goes first, then the root scope, then the
    // folder.
    pftest::TestFolder folder_;
    pfreg::ScopedRootFolder root_;

protected:
    CRegistry registry_;
};

TEST_F(SettingsRegistryTest, TheUsersValueComesBeforeTheMachinesAndThatBeforeTheDefault) {
    // The three sources hold different numbers, 11 for the user, 22 for the machine and 3000 as
    // the default, so the result alone shows which one answered.
    const struct {
        const char* what;
        bool user;
        bool machine;
        int32_t expected;
    } rows[] = {
        {"both", true, true, 11},
        {"machine only", false, true, 22},
        {"user only", true, false, 11},
        {"neither", false, false, 3000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // All rows share the fixture's one store, so both trees are cleared or the values of the
        // row before would still be found. The results go unchecked because in the first row there
        // is nothing to delete yet.
        pfreg::DeleteKeyTree(Root::CurrentUser, kKey);
        pfreg::DeleteKeyTree(Root::LocalMachine, kKey);
        if (r.user) {
            ASSERT_TRUE(pfreg::SetDword(Root::CurrentUser, Section("Camera params"), "Startup delay", 11));
        }
        if (r.machine) {
            ASSERT_TRUE(pfreg::SetDword(Root::LocalMachine, Section("Camera params"), "Startup delay", 22));
        }
        EXPECT_EQ(registry_.GetInt("Camera params", "Startup delay", 3000), r.expected);
    }
}

TEST_F(SettingsRegistryTest, AnEmptyStoreGivesTheDefaultsAndKeepsTheKeysTheReadOpened) {
    EXPECT_EQ(registry_.GetInt("Testing", "Use TwainDSM", 0), 0);
    EXPECT_EQ(registry_.GetInt("Language", "LanguageId", -1), -1);
    EXPECT_EQ(registry_.GetInt("WindowPos", "Right", 740), 740);
    // The loop covers both roots because a lookup that finds no user value goes on to the
    // machine's key, and each key it opens on the way is created.
    for (Root root : {Root::CurrentUser, Root::LocalMachine}) {
        EXPECT_TRUE(pfreg::KeyExists(root, kKey));
        EXPECT_TRUE(pfreg::KeyExists(root, Section("Testing")));
        EXPECT_TRUE(pfreg::KeyExists(root, Section("Language")));
        uint32_t value;
        // Only the key was created: the default handed to GetInt is not stored. The variable can
        // stay uninitialized, since nothing but the return value is looked at.
        EXPECT_FALSE(pfreg::QueryDword(root, Section("Testing"), "Use TwainDSM", &value));
    }
}

TEST_F(SettingsRegistryTest, AllBitsSetReadsLikeNoValue) {
    // As a signed 32-bit number 0xFFFFFFFF is -1, the very default passed below. A caller using -1
    // for "not set" therefore cannot tell this stored value from a missing one.
    ASSERT_TRUE(pfreg::SetDword(Root::CurrentUser, Section("Language"), "LanguageId", 0xFFFFFFFF));
    EXPECT_EQ(registry_.GetInt("Language", "LanguageId", -1), -1);
}

TEST_F(SettingsRegistryTest, UnderAReadOnlyMachineRootReadsStillWorkAndCreateNothing) {
    // Has to be stored before the read-only scope starts, because writes to the machine root are
    // refused inside it.
    ASSERT_TRUE(pfreg::SetDword(Root::LocalMachine, Section("Configurations"), "UseDefault", 1));
    pfreg::ScopedMachineReadOnly readOnly;
    EXPECT_EQ(registry_.ReadInt("Configurations", "UseDefault", 0, nullptr, Root::LocalMachine), 1);
    // Finds no value in either root. The two checks that follow show the trace it leaves: the
    // section key now exists for the user but could not be created for the machine.
    EXPECT_EQ(registry_.GetInt("Testing", "Use TwainDSM", 0), 0);
    EXPECT_FALSE(pfreg::KeyExists(Root::LocalMachine, Section("Testing")));
    EXPECT_TRUE(pfreg::KeyExists(Root::CurrentUser, Section("Testing")));
    EXPECT_FALSE(registry_.WriteInt("Configurations", "UseDefault", 0, nullptr, Root::LocalMachine));
    EXPECT_FALSE(registry_.WriteString("Configurations", "Name", "x", nullptr, Root::LocalMachine));
    // The refused write of 0 must leave the stored 1 untouched, and the default 0 would show up
    // here if the value had been lost.
    EXPECT_EQ(registry_.ReadInt("Configurations", "UseDefault", 0, nullptr, Root::LocalMachine), 1);
}

TEST_F(SettingsRegistryTest, WrittenValuesReadBackAndIntegersReadAsText) {
    EXPECT_TRUE(registry_.WriteInt("Camera params", "Qvora value", 3, nullptr, Root::CurrentUser));
    EXPECT_EQ(registry_.GetInt("Camera params", "Qvora value", 1), 3);
    // The value was written as the integer 3 and comes back as its decimal text.
    EXPECT_EQ(registry_.ReadString("Camera params", "Qvora value", "", nullptr, Root::CurrentUser), "3");

    // A path given as the fourth argument takes the place of the name set with SetKeyName, so
    // these calls work on a key outside the fixture's own.
    ASSERT_TRUE(pfreg::SetDword(Root::LocalMachine, "Software\\Bexora\\VemorVXC410", "DirectSaveFolder", 42));
    EXPECT_EQ(registry_.ReadString("", "DirectSaveFolder", "", "Software\\Bexora\\VemorVXC410", Root::LocalMachine),
              "42");
    // Writes text over the value that held the integer 42. The same name now reads back as text,
    // so the write replaces the type along with the data.
    EXPECT_TRUE(registry_.WriteString("", "DirectSaveFolder", "/data/images", "Software\\Bexora\\VemorVXC410",
                                      Root::LocalMachine));
    EXPECT_EQ(registry_.ReadString("", "DirectSaveFolder", "", "Software\\Bexora\\VemorVXC410", Root::LocalMachine),
              "/data/images");
    // A text of more than 4 bytes is no integer.
    EXPECT_EQ(registry_.ReadInt("", "DirectSaveFolder", -5, "Software\\Bexora\\VemorVXC410", Root::LocalMachine), -5);
    // Missing values give the defaults.
    EXPECT_EQ(registry_.ReadString("Files", "File00", "none", nullptr, Root::CurrentUser), "none");
}

TEST_F(SettingsRegistryTest, ANullTextDeletesTheValueAndANullNameTheWholeSection) {
    ASSERT_TRUE(registry_.WriteString("Files", "File01", "/c/last Cfg", nullptr, Root::CurrentUser));
    ASSERT_TRUE(registry_.WriteString("Files", "File11", "/c/other Cfg", nullptr, Root::CurrentUser));
    // Two levels below the section, so that the removal further down has to go through nested keys
    // and not just drop the section's own values.
    ASSERT_TRUE(pfreg::SetDword(Root::CurrentUser, Section("Files") + "\\Deep\\Deeper", "Level", 2));

    // A null text removes this one value. The next two reads show that File01 falls back to its
    // default while its neighbour File11 keeps its text.
    EXPECT_TRUE(registry_.WriteString("Files", "File01", nullptr, nullptr, Root::CurrentUser));
    EXPECT_EQ(registry_.ReadString("Files", "File01", "gone", nullptr, Root::CurrentUser), "gone");
    EXPECT_EQ(registry_.ReadString("Files", "File11", "gone", nullptr, Root::CurrentUser), "/c/other Cfg");

    // With the name null as well, the section key goes with everything in it, but the key above it
    // stays.
    EXPECT_TRUE(registry_.WriteString("Files", nullptr, nullptr, nullptr, Root::CurrentUser));
    EXPECT_FALSE(pfreg::KeyExists(Root::CurrentUser, Section("Files")));
    EXPECT_TRUE(pfreg::KeyExists(Root::CurrentUser, kKey));
}

TEST_F(SettingsRegistryTest, KeysOpenCreateAndDeleteBelowTheOpenKey) {
    EXPECT_FALSE(registry_.Open("", Root::CurrentUser));
    EXPECT_FALSE(registry_.CreateKey("Lonely").has_value());   // nothing open
    EXPECT_FALSE(registry_.DeleteKeyTree("Lonely"));

    // A null path stands for the name set with SetKeyName, as the path of the open key confirms.
    ASSERT_TRUE(registry_.Open(nullptr, Root::CurrentUser));
    ASSERT_TRUE(registry_.OpenKey().has_value());
    EXPECT_EQ(registry_.OpenKey()->path, kKey);
    std::optional<CRegistry::Key> section = registry_.CreateKey("WindowPos");
    ASSERT_TRUE(section.has_value());
    // The second argument names the parent, so Inner is created below WindowPos and not directly
    // below the open key.
    ASSERT_TRUE(registry_.CreateKey("Inner", &*section).has_value());
    EXPECT_TRUE(pfreg::KeyExists(Root::CurrentUser, Section("WindowPos") + "\\Inner"));
    EXPECT_TRUE(registry_.DeleteKeyTree("WindowPos"));
    EXPECT_FALSE(pfreg::KeyExists(Root::CurrentUser, Section("WindowPos")));
    // The first call already took WindowPos and Inner away, and deleting a key that does not exist
    // reports failure.
    EXPECT_FALSE(registry_.DeleteKeyTree("WindowPos"));
    EXPECT_TRUE(registry_.Close());
    EXPECT_FALSE(registry_.OpenKey().has_value());
}

// Uses no fixture, which would supply a store. Reads then answer exactly as for a missing value,
// 3000 and "d", so a caller learns that there is no store only from a failing write.
TEST(SettingsRegistryWithoutStore, ReadsGiveDefaultsAndWritesFail) {
    pfreg::ScopedRootFolder none("");
    CRegistry registry;
    registry.SetKeyName(kKey);
    EXPECT_EQ(registry.GetInt("Camera params", "Startup delay", 3000), 3000);
    EXPECT_FALSE(registry.WriteInt("Camera params", "Startup delay", 1, nullptr, Root::CurrentUser));
    EXPECT_EQ(registry.ReadString("Files", "File00", "d", nullptr, Root::CurrentUser), "d");
}

} // namespace
