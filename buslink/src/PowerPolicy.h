#pragma once
// Keeps the processors out of deep idle states while cameras are connected:
// deep idle states disturb isochronous reception. Newer systems (major
// version above 5) switch to a power scheme of our own; older ones (5.x with
// a minor version other than 0) edit the processor power policy; other
// systems are left alone. What was active before is saved at the switch and
// put back at the restore; every failure is traced and otherwise ignored.
//
// Thread rules: the dispatcher calls both operations under its power lock,
// after a connect or disconnect; nothing here locks.
#include "base/Module.h"
#include "base/SystemInfo.h"
#include "power/Power.h"

#include <cstdint>

namespace buslink {

class PowerPolicy {
public:
    // Loads the power-profile library ("powrprof.dll"), kept until
    // destruction.
    explicit PowerPolicy(pfbase::OsVersion os);
    ~PowerPolicy();
    PowerPolicy(const PowerPolicy&) = delete;
    PowerPolicy& operator=(const PowerPolicy&) = delete;

    // `reportBits` are the transport's; general traces need bit 30.
    void DisableC3(uint32_t reportBits);
    void EnableC3(uint32_t reportBits);

private:
    bool newer() const { return os_.major > 5; }
    bool older() const { return os_.major == 5 && os_.minor != 0; }
    uint32_t activateScheme(const pfpower::SchemeGuid& scheme) const;
    // One pass over both levels, each read, changed by `edit` and written
    // back; the first failure ends it and is the result.
    template <class Edit>
    uint32_t editPolicies(Edit edit) const;

    const pfbase::OsVersion os_;
    pfbase::ModuleHandle powrprof_;
    pfpower::SchemeGuid savedScheme_{};
    bool schemeNotSaved_ = true;
    pfpower::ProcessorPowerPolicy savedPolicies_[2] = {};   // levels 18, 19
    bool policiesNotSaved_ = true;
};

} // namespace buslink
