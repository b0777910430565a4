// The built-in window classes.
#include "controls/Control.h"

#include "ui/Lists.h"

namespace pfui {
namespace detail {

// Fills the global class table with the built-in window classes, pairing each name and class style
// with the function that makes the control's state. The drawing helpers below it fill or frame a
// rectangle in one colour, with a brush that lives for the one call. SetLastToolTip stores its
// text under the global lock.
void RegisterBuiltInClasses(Global& g) {
    auto add = [&](const char* name, uint32_t style, std::shared_ptr<ClassState> (*make)()) {
        auto info = std::make_shared<ClassInfo>();
        info->name = name;
        info->style = style;
        info->make = make;
        info->builtIn = true;
        // Keyed in lower case, so lookups must lower the name too; a name added twice keeps the
        // later entry.
        g.classes[Lower(name)] = info;
    };
    add(WC_DIALOG, CS_DBLCLKS | CS_SAVEBITS, MakeDialogClass);
    add(WC_STATIC, CS_DBLCLKS, MakeStatic);
    add(WC_BUTTON, CS_DBLCLKS, MakeButton);
    add(WC_EDIT, CS_DBLCLKS, MakeEdit);
    add(PROGRESS_CLASS, 0, MakeProgress);
    add(TRACKBAR_CLASS, 0, MakeTrackbar);
    add(UPDOWN_CLASS, 0, MakeUpDown);
    add(STATUSCLASSNAME, CS_DBLCLKS, MakeStatusBar);
    add(TOOLBARCLASSNAME, CS_DBLCLKS, MakeToolbar);
    add(WC_COMBOBOX, CS_DBLCLKS, MakeCombo);
    add(WC_TREEVIEW, CS_DBLCLKS, MakeTree);
    add(WC_LISTVIEW, CS_DBLCLKS, MakeListView);
    add(WC_SCROLLBAR, CS_DBLCLKS, MakeScrollBar);
}

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
    GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    FillRect(dc, &r, brush);
}

void FrameSolid(HDC dc, const RECT& r, COLORREF colour) {
    GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    FrameRect(dc, &r, brush);
}

void SetLastToolTip(const std::string& text) {
    Global& g = G();
    Lock lock(g.m);
    g.lastToolTip = text;
}

} // namespace detail
} // namespace pfui
