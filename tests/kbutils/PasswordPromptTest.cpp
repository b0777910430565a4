// The archive password prompt, driven as a person would: through the test
// driver, while the export runs its modal dialog.
#include "kbutils/KbUtils.h"

#include "FreedMemoryWatch.h"
#include "KbUtilsFixture.h"

#include "ui/Controls.h"
#include "ui/Raster.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include "base/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

namespace {

using namespace pfui;
using kbtest::Take;

constexpr int kEdit = 1173;
constexpr int kCheckBox = 1000;

// Creates the directory on first use; create_directories does nothing if it is already there.
std::string PicturePath(const std::string& name) {
    std::filesystem::create_directories(VXC_PICTURES_DIR);
    return std::string(VXC_PICTURES_DIR) + "/" + name;
}

// Base of the prompt tests. A test hands Run the export to call and the step that plays the user;
// the export blocks in its modal loop, the loop runs the step when idle, and the step has to close
// the dialog so that the export returns.
class PasswordPrompt : public ::testing::Test {
protected:
    // Destroys windows that a failed test left open, as the next test finds its dialog through
    // GetActiveWindow and would otherwise meet the old one.
    void TearDown() override {
        for (HWND h : GetTopLevelWindows()) DestroyWindow(h);
    }

    // Runs `prompt` with `step` queued for the dialog's loop; the step gets
    // the dialog's window.
    int32_t Run(const std::function<int32_t()>& prompt, const std::function<void(HWND)>& step) {
        // Queued before the prompt is called, because control does not come back from prompt()
        // until the dialog has closed. The step is copied into the queued function, while the
        // variables it captured by reference stay in the test, which is still waiting in Run.
        driver.whenIdle([step] {
            HWND dialog = GetActiveWindow();
            // A failed ASSERT leaves only this queued function, so the step is skipped and the
            // test goes on after the prompt returns.
            ASSERT_NE(dialog, nullptr);
            step(dialog);
        });
        return prompt();
    }

    TestDriver driver;
};

// The initial password has exactly 14 characters, so it also shows that a text as long as the
// limit passes the check on OK.
TEST_F(PasswordPrompt, InitialPasswordIsMaskedAndComesBackUnchangedOnOk) {
    pfcom::BSTR password = nullptr;
    // Filled in while the dialog is open and checked afterwards, since its controls are gone once
    // the export has returned.
    TestDriver::ControlState edit, check;
    std::string title;
    const int32_t result = Run([&] { return GetPassword(nullptr, &password, "initial secret"); },
                               [&](HWND dialog) {
                                   title = GetWindowText(dialog);
                                   edit = TestDriver::state(GetDlgItem(dialog, kEdit));
                                   check = TestDriver::state(GetDlgItem(dialog, kCheckBox));
                                   EXPECT_TRUE(SaveWindowPicture(dialog, PicturePath("password-prompt.png")));
                                   // The click comes last, after everything has been read from the
                                   // open dialog.
                                   driver.clickControl(dialog, IDOK);
                               });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Take(password), "initial secret");
    EXPECT_EQ(title, "Password needed");
    EXPECT_EQ(edit.text, "initial secret");
    EXPECT_NE(edit.passwordChar, 0);   // shown masked
    EXPECT_TRUE(edit.focused);
    EXPECT_EQ(edit.limit, 14);
    EXPECT_FALSE(check.visible);
}

TEST_F(PasswordPrompt, FifteenthTypedCharacterHasNoEffect) {
    pfcom::BSTR password = nullptr;
    std::string shown;
    const int32_t result = Run([&] { return GetPasswordW(nullptr, &password, nullptr); },
                               [&](HWND dialog) {
                                   // Fifteen letters, a to o: the last one must be dropped as it
                                   // is typed, so the field ends with n.
                                   driver.type("abcdefghijklmno");
                                   // Lets the typed keys reach the edit field; without it the text
                                   // could be read too early.
                                   driver.run();
                                   shown = GetWindowText(GetDlgItem(dialog, kEdit));
                                   driver.key(VK_RETURN);
                               });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, "abcdefghijklmn");
    EXPECT_EQ(Take(password), "abcdefghijklmn");
}

// One row of the check box test: which form is called, what the user does, and what must be seen
// and stored.
struct CheckCase {
    const char* name;
    // True calls GetPasswordEx, false GetPassword, which has no flag parameter at all.
    bool extended;
    // Passed on as the last argument of the extended form; the plain form does not use it.
    int32_t show;
    bool tick;
    bool visible;
    int32_t stored;   // what the flag variable holds afterwards (it starts at 7)
};

class PasswordCheckBox : public PasswordPrompt, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PasswordCheckBox, ShownOnRequestAndStoredOnlyByTheExtendedForm) {
    const CheckCase& c = GetParam();
    pfcom::BSTR password = nullptr;
    // 7 is neither of the values the prompt stores, so an untouched variable can be told from one
    // set to 0 or 1.
    int32_t trusted = 7;
    // Starts as the opposite of what is expected, so the test fails if the step never runs.
    bool visible = !c.visible;
    const int32_t result = Run(
        [&] {
            return c.extended ? GetPasswordEx(nullptr, &password, &trusted, "pw", "", c.show)
                              : GetPassword(nullptr, &password, "pw");
        },
        [&](HWND dialog) {
            visible = IsWindowVisible(GetDlgItem(dialog, kCheckBox));
            if (c.tick) driver.clickControl(dialog, kCheckBox);
            driver.run();
            // Only the rows that show the box take a picture; both write the same file, so the
            // later one remains.
            if (c.show) {
                EXPECT_TRUE(SaveWindowPicture(dialog, PicturePath("password-prompt-checkbox.png")));
            }
            driver.clickControl(dialog, IDOK);
        });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(visible, c.visible);
    // The extended form stores 0 even when the box stays hidden; only the plain form leaves the 7.
    EXPECT_EQ(trusted, c.stored);
    EXPECT_EQ(Take(password), "pw");
}

// The name of each row becomes the end of the test's name, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Forms, PasswordCheckBox,
                         ::testing::Values(CheckCase{"ExtendedTicked", true, 1, true, true, 1},
                                           CheckCase{"ExtendedShownNotTicked", true, 1, false, true, 0},
                                           CheckCase{"ExtendedHidden", true, 0, false, false, 0},
                                           CheckCase{"Plain", false, 0, false, false, 7}),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST_F(PasswordPrompt, TitleNamesTheArchiveUnlessTheNameIsEmpty) {
    struct Case {
        const char16_t* archive;
        const char* title;
    };
    // An empty name and a null name must both give the plain title, without a dangling "for".
    for (const Case& c : {Case{u"Holiday 2003", "Password needed for Holiday 2003"}, Case{u"", "Password needed"},
                          Case{nullptr, "Password needed"}}) {
        pfcom::BSTR password = nullptr;
        int32_t trusted = 0;
        std::string title;
        EXPECT_EQ(Run([&] { return GetPasswordExW(nullptr, &password, &trusted, u"x", c.archive, 0); },
                      [&](HWND dialog) {
                          title = GetWindowText(dialog);
                          // Escape ends the dialog as Cancel does, so each pass expects the result
                          // 2 and a password that is still null.
                          driver.key(VK_ESCAPE);
                      }),
                  2);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(password, nullptr);
    }
}

TEST_F(PasswordPrompt, CancelLeavesTheCallersVariables) {
    pfcom::BSTR password = pfcom::SysAllocStringUtf8("old");
    // Kept to compare the pointer later: after Cancel the caller must still hold the same string,
    // not a new one with equal text.
    pfcom::BSTR before = password;
    int32_t trusted = 7;
    const int32_t result = Run([&] { return GetPasswordEx(nullptr, &password, &trusted, "new", "Archive", 1); },
                               [&](HWND dialog) {
                                   // Ticks the box and types before cancelling, so there is
                                   // something that could wrongly be written back.
                                   driver.clickControl(dialog, kCheckBox);
                                   driver.type("typed");
                                   driver.run();
                                   driver.clickControl(dialog, IDCANCEL);
                               });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(password, before);
    EXPECT_EQ(trusted, 7);
    EXPECT_EQ(Take(password), "old");
}

TEST_F(PasswordPrompt, OkReplacesTheCallersStringAndKeepsItsOwner) {
    // A real window to act as the parent, so that the disabling and enabling around a modal dialog
    // can be observed.
    struct Owner : Window {
    } owner;
    ASSERT_TRUE(owner.CreateEx(0, WC_DIALOG, "Archive", WS_POPUP | WS_CAPTION | WS_VISIBLE, RECT{100, 100, 500, 400},
                               nullptr, 0));
    pfcom::BSTR password = pfcom::SysAllocStringUtf8("previous");
    bool ownerDisabled = false;
    const int32_t result = Run([&] { return GetPassword(owner, &password, nullptr); },
                               [&](HWND dialog) {
                                   // Has to be read during the dialog, because the owner is
                                   // enabled again by the time the export returns.
                                   ownerDisabled = !IsWindowEnabled(owner);
                                   EXPECT_EQ(GetParent(dialog), owner.handle());
                                   driver.type("fresh");
                                   driver.key(VK_RETURN);
                               });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(Take(password), "fresh");
}

TEST_F(PasswordPrompt, NarrowFormsKeepEveryCharacterOfThePassword) {
    // German, the euro sign and a character beyond the 16-bit plane.
    const std::string initial = "Gr\xC3\xBC\xC3\x9F" "e\xE2\x82\xAC\xF0\x9D\x84\x9E";
    pfcom::BSTR password = nullptr;
    EXPECT_EQ(Run([&] { return GetPassword(nullptr, &password, initial.c_str()); },
                  [&](HWND dialog) { driver.clickControl(dialog, IDOK); }),
              1);
    ASSERT_NE(password, nullptr);
    // Compared as UTF-16 by the stored length: the seven characters make eight units, as the last
    // one needs a surrogate pair.
    EXPECT_EQ(std::u16string(password, pfcom::SysStringLen(password)), pfbase::Utf8ToUtf16(initial));
    // Take frees the string, so the variable is set to null first and the next prompt does not
    // receive a dangling pointer.
    EXPECT_EQ(Take(std::exchange(password, nullptr)), initial);
    // Typed in the narrow extended form as well.
    int32_t trusted = 0;
    EXPECT_EQ(Run([&] { return GetPasswordEx(nullptr, &password, &trusted, nullptr, "\xC3\x84rchiv", 0); },
                  [&](HWND dialog) {
                      EXPECT_EQ(GetWindowText(dialog), "Password needed for \xC3\x84rchiv");
                      // Two characters in five bytes, to show that typed text is not cut or
                      // converted byte by byte.
                      driver.type("\xC3\xA5\xE6\x97\xA5");
                      driver.key(VK_RETURN);
                  }),
              1);
    EXPECT_EQ(Take(password), "\xC3\xA5\xE6\x97\xA5");
}

// The edit limit only holds back typing, so an initial text of 15 characters gets into the field
// and has to be caught when OK is pressed.
TEST_F(PasswordPrompt, OverlongInitialPasswordIsRefusedByTheCheckOnOk) {
    pfcom::BSTR password = nullptr;
    bool stillOpen = false;
    // The two steps are queued directly, without Run, as the dialog must survive the first Return
    // and still be there for the second step.
    driver.whenIdle([&] { driver.key(VK_RETURN); });
    driver.whenIdle([&] {
        stillOpen = GetActiveWindow() != nullptr && GetWindowText(GetActiveWindow()) == "Password needed";
        HWND edit = GetFocus();
        // Selects the whole text, so the typing replaces the 15 characters and is not added to
        // them.
        SendMessage(edit, EM_SETSEL, 0, -1);
        driver.type("short");
        driver.key(VK_RETURN);
    });
    EXPECT_EQ(GetPassword(nullptr, &password, "fifteen letters"), 1);
    EXPECT_TRUE(stillOpen);
    // Exactly one message: the first Return is refused and the second, with five characters, is
    // accepted.
    ASSERT_EQ(driver.messageBoxes().size(), 1u);
    EXPECT_EQ(driver.messageBoxes()[0].text, "Please enter no more than 14 characters.");
    EXPECT_EQ(Take(password), "short");
}

TEST_F(PasswordPrompt, NobodyToAnswerCancelsTheHeadlessPrompt) {
    pfcom::BSTR password = nullptr;
    int32_t trusted = 3;
    // No step is queued, so nothing would ever close the dialog; the call has to return by itself
    // with the result of Cancel.
    EXPECT_EQ(GetPasswordEx(nullptr, &password, &trusted, "pw", "A", 1), 2);
    EXPECT_EQ(password, nullptr);
    EXPECT_EQ(trusted, 3);
    EXPECT_TRUE(GetTopLevelWindows().empty());
}

TEST_F(PasswordPrompt, NoCopyOfTheEnteredPasswordIsLeftInFreedMemory) {
    // Made before the watch begins and destroyed at the end of the test, so its own buffer is not
    // counted.
    const std::u32string secret = U"Zq9#Kv7!mW2$xB";   // 14 characters
    const std::string typed = "Zq9#Kv7!mW2$xB";
    pfcom::BSTR password = nullptr;
    kbtest::WatchFreedMemory(secret);
    const int32_t result = Run([&] { return GetPasswordW(nullptr, &password, nullptr); },
                               [&](HWND) {
                                   driver.type(typed);
                                   driver.key(VK_RETURN);
                               });
    // The watch ends before the checks and before Take, whose own copy of the password and release
    // of the string must not count.
    const size_t leftBehind = kbtest::StopWatchingFreedMemory();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(leftBehind, 0u);
    EXPECT_EQ(Take(password), typed);
}

TEST_F(PasswordPrompt, NoCopyOfTheInitialPasswordIsLeftInFreedMemory) {
    const std::u32string secret = U"\u00C4pfel-\u20AC-\u00DFtra\u00DFe";   // 14 characters, not all ASCII
    // The literal is split before the last e, because a \x escape takes in every hex digit that
    // follows and would swallow it.
    const std::string initial = "\xC3\x84pfel-\xE2\x82\xAC-\xC3\x9Ftra\xC3\x9F" "e";
    pfcom::BSTR password = nullptr;
    kbtest::WatchFreedMemory(secret);
    // Here the password comes in through the narrow parameter, so copies made while converting it
    // to wider text are covered as well.
    const int32_t result = Run([&] { return GetPassword(nullptr, &password, initial.c_str()); },
                               [&](HWND) { driver.key(VK_RETURN); });
    const size_t leftBehind = kbtest::StopWatchingFreedMemory();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(leftBehind, 0u);
    EXPECT_EQ(Take(password), initial);
}

} // namespace
