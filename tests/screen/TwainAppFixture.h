#pragma once
// The test application run as a program for the test's X screen, with the
// simulated camera and a folder of the test's own for its images.
#include "screen/XScreen.h"

#include "modules/ProgramFolder.h"

#include "base/Path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace screentest {

namespace fs = std::filesystem;

class TwainAppOnScreen : public screentest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        char name[] = "/tmp/vxc-screen-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        // The session bus library the desktop library talks to keeps a
        // buffer for the life of the process.
        std::ofstream(folder_ / "lsan.supp") << "leak:libdbus-1.so\n";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }

    // The run's own folder is made in the test's folder: one a run leaves
    // behind goes with it.
    std::vector<std::string> Environment(const std::string& display) const {
        return {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "VXC_HEADLESS=", "TMPDIR=" + folder_.string(),
                "LSAN_OPTIONS=suppressions=" + (folder_ / "lsan.supp").string()};
    }
    std::vector<std::string> Command(std::vector<std::string> args) const {
        args.insert(args.begin(), {pfbase::JoinPath(testmodules::ProgramFolder(), "twainapp"), "--simulate", "--ui",
                                   "--source", "Vemor VXC410", "--xfer", "memory", "--out",
                                   (folder_ / "image.bmp").string()});
        return args;
    }

    fs::path folder_;
};

} // namespace screentest
