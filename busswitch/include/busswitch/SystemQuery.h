#pragma once
// What the kit says about the system: its interface version, administrator
// rights and the operating system, whose Windows 7 answer changes the
// selector's buttons and messages.
#include <cstdint>
#include <string>

namespace busswitch {

struct SystemInfo {
    int32_t apiVersion = 0;
    int32_t isAdmin = 0;
    int32_t osId = 0;
    std::string osName = "OSID_UNKNOWN";
    bool is64Bit = false;
    bool isWindows7 = false;   // the only member read elsewhere
};

// The name of a system id ("OSID_WIN7_64"), "OSID_UNKNOWN" for ids without one.
const char* OperatingSystemName(int32_t osId);

// Asks the kit. A failed system query gives "OSID_UNKNOWN" and both flags
// false; the id is then 0.
SystemInfo QuerySystemInfo();

} // namespace busswitch
