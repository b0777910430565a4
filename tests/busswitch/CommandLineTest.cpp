/*
 * Parses command lines with ParseCommandLine and compares the filled CMyCommandLineInfo, together
 * with the silent flag, to the rows of a table. Each row becomes one run of the parameterized
 * test, which puts a program name before the row's switches and parses into a fresh info object.
 * The silent flag lives outside that object, so the fixture clears it before and after each run to
 * keep rows independent.
 */
#include "busswitch/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using busswitch::CMyCommandLineInfo;

// Rows are filled by position, so the order of the fields must match the columns of the table
// below.
struct SwitchCase {
    std::vector<const char*> args;
    bool driverChosen;
    std::string driverName;
    bool allControllers;
    bool verbose;
    bool legacy;
    bool fFlag;
    bool silent;
};

// The driver name expected when no switch has chosen a driver is 128 blanks, not an empty string.
const std::string kBlanks(128, ' ');

class CommandLine : public ::testing::TestWithParam<SwitchCase> {
protected:
    void SetUp() override { busswitch::SetSilentRun(false); }
    void TearDown() override { busswitch::SetSilentRun(false); }
};

TEST_P(CommandLine, SwitchesSetTheirFieldsLaterOnesOverwriting) {
    const SwitchCase& c = GetParam();
    std::vector<const char*> argv{"BusSwitch"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CMyCommandLineInfo info;
    busswitch::ParseCommandLine(int(argv.size()), argv.data(), info);
    EXPECT_EQ(info.driverChosen, c.driverChosen);
    EXPECT_EQ(info.driverName, c.driverName);
    EXPECT_EQ(info.allControllers, c.allControllers);
    EXPECT_EQ(info.verbose, c.verbose);
    EXPECT_EQ(info.legacy, c.legacy);
    EXPECT_EQ(info.fFlag, c.fFlag);
    EXPECT_EQ(busswitch::IsSilentRun(), c.silent);
}

// Order matters in the pairs: "/g" then "/l" ends with Vemor and legacy still set, while "/G" then
// "/u" ends with MS and legacy cleared.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        //          args                          chosen  name     all    verbose legacy f      silent
        SwitchCase{{}, false, kBlanks, false, false, false, false, false},
        SwitchCase{{"/s", "/a", "/u"}, true, "MS", true, false, false, false, true},
        SwitchCase{{"/S", "/V"}, false, kBlanks, false, true, false, false, true},
        SwitchCase{{"-l"}, true, "Vemor", false, false, false, false, false},
        SwitchCase{{"/L", "/A", "/F"}, true, "Vemor", true, false, false, true, false},
        SwitchCase{{"/g", "/l"}, true, "Vemor", false, false, true, false, false},
        SwitchCase{{"/G", "/u"}, true, "MS", false, false, false, false, false},
        SwitchCase{{"/l", "-g"}, true, "MS", false, false, true, false, false},
        // Flags are whole letters: "/sv" is no switch, so the start is interactive.
        SwitchCase{{"/sv"}, false, kBlanks, false, false, false, false, false},
        // Tokens without "/" or "-" (file names) and unknown letters change nothing.
        SwitchCase{{"s", "l", "report.txt", "/x", "/", "-", "/ss"}, false, kBlanks, false, false, false, false,
                   false},
        SwitchCase{{"setup.log", "/v", "-S"}, false, kBlanks, false, true, false, false, true}));

} // namespace
