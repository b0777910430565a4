#pragma once
// The virtual screen, the system metrics and colours, the cursor and the
// keyboard state. A test may set the screen size, any metric and any colour;
// ResetSystemSettings puts the reference values back.
//
// Reference values: a 1280 x 1024 primary screen; the classic frame metrics
// (caption 19, fixed frame 3, sizing frame 4, edge 2, border 1); the classic
// colour scheme (button face RGB(212, 208, 200)). The dialogs colour things
// relative to the system colours, so these are kept as that scheme gives
// them.
#include "ui/Types.h"

#include <cstdint>

namespace pfui {

enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_CXFIXEDFRAME = 7,
    SM_CYFIXEDFRAME = 8,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CYMENU = 15,
    SM_CXFULLSCREEN = 16,
    SM_CYFULLSCREEN = 17,
    SM_SWAPBUTTON = 23,
    SM_CXMIN = 28,
    SM_CYMIN = 29,
    SM_CXSIZE = 30,
    SM_CYSIZE = 31,
    SM_CXFRAME = 32,
    SM_CYFRAME = 33,
    SM_CXSIZEFRAME = 32,
    SM_CYSIZEFRAME = 33,
    SM_CXDOUBLECLK = 36,
    SM_CYDOUBLECLK = 37,
    SM_CXEDGE = 45,
    SM_CYEDGE = 46,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50,
    SM_CYSMCAPTION = 51,
    SM_CXMAXIMIZED = 61,
    SM_CYMAXIMIZED = 62,
    SM_XVIRTUALSCREEN = 76,
    SM_YVIRTUALSCREEN = 77,
    SM_CXVIRTUALSCREEN = 78,
    SM_CYVIRTUALSCREEN = 79,
    SM_CMONITORS = 80,
    SM_COUNT = 100,
};

enum : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_3DFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_3DSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DHILIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
    COLOR_COUNT = 31,
};

// 0 for an index the layer does not know.
int GetSystemMetrics(int index);
COLORREF GetSysColor(int index);
// A brush of the colour that follows later changes of the colour; it must
// not be deleted. Null for an unknown index.
HBRUSH GetSysColorBrush(int index);

// Test settings. Changing the screen keeps every window where it is;
// changing colours sends WM_SYSCOLORCHANGE to the top-level windows.
void SetScreenSize(int32_t cx, int32_t cy);
void SetSystemMetric(int index, int value);
void SetSysColor(int index, COLORREF colour);
void ResetSystemSettings();

// The cursor, in screen coordinates. The test driver moves it with its
// mouse input; SetCursorPos moves it without input.
bool GetCursorPos(POINT* pt);
bool SetCursorPos(int32_t x, int32_t y);

// Key state: the high bit (0x8000 as a negative short) is set while the key
// is down. GetKeyState answers as of the input message the thread read
// last; GetAsyncKeyState as of the input given so far.
int16_t GetKeyState(uint32_t vk);
int16_t GetAsyncKeyState(uint32_t vk);

// Sounds of the controls (a refused key) go to the host-services recorder
// as a beep; message boxes are pfbase::MessageBox.
bool MessageBeep(uint32_t sound);

// Cursor shapes: nothing is shown, but the shape a program sets is kept so a
// test sees the wait cursor while work runs. LoadCursor knows the standard
// shapes (a null module); SetCursor answers the previous shape.
enum : uint32_t { IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_SIZEALL = 32646,
                  IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645 };
HCURSOR LoadCursor(const void* module, uint32_t id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The standard id of a shape LoadCursor gave, 0 for none.
uint32_t CursorId(HCURSOR cursor);

} // namespace pfui
