#pragma once
// Message boxes, beeps and the wait cursor. Nothing here waits for a person
// unless a shower is set: a message box is recorded and answered at once,
// with the next answer of a script a test set, else by the shower (a person
// at a screen) or the default button of its style.
// Every box also writes its caption and text to the debugger output, so a
// box shown where nobody looks is still seen in the traces.
//
// Captures record what happened while they live; several may live at once
// and each sees everything. All functions may be called from any thread.
#include "base/WindowMessage.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace pfbase {

// Message box style: one button set, one icon, one default button, flags.
enum : uint32_t {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbAbortRetryIgnore = 0x2,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbRetryCancel = 0x5,
    kMbCancelTryContinue = 0x6,
    kMbTypeMask = 0xF,

    kMbIconHand = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconExclamation = 0x30,
    kMbIconAsterisk = 0x40,
    kMbIconMask = 0xF0,
    kMbIconError = kMbIconHand,
    kMbIconWarning = kMbIconExclamation,
    kMbIconInformation = kMbIconAsterisk,

    kMbDefButton1 = 0x000,
    kMbDefButton2 = 0x100,
    kMbDefButton3 = 0x200,
    kMbDefButton4 = 0x300,
    kMbDefMask = 0xF00,

    kMbSystemModal = 0x1000,
    kMbTaskModal = 0x2000,
    kMbHelp = 0x4000,
    kMbSetForeground = 0x10000,
    kMbTopmost = 0x40000,
};

// Answers of a message box.
enum DialogAnswer : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
    kIdTryAgain = 10,
    kIdContinue = 11,
};

// Sound of MessageBeep besides the icon values above.
constexpr uint32_t kSimpleBeep = 0xFFFFFFFF;

struct MessageBoxRecord {
    WindowHandle owner;
    std::string text;
    std::string caption;
    uint32_t style;
    uint32_t helpId;
    int answer;
};

// The buttons a style offers, in their order on the box.
std::vector<int> MessageBoxButtons(uint32_t style);
// The answer a box of this style gives when the default button is pressed:
// the button the kMbDefButton bits name, or the first when it has fewer.
int MessageBoxDefaultAnswer(uint32_t style);

// Where a person at a screen answers the boxes no script answers (the
// window layer sets it while it shows its windows on a desktop); null: the
// default button answers. Called on the thread that shows the box, outside
// every lock here.
using MessageBoxShower = int (*)(WindowHandle owner, const std::string& text, const std::string& caption,
                                 uint32_t style);
void SetMessageBoxShower(MessageBoxShower shower);

// Shows (records) a box and returns its answer; never blocks unless a
// shower lets a person answer.
int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
               uint32_t style, uint32_t helpId = 0);

// Plays (records) a sound; always succeeds.
bool MessageBeep(uint32_t sound);

// The wait cursor is shown while at least one begin has no end yet. An end
// without a begin changes nothing.
void BeginWaitCursor();
void EndWaitCursor();
bool WaitCursorShown();

// Shows the wait cursor for a scope.
class WaitCursor {
public:
    WaitCursor() { BeginWaitCursor(); }
    ~WaitCursor() { EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Records boxes, beeps and wait-cursor changes, and answers boxes from its
// script while it has answers left. With several captures alive, the most
// recent one with answers left answers.
class InteractionCapture {
public:
    explicit InteractionCapture(std::vector<int> answers = {});
    ~InteractionCapture();
    InteractionCapture(const InteractionCapture&) = delete;
    InteractionCapture& operator=(const InteractionCapture&) = delete;

    // Appends answers to the script.
    void script(const std::vector<int>& answers);

    std::vector<MessageBoxRecord> boxes() const;
    std::vector<uint32_t> beeps() const;
    // Times the wait cursor appeared (a begin at depth 0).
    int waitCursorShows() const;

    // Called by the functions above.
    bool takeAnswer(int* answer);
    void addBox(const MessageBoxRecord& box);
    void addBeep(uint32_t sound);
    void addWaitCursorShow();

private:
    mutable std::mutex m_;   // guards every field below
    std::deque<int> answers_;
    std::vector<MessageBoxRecord> boxes_;
    std::vector<uint32_t> beeps_;
    int waitCursorShows_ = 0;
};

} // namespace pfbase
