#pragma once
// Whether every static text of a window fits its control, measured as the
// control draws it: in its font, with its wrapping, within its client area.
// A text that needs more room than the control has is cut on the screen.
#include "ui/Controls.h"
#include "ui/Gdi.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <cctype>
#include <string>
#include <vector>

namespace uitest {

// One text that does not fit: its control, the text, the room the control
// has and the room the text needs.
struct CutText {
    pfui::HWND control = nullptr;
    int id = 0;
    std::string text;
    pfui::SIZE room{};
    pfui::SIZE needed{};
};

inline std::string Describe(const std::vector<CutText>& cut) {
    std::string out;
    for (const CutText& c : cut)
        out += "\"" + c.text + "\" (control " + std::to_string(c.id) + ") needs " + std::to_string(c.needed.cx) +
               " x " + std::to_string(c.needed.cy) + ", has " + std::to_string(c.room.cx) + " x " +
               std::to_string(c.room.cy) + "\n";
    return out;
}

inline bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The visible static texts below `root` (any depth) that do not fit. Texts
// the control shortens with an ellipsis are left out: they are meant to.
inline std::vector<CutText> CutStaticTexts(pfui::HWND root) {
    using namespace pfui;
    std::vector<CutText> cut;
    HDC dc = CreateCompatibleDC(nullptr);
    std::vector<HWND> pending{GetWindow(root, GW_CHILD)};
    while (!pending.empty()) {
        HWND w = pending.back();
        pending.pop_back();
        if (!w) continue;
        pending.push_back(GetWindow(w, GW_HWNDNEXT));
        pending.push_back(GetWindow(w, GW_CHILD));
        const TestDriver::ControlState s = TestDriver::state(w);
        const uint32_t type = s.style & SS_TYPEMASK;
        const bool text = type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP ||
                          type == SS_SIMPLE;
        if (!SameName(s.className, WC_STATIC) || !text || !s.visible || s.text.empty() || (s.style & SS_ELLIPSISMASK)) continue;
        RECT client{};
        GetClientRect(w, &client);
        uint32_t format = DT_EXPANDTABS | DT_CALCRECT;
        if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE || (s.style & SS_CENTERIMAGE)) format |= DT_SINGLELINE;
        else format |= DT_WORDBREAK;
        if (s.style & SS_NOPREFIX) format |= DT_NOPREFIX;
        const HFONT font = reinterpret_cast<HFONT>(SendMessage(w, WM_GETFONT, 0, 0));
        HFONT old = SelectObject(dc, font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        RECT needed{0, 0, client.right, 0};
        DrawText(dc, s.text, &needed, format);
        SelectObject(dc, old);
        if (needed.right > client.right || needed.bottom > client.bottom)
            cut.push_back(CutText{w, s.id, s.text, SIZE{client.right, client.bottom}, SIZE{needed.right, needed.bottom}});
    }
    DeleteDC(dc);
    return cut;
}

} // namespace uitest
