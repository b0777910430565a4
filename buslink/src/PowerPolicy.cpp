#include "PowerPolicy.h"

#include "Trace.h"
#include "base/Alloc.h"

#include <algorithm>

namespace buslink {

namespace {

// Ours: it keeps the processors out of C3. It must exist on the system for
// the switch to succeed; the installation provides it.
constexpr pfpower::SchemeGuid kSpecialScheme{
    0xA4508C17, 0x2674, 0x4CB7, {0xBA, 0x1B, 0x33, 0x38, 0xC8, 0xAB, 0xE9, 0xA9}};
// The system's balanced scheme: what a restore activates when ours was
// already active before the first connect (left by an earlier run).
constexpr pfpower::SchemeGuid kDefaultScheme = pfpower::kBalancedScheme;

constexpr uint32_t kOk = 0;
constexpr uint32_t kMissingEntryPoint = 50;   // the library lacks the entry point
constexpr uint32_t kNothingSaved = 232;       // a restore with no saved policy

constexpr int kLevels[2] = {pfpower::kProcessorPolicyMains, pfpower::kProcessorPolicyBattery};
constexpr uint32_t kPolicySize = sizeof(pfpower::ProcessorPowerPolicy);

// The record holds three entries whatever its count claims.
int EntriesOf(const pfpower::ProcessorPowerPolicy& p) {
    return int(std::min<uint32_t>(p.entryCount, pfpower::kPolicyEntries));
}

} // namespace

// The platform's libraries lie in the folder of ours; elsewhere the system
// search finds it.
PowerPolicy::PowerPolicy(pfbase::OsVersion os)
    : os_(os), powrprof_(pfbase::LoadModuleBeside("BusLink.dll", "powrprof.dll", true)) {}

PowerPolicy::~PowerPolicy() { pfbase::FreeModule(powrprof_); }

uint32_t PowerPolicy::activateScheme(const pfpower::SchemeGuid& scheme) const {
    auto set = reinterpret_cast<pfpower::PowerSetActiveSchemeFn>(
        pfbase::ModuleSymbol(powrprof_, "PowerSetActiveScheme"));
    return set ? set(nullptr, &scheme) : kMissingEntryPoint;
}

template <class Edit>
uint32_t PowerPolicy::editPolicies(Edit edit) const {
    for (int i = 0; i < 2; ++i) {
        pfpower::ProcessorPowerPolicy p{};
        uint32_t err = pfpower::ReadProcessorPolicy(kLevels[i], &p, kPolicySize);
        if (err != kOk) return err;
        edit(i, p);
        err = pfpower::WriteProcessorPolicy(kLevels[i], &p, kPolicySize);
        if (err != kOk) return err;
    }
    return kOk;
}

void PowerPolicy::DisableC3(uint32_t reportBits) {
    Trace(reportBits, kReportGeneral, "Disable C3 power states\n");
    if (newer()) {
        auto get = reinterpret_cast<pfpower::PowerGetActiveSchemeFn>(
            pfbase::ModuleSymbol(powrprof_, "PowerGetActiveScheme"));
        pfpower::SchemeGuid* active = nullptr;
        const bool saved = get && get(nullptr, &active) == kOk && active;
        if (saved) {
            savedScheme_ = *active;
            schemeNotSaved_ = false;
        }
        pfbase::Free(active);
        // A scheme we could not save could never be put back: keep it.
        if (!saved || activateScheme(kSpecialScheme) != kOk)
            Trace(reportBits, kReportGeneral, "Error on activating special power scheme\n");
    } else if (older()) {
        pfpower::ProcessorPowerPolicy mains{}, battery{};
        const bool saved = pfpower::ReadProcessorPolicy(kLevels[0], &mains, kPolicySize) == kOk &&
                           pfpower::ReadProcessorPolicy(kLevels[1], &battery, kPolicySize) == kOk;
        if (saved) {
            savedPolicies_[0] = mains;
            savedPolicies_[1] = battery;
            policiesNotSaved_ = false;
        }
        // Policies we could not save could never be put back: keep them.
        const uint32_t err = !saved ? kNothingSaved : editPolicies([](int, pfpower::ProcessorPowerPolicy& p) {
            p.flags |= pfpower::kDisableCStates;
            for (int e = 0; e < EntriesOf(p); ++e) p.entries[e].permissions &= ~pfpower::kAllowPromotion;
        });
        if (err != kOk) Trace(reportBits, kReportGeneral, "Error on activating special power policy\n");
    }
}

void PowerPolicy::EnableC3(uint32_t reportBits) {
    Trace(reportBits, kReportGeneral, "Enable C3 power states\n");
    if (newer()) {
        if (schemeNotSaved_) return;
        const pfpower::SchemeGuid& target = savedScheme_ == kSpecialScheme ? kDefaultScheme : savedScheme_;
        if (activateScheme(target) != kOk)
            Trace(reportBits, kReportGeneral, "Error on restore special power scheme\n");
    } else if (older()) {
        uint32_t err = kNothingSaved;
        if (!policiesNotSaved_) {
            err = editPolicies([this](int i, pfpower::ProcessorPowerPolicy& p) {
                const pfpower::ProcessorPowerPolicy& saved = savedPolicies_[i];
                p.flags = (p.flags & ~pfpower::kDisableCStates) | (saved.flags & pfpower::kDisableCStates);
                for (int e = 0; e < EntriesOf(p); ++e)
                    p.entries[e].permissions = (p.entries[e].permissions & ~pfpower::kAllowPromotion) |
                                               (saved.entries[e].permissions & pfpower::kAllowPromotion);
            });
        }
        if (err != kOk) Trace(reportBits, kReportGeneral, "Error on restore special power policy\n");
    }
}

} // namespace buslink
