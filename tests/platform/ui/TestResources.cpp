// The test program's resources: the password template as the prompt defines it,
// a small dialog for keyboard navigation, a toolbar bitmap and a tip text.
#include "UiFixture.h"

#include "ui/Lists.h"

#include "resources/Resources.h"

namespace uitest {
namespace {

// Builds one table of strings, dialogs, a bitmap, menus and accelerators, and registers it during
// static initialization, so that the UI tests can load these by id as they would from a real
// module. Describe fills the table once into a constant, and the registration object keeps a
// pointer to that constant. Resources of different kinds may share an id: the main frame's string,
// menu and accelerators do. The menu tests check item order, counts and marks literally, so an
// edit here has to be matched there.
pfres::ModuleResources Describe() {
    pfres::ModuleResources res;
    res.strings[kTipString] = "Automatic Exposure";
    pfres::DialogTemplate password{pfres::ResourceName(kPasswordTemplate), "Password needed",
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
                                   0, 0, 160, 71, 8, "MS Shell Dlg", {}};
    // Each item gives id, class, text, style and then x, y, width and height in dialog units. The
    // checkbox with id 1000 lacks WS_VISIBLE, so it stays hidden until code shows it.
    password.items = {
        {-1, "STATIC", "Enter Archive &Password:", SS_LEFT | WS_VISIBLE, 7, 7, 146, 8},
        {1173, "EDIT", "", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 7, 19, 146, 14},
        {1000, "BUTTON", "Save for trusted connection", BS_AUTOCHECKBOX | WS_TABSTOP, 7, 36, 146, 10},
        {IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 22, 50, 50, 14},
        {IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 88, 50, 50, 14},
    };
    res.dialogs.push_back(password);
    pfres::DialogTemplate nav{pfres::ResourceName(kNavigationTemplate), "Navigation",
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE, 10, 10,
                              150, 90, 8, "MS Shell Dlg", {}};
    // List order is tab order. Items 11 and 12 are tab stops that Tab must skip, one hidden and
    // one disabled. The mnemonic of static 13 leads to the control after it, edit 14. Radio
    // buttons 20 and 21 form one group, opened by WS_GROUP on 20 and closed by WS_GROUP on OK, so
    // without the latter the arrow keys would run on into the push buttons.
    nav.items = {
        {10, "EDIT", "", WS_BORDER | WS_TABSTOP | WS_VISIBLE, 7, 7, 60, 12},
        {11, "BUTTON", "Hidden", BS_PUSHBUTTON | WS_TABSTOP, 7, 22, 60, 12},
        {12, "BUTTON", "Disabled", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED | WS_VISIBLE, 7, 36, 60, 12},
        {13, "STATIC", "&Name:", SS_LEFT | WS_VISIBLE, 75, 7, 30, 8},
        {14, "EDIT", "", WS_BORDER | WS_TABSTOP | WS_VISIBLE, 75, 18, 60, 12},
        {20, "BUTTON", "One", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 75, 34, 60, 10},
        {21, "BUTTON", "Two", BS_AUTORADIOBUTTON | WS_VISIBLE, 75, 46, 60, 10},
        {IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP | WS_VISIBLE, 7, 70, 50, 14},
        {IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 70, 70, 50, 14},
    };
    res.dialogs.push_back(nav);
    // Two 16 x 15 toolbar images side by side.
    pfres::ImageResource bitmap = pfres::GeneratedImage(pfres::ResourceName(kToolbarBitmap), 32, 15, 7);
    res.bitmaps.push_back(bitmap);

    // The document-frame program: a menu bar, accelerators and a form.
    res.strings[kMainFrame] = "Frame test\n\nFrame";
    pfres::MenuResource bar{pfres::ResourceName(kMainFrame), {}};
    // Each entry holds id, text, flags and children, and popups and separators use id 0. The key
    // name after the tab is only a label; the keys that work come from the accelerator table
    // below.
    bar.items = {
        {0, "&File", pfres::kMenuPopup,
         {{kCmdNew, "&New\tCtrl+N", 0, {}}, {kCmdOpen, "&Open...\tCtrl+O", 0, {}},
          {kCmdSave, "&Save\tCtrl+S", 0, {}}, {0, "", pfres::kMenuSeparator, {}}, {kCmdAbout, "E&xit", 0, {}}}},
        {0, "&Help", pfres::kMenuPopup, {{kCmdAbout, "&About...", 0, {}}}},
    };
    res.menus.push_back(bar);
    // With kAccelVirtKey the letters are virtual key codes, not characters, so S with Ctrl matches
    // whatever the state of Caps Lock.
    res.accelerators.push_back(pfres::AcceleratorTable{
        pfres::ResourceName(kMainFrame),
        {{pfres::kAccelVirtKey | pfres::kAccelControl, 'N', kCmdNew},
         {pfres::kAccelVirtKey | pfres::kAccelControl, 'S', kCmdSave},
         {pfres::kAccelVirtKey | pfres::kAccelShift, VK_F1, kCmdAbout}}});
    // A child style with no caption and no WS_VISIBLE: the form is meant to sit inside another
    // window and appears only when shown.
    pfres::DialogTemplate form{pfres::ResourceName(kFormTemplate), "", WS_CHILD | DS_SETFONT, 0, 0, 200, 90, 8,
                               "MS Shell Dlg", {}};
    form.items = {
        {-1, "STATIC", "Controllers:", SS_LEFT | WS_VISIBLE, 7, 7, 100, 8},
        {1010, "SysListView32", "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_VISIBLE, 7, 18,
         186, 40},
        {1011, "BUTTON", "Switch", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 143, 66, 50, 14},
    };
    res.dialogs.push_back(form);

    // A context menu: a popup with a greyed item, marks and a submenu.
    pfres::MenuResource context{pfres::ResourceName(kContextMenu), {}};
    // The outer "Context" entry exists because a loaded menu is a bar, and the tests take the
    // popup to show from its position 0.
    context.items = {{0, "Context", pfres::kMenuPopup,
                      {{kCmdZoom, "&Zoom", pfres::kMenuChecked, {}},
                       {kCmdGrey, "&Greyed", pfres::kMenuGrayed, {}},
                       {0, "", pfres::kMenuSeparator, {}},
                       {kCmdRadio, "&Radio", 0, {}},
                       {0, "&More", pfres::kMenuPopup, {{kCmdDeep, "&Deep item", 0, {}}}}}}};
    res.menus.push_back(context);
    return res;
}

// Must stay above the registration, since objects in one source file are initialized in the order
// they are defined and the table has to be filled before it is registered.
const pfres::ModuleResources kResources = Describe();
pfres::ResourceRegistration g_registration(&kResources);

} // namespace
} // namespace uitest
