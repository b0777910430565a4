/*
 * Runs the application in silent mode from start to exit code and compares what it leaves behind:
 * two log files, the recorded install calls, the pauses and any message boxes. The switches split
 * the work: /l puts the kit driver on controllers with a brand camera, /a with /u or /g puts the
 * built-in driver on every controller, and /v turns the logs on. The camera log is written anew by
 * a run, while the host log grows from run to run. A table at the end checks the serial number
 * function by itself, without a machine.
 */
#include "SelectorFixture.h"

namespace {

using namespace selectortest;

// The disks in these machines carry this class line too, so the class alone does not tell a camera
// from a disk.
const std::string kImage = std::string("  classguid ") + kGuidImage + "\n";

// Controller 0 carries a disk only; controller 1 a brand camera with the
// camera driver, a second one under another service and a disk; controller
// 2 a camera of the maker under the camera driver.
std::string ThreeControllers() {
    // The nodes differ in one respect at a time. "Second" has an id long enough for a serial but
    // another service; "Disk on 1" has a description in place of a friendly name and an id too
    // short for a serial.
    return SetupClasses() + Controller("PCI\\C0", "bus 3, device 0") +
           Node("SBP2\\DISK\\0011223344556677", "PCI\\C0", kImage + "  friendly-name Disk\n  service sbp2port\n") +
           Controller("PCI\\C1", "bus 5, device 1") +
           Node("1394\\72B4D3&1\\0001020304ABCDEF", "PCI\\C1",
                kImage + "  friendly-name Vemor VXC410\n  service VemorVXC\n") +
           Node("1394\\72B4D3&1\\12345678", "PCI\\C1", kImage + "  friendly-name Second\n  service VemorVXC2\n") +
           Node("SBP2\\DISK\\1", "PCI\\C1", kImage + "  description Disk on 1\n  service VemorVXC\n") +
           Controller("PCI\\C2", "bus 6, device 0") +
           Node("1394\\52E7A9&30129\\12345678", "PCI\\C2",
                kImage + "  compatible 1394\\52E7A9&30129\n  friendly-name Maker camera\n  service VemorVXC\n");
}

class SilentRun : public SelectorTest {
protected:
    // Builds a new application for each call, while the scratch folder and the machine stay. A
    // second run in the same test therefore meets the logs of the first.
    int run(const std::vector<std::string>& args) {
        bool started = false;
        auto app = start(args, &started);
        EXPECT_TRUE(started);
        return app->Run();
    }
    fs::path log() const { return dir_ / "HostSwitchLog.txt"; }
    fs::path camLog() const { return dir_ / "FindCamLog.txt"; }
    // Joins the first two arguments of each recorded call: the controller id, then the inf path
    // for the kit call or the legacy choice for the built-in one, as in "PCI\C0 0".
    std::vector<std::string> installedOn(const char* call) {
        std::vector<std::string> ids;
        for (const auto& c : devinst::RecordedCalls(call)) ids.push_back(c.args[0] + " " + c.args[1]);
        return ids;
    }
};

TEST_F(SilentRun, BrandControllersGetTheirLinesInBothLogsAndTheKitDriver) {
    machine(ThreeControllers());
    { std::ofstream(log(), std::ios::binary) << "earlier run\r\n"; }
    { std::ofstream(camLog(), std::ios::binary) << "stale"; }
    EXPECT_EQ(run({"/s", "/l", "/v"}), 0);
    // The serial appears only where the service is exactly VemorVXC: the id 12345678 gives
    // 1200000000 on controller 2 but nothing for "Second". The disk is listed under its
    // description, as it has no friendly name. Controller 0 gets no line at all.
    const std::string lines = "Controller 1; bus 5, device 1; Vemor VXC410; 0403020100\r\n"
                              "Controller 1; bus 5, device 1; Second; \r\n"
                              "Controller 1; bus 5, device 1; Disk on 1; \r\n"
                              "Controller 2; bus 6, device 0; Maker camera; 1200000000\r\n";
    EXPECT_EQ(ReadFile(camLog()), lines);
    // The earlier text survives here, whereas "stale" is gone from the camera log: one file is
    // appended to, the other replaced.
    EXPECT_EQ(ReadFile(log()), "earlier run\r\n" + lines);
    EXPECT_EQ(installedOn("T1394DI_InstallD1394UdoDriver"),
              (std::vector<std::string>{"PCI\\C1 " + folder() + "Vemor1394bus.inf",
                                        "PCI\\C2 " + folder() + "Vemor1394bus.inf"}));
    EXPECT_TRUE(devinst::RecordedCalls("T1394DI_InstallBuiltInDriver").empty());
    // One pause for each controller that was switched; the skipped controller 0 costs none.
    EXPECT_EQ(pauses_, (std::vector<uint32_t>{1000, 1000}));
    // The kit keeps its own log under the bare name.
    const auto kitLog = devinst::RecordedCalls("T1394DI_EnableLogFile");
    ASSERT_EQ(kitLog.size(), 1u);
    EXPECT_EQ(kitLog[0].args, (std::vector<std::string>{"HostSwitchLog.txt", "524288", "1"}));
}

TEST_F(SilentRun, WithoutBrandCameraTheCameraLogIsEmptied) {
    machine(SetupClasses() + Controller("PCI\\C0", "a") + Node("SBP2\\DISK\\1", "PCI\\C0", kImage));
    { std::ofstream(camLog(), std::ios::binary) << "stale"; }
    // Upper case switches have to work like the lower case ones.
    EXPECT_EQ(run({"/S", "/V"}), 0);
    // Existence is asserted first because file_size throws for a missing file.
    ASSERT_TRUE(fs::exists(camLog()));
    EXPECT_EQ(fs::file_size(camLog()), 0u);
    ASSERT_TRUE(fs::exists(log()));
    EXPECT_EQ(fs::file_size(log()), 0u);
}

TEST_F(SilentRun, AllControllersGetTheSystemDriverAndNoLines) {
    machine(ThreeControllers());
    EXPECT_EQ(run({"/s", "/a", "/u", "/v"}), 0);
    // Controller 0 is included although it has no camera, and /u shows up as the second argument
    // "0".
    EXPECT_EQ(installedOn("T1394DI_InstallBuiltInDriver"),
              (std::vector<std::string>{"PCI\\C0 0", "PCI\\C1 0", "PCI\\C2 0"}));
    EXPECT_EQ(pauses_.size(), 3u);
    // Brand cameras are present, but a run over all controllers does not list them.
    EXPECT_EQ(fs::file_size(camLog()), 0u);
    EXPECT_EQ(fs::file_size(log()), 0u);
}

TEST_F(SilentRun, WithoutAChosenDriverNothingIsInstalled) {
    machine(ThreeControllers());
    // /a says which controllers to switch, not which driver to use, so by itself it leads to no
    // installation.
    EXPECT_EQ(run({"/s", "/a"}), 0);
    EXPECT_EQ(run({"/s"}), 0);
    EXPECT_TRUE(devinst::RecordedCalls("T1394DI_InstallD1394UdoDriver").empty());
    EXPECT_TRUE(devinst::RecordedCalls("T1394DI_InstallBuiltInDriver").empty());
    EXPECT_TRUE(pauses_.empty());
    // Without /v nothing is written and the kit keeps no log.
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_FALSE(fs::exists(camLog()));
    EXPECT_TRUE(devinst::RecordedCalls("T1394DI_EnableLogFile").empty());
}

TEST_F(SilentRun, FailedInstallationsLeaveTheExitCodeAtZero) {
    // The camera has neither name nor service. Its id alone must mark the controller as a brand
    // one, otherwise there would be no kit call to look up below.
    machine(SetupClasses() + Controller("PCI\\C1", "b", "  install-kit 259\n  install-builtin 5\n") +
            Node("1394\\72B4D3&1\\0001020304ABCDEF", "PCI\\C1", kImage));
    // Records any box shown during the runs, so the test can prove that a silent failure shows
    // none.
    pfbase::InteractionCapture boxes;
    EXPECT_EQ(run({"/s", "/l"}), 0);
    EXPECT_EQ(run({"/s", "/g", "/a"}), 0);
    EXPECT_EQ(devinst::RecordedCalls("T1394DI_InstallD1394UdoDriver").at(0).result, 259);
    EXPECT_EQ(devinst::RecordedCalls("T1394DI_InstallBuiltInDriver").at(0).args.at(1), "1");
    EXPECT_TRUE(boxes.boxes().empty());
}

// The exit code cannot tell an installer that a switch failed; the log
// does, after the lines of the run, while the camera log stays the list of
// cameras.
TEST_F(SilentRun, FailedInstallationsAreToldInTheLogWithTheirResult) {
    const std::string camera = kImage + "  friendly-name Vemor VXC410\n  service VemorVXC\n";
    // Controller 1 has no install lines and its installation counts as a success, so an error line
    // may appear for controller 0 alone.
    machine(SetupClasses() + Controller("PCI\\C0", "a", "  install-kit 259\n  install-builtin 5\n") +
            Node("1394\\72B4D3&1\\0001020304ABCDEF", "PCI\\C0", camera) + Controller("PCI\\C1", "b") +
            Node("1394\\72B4D3&1\\12345678", "PCI\\C1", camera));
    EXPECT_EQ(run({"/s", "/l", "/v"}), 0);
    const std::string lines = "Controller 0; a; Vemor VXC410; 0403020100\r\n"
                              "Controller 1; b; Vemor VXC410; 1200000000\r\n";
    EXPECT_EQ(ReadFile(camLog()), lines);
    // The failure comes after the camera lines of both controllers, not between them.
    EXPECT_EQ(ReadFile(log()), lines + "Controller 0; driver Vemor not installed; error 259\r\n");

    // The second run lists no cameras. It empties the camera log and adds a single failure line to
    // the host log, this time naming the driver MS with the built-in result 5.
    EXPECT_EQ(run({"/s", "/a", "/g", "/v"}), 0);
    EXPECT_EQ(fs::file_size(camLog()), 0u);
    EXPECT_EQ(ReadFile(log()), lines + "Controller 0; driver Vemor not installed; error 259\r\n"
                                       "Controller 0; driver MS not installed; error 5\r\n");
}

TEST_F(SilentRun, WithoutControllerNoFileIsTouched) {
    machine(SetupClasses());
    // Unlike a run that finds controllers but no brand camera, this one must not even create empty
    // logs.
    EXPECT_EQ(run({"/s", "/v", "/l"}), 0);
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_FALSE(fs::exists(camLog()));
    EXPECT_TRUE(devinst::RecordedCalls("T1394DI_InstallD1394UdoDriver").empty());
}

TEST_F(SilentRun, ALogThatCannotBeOpenedIsSkipped) {
    machine(ThreeControllers());
    // A folder under the log's name makes opening it as a file fail, while the camera log beside
    // it stays writable.
    fs::create_directory(log());   // a folder where the log should be
    EXPECT_EQ(run({"/s", "/v"}), 0);
    // 13 is the length of "Controller 1;", enough to show that the camera lines were still
    // written.
    EXPECT_EQ(ReadFile(camLog()).substr(0, 13), "Controller 1;");
}

TEST_F(SilentRun, IdsThatGiveNoSerialLeaveItEmpty) {
    // A has no backslash, B has five characters after the last one and C has none. D has six, the
    // shortest length that gives a serial, though it is all zeros. E would give 0403020100, but
    // its service is in lower case, and the comparison respects case.
    machine(SetupClasses() + Controller("PCI\\C0", "a") +
            Node("72B4D3-NO-BACKSLASH", "PCI\\C0", kImage + "  friendly-name A\n  service VemorVXC\n") +
            Node("1394\\72B4D3\\12345", "PCI\\C0", kImage + "  friendly-name B\n  service VemorVXC\n") +
            Node("1394\\72B4D3\\", "PCI\\C0", kImage + "  friendly-name C\n  service VemorVXC\n") +
            Node("1394\\x72B4D3\\123456", "PCI\\C0", kImage + "  friendly-name D\n  service VemorVXC\n") +
            Node("1394\\72B4D3&1\\0001020304ABCDEF", "PCI\\C0",
                 kImage + "  friendly-name E\n  service vemorvxc\n"));
    EXPECT_EQ(run({"/s", "/v"}), 0);
    EXPECT_EQ(ReadFile(camLog()), "Controller 0; a; A; \r\n"
                                  "Controller 0; a; B; \r\n"
                                  "Controller 0; a; C; \r\n"
                                  "Controller 0; a; D; 0000000000\r\n"
                                  "Controller 0; a; E; \r\n");
}

struct SerialCase {
    const char* instanceId;
    const char* serial;
};

// Uses the plain gtest base because the function under test needs no machine, folder or pause
// hook.
class Serial : public ::testing::TestWithParam<SerialCase> {};

TEST_P(Serial, PairsOfTheUniqueIdLastPairFirst) {
    EXPECT_EQ(busswitch::SerialFromInstanceId(GetParam().instanceId), GetParam().serial);
}

// The rows fit one rule. Take the part after the last backslash, leave off its last six digits,
// and write up to five leading pairs in reverse, filled up with zeros on the right.
// 0001020304ABCDEF leaves 00 01 02 03 04 and gives 0403020100; 12345678 leaves 12 and gives
// 1200000000; 123456 leaves nothing and gives zeros. Fewer than six digits, or no backslash, gives
// an empty string.
INSTANTIATE_TEST_SUITE_P(Table, Serial,
                         ::testing::Values(SerialCase{"1394\\72B4D3&1\\0001020304ABCDEF", "0403020100"},
                                           SerialCase{"1394\\x\\12345678", "1200000000"},
                                           SerialCase{"A\\B\\AABBCCDDEEFF001122334455", "EEDDCCBBAA"},
                                           SerialCase{"\\0102030405060708", "0504030201"},
                                           SerialCase{"1394\\x\\123456", "0000000000"},
                                           SerialCase{"1394\\x\\12345", ""},
                                           SerialCase{"1394\\x\\", ""},
                                           SerialCase{"0001020304ABCDEF", ""},
                                           SerialCase{"", ""}));

} // namespace
