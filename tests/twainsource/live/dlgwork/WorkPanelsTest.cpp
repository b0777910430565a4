// The save/delete, set-frame and chip-size panels in the live window, over
// the scripted camera API.
#include "WorkFixture.h"

#include "live/WorkPanels.h"

#include "ui/Lists.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class WorkPanels : public worktest::Fixture {
protected:
    // Puts `text` into the name box as the user would leave it: the box's
    // edit tells the panel of the change once.
    static void Type(pfui::HWND panel, const std::string& text) {
        pfui::SetWindowText(pfui::GetDlgItem(panel, live::kIdNameCombo), text);
    }
    static void Write(const fs::path& file, bool writable = true) {
        std::ofstream(file) << "set";
        fs::permissions(file, writable ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::owner_read);
    }
    std::string Suffix() { return Hardware()->GetCameraFileTag() + " Cfg"; }
    fs::path File(const std::string& name) { return CommonFolder() / (name + "." + Suffix()); }
    CSaveDeleteDlg2* ShowSaveDelete() {
        return Show(new CSaveDeleteDlg2(Dlg()->PanelHost(), CAP_CONFIGURATION, Suffix(), "Save / Delete", ""),
                    live::kPanelSaveDelete);
    }
    void Offer(const std::string& name) {
        source_->GetCap(CAP_CONFIGURATION)->SetString(name, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
    }
};

TEST_F(WorkPanels, TheSaveDeleteNameCheck) {
    fs::create_directories(CommonFolder());
    Offer("listed");
    enum Present { kNoFile, kWritable, kReadOnly };
    // Typed one after the other: the hint and the icon may keep their
    // states from the row before.
    struct Case {
        const char* typed;
        Present file;   // of the typed name, before it is typed
        bool save, del, hint, icon, beep;
    } cases[] = {
        {"new set", kNoFile, true, false, false, false, false},
        {"a/b", kNoFile, false, false, true, false, true},
        {"a/bc", kNoFile, false, false, true, false, true},   // a sound at every change
        {"(None)", kWritable, false, false, true, false, false},   // the hint stays
        {"new set", kNoFile, true, false, false, false, false},   // the hint goes with the slash
        {"(None)", kNoFile, false, false, false, false, false},
        {"readonly", kReadOnly, false, false, false, true, false},
        {"readonly|", kNoFile, false, false, true, true, true},   // the icon stays
        {"(None)", kReadOnly, false, false, true, true, false},
        {"writable", kWritable, true, true, false, false, false},   // not listed, but its file may be changed
        {"", kWritable, true, true, false, false, false},           // the file of the suffix alone
        {"", kNoFile, false, false, false, false, false},
        {"", kReadOnly, false, false, false, true, false},
        {"listed", kWritable, true, true, false, false, false},
        {"x\xC2\xABy", kNoFile, false, false, true, false, true},
        {"x\xC2\xBB", kNoFile, false, false, true, false, true},
    };
    auto* panel = ShowSaveDelete();
    const pfui::HWND window = panel->handle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (!live::HasForbiddenCharacter(c.typed)) {
            fs::remove(File(c.typed));
            if (c.file != kNoFile) Write(File(c.typed), c.file == kWritable);
        }
        const size_t beeps = driver_.beeps().size();
        Type(window, c.typed);
        EXPECT_EQ(panel->Name(), c.typed);
        EXPECT_EQ(Item(window, live::kIdCancelButton).enabled, c.save);
        EXPECT_EQ(Item(window, live::kIdDeleteButton).enabled, c.del);
        EXPECT_EQ(Shown(window, live::kIdForbiddenHint), c.hint);
        EXPECT_EQ(Shown(window, live::kIdReadOnlyIcon), c.icon);
        const auto heard = driver_.beeps();
        ASSERT_EQ(heard.size(), beeps + (c.beep ? 1 : 0));
        if (c.beep) {
            EXPECT_EQ(heard.back(), 0x30u);   // the exclamation sound
        }
    }
}

TEST_F(WorkPanels, TheListOpensOnTheCurrentValueAndASelectionIsChecked) {
    fs::create_directories(CommonFolder());
    for (const char* name : {"(None)", "Daylight", "Daylight 2", "Halogen"}) Offer(name);
    Write(File("Halogen"));
    CTWAINCap* cap = source_->GetCap(CAP_CONFIGURATION);
    const struct Case {
        const char* name;
        const char* current;
        uint32_t hidden;       // CAPITEM_HIDDEN for a value never offered
        const char* shown;     // in the name box at set-up
        bool save, del;
    } cases[] = {
        {"a listed value", "Halogen", 0, "Halogen", true, true},
        {"the first entry it begins", "day", CAPITEM_HIDDEN, "Daylight", true, false},
        {"a hidden value", "(Last used)", CAPITEM_HIDDEN, "", false, false},
        {"no file", "(None)", 0, "(None)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hidden) cap->SetString(c.current, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_HIDDEN, true, nullptr, false);
        ASSERT_EQ(cap->SetString(c.current, CAPITEM_CURRENT, false, nullptr, true), TWRC_SUCCESS);
        auto* panel = ShowSaveDelete();
        EXPECT_EQ(pfui::GetWindowText(pfui::GetDlgItem(panel->handle(), live::kIdNameCombo)), c.shown);
        EXPECT_EQ(pfui::GetParent(pfui::GetFocus()), pfui::GetDlgItem(panel->handle(), live::kIdNameCombo));
        EXPECT_EQ(Item(panel->handle(), live::kIdCancelButton).enabled, c.save);
        EXPECT_EQ(Item(panel->handle(), live::kIdDeleteButton).enabled, c.del);
        Dlg()->ClosePanel();
    }
    // A selection in the list is checked as a typed name.
    auto* panel = ShowSaveDelete();
    const pfui::HWND window = panel->handle();
    pfui::HWND combo = pfui::GetDlgItem(window, live::kIdNameCombo);
    for (const auto& pick : {std::make_pair("Halogen", true), std::make_pair("(None)", false)}) {
        SCOPED_TRACE(pick.first);
        const intptr_t index =
            pfui::SendMessage(combo, pfui::CB_FINDSTRINGEXACT, uintptr_t(-1), reinterpret_cast<intptr_t>(pick.first));
        ASSERT_NE(index, pfui::CB_ERR);
        pfui::SendMessage(combo, pfui::CB_SETCURSEL, uintptr_t(index), 0);
        pfui::SendMessage(window, pfui::WM_COMMAND, pfui::MAKEWPARAM(live::kIdNameCombo, pfui::CBN_SELCHANGE),
                          reinterpret_cast<intptr_t>(combo));
        EXPECT_EQ(panel->Name(), pick.first);
        EXPECT_EQ(Item(window, live::kIdCancelButton).enabled, pick.second);
        EXPECT_EQ(Item(window, live::kIdDeleteButton).enabled, pick.second);
    }
}

TEST_F(WorkPanels, EveryForbiddenCharacterIsRefused) {
    auto* panel = ShowSaveDelete();
    const pfui::HWND window = panel->handle();
    for (const char* c : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|", "\xC2\xAB", "\xC2\xBB"}) {
        SCOPED_TRACE(c);
        Type(window, std::string("set ") + c);
        EXPECT_FALSE(Item(window, live::kIdCancelButton).enabled);
        EXPECT_TRUE(Shown(window, live::kIdForbiddenHint));
    }
    // Other signs and letters beyond ASCII are names like any other.
    for (const char* name : {"set-1 (b) #2", "Gr\xC3\xBCn", "a.b"}) {
        SCOPED_TRACE(name);
        Type(window, name);
        EXPECT_TRUE(Item(window, live::kIdCancelButton).enabled);
        EXPECT_FALSE(Shown(window, live::kIdForbiddenHint));
    }
}

TEST_F(WorkPanels, DeleteRemovesOnlyAListedFileOrLinkOfTheDataFolder) {
    fs::create_directories(CommonFolder());
    const fs::path outside = folder_ / "outside.txt";
    std::ofstream(outside) << "keep";
    for (const char* name : {"alpha", "beta", "linked", "folder", "gone"}) Offer(name);   // "gone" has no file
    Write(File("alpha"));
    Write(File("beta"));
    fs::create_symlink(outside, File("linked"));
    fs::create_directories(File("folder"));
    CTWAINCap* cap = source_->GetCap(CAP_CONFIGURATION);
    auto offered = [cap](const std::string& name) {
        std::string text;
        int position = -1;
        for (int guard = cap->GetItemCount() + 1; guard > 0; --guard) {
            if (cap->GetItemText(&text, CAPITEM_ALLOWED, &position) && text.substr(0, text.find('\t')) == name)
                return true;
            if (position == -1) break;
        }
        return false;
    };
    auto* panel = ShowSaveDelete();
    const pfui::HWND window = panel->handle();
    pfui::HWND combo = pfui::GetDlgItem(window, live::kIdNameCombo);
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
    EXPECT_FALSE(Item(window, live::kIdCancelButton).enabled);
    EXPECT_FALSE(Item(window, live::kIdDeleteButton).enabled);

    // A link goes itself; what it points to stays.
    Type(window, "linked");
    Click(window, live::kIdDeleteButton);
    EXPECT_FALSE(fs::is_symlink(File("linked")));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(listed("linked"));

    // A deletion that fails changes nothing: not the list, the capability
    // (its current value included), the buttons or the edit.
    ASSERT_EQ(cap->SetString("alpha", CAPITEM_CURRENT, false, nullptr, true), TWRC_SUCCESS);
    for (const char* name : {"folder", "gone"}) {
        SCOPED_TRACE(name);
        Type(window, name);
        const bool save = Item(window, live::kIdCancelButton).enabled;
        const bool del = Item(window, live::kIdDeleteButton).enabled;
        Click(window, live::kIdDeleteButton);
        EXPECT_TRUE(listed(name));
        EXPECT_TRUE(offered(name));
        ASSERT_TRUE(cap->GetString(&current, CAPITEM_CURRENT, nullptr));
        EXPECT_EQ(current, "alpha");
        EXPECT_EQ(Item(window, live::kIdCancelButton).enabled, save);
        EXPECT_EQ(Item(window, live::kIdDeleteButton).enabled, del);
        EXPECT_EQ(pfui::GetWindowText(combo), name);
    }
    EXPECT_TRUE(fs::is_directory(File("folder")));

    // A name that is not listed is not deleted, even when its file exists.
    Write(File("unlisted"));
    Type(window, "unlisted");
    Click(window, live::kIdDeleteButton);
    EXPECT_TRUE(fs::exists(File("unlisted")));
    EXPECT_TRUE(fs::exists(File("alpha")));
}

TEST_F(WorkPanels, SetFrameEditsLimitTheRectangleAndStoreItQuietly) {
    ASSERT_NO_FATAL_FAILURE(UseCaptureFormat());
    CTWAINCap* frame = source_->GetCap(ICAP_ROI);
    CTWAINCap* enable = source_->GetCap(ICAP_USE_ROI);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(enable, nullptr);
    enable->SetValue(0, CAPITEM_CURRENT, false, nullptr, true);
    frame->SetFrame(1000, 1000, 3000, 4000, CAPITEM_CURRENT, nullptr, true);
    auto* panel = Show(new CSetFrameDlg(frame, enable, Dlg()->PanelHost()), live::kPanelSetFrame);
    const pfui::HWND window = panel->handle();
    EXPECT_EQ(enable->GetCurrentValue(), 1.0);   // drawn while the panel is open
    EXPECT_TRUE(Item(window, live::kIdFrameLeft).focused);
    const pfui::SIZE image = Hardware()->GetImageSize(2);
    ASSERT_GT(image.cx, 8);
    const pfui::RECT start = Hardware()->TransformRect(pfui::RECT{1000, 1000, 3000, 4000}, 3, 2, false, false);
    EXPECT_EQ(Item(window, live::kIdFrameLeft).text, std::to_string(start.left));
    EXPECT_EQ(Item(window, live::kIdFrameWidth).text, std::to_string(start.right - start.left));
    const int32_t width = start.right - start.left;

    struct Case {
        const char* name;
        int edit;
        std::string typed;
        std::string shown;   // the edit's text after the change
        int32_t rect[4];     // in capture pixels after the change
    } cases[] = {
        {"a left beyond the room", live::kIdFrameLeft, std::to_string(image.cx), std::to_string(image.cx - width),
         {image.cx - width, start.top, image.cx, start.bottom}},
        {"a width of 2", live::kIdFrameWidth, "2", "4", {image.cx - width, start.top, image.cx - width + 4, start.bottom}},
        {"an empty height", live::kIdFrameHeight, "", "4", {image.cx - width, start.top, image.cx - width + 4, start.top + 4}},
        {"a pasted negative top", live::kIdFrameTop, "-5", "0", {image.cx - width, 0, image.cx - width + 4, 4}},
        {"a left within the room", live::kIdFrameLeft, "3", "3", {3, 0, 7, 4}},
        {"a height beyond the room", live::kIdFrameHeight, "99999", std::to_string(image.cy), {3, 0, 7, image.cy}},
        {"a top then limited by that height", live::kIdFrameTop, "1", "0", {3, 0, 7, image.cy}},
        {"a width beyond 32 bits", live::kIdFrameWidth, "99999999999", std::to_string(image.cx - 3),
         {3, 0, image.cx, image.cy}},
    };
    Noting().ClearNotes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pfui::SetDlgItemText(window, c.edit, c.typed);
        EXPECT_EQ(Item(window, c.edit).text, c.shown);
        const int32_t* r = panel->Rect();
        EXPECT_EQ(std::vector<int32_t>(r, r + 4), std::vector<int32_t>(c.rect, c.rect + 4));
        const pfui::RECT stored = Hardware()->TransformRect(pfui::RECT{r[0], r[1], r[2], r[3]}, 2, 3, false, false);
        int32_t now[4];
        ASSERT_TRUE(frame->GetFrame(now, CAPITEM_CURRENT));
        EXPECT_EQ(now[0], stored.left);
        EXPECT_EQ(now[1], stored.top);
        EXPECT_EQ(now[2], stored.right);
        EXPECT_EQ(now[3], stored.bottom);
    }
    // Stored quietly: the source heard nothing of the frame, though it
    // hears a change made with the notifications on.
    const auto heardFrame = [this] {
        const auto notes = Noting().Notes();
        return std::count(notes.begin(), notes.end(), uint32_t(ICAP_ROI));
    };
    EXPECT_EQ(heardFrame(), 0);
    // A width larger than the room left ends at the image's edge.
    pfui::SetDlgItemText(window, live::kIdFrameLeft, std::to_string(image.cx - 2));
    pfui::SetDlgItemText(window, live::kIdFrameWidth, "100000");
    EXPECT_EQ(panel->Rect()[2], image.cx);
    EXPECT_EQ(heardFrame(), 0);
    // OK restores the display switch.
    Click(window, live::kIdMainButton);
    EXPECT_FALSE(pfui::IsWindow(window));
    EXPECT_EQ(enable->GetCurrentValue(), 0.0);
    frame->SetFrame(1000, 1000, 3000, 4000, CAPITEM_CURRENT, nullptr, true);
    EXPECT_GT(heardFrame(), 0);

    // A frame of no width at the right edge: the width becomes 4 while the
    // right edge stops at the image.
    frame->SetFrame(10000, 1000, 10000, 4000, CAPITEM_CURRENT, nullptr, true);
    panel = Show(new CSetFrameDlg(frame, enable, Dlg()->PanelHost()), live::kPanelSetFrame);
    EXPECT_EQ(Item(panel->handle(), live::kIdFrameLeft).text, std::to_string(image.cx));
    pfui::SetDlgItemText(panel->handle(), live::kIdFrameWidth, "10");
    EXPECT_EQ(Item(panel->handle(), live::kIdFrameWidth).text, "4");
    EXPECT_EQ(panel->Rect()[0], image.cx);
    EXPECT_EQ(panel->Rect()[2], image.cx);
    // Closed otherwise than by OK, the rectangle stays on display.
    Dlg()->ClosePanel();
    EXPECT_EQ(enable->GetCurrentValue(), 1.0);
}

TEST_F(WorkPanels, ChipSizeShowsTheSensorAndPixelSizeReadOnly) {
    Hardware()->Records().m_nPixelRefX = 645;
    Hardware()->Records().m_nPixelRefY = 1;
    auto* panel = Show(new CChipSizeDlg(Dlg()->PanelHost()), live::kPanelChipSize);
    const pfui::HWND window = panel->handle();
    EXPECT_EQ(Item(window, live::kIdPixelWidth).text, "6.4500");
    EXPECT_EQ(Item(window, live::kIdPixelHeight).text, "0.0100");
    EXPECT_EQ(Item(window, live::kIdSensorWidth).text,
              source_->GetCapString(CAP_CHIPSIZE_WIDTH, "", CAPITEM_CURRENT));
    for (int id : {live::kIdSensorWidth, live::kIdSensorHeight, live::kIdPixelWidth, live::kIdPixelHeight})
        EXPECT_TRUE(Item(window, id).style & pfui::ES_READONLY);
    Click(window, live::kIdMainButton);
    EXPECT_FALSE(pfui::IsWindow(window));
}

TEST_F(WorkPanels, ChipSizeLeavesTheSensorFieldsEmptyWithoutTheirCapabilities) {
    // Taken out of the hardware object's list for this panel, and put back.
    std::vector<CTWAINCap*> taken;
    for (uint32_t id : {uint32_t(CAP_CHIPSIZE_WIDTH), uint32_t(CAP_CHIPSIZE_HEIGHT)}) {
        CTWAINCap* cap = Hardware()->Records().m_caps.Find(id);
        ASSERT_NE(cap, nullptr) << id;
        Hardware()->Records().m_caps.Remove(cap);
        taken.push_back(cap);
    }
    ASSERT_EQ(source_->GetCap(CAP_CHIPSIZE_WIDTH), nullptr);
    auto* panel = Show(new CChipSizeDlg(Dlg()->PanelHost()), live::kPanelChipSize);
    const pfui::HWND window = panel->handle();
    EXPECT_EQ(Item(window, live::kIdSensorWidth).text, "");
    EXPECT_EQ(Item(window, live::kIdSensorHeight).text, "");
    EXPECT_EQ(Item(window, live::kIdPixelWidth).text, "6.4500");
    Dlg()->ClosePanel();
    for (CTWAINCap* cap : taken) Hardware()->Records().m_caps.Add(cap);
}

TEST_F(WorkPanels, LinesAndNameBoxWhereThePanelIsPlaced) {
    // After the host has placed the panel: the scanner panel's two lines
    // run to its right edge, the others' title line stops 4 pixels short.
    const struct Case {
        const char* name;
        int panel;
        int line;
        int32_t margin;
    } cases[] = {
        {"scanner title line", int(live::kPanelPiezoCalibration), live::kIdTitleLine, 0},
        {"scanner second line", int(live::kPanelPiezoCalibration), live::kIdSecondLine, 0},
        {"black reference title line", int(live::kPanelBlackReference), live::kIdTitleLine, 4},
        {"chip size title line", int(live::kPanelChipSize), live::kIdTitleLine, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dlg()->ClosePanel();
        Dlg()->RequestWorkPanel(c.panel);
        ASSERT_EQ(Dlg()->PanelId(), c.panel);
        pfui::RECT client{};
        pfui::GetClientRect(PanelWindow(), &client);
        EXPECT_EQ(Item(PanelWindow(), c.line).rect.right, client.right - c.margin);
    }
    // The name box is as tall as its field: the buttons under it stay free.
    ShowSaveDelete();
    EXPECT_LE(Item(PanelWindow(), live::kIdNameCombo).rect.bottom, Item(PanelWindow(), live::kIdCancelButton).rect.top);
    Dlg()->ClosePanel();
}

// Without a camera every panel opens and ends as it should, without
// touching a hardware object that is not there.
class WithoutCamera : public worktest::Fixture {
protected:
    WithoutCamera() { camera_ = false; }
};

TEST_F(WithoutCamera, EveryPanelOpensAndEndsCleanly) {
    ASSERT_EQ(Hardware(), nullptr);
    // The workers end at once, as failures.
    const struct Worker {
        const char* name;
        int panel;
        const char* title;
    } workers[] = {
        {"black reference", int(live::kPanelBlackReference), "Acquisition of black reference failed"},
        {"scanner calibration", int(live::kPanelPiezoCalibration), "Execution of piezo calibration failed"},
    };
    for (const Worker& w : workers) {
        SCOPED_TRACE(w.name);
        Dlg()->ClosePanel();
        Dlg()->RequestWorkPanel(w.panel);
        auto* panel = static_cast<CWorkerPanel*>(Dlg()->Panel());
        const pfui::HWND window = panel->handle();
        Click(window, live::kIdMainButton);
        ASSERT_TRUE(PollToEnd(panel, window));
        ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelMessage));
        EXPECT_EQ(Item(PanelWindow(), live::kIdTitle).text, w.title);
    }
    // The white reference cannot be taken.
    Dlg()->ClosePanel();
    Dlg()->RequestWorkPanel(live::kPanelWhiteReference);
    Click(PanelWindow(), live::kIdProceed);
    ASSERT_EQ(Dlg()->PanelId(), int(live::kPanelMessage));
    EXPECT_EQ(Item(PanelWindow(), live::kIdTitle).text, "Acquisition of white reference failed");
    // No sizes to show.
    Dlg()->ClosePanel();
    Dlg()->RequestWorkPanel(live::kPanelChipSize);
    for (int id : {live::kIdSensorWidth, live::kIdSensorHeight, live::kIdPixelWidth, live::kIdPixelHeight})
        EXPECT_EQ(Item(PanelWindow(), id).text, "") << id;
    // Without the frame capabilities (they come with a camera) the
    // rectangle of an image of no size stays at 0, and OK closes.
    ASSERT_EQ(source_->GetCap(ICAP_ROI), nullptr);
    auto* frame = Show(new CSetFrameDlg(nullptr, nullptr, Dlg()->PanelHost()), live::kPanelSetFrame);
    pfui::SetDlgItemText(frame->handle(), live::kIdFrameLeft, "25");
    EXPECT_EQ(Item(frame->handle(), live::kIdFrameLeft).text, "0");
    EXPECT_EQ(frame->Rect()[0], 0);
    Click(frame->handle(), live::kIdMainButton);
    EXPECT_EQ(Dlg()->PanelId(), 0);
    Dlg()->ClosePanel();
}

} // namespace
