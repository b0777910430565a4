#include "base/DebugOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pfbase {
namespace {

// The sink lives in static storage and is never destroyed: traces written by
// destructors at exit or at unload must still find it, and nothing of it is
// left on the heap when a module holding it is unloaded.
constexpr int kMaxCaptures = 32;

struct Sink {
    std::mutex m;   // guards captures
    DebugOutputCapture* captures[kMaxCaptures] = {};
    std::FILE* shown = nullptr;   // where the user asked to see the trace
};

Sink& TheSink() {
    alignas(Sink) static unsigned char storage[sizeof(Sink)];
    static Sink* sink = new (storage) Sink;
    return *sink;
}

} // namespace

void OutputDebugString(const std::string& text) {
    Sink& s = TheSink();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto* c : s.captures)
        if (c) c->append(text);
    if (s.shown) {
        // One line per trace, at once: a run that ends abruptly keeps it.
        std::fwrite(text.data(), 1, text.size(), s.shown);
        if (text.empty() || text.back() != '\n') std::fputc('\n', s.shown);
        std::fflush(s.shown);
    }
}

bool ShowDebugOutputAsAsked(std::string* error) {
    const char* where = std::getenv(kTraceVariable);
    if (!where || !*where) return true;
    std::FILE* to = stderr;
    if (std::strcmp(where, "stderr") != 0) {
        to = std::fopen(where, "a");
        if (!to) {
            if (error) *error = std::string(kTraceVariable) + "=" + where + ": " + std::strerror(errno);
            return false;
        }
    }
    Sink& s = TheSink();
    std::lock_guard<std::mutex> lock(s.m);
    if (s.shown && s.shown != stderr) std::fclose(s.shown);
    s.shown = to;
    return true;
}

void DebugPrintf(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    OutputDebugString(buf);
}

DebugOutputCapture::DebugOutputCapture() {
    Sink& s = TheSink();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto*& c : s.captures) {
        if (!c) {
            c = this;
            return;
        }
    }
    // More captures at once than slots: this one sees nothing.
}

DebugOutputCapture::~DebugOutputCapture() {
    Sink& s = TheSink();
    std::lock_guard<std::mutex> lock(s.m);
    for (auto*& c : s.captures)
        if (c == this) c = nullptr;
}

std::string DebugOutputCapture::text() const {
    std::lock_guard<std::mutex> lock(m_);
    std::string all;
    for (const auto& p : pieces_) all += p;
    return all;
}

bool DebugOutputCapture::contains(const std::string& part) const {
    return text().find(part) != std::string::npos;
}

void DebugOutputCapture::clear() {
    std::lock_guard<std::mutex> lock(m_);
    pieces_.clear();
}

void DebugOutputCapture::append(const std::string& piece) {
    std::lock_guard<std::mutex> lock(m_);
    pieces_.push_back(piece);
}

} // namespace pfbase
