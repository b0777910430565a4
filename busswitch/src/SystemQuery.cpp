/*
 * Builds one snapshot of the system from devinst calls, turning the reported operating system id
 * into a name through a table and reading the 64-bit flag off that name's suffix.
 */
#include "busswitch/SystemQuery.h"

#include "devinst/D1394Install.h"

#include <cstring>

namespace busswitch {
namespace {

struct OsName {
    int32_t id;
    const char* name;
};

// The "_64" ending is data here: QuerySystemInfo derives is64Bit from it, so renaming an entry can
// change the flag.
const OsName kOsNames[] = {
    {16, "OSID_WIN2000"},        {32, "OSID_WINXP"},
    {48, "OSID_WINXP_64"},       {64, "OSID_WINSRV2003"},
    {65, "OSID_WINHOMESRV"},     {80, "OSID_WINSRV2003_64"},
    {96, "OSID_WINVISTA"},       {112, "OSID_WINVISTA_64"},
    {128, "OSID_WINSRV2008"},    {144, "OSID_WINSRV2008_64"},
    {256, "OSID_WIN7"},          {272, "OSID_WIN7_64"},
    {288, "OSID_WINSRV2008_R2_64"}, {0x7FFFFFFF, "OSID_UNKNOWN_ABOVE"},
};

constexpr int32_t kWin7 = 256;
constexpr int32_t kWin7_64 = 272;

bool EndsWith64(const char* name) {
    const std::size_t n = std::strlen(name);
    return n >= 3 && std::strcmp(name + n - 3, "_64") == 0;
}

} // namespace

const char* OperatingSystemName(int32_t osId) {
    for (const auto& o : kOsNames) {
        if (o.id == osId) return o.name;
    }
    return "OSID_UNKNOWN";
}

SystemInfo QuerySystemInfo() {
    SystemInfo info;
    info.apiVersion = devinst::T1394DI_GetApiVersion();
    devinst::T1394DI_IsAdmin(&info.isAdmin);
    int32_t id = 0;
    // On failure the version and administrator calls have already run, while the operating system
    // fields keep their defaults.
    if (devinst::T1394DI_GetOperatingSystem(&id) != devinst::kit::kSuccess) return info;
    info.osId = id;
    info.osName = OperatingSystemName(id);
    info.is64Bit = EndsWith64(info.osName.c_str());
    info.isWindows7 = id == kWin7 || id == kWin7_64;
    return info;
}

} // namespace busswitch
