// The test application left to the person at the screen (--manual): each
// Acquire writes a picture of its own, a display that goes away after an
// image keeps the program's promised status and takes its run folder, and
// so does a signal that ends the program while the person is at the window.
#include "TwainAppFixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace screentest;

// The live window opens at 100,100 with 640 x 480 on a fresh registry;
// its status bar runs along the bottom. A click there gives the window
// the keyboard and starts nothing.
constexpr pfui::POINT kStatusBar{300, 572};

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The run folder the program names when it starts.
std::string RunFolder(const std::string& output) {
    const std::string mark = "the run's folder is ";
    const size_t at = output.find(mark);
    if (at == std::string::npos) return "";
    const size_t end = output.find('\n', at);
    return output.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
}

class TwainAppInUse : public TwainAppOnScreen {
protected:
    // F3 until the program has ended `images` transfers: F3 does nothing
    // while an Acquire runs, so the key is given again until it counts.
    bool AcquireUntil(Child& app, XPerson& person, size_t images) {
        auto lastKey = std::chrono::steady_clock::now() - std::chrono::seconds(10);
        return WaitUntil([&] { return Count(app.output(), "Ended the transfer") >= images; },
                         [&] {
                             if (std::chrono::steady_clock::now() - lastKey < std::chrono::milliseconds(700)) return;
                             lastKey = std::chrono::steady_clock::now();
                             person.Tap("F3");
                         },
                         120);
    }
    bool WindowLeftToThePerson(Child& app, XPerson& person) {
        const bool open = WaitUntil(
            [&] { return app.output().find("left to the person") != std::string::npos && person.MappedWindows() >= 2; },
            nullptr, 120);
        if (open) person.Click(kStatusBar);
        // The window shows live frames once the source has its camera.
        return open && WaitUntil([&] { return app.output().find("Enabled the source") != std::string::npos; }, nullptr, 60);
    }
};

TEST_F(TwainAppInUse, HelpPrintsTheUsageAndSucceeds) {
    Child help({pfbase::JoinPath(testmodules::ProgramFolder(), "twainapp"), "--help"}, {"VXC_HEADLESS=1"});
    EXPECT_EQ(help.Wait(60), 0) << help.output();
    EXPECT_EQ(help.output().rfind("usage: twainapp", 0), 0u) << help.output();
    Child wrong({pfbase::JoinPath(testmodules::ProgramFolder(), "twainapp"), "--no-such-option"}, {"VXC_HEADLESS=1"});
    EXPECT_EQ(wrong.Wait(60), 2) << wrong.output();
}

TEST_F(TwainAppInUse, ThreeAcquiresGiveThreePictures) {
    Child app(Command({"--manual"}), Environment(server_->display()));
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(WindowLeftToThePerson(app, *person_)) << app.output();
    ASSERT_TRUE(AcquireUntil(app, *person_, 3)) << app.output();
    // Escape asks the application to close the source.
    person_->Tap("Escape");
    EXPECT_EQ(app.Wait(120), 0) << app.output();
    for (const char* name : {"image.bmp", "image-2.bmp", "image-3.bmp"}) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
    // Each Acquire was timed from the key that started it, not from the enable.
    EXPECT_GE(Count(app.output(), "Acquire to MSG_XFERREADY"), 3u) << app.output();
}

// The names of the threads of a running program and of the processes it
// started (the program does its work in a child, which it waits for to
// take the run folder whichever way the child ends).
std::vector<std::string> ThreadNames(pid_t pid) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names.push_back(name);
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) {
            const std::vector<std::string> more = ThreadNames(child);
            names.insert(names.end(), more.begin(), more.end());
        }
    }
    return names;
}

// As a Linux TWAIN 2 application: the program hands the source no window
// of its own, so the source's window runs on the source's thread, and the
// program hears the source by the callback alone.
TEST_F(TwainAppInUse, TheSourcesWindowRunsOnTheSourcesOwnThread) {
    Child app(Command({"--manual"}), Environment(server_->display()));
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(WindowLeftToThePerson(app, *person_)) << app.output();
    const std::vector<std::string> names = ThreadNames(app.pid());
    EXPECT_NE(std::find(names.begin(), names.end(), "vxc410-window"), names.end()) << app.output();
    ASSERT_TRUE(AcquireUntil(app, *person_, 1)) << app.output();
    person_->Tap("Escape");
    EXPECT_EQ(app.Wait(120), 0) << app.output();
    EXPECT_NE(app.output().find("The source sent MSG_CLOSEDSREQ"), std::string::npos) << app.output();
}

TEST_F(TwainAppInUse, DisplayLostAfterAnImageEndsWithZeroAndNoRunFolder) {
    std::string why;
    std::unique_ptr<XServer> server = XServer::Start(&why);
    ASSERT_TRUE(server) << why;
    Child app(Command({"--manual"}), Environment(server->display()));
    ASSERT_TRUE(app.started());
    {
        XPerson person(server->display());
        ASSERT_TRUE(person.ok());
        ASSERT_TRUE(WindowLeftToThePerson(app, person)) << app.output();
        ASSERT_TRUE(AcquireUntil(app, person, 1)) << app.output();
    }
    const std::string folder = RunFolder(app.output());
    ASSERT_FALSE(folder.empty()) << app.output();
    ASSERT_TRUE(fs::exists(folder));
    server->Kill();
    EXPECT_EQ(app.Wait(60), 0) << app.output();
    EXPECT_NE(app.output().find("went away; the program ends"), std::string::npos) << app.output();
    EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_TRUE(fs::exists(folder_ / "image.bmp"));
}

// A signal that ends the program while the window is left to the person
// (who waits there for ever): a terminal's Ctrl+C or hang-up, timeout's
// or kill's SIGTERM, and SIGPIPE when a reader of its output went (as
// `| head` does) and the person's Acquire reports on. The program ends by
// that signal and its run folder goes with it, although the source's
// threads were still at work in it.
class SignalWhileLeftToThePerson : public TwainAppInUse, public ::testing::WithParamInterface<int> {};

TEST_P(SignalWhileLeftToThePerson, EndsTheProgramByItAndTakesTheRunFolder) {
    const int signal = GetParam();
    Child app(Command({"--manual"}), Environment(server_->display()));
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(WindowLeftToThePerson(app, *person_)) << app.output();
    const std::string folder = RunFolder(app.output());
    ASSERT_FALSE(folder.empty()) << app.output();
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(fs::path(folder).parent_path(), folder_);
    std::function<void()> person;
    auto lastKey = std::chrono::steady_clock::now() - std::chrono::seconds(10);
    if (signal == SIGPIPE) {
        app.CloseOutput();
        // F3 until an Acquire starts and its report meets no reader.
        person = [&] {
            if (std::chrono::steady_clock::now() - lastKey < std::chrono::milliseconds(700)) return;
            lastKey = std::chrono::steady_clock::now();
            person_->Tap("F3");
        };
    } else {
        ASSERT_TRUE(app.Signal(signal));
    }
    EXPECT_EQ(app.Wait(120, person), 128 + signal) << app.output();
    EXPECT_FALSE(fs::exists(folder)) << folder << " is left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileLeftToThePerson, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

} // namespace
