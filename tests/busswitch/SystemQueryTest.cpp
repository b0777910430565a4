/*
 * Checks how the system number reported by the machine becomes a name, a 64-bit flag and a Windows
 * 7 flag. Each table row supplies the os lines of a fixture machine; the test starts the
 * application, queries the system and compares the stored result.
 */
#include "SelectorFixture.h"

namespace {

using namespace selectortest;

struct OsCase {
    const char* lines;
    const char* name;
    bool is64Bit;
    bool isWindows7;
};

class SystemQuery : public SelectorTest, public ::testing::WithParamInterface<OsCase> {};

TEST_P(SystemQuery, TheSystemIdGivesNameAndFlags) {
    machine(std::string("api-version 3\nadmin 1\n") + GetParam().lines);
    auto app = start({"/s"});
    app->QuerySystemInfo();
    const busswitch::SystemInfo& s = app->systemInfo();
    EXPECT_EQ(s.osName, GetParam().name);
    EXPECT_EQ(s.is64Bit, GetParam().is64Bit);
    EXPECT_EQ(s.isWindows7, GetParam().isWindows7);
    // These two values must arrive in every row, including those where the system query fails or
    // has no os line.
    EXPECT_EQ(s.apiVersion, 3);
    EXPECT_EQ(s.isAdmin, 1);
}

// Names need an exact number: 256 is Windows 7, 257 is unknown although it lies between two known
// ones, and a number far above the table has a name of its own. The flags are independent: 272
// sets both, while 288 is 64-bit but does not count as Windows 7.
INSTANTIATE_TEST_SUITE_P(Table, SystemQuery,
                         ::testing::Values(OsCase{"os 16\n", "OSID_WIN2000", false, false},
                                           OsCase{"os 32\n", "OSID_WINXP", false, false},
                                           OsCase{"os 48\n", "OSID_WINXP_64", true, false},
                                           OsCase{"os 65\n", "OSID_WINHOMESRV", false, false},
                                           OsCase{"os 80\n", "OSID_WINSRV2003_64", true, false},
                                           OsCase{"os 112\n", "OSID_WINVISTA_64", true, false},
                                           OsCase{"os 144\n", "OSID_WINSRV2008_64", true, false},
                                           OsCase{"os 256\n", "OSID_WIN7", false, true},
                                           OsCase{"os 272\n", "OSID_WIN7_64", true, true},
                                           OsCase{"os 288\n", "OSID_WINSRV2008_R2_64", true, false},
                                           OsCase{"os 0x7FFFFFFF\n", "OSID_UNKNOWN_ABOVE", false, false},
                                           OsCase{"os 257\n", "OSID_UNKNOWN", false, false},
                                           // A failed query counts as a system other than Windows 7.
                                           OsCase{"os 256\nos-result 5\n", "OSID_UNKNOWN", false, false},
                                           OsCase{"", "OSID_UNKNOWN", false, false}));

} // namespace
