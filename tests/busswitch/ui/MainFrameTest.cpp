// The selector's main frame: fixed size, no menu entries, no file keys, and
// the restore message answered only for its exact values.
#include "busswitch/MainFrame.h"

#include "ui/Loop.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace pfui;
using busswitch::CMainFrame;

// Keeps the id of each command that arrives, in order, and answers true, so a test can compare the
// whole list and notice a command that came twice.
class Frame : public CMainFrame {
public:
    std::vector<uint32_t> commands;
    bool OnCommand(uint32_t id) override {
        commands.push_back(id);
        return true;
    }
};

class MainFrameTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still follows.
    void SetUp() override {
        ASSERT_TRUE(frame.LoadFrame(nullptr, busswitch::kIdrMainFrame, WS_OVERLAPPEDWINDOW, "Select_Host_Form"));
        ShowWindow(frame.handle(), SW_SHOW);
    }
    // Destroying the window can leave messages in the thread's queue. They are taken out here so
    // that the next test, which makes its own frame, doesn't start with them.
    void TearDown() override {
        frame.DestroyWindow();
        MSG msg;
        while (PeekMessage(&msg, nullptr, PM_REMOVE)) {
        }
    }
    Frame frame;
};

TEST_F(MainFrameTest, FixedSizeWithoutSizingBorderAndEmptyMenuBar) {
    RECT r;
    GetWindowRect(frame.handle(), &r);
    EXPECT_EQ(Width(r), 690);
    EXPECT_EQ(Height(r), 480);
    // SetUp asks for WS_OVERLAPPEDWINDOW, which includes WS_THICKFRAME, so the frame itself must
    // have taken the sizing border off.
    EXPECT_EQ(GetWindowLongPtr(frame.handle(), GWL_STYLE) & WS_THICKFRAME, 0);
    HMENU bar = GetMenu(frame.handle());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 0);
    EXPECT_GE(MenuBarDrawCount(frame.handle()), 1);
}

struct KeyCase {
    uint32_t vk;
    uint32_t modifiers;
    int command;   // 0: nothing
};

class FrameKeys : public MainFrameTest, public ::testing::WithParamInterface<KeyCase> {};

// The file keys are gone; the editing keys are still in the table (nothing
// handles them in this program, as before).
TEST_P(FrameKeys, FileKeysDoNothing) {
    const KeyCase& c = GetParam();
    // Keyboard input goes to the window with the focus, so this has to come before the driver runs
    // its keys.
    SetFocus(frame.handle());
    TestDriver driver;
    driver.key(c.vk, c.modifiers);
    driver.run();
    if (c.command) {
        // Comparing whole vectors demands exactly one command with this id. For Ctrl+C that is
        // {57634}.
        EXPECT_EQ(frame.commands, (std::vector<uint32_t>{uint32_t(c.command)}));
    } else {
        EXPECT_TRUE(frame.commands.empty());
    }
    EXPECT_TRUE(driver.messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, FrameKeys,
                         ::testing::Values(KeyCase{'S', TestDriver::kCtrl, 0}, KeyCase{'O', TestDriver::kCtrl, 0},
                                           KeyCase{'N', TestDriver::kCtrl, 0},
                                           KeyCase{'C', TestDriver::kCtrl, 57634},
                                           KeyCase{VK_F6, TestDriver::kShift, 57681}));

struct RestoreCase {
    uintptr_t wParam;
    intptr_t lParam;
    intptr_t answer;
};

class RestoreMessage : public MainFrameTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreMessage, OnlyTheExactValuesRestoreAndActivate) {
    const RestoreCase& c = GetParam();
    // Starting minimized makes both outcomes visible: an accepted message restores the window, a
    // refused one leaves it iconic.
    ShowWindow(frame.handle(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(frame.handle()));
    EXPECT_EQ(SendMessage(frame.handle(), busswitch::kRestoreMessage, c.wParam, c.lParam), c.answer);
    EXPECT_EQ(IsIconic(frame.handle()), c.answer == 0);
    if (c.answer) {
        EXPECT_EQ(GetForegroundWindow(), frame.handle());
        EXPECT_EQ(GetFocus(), frame.handle());
    }
}

// The first row is the accepted pair. The next two each change one value of it, 141 for 140 and
// 0x201 for 0x203, so both parameters are shown to count.
INSTANTIATE_TEST_SUITE_P(Table, RestoreMessage,
                         ::testing::Values(RestoreCase{140, 0x203, 1}, RestoreCase{141, 0x203, 0},
                                           RestoreCase{140, 0x201, 0}, RestoreCase{0, 0, 0}));

} // namespace
