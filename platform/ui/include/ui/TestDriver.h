#pragma once
// The test driver: input as a person would give it (clicks, double and
// right clicks, drags, keys with Ctrl, Shift and Alt, typed text), scripted
// answers for message boxes, finding windows and reading their state, and a
// text dump of the window tree.
//
// Input goes through the real path: it is queued as the hardware would
// queue it and becomes messages for the window under the cursor (or the
// capture, or the focus) when the running loop reads it, so a modal loop
// started by a click (a dialog, a drag tracker) takes the input that
// follows. Helpers that name a control compute its position when called.
//
// Loops the test does not run itself (DoModal, a tracker's loop) reach the
// test through steps: whenIdle queues a step that the loop runs when it has
// nothing else to do; a headless loop ends only when no step is left.
//
// One driver per thread, used on the thread whose windows it drives.
#include "ui/Menu.h"
#include "ui/Messages.h"
#include "ui/Types.h"

#include "base/Clock.h"
#include "base/Interaction.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pfui {

class TestDriver {
public:
    enum Modifier : uint32_t { kNone = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

    TestDriver();
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    // ---- mouse (screen coordinates, or a window's client coordinates) ----
    void moveMouse(POINT screen);
    void click(POINT screen, uint32_t modifiers = kNone);
    void doubleClick(POINT screen, uint32_t modifiers = kNone);
    void rightClick(POINT screen, uint32_t modifiers = kNone);
    // The wheel turned by notches at the point: positive away from the person.
    void wheel(POINT screen, int notches);
    // Left button down at the first point, moves through the others, up at
    // the last.
    void drag(const std::vector<POINT>& screenPath, uint32_t modifiers = kNone);
    // The same on a window: points in its client coordinates.
    void clickAt(HWND window, POINT client, uint32_t modifiers = kNone);
    void doubleClickAt(HWND window, POINT client, uint32_t modifiers = kNone);
    void rightClickAt(HWND window, POINT client, uint32_t modifiers = kNone);
    void dragOn(HWND window, const std::vector<POINT>& clientPath, uint32_t modifiers = kNone);
    // The centre of a window, or of the control `id` of `parent`. false
    // when the window does not exist.
    bool clickWindow(HWND window, uint32_t modifiers = kNone);
    bool clickControl(HWND parent, int id, uint32_t modifiers = kNone);
    // The close box of a top-level window's caption.
    bool clickCloseBox(HWND window);

    // ---- keyboard ----
    void keyDown(uint32_t vk, uint32_t modifiers = kNone);
    void keyUp(uint32_t vk, uint32_t modifiers = kNone);
    // Down and up, with the modifiers held around it.
    void key(uint32_t vk, uint32_t modifiers = kNone);
    // Each character as a key press: ASCII letters, digits and the common
    // signs as their keys (with Shift where a US keyboard needs it), every
    // other character as VK_PACKET.
    void type(const std::string& utf8);

    // ---- running ----
    // Handles the queued input and everything it causes, until nothing is
    // left that can be handled without waiting.
    void run();
    // A step for a loop that runs elsewhere: it runs when that loop (or
    // run()) has nothing else to do, one step per idle moment.
    void whenIdle(std::function<void()> step);
    size_t stepsPending() const;
    // When a loop is idle with only timers pending, moves `clock` to the
    // earliest timer, at most `limitMillis` in all (then the loop may end).
    void advanceClockWhenIdle(pfbase::ManualClock* clock, int64_t limitMillis);

    // ---- message boxes (the host-services recorder) ----
    void answerMessageBoxes(const std::vector<int>& answers);
    std::vector<pfbase::MessageBoxRecord> messageBoxes() const;
    std::vector<uint32_t> beeps() const;

    // ---- popup menus ----
    // Answers for the popups tracked from now on, in order; a popup tracked
    // with no answer left chooses nothing.
    void answerPopupMenus(const std::vector<PopupAnswer>& answers);
    std::vector<PopupRecord> popupMenus() const;

    // ---- finding and reading ----
    // A descendant of `root` (any depth; null: every top-level window) with
    // the control id / the exact text.
    static HWND findById(HWND root, int id);
    static HWND findByText(HWND root, const std::string& text);
    // A top-level window with the caption, the newest first.
    static HWND findTopLevel(const std::string& caption);

    struct ControlState {
        std::string className;
        std::string text;
        int id = 0;
        bool visible = false;     // itself and its ancestors
        bool enabled = false;
        bool focused = false;
        RECT rect{};              // in its parent's client coordinates (screen for top-level)
        uint32_t style = 0;
        int check = 0;            // buttons: BST_*
        int position = 0;         // trackbar, progress, up-down
        int rangeMin = 0;
        int rangeMax = 0;
        int limit = 0;            // edit: character limit
        int passwordChar = 0;     // edit: the mask character, 0 for none
    };
    static ControlState state(HWND window);
    // One line per window, children indented: class, id, text, rectangle,
    // flags and the control's state. Masked edits show their mask, never
    // their text. Null: every top-level window.
    static std::string dump(HWND root = nullptr);

    // Flash requests (FlashWindowEx) recorded so far.
    std::vector<FLASHWINFO> flashes() const;
    // The last tool tip a toolbar asked its owner for ("" for none).
    std::string lastToolTip() const;
    // Hovers over a point so that a tool tip is asked for.
    void hover(POINT screen);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pfui
