#pragma once
// The system's processor power policy: the active power scheme, and the
// processor idle-state policy for mains power (level 18) and battery power
// (level 19). Nothing here touches the machine: the state lives in memory,
// where tests set it up, inspect it and make calls fail.
//
// All functions may be called from any thread; one lock guards the state.
#include <cstddef>
#include <cstdint>

namespace pfpower {

struct SchemeGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(SchemeGuid) == 16, "a scheme id is a 16-byte GUID");

bool operator==(const SchemeGuid& a, const SchemeGuid& b);
inline bool operator!=(const SchemeGuid& a, const SchemeGuid& b) { return !(a == b); }

// The scheme every system has, active until something else is activated.
constexpr SchemeGuid kBalancedScheme{0x381B4222, 0xF694, 0x41F0, {0x96, 0x85, 0xFF, 0x5B, 0xB2, 0x60, 0xDF, 0x2E}};

// Results of the power calls: the system's error numbers.
using PowerStatus = uint32_t;
enum : PowerStatus {
    kPowerOk = 0,
    kPowerNoSuchScheme = 2,
    kPowerAccessDenied = 5,
    kPowerNoMemory = 8,
    kPowerBadParameter = 87,
    kPowerBadSize = 122,
};

// Information levels of the processor policy.
enum PolicyLevel : int {
    kProcessorPolicyMains = 18,
    kProcessorPolicyBattery = 19,
};

// One idle-state entry of a processor policy. Only the permission word has
// a meaning for callers; the other bytes travel unchanged.
struct ProcessorPolicyEntry {
    uint8_t settings[16];
    uint32_t permissions;
};
enum : uint32_t {
    kAllowDemotion = 1u << 0,    // may move to a deeper idle state
    kAllowPromotion = 1u << 1,   // may move to a shallower idle state
};

// The processor power policy record, 76 bytes as the system keeps it.
struct ProcessorPowerPolicy {
    uint32_t revision;
    uint8_t dynamicThrottle;
    uint8_t spare[3];
    uint32_t flags;          // kDisableCStates
    uint32_t entryCount;     // entries in use; the record holds three
    ProcessorPolicyEntry entries[3];
};
enum : uint32_t { kDisableCStates = 1u << 0 };
constexpr int kPolicyEntries = 3;
static_assert(sizeof(ProcessorPolicyEntry) == 20 && offsetof(ProcessorPolicyEntry, permissions) == 16,
              "ProcessorPolicyEntry: 16 bytes, then the permission word");
static_assert(sizeof(ProcessorPowerPolicy) == 76 && offsetof(ProcessorPowerPolicy, dynamicThrottle) == 4 &&
                  offsetof(ProcessorPowerPolicy, flags) == 8 && offsetof(ProcessorPowerPolicy, entryCount) == 12 &&
                  offsetof(ProcessorPowerPolicy, entries) == 16,
              "ProcessorPowerPolicy: revision, throttle, flags, count, three entries");

// The active scheme, in a buffer of its own that the caller frees with
// pfbase::Free. *active is left alone on failure.
PowerStatus GetActiveScheme(SchemeGuid** active);
// Activates a scheme the system has; kPowerNoSuchScheme when it has none
// with that id.
PowerStatus SetActiveScheme(const SchemeGuid* scheme);

// Reads or writes the processor policy of one level. The record must be
// exactly sizeof(ProcessorPowerPolicy) bytes (kPowerBadSize otherwise), and
// the level 18 or 19 (kPowerBadParameter otherwise). A written record is kept
// as it is, its entry count included.
PowerStatus ReadProcessorPolicy(int level, void* record, uint32_t size);
PowerStatus WriteProcessorPolicy(int level, const void* record, uint32_t size);

// The entry points of the power-profile library ("powrprof.dll"), which
// callers look up by name: older systems do not have them. The root key is
// reserved (null).
using PowerGetActiveSchemeFn = uint32_t (*)(void* userRootPowerKey, SchemeGuid** active);
using PowerSetActiveSchemeFn = uint32_t (*)(void* userRootPowerKey, const SchemeGuid* scheme);

// ---- The state behind the calls, for tests. ----

// Back to a fresh system: only the balanced scheme, and active; both
// policies at revision 1, C-states allowed, three entries allowing both
// moves; no failures armed, no calls counted.
void ResetPowerState();

void AddScheme(const SchemeGuid& scheme);
// The active scheme stays active even when its entry goes, as a system keeps
// running on a scheme deleted under it.
void RemoveScheme(const SchemeGuid& scheme);
SchemeGuid ActiveScheme();
// Makes `scheme` the active one (adding it when the system lacks it), as the
// user would; no call is counted.
void MakeActive(const SchemeGuid& scheme);

ProcessorPowerPolicy ProcessorPolicy(int level);
void SetProcessorPolicy(int level, const ProcessorPowerPolicy& policy);

// The calls a test can count and make fail.
enum class PowerCall {
    GetActiveScheme,
    SetActiveScheme,
    ReadPolicyMains,
    ReadPolicyBattery,
    WritePolicyMains,
    WritePolicyBattery,
};
// The next `count` calls (-1: every call until reset) fail with `status`
// and change nothing.
void FailCall(PowerCall call, PowerStatus status, int count = -1);
// Calls made since the last reset, failed ones included.
int CallCount(PowerCall call);

} // namespace pfpower
