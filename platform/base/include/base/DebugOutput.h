#pragma once
// The debugger-output channel. Libraries write their traces here; nothing is
// shown unless a sink listens (a test's capture, or where a program's user
// asked for it), so a test can capture exactly what was traced.
#include <mutex>
#include <string>
#include <vector>

namespace pfbase {

void OutputDebugString(const std::string& text);

// The one variable a program reads to show its user the trace: "stderr"
// writes every trace to standard error, any other value appends it to the
// file of that name. Libraries never read it; a program asks with
// ShowDebugOutputAsAsked.
constexpr const char* kTraceVariable = "VXC_TRACE";
// Sends every later trace where kTraceVariable says, for the rest of the
// process; nothing when it is unset or empty. False, with the reason, when
// the file cannot be opened (the trace then goes nowhere, as before).
bool ShowDebugOutputAsAsked(std::string* error);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects every text written to the channel while it lives. Several captures
// may be alive at once; each sees everything.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    // Everything captured so far, in order, as one text.
    std::string text() const;
    bool contains(const std::string& part) const;
    void clear();

    void append(const std::string& piece);

private:
    mutable std::mutex m_;   // guards pieces_
    std::vector<std::string> pieces_;
};

} // namespace pfbase
