// The test program's resources: the password template as the prompt defines it,
// a small dialog for keyboard navigation, a toolbar bitmap and a tip text.
#include "UiFixture.h"

#include "resources/Resources.h"

namespace uitest {
namespace {

pfres::ModuleResources Describe() {
    pfres::ModuleResources res;
    res.strings[kTipString] = "Automatic Exposure";
    pfres::DialogTemplate password{pfres::ResourceName(kPasswordTemplate), "Password needed",
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
                                   0, 0, 160, 71, 8, "MS Shell Dlg", {}};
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
    return res;
}

const pfres::ModuleResources kResources = Describe();
pfres::ResourceRegistration g_registration(&kResources);

} // namespace
} // namespace uitest
