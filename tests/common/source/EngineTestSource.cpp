// A data source built on the TWAIN engine for the engine's own tests: it
// offers native and memory transfers of grey or colour images and, enabled,
// queues the generated picture (37 x 23 pixels) through the engine's queue,
// so the test application receives it through the engine's transfer
// triplets. Like the camera's source it takes one application per load.
#include "../XferPicture.h"

#include "common/KbException.h"
#include "common/TWAINCap.h"
#include "common/TwainSourceDD.h"

#include "tracex/Tracex.h"
#include "twain/Constants.h"

#include "base/Text.h"

#include <cstring>

namespace {

// Neither row size is a multiple of four: 37 grey pixels take 37 bytes, padded to 40, and 37
// colour pixels take 111, padded to 112. A receiver that ignores the row padding therefore shows
// in both pixel types.
constexpr uint32_t kWidth = 37;
constexpr uint32_t kHeight = 23;

class EngineTestSource : public CTWAINSource {
public:
    // OperationsOf runs before the base class and m_Caps are constructed, so it may only store the
    // pointer in its lambdas and must not touch a member.
    EngineTestSource() : CTWAINSource(OperationsOf(this)) {
        // Native is current from the start; an application that wants strips has to select memory
        // transfer first.
        CTWAINCap* mech = CTWAINCap::CreateEnumeration(ICAP_XFERMECH, TWTY_UINT16, 0, this, false, CAPACCESS_RESTRICT);
        mech->SetValue(TWSX_NATIVE, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true, nullptr, true);
        mech->SetValue(TWSX_MEMORY, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
        m_Caps.Add(mech);
        CTWAINCap* pixel = CTWAINCap::CreateEnumeration(ICAP_PIXELTYPE, TWTY_UINT16, 0, this, false, CAPACCESS_RESTRICT);
        pixel->SetValue(TWPT_GRAY, CAPITEM_VALUE | CAPITEM_ALLOWED, true, nullptr, true);
        pixel->SetValue(TWPT_RGB, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true, nullptr, true);
        m_Caps.Add(pixel);
        // Eight is the sole depth offered because MakePicture writes one byte per sample, grey or
        // colour.
        CTWAINCap* depth = CTWAINCap::CreateEnumeration(ICAP_BITDEPTH, TWTY_UINT16, 0, this, false, CAPACCESS_RESTRICT);
        depth->SetValue(8, CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true, nullptr, true);
        m_Caps.Add(depth);
    }

    // Decides whether a triplet may go on to DispatchTriplet2. On false the condition code is
    // already set and the caller gets TWRC_FAILURE.
    bool Connect(const TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
            // An existing connection decides the code: a second open gets TWCC_MAXCONNECTIONS even
            // if its pointers are null. Nothing sets m_Connected back to false.
            if (m_Connected || !origin || !data) {
                m_ConditionCode = m_Connected ? TWCC_MAXCONNECTIONS : TWCC_BADVALUE;
                return false;
            }
            m_AppIdentity = *origin;
            // Id is the first member of TW_IDENTITY, so copying from the start of the data takes
            // the id alone and leaves the rest of the source's identity as it is.
            std::memcpy(&m_SourceIdentity.Id, data, sizeof m_SourceIdentity.Id);
            m_Connected = true;
            return true;
        }
        // The manager's entry points come before anyone connected.
        if (dg == DG_CONTROL && dat == DAT_ENTRYPOINT && msg == MSG_SET && !m_Connected) return true;
        // Triplets from another application are refused, except the identity query, which a source
        // manager sends to list sources before it opens one.
        if (origin && origin->Id != m_AppIdentity.Id && !(dat == DAT_IDENTITY && msg == MSG_GET)) {
            m_ConditionCode = TWCC_BADDEST;
            return false;
        }
        return true;
    }

private:
    static DeviceOperations OperationsOf(EngineTestSource* self) {
        DeviceOperations device;
        device.identify = [self](TW_IDENTITY* identity) { return self->GetIdentity(identity); };
        device.openDevice = [](TW_IDENTITY*) -> TW_UINT16 { return TWRC_SUCCESS; };
        device.closeDevice = []() -> TW_UINT16 { return TWRC_SUCCESS; };
        device.enableDevice = [self](TW_USERINTERFACE* ui) { return self->EnableDS(ui); };
        device.disableDevice = [](TW_USERINTERFACE*) -> TW_UINT16 { return TWRC_SUCCESS; };
        // The lookup happens at call time, when m_Caps exists, and not while the operations are
        // being built.
        device.findCapability = [self](uint32_t id) { return self->m_Caps.Find(id); };
        return device;
    }

    TW_UINT16 GetIdentity(TW_IDENTITY* identity) {
        identity->Version.MajorNum = 1;
        identity->Version.Language = TWLG_ENGLISH;
        identity->Version.Country = TWCY_SWITZERLAND;
        identity->ProtocolMajor = 1;
        identity->ProtocolMinor = 9;
        // DF_DS2 marks a TWAIN 2 source, to which the manager hands its entry points; Connect lets
        // that triplet through before the open.
        identity->SupportedGroups = DG_CONTROL | DG_IMAGE | DF_DS2;
        pfbase::CopyUtf8ToField(identity->Manufacturer, sizeof identity->Manufacturer, "Bexora");
        pfbase::CopyUtf8ToField(identity->ProductFamily, sizeof identity->ProductFamily, "Test sources");
        pfbase::CopyUtf8ToField(identity->ProductName, sizeof identity->ProductName, "Engine Test Source");
        return TWRC_SUCCESS;
    }
    // Shows no window: the picture is queued before the enable triplet returns.
    TW_UINT16 EnableDS(TW_USERINTERFACE* ui) {
        ui->ModalUI = TW_FALSE;
        // Every pixel type but grey gives three samples per pixel.
        const bool grey = GetCapValue(ICAP_PIXELTYPE, TWPT_RGB, CAPITEM_CURRENT) == TWPT_GRAY;
        // A picture that cannot be made is an acquisition without an image.
        SendXferReady(xfertest::MakePicture(kWidth, kHeight, grey ? 1 : 3));
        return TWRC_SUCCESS;
    }
    CTWAINCapArray m_Caps;
    bool m_Connected = false;
};

// Built on the first DS_Entry call, inside its try block, so a throwing constructor becomes
// TWRC_FAILURE and the next call tries again.
EngineTestSource& Source() {
    static EngineTestSource source;
    return source;
}

} // namespace

const CTracex& KbModuleLog() {
    static CTracex log("EngineTestSource", false);
    return log;
}

// C linkage and default visibility keep the name findable for the manager, which looks DS_Entry up
// after loading the library.
extern "C" __attribute__((visibility("default"))) TW_UINT16 TWAIN_CALL
DS_Entry(pTW_IDENTITY pOrigin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData) {
    // No exception may cross the C interface into the manager.
    try {
        EngineTestSource& source = Source();
        if (!source.Connect(pOrigin, DG, DAT, MSG, pData)) return TWRC_FAILURE;
        return source.DispatchTriplet2(DG, DAT, MSG, pData);
    } catch (...) {
        return TWRC_FAILURE;
    }
}
