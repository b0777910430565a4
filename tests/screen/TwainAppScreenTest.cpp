// The test application with the source's window on a display, run as a
// person runs it: the scripted Acquire, and a display that goes away while
// the window is left to the person.
#include "TwainAppFixture.h"

#include "modules/ProgramFolder.h"

#include "base/Path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using screentest::Child;
using screentest::TwainAppOnScreen;
using screentest::WaitUntil;

TEST_F(TwainAppOnScreen, ScriptedAcquireWorksWithTheLiveWindowOnTheDisplay) {
    const int before = person_->MappedWindows();
    Child app(Command({}), Environment(server_->display()));
    ASSERT_TRUE(app.started());
    // The application's window and the source's on the screen.
    EXPECT_TRUE(WaitUntil([&] { return person_->MappedWindows() >= before + 2; }, [&] { app.output(); }, 120))
        << app.output();
    EXPECT_EQ(app.Wait(120), 0) << app.output();
    EXPECT_NE(app.output().find("shows a live frame"), std::string::npos) << app.output();
    EXPECT_NE(app.output().find("1 image(s) received"), std::string::npos) << app.output();
    EXPECT_TRUE(fs::exists(folder_ / "image.bmp"));
}

TEST_F(TwainAppOnScreen, DisplayThatGoesAwayEndsTheProgramWithAMessage) {
    // A server of its own, to end.
    std::string why;
    std::unique_ptr<screentest::XServer> server = screentest::XServer::Start(&why);
    ASSERT_TRUE(server) << why;
    Child app(Command({"--manual"}), Environment(server->display()));
    ASSERT_TRUE(app.started());
    {
        // The test's own connection goes before the server does.
        screentest::XPerson person(server->display());
        ASSERT_TRUE(person.ok());
        ASSERT_TRUE(WaitUntil(
            [&] {
                return app.output().find("left to the person") != std::string::npos && person.MappedWindows() >= 2;
            },
            nullptr, 120))
            << app.output();
    }
    server->Kill();
    EXPECT_EQ(app.Wait(60), 1) << "the program did not end: " << app.output();
    EXPECT_NE(app.output().find("went away; the program ends"), std::string::npos) << app.output();
}

// An X server of 8 bits a pixel gives the windows no picture to draw into:
// the person is told so, once, and the scripted run still takes its image.
TEST_F(TwainAppOnScreen, ADisplayOfEightBitsAPixelIsNamedAsTheReasonNoWindowShows) {
    std::string why;
    std::unique_ptr<screentest::XServer> server = screentest::XServer::Start(&why, 8);
    ASSERT_TRUE(server) << why;
    Child app(Command({}), Environment(server->display()));
    ASSERT_TRUE(app.started());
    EXPECT_EQ(app.Wait(120), 0) << app.output();
    const std::string out = app.output();
    const std::string message = "Cannot draw the windows on the display";
    const size_t at = out.find(message);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(message, at + 1), std::string::npos) << "told more than once: " << out;
    EXPECT_NE(out.find("this one has 8", at), std::string::npos) << out;
    EXPECT_NE(out.find("1 image(s) received"), std::string::npos) << out;
}

// There, the windows are mapped but show nothing: the person is told how
// to end, and Alt+F4 (no window manager takes it) closes the window under
// the pointer, which ends the run.
TEST_F(TwainAppOnScreen, OnADisplayOfEightBitsAltF4StillEndsTheRun) {
    std::string why;
    std::unique_ptr<screentest::XServer> server = screentest::XServer::Start(&why, 8);
    ASSERT_TRUE(server) << why;
    Child app(Command({"--manual"}), Environment(server->display()));
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(WaitUntil([&] { return app.output().find("Alt+F4") != std::string::npos; }, [] {}, 120))
        << app.output();
    ASSERT_TRUE(WaitUntil([&] { return app.output().find("left to the person") != std::string::npos; }, [] {}, 120))
        << app.output();
    screentest::XPerson person(server->display());
    ASSERT_TRUE(person.ok());
    // The source's window is centred on the screen.
    person.Move(pfui::POINT{800, 500});
    person.Key("Alt_L", true);
    person.Tap("F4");
    person.Key("Alt_L", false);
    EXPECT_GE(app.Wait(60), 0) << app.output();
    EXPECT_NE(app.output().find("MSG_CLOSEDSREQ"), std::string::npos) << app.output();
}

TEST_F(TwainAppOnScreen, HeadlessAskedForKeepsTheWindowsOffTheDisplay) {
    const int before = person_->MappedWindows();
    std::vector<std::string> env = Environment(server_->display());
    env.push_back("VXC_HEADLESS=1");
    // Nobody could answer a window left to the person: refused at once.
    Child manual(Command({"--manual"}), env);
    EXPECT_EQ(manual.Wait(60), 2) << manual.output();
    EXPECT_NE(manual.output().find("--manual needs --ui and a display"), std::string::npos) << manual.output();
    // The scripted run takes its image with no window on the screen.
    Child scripted(Command({}), env);
    int most = before;
    EXPECT_TRUE(WaitUntil([&] { return scripted.output().find("image(s) received") != std::string::npos; },
                          [&] { most = std::max(most, person_->MappedWindows()); }, 120))
        << scripted.output();
    EXPECT_EQ(scripted.Wait(60), 0) << scripted.output();
    EXPECT_EQ(most, before);
}

} // namespace
