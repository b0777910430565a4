#pragma once
// The driver selector's command line: single-letter switches after "/" or
// "-", each compared as a whole in lower and upper case. Later switches
// overwrite earlier ones field by field.
#include <string>

namespace busswitch {

// The driver names the switches choose.
constexpr const char* kKitDriver = "Vemor";   // l: the kit's bus driver from the INF file
constexpr const char* kSystemDriver = "MS";   // u, g: the system's own 1394 driver

class CMyCommandLineInfo {
public:
    // One token; `isFlag` when it began with "/" or "-", which the caller has
    // removed. Tokens that are no flag, and flags that match no switch, are
    // ignored.
    void ParseParam(const char* param, bool isFlag, bool isLast);

    bool driverChosen = false;                  // l, u, g
    std::string driverName = std::string(128, ' ');
    bool allControllers = false;                // a
    bool verbose = false;                       // v
    bool legacy = false;                        // g on, u off
    bool fFlag = false;                         // f; nothing reads it
};

// The process-wide silent flag, set by the switch s. Only the start-up and
// the run step read it.
bool IsSilentRun();
void SetSilentRun(bool silent);

// Hands every argument after the program name to `info`: a leading "/" or
// "-" marks a flag and is taken off.
void ParseCommandLine(int argc, const char* const* argv, CMyCommandLineInfo& info);

} // namespace busswitch
