/*
 * Checks what happens when a driver is installed, through the application's own silent call and
 * through the command that the form's buttons run. A test writes a fixture machine, starts the
 * application on it, triggers the installation and then reads back the recorded kit calls, pauses
 * and message boxes. The machine has to exist before the application starts. The scripted results
 * sit on controller 1, so a test chooses success or failure by the row it installs on. A large
 * table covers how result, button and system combine into the message text.
 */
#include "SelectorFixture.h"

#include "busswitch/InstallCommand.h"

namespace {

using namespace selectortest;
using busswitch::InstallButton;
using busswitch::InstallOutcome;

// Appended straight to folder(), which already ends in a slash, to form the path the kit call must
// receive.
const std::string kInf = "Vemor1394bus.inf";

// Controller 0 has no scripted install lines, so a result such as 259 in a record can come from
// controller 1 alone.
class Install : public SelectorTest {
protected:
    // Two controllers; both install calls of controller 1 answer `result`.
    void twoControllers(int result, bool windows7) {
        // The os line decides whether the system counts as Windows 7: 256 does, 32 does not. An
        // install line holds the result and then the reboot flag, so result 259 becomes
        // "install-kit 259 1", and the table test expects that 1 back in the view.
        machine(SetupClasses() + (windows7 ? "os 256\n" : "os 32\n") + Controller("PCI\\C0", "a") +
                Controller("PCI\\C1", "b",
                           "  install-kit " + std::to_string(result) + " 1\n  install-builtin " +
                               std::to_string(result) + " 1\n"));
    }
};

TEST_F(Install, SilentInstallsCallTheKitForTheNamedDriverAndAlwaysWait) {
    twoControllers(259, false);
    // The /g switch is what makes the built-in call further down receive "1" as its second
    // argument.
    auto app = start({"/s", "/g"});
    app->setProgramFolder(folder());
    app->InstallDriverOnController(1, "Vemor");
    app->InstallDriverOnController(0, "MS");
    app->InstallDriverOnController(1, "Other");
    // Three waits for three calls: the unknown name "Other" installs nothing, yet it still pauses
    // like the two known ones.
    EXPECT_EQ(pauses_, (std::vector<uint32_t>{1000, 1000, 1000}));
    // Outside the table nothing happens, not even the wait.
    app->InstallDriverOnController(2, "Vemor");
    app->InstallDriverOnController(-1, "MS");
    EXPECT_EQ(pauses_.size(), 3u);
    // Asking for rows 2 and -1 must not add records to the table as a side effect.
    EXPECT_EQ(app->controllers().size(), 2u);

    const auto kit = devinst::RecordedCalls("T1394DI_InstallD1394UdoDriver");
    ASSERT_EQ(kit.size(), 1u);
    EXPECT_EQ(kit[0].args, (std::vector<std::string>{"PCI\\C1", folder() + kInf}));
    EXPECT_EQ(kit[0].result, 259);
    const auto builtIn = devinst::RecordedCalls("T1394DI_InstallBuiltInDriver");
    ASSERT_EQ(builtIn.size(), 1u);
    EXPECT_EQ(builtIn[0].args, (std::vector<std::string>{"PCI\\C0", "1"}));
}

// One press of a button on controller 1 with the outcome expected from it. The kit rows leave
// legacyArg empty, because that field is compared for the built-in call alone.
struct CommandCase {
    InstallButton button;
    int result;
    bool windows7;
    const char* message;   // nullptr: no box
    int waits;
    const char* legacyArg; // second argument of the built-in call
};

class InstallCommand : public Install, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(InstallCommand, ResultsBecomeTheirMessageLines) {
    const CommandCase& c = GetParam();
    twoControllers(c.result, c.windows7);
    auto app = start({});
    // The administrator line of the message depends on the system being Windows 7, so the system
    // is queried before the command runs.
    app->QuerySystemInfo();
    busswitch::InstallViewState view;
    view.folder = folder();
    pfbase::InteractionCapture boxes;
    const InstallOutcome outcome = busswitch::RunInstallCommand(*app, c.button, 1, view, nullptr);
    EXPECT_EQ(outcome, c.message ? InstallOutcome::Failed : InstallOutcome::Installed);
    EXPECT_EQ(int(pauses_.size()), c.waits);
    // The kit's reboot flag reaches the view; nothing reads it.
    EXPECT_EQ(view.rebootNeeded, 1);
    const auto shown = boxes.boxes();
    if (!c.message) {
        EXPECT_TRUE(shown.empty());
    } else {
        // Has to stop the test on a mismatch, since the next lines read shown[0].
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        EXPECT_EQ(shown[0].caption, "Vemor Firewire Driver");
        EXPECT_EQ(shown[0].style, pfbase::kMbIconExclamation | pfbase::kMbOk);
    }
    if (c.button == InstallButton::Vemor) {
        const auto kit = devinst::RecordedCalls("T1394DI_InstallD1394UdoDriver");
        ASSERT_EQ(kit.size(), 1u);
        EXPECT_EQ(kit[0].args, (std::vector<std::string>{"PCI\\C1", folder() + kInf}));
    } else {
        const auto builtIn = devinst::RecordedCalls("T1394DI_InstallBuiltInDriver");
        ASSERT_EQ(builtIn.size(), 1u);
        EXPECT_EQ(builtIn[0].args, (std::vector<std::string>{"PCI\\C1", c.legacyArg}));
    }
}

// The message grows line by line. The first line keeps its trailing blank even when nothing
// follows; 259 adds the missing controller line, Windows 7 adds the administrator line, and the
// Vemor button adds the number, printed as signed decimal. So Vemor with 259 on Windows 7 gives
// four lines, while Microsoft with 5 on the other system gives just the first. The Vemor rows wait
// once, the built-in rows not at all.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallCommand,
    ::testing::Values(
        CommandCase{InstallButton::Vemor, 0, true, nullptr, 1, ""},
        CommandCase{InstallButton::Microsoft, 0, false, nullptr, 0, "0"},
        CommandCase{InstallButton::Legacy, 0, true, nullptr, 0, "1"},
        CommandCase{InstallButton::Vemor, 259, true,
                    "Driver installation problem \nNo matching controller found\n"
                    "Be sure that you have Administrator rights\nerror 259",
                    1, ""},
        CommandCase{InstallButton::Vemor, 259, false,
                    "Driver installation problem \nNo matching controller found\nerror 259", 1, ""},
        CommandCase{InstallButton::Vemor, 5, false, "Driver installation problem \nerror 5", 1, ""},
        CommandCase{InstallButton::Vemor, -536870400, true,
                    "Driver installation problem \nBe sure that you have Administrator rights\nerror -536870400", 1,
                    ""},
        CommandCase{InstallButton::Microsoft, 5, false, "Driver installation problem ", 0, "0"},
        CommandCase{InstallButton::Microsoft, 259, true,
                    "Driver installation problem \nNo matching controller found\n"
                    "Be sure that you have Administrator rights",
                    0, "0"},
        CommandCase{InstallButton::Legacy, 259, false, "Driver installation problem \nNo matching controller found", 0,
                    "1"},
        CommandCase{InstallButton::Legacy, 5, true,
                    "Driver installation problem \nBe sure that you have Administrator rights", 0, "1"}));

TEST_F(Install, ButtonsSetTheViewsLegacyChoiceFirst) {
    twoControllers(0, true);
    auto app = start({});
    busswitch::InstallViewState view;
    // 7 is a value neither built-in button writes, so finding it again proves that the Vemor
    // button left the choice alone.
    view.legacy = 7;
    busswitch::RunInstallCommand(*app, InstallButton::Vemor, 0, view, nullptr);
    EXPECT_EQ(view.legacy, 7);
    // Row -1 selects nothing, yet the choice changes: it is stored whether or not an installation
    // follows.
    busswitch::RunInstallCommand(*app, InstallButton::Legacy, -1, view, nullptr);
    EXPECT_EQ(view.legacy, 1);
    busswitch::RunInstallCommand(*app, InstallButton::Microsoft, -1, view, nullptr);
    EXPECT_EQ(view.legacy, 0);
}

TEST_F(Install, WithoutAControllerOrAMarkNothingIsInstalled) {
    twoControllers(0, true);
    auto app = start({});
    busswitch::InstallViewState view;
    pfbase::InteractionCapture boxes;
    EXPECT_EQ(busswitch::RunInstallCommand(*app, InstallButton::Vemor, -1, view, nullptr),
              InstallOutcome::NothingSelected);
    // A mark left from a longer list: nothing is installed and the table
    // gains no empty record.
    EXPECT_EQ(busswitch::RunInstallCommand(*app, InstallButton::Microsoft, 2, view, nullptr),
              InstallOutcome::NothingSelected);
    EXPECT_EQ(app->controllers().size(), 2u);

    // Row 0 was valid a moment ago. The answer NoController shows that the command goes by the
    // machine as it is now, not by the two controllers found earlier.
    machine(SetupClasses());
    EXPECT_EQ(busswitch::RunInstallCommand(*app, InstallButton::Legacy, 0, view, nullptr),
              InstallOutcome::NoController);
    EXPECT_TRUE(devinst::RecordedCalls("T1394DI_InstallD1394UdoDriver").empty());
    EXPECT_TRUE(devinst::RecordedCalls("T1394DI_InstallBuiltInDriver").empty());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(pauses_.empty());
}

} // namespace
