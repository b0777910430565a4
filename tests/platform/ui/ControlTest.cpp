// The controls' messages and notifications, as tables where they are
// tables: trackbar keys, the edit's limit, digits and mask, the up-down
// range, status-bar parts, toolbar states, progress steps, statics and
// buttons.
#include "UiFixture.h"

namespace uitest {
namespace {

using ControlTest = UiTest;

// Scroll notices a parent received: (code, position).
std::vector<std::pair<int, int>> Scrolls(const Recorder& r, uint32_t message = WM_HSCROLL) {
    std::vector<std::pair<int, int>> out;
    // The high word is read as signed, so a position below zero keeps its sign: 0xFFFF becomes -1.
    for (const Message& m : r.only(message)) out.push_back({LOWORD(m.wParam), int16_t(HIWORD(m.wParam))});
    return out;
}

// A control's notice arrives at the parent as WM_COMMAND with the code in the high word and the
// control's window in lParam. Filtering by that window keeps notices of other controls out.
std::vector<int> Notices(const Recorder& r, HWND from) {
    std::vector<int> out;
    for (const Message& m : r.only(WM_COMMAND))
        if (reinterpret_cast<HWND>(m.lParam) == from) out.push_back(HIWORD(m.wParam));
    return out;
}

// One row of the key table: the key, the position before and after it, and the scroll code the
// parent should see.
struct TrackKey {
    uint32_t key;
    int start;
    int expected;
    int code;
};

class TrackbarKeys : public UiTest, public ::testing::WithParamInterface<TrackKey> {};

TEST_P(TrackbarKeys, KeyMovesThePositionAndEndsTheTrackOnRelease) {
    const TrackKey& c = GetParam();
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND bar = MakeChild(h, TRACKBAR_CLASS, "", TBS_BOTH | TBS_NOTICKS | WS_TABSTOP, RECT{10, 10, 190, 28}, 359);
    // The minimum is in the low word and the maximum in the high word, so this is 0 to 20.
    SendMessage(bar, TBM_SETRANGE, 1, MAKELPARAM(0, 20));
    SendMessage(bar, TBM_SETLINESIZE, 0, 1);
    EXPECT_EQ(SendMessage(bar, TBM_SETPAGESIZE, 0, 5), 20);   // the previous size
    SendMessage(bar, TBM_SETPOS, 1, c.start);
    SetFocus(bar);
    // Drops what creation and focus sent, so only the key's own messages are compared.
    frame.messages.clear();
    TestDriver driver;
    driver.key(c.key);
    driver.run();
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS), c.expected);
    // One press gives two notices, the movement and then the end of the track on release. The
    // position in both is 0, since only thumb notices carry one; the real position comes from
    // TBM_GETPOS.
    EXPECT_EQ(Scrolls(frame), (std::vector<std::pair<int, int>>{{c.code, 0}, {TB_ENDTRACK, 0}}));
    EXPECT_EQ(reinterpret_cast<HWND>(frame.only(WM_HSCROLL)[0].lParam), bar);
}

// Down and Right increase the position, Up and Left decrease it. With a page of 5 the range cuts
// the step short at both ends: 2 - 5 gives 0, and 18 + 5 gives 20.
INSTANTIATE_TEST_SUITE_P(Keys, TrackbarKeys,
                         ::testing::Values(TrackKey{VK_RIGHT, 10, 11, TB_LINEDOWN}, TrackKey{VK_DOWN, 10, 11, TB_LINEDOWN},
                                           TrackKey{VK_LEFT, 10, 9, TB_LINEUP}, TrackKey{VK_UP, 10, 9, TB_LINEUP},
                                           TrackKey{VK_NEXT, 10, 15, TB_PAGEDOWN}, TrackKey{VK_PRIOR, 10, 5, TB_PAGEUP},
                                           TrackKey{VK_PRIOR, 2, 0, TB_PAGEUP}, TrackKey{VK_NEXT, 18, 20, TB_PAGEDOWN},
                                           TrackKey{VK_HOME, 10, 0, TB_TOP}, TrackKey{VK_END, 10, 20, TB_BOTTOM}));

// The wheel over a trackbar (not the focus: the pointer chooses) moves it
// a line per notch, as Up and Down do; over a static it reaches the parent.
TEST_F(ControlTest, WheelMovesTheTrackbarUnderThePointerByItsLineSize) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND bar = MakeChild(h, TRACKBAR_CLASS, "", TBS_BOTH | TBS_NOTICKS | WS_TABSTOP, RECT{10, 10, 190, 28}, 359);
    HWND label = MakeChild(h, WC_STATIC, "Gain", SS_LEFT, RECT{10, 40, 190, 58}, 260);
    SendMessage(bar, TBM_SETRANGE, 1, MAKELPARAM(0, 20));
    SendMessage(bar, TBM_SETLINESIZE, 0, 2);
    SendMessage(bar, TBM_SETPOS, 1, 10);
    frame.messages.clear();
    POINT over{50, 9}, beside{50, 9};
    // The wheel is aimed in screen coordinates, so both points are converted from their own
    // window's client area.
    ClientToScreen(bar, &over);
    ClientToScreen(label, &beside);
    TestDriver driver;
    driver.wheel(over, -2);
    driver.run();
    // Two notches down at a line size of 2 move the bar from 10 to 14.
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS), 14);
    // Both notches arrive as one movement, so there is one line notice and one end, not a pair for
    // each notch.
    EXPECT_EQ(Scrolls(frame), (std::vector<std::pair<int, int>>{{TB_LINEDOWN, 0}, {TB_ENDTRACK, 0}}));
    driver.wheel(over, 1);
    driver.wheel(beside, 1);
    driver.run();
    // One notch up makes 12. The notch over the label did not reach the bar, or this would be 10.
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS), 12);
    EXPECT_EQ(frame.count(WM_MOUSEWHEEL), 1u);   // the label's, handed on
}

TEST_F(ControlTest, TrackbarThumbDragTracksThenEndsWithPositionAndEndTrack) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND bar = MakeChild(h, TRACKBAR_CLASS, "", TBS_BOTH | TBS_NOTICKS, RECT{10, 10, 190, 28}, 361);
    SendMessage(bar, TBM_SETRANGE, 1, MAKELPARAM(0, 10));
    RECT thumb;
    SendMessage(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<intptr_t>(&thumb));
    POINT start{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    frame.messages.clear();
    TestDriver driver;
    // The last point lies far outside a bar 180 pixels wide, so the thumb has to stop at the
    // maximum of 10.
    driver.dragOn(bar, {start, POINT{start.x + 40, start.y}, POINT{start.x + 400, start.y}});
    driver.run();
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS), 10);
    auto scrolls = Scrolls(frame);
    // How many tracking notices arrive on the way is left open. Only the first one and the last
    // two are fixed.
    ASSERT_GE(scrolls.size(), 3u);
    EXPECT_EQ(scrolls[0].first, int(TB_THUMBTRACK));
    EXPECT_EQ(scrolls[scrolls.size() - 2], (std::pair<int, int>{TB_THUMBPOSITION, 10}));
    EXPECT_EQ(scrolls.back().first, int(TB_ENDTRACK));
    // The bar has no WS_TABSTOP here, yet pressing the mouse on it gives it the focus.
    EXPECT_EQ(GetFocus(), bar);
}

TEST_F(ControlTest, TrackbarClickBesideTheThumbMovesAPage) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND bar = MakeChild(h, TRACKBAR_CLASS, "", TBS_BOTH | TBS_NOTICKS, RECT{10, 10, 190, 28}, 362);
    SendMessage(bar, TBM_SETRANGE, 1, MAKELPARAM(0, 100));
    SendMessage(bar, TBM_SETPAGESIZE, 0, 10);
    frame.messages.clear();
    TestDriver driver;
    // The thumb stands at the left end, position 0, and the click falls near the right end. The
    // bar moves one page towards it, to 10, and does not jump to the pointer.
    driver.clickAt(bar, POINT{170, 9});
    driver.run();
    EXPECT_EQ(SendMessage(bar, TBM_GETPOS), 10);
    EXPECT_EQ(Scrolls(frame), (std::vector<std::pair<int, int>>{{TB_PAGEDOWN, 0}, {TB_ENDTRACK, 0}}));
}

// One row of the typing table. A limit of 0 leaves the control's own limit in place, and maxText
// tells whether EN_MAXTEXT is expected at least once.
struct EditCase {
    const char* name;
    uint32_t style;
    int limit;
    const char* typed;
    const char* expected;
    bool maxText;
    size_t beeps;
    int changes;   // EN_CHANGE notices: one per accepted character
};

class EditTyping : public UiTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTyping, TypingKeepsToLimitAndDigits) {
    const EditCase& c = GetParam();
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND edit = MakeChild(h, WC_EDIT, "", c.style | ES_AUTOHSCROLL, RECT{10, 10, 190, 33}, 1173, WS_EX_CLIENTEDGE);
    if (c.limit) SendMessage(edit, EM_LIMITTEXT, uintptr_t(c.limit));
    SetFocus(edit);
    TestDriver driver;
    driver.type(c.typed);
    driver.run();
    EXPECT_EQ(GetWindowText(edit), c.expected);
    std::vector<int> notices = Notices(frame, edit);
    // Only the presence of EN_MAXTEXT is compared, not its count.
    EXPECT_EQ(std::count(notices.begin(), notices.end(), int(EN_MAXTEXT)) > 0, c.maxText);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), int(EN_CHANGE)), c.changes);
    EXPECT_EQ(driver.beeps().size(), c.beeps);
}

// A character beyond the limit brings EN_MAXTEXT without a beep, while a letter in a number field
// beeps and changes nothing: "1a2" gives 1 beep and 2 changes. The last case shows that the limit
// counts characters and not bytes, as two characters that take five bytes in UTF-8 fit a limit of
// 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditTyping,
    ::testing::Values(EditCase{"plain", 0, 0, "abc", "abc", false, 0, 3},
                      EditCase{"limit", 0, 3, "abcd", "abc", true, 0, 3},
                      EditCase{"digits", ES_NUMBER, 0, "1a2", "12", false, 1, 2},
                      EditCase{"password", ES_PASSWORD, 14, "secret", "secret", false, 0, 6},
                      EditCase{"unicode", 0, 2, "\xC3\xA9\xE2\x82\xAC\xC3\xA5", "\xC3\xA9\xE2\x82\xAC", true, 0, 2}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(ControlTest, EditKeysEditAtTheCaretAndSetTextIgnoresTheLimit) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND edit = MakeChild(h, WC_EDIT, "", ES_AUTOHSCROLL, RECT{10, 10, 190, 33}, 5);
    SendMessage(edit, EM_LIMITTEXT, 4);
    SetWindowText(edit, "abcdef");   // a program's text may be longer than the limit
    EXPECT_EQ(GetWindowText(edit), "abcdef");
    SetFocus(edit);
    TestDriver driver;
    // End and Backspace turn "abcdef" into "abcde", then Home and Delete make it "bcde".
    driver.key(VK_END);
    driver.key(VK_BACK);
    driver.key(VK_HOME);
    driver.key(VK_DELETE);
    driver.type("x");   // still over the limit: refused
    driver.run();
    EXPECT_EQ(GetWindowText(edit), "bcde");
    // With the whole text selected, the typed character replaces four others, so it fits the limit
    // that refused the last one.
    SendMessage(edit, EM_SETSEL, 0, -1);
    driver.type("z");
    driver.run();
    EXPECT_EQ(GetWindowText(edit), "z");
    SendMessage(edit, EM_SETREADONLY, 1);
    driver.type("q");
    driver.run();
    EXPECT_EQ(GetWindowText(edit), "z");
    // The message also shows in the window's style, where a program may look for it.
    EXPECT_TRUE(GetWindowLongPtr(edit, GWL_STYLE) & ES_READONLY);
}

TEST_F(ControlTest, PasswordEditShowsOnlyItsMask) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    // Both edits have the same size and text, so a difference between their pictures can come only
    // from the mask.
    HWND plain = MakeChild(h, WC_EDIT, "WWWW", 0, RECT{10, 10, 110, 33}, 1, WS_EX_CLIENTEDGE);
    HWND masked = MakeChild(h, WC_EDIT, "WWWW", ES_PASSWORD, RECT{10, 40, 110, 63}, 2, WS_EX_CLIENTEDGE);
    EXPECT_NE(SendMessage(masked, EM_GETPASSWORDCHAR), 0);
    EXPECT_EQ(SendMessage(plain, EM_GETPASSWORDCHAR), 0);
    EXPECT_EQ(GetWindowText(masked), "WWWW");   // the program still reads its text
    Picture a, b;
    ASSERT_TRUE(RenderWindow(plain, &a));
    ASSERT_TRUE(RenderWindow(masked, &b));
    EXPECT_NE(a.rgb, b.rgb);
    // Turning the mask off shows the text as the plain edit does.
    SendMessage(masked, EM_SETPASSWORDCHAR, 0);
    ASSERT_TRUE(RenderWindow(masked, &b));
    EXPECT_EQ(a.rgb, b.rgb);
    // Removing the mask character clears the style bit as well.
    EXPECT_FALSE(GetWindowLongPtr(masked, GWL_STYLE) & ES_PASSWORD);
}

TEST_F(ControlTest, UpDownKeepsToItsRangeAndWritesItsBuddy) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND edit = MakeChild(h, WC_EDIT, "", ES_NUMBER, RECT{10, 10, 90, 33}, 22053, WS_EX_CLIENTEDGE);
    // UDS_AUTOBUDDY takes the window created just before as buddy, so the edit has to be made
    // first. The height of 0 is replaced by the buddy's.
    HWND spin = MakeChild(h, UPDOWN_CLASS, "",
                          UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                          RECT{0, 0, 16, 0}, 22058);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY)), edit);
    RECT e, s;
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &s);
    MapWindowRect(nullptr, h, &e);
    MapWindowRect(nullptr, h, &s);
    // At the buddy's right edge, as tall as it; the buddy gave up the room.
    EXPECT_EQ(s, (RECT{74, 10, 90, 33}));
    // The up-down takes 16 pixels, 74 to 90, while the edit now ends at 76, so the two overlap by
    // 2.
    EXPECT_EQ(e, (RECT{10, 10, 76, 33}));
    // The 16-bit range packs the maximum low and the minimum high.
    SendMessage(spin, UDM_SETRANGE, 0, MAKELPARAM(3, 0));
    EXPECT_EQ(SendMessage(spin, UDM_GETRANGE), MAKELONG(3, 0));
    SendMessage(spin, UDM_SETPOS, 0, MAKELPARAM(1, 0));
    EXPECT_EQ(GetWindowText(edit), "1");
    TestDriver driver;
    RECT c;
    GetClientRect(spin, &c);
    // The upper half of the control is the up arrow. The clicks lead from 1 to 2 and 3, and the
    // other two change nothing because 3 is the maximum.
    for (int i = 0; i < 4; ++i) driver.clickAt(spin, POINT{c.right / 2, 2});
    driver.run();
    EXPECT_EQ(LOWORD(uintptr_t(SendMessage(spin, UDM_GETPOS))), 3);
    EXPECT_EQ(GetWindowText(edit), "3");
    auto scrolls = Scrolls(frame, WM_VSCROLL);
    ASSERT_FALSE(scrolls.empty());
    // Each notice carries the position after the change, so the first click from 1 reports 2.
    EXPECT_EQ(scrolls.front(), (std::pair<int, int>{SB_THUMBPOSITION, 2}));
    EXPECT_EQ(scrolls.back().first, int(SB_ENDSCROLL));
    // The buddy's arrow keys move it too; a typed number is taken up.
    SetWindowText(edit, "1");
    SetFocus(edit);
    driver.key(VK_DOWN);
    driver.run();
    // The result is 0 because the key counts down from the 1 in the edit; from the position of 3
    // that the clicks left, it would have been 2.
    EXPECT_EQ(GetWindowText(edit), "0");
    SetWindowText(edit, "7");   // out of range: the position stays, with an error
    // The high word is the error flag and the low word the position, which is still 0 and not 7.
    EXPECT_EQ(HIWORD(uintptr_t(SendMessage(spin, UDM_GETPOS))), 1);
    EXPECT_EQ(LOWORD(uintptr_t(SendMessage(spin, UDM_GETPOS))), 0);
}

TEST_F(ControlTest, UpDownChangeRefusedByTheParentStays) {
    Recorder frame;
    frame.answer = [](uint32_t m, uintptr_t, intptr_t lParam, intptr_t* result) {
        // Only the notice that announces a change is answered; other messages take their normal
        // course. A result other than 0 refuses the change.
        if (m != WM_NOTIFY || reinterpret_cast<NMHDR*>(lParam)->code != UDN_DELTAPOS) return false;
        *result = 1;
        return true;
    };
    HWND h = MakeFrame(&frame);
    HWND spin = MakeChild(h, UPDOWN_CLASS, "", 0, RECT{10, 10, 26, 40}, 7);
    SendMessage(spin, UDM_SETRANGE32, 0, 10);
    SendMessage(spin, UDM_SETPOS32, 0, 5);
    TestDriver driver;
    driver.clickAt(spin, POINT{8, 2});
    driver.run();
    EXPECT_EQ(SendMessage(spin, UDM_GETPOS32), 5);
    // The click may send no scroll notice at all; if it does send any, the end of the scroll must
    // come last.
    EXPECT_TRUE(Scrolls(frame, WM_VSCROLL).empty() || Scrolls(frame, WM_VSCROLL).back().first == int(SB_ENDSCROLL));
}

TEST_F(ControlTest, StatusBarPartsRunToTheirRightEdges) {
    Recorder frame;
    HWND h = MakeFrame(&frame, 500, 200);
    // The empty rectangle does not matter, as the bar takes its place and width from the parent.
    HWND bar = MakeChild(h, STATUSCLASSNAME, "", SBARS_SIZEGRIP | CCS_BOTTOM, RECT{0, 0, 0, 0}, 512);
    RECT w, c;
    GetWindowRect(bar, &w);
    GetClientRect(h, &c);
    MapWindowRect(nullptr, h, &w);
    EXPECT_EQ(w.bottom, c.bottom);   // aligned at the parent's bottom
    EXPECT_EQ(Width(w), Width(c));
    // Each number is the right edge of a part in the bar's client area; -1 lets the last part run
    // to the bar's end.
    const int32_t edges[] = {0, 109, 116, 210, 330, -1};
    ASSERT_EQ(SendMessage(bar, SB_SETPARTS, 6, reinterpret_cast<intptr_t>(edges)), 1);
    int32_t back[6]{};
    EXPECT_EQ(SendMessage(bar, SB_GETPARTS, 6, reinterpret_cast<intptr_t>(back)), 6);
    EXPECT_EQ(back[3], 210);
    struct Part {
        int index;
        int32_t left;
        int32_t right;
    };
    // A part begins 2 pixels after the previous edge, so part 3 runs from 116 + 2 = 118 to 210.
    // The last one stops 14 pixels before the client area's right edge, which leaves room for the
    // size grip.
    for (const Part& p : {Part{1, 2, 109}, Part{3, 118, 210}, Part{5, 332, Width(c) - 14}}) {
        RECT r;
        ASSERT_EQ(SendMessage(bar, SB_GETRECT, uintptr_t(p.index), reinterpret_cast<intptr_t>(&r)), 1);
        EXPECT_EQ(r.left, p.left) << p.index;
        EXPECT_EQ(r.right, p.right) << p.index;
    }
    ASSERT_EQ(SendMessage(bar, SB_SETTEXT, 1, reinterpret_cast<intptr_t>("12.5 Frames/s")), 1);
    // The drawing style is combined with the part's index in one parameter and is read back below
    // from the high word of the text length.
    ASSERT_EQ(SendMessage(bar, SB_SETTEXT, 2 | SBT_NOBORDERS, reinterpret_cast<intptr_t>("")), 1);
    // The bar has six parts, so index 9 is refused.
    EXPECT_EQ(SendMessage(bar, SB_SETTEXT, 9, reinterpret_cast<intptr_t>("x")), 0);
    char text[64];
    intptr_t got = SendMessage(bar, SB_GETTEXT, 1, reinterpret_cast<intptr_t>(text));
    EXPECT_EQ(std::string(text), "12.5 Frames/s");
    // The low word is the length of the text without its closing zero.
    EXPECT_EQ(LOWORD(uintptr_t(got)), 13);
    EXPECT_EQ(HIWORD(uintptr_t(SendMessage(bar, SB_GETTEXTLENGTH, 2))), SBT_NOBORDERS);
}

TEST_F(ControlTest, StatusBarWithoutParentAlignmentTakesOnlyItsHeight) {
    Recorder frame;
    HWND h = MakeFrame(&frame, 500, 200);
    HWND bar = MakeChild(h, STATUSCLASSNAME, "", SBARS_SIZEGRIP | CCS_BOTTOM | CCS_NOPARENTALIGN,
                         RECT{110, 20, 410, 20}, 512);
    RECT w;
    GetWindowRect(bar, &w);
    MapWindowRect(nullptr, h, &w);
    // CCS_NOPARENTALIGN keeps the left, top and width that were given, 410 - 110 = 300. The height
    // was given as 0 and comes from the bar itself.
    EXPECT_EQ(w.left, 110);
    EXPECT_EQ(w.top, 20);
    EXPECT_EQ(Width(w), 300);
    EXPECT_GT(Height(w), 15);
}

TEST_F(ControlTest, ToolbarCheckButtonTogglesAndCommandsItsOwner) {
    Recorder frame;
    // Plays the owner that supplies the tooltip: it names a string resource instead of a text, and
    // the toolbar has to load it. Answering false leaves the other messages to their normal
    // handling.
    frame.answer = [](uint32_t m, uintptr_t, intptr_t lParam, intptr_t*) {
        if (m != WM_NOTIFY) return false;
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        if (info->hdr.code != TTN_NEEDTEXTW) return false;
        info->lpszText = MAKEINTRESOURCE(kTipString);
        info->hinst = nullptr;   // the program's own resources
        return true;
    };
    HWND h = MakeFrame(&frame);
    HWND bar = MakeChild(h, TOOLBARCLASSNAME, "",
                         TBSTYLE_TRANSPARENT | TBSTYLE_FLAT | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE,
                         RECT{10, 10, 70, 40}, 100);
    SendMessage(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    TBADDBITMAP add{nullptr, 0};
    add.hInst = nullptr;
    // A null module means the program; the bitmap is named by id.
    add.nID = kToolbarBitmap;
    EXPECT_EQ(SendMessage(bar, TB_ADDBITMAP, 2, reinterpret_cast<intptr_t>(&add)), -1);   // null module, no handle
    HBITMAP picture = LoadBitmap(nullptr, pfres::ResourceName(kToolbarBitmap));
    ASSERT_NE(picture, nullptr);
    // With a null module, nID is taken as a bitmap handle. That is why the plain id above failed
    // and this call succeeds, answering 0 as the index of the first new picture.
    TBADDBITMAP byHandle{nullptr, reinterpret_cast<uintptr_t>(picture)};
    EXPECT_EQ(SendMessage(bar, TB_ADDBITMAP, 2, reinterpret_cast<intptr_t>(&byHandle)), 0);
    // The first field is the picture's index and the second the command id. Button 246 keeps its
    // checked state, while 22049 is an ordinary push button.
    TBBUTTON buttons[2] = {{0, 246, TBSTATE_ENABLED, uint8_t(TBSTYLE_CHECK), {}, 0, 0},
                           {1, 22049, TBSTATE_ENABLED, uint8_t(TBSTYLE_BUTTON), {}, 0, 0}};
    ASSERT_EQ(SendMessage(bar, TB_ADDBUTTONS, 2, reinterpret_cast<intptr_t>(buttons)), 1);
    EXPECT_EQ(SendMessage(bar, TB_BUTTONCOUNT), 2);
    RECT item;
    ASSERT_EQ(SendMessage(bar, TB_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&item)), 1);
    POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    TestDriver driver;
    driver.clickAt(bar, centre);
    driver.run();
    EXPECT_NE(SendMessage(bar, TB_ISBUTTONCHECKED, 246), 0);
    bool commanded = false;
    // The command is searched for, not counted, so other commands among the messages do no harm.
    for (const Message& m : frame.only(WM_COMMAND)) commanded |= LOWORD(m.wParam) == 246;
    EXPECT_TRUE(commanded);
    EXPECT_EQ(driver.lastToolTip(), "Automatic Exposure");
    SendMessage(bar, TB_CHECKBUTTON, 246, 0);
    EXPECT_EQ(SendMessage(bar, TB_ISBUTTONCHECKED, 246), 0);
    SendMessage(bar, TB_ENABLEBUTTON, 246, 0);
    // Forgets the command of the first click, so the count below belongs to the disabled button
    // alone.
    frame.messages.clear();
    driver.clickAt(bar, centre);
    driver.run();
    EXPECT_EQ(frame.count(WM_COMMAND), 0u);   // a disabled button does nothing
    EXPECT_EQ(SendMessage(bar, TB_ISBUTTONCHECKED, 246), 0);
    EXPECT_EQ(SendMessage(bar, TB_ISBUTTONENABLED, 246), 0);
    // An id that no button has answers -1, which no set of state flags gives.
    EXPECT_EQ(SendMessage(bar, TB_GETSTATE, 999), -1);
    // The test loaded this bitmap itself, so it also releases it, once the toolbar has had its
    // last message.
    DeleteObject(picture);
}

TEST_F(ControlTest, ProgressStepStartsOverPastTheEndAndRangeIsUnsigned) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND bar = MakeChild(h, PROGRESS_CLASS, "", PBS_SMOOTH, RECT{10, 10, 110, 20}, 22079);
    SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 3));
    SendMessage(bar, PBM_SETSTEP, 1);
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        SendMessage(bar, PBM_STEPIT);
        seen.push_back(int(SendMessage(bar, PBM_GETPOS)));
    }
    // The step from 3 would pass the end and lands on 1, so the position 0 is not seen again.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 99), 2);   // answers the old position
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS), 3);       // clamped
    SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 40000));
    PBRANGE range{};
    SendMessage(bar, PBM_GETRANGE, 0, reinterpret_cast<intptr_t>(&range));
    // A signed 16-bit reading of 40000 would give -25536.
    EXPECT_EQ(range.iHigh, 40000);
}

TEST_F(ControlTest, StaticNotifiesOnlyWithNotifyStyleOtherwiseClicksReachItsParent) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND quiet = MakeChild(h, WC_STATIC, "image", SS_CENTER | SS_CENTERIMAGE, RECT{10, 10, 100, 60}, 229);
    HWND loud = MakeChild(h, WC_STATIC, "", SS_NOTIFY | SS_BLACKFRAME, RECT{110, 10, 200, 60}, 255);
    TestDriver driver;
    driver.clickWindow(quiet);
    driver.clickWindow(loud);
    driver.run();
    auto downs = frame.only(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);   // the plain static let the click through
    // The point has been converted for the parent: the middle of a static from 10 to 100 is 55
    // there, but 45 in the static's own coordinates.
    EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 55);
    // The click on this static came as a notice, not as a mouse message, which is why only one
    // button press was counted above.
    EXPECT_EQ(Notices(frame, loud), (std::vector<int>{STN_CLICKED}));
    EXPECT_TRUE(Notices(frame, quiet).empty());
}

TEST_F(ControlTest, AutomaticButtonsChangeStateBeforeNotifying) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HWND check = MakeChild(h, WC_BUTTON, "Save for trusted connection", BS_AUTOCHECKBOX | WS_TABSTOP,
                           RECT{10, 10, 240, 26}, 1000);
    HWND r1 = MakeChild(h, WC_BUTTON, "One", BS_AUTORADIOBUTTON | WS_GROUP, RECT{10, 40, 100, 56}, 20);
    HWND r2 = MakeChild(h, WC_BUTTON, "Two", BS_AUTORADIOBUTTON, RECT{10, 60, 100, 76}, 21);
    // WS_GROUP on this button ends the group that the first radio button opened.
    MakeChild(h, WC_BUTTON, "After", BS_PUSHBUTTON | WS_GROUP, RECT{10, 80, 100, 96}, 22);
    // No check state has the value 99, so if it is still there at the end, no notice came.
    uint32_t stateAtNotice = 99;
    frame.answer = [&](uint32_t m, uintptr_t w, intptr_t, intptr_t*) {
        // Reads the state while the notice is being handled, which proves that the box changed
        // before it told its parent.
        if (m == WM_COMMAND && LOWORD(w) == 1000) stateAtNotice = uint32_t(SendMessage(check, BM_GETCHECK));
        return false;
    };
    TestDriver driver;
    driver.clickWindow(check);
    driver.clickWindow(r1);
    driver.clickWindow(r2);
    driver.run();
    EXPECT_EQ(stateAtNotice, uint32_t(BST_CHECKED));
    // Nothing in the test clears the first radio button; the click on the second one does it
    // within the group.
    EXPECT_EQ(SendMessage(r1, BM_GETCHECK), BST_UNCHECKED);
    EXPECT_EQ(SendMessage(r2, BM_GETCHECK), BST_CHECKED);
    SetFocus(check);
    driver.key(VK_SPACE);
    driver.run();
    // The space key toggles the box like a click, from checked back to unchecked. The disabled box
    // below has to stay that way when clicked.
    EXPECT_EQ(SendMessage(check, BM_GETCHECK), BST_UNCHECKED);
    EnableWindow(check, false);
    driver.clickWindow(check);
    driver.run();
    EXPECT_EQ(SendMessage(check, BM_GETCHECK), BST_UNCHECKED);
}

} // namespace
} // namespace uitest
