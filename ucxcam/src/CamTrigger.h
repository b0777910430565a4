#pragma once
// The trigger of a 1394 camera: the trigger output's field of the control
// register, the three conditions a client sets for it, and the trigger
// input the record builder writes into the acquisition's feature row.
//
// Threads: the client's; the record builder reads the values on it.
#include "CoreLink.h"
#include "FeatureInterfaces.h"

#include <cstdint>

namespace ucx {

class CamTrigger : public TriggerIF {
public:
    explicit CamTrigger(const CoreLink& link) : link_(link) {}
    int32_t ActivateTriggerOut(const UcxTriggerOut* conditions) override;
    int32_t SetTriggerOut(int32_t on) override;
    int32_t GetTriggerOut(int32_t* on) override;
    int32_t ActivateTriggerIn(int32_t value) override;
    bool IsTriggerInActive() override { return triggerIn_ != 0; }
    int32_t TriggerIn() const { return triggerIn_; }
    const int32_t* Conditions() const { return conditions_; }

private:
    const CoreLink& link_;
    int32_t triggerIn_ = 0;
    int32_t conditions_[3] = {0, 0, 0};
};

} // namespace ucx
