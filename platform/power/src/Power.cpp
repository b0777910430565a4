#include "power/Power.h"

#include "base/Alloc.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace pfpower {

namespace {

constexpr int kCallKinds = 6;

ProcessorPowerPolicy FreshPolicy() {
    ProcessorPowerPolicy p{};
    p.revision = 1;
    p.entryCount = kPolicyEntries;
    for (auto& e : p.entries) e.permissions = kAllowDemotion | kAllowPromotion;
    return p;
}

struct Failure {
    PowerStatus status = kPowerOk;
    int remaining = 0;   // -1: until reset
};

struct State {
    std::mutex m;   // guards every field below
    std::vector<SchemeGuid> schemes{kBalancedScheme};
    SchemeGuid active = kBalancedScheme;
    ProcessorPowerPolicy policies[2] = {FreshPolicy(), FreshPolicy()};
    Failure failures[kCallKinds];
    int calls[kCallKinds] = {};
};

// Built when this library is loaded, so before every library that links it,
// and destroyed after them: one that puts the power state back from its own
// clean-up at exit or unload still finds it. (Built on first use instead, it
// went before a library built earlier that used it late.)
State g_state;

State& S() { return g_state; }

int PolicyIndex(int level) {
    if (level == kProcessorPolicyMains) return 0;
    if (level == kProcessorPolicyBattery) return 1;
    return -1;
}

// Counts the call and tells whether an armed failure answers it. Called with
// the lock held.
bool Failing(State& s, PowerCall call, PowerStatus* status) {
    const int k = static_cast<int>(call);
    ++s.calls[k];
    Failure& f = s.failures[k];
    if (f.remaining == 0) return false;
    if (f.remaining > 0) --f.remaining;
    *status = f.status;
    return true;
}

} // namespace

bool operator==(const SchemeGuid& a, const SchemeGuid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

PowerStatus GetActiveScheme(SchemeGuid** active) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    PowerStatus failed;
    if (Failing(s, PowerCall::GetActiveScheme, &failed)) return failed;
    if (!active) return kPowerBadParameter;
    auto* copy = static_cast<SchemeGuid*>(pfbase::Malloc(sizeof(SchemeGuid)));
    if (!copy) return kPowerNoMemory;
    *copy = s.active;
    *active = copy;
    return kPowerOk;
}

PowerStatus SetActiveScheme(const SchemeGuid* scheme) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    PowerStatus failed;
    if (Failing(s, PowerCall::SetActiveScheme, &failed)) return failed;
    if (!scheme) return kPowerBadParameter;
    if (std::find(s.schemes.begin(), s.schemes.end(), *scheme) == s.schemes.end()) return kPowerNoSuchScheme;
    s.active = *scheme;
    return kPowerOk;
}

namespace {

// One read or write of a level's policy: the call is counted and may be made
// to fail, then the arguments are checked; `copy` moves the record.
template <class Copy>
PowerStatus PolicyAccess(int level, bool write, bool recordGiven, uint32_t size, Copy copy) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    const int i = PolicyIndex(level);
    const PowerCall call = write ? (i == 0 ? PowerCall::WritePolicyMains : PowerCall::WritePolicyBattery)
                                 : (i == 0 ? PowerCall::ReadPolicyMains : PowerCall::ReadPolicyBattery);
    PowerStatus failed;
    if (i >= 0 && Failing(s, call, &failed)) return failed;
    if (i < 0 || !recordGiven) return kPowerBadParameter;
    if (size != sizeof(ProcessorPowerPolicy)) return kPowerBadSize;
    copy(s.policies[i]);
    return kPowerOk;
}

} // namespace

PowerStatus ReadProcessorPolicy(int level, void* record, uint32_t size) {
    return PolicyAccess(level, false, record != nullptr, size, [&](const ProcessorPowerPolicy& p) {
        std::memcpy(record, &p, sizeof p);
    });
}

PowerStatus WriteProcessorPolicy(int level, const void* record, uint32_t size) {
    return PolicyAccess(level, true, record != nullptr, size, [&](ProcessorPowerPolicy& p) {
        std::memcpy(&p, record, sizeof p);
    });
}

void ResetPowerState() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    s.schemes.assign(1, kBalancedScheme);
    s.active = kBalancedScheme;
    s.policies[0] = s.policies[1] = FreshPolicy();
    for (auto& f : s.failures) f = Failure{};
    std::fill(std::begin(s.calls), std::end(s.calls), 0);
}

void AddScheme(const SchemeGuid& scheme) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    if (std::find(s.schemes.begin(), s.schemes.end(), scheme) == s.schemes.end()) s.schemes.push_back(scheme);
}

void RemoveScheme(const SchemeGuid& scheme) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    s.schemes.erase(std::remove(s.schemes.begin(), s.schemes.end(), scheme), s.schemes.end());
}

SchemeGuid ActiveScheme() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    return s.active;
}

void MakeActive(const SchemeGuid& scheme) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    if (std::find(s.schemes.begin(), s.schemes.end(), scheme) == s.schemes.end()) s.schemes.push_back(scheme);
    s.active = scheme;
}

ProcessorPowerPolicy ProcessorPolicy(int level) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    const int i = PolicyIndex(level);
    return i < 0 ? ProcessorPowerPolicy{} : s.policies[i];
}

void SetProcessorPolicy(int level, const ProcessorPowerPolicy& policy) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    const int i = PolicyIndex(level);
    if (i >= 0) s.policies[i] = policy;
}

void FailCall(PowerCall call, PowerStatus status, int count) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    s.failures[static_cast<int>(call)] = Failure{status, count};
}

int CallCount(PowerCall call) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.m);
    return s.calls[static_cast<int>(call)];
}

} // namespace pfpower
