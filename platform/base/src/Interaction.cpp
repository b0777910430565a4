/*
 * Answers message boxes, beeps and wait-cursor calls, and records them in the captures alive at
 * the time. A message box is traced first, then answered by the newest capture with a scripted
 * answer left, else by the installed shower, else by the default button, and at last recorded in
 * each capture. The capture list, the shower and the cursor depth share one mutex, while each
 * capture guards its own records with a second one. Captures register themselves when constructed
 * and leave the list when destroyed.
 */
#include "base/Interaction.h"

#include "base/DebugOutput.h"

#include <algorithm>

namespace pfbase {
namespace {

// Guards the capture list and the wait-cursor depth. Taken before a
// capture's own lock, never after it.
struct State {
    std::mutex m;
    std::vector<InteractionCapture*> captures;   // oldest first
    int waitDepth = 0;
    // Null means that no one shows boxes: an unscripted box gets its default answer.
    MessageBoxShower shower = nullptr;
};

State& TheState() {
    static State* state = new State;   // outlives every static destructor
    return *state;
}

} // namespace

// The order matters: MessageBoxDefaultAnswer uses the default button's number as an index into
// this list.
std::vector<int> MessageBoxButtons(uint32_t style) {
    switch (style & kMbTypeMask) {
    case kMbOkCancel: return {kIdOk, kIdCancel};
    case kMbAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case kMbYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo: return {kIdYes, kIdNo};
    case kMbRetryCancel: return {kIdRetry, kIdCancel};
    case kMbCancelTryContinue: return {kIdCancel, kIdTryAgain, kIdContinue};
    default: return {kIdOk};
    }
}

int MessageBoxDefaultAnswer(uint32_t style) {
    std::vector<int> buttons = MessageBoxButtons(style);
    // The shift turns the style bits into a zero-based index: bits of 0x100 give 1, which for
    // kMbYesNo is kIdNo.
    std::size_t index = (style & kMbDefMask) >> 8;
    // A default on the help button or past the last one falls back to the
    // first: help never closes a box.
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
               uint32_t style, uint32_t helpId) {
    OutputDebugString("MessageBox [" + caption + "]: " + text + "\n");
    MessageBoxRecord record{owner, text, caption, style, helpId, MessageBoxDefaultAnswer(style)};
    State& s = TheState();
    bool scripted = false;
    MessageBoxShower shower;
    {
        // Newest capture first, so an inner scope's script goes before an outer one's. A capture
        // whose script is used up passes the question on to the next older one.
        std::lock_guard<std::mutex> lock(s.m);
        for (auto it = s.captures.rbegin(); it != s.captures.rend() && !scripted; ++it)
            scripted = (*it)->takeAnswer(&record.answer);
        shower = s.shower;
    }
    // Runs without the lock: a shower may block for long, or call back into MessageBox or
    // MessageBeep, which would deadlock on the mutex.
    if (!scripted && shower) record.answer = shower(owner, text, caption, style);
    // The list is read afresh, since captures may have come or gone while the shower ran. The
    // record already holds the final answer.
    std::lock_guard<std::mutex> lock(s.m);
    for (auto* c : s.captures) c->addBox(record);
    return record.answer;
}

void SetMessageBoxShower(MessageBoxShower shower) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.m);
    s.shower = shower;
}

bool MessageBeep(uint32_t sound) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto* c : s.captures) c->addBeep(sound);
    return true;
}

void BeginWaitCursor() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.m);
    // Only the step from 0 to 1 is recorded: two nested Begin calls count as one show.
    if (s.waitDepth++ == 0)
        for (auto* c : s.captures) c->addWaitCursorShow();
}

void EndWaitCursor() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.m);
    // An End without a Begin is ignored; a negative depth would keep the next Begin from being
    // recorded as a show.
    if (s.waitDepth > 0) --s.waitDepth;
}

bool WaitCursorShown() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.m);
    return s.waitDepth > 0;
}

InteractionCapture::InteractionCapture(std::vector<int> answers)
    : answers_(answers.begin(), answers.end()) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.m);
    s.captures.push_back(this);
}

InteractionCapture::~InteractionCapture() {
    State& s = TheState();
    // Callers use the list's pointers only under this lock, so once it is taken here no other
    // thread is still inside this capture through the list.
    std::lock_guard<std::mutex> lock(s.m);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

// New answers queue up behind those not used yet.
void InteractionCapture::script(const std::vector<int>& answers) {
    std::lock_guard<std::mutex> lock(m_);
    answers_.insert(answers_.end(), answers.begin(), answers.end());
}

std::vector<MessageBoxRecord> InteractionCapture::boxes() const {
    std::lock_guard<std::mutex> lock(m_);
    return boxes_;
}

std::vector<uint32_t> InteractionCapture::beeps() const {
    std::lock_guard<std::mutex> lock(m_);
    return beeps_;
}

int InteractionCapture::waitCursorShows() const {
    std::lock_guard<std::mutex> lock(m_);
    return waitCursorShows_;
}

// Hands out each answer once, in order. With none left `*answer` stays untouched, so the default
// that MessageBox put there survives.
bool InteractionCapture::takeAnswer(int* answer) {
    std::lock_guard<std::mutex> lock(m_);
    if (answers_.empty()) return false;
    *answer = answers_.front();
    answers_.pop_front();
    return true;
}

// MessageBox calls this with the state's mutex held, so nothing here may call back into the
// functions that take it.
void InteractionCapture::addBox(const MessageBoxRecord& box) {
    std::lock_guard<std::mutex> lock(m_);
    boxes_.push_back(box);
}

void InteractionCapture::addBeep(uint32_t sound) {
    std::lock_guard<std::mutex> lock(m_);
    beeps_.push_back(sound);
}

void InteractionCapture::addWaitCursorShow() {
    std::lock_guard<std::mutex> lock(m_);
    ++waitCursorShows_;
}

} // namespace pfbase
