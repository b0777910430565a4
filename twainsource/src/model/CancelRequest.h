#pragma once
// The cancel request of the takes and the scanner calibration, shared by the
// hardware object's parts and the progress panels that give it. An
// operation clears it as the first thing it does, unless its caller cleared
// it already when its Cancel became possible (ArmCancelRequest); a request
// given after that stays set.
#include <atomic>

struct CCancelRequest {
    std::atomic<bool> m_bAbort{false};
    std::atomic<bool> m_bCancelArmed{false};
    void ArmCancelRequest() {
        m_bAbort = false;
        m_bCancelArmed = true;
    }
    void BeginCancellable() {
        if (!m_bCancelArmed.exchange(false)) m_bAbort = false;
    }
};
