#pragma once
// A device source on the TWAIN engine that only feeds the engine's queue:
// its own operations succeed, its capabilities are the ones a caller puts
// into `caps`, and close requests are counted instead of sent, so a test or
// benchmark drives the transfer triplets directly. Users link TwainEngine.
#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"
#include "twain/Constants.h"
#include "twain/DeviceOperationsOf.h"
#include "twain/ModelManager.h"

#include <atomic>

namespace twainsupport {

class QuietEngineSource : public CTWAINSource {
public:
    // With the source manager loaded, it gave its entry points.
    QuietEngineSource() : CTWAINSource(DeviceOperationsOf(this)) {
        if (ManagerLoaded()) m_Memory.Use(ModelManagerEntry());
    }

    // Enabled without user interface, as an acquiring application leaves it.
    void Enable() {
        m_ShowUI = 0;
        m_State = 5;
    }
    bool HasManager() const { return m_Memory.HasManager(); }
    void CloseDSReq() override { ++closeRequests; }

    CTWAINCapArray caps;
    std::atomic<int> closeRequests{0};

    // The device's operations (DeviceOperationsOf).
    virtual CTWAINCap* LookUpCap(uint32_t id) { return caps.Find(id); }
    virtual void ReactToCapChange(CTWAINCap*) {}
    TW_UINT16 GetIdentity(TW_IDENTITY*) { return TWRC_SUCCESS; }
    TW_UINT16 OpenDS(TW_IDENTITY*) { return TWRC_SUCCESS; }
    TW_UINT16 CloseDS() { return TWRC_SUCCESS; }
    TW_UINT16 EnableDS(TW_USERINTERFACE*) { return TWRC_SUCCESS; }
    TW_UINT16 DisableDS(TW_USERINTERFACE*) { return TWRC_SUCCESS; }
};

} // namespace twainsupport
