// The test driver: input taken by loops the click started, typing any
// character, scripted message boxes, the tree dump, and pictures.
#include "UiFixture.h"

#include "base/Interaction.h"

#include <cstdlib>
#include <filesystem>

namespace uitest {
namespace {

using DriverTest = UiTest;

// A window whose button press runs a loop of its own until the button is
// released, as a rectangle tracker does.
class Tracker : public Recorder {
public:
    // Client coordinates of the moves taken by the press's own loop, in arrival order; the press
    // itself is not among them.
    std::vector<POINT> moves;
    // Stays at (-1, -1) until a release is taken, so a loop that ended another way can be told
    // apart.
    POINT released{-1, -1};

    // Messages other than the press go on to Recorder. The press is handled here entirely, and the
    // call returns only once the nested loop has ended, so the messages of a drag are consumed
    // before the press has been answered.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message != WM_LBUTTONDOWN) return Recorder::WindowProc(message, wParam, lParam);
        // Capture has to be taken before the loop: moves outside the window would otherwise not
        // carry this handle, and the test's last point (400, 300) lies outside a 300 by 200 frame.
        SetCapture(handle());
        MSG msg;
        // A false return from GetMessage ends the loop as well, with released left unchanged.
        while (GetMessage(&msg)) {
            if (msg.message == WM_MOUSEMOVE && msg.hwnd == handle()) {
                moves.push_back(POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
            } else if (msg.message == WM_LBUTTONUP) {
                released = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
                break;
            } else {
                // Other messages are still dispatched, so windows go on painting while the loop
                // holds the thread.
                DispatchMessage(&msg);
            }
        }
        // Both ways out of the loop pass here, so the capture does not outlive the press.
        ReleaseCapture();
        return 0;
    }
};

TEST_F(DriverTest, DragIsTakenByTheLoopTheButtonPressStarted) {
    Tracker t;
    HWND h = MakeFrame(&t, 300, 200);
    TestDriver driver;
    // The path leaves the window: the capture keeps it coming.
    driver.dragOn(h, {POINT{10, 10}, POINT{50, 40}, POINT{120, 90}, POINT{400, 300}});
    driver.run();
    // Of the four points the first is the press and the other three are moves. The release comes
    // at the last point again, which is why moves[2] and released are equal.
    ASSERT_EQ(t.moves.size(), 3u);
    EXPECT_EQ(t.moves[0], (POINT{50, 40}));
    EXPECT_EQ(t.moves[2], (POINT{400, 300}));
    EXPECT_EQ(t.released, (POINT{400, 300}));
    EXPECT_EQ(GetCapture(), nullptr);
    POINT cursor;
    GetCursorPos(&cursor);
    RECT w;
    GetWindowRect(h, &w);
    EXPECT_GT(cursor.x, w.right);   // the cursor went where the input went
}

TEST_F(DriverTest, TypedCharactersArriveAsTheyAreWithShiftAndControl) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    // Keyboard input goes to the window with the focus. The messages recorded while the frame was
    // made and focused are then dropped.
    SetFocus(h);
    frame.messages.clear();
    TestDriver driver;
    // The string is UTF-8 and has to arrive as one WM_CHAR per character, not per byte: C3 A9
    // decodes to 0xE9, and E6 97 A5 to 0x6000 + 0x5C0 + 0x25 = 0x65E5.
    driver.type("aZ!\xC3\xA9\xE6\x97\xA5");   // a, Z, !, e acute, a CJK character
    driver.key('R', TestDriver::kCtrl);
    driver.run();
    std::vector<uintptr_t> chars;
    for (const Message& m : frame.only(WM_CHAR)) chars.push_back(m.wParam);
    // Control with a letter gives the letter's place in the alphabet as its character, and R is
    // the 18th.
    EXPECT_EQ(chars, (std::vector<uintptr_t>{'a', 'Z', '!', 0xE9, 0x65E5, 18}));
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);   // every modifier was let go
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
}

TEST_F(DriverTest, ModifierStateIsThatOfTheMessageBeingHandled) {
    // GetKeyState reports a held key in the top bit of a 16-bit value, so a signed variable is
    // below zero exactly while the key is down.
    int16_t ctrlDuringClick = 0;
    Recorder frame;
    frame.answer = [&](uint32_t m, uintptr_t, intptr_t, intptr_t*) {
        // The state is read inside the handler because the driver lets the key go again before
        // run() returns; the last check of the test relies on that.
        if (m == WM_LBUTTONDOWN) ctrlDuringClick = GetKeyState(VK_CONTROL);
        return false;
    };
    HWND h = MakeFrame(&frame);
    TestDriver driver;
    driver.clickAt(h, POINT{20, 20}, TestDriver::kCtrl);
    driver.run();
    EXPECT_LT(ctrlDuringClick, 0);
    auto downs = frame.only(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    // The modifier shows in two places that must agree: the key state read above and the
    // MK_CONTROL flag in the message.
    EXPECT_EQ(downs[0].wParam, uintptr_t(MK_LBUTTON | MK_CONTROL));
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(DriverTest, DoubleAndRightClicksGiveTheirMessages) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    TestDriver driver;
    driver.doubleClickAt(h, POINT{30, 30});
    driver.rightClickAt(h, POINT{40, 50});
    driver.run();
    // In a double click the second press arrives as WM_LBUTTONDBLCLK in place of another
    // WM_LBUTTONDOWN, so there is one of each.
    EXPECT_EQ(frame.count(WM_LBUTTONDBLCLK), 1u);   // the dialog class takes double clicks
    EXPECT_EQ(frame.count(WM_LBUTTONDOWN), 1u);
    ASSERT_EQ(frame.count(WM_CONTEXTMENU), 1u);
    POINT at{40, 50};
    // WM_CONTEXTMENU carries screen coordinates, while the driver was given a client point.
    ClientToScreen(h, &at);
    const Message m = frame.only(WM_CONTEXTMENU)[0];
    EXPECT_EQ(GET_X_LPARAM(m.lParam), at.x);
    EXPECT_EQ(GET_Y_LPARAM(m.lParam), at.y);
}

TEST_F(DriverTest, MessageBoxesAnswerFromTheScriptElseWithTheirDefault) {
    TestDriver driver;
    // One scripted answer serves one box. The first call uses it up, the second gets IDNO because
    // its default button is the second of Yes and No, and the third has just OK to give.
    driver.answerMessageBoxes({IDNO});
    EXPECT_EQ(pfbase::MessageBox(nullptr, "Overwrite?", "Save", pfbase::kMbYesNo), IDNO);
    EXPECT_EQ(pfbase::MessageBox(nullptr, "Overwrite?", "Save", pfbase::kMbYesNo | pfbase::kMbDefButton2), IDNO);
    EXPECT_EQ(pfbase::MessageBox(nullptr, "Done", "Save", pfbase::kMbOk), IDOK);
    // Boxes answered by default are recorded along with the scripted one.
    ASSERT_EQ(driver.messageBoxes().size(), 3u);
    EXPECT_EQ(driver.messageBoxes()[0].caption, "Save");
}

TEST_F(DriverTest, FindsWindowsAndDumpsTheTreeWithoutPasswords) {
    HWND dlg = CreateDialogParam(nullptr, pfres::ResourceName(kPasswordTemplate), nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    // The text is put in so that the test can show state() returning it while dump() leaves it
    // out.
    SetDlgItemText(dlg, 1173, "hunter2");
    EXPECT_EQ(TestDriver::findTopLevel("Password needed"), dlg);
    EXPECT_EQ(TestDriver::findById(dlg, 1000), GetDlgItem(dlg, 1000));
    EXPECT_EQ(TestDriver::findByText(dlg, "Cancel"), GetDlgItem(dlg, IDCANCEL));
    EXPECT_EQ(TestDriver::findByText(nullptr, "No such text"), nullptr);
    TestDriver::ControlState edit = TestDriver::state(GetDlgItem(dlg, 1173));
    EXPECT_EQ(edit.text, "hunter2");
    EXPECT_NE(edit.passwordChar, 0);
    TestDriver::ControlState check = TestDriver::state(GetDlgItem(dlg, 1000));
    EXPECT_FALSE(check.visible);
    EXPECT_EQ(check.rect, (RECT{12, 59, 268, 75}));
    const std::string dump = TestDriver::dump(dlg);
    EXPECT_NE(dump.find("#32770 \"Password needed\""), std::string::npos) << dump;
    // The two leading blanks are the indent of a child below its dialog. The rectangle repeats the
    // numbers state() gave above.
    EXPECT_NE(dump.find("  Button #1000 \"Save for trusted connection\" [12,59,268,75] hidden check=0"),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("hunter2"), std::string::npos) << dump;
    EXPECT_NE(dump.find("masked"), std::string::npos);
}

TEST_F(DriverTest, EnvironmentAsksForAPictureOfEachNewWindow) {
    const std::string folder = PicturePath("first-show");
    // Pictures left by an earlier run would spoil the count of files, so the folder is emptied
    // first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("VXC_UI_PICTURES", folder.c_str(), 1);
    HWND dlg = CreateDialogParam(nullptr, pfres::ResourceName(kNavigationTemplate), nullptr, nullptr, 0);
    // The variable is set just around the creation, and cleared before the assertion that can
    // leave the test early, so windows of later tests are not affected.
    unsetenv("VXC_UI_PICTURES");
    ASSERT_NE(dlg, nullptr);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        Picture p;
        EXPECT_TRUE(ReadPng(entry.path().string(), &p));
        RECT w;
        GetWindowRect(dlg, &w);
        EXPECT_EQ(p.width, Width(w));
        EXPECT_NE(entry.path().filename().string().find("Navigation"), std::string::npos);
    }
    EXPECT_EQ(files, 1u);
    ShowWindow(dlg, SW_HIDE);
    ShowWindow(dlg, SW_SHOW);   // only the first show
    // The empty braces make a default directory_iterator, which is the end of the range.
    EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(folder), {})), 1u);
}

// A picture of every control in its states, for a person to look at.
TEST_F(DriverTest, PictureOfTheControlsInTheirStates) {
    Recorder frame;
    HWND h = MakeFrame(&frame, 420, 260);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // Makes a child of the frame and gives it the common GUI font, so that the captions in the
    // picture share one typeface.
    auto child = [&](const char* cls, const char* text, uint32_t style, RECT r, int id, uint32_t ex = 0) {
        HWND c = MakeChild(h, cls, text, style, r, id, ex);
        SendMessage(c, WM_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
        return c;
    };
    child(WC_STATIC, "Left text", SS_LEFT, RECT{10, 10, 130, 23}, 1);
    child(WC_STATIC, "Right text", SS_RIGHT, RECT{140, 10, 260, 23}, 2);
    child(WC_STATIC, "", SS_ETCHEDHORZ, RECT{10, 28, 260, 30}, 3);
    child(WC_BUTTON, "&Acquire", BS_DEFPUSHBUTTON, RECT{10, 36, 110, 59}, 4);
    HWND off = child(WC_BUTTON, "Disabled", BS_PUSHBUTTON, RECT{120, 36, 220, 59}, 5);
    EnableWindow(off, false);
    HWND check = child(WC_BUTTON, "Save for trusted connection", BS_AUTOCHECKBOX, RECT{10, 66, 220, 82}, 6);
    SendMessage(check, BM_SETCHECK, BST_CHECKED);
    HWND radio = child(WC_BUTTON, "Radio", BS_AUTORADIOBUTTON, RECT{230, 66, 300, 82}, 7);
    SendMessage(radio, BM_SETCHECK, BST_CHECKED);
    child(WC_BUTTON, "Group", BS_GROUPBOX, RECT{310, 10, 410, 120}, 8);
    HWND edit = child(WC_EDIT, "Text 123", ES_AUTOHSCROLL, RECT{10, 90, 150, 113}, 9, WS_EX_CLIENTEDGE);
    child(WC_EDIT, "secret", ES_PASSWORD, RECT{160, 90, 300, 113}, 10, WS_EX_CLIENTEDGE);
    HWND bar = child(TRACKBAR_CLASS, "", TBS_BOTH | TBS_NOTICKS, RECT{10, 120, 190, 138}, 11);
    // The range goes before the position, because a position is held to the range in force when it
    // is set.
    SendMessage(bar, TBM_SETRANGE, 1, MAKELPARAM(0, 10));
    SendMessage(bar, TBM_SETPOS, 1, 7);
    HWND progress = child(PROGRESS_CLASS, "", PBS_SMOOTH, RECT{200, 124, 300, 134}, 12);
    SendMessage(progress, PBM_SETPOS, 40);
    HWND buddy = child(WC_EDIT, "", ES_NUMBER, RECT{10, 146, 80, 169}, 13, WS_EX_CLIENTEDGE);
    HWND spin = child(UPDOWN_CLASS, "", UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, RECT{0, 0, 16, 0}, 14);
    // The buddy has to be known before the position is set: with UDS_SETBUDDYINT the spin control
    // then writes 123 into the edit field.
    SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<uintptr_t>(buddy));
    SendMessage(spin, UDM_SETRANGE32, 0, 500);
    SendMessage(spin, UDM_SETPOS32, 0, 123);
    HWND status = child(STATUSCLASSNAME, "", SBARS_SIZEGRIP | CCS_BOTTOM, RECT{0, 0, 0, 0}, 512);
    // Right edges of the three parts; -1 lets the last one run to the end of the bar.
    const int32_t edges[] = {100, 200, -1};
    SendMessage(status, SB_SETPARTS, 3, reinterpret_cast<intptr_t>(edges));
    SendMessage(status, SB_SETTEXT, 0, reinterpret_cast<intptr_t>("Ready"));
    SendMessage(status, SB_SETTEXT, 1, reinterpret_cast<intptr_t>("12.5 Frames/s"));
    SendMessage(status, SB_SETTEXT, 2, reinterpret_cast<intptr_t>("x/y: 10, 20"));
    SetFocus(edit);
    const std::string path = PicturePath("controls.png");
    ASSERT_TRUE(SaveWindowPicture(h, path));
    Picture p;
    ASSERT_TRUE(ReadPng(path, &p));
    RECT w;
    GetWindowRect(h, &w);
    EXPECT_EQ(p.width, Width(w));
    EXPECT_EQ(p.height, Height(w));
    // The caption bar of an active window in the active caption colour.
    EXPECT_EQ(p.colour(Width(w) / 2, 8), GetSysColor(COLOR_ACTIVECAPTION));
}

} // namespace
} // namespace uitest
