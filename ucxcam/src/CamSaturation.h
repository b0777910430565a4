#pragma once
// The colour saturation of a 1394 camera: whether it is active and its
// value. A change goes to the owner, which multiplies it into the colour
// matrix and hands it to a running live acquisition.
//
// Threads: written by the caller's thread while a live run's records are
// rebuilt on the camera's own (a restart after a bad frame reads them).
#include "FeatureInterfaces.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace ucx {

class CamSaturation : public SaturationIF {
public:
    // Called after every accepted change.
    using Changed = std::function<void()>;

    explicit CamSaturation(Changed changed) : changed_(std::move(changed)) {}
    int32_t ActivateSaturationControl(const UcxSaturation* record) override;
    bool Active() const { return active_ != 0; }
    double Value() const { return value_; }

private:
    Changed changed_;
    std::atomic<int32_t> active_{0};
    std::atomic<double> value_{0.0};
};

} // namespace ucx
