#pragma once
// Processor detection behind the engine's default thread count, and the
// "cpucount.txt" switch file that overrides it.
#include <cstdint>
#include <string>

namespace devcore {

// Four result registers of the identification instruction for `leaf`
// (sub-leaf 0); -1 when the leaf is above the highest supported one, the
// vendor text differs from `vendor` (null: any), or the instruction is
// missing.
int CpuidQuery(uint32_t leaf, const char* vendor, uint32_t out[4]);
bool IsGenuineIntel();

struct CCpuInfo {
    uint16_t coreCount = 1;          // packages x cores per package
    uint16_t packages = 1;
    uint16_t logicalAvailable = 1;
    uint16_t coresPerPackage = 1;
    uint16_t logicalPerCore = 1;
    int32_t reserved[2] = {1, 1};

    CCpuInfo();
};

// Distinct packages and cores over the processors this process may use;
// both 1 when the process is restricted to some of the system's
// processors.
void CountProcessors(uint16_t& packages, uint16_t& cores);

// The thread count of "cpucount.txt" in `folder` (empty: the current
// working directory): its first character as a digit, 0 for a non-digit,
// -1 when the file is missing or empty.
int ReadCpuCountFile(const std::string& folder);
// The file's count when non-zero, else the detected core count.
int DefaultThreadCount(const std::string& folder);

} // namespace devcore
