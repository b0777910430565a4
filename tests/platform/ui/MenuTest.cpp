// Menus from resources, popups answered by the test script, a frame's menu
// bar and accelerator tables turned into commands.
#include "UiFixture.h"

#include "ui/Menu.h"

namespace uitest {
namespace {

using MenuTest = UiTest;

// The expected counts and positions come from Describe in TestResources.cpp, so a change to the
// order there breaks this test. The bar holds File and Help. File has New at 0, Open at 1, Save at
// 2, the separator at 3 and the exit entry at 4, and the separator counts as an item.
TEST_F(MenuTest, ResourceMenuKeepsItsPopupsMarksAndSeparators) {
    HMENU bar = LoadMenu(nullptr, kMainFrame);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 5);
    EXPECT_EQ(GetMenuItemID(file, 2), kCmdSave);
    EXPECT_TRUE(GetMenuState(file, 3, MF_BYPOSITION) & MF_SEPARATOR);
    std::string text;
    // Asked by command, the bar also finds an item inside its File popup. The text comes back raw,
    // with the ampersand and the tab before the key name.
    ASSERT_TRUE(GetMenuString(bar, kCmdOpen, &text, MF_BYCOMMAND));
    EXPECT_EQ(text, "&Open...\tCtrl+O");
    HMENU context = LoadMenu(nullptr, kContextMenu);
    // The loaded context menu is only an outer shell with a single entry, so the popup that can be
    // shown is its first submenu.
    HMENU popup = GetSubMenu(context, 0);
    EXPECT_EQ(GetMenuState(popup, kCmdZoom, MF_BYCOMMAND) & MF_CHECKED, int32_t(MF_CHECKED));
    EXPECT_EQ(GetMenuState(popup, kCmdGrey, MF_BYCOMMAND) & MF_GRAYED, int32_t(MF_GRAYED));
    EXPECT_EQ(LoadMenu(nullptr, 9999u), nullptr);
    DestroyMenu(bar);
    DestroyMenu(context);
}

// An answer names an item by id, or by text when its id is 0. The chosen field is both the
// expected return value and the expected record, with 0 for no choice.
struct PopupCase {
    const char* name;
    std::vector<PopupAnswer> script;
    uint32_t chosen;
};

class PopupChoice : public UiTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(PopupChoice, ScriptPicksAnEnabledItemOrNothing) {
    const PopupCase& c = GetParam();
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HMENU context = LoadMenu(nullptr, kContextMenu);
    HMENU popup = GetSubMenu(context, 0);
    TestDriver driver;
    driver.answerPopupMenus(c.script);
    // TPM_RETURNCMD makes the call return the picked id itself, so a result of 0 means nothing was
    // picked.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, 120, 130, h), int32_t(c.chosen));
    auto records = driver.popupMenus();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].chosen, c.chosen);
    EXPECT_EQ(records[0].pt, (POINT{120, 130}));
    // The record lists the top level only: a greyed item gets a prefix, a separator becomes a
    // dash, and the submenu shows as its own label without the deep item. The check mark on Zoom
    // leaves no trace here.
    EXPECT_EQ(records[0].items,
              (std::vector<std::string>{"&Zoom", "[grey]&Greyed", "-", "&Radio", "&More"}));
    EXPECT_EQ(frame.count(WM_INITMENUPOPUP), 1u);
    // With TPM_RETURNCMD nothing is posted.
    driver.run();
    EXPECT_EQ(frame.count(WM_COMMAND), 0u);
    DestroyMenu(context);
}

// Text answers leave out the ampersand: "Radio" finds "&Radio", and "Deep item" is found one level
// down. The last function turns each case name into the test's suffix, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Script, PopupChoice,
    ::testing::Values(PopupCase{"ByText", {PopupAnswer{0, "Radio"}}, kCmdRadio},
                      PopupCase{"ById", {PopupAnswer{kCmdZoom, ""}}, kCmdZoom},
                      PopupCase{"InSubmenu", {PopupAnswer{0, "Deep item"}}, kCmdDeep},
                      PopupCase{"GreyedNeverChosen", {PopupAnswer{kCmdGrey, ""}}, 0},
                      PopupCase{"GreyedByText", {PopupAnswer{0, "Greyed"}}, 0},
                      PopupCase{"Missing", {PopupAnswer{0, "Nothing like it"}}, 0},
                      PopupCase{"NoScript", {}, 0}),
    [](const ::testing::TestParamInfo<PopupCase>& info) { return std::string(info.param.name); });

TEST_F(MenuTest, PopupWithoutReturnCommandPostsTheChoiceToItsOwner) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 77, "&Seventy-seven");
    TestDriver driver;
    // Each popup shown uses up one answer, so two are queued for the two calls below that have an
    // owner.
    driver.answerPopupMenus({PopupAnswer{77, ""}, PopupAnswer{77, ""}});
    EXPECT_NE(TrackPopupMenu(popup, 0, 10, 10, h), 0);
    driver.run();
    auto commands = frame.only(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), 77);
    // A high word of 0 marks a command from a menu; the accelerator test below expects 1 there.
    EXPECT_EQ(HIWORD(commands[0].wParam), 0);
    // Greyed after the first answer: the second answer finds nothing to choose.
    EnableMenuItem(popup, 77, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_EQ(TrackPopupMenu(popup, 0, 10, 10, h), 0);
    driver.run();
    // The recorder keeps its messages, so a count still at 1 shows that the second popup posted
    // nothing.
    EXPECT_EQ(frame.count(WM_COMMAND), 1u);
    EXPECT_EQ(TrackPopupMenu(popup, 0, 10, 10, nullptr), 0);
    DestroyMenu(popup);
}

TEST_F(MenuTest, MenuBarLosesEntriesIsRedrawnAndGoesWithItsWindow) {
    Recorder frame;
    HWND h = MakeFrame(&frame);
    HMENU bar = LoadMenu(nullptr, kMainFrame);
    ASSERT_TRUE(SetMenu(h, bar));
    EXPECT_EQ(GetMenu(h), bar);
    while (GetMenuItemCount(bar) > 0) ASSERT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
    EXPECT_TRUE(DrawMenuBar(h));
    // Only the explicit DrawMenuBar is counted; attaching the menu and deleting its entries add
    // nothing.
    EXPECT_EQ(MenuBarDrawCount(h), 1);
    // Emptying the bar does not detach it: the window still has a menu, now with no items.
    EXPECT_EQ(GetMenuItemCount(GetMenu(h)), 0);
    HWND child = MakeChild(h, WC_STATIC, "", 0, RECT{0, 0, 10, 10}, 5);
    HMENU other = CreateMenu();
    // A child window cannot take a menu bar. The refused menu still belongs to the test, which has
    // to destroy it.
    EXPECT_FALSE(SetMenu(child, other));
    DestroyMenu(other);
    DestroyWindow(h);
    // The window destroys the menu attached to it, which is why this test has no DestroyMenu for
    // the bar.
    EXPECT_FALSE(IsMenu(bar));
}

// A frame that turns accelerator keys into commands before dispatch.
class AccelFrame : public Recorder {
public:
    // Stays null until the test loads the table, which happens after the frame is created. Until
    // then no key is translated.
    HACCEL table = nullptr;
    // Returning true stops the message from being dispatched, so a translated key never reaches
    // the focused control. The command goes to this frame, whichever child has the focus.
    bool PreTranslateMessage(MSG* msg) override { return TranslateAccelerator(handle(), table, msg); }
};

struct AccelCase {
    uint32_t vk;
    uint32_t modifiers;
    int command;   // 0: none
};

class Accelerators : public UiTest, public ::testing::WithParamInterface<AccelCase> {};

TEST_P(Accelerators, KeyWithItsModifiersBecomesTheCommand) {
    const AccelCase& c = GetParam();
    AccelFrame frame;
    HWND h = MakeFrame(&frame);
    frame.table = LoadAccelerators(nullptr, kMainFrame);
    ASSERT_NE(frame.table, nullptr);
    // With no buffer, the call returns the number of entries, here the three that Describe
    // registers.
    EXPECT_EQ(CopyAcceleratorTable(frame.table, nullptr, 0), 3);
    HWND edit = MakeChild(h, WC_EDIT, "", WS_BORDER, RECT{10, 10, 100, 30}, 7);
    SetFocus(edit);
    // Drops what creating the edit and moving the focus recorded, so only the key's effects are
    // examined.
    frame.messages.clear();
    TestDriver driver;
    driver.key(c.vk, c.modifiers);
    driver.run();
    // Commands, not the edit's notices.
    std::vector<Message> commands;
    // A control's notice carries its window handle in lParam, while an accelerator's command has 0
    // there.
    for (const Message& m : frame.only(WM_COMMAND))
        if (m.lParam == 0) commands.push_back(m);
    if (c.command) {
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(LOWORD(commands[0].wParam), c.command);
        EXPECT_EQ(HIWORD(commands[0].wParam), 1);
    } else {
        // The streamed part is evaluated only when the check fails, so the first element is read
        // only if there is one.
        EXPECT_TRUE(commands.empty()) << LOWORD(commands[0].wParam) << " " << HIWORD(commands[0].wParam);
    }
    DestroyAcceleratorTable(frame.table);
}

// Modifiers must match exactly: the table has S with Ctrl alone, so neither plain S nor
// Ctrl+Shift+S gives a command.
INSTANTIATE_TEST_SUITE_P(Keys, Accelerators,
                         ::testing::Values(AccelCase{'S', TestDriver::kCtrl, kCmdSave},
                                           AccelCase{'N', TestDriver::kCtrl, kCmdNew},
                                           AccelCase{VK_F1, TestDriver::kShift, kCmdAbout},
                                           AccelCase{'S', TestDriver::kNone, 0},
                                           AccelCase{'S', TestDriver::kCtrl | TestDriver::kShift, 0},
                                           AccelCase{VK_F1, TestDriver::kNone, 0}));

TEST_F(MenuTest, UnknownTablesAndWindowsTranslateNothing) {
    MSG msg{};
    msg.message = WM_KEYDOWN;
    msg.wParam = 'S';
    EXPECT_FALSE(TranslateAccelerator(nullptr, nullptr, &msg));
    EXPECT_EQ(LoadAccelerators(nullptr, 4242u), nullptr);
    EXPECT_FALSE(DestroyAcceleratorTable(nullptr));
}

TEST_F(MenuTest, WaitCursorIsKeptWhileSet) {
    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    // SetCursor hands back the previous cursor, which is put back below so that later tests don't
    // inherit the wait cursor.
    HCURSOR old = SetCursor(wait);
    EXPECT_EQ(CursorId(GetCursor()), uint32_t(IDC_WAIT));
    SetCursor(old);
    EXPECT_EQ(LoadCursor(nullptr, 1), nullptr);
}

} // namespace
} // namespace uitest
