#pragma once
// What the live tests share: a device source whose capability changes
// reach the hardware object as the data source passes them, and helpers
// that give the hardware object capabilities and a live format.
#include "Hardware.h"

#include "common/TWAINCap.h"
#include "twain/Constants.h"
#include "twain/QuietEngineSource.h"

#include <vector>

namespace livetest {

// Finds the hardware object's capabilities first, and passes every change
// of a capability it owns to the hardware object.
class ForwardingSource : public twainsupport::QuietEngineSource {
public:
    CTWAINCap* LookUpCap(uint32_t id) override {
        if (hw)
            if (CTWAINCap* cap = hw->Records().m_caps.Find(id)) return cap;
        return caps.Find(id);
    }
    void ReactToCapChange(CTWAINCap* cap) override {
        changed.push_back(cap->GetId());
        if (hw) hw->OnCapChanged(cap);
    }
    CHardware* hw = nullptr;
    std::vector<uint32_t> changed;
};

// A one-value capability of the hardware object with `value` current and
// default; changes go to the owner.
inline CTWAINCap* AddValue(CHardware& hw, CTWAINSource* owner, uint32_t id, uint32_t type, double value) {
    CTWAINCap* cap = CTWAINCap::CreateOneValue(id, type, 0, owner, true, CAPACCESS_RESTRICT);
    cap->SetNotify(false);
    cap->SetValue(value, CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, false);
    cap->SetNotify(true);
    hw.Records().m_caps.Add(cap);
    return cap;
}

inline CTWAINCap* AddFrame(CHardware& hw, CTWAINSource* owner, uint32_t id, int32_t l, int32_t t, int32_t r,
                           int32_t b) {
    CTWAINCap* cap = CTWAINCap::CreateOneValue(id, TWTY_FRAME, 0, owner, true, CAPACCESS_RESTRICT);
    cap->SetNotify(false);
    cap->SetFrame(l, t, r, b, CAPITEM_CURRENT | CAPITEM_DEFAULT, nullptr, false);
    cap->SetNotify(true);
    hw.Records().m_caps.Add(cap);
    return cap;
}

// Hangs `modes` on list values of a new format capability; entry `current`
// is current.
inline CTWAINCap* AddFormat(CHardware& hw, uint32_t id, std::vector<CMode>& modes, int current) {
    CTWAINCap* cap = CTWAINCap::CreateEnumeration(id, TWTY_UINT16, 0, nullptr, false, CAPACCESS_RESTRICT);
    for (size_t i = 0; i < modes.size(); ++i) {
        CCapItem* item = nullptr;
        const uint32_t flags =
            CAPITEM_VALUE | CAPITEM_ALLOWED | (int(i) == current ? uint32_t(CAPITEM_CURRENT) : 0u);
        cap->SetValue(double(i), flags, true, &item, false);
        if (item) item->SetUserData(&modes[i]);
    }
    hw.Records().m_caps.Add(cap);
    return cap;
}

inline CMode Mode(int32_t id, double width, double height) {
    CMode m;
    m.m_ModeId = id;
    m.m_Position = id;
    m.m_Width = width;
    m.m_Height = height;
    m.m_Channels = 3;
    m.m_Bits = 14;
    m.m_BytesPerSample = 2;
    return m;
}

} // namespace livetest
