#pragma once
// A real X server for the tests that need a screen (Xvfb, started by the
// test on a display number it picks itself), real input through the XTest
// extension, and the screen read back. The X names stay in XScreen.cpp:
// they clash with the window layer's.
#include "ui/Raster.h"
#include "ui/Types.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace screentest {

// An Xvfb of its own, ended with the object.
class XServer {
public:
    // Started and ready, its screen of `depth` bits a pixel; null with the
    // reason in `why` (no Xvfb binary, or it did not start).
    static std::unique_ptr<XServer> Start(std::string* why, int depth = 24);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }
    // Ends the server now (a display that goes away).
    void Kill();

private:
    XServer() = default;
    pid_t pid_ = -1;
    std::string display_;
};

// The process's shared server, started on first use and made the display
// the window layer shows its windows on (DISPLAY, without VXC_HEADLESS).
// Null with the reason when there is none: the caller skips.
XServer* SharedServer(std::string* why);

// A connection of the test's own: the person's mouse and keyboard, and the
// eyes that read the screen.
class XPerson {
public:
    explicit XPerson(const std::string& display);
    ~XPerson();
    XPerson(const XPerson&) = delete;
    XPerson& operator=(const XPerson&) = delete;

    bool ok() const { return display_ != nullptr; }

    void Move(pfui::POINT screen);
    // Button 1 left, 2 middle, 3 right, 4 and 5 the wheel.
    void Button(int button, bool down);
    void Click(pfui::POINT screen, int button = 1);
    // Presses the left button at the first point, moves through the
    // others in small steps and lets go at the last.
    void Drag(pfui::POINT from, pfui::POINT to);
    // A key by its X key name ("Return", "BackSpace", "Shift_L", "a").
    void Key(const std::string& name, bool down);
    void Tap(const std::string& name);
    // Each character as the keyboard gives it; a character beyond ASCII is
    // put on a spare key first, as an input method would deliver it.
    void Type(const std::string& utf8);
    // What the screen shows in the rectangle.
    pfui::Picture Grab(const pfui::RECT& screen);
    // Moves the desktop window at the point, as a window manager does when
    // a person drags its frame.
    bool MoveWindowAt(pfui::POINT at, pfui::POINT to);
    // Top-level windows mapped on the screen.
    int MappedWindows();
    // The window manager's request to close the desktop window at the point
    // (what a click on its close box does).
    bool RequestClose(pfui::POINT screen);
    // Sends a message to a window that has just gone, as the desktop
    // library's wake-up of its loop can meet a window its loop closed, and
    // waits for the server's answer; true once that answer was heard.
    bool SendToGoneWindow();

private:
    void Flush();
    void* display_ = nullptr;   // Display*
    std::map<uint32_t, unsigned> spareKeys_;   // character -> the key that carries it
};

// Stands in for a window manager as far as a client can tell one runs: it
// announces itself on the root window (_NET_SUPPORTING_WM_CHECK), records
// the move and size requests clients send to the root (_NET_WM_MOVERESIZE),
// acting on none of them, and keeps a window's _NET_WM_STATE as its
// requests to the root ask. Gone with the object.
class FakeWindowManager {
public:
    explicit FakeWindowManager(const std::string& display);
    ~FakeWindowManager();
    FakeWindowManager(const FakeWindowManager&) = delete;
    FakeWindowManager& operator=(const FakeWindowManager&) = delete;

    bool ok() const { return display_ != nullptr; }
    // The action (data.l[2]: 8 a move, 0..7 a side or corner, 11 cancel) of
    // each request heard so far, oldest first.
    const std::vector<long>& MoveResizeRequests();
    // The _NET_WM_STATE atoms (names) of the top-level window at the point,
    // after the requests heard so far.
    std::vector<std::string> StateAt(pfui::POINT screen);
    // Maximises the window at the point as a manager does: its state says so.
    bool MaximiseAt(pfui::POINT screen);

private:
    void Hear();
    void* display_ = nullptr;   // Display*
    unsigned long check_ = 0;   // the window it announces itself by
    std::vector<long> requests_;
};

// A program run with its standard output and error read back.
class Child {
public:
    // `env`: NAME=value settings added to the test's environment (an empty
    // value removes the name).
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // What it wrote so far.
    const std::string& output();
    // Its exit status once it ended within `seconds` (-1 when it did not:
    // then it is killed), 128 + signal when a signal ended it. `step` is
    // called while it runs, as WaitUntil calls it.
    int Wait(int seconds, const std::function<void()>& step = nullptr);
    // Sends it `signal`, as kill(1) does; false when it could not be sent.
    bool Signal(int signal);
    // Its output has no reader from now on (as after `| head` read enough).
    void CloseOutput();

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
};

// A test on the shared screen with a person at it; skipped with the
// reason when there is no screen.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override;

    XServer* server_ = nullptr;
    std::unique_ptr<XPerson> person_;
};

// Pixels that differ between two pictures of the same size; -1 when the
// sizes differ.
long DifferentPixels(const pfui::Picture& a, const pfui::Picture& b);

// Calls `step` and waits (through the platform's delay) until `done`
// holds; false after `seconds`.
bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& step, int seconds = 30);

} // namespace screentest
