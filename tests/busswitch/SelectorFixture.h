#pragma once
// Shared set-up of the driver selector's tests: a scratch folder that is the
// program folder, a fixture machine written into it, pauses taken off the
// wall clock and recorded, message boxes recorded.
#include "busswitch/App.h"

#include "base/Delay.h"
#include "base/Interaction.h"
#include "devinst/Fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace selectortest {

namespace fs = std::filesystem;

// Class GUIDs of the fixture machines and their setup classes.
constexpr const char* kGuid1394 = "{6bdd1fc1-810f-11d0-bec7-08002be2092f}";
constexpr const char* kGuidImage = "{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
constexpr const char* kGuidDisk = "{4d36e967-e325-11ce-bfc1-08002be10318}";

inline std::string SetupClasses() {
    return std::string("setup-class ") + kGuid1394 + " 1394\n" + "setup-class " + kGuidImage + " Image\n" +
           "setup-class " + kGuidDisk + " DiskDrive\n";
}

// A controller whose node can be walked, with its detail 3.
inline std::string Controller(const std::string& id, const std::string& detail3, const std::string& more = "") {
    return "controller " + id + "\n  description OHCI " + id + "\n  detail 3 " + detail3 + "\n  classguid " +
           kGuid1394 + "\n" + more;
}

// A device node below `parent`; `lines` are its property lines.
inline std::string Node(const std::string& id, const std::string& parent, const std::string& lines) {
    return "node " + id + "\n  parent " + parent + "\n" + lines;
}

class SelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        busswitch::SetSilentRun(false);
        // Parameterised tests are named "Name/3": the folder keeps one level.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::temp_directory_path() / ("busswitch_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        delays_ = std::make_unique<pfbase::ScopedDelayHook>([this](uint32_t ms) { pauses_.push_back(ms); });
    }
    void TearDown() override {
        scope_.reset();
        delays_.reset();
        busswitch::SetSilentRun(false);
        fs::remove_all(dir_);
    }

    // Makes `text` the machine.
    void machine(const std::string& text) {
        {
            std::ofstream(fixturePath(), std::ios::binary | std::ios::trunc) << text;
        }
        scope_.reset();
        scope_ = std::make_unique<devinst::ScopedFixtureFile>(fixturePath());
        ASSERT_EQ(devinst::FixtureError(), "");
    }

    // The program folder, ending in "/".
    std::string folder() const { return dir_.string() + "/"; }
    std::string fixturePath() const { return (dir_ / "machine.fixture").string(); }

    // An application whose program folder is the scratch folder, started
    // with `args` (program name not included).
    std::unique_ptr<busswitch::CSelect_Host_FormApp> start(const std::vector<std::string>& args, bool* started = nullptr) {
        auto app = std::make_unique<busswitch::CSelect_Host_FormApp>();
        const std::string f = folder();
        app->setFolderSource([f] { return f; });
        std::vector<const char*> argv{"BusSwitch"};
        for (const auto& a : args) argv.push_back(a.c_str());
        const bool ok = app->InitInstance(int(argv.size()), argv.data());
        if (started) *started = ok;
        return app;
    }

    static std::string ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
    std::vector<uint32_t> pauses_;
    std::unique_ptr<devinst::ScopedFixtureFile> scope_;
    std::unique_ptr<pfbase::ScopedDelayHook> delays_;
};

} // namespace selectortest
