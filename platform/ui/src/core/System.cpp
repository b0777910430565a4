// The virtual screen, metrics, colours, cursor and key state.
#include "core/State.h"

#include "ui/Gdi.h"

#include "base/Interaction.h"

namespace pfui {
namespace detail {

// Keeps the settings of the virtual screen in the shared Global record and answers queries about
// them. The functions that touch the record hold its lock for the length of the access, while
// ResetSystemDefaults relies on its caller for that. A colour change goes in two steps: the table
// is written under the lock, then the system brushes are refreshed after it is released.
// SetSysColor also tells the top-level windows, by posted message. Cursor shapes are plain ids
// carried in handles, so LoadCursor and CursorId convert without any lookup.
HBRUSH SysColorBrushInternal(int index);   // gdi/Objects.cpp
void RefreshSysColorBrushes();             // gdi/Objects.cpp

// Takes no lock, so the caller must hold the record's lock or be its sole user. Metrics are zeroed
// first, so an index without a line below reads 0 even if it was set before.
void ResetSystemDefaults(Global& g) {
    for (int& m : g.metrics) m = 0;
    g.metrics[SM_CXSCREEN] = 1280;
    g.metrics[SM_CYSCREEN] = 1024;
    g.metrics[SM_CXVSCROLL] = 16;
    g.metrics[SM_CYHSCROLL] = 16;
    g.metrics[SM_CYCAPTION] = 19;
    g.metrics[SM_CXBORDER] = 1;
    g.metrics[SM_CYBORDER] = 1;
    g.metrics[SM_CXFIXEDFRAME] = 3;
    g.metrics[SM_CYFIXEDFRAME] = 3;
    g.metrics[SM_CXICON] = 32;
    g.metrics[SM_CYICON] = 32;
    g.metrics[SM_CYMENU] = 19;
    g.metrics[SM_CXMIN] = 112;
    g.metrics[SM_CYMIN] = 27;
    g.metrics[SM_CXSIZE] = 18;
    g.metrics[SM_CYSIZE] = 18;
    g.metrics[SM_CXSIZEFRAME] = 4;
    g.metrics[SM_CYSIZEFRAME] = 4;
    g.metrics[SM_CXDOUBLECLK] = 4;
    g.metrics[SM_CYDOUBLECLK] = 4;
    g.metrics[SM_CXEDGE] = 2;
    g.metrics[SM_CYEDGE] = 2;
    g.metrics[SM_CXSMICON] = 16;
    g.metrics[SM_CYSMICON] = 16;
    g.metrics[SM_CYSMCAPTION] = 16;
    g.metrics[SM_CMONITORS] = 1;

    // The classic scheme.
    COLORREF* c = g.colours;
    // Entries not named below, such as COLOR_BTNFACE, keep this grey.
    for (int i = 0; i < COLOR_COUNT; ++i) c[i] = RGB(212, 208, 200);
    c[COLOR_BACKGROUND] = RGB(58, 110, 165);
    c[COLOR_ACTIVECAPTION] = RGB(10, 36, 106);
    c[COLOR_INACTIVECAPTION] = RGB(128, 128, 128);
    c[COLOR_WINDOW] = RGB(255, 255, 255);
    c[COLOR_WINDOWFRAME] = RGB(0, 0, 0);
    c[COLOR_MENUTEXT] = RGB(0, 0, 0);
    c[COLOR_WINDOWTEXT] = RGB(0, 0, 0);
    c[COLOR_CAPTIONTEXT] = RGB(255, 255, 255);
    c[COLOR_APPWORKSPACE] = RGB(128, 128, 128);
    c[COLOR_HIGHLIGHT] = RGB(10, 36, 106);
    c[COLOR_HIGHLIGHTTEXT] = RGB(255, 255, 255);
    c[COLOR_BTNSHADOW] = RGB(128, 128, 128);
    c[COLOR_GRAYTEXT] = RGB(128, 128, 128);
    c[COLOR_BTNTEXT] = RGB(0, 0, 0);
    c[COLOR_BTNHIGHLIGHT] = RGB(255, 255, 255);
    c[COLOR_3DDKSHADOW] = RGB(64, 64, 64);
    c[COLOR_INFOTEXT] = RGB(0, 0, 0);
    c[COLOR_INFOBK] = RGB(255, 255, 225);
    c[COLOR_HOTLIGHT] = RGB(0, 0, 128);
    c[COLOR_GRADIENTACTIVECAPTION] = RGB(166, 202, 240);
    c[COLOR_GRADIENTINACTIVECAPTION] = RGB(192, 192, 192);
    c[COLOR_MENUHILIGHT] = RGB(10, 36, 106);
}

} // namespace detail

using namespace detail;

// The full-screen, maximised and virtual-screen sizes are worked out at each call, so they follow
// SetScreenSize. With the defaults SM_CYFULLSCREEN is 1024 - 19 = 1005.
int GetSystemMetrics(int index) {
    Global& g = G();
    Lock lock(g.m);
    switch (index) {
    case SM_CXFULLSCREEN: return g.metrics[SM_CXSCREEN];
    case SM_CYFULLSCREEN: return g.metrics[SM_CYSCREEN] - g.metrics[SM_CYCAPTION];
    case SM_CXMAXIMIZED:
    case SM_CXVIRTUALSCREEN: return g.metrics[SM_CXSCREEN];
    case SM_CYMAXIMIZED:
    case SM_CYVIRTUALSCREEN: return g.metrics[SM_CYSCREEN];
    default: return index >= 0 && index < SM_COUNT ? g.metrics[index] : 0;
    }
}

// A bad index gives 0, which is also black, so the result alone does not reveal the error.
COLORREF GetSysColor(int index) {
    Global& g = G();
    Lock lock(g.m);
    return index >= 0 && index < COLOR_COUNT ? g.colours[index] : 0;
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= COLOR_COUNT) return nullptr;
    return SysColorBrushInternal(index);
}

void SetScreenSize(int32_t cx, int32_t cy) {
    Global& g = G();
    Lock lock(g.m);
    // Sizes below 1 are raised to 1, so the screen is not left empty or negative.
    g.metrics[SM_CXSCREEN] = cx > 0 ? cx : 1;
    g.metrics[SM_CYSCREEN] = cy > 0 ? cy : 1;
}

void SetSystemMetric(int index, int value) {
    Global& g = G();
    Lock lock(g.m);
    if (index >= 0 && index < SM_COUNT) g.metrics[index] = value;
}

void SetSysColor(int index, COLORREF colour) {
    std::vector<HWND> tops;
    {
        Global& g = G();
        Lock lock(g.m);
        if (index < 0 || index >= COLOR_COUNT) return;
        // Only the three colour bytes are kept: 0xFF102030 is stored as 0x102030.
        g.colours[index] = colour & 0xFFFFFF;
        // A copy, because the list is walked below after the lock has been released.
        tops = g.topLevels;
    }
    // Comes before the messages, so a window that repaints on WM_SYSCOLORCHANGE finds the new
    // brushes.
    RefreshSysColorBrushes();
    for (HWND h : tops) PostMessage(h, WM_SYSCOLORCHANGE, 0, 0);
}

// Unlike SetSysColor this posts no WM_SYSCOLORCHANGE; windows are not told.
void ResetSystemSettings() {
    {
        Global& g = G();
        Lock lock(g.m);
        ResetSystemDefaults(g);
    }
    RefreshSysColorBrushes();
}

bool GetCursorPos(POINT* pt) {
    if (!pt) return false;
    Global& g = G();
    Lock lock(g.m);
    *pt = g.cursor;
    return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
    Global& g = G();
    Lock lock(g.m);
    // Stored as given, without clamping to the screen.
    g.cursor = POINT{x, y};
    return true;
}

// Reports only whether the key is down, as a negative number, so callers test for < 0. The code is
// cut to its low byte: 0x110 reads the same key as 0x10.
int16_t GetKeyState(uint32_t vk) {
    Global& g = G();
    Lock lock(g.m);
    return (g.syncKeys[vk & 0xFF] & 0x80) ? int16_t(-32768) : int16_t(0);
}

// The same answer as GetKeyState, taken from the asynchronous table.
int16_t GetAsyncKeyState(uint32_t vk) {
    Global& g = G();
    Lock lock(g.m);
    return (g.asyncKeys[vk & 0xFF] & 0x80) ? int16_t(-32768) : int16_t(0);
}

bool MessageBeep(uint32_t sound) { return pfbase::MessageBeep(sound); }

} // namespace pfui

namespace pfui {

// Standard shapes are their ids as handles; nothing else is a cursor here.
HCURSOR LoadCursor(const void* module, uint32_t id) {
    if (module || id < IDC_ARROW || id > IDC_SIZEALL) return nullptr;
    return reinterpret_cast<HCURSOR>(uintptr_t(id));
}

// Hands back the previous shape so that the caller can restore it.
HCURSOR SetCursor(HCURSOR cursor) {
    detail::Global& g = detail::G();
    detail::Lock lock(g.m);
    HCURSOR old = g.cursorShape;
    g.cursorShape = cursor;
    return old;
}

HCURSOR GetCursor() {
    detail::Global& g = detail::G();
    detail::Lock lock(g.m);
    return g.cursorShape;
}

uint32_t CursorId(HCURSOR cursor) { return uint32_t(reinterpret_cast<uintptr_t>(cursor)); }

} // namespace pfui
