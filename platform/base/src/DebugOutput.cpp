#include "base/DebugOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace pfbase {
namespace {

// Both live for the whole process: traces written by destructors at exit
// must still find them.
std::mutex& SinkMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Guarded by SinkMutex().
std::vector<DebugOutputCapture*>& Captures() {
    static auto* v = new std::vector<DebugOutputCapture*>;
    return *v;
}

} // namespace

void OutputDebugString(const std::string& text) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    for (auto* c : Captures()) c->append(text);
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
    std::lock_guard<std::mutex> lock(SinkMutex());
    Captures().push_back(this);
}

DebugOutputCapture::~DebugOutputCapture() {
    std::lock_guard<std::mutex> lock(SinkMutex());
    auto& v = Captures();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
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
