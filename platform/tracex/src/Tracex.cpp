/*
 * Turns each logging call into an Entry and hands it to the live captures and, if one is chosen,
 * to the log file. The exported functions convert UTF-16 to UTF-8 and call Publish, which does the
 * delivery under one process-wide lock. The mask is not applied here: GetLogType only reports it,
 * and callers decide what to write.
 */
#include "tracex/Tracex.h"

#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace tracex {
namespace {

// Guards the capture list and the log-file choice. Taken before a capture's
// own lock, never after it.
struct State {
    std::mutex m;
    std::vector<Capture*> captures;
    bool fileChosen = false;   // SetLogFile was called: the variable no longer counts
    std::string file;
};

State& TheState() {
    static State* state = new State;   // outlives every static destructor
    return *state;
}

std::string FromWide(const char16_t* text) {
    return text ? pfbase::Utf16ToUtf8(std::u16string_view(text, pfbase::Utf16Length(text))) : std::string();
}

// One line per entry; line breaks inside a text are kept as "\n" so that an
// entry stays one line.
std::string FormatLine(const Entry& e) {
    std::string text;
    for (char c : e.text) {
        if (c == '\n') text += "\\n";
        else if (c == '\r') text += "\\r";
        else text.push_back(c);
    }
    switch (e.kind) {
    case Entry::Kind::ModuleStart: return "start\t" + text + "\n";
    case Entry::Kind::ModuleEnd: return "end\t" + text + "\n";
    case Entry::Kind::Write: break;
    }
    return std::to_string(e.level) + "\t" + e.file + "(" + std::to_string(e.line) + ")\t" + text + "\n";
}

// Holding the lock throughout keeps entries in the same order for captures and file, and keeps a
// capture from being destroyed while it is being filled.
void Publish(const Entry& e) noexcept {
    try {
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.m);
        for (Capture* c : s.captures) c->add(e);
        std::string file = s.file;
        // The variable is looked up for each entry, so a change takes effect at the next one until
        // SetLogFile is called.
        if (!s.fileChosen) {
            const char* v = std::getenv(kFileVariable);
            file = v ? v : "";
        }
        if (file.empty()) return;
        // Opening and closing per entry puts each line in the file at once. A file that cannot be
        // opened is skipped, after the captures have had the entry.
        if (FILE* f = std::fopen(file.c_str(), "ab")) {
            std::string line = FormatLine(e);
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
    } catch (const std::bad_alloc&) {
        // A trace that cannot be built is dropped; the caller goes on.
    }
}

} // namespace

void SetLogFile(const std::string& path) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.m);
    s.fileChosen = true;
    s.file = path;
}

Capture::Capture() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.m);
    s.captures.push_back(this);
}

Capture::~Capture() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.m);
    // Once this lock is released, no Publish can reach the object any more.
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

std::vector<Entry> Capture::entries() const {
    std::lock_guard<std::mutex> lock(m_);
    return entries_;
}

void Capture::clear() {
    std::lock_guard<std::mutex> lock(m_);
    entries_.clear();
}

void Capture::add(const Entry& entry) {
    std::lock_guard<std::mutex> lock(m_);
    entries_.push_back(entry);
}

} // namespace tracex

TRACEX_EXPORT int32_t TRACEX_CALL GetLogType() {
    const char* v = std::getenv(tracex::kMaskVariable);
    if (!v || !*v) return 0;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the number system: "13" and "0xD" both give 13, which is all
    // three mask bits, while a leading zero means octal.
    long mask = std::strtol(v, &end, 0);
    if (errno != 0 || *end != '\0' || mask < 0 || mask > INT32_MAX) return 0;
    return static_cast<int32_t>(mask);
}

TRACEX_EXPORT int32_t TRACEX_CALL LogInit() { return 1; }

TRACEX_EXPORT void TRACEX_CALL LogWriteW(int32_t level, const char16_t* text,
                                         const char16_t* sourceFile, int32_t line) {
    // The text conversions run before Publish is entered, so its own handler would not catch their
    // lack of memory.
    try {
        tracex::Publish({tracex::Entry::Kind::Write, level, tracex::FromWide(text),
                         tracex::FromWide(sourceFile), line});
    } catch (const std::bad_alloc&) {
    }
}

TRACEX_EXPORT void TRACEX_CALL LogModuleStartW(const char16_t* modulePath) {
    try {
        tracex::Publish({tracex::Entry::Kind::ModuleStart, 0, tracex::FromWide(modulePath), {}, 0});
    } catch (const std::bad_alloc&) {
    }
}

TRACEX_EXPORT void TRACEX_CALL LogModuleEndW(const char16_t* modulePath) {
    try {
        tracex::Publish({tracex::Entry::Kind::ModuleEnd, 0, tracex::FromWide(modulePath), {}, 0});
    } catch (const std::bad_alloc&) {
    }
}
