// The program itself, run as an installer would run it: from a folder of its
// own, where it writes its logs beside itself.
#include "SelectorFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace {

using namespace selectortest;

class Program : public SelectorTest {
protected:
    void SetUp() override {
        SelectorTest::SetUp();
        const fs::path program(BUSSWITCH_PROGRAM);
        libraries_ = program.parent_path().string();
        // A folder of its own beside the build's, so a hard link works; the
        // program's folder is the one it was started from.
        home_ = fs::path(BUSSWITCH_SCRATCH) / ("busswitch_run_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_);
        std::error_code ec;
        fs::create_hard_link(program, home_ / "BusSwitch", ec);
        if (ec) fs::copy_file(program, home_ / "BusSwitch");
    }
    void TearDown() override {
        fs::remove_all(home_);
        SelectorTest::TearDown();
    }

    // Runs the program with `args` on the fixture machine; its exit code, or
    // -1 when it did not end normally.
    int runProgram(const std::vector<std::string>& args) {
        const std::string exe = (home_ / "BusSwitch").string();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("VXC_DEVINST_FIXTURE=", 0) != 0 && v.rfind("LD_LIBRARY_PATH=", 0) != 0) env.push_back(v);
        }
        env.push_back("VXC_DEVINST_FIXTURE=" + fixturePath());
        env.push_back("LD_LIBRARY_PATH=" + libraries_);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& v : env) envp.push_back(&v[0]);
        envp.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execve(exe.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path home_;
    std::string libraries_;
};

TEST_F(Program, SilentRunWritesItsLogsBesideItselfAndExitsZero) {
    const std::string image = std::string("  classguid ") + kGuidImage + "\n";
    machine(SetupClasses() + Controller("PCI\\C0", "bus 5", "  install-kit 259\n") +
            Node("1394\\72B4D3&1\\0001020304ABCDEF", "PCI\\C0", image + "  friendly-name Cam\n  service VemorVXC\n"));
    EXPECT_EQ(runProgram({"/s", "/l", "/v"}), 0);
    EXPECT_EQ(ReadFile(home_ / "FindCamLog.txt"), "Controller 0; bus 5; Cam; 0403020100\r\n");
    // The kit refused the driver: the exit code stays 0, the log says so.
    EXPECT_EQ(ReadFile(home_ / "HostSwitchLog.txt"), "Controller 0; bus 5; Cam; 0403020100\r\n"
                                                      "Controller 0; driver Vemor not installed; error 259\r\n");
}

TEST_F(Program, SilentRunWithoutControllerTouchesNoFile) {
    machine(SetupClasses());
    EXPECT_EQ(runProgram({"-S", "-V", "-L"}), 0);
    EXPECT_FALSE(fs::exists(home_ / "FindCamLog.txt"));
    EXPECT_FALSE(fs::exists(home_ / "HostSwitchLog.txt"));
}

// Without the silent switch the form opens on the window layer; with nobody
// to use it the headless loop ends, and only the silent run writes logs.
TEST_F(Program, WithoutSilentSwitchItShowsTheFormAndWritesNoLog) {
    machine(SetupClasses() + Controller("PCI\\C0", "a"));
    EXPECT_EQ(runProgram({"/sv"}), 0);
    EXPECT_FALSE(fs::exists(home_ / "FindCamLog.txt"));
}

} // namespace
