// The menus: the Extra menu's items, marks and enablings for a colour and a
// grey camera, the gradation menu's marks and enablings, the live menu's
// enablings, the menus shown through the window, and a picture of each.
#include "../SetupDlg3View.h"
#include "HostFixture.h"
#include "MenuPicture.h"

namespace hosttest {
namespace {

using namespace live;

// Compares menus with the state they were built from. A test sets capability values or camera
// features, lets the dialog build the menu, copies its items into plain records and destroys the
// menu before checking anything. The state must be in place before the menu is built, because the
// marks and enablings are read from the finished menu. The changes made through the helpers last
// until the test ends, so tests that loop over cases set or undo them for each case.
class Menus : public HostFixture {
protected:
    // Flags of every command of a popup, by id: MF_CHECKED, MF_GRAYED.
    struct Item {
        uint32_t id;
        bool checked;
        // Taken from MF_GRAYED alone; an item with just MF_DISABLED would count as usable here.
        bool greyed;
    };
    // Keeps the order of the menu but leaves out separators, so the size of the result counts
    // commands and an index is not a menu position. The records hold no handle, which is why
    // callers may destroy the menu right afterwards.
    static std::vector<Item> Items(HMENU popup) {
        std::vector<Item> items;
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            const int32_t id = GetMenuItemID(popup, i);
            const int32_t state = GetMenuState(popup, uint32_t(i), MF_BYPOSITION);
            if (state & MF_SEPARATOR) continue;
            items.push_back(Item{uint32_t(id), (state & MF_CHECKED) != 0, (state & MF_GRAYED) != 0});
        }
        return items;
    }
    // Returns a pointer into the given list, so the list must outlive it, and null when the menu
    // has no such command. That null is how the tests see that an item was dropped; elsewhere the
    // command has to be present before the result is used.
    static const Item* Find(const std::vector<Item>& items, uint32_t id) {
        for (const Item& item : items)
            if (item.id == id) return &item;
        return nullptr;
    }
    // Writes the type summary of the slot the hardware is using, so a window with a camera must be
    // open. All three properties are set on each call, which leaves nothing over from the case
    // before.
    void MarkCamera(bool colour, bool scanner, bool cooling) {
        UcxCameraTypeSummary& summary = Hardware()->Records().m_summaries[size_t(Hardware()->Slot())];
        summary.ColorCode = colour ? 1 : 0;
        summary.SupportedFeatures[9] = scanner ? 1 : 0;
        summary.SupportedFeatures[14] = cooling ? 1 : 0;
    }
    // Takes the id out of the user-changeable list, or puts it back.
    void Changeable(uint32_t id, bool changeable) {
        CTWAINCap* list = source_->GetCap(CAP_USER_CHANGEABLE_CAPS);
        ASSERT_NE(list, nullptr);
        // The permission is not a flag of the capability but its presence in this list: the same
        // call adds the id, or takes it out when CAPITEM_REMOVE is given.
        list->SetValue(id, changeable ? uint32_t(CAPITEM_CURRENT) : uint32_t(CAPITEM_REMOVE | CAPITEM_CURRENT), true,
                       nullptr, false);
        // Asks the capability itself, to be sure the list change has reached it before a menu is
        // judged by it. The id must belong to an existing capability.
        ASSERT_EQ(source_->GetCap(id)->IsChangeable(), changeable) << id;
    }
    // A boolean capability the scripted camera lacks, for the marks.
    void AddBoolean(uint32_t id, double value) {
        CTWAINCap* cap = CTWAINCap::CreateOneValue(id, TWTY_BOOL, 0, source_.get(), false, CAPACCESS_CURRENT);
        // Notification is off while the first value goes in, so that filling the new capability is
        // not reported as a change, and on again before it joins the camera's list.
        cap->SetNotify(false);
        cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
        cap->SetNotify(true);
        Hardware()->Records().m_caps.Add(cap);
    }
};

TEST_F(Menus, TheExtraMenuFollowsTheCameraAndTheValues) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    // Set asserts success, and the scripted camera has neither of these two capabilities, so the
    // loop below could not switch them without this.
    AddBoolean(ICAP_SENSITIVITY_BINNING, 1);
    AddBoolean(CAP_COOLING, 1);
    // In the second row, for instance, 2800 K must be the one marked temperature, piezo
    // calibration and cooling must be greyed, and none of the six switches may carry a mark.
    const struct Case {
        const char* what;
        bool colour, scanner, cooling;
        double preset;
        double flags;   // the six switches
        uint32_t checkedPreset;   // 0: none
    } cases[] = {
        {"colour camera, 5000 K, switches on", true, true, true, 5000, 1, kCmd5000K},
        {"colour camera, 2800 K, switches off", true, false, false, 2800, 0, kCmd2800K},
        {"colour camera, 3200 K", true, true, false, 3200, 1, kCmd3200K},
        {"grey camera, 3200 K", false, false, true, 3200, 0, kCmd3200K},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MarkCamera(c.colour, c.scanner, c.cooling);
        ASSERT_NO_FATAL_FAILURE(Set(ICAP_USE_COLOR_MATRIX, c.preset));
        for (uint32_t id : {ICAP_SENSITIVITY_BINNING, CAP_SHOW_ALL_RESOLUTIONS, CAP_SHOW_FPS_VALUES, CAP_COOLING,
                            ICAP_CROSSHAIR_INDICATOR, ICAP_NEGATIVE_PATTERN})
            ASSERT_NO_FATAL_FAILURE(Set(id, c.flags));
        HMENU bar = nullptr;
        // The popup is returned, but the menu bar that owns it comes back through the parameter.
        // Destroying the bar takes the popup with it, so the items are copied first.
        HMENU popup = Dlg()->MakeExtraMenu(&bar);
        ASSERT_NE(popup, nullptr);
        const std::vector<Item> items = Items(popup);
        DestroyMenu(bar);
        // A grey camera drops the three colour items, not the temperatures.
        for (uint32_t id : {kCmdColorCalibrationPanel, kCmdUserMatrix, kCmdResetColorCalibration})
            EXPECT_EQ(Find(items, id) != nullptr, c.colour) << id;
        for (uint32_t id : {kCmd2800K, kCmd3200K, kCmd5000K}) {
            // Stops the test when a temperature is missing, because the next line reads through
            // the pointer.
            ASSERT_NE(Find(items, id), nullptr) << id;
            EXPECT_EQ(Find(items, id)->checked, id == c.checkedPreset) << id;
        }
        // The item exists just for colour cameras, so for a grey one there is nothing to read.
        if (c.colour) {
            EXPECT_FALSE(Find(items, kCmdUserMatrix)->checked);
        }
        EXPECT_EQ(Find(items, kCmdPiezoCalibration)->greyed, !c.scanner);
        EXPECT_EQ(Find(items, kCmdCooling)->greyed, !c.cooling);
        EXPECT_TRUE(Find(items, kCmdBinning)->greyed);   // the scripted modes are not binned
        // Marks and greying are independent: in the first row binning is greyed and still has to
        // show its mark, because its value is 1.
        for (uint32_t id : {kCmdBinning, kCmdShowAllResolutions, kCmdShowFrameRates, kCmdCooling, kCmdCrosshair,
                            kCmdNegative})
            EXPECT_EQ(Find(items, id)->checked, c.flags != 0) << id;
        for (uint32_t id : {kCmdShowAllResolutions, kCmdShowFrameRates, kCmdCrosshair, kCmdNegative, kCmdChipSize})
            EXPECT_FALSE(Find(items, id)->greyed) << id;
    }
    // The "User" preset marks only itself.
    MarkCamera(true, false, false);
    // Extends the list of allowed values by 1. Without it the Set below would be refused, as a
    // grey camera's list refuses "User".
    source_->GetCap(ICAP_USE_COLOR_MATRIX)->SetValue(1, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
    ASSERT_NO_FATAL_FAILURE(Set(ICAP_USE_COLOR_MATRIX, 1));
    HMENU bar = nullptr;
    const std::vector<Item> items = Items(Dlg()->MakeExtraMenu(&bar));
    DestroyMenu(bar);
    for (uint32_t id : {kCmd2800K, kCmd3200K, kCmd5000K, kCmdUserMatrix})
        EXPECT_EQ(Find(items, id)->checked, id == kCmdUserMatrix) << id;
}

// Covers the marks of the automatics, the display mode and the two view switches, and which reset
// commands the automatics take away.
TEST_F(Menus, TheGradationMenuMarksTheAutomaticsAndTheMode) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    const struct Case {
        const char* what;
        double autoWhite, autoBlack, autoGamma, mode, curve, values;
    } cases[] = {
        {"all off, luminosity", 0, 0, 0, 1, 0, 0},
        {"white automatic, red", 1, 0, 0, 2, 1, 0},
        {"black automatic, blue", 0, 1, 0, 4, 0, 1},
        {"gamma automatic, combined", 0, 0, 1, 5, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All six values are given in each row, so no row depends on what the one before it left.
        ASSERT_NO_FATAL_FAILURE(Set({{ICAP_AUTO_HIGHLIGHT, c.autoWhite},
                                     {ICAP_AUTO_SHADOW, c.autoBlack},
                                     {ICAP_AUTO_GAMMA, c.autoGamma},
                                     {ICAP_HISTOGRAM_MODE, c.mode},
                                     {CAP_SHOW_GAMMA_CURVE, c.curve},
                                     {CAP_SHOW_BWGAMMA_VALUES, c.values}}));
        HMENU bar = nullptr;
        const std::vector<Item> items = Items(Dlg()->MakeGradationMenu(&bar));
        DestroyMenu(bar);
        // The three automatics, two resets, five modes, two view switches and the edit command;
        // separators are not counted.
        ASSERT_EQ(items.size(), 13u);
        EXPECT_EQ(Find(items, kCmdAutoWhite)->checked, c.autoWhite != 0);
        EXPECT_EQ(Find(items, kCmdAutoBlack)->checked, c.autoBlack != 0);
        EXPECT_EQ(Find(items, kCmdAutoGamma)->checked, c.autoGamma != 0);
        // One automatic is enough to grey the levels reset, since it covers both shadow and
        // highlight. In the second row white is automatic, so the levels reset is greyed while the
        // gamma reset stays usable.
        EXPECT_EQ(Find(items, kCmdResetLevels)->greyed, c.autoWhite != 0 || c.autoBlack != 0);
        EXPECT_EQ(Find(items, kCmdResetGamma)->greyed, c.autoGamma != 0);
        // Relies on the five mode commands having consecutive ids in the order of the mode values.
        // Blue is the fourth, so its offset of 3 gives mode 4.
        for (uint32_t id = kCmdLuminosity; id <= kCmdCombined; ++id) {
            EXPECT_EQ(Find(items, id)->checked, c.mode == double(id - kCmdLuminosity + 1)) << id;
            EXPECT_FALSE(Find(items, id)->greyed) << id;   // the stand-in window shows colour
        }
        EXPECT_EQ(Find(items, kCmdShowGammaCurve)->checked, c.curve != 0);
        EXPECT_EQ(Find(items, kCmdShowValues)->checked, c.values != 0);
        EXPECT_FALSE(Find(items, kCmdEditValues)->greyed);
        EXPECT_FALSE(Find(items, kCmdEditValues)->checked);
    }
    // A capability that may not be changed greys its item.
    ASSERT_NO_FATAL_FAILURE(Changeable(ICAP_HISTOGRAM_MODE, false));
    HMENU bar = nullptr;
    const std::vector<Item> items = Items(Dlg()->MakeGradationMenu(&bar));
    DestroyMenu(bar);
    for (uint32_t id = kCmdLuminosity; id <= kCmdCombined; ++id) EXPECT_TRUE(Find(items, id)->greyed) << id;
    // Another capability's item must stay usable, which shows that the greying follows the single
    // capability and not the whole menu.
    EXPECT_FALSE(Find(items, kCmdAutoWhite)->greyed);
}

// With no camera there is nothing to take marks or permissions from. The same 13 commands must be
// there, none checked and none greyed.
TEST_F(Menus, WithoutACameraTheGradationMenuKeepsItsResourceState) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(false));
    HMENU bar = nullptr;
    const std::vector<Item> items = Items(Dlg()->MakeGradationMenu(&bar));
    DestroyMenu(bar);
    ASSERT_EQ(items.size(), 13u);
    for (const Item& item : items) {
        EXPECT_FALSE(item.checked) << item.id;
        EXPECT_FALSE(item.greyed) << item.id;
    }
}

TEST_F(Menus, TheLiveMenuOffersWhatTheRectangleCanBeFor) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    // True means the command can be chosen, the opposite sense of the greyed flag in Item; the
    // comparisons below negate the flag for that reason.
    struct Expect {
        bool whiteBalance, spot, findFocus, zoomFocus, checkColor, roi;
    };
    // Each row after the first changes one thing against it. A focus rectangle that may not be
    // changed takes away find focus and nothing else, and for spot exposure a locked switch is
    // enough, even though its rectangle may still be changed.
    const struct Case {
        const char* what;
        double zoom;
        uint32_t readOnly;   // a capability the user may not change, 0 none
        Expect on;
    } cases[] = {
        // The scripted camera's live mode is not the single-shot one, and
        // its CAP_ZOOM_FOCUS may not be changed: no zoom focus.
        {"plain", 0, 0, {true, true, true, false, true, true}},
        {"zoomed", 1, 0, {false, false, true, false, false, true}},
        {"region not changeable", 0, ICAP_ROI, {true, true, true, false, true, false}},
        {"focus rectangle not changeable", 0, ICAP_FOCUS_RECT, {true, true, false, false, true, true}},
        {"spot switch not changeable", 0, ICAP_USE_AE_RECT, {true, false, true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set directly in the dialog. With a zoom of 1, white balance, spot exposure and the
        // colour check are greyed, while find focus and the region of interest remain.
        Fields(Dlg()).m_Zoom = c.zoom;
        if (c.readOnly) {
            ASSERT_NO_FATAL_FAILURE(Changeable(c.readOnly, false));
        }
        HMENU bar = nullptr;
        const std::vector<Item> items = Items(Dlg()->MakeLiveMenu(&bar));
        DestroyMenu(bar);
        if (c.readOnly) {
            // Given back as soon as the menu has been read, so that the next row starts with the
            // permission in place.
            ASSERT_NO_FATAL_FAILURE(Changeable(c.readOnly, true));
        }
        // Commands that do not apply are greyed and not removed, so the number stays 6 in every
        // row.
        ASSERT_EQ(items.size(), 6u);
        EXPECT_EQ(!Find(items, kCmdWhiteBalance)->greyed, c.on.whiteBalance);
        EXPECT_EQ(!Find(items, kCmdSpotExposure)->greyed, c.on.spot);
        EXPECT_EQ(!Find(items, kCmdFindFocus)->greyed, c.on.findFocus);
        EXPECT_EQ(!Find(items, kCmdZoomFocus)->greyed, c.on.zoomFocus);
        EXPECT_EQ(!Find(items, kCmdCheckColor)->greyed, c.on.checkColor);
        EXPECT_EQ(!Find(items, kCmdRegionOfInterest)->greyed, c.on.roi);
    }
    Fields(Dlg()).m_Zoom = 0;
    // While the colour-calibration panel is open the band is for it alone.
    Command(kCmdColorCalibrationPanel);
    HMENU bar = nullptr;
    const std::vector<Item> items = Items(Dlg()->MakeLiveMenu(&bar));
    DestroyMenu(bar);
    // Must hold before the first item is read. The six rectangle commands have given way to the
    // single calibration command.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, uint32_t(kCmdColorCalibration));
    EXPECT_FALSE(items[0].greyed);
}

// The window tracks each menu at the point it is given and takes the
// chosen command.
TEST_F(Menus, ShownMenusRunTheChosenCommand) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    TestDriver driver;
    // Each value starts opposite to what its command should leave: the crosshair goes from 0 to 1,
    // the gamma curve from 1 to 0 and the region from 0 to 1.
    ASSERT_NO_FATAL_FAILURE(Set({{ICAP_CROSSHAIR_INDICATOR, 0}, {CAP_SHOW_GAMMA_CURVE, 1}, {ICAP_USE_ROI, 0}}));
    // The answers have to be waiting before the menus are shown and are listed in the order of the
    // three calls. The second chooses by the item's text and leaves the id 0, the others choose by
    // id.
    driver.answerPopupMenus({PopupAnswer{kCmdCrosshair, ""}, PopupAnswer{0, "Show Gamma Curve"},
                             PopupAnswer{kCmdRegionOfInterest, ""}});
    Dlg()->ShowExtraMenu(POINT{300, 200});
    Dlg()->ShowGradationMenu(POINT{310, 210});
    Dlg()->ShowLiveMenu(POINT{320, 220});
    driver.run();
    const std::vector<PopupRecord> shown = driver.popupMenus();
    // Three records are needed before they are read by index. The points differ for each call, so
    // a menu shown at another one's place would be noticed.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].pt.x, 300);
    EXPECT_EQ(shown[0].pt.y, 200);
    EXPECT_EQ(shown[0].owner, Dlg()->handle());
    EXPECT_EQ(shown[1].items.front(), "Auto &White");
    EXPECT_EQ(shown[2].chosen, uint32_t(kCmdRegionOfInterest));
    EXPECT_EQ(Current(ICAP_CROSSHAIR_INDICATOR), 1);
    EXPECT_EQ(Current(CAP_SHOW_GAMMA_CURVE), 0);
    EXPECT_EQ(Current(ICAP_USE_ROI), 1);
}

TEST_F(Menus, PicturesOfEveryMenu) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow(true));
    UcxCameraTypeSummary& summary = Hardware()->Records().m_summaries[size_t(Hardware()->Slot())];
    summary.ColorCode = 1;
    // Chosen so that the pictures show different states: automatic black gives a check mark and
    // also greys the levels reset, and the crosshair gives the Extra menu a mark.
    ASSERT_NO_FATAL_FAILURE(Set({{ICAP_AUTO_SHADOW, 1}, {ICAP_HISTOGRAM_MODE, 1}, {ICAP_CROSSHAIR_INDICATOR, 1}}));
    // Each entry builds its menu when the loop reaches it and hands out the owning bar, which is
    // destroyed after the picture has been written.
    const struct Shot {
        const char* name;
        std::function<HMENU(HMENU*)> make;
    } shots[] = {
        {"menu-gradation.png", [&](HMENU* bar) { return Dlg()->MakeGradationMenu(bar); }},
        {"menu-extra.png", [&](HMENU* bar) { return Dlg()->MakeExtraMenu(bar); }},
        {"menu-live.png", [&](HMENU* bar) { return Dlg()->MakeLiveMenu(bar); }},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.name);
        HMENU bar = nullptr;
        HMENU popup = s.make(&bar);
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(SaveMenuPicture(popup, PicturePath(s.name)));
        DestroyMenu(bar);
    }
    // The menus the tree shows as they are loaded.
    const struct Plain {
        uint32_t id;
        const char* name;
    } plain[] = {{kMenuConfiguration, "menu-configuration.png"},
                 {kMenuRect, "menu-rect.png"},
                 {kMenuShading, "menu-shading.png"},
                 {kMenuColorCalibration, "menu-colour-calibration.png"},
                 {kMenuWhiteBalance, "menu-white-balance.png"},
                 {kMenuPopup, "menu-popup.png"}};
    for (const Plain& p : plain) {
        SCOPED_TRACE(p.name);
        // These menus come straight from the resources, without the dialog setting marks or
        // greying. The popup is the first submenu of the loaded bar and belongs to it, so
        // destroying the bar is enough.
        HMENU bar = LoadMenu(LiveModule(), p.id);
        ASSERT_NE(bar, nullptr);
        HMENU popup = GetSubMenu(bar, 0);
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(SaveMenuPicture(popup, PicturePath(p.name)));
        DestroyMenu(bar);
    }
}

} // namespace
} // namespace hosttest
