/*
 * Turns the program's arguments into settings: each token is stripped of its flag mark and matched
 * against single letters that set fields of the caller's record. The silent switch alone goes to a
 * process-wide atomic instead.
 */
#include "busswitch/CommandLine.h"

#include <atomic>
#include <cstring>

namespace busswitch {
namespace {

std::atomic<bool> g_silent{false};

// A flag is a switch only when it is exactly the letter, in either case.
bool Is(const char* param, char lower) {
    // The second char is read only after the first matched a letter, so the empty text left by a
    // lone "-" is never read past its zero.
    return (param[0] == lower || param[0] == lower - 'a' + 'A') && param[1] == '\0';
}

} // namespace

bool IsSilentRun() { return g_silent.load(); }
void SetSilentRun(bool silent) { g_silent = silent; }

void CMyCommandLineInfo::ParseParam(const char* param, bool isFlag, bool /*isLast*/) {
    if (!isFlag || !param) return;
    if (Is(param, 's')) {
        SetSilentRun(true);
    } else if (Is(param, 'l')) {
        driverChosen = true;
        driverName = kKitDriver;
    } else if (Is(param, 'u')) {
        driverChosen = true;
        // Reset here so that "/g /u" ends with the current driver; "/g" alone would leave legacy
        // on.
        legacy = false;
        driverName = kSystemDriver;
    } else if (Is(param, 'g')) {
        driverChosen = true;
        legacy = true;
        driverName = kSystemDriver;
    } else if (Is(param, 'v')) {
        verbose = true;
    } else if (Is(param, 'a')) {
        allControllers = true;
    } else if (Is(param, 'f')) {
        fFlag = true;
    }
}

void ParseCommandLine(int argc, const char* const* argv, CMyCommandLineInfo& info) {
    for (int i = 1; i < argc; ++i) {
        const char* token = argv[i] ? argv[i] : "";
        const bool isFlag = token[0] == '/' || token[0] == '-';
        info.ParseParam(isFlag ? token + 1 : token, isFlag, i == argc - 1);
    }
}

} // namespace busswitch
