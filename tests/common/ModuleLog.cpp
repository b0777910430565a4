/*
 * Keeps the one log object shared by the test program, made on first use and replaced whenever a
 * mask scope begins or ends.
 */
#include "ModuleLog.h"

#include "classlib/App.h"
#include "common/KbException.h"

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<CTracex> g_log;

// The old object is destroyed here, so a reference from KbModuleLog must not be kept across a mask
// scope.
void Remake() { g_log = std::make_unique<CTracex>("test_common", false); }

} // namespace

// The program's application object: the title of its message boxes.
CWinApp theApp("KbTest");

const CTracex& KbModuleLog() {
    if (!g_log) Remake();
    return *g_log;
}

namespace kbtest {

LogMaskScope::LogMaskScope(const char* mask) {
    ::setenv(tracex::kMaskVariable, mask, 1);
    Remake();
}

LogMaskScope::~LogMaskScope() {
    ::unsetenv(tracex::kMaskVariable);
    // Runs after the variable is gone, so the new object no longer sees the mask.
    Remake();
}

std::vector<tracex::Entry> Writes(const tracex::Capture& capture) {
    std::vector<tracex::Entry> writes;
    for (const tracex::Entry& e : capture.entries()) {
        if (e.kind == tracex::Entry::Kind::Write) writes.push_back(e);
    }
    return writes;
}

} // namespace kbtest
