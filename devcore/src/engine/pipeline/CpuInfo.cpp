/*
 * Works out a default thread count: a non-zero digit in a small file wins, otherwise it is
 * packages times cores per package. The cores per package come from the processor's identification
 * instruction, the packages from the topology the operating system publishes. Vendor and highest
 * leaf are read once and cached, and later leaf queries are checked against them.
 */
#include "engine/pipeline/CpuInfo.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <utility>

#include <sched.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define DEVCORE_HAVE_CPUID 1
#endif

namespace devcore {

namespace {

struct CpuidCache {
    bool supported = false;
    uint32_t highestLeaf = 0;
    char vendor[13] = {};
    CpuidCache() {
#ifdef DEVCORE_HAVE_CPUID
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid(0, &a, &b, &c, &d) != 0) {
            supported = true;
            highestLeaf = a;
            // The vendor text lies in the registers in the order b, d, c; the zeroed thirteenth
            // byte ends the string.
            std::memcpy(vendor, &b, 4);
            std::memcpy(vendor + 4, &d, 4);
            std::memcpy(vendor + 8, &c, 4);
        }
#endif
    }
};

const CpuidCache& Cache() {
    static const CpuidCache cache;
    return cache;
}

bool HyperThreadingIntel(uint32_t leaf1[4]) {
    // The vendor test comes first, so on other processors leaf1 keeps the caller's values and the
    // flag counts as absent.
    return IsGenuineIntel() && CpuidQuery(1, "GenuineIntel", leaf1) == 0 && (leaf1[3] & (1u << 28)) != 0;
}


} // namespace

int CpuidQuery(uint32_t leaf, const char* vendor, uint32_t out[4]) {
    const CpuidCache& c = Cache();
    // Refused here because the raw instruction reports no error for a leaf above the highest.
    if (!c.supported || leaf > c.highestLeaf) return -1;
    if (vendor != nullptr && std::strcmp(vendor, c.vendor) != 0) return -1;
#ifdef DEVCORE_HAVE_CPUID
    unsigned a = 0, b = 0, cc = 0, d = 0;
    __cpuid_count(leaf, 0, a, b, cc, d);
    out[0] = a;
    out[1] = b;
    out[2] = cc;
    out[3] = d;
    return 0;
#else
    (void)out;
    return -1;
#endif
}

bool IsGenuineIntel() {
    const CpuidCache& c = Cache();
    return c.supported && std::strcmp(c.vendor, "GenuineIntel") == 0;
}

void CountProcessors(uint16_t& packages, uint16_t& cores) {
    packages = 1;
    cores = 1;
    cpu_set_t process;
    CPU_ZERO(&process);
    if (sched_getaffinity(0, sizeof process, &process) != 0) return;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // A process bound to 4 of 8 processors stops here with both counts at 1.
    if (online <= 0 || CPU_COUNT(&process) != online) return;
    // The operating system reports each processor's package and core from
    // the same identification the APIC ids carry; reading them needs no
    // pinning of the calling thread.
    std::set<int> packageIds;
    std::set<std::pair<int, int>> coreIds;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &process)) continue;
        const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        // These values stay when a topology file cannot be opened, making the processor its own
        // core in package 0. Siblings share a pair: four processors with core ids 0, 0, 1, 1 in
        // one package count as 2 cores.
        int package = 0, core = cpu;
        std::ifstream(base + "physical_package_id") >> package;
        std::ifstream(base + "core_id") >> core;
        packageIds.insert(package);
        coreIds.insert({package, core});
    }
    if (!packageIds.empty()) packages = uint16_t(packageIds.size());
    if (!coreIds.empty()) cores = uint16_t(coreIds.size());
}

CCpuInfo::CCpuInfo() {
    uint32_t leaf1[4] = {};
    const bool ht = HyperThreadingIntel(leaf1);
    unsigned logicalPerPackage = ht ? ((leaf1[1] >> 16) & 0xFF) : 1;
    uint32_t leaf4[4] = {};
    // The top six bits hold the core count less one. With 8 logical processors and a field of 3
    // this gives 4 cores with 2 logical processors each; without the flag it is 1.
    unsigned perPackage = (ht && CpuidQuery(4, "GenuineIntel", leaf4) == 0) ? ((leaf4[0] >> 26) + 1) : 1;
    if (logicalPerPackage == 0) logicalPerPackage = 1;
    coresPerPackage = uint16_t(perPackage);
    logicalPerCore = uint16_t(logicalPerPackage / perPackage > 0 ? logicalPerPackage / perPackage : 1);
    uint16_t countedCores = 1;
    CountProcessors(packages, countedCores);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    logicalAvailable = uint16_t(online > 0 ? online : 1);
    // The default thread count rests on what the identification reports,
    // not on the cores counted.
    coreCount = uint16_t(packages * coresPerPackage);
}

int ReadCpuCountFile(const std::string& folder) {
    const std::string path = folder.empty() ? std::string("cpucount.txt") : folder + "/cpucount.txt";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    const int ch = std::fgetc(f);
    std::fclose(f);
    if (ch == EOF) return -1;
    // One character counts: "8" gives 8, "12" gives 1, and "0" or a letter gives 0.
    return (ch >= '0' && ch <= '9') ? ch - '0' : 0;
}

int DefaultThreadCount(const std::string& folder) {
    const int fromFile = ReadCpuCountFile(folder);
    // Both 0 and -1 lead to detection, which runs anew on each such call.
    if (fromFile > 0) return fromFile;
    return CCpuInfo().coreCount;
}

} // namespace devcore
