// The save/delete, set-frame and chip-size panels in the live window, over
// the scripted camera API.
#include "../dialog/DialogSupport.h"

#include "live/ReferencePanels.h"
#include "live/SidePanelResources.h"
#include "live/WorkPanels.h"

#include "Hardware.h"
#include "ModeRecord.h"

#include "ui/Controls.h"
#include "ui/Lists.h"
#include "ui/Messages.h"
#include "ui/TestDriver.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

using pfui::TestDriver;
namespace fs = std::filesystem;

// Fixture for tests that put one side panel at a time into the open window, drive it with the
// messages a user's actions would cause, and read the result back from the controls, the files and
// the capabilities.
class WorkPanels : public dlgtest::Fixture {
protected:
    void SetUp() override {
        dlgtest::Fixture::SetUp();
        // A fatal failure inside OpenWindow only leaves that function; the macro makes SetUp
        // return as well, and gtest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    }
    // Swaps the window's current panel for `panel`. The old one is closed before its pointer is
    // overwritten, and pointer and id are stored first because ShowPanel takes no arguments. It is
    // a template so that callers get the concrete type back and can reach members such as Name()
    // or Rect().
    template <typename Panel>
    Panel* Show(Panel* panel, int id) {
        Dlg()->ClosePanel();
        Dlg()->m_pPanel = panel;
        Dlg()->m_PanelId = id;
        Dlg()->ShowPanel();
        // EXPECT rather than ASSERT: the fatal form returns without a value, which does not
        // compile in a function that returns one.
        EXPECT_NE(panel->handle(), nullptr);
        return panel;
    }
    static TestDriver::ControlState Item(pfui::HWND panel, int id) {
        return TestDriver::state(pfui::GetDlgItem(panel, id));
    }
    static bool Shown(pfui::HWND panel, int id) { return (Item(panel, id).style & pfui::WS_VISIBLE) != 0; }
    // Types `text` into the name box as the user would leave it.
    static void Type(pfui::HWND panel, const std::string& text) {
        pfui::HWND combo = pfui::GetDlgItem(panel, live::kIdNameCombo);
        pfui::SetWindowText(combo, text);
        // The notification is sent by hand, and only after the text is in place, so that the
        // panel's handler reads the new name.
        pfui::SendMessage(panel, pfui::WM_COMMAND, pfui::MAKEWPARAM(live::kIdNameCombo, pfui::CBN_EDITCHANGE),
                          reinterpret_cast<intptr_t>(combo));
    }
    // The message goes to the panel and not to the button, so a disabled button does not stop it;
    // what the panel then refuses, its own handler refuses.
    static void Click(pfui::HWND panel, int id) {
        pfui::SendMessage(panel, pfui::WM_COMMAND, pfui::MAKEWPARAM(id, pfui::BN_CLICKED), 0);
    }
    static void Write(const fs::path& file, bool writable = true) {
        // The temporary stream closes the file at the end of this statement, before the
        // permissions change.
        std::ofstream(file) << "set";
        fs::permissions(file, writable ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::owner_read);
    }
    // The panel and File() both take the suffix from here, so the files a test writes carry the
    // names the panel looks for: File("beta") is "beta." plus the camera's tag plus " Cfg".
    std::string Suffix() { return Hardware()->GetCameraFileTag() + " Cfg"; }
    fs::path File(const std::string& name) { return CommonFolder() / (name + "." + Suffix()); }
    CSaveDeleteDlg2* ShowSaveDelete() {
        return Show(new CSaveDeleteDlg2(source_.get(), Dlg(), CAP_CONFIGURATION, Suffix(), "Save / Delete", ""),
                    live::kPanelSaveDelete);
    }
    // Adds `name` to the offered values without asking for it to become current, and creates no
    // file; a test that needs the file writes it separately.
    void Offer(const std::string& name) {
        source_->GetCap(CAP_CONFIGURATION)->SetString(name, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
    }
};

TEST_F(WorkPanels, TheSaveDeleteNameCheck) {
    fs::create_directories(CommonFolder());
    Write(File("writable"));
    Write(File("readonly"), false);
    Write(File(""));
    Offer("listed");
    Write(File("listed"));
    // `save` and `del` are the enabled states of the two buttons, `hint` and `icon` the visibility
    // of the two marks. The rows run in order on one panel, so each also proves that the marks of
    // the row before are gone.
    struct Case {
        const char* typed;
        bool save, del, hint, icon;
    } cases[] = {
        {"new set", true, false, false, false},
        {"a/b", false, false, true, false},
        {"new set", true, false, false, false},   // the hint goes with the slash
        {"(None)", false, false, false, false},
        {"readonly", false, false, false, true},
        {"writable", true, true, false, false},   // not listed, but its file may be changed
        {"", true, true, false, false},           // the file of the suffix alone
        {"listed", true, true, false, false},
        {"x\xC2\xABy", false, false, true, false},
    };
    auto* panel = ShowSaveDelete();
    const pfui::HWND window = panel->handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(window, c.typed);
        EXPECT_EQ(panel->Name(), c.typed);
        // In this panel the button with the cancel id is the one that saves.
        EXPECT_EQ(Item(window, live::kIdCancelButton).enabled, c.save);
        EXPECT_EQ(Item(window, live::kIdDeleteButton).enabled, c.del);
        EXPECT_EQ(Shown(window, live::kIdForbiddenHint), c.hint);
        EXPECT_EQ(Shown(window, live::kIdReadOnlyIcon), c.icon);
    }
}

// Deleting needs both an offered name and a file or link on disk. "folder" is offered but is a
// directory, and "unlisted" has a file but is never offered; both must survive.
TEST_F(WorkPanels, DeleteRemovesOnlyAListedFileOrLinkOfTheDataFolder) {
    fs::create_directories(CommonFolder());
    const fs::path outside = folder_ / "outside.txt";
    std::ofstream(outside) << "keep";
    for (const char* name : {"alpha", "beta", "linked", "folder"}) Offer(name);
    Write(File("alpha"));
    Write(File("beta"));
    fs::create_symlink(outside, File("linked"));
    fs::create_directories(File("folder"));
    CTWAINCap* cap = source_->GetCap(CAP_CONFIGURATION);
    // Looks for `name` among the allowed values. An entry may carry more text after a tab, so only
    // the part before it is compared; without a tab the whole text is.
    auto offered = [cap](const std::string& name) {
        std::string text;
        int position = -1;
        for (int guard = cap->GetItemCount() + 1; guard > 0; --guard) {
            if (cap->GetItemText(&text, CAPITEM_ALLOWED, &position) && text.substr(0, text.find('\t')) == name)
                return true;
            // Position -1 starts the walk and also marks its end. It is checked after the
            // comparison so that the last entry is still looked at.
            if (position == -1) break;
        }
        return false;
    };
    auto* panel = ShowSaveDelete();
    const pfui::HWND window = panel->handle();
    pfui::HWND combo = pfui::GetDlgItem(window, live::kIdNameCombo);
    // A start index of -1 makes the search cover the list from its first entry.
    auto listed = [combo](const char* name) {
        return pfui::SendMessage(combo, pfui::CB_FINDSTRINGEXACT, uintptr_t(-1), reinterpret_cast<intptr_t>(name)) !=
               pfui::CB_ERR;
    };

    Type(window, "beta");
    Click(window, live::kIdDeleteButton);
    EXPECT_FALSE(fs::exists(File("beta")));
    EXPECT_FALSE(listed("beta"));
    EXPECT_FALSE(offered("beta"));
    // The first offered value is current.
    std::string first, current;
    for (int position = -1, guard = cap->GetItemCount() + 1; guard > 0 && first.empty(); --guard) {
        if (cap->GetItemText(&first, CAPITEM_ALLOWED, &position)) first = first.substr(0, first.find('\t'));
        if (position == -1) break;
    }
    ASSERT_TRUE(cap->GetString(&current, CAPITEM_CURRENT, nullptr));
    EXPECT_EQ(current, first);
    EXPECT_EQ(pfui::GetWindowText(combo), "beta");   // the edit keeps the name
    // Both buttons are off although the edit still holds a name; the next Type() runs the name
    // check again.
    EXPECT_FALSE(Item(window, live::kIdCancelButton).enabled);
    EXPECT_FALSE(Item(window, live::kIdDeleteButton).enabled);

    // A link goes itself; what it points to stays.
    Type(window, "linked");
    Click(window, live::kIdDeleteButton);
    // is_symlink looks at the link itself. exists() would follow it, and would also be false for a
    // link left behind with its target deleted.
    EXPECT_FALSE(fs::is_symlink(File("linked")));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(listed("linked"));

    // A folder at the name is no file: nothing changes.
    Type(window, "folder");
    Click(window, live::kIdDeleteButton);
    EXPECT_TRUE(fs::is_directory(File("folder")));
    EXPECT_TRUE(listed("folder"));
    EXPECT_TRUE(offered("folder"));

    // A name that is not listed is not deleted, even when its file exists.
    Write(File("unlisted"));
    Type(window, "unlisted");
    // The name check enables the delete button for an unlisted name with a writable file, so the
    // refusal has to come from the delete step itself.
    Click(window, live::kIdDeleteButton);
    EXPECT_TRUE(fs::exists(File("unlisted")));
    EXPECT_TRUE(fs::exists(File("alpha")));
}

TEST_F(WorkPanels, SetFrameEditsLimitTheRectangleAndStoreItQuietly) {
    // A capture format of 1360 x 1024 as the current format value (the
    // record outlives the source, which may read it until it closes).
    static CMode mode;
    mode.m_ModeId = 1;
    mode.m_Width = 1360;
    mode.m_Height = 1024;
    mode.m_Channels = 3;
    mode.m_Bits = 14;
    mode.m_BytesPerSample = 2;
    CTWAINCap* format = Hardware()->m_caps.Find(ICAP_CAPT_FORMAT_ID);
    ASSERT_NE(format, nullptr);
    CCapItem* item = nullptr;
    format->SetValue(0, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT, true, &item, false);
    ASSERT_NE(item, nullptr);
    item->SetUserData(&mode);
    CTWAINCap* frame = source_->GetCap(ICAP_ROI);
    CTWAINCap* enable = source_->GetCap(ICAP_USE_ROI);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(enable, nullptr);
    // Starts at 0 so that the 1 seen with the panel open and the 0 after OK are both real changes.
    enable->SetValue(0, CAPITEM_CURRENT, false, nullptr, true);
    frame->SetFrame(1000, 1000, 3000, 4000, CAPITEM_CURRENT, nullptr, true);
    auto* panel = Show(new CSetFrameDlg(frame, enable, Dlg()), live::kPanelSetFrame);
    const pfui::HWND window = panel->handle();
    EXPECT_EQ(enable->GetCurrentValue(), 1.0);   // drawn while the panel is open
    const pfui::SIZE image = Hardware()->GetImageSize(2);
    // The cases below need room for a frame 4 wide at left 3, and for a left of cx - 2.
    ASSERT_GT(image.cx, 8);
    // The capability holds the frame in space 3 while the edits show space 2, hence 3 to 2 here
    // and 2 to 3 when the stored value is checked.
    const pfui::RECT start = Hardware()->TransformRect(pfui::RECT{1000, 1000, 3000, 4000}, 3, 2, false, false);
    EXPECT_EQ(Item(window, live::kIdFrameLeft).text, std::to_string(start.left));
    EXPECT_EQ(Item(window, live::kIdFrameWidth).text, std::to_string(start.right - start.left));
    const int32_t width = start.right - start.left;

    // Each case starts from the rectangle the one before left. In an image 600 wide with a frame
    // 100 wide, typing a left of 600 gives 500, which keeps the width; the last left of 3 fits
    // because the width is 4 by then.
    struct Case {
        const char* name;
        int edit;
        std::string typed;
        std::string shown;   // the edit's text after the change
    } cases[] = {
        {"a left beyond the room", live::kIdFrameLeft, std::to_string(image.cx), std::to_string(image.cx - width)},
        {"a width of 2", live::kIdFrameWidth, "2", "4"},
        {"an empty height", live::kIdFrameHeight, "", "4"},
        {"a pasted negative top", live::kIdFrameTop, "-5", "0"},
        {"a left within the room", live::kIdFrameLeft, "3", "3"},
    };
    CTWAINCap* probe = frame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No notification is sent by hand here: setting the text alone has to make the panel
        // correct the edit and store the frame.
        pfui::SetDlgItemText(window, c.edit, c.typed);
        EXPECT_EQ(Item(window, c.edit).text, c.shown);
        const int32_t* r = panel->Rect();
        EXPECT_LE(r[2], image.cx);
        EXPECT_LE(r[3], image.cy);
        EXPECT_GE(r[2] - r[0], 0);
        // The capability must follow after every single edit, not just on OK.
        const pfui::RECT stored = Hardware()->TransformRect(pfui::RECT{r[0], r[1], r[2], r[3]}, 2, 3, false, false);
        int32_t now[4];
        ASSERT_TRUE(probe->GetFrame(now, CAPITEM_CURRENT));
        EXPECT_EQ(now[0], stored.left);
        EXPECT_EQ(now[1], stored.top);
        EXPECT_EQ(now[2], stored.right);
        EXPECT_EQ(now[3], stored.bottom);
    }
    // A width larger than the room left ends at the image's edge.
    pfui::SetDlgItemText(window, live::kIdFrameLeft, std::to_string(image.cx - 2));
    pfui::SetDlgItemText(window, live::kIdFrameWidth, "100000");
    EXPECT_EQ(panel->Rect()[2], image.cx);
    // OK alone restores the display switch.
    Click(window, live::kIdMainButton);
    EXPECT_FALSE(pfui::IsWindow(window));
    EXPECT_EQ(enable->GetCurrentValue(), 0.0);
}

TEST_F(WorkPanels, ChipSizeShowsTheSensorAndPixelSizeReadOnly) {
    // Set before the panel is built. The panel shows these divided by 100 with four decimals: 645
    // gives 6.4500, and 1 gives 0.0100, which fewer than two decimals would lose.
    Hardware()->m_nPixelRefX = 645;
    Hardware()->m_nPixelRefY = 1;
    auto* panel = Show(new CChipSizeDlg(source_.get(), Dlg()), live::kPanelChipSize);
    const pfui::HWND window = panel->handle();
    EXPECT_EQ(Item(window, live::kIdPixelWidth).text, "6.4500");
    EXPECT_EQ(Item(window, live::kIdPixelHeight).text, "0.0100");
    // Compared with the source's own text, so the test does not depend on the sensor size the
    // scripted camera reports.
    EXPECT_EQ(Item(window, live::kIdSensorWidth).text,
              source_->GetCapString(CAP_CHIPSIZE_WIDTH, "", CAPITEM_CURRENT));
    for (int id : {live::kIdSensorWidth, live::kIdSensorHeight, live::kIdPixelWidth, live::kIdPixelHeight})
        EXPECT_TRUE(Item(window, id).style & pfui::ES_READONLY);
    Click(window, live::kIdMainButton);
    EXPECT_FALSE(pfui::IsWindow(window));
}

} // namespace
