/*
 * Checks the basic calls that set, query and delete registry values and report success as a bool.
 * Values live in a values.reg text file inside a folder tree that mirrors root and key names, and
 * the fixture gives each of its tests a new tree. The last case runs without the fixture, with no
 * usable root.
 */
#include "RegistryFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Registry = RegistryFixture;

const char* kKey = "Software\\Dravenik_QRN\\BusLink";

TEST_F(Registry, DwordRoundTripAnyCase) {
    uint32_t v = 7;
    EXPECT_FALSE(pfreg::QueryDword(pfreg::Root::CurrentUser, kKey, "REPORTS", &v));
    EXPECT_EQ(v, 7u);
    ASSERT_TRUE(pfreg::SetDword(pfreg::Root::CurrentUser, kKey, "REPORTS", 0x40000000));
    // Neither case nor the kind of slash matters when a key is looked up.
    ASSERT_TRUE(pfreg::QueryDword(pfreg::Root::CurrentUser, "software/dravenik_qrn/buslink", "reports", &v));
    EXPECT_EQ(v, 0x40000000u);
    // Roots are separate.
    EXPECT_FALSE(pfreg::QueryDword(pfreg::Root::LocalMachine, kKey, "REPORTS", &v));
    // A name in another case replaces the stored value rather than adding a second one.
    ASSERT_TRUE(pfreg::SetDword(pfreg::Root::CurrentUser, kKey, "reports", 3));
    ASSERT_TRUE(pfreg::QueryDword(pfreg::Root::CurrentUser, kKey, "REPORTS", &v));
    EXPECT_EQ(v, 3u);
}

TEST_F(Registry, StringsTypesAndDeletion) {
    // The store is a file of lines, so a line break and a backslash inside the text must survive
    // the round trip.
    ASSERT_TRUE(pfreg::SetString(pfreg::Root::LocalMachine, "A\\B", "Name", "line1\nline2\\x"));
    std::string s;
    ASSERT_TRUE(pfreg::QueryString(pfreg::Root::LocalMachine, "A\\B", "name", &s));
    EXPECT_EQ(s, "line1\nline2\\x");
    uint32_t v = 5;
    // A text is not converted: asking for it as a DWORD fails and leaves v at 5.
    EXPECT_FALSE(pfreg::QueryDword(pfreg::Root::LocalMachine, "A\\B", "Name", &v));
    EXPECT_EQ(v, 5u);
    EXPECT_TRUE(pfreg::KeyExists(pfreg::Root::LocalMachine, "a\\b"));
    EXPECT_TRUE(pfreg::DeleteValue(pfreg::Root::LocalMachine, "A\\B", "NAME"));
    EXPECT_FALSE(pfreg::QueryString(pfreg::Root::LocalMachine, "A\\B", "Name", &s));
    EXPECT_FALSE(pfreg::DeleteValue(pfreg::Root::LocalMachine, "A\\B", "Name"));
}

TEST_F(Registry, CorruptLinesAreSkipped) {
    ASSERT_TRUE(pfreg::SetDword(pfreg::Root::CurrentUser, kKey, "XFERMODE", 2));
    fs::path file = root_ / "HKEY_CURRENT_USER" / "Software" / "Dravenik_QRN" / "BusLink" / "values.reg";
    {
        std::ofstream out(file, std::ios::app);
        // One line has no recognisable form; the other has the right fields but "ZZ" is no number.
        // Neither may hide the valid XFERMODE line before them.
        out << "garbage line\n" << "dword\tBAD\tZZ\n";
    }
    uint32_t v = 0;
    EXPECT_TRUE(pfreg::QueryDword(pfreg::Root::CurrentUser, kKey, "XFERMODE", &v));
    EXPECT_EQ(v, 2u);
    EXPECT_FALSE(pfreg::QueryDword(pfreg::Root::CurrentUser, kKey, "BAD", &v));
}

TEST(RegistryNoRoot, NothingReadOrWrittenWithoutRoot) {
    // Stands in for the fixture's root folder, so both calls must fail and v must keep its 9.
    pfreg::ScopedRootFolder none("");
    uint32_t v = 9;
    EXPECT_FALSE(pfreg::SetDword(pfreg::Root::CurrentUser, kKey, "REPORTS", 1));
    EXPECT_FALSE(pfreg::QueryDword(pfreg::Root::CurrentUser, kKey, "REPORTS", &v));
    EXPECT_EQ(v, 9u);
}

} // namespace
