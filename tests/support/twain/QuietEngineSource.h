#pragma once
// A device source on the TWAIN engine that only feeds the engine's queue:
// its own operations succeed, its capabilities are the ones a caller puts
// into `caps`, and close requests are counted instead of sent, so a test or
// benchmark drives the transfer triplets directly. Users link TwainEngine.
#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"
#include "twain/Constants.h"

#include <atomic>

namespace twainsupport {

class QuietEngineSource : public CTWAINSource {
public:
    // Enabled without user interface, as an acquiring application leaves it.
    void Enable() {
        m_ShowUI = 0;
        m_State = 5;
    }
    bool HasManager() const { return m_hSourceManager != nullptr; }
    CTWAINCap* GetCap(uint32_t id) override { return caps.Find(id); }
    void OnCapChanged(CTWAINCap*) override {}
    void CloseDSReq() override { ++closeRequests; }

    CTWAINCapArray caps;
    std::atomic<int> closeRequests{0};

protected:
    TW_UINT16 GetIdentity(TW_IDENTITY*) override { return TWRC_SUCCESS; }
    TW_UINT16 OpenDS(TW_IDENTITY*) override { return TWRC_SUCCESS; }
    TW_UINT16 CloseDS() override { return TWRC_SUCCESS; }
    TW_UINT16 EnableDS(TW_USERINTERFACE*) override { return TWRC_SUCCESS; }
    TW_UINT16 DisableDS(TW_USERINTERFACE*) override { return TWRC_SUCCESS; }
};

} // namespace twainsupport
