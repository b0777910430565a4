#pragma once
// What the window-layer tests share: a fixture that leaves no window, input
// or message behind, a recording window object, the test program's
// resources and the folder pictures go to.
#include "ui/Controls.h"
#include "ui/Dialog.h"
#include "ui/Gdi.h"
#include "ui/Loop.h"
#include "ui/Raster.h"
#include "ui/System.h"
#include "ui/TestDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace uitest {

using namespace pfui;

// Resource ids of the test program.
enum : int {
    kPasswordTemplate = 267,   // the archive password prompt's template, as given
    kNavigationTemplate = 300,
    kToolbarBitmap = 400,
    kTipString = 1001,
    kMainFrame = 128,     // the document-frame program's menu, accelerators and title
    kFormTemplate = 101,  // its child form
    kContextMenu = 500,   // a popup menu resource
};
// Commands of the test menus.
enum : int { kCmdNew = 0xE100, kCmdOpen = 0xE101, kCmdSave = 0xE103, kCmdAbout = 0xE140, kCmdZoom = 600,
             kCmdGrey = 601, kCmdRadio = 602, kCmdDeep = 603 };

struct Message {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// A window object that records every message and then leaves it to the
// window's own procedure; `answer` may take a message over.
class Recorder : public Window {
public:
    std::vector<Message> messages;
    std::function<bool(uint32_t, uintptr_t, intptr_t, intptr_t*)> answer;

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        messages.push_back(Message{message, wParam, lParam});
        intptr_t result = 0;
        if (answer && answer(message, wParam, lParam, &result)) return result;
        return DefWindowProc(message, wParam, lParam);
    }
    size_t count(uint32_t message) const {
        size_t n = 0;
        for (const Message& m : messages) n += m.message == message;
        return n;
    }
    std::vector<Message> only(uint32_t message) const {
        std::vector<Message> out;
        for (const Message& m : messages)
            if (m.message == message) out.push_back(m);
        return out;
    }
};

// A plain top-level frame for controls to live in.
inline HWND MakeFrame(Recorder* recorder, int32_t cx = 300, int32_t cy = 200) {
    RECT r{50, 50, 50 + cx, 50 + cy};
    recorder->CreateEx(0, WC_DIALOG, "Frame", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, r, nullptr, 0);
    return recorder->handle();
}

inline HWND MakeChild(HWND parent, const char* cls, const char* text, uint32_t style, RECT r, int id,
                      uint32_t exStyle = 0) {
    return CreateWindowEx(exStyle, cls, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top, Width(r), Height(r),
                          parent, id);
}

inline std::string PicturePath(const std::string& name) {
    std::filesystem::create_directories(VXC_PICTURES_DIR);
    return std::string(VXC_PICTURES_DIR) + "/" + name;
}

class UiTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (HWND h : GetTopLevelWindows()) DestroyWindow(h);
        MSG msg;
        while (PeekMessage(&msg, nullptr, PM_REMOVE)) {
        }
        ResetSystemSettings();
    }
};

} // namespace uitest
