// Dialogs from templates: the dialog-unit scale, modal loops, Enter and Esc,
// tab order, mnemonics and data exchange.
#include "UiFixture.h"

#include "resources/Resources.h"

namespace uitest {
namespace {

using DialogTest = UiTest;

// Hands back a const reference to the entry FindDialog located, so a test that wants another font
// size or an extra item changes its own copy.
const pfres::DialogTemplate& Template(int id) {
    const pfres::DialogTemplate* t = pfres::FindDialog(nullptr, pfres::ResourceName(id));
    EXPECT_NE(t, nullptr);
    return *t;
}

// GetWindowRect answers in screen coordinates; mapping from the null window to the dialog turns
// them into client coordinates, which the expected rectangles use.
RECT ChildRect(HWND dialog, int id) {
    RECT r{};
    HWND c = GetDlgItem(dialog, id);
    EXPECT_NE(c, nullptr) << "control " << id;
    GetWindowRect(c, &r);
    MapWindowRect(nullptr, dialog, &r);
    return r;
}

TEST_F(DialogTest, PasswordTemplateControlsSitAtTheirDialogUnitPixels) {
    HWND dlg = CreateDialogParam(nullptr, pfres::ResourceName(kPasswordTemplate), nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height: 160 * 7 / 4 = 280, and 71 * 13 / 8 = 115.375 becomes 115.
    RECT client;
    GetClientRect(dlg, &client);
    // 160 x 71 units at 7 x 13 base units: the 52 letters of DejaVu Sans at
    // 11 pixels average 7 pixels, its height is 13.
    EXPECT_EQ(client, (RECT{0, 0, 280, 115}));
    RECT window;
    GetWindowRect(dlg, &window);
    EXPECT_EQ(Width(window), 280 + 2 * 3);         // fixed frame on both sides
    EXPECT_EQ(Height(window), 115 + 19 + 2 * 3);   // caption and frame
    struct Expect {
        int id;
        RECT rect;
    };
    // Items are placed in the dialog's client coordinates; the edit's
    // sunken edge is inside its rectangle.
    HWND label = GetWindow(dlg, GW_CHILD);
    // The label is taken as the dialog's first child instead of by ID, so ChildRect cannot be used
    // and the mapping is repeated here.
    RECT l;
    GetWindowRect(label, &l);
    MapWindowRect(nullptr, dlg, &l);
    EXPECT_EQ(l, (RECT{12, 11, 268, 24}));
    for (const Expect& e : {Expect{1173, {12, 31, 268, 54}}, Expect{1000, {12, 59, 268, 75}},
                            Expect{IDOK, {39, 81, 127, 104}}, Expect{IDCANCEL, {154, 81, 242, 104}}})
        EXPECT_EQ(ChildRect(dlg, e.id), e.rect) << "control " << e.id;
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 1000)));   // created hidden
    EXPECT_EQ(GetWindowText(dlg), "Password needed");
    // These units must land on control 1173's pixels. Edges round to the nearest pixel: 7 * 7 / 4
    // = 12.25 gives 12, 19 * 13 / 8 = 30.875 gives 31, 153 * 7 / 4 = 267.75 gives 268.
    RECT du{7, 19, 7 + 146, 19 + 14};
    ASSERT_TRUE(MapDialogRect(dlg, &du));
    EXPECT_EQ(du, (RECT{12, 31, 268, 54}));
}

TEST_F(DialogTest, BaseUnitsAreTheDialogFontsAverageLetterWidthAndHeight) {
    // As the platform defines them: the 52 Latin letters' width / 26, halved
    // and rounded, and the font's height; whichever size the font has.
    for (int points : {8, 12}) {
        SCOPED_TRACE(points);
        // A copy, so that the changed font size stays out of the template the other tests look up.
        pfres::DialogTemplate tpl = Template(kPasswordTemplate);
        tpl.fontSize = points;
        HWND dlg = CreateDialogIndirectParam(nullptr, tpl, nullptr, nullptr, 0);
        ASSERT_NE(dlg, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0)));
        SIZE letters{};
        ASSERT_TRUE(GetTextExtentPoint32(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &letters));
        TEXTMETRIC metrics{};
        ASSERT_TRUE(GetTextMetrics(dc, &metrics));
        // The dialog still uses this font, so it is taken out of the context before the context
        // goes.
        SelectObject(dc, old);
        DeleteDC(dc);
        // Both divisions truncate, and the added 1 rounds the halving: letters 364 pixels wide
        // give 364 / 26 = 14, then 15 / 2 = 7.
        const int32_t x = (letters.cx / 26 + 1) / 2, y = metrics.tmHeight;
        RECT client{};
        GetClientRect(dlg, &client);
        EXPECT_EQ(client, (RECT{0, 0, MulDiv(tpl.cx, x, 4), MulDiv(tpl.cy, y, 8)}));
        // Four horizontal units and eight vertical ones make exactly one base unit, so the mapped
        // rectangle shows x and y directly.
        RECT du{4, 8, 4, 8};
        ASSERT_TRUE(MapDialogRect(dlg, &du));
        EXPECT_EQ(du, (RECT{x, y, x, y}));
        DestroyWindow(dlg);
    }
    // The default dialog font: "MS Shell Dlg" 8 on this layer.
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(7, 13));
}

// Ends the dialog with the command's own ID, which thereby becomes the result of the modal call.
// Returning 1 for WM_INITDIALOG leaves the choice of the first focus to the dialog manager.
intptr_t EndOnCommand(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t) {
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd, LOWORD(wParam));
        return 1;
    }
    return 0;
}

struct KeyCase {
    uint32_t key;
    intptr_t result;
};

class ModalKeys : public UiTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ModalKeys, EnterAndEscapeEndTheModalDialog) {
    TestDriver driver;
    // Queued before the dialog opens, because DialogBoxParam does not return until the dialog has
    // ended; the key has to come from inside its loop.
    driver.whenIdle([&] { driver.key(GetParam().key); });
    EXPECT_EQ(DialogBoxParam(nullptr, pfres::ResourceName(kPasswordTemplate), nullptr, EndOnCommand, 0),
              GetParam().result);
    EXPECT_TRUE(GetTopLevelWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, ModalKeys,
                         ::testing::Values(KeyCase{VK_RETURN, IDOK}, KeyCase{VK_ESCAPE, IDCANCEL}));

TEST_F(DialogTest, HeadlessModalDialogWithNobodyToAnswerIsCancelled) {
    int cancels = 0;
    // The dialog procedure is a plain function pointer, so the lambda cannot capture; it reaches
    // the local count through this static pointer.
    static int* counter;
    counter = &cancels;
    auto proc = [](HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
        if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            ++*counter;
            // 77 is neither IDCANCEL nor the -1 of a failed call, so seeing it as the result
            // proves that this line ended the dialog.
            EndDialog(hwnd, 77);
            return 1;
        }
        return message == WM_INITDIALOG;
    };
    EXPECT_EQ(DialogBoxParam(nullptr, pfres::ResourceName(kPasswordTemplate), nullptr, proc, 0), 77);
    EXPECT_EQ(cancels, 1);
}

TEST_F(DialogTest, ModalDialogDisablesItsOwnerWhileItRuns) {
    Recorder owner;
    HWND o = MakeFrame(&owner);
    TestDriver driver;
    bool disabledDuring = false;
    // The owner's state is sampled while the modal loop runs, since it is enabled again by the
    // time the call returns.
    driver.whenIdle([&] {
        disabledDuring = !IsWindowEnabled(o);
        driver.key(VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxParam(nullptr, pfres::ResourceName(kPasswordTemplate), o, EndOnCommand, 0), IDCANCEL);
    EXPECT_TRUE(disabledDuring);
    EXPECT_TRUE(IsWindowEnabled(o));
    EXPECT_EQ(GetActiveWindow(), o);
}

TEST_F(DialogTest, MissingTemplateOrUnknownControlClassCannotBeShown) {
    EXPECT_EQ(DialogBoxParam(nullptr, pfres::ResourceName(9999), nullptr, EndOnCommand, 0), -1);
    pfres::DialogTemplate bad = Template(kPasswordTemplate);
    // One item of an unregistered class is enough to fail the whole dialog; the window check at
    // the end makes sure no half-built dialog stays behind.
    bad.items.push_back({5, "NoSuchControl", "", WS_VISIBLE, 0, 0, 10, 10});
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, bad, nullptr, EndOnCommand, 0), -1);
    EXPECT_TRUE(GetTopLevelWindows().empty());
}

TEST_F(DialogTest, TabSkipsHiddenAndDisabledControlsAndWraps) {
    // A modeless dialog object: its pre-translation gives the keys their
    // dialog meaning in any loop.
    Dialog nav(nullptr, pfres::ResourceName(kNavigationTemplate));
    ASSERT_TRUE(nav.Create());
    HWND dlg = nav;
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 10));   // OnInitDialog said true
    TestDriver driver;
    std::vector<int> visited;
    // Five Tabs make one full round from control 10 back to it. The radio group counts as a single
    // stop: 20 is visited, 21 is not. The driver runs after every key so that the focus has moved
    // before it is read.
    for (int i = 0; i < 5; ++i) {
        driver.key(VK_TAB);
        driver.run();
        visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ(visited, (std::vector<int>{14, 20, IDOK, IDCANCEL, 10}));
    driver.key(VK_TAB, TestDriver::kShift);
    driver.run();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDCANCEL);
}

TEST_F(DialogTest, ArrowsMoveWithinARadioGroupAndCheckIt) {
    Dialog nav(nullptr, pfres::ResourceName(kNavigationTemplate));
    ASSERT_TRUE(nav.Create());
    HWND dlg = nav;
    SetFocus(GetDlgItem(dlg, 20));
    TestDriver driver;
    driver.key(VK_DOWN);
    driver.run();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 21);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 21), uint32_t(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 20), uint32_t(BST_UNCHECKED));
    driver.key(VK_DOWN);   // the group wraps
    driver.run();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 20);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 20), uint32_t(BST_CHECKED));
}

TEST_F(DialogTest, LabelMnemonicFocusesTheControlAfterIt) {
    Dialog nav(nullptr, pfres::ResourceName(kNavigationTemplate));
    ASSERT_TRUE(nav.Create());
    TestDriver driver;
    // Focus starts on control 10, so finding it on 14 is the work of Alt+N.
    driver.key('N', TestDriver::kAlt);
    driver.run();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 14);
}

class LengthDialog : public Dialog {
public:
    LengthDialog() : Dialog(nullptr, pfres::ResourceName(kNavigationTemplate)) {}
    std::string name = "abc";
    int option = 1;

protected:
    // MaxChars receives no control ID, so it follows the Text call for the edit it limits. The
    // same function serves both directions, filling the controls and reading them back on OK.
    void DoDataExchange(DataExchange* dx) override {
        dx->Text(14, name);
        dx->MaxChars(name, 3);
        dx->Check(20, option);
    }
};

TEST_F(DialogTest, DataExchangeLimitsTheEditAndRefusesATooLongText) {
    TestDriver driver;
    LengthDialog dlg;
    // Both start at values the checks below reject, so a step that did not run cannot pass
    // unnoticed.
    std::string limitSeen;
    int boxesAfterOk = -1;
    driver.whenIdle([&] {
        HWND edit = dlg.GetDlgItem(14);
        limitSeen = std::to_string(SendMessage(edit, EM_GETLIMITTEXT));
        SetWindowText(edit, "abcd");   // a program may put in more than typing could
        driver.key(VK_RETURN);
    });
    // Runs once the refusal has been shown and answered. The dialog must still be open, with the
    // focus back on the offending edit, so that a second Enter can succeed.
    driver.whenIdle([&] {
        boxesAfterOk = int(driver.messageBoxes().size());
        EXPECT_EQ(GetFocus(), dlg.GetDlgItem(14));
        // Three characters just meet the limit, and they differ from the initial "abc", so the
        // final check shows that the text was really read back.
        SetWindowText(dlg.GetDlgItem(14), "xyz");
        driver.key(VK_RETURN);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(limitSeen, "3");
    EXPECT_EQ(boxesAfterOk, 1);
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Please enter no more than 3 characters.");
    EXPECT_EQ(dlg.name, "xyz");
    EXPECT_EQ(dlg.option, 1);
}

TEST_F(DialogTest, DialogItemHelpersReadAndWriteNumbers) {
    HWND dlg = CreateDialogParam(nullptr, pfres::ResourceName(kNavigationTemplate), nullptr, EndOnCommand, 0);
    ASSERT_NE(dlg, nullptr);
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Blanks around a number are accepted, but an empty text, trailing letters or a value above
    // the 32-bit maximum of 2147483647 fail and give 0.
    for (const Case& c : {Case{"42", true, 42}, Case{" -7 ", true, -7}, Case{"", false, 0}, Case{"12a", false, 0},
                          Case{"99999999999", false, 0}}) {
        SetDlgItemText(dlg, 10, c.text);
        // Starts as the opposite of the expected flag, so the call has to write it for the check
        // to pass.
        bool ok = !c.ok;
        EXPECT_EQ(GetDlgItemInt(dlg, 10, &ok, true), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_FALSE(SetDlgItemText(dlg, 555, "x"));
}

} // namespace
} // namespace uitest
