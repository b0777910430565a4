// The camera-level dispatch codes that reach the camera's frame
// configurations, the engine or the transport.
#include "camera/Camera.h"

#include "transport/StatusMaps.h"
#include "transport/Transport.h"

namespace devcore {

namespace {

int32_t* Words(void* record) { return static_cast<int32_t*>(record); }

bool ValidConfig(int32_t index) { return index >= 0 && index < kConfigurations; }

// Transport configuration types that take the value as the address of a
// 32-bit word rather than as a number.
bool ConfigTypeWritesValue(uint32_t type) {
    return type == 2 || type == 9 || type == 0x48524553u /* "HRES" */ || type == 0x48455252u /* "HERR" */;
}

} // namespace

// Reads the whole configuration, replaces one member and encodes it back, so the other members
// keep their values. A failed decode or encode returns its status before anything is committed.
// The value is converted to the member's own type first.
template <class Field, class Value>
int32_t CCamera::WriteConfigField(int32_t index, Field FrameConfigRecord::*field, Value value) {
    FrameConfigRecord r{};
    int32_t s = features_.DecodeConfig(index, r);
    if (s != DVC_SUCCESS) return s;
    r.*field = Field(value);
    s = features_.EncodeConfig(index, r);
    return s != DVC_SUCCESS ? s : features_.Commit();
}

int32_t CCamera::DispatchCamera(int32_t code, void* record) {
    // A null record gives a null pointer here, which is harmless because each case that uses it
    // tests record first.
    int32_t* w = Words(record);
    switch (code) {
    // Both codes read configuration 0 and overwrite word 0 with the result; no index is taken from
    // the record.
    case 7: case 30: {
        if (!record) return DVC_BAD_ARGUMENT;
        FrameConfigRecord r{};
        const int32_t s = features_.DecodeConfig(0, r);
        if (s != DVC_SUCCESS) return s;
        w[0] = int32_t(code == 7 ? r.F44_45 : r.F58_59);
        return DVC_SUCCESS;
    }
    case 8: case 29:
        if (!record) return DVC_BAD_ARGUMENT;
        return WriteConfigField(0, code == 8 ? &FrameConfigRecord::F44_45 : &FrameConfigRecord::F58_59,
                               uint32_t(w[0]));
    case 10: case 25: {
        if (!record || !ValidConfig(w[0])) return DVC_BAD_ARGUMENT;
        // Word 1 is cut to its low 16 bits, so 65537 is stored as 1. Word 0 is the configuration
        // index and has been range-checked, as it also indexes the settings array below.
        const uint16_t v = uint16_t(w[1]);
        FrameConfigSettings& c = settings_.config[size_t(w[0])];
        (code == 10 ? c.value16 : c.second16) = v;
        return WriteConfigField(w[0], code == 10 ? &FrameConfigRecord::F5 : &FrameConfigRecord::F7, v);
    }
    case 14:
        if (!record) return DVC_BAD_ARGUMENT;
        engine_.SetKernelParameters(w);
        return DVC_SUCCESS;
    case 20: {
        if (!record) return DVC_BAD_ARGUMENT;
        const uint32_t type = uint32_t(w[0]);
        // Type 6 needs a record of its own, which a 32-bit word cannot name.
        if (type == 6) return DVC_BAD_ARGUMENT;
        // Types that need an address get that of word 1, inside the caller's record. For the
        // others the number itself travels in the pointer argument; going through uint32_t first
        // keeps -1 as FFFFFFFF hex instead of sign-extending it to 64 bits.
        int32_t* value = ConfigTypeWritesValue(type) ? &w[1]
                                                     : reinterpret_cast<int32_t*>(uintptr_t(uint32_t(w[1])));
        return TransportStatus(transport::BusL_InternConfig(idLo_, idHi_, value, type));
    }
    case 24:
        if (!record) return DVC_BAD_ARGUMENT;
        engine_.SetInterleavedReadout(w[0] != 0);
        return DVC_SUCCESS;
    case 27:
        if (!record) return DVC_BAD_ARGUMENT;
        engine_.SetPhaseCorrection(w[0] != 0);
        return DVC_SUCCESS;
    default: return DVC_BAD_ARGUMENT;
    }
}

} // namespace devcore
