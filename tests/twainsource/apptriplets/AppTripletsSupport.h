#pragma once
// What the custom-triplet tests through the TWAIN test application share: a
// run of the test application with a script of custom steps over the
// simulated VXC410 of its simulation switch, in-process through TWAINDSM.so
// and VemorVXC410.ds, and the lines it reported.
#include "../DataSourceFixture.h"

#include "twainapp/Acquisition.h"
#include "twainapp/CustomTriplets.h"
#include "twainapp/Simulation.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace apptest {

namespace fs = std::filesystem;

struct AppRun {
    twainapp::Outcome outcome;
    std::vector<std::string> lines;
    // The lines that start with `prefix`, in order.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }
    // Index of the first line containing `text`; -1 when none.
    int Find(const std::string& text) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return int(i);
        return -1;
    }
};

class AppTriplets : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(simulation_.ok()) << simulation_.error(); }

    // Runs the script's steps of each state through `around` (which runs
    // them by calling its last argument), or directly.
    using Around = std::function<void(int state, const twainapp::SourceCall& call, const std::function<void()>& steps)>;

    AppRun Acquire(const std::string& steps, const Around& around = nullptr) {
        AppRun run;
        twainapp::CustomTriplets custom;
        EXPECT_TRUE(custom.Parse(steps)) << custom.error();
        auto report = [&run](const std::string& line) { run.lines.push_back(line); };
        twainapp::Options options;
        options.productName = dstest::kProductName;
        options.timeoutMs = 20000;
        options.outputFile = (fs::path(simulation_.folder()) / "image.bmp").string();
        options.atState = [&](int state, const twainapp::SourceCall& call) {
            run.lines.push_back("state " + std::to_string(state));
            auto runSteps = [&] { custom.Run(state, call, report); };
            if (around) around(state, call, runSteps);
            else runSteps();
        };
        run.outcome = twainapp::Acquire(options, report);
        return run;
    }

    twainapp::Simulation simulation_;
};

} // namespace apptest
