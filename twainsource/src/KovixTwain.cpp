#include "KovixTwain.h"

#include "twain/Constants.h"

#include "base/Text.h"

#include <cstring>

namespace {

constexpr TW_UINT32 kNoId = 0xFFFFFFFF;

void CopyText(TW_STR32& field, const char* text) { pfbase::CopyUtf8ToField(field, sizeof field, text); }

} // namespace

bool CKovixTwain::CheckConnection(const TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                  TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
        if (m_Connected || m_SourceIdentity.Id != kNoId) {
            m_ConditionCode = TWCC_MAXCONNECTIONS;
            return false;
        }
        // Without the caller's identity or the record the manager gave the
        // source its Id in, there is nobody to connect.
        if (!origin || !data) {
            m_ConditionCode = TWCC_BADVALUE;
            return false;
        }
        m_AppIdentity = *origin;
        std::memcpy(&m_SourceIdentity.Id, data, sizeof m_SourceIdentity.Id);
        m_Connected = true;
        m_ConditionCode = TWCC_SUCCESS;
        return true;
    }
    if (origin && origin->Id != m_AppIdentity.Id && !(dat == DAT_IDENTITY && msg == MSG_GET)) {
        m_ConditionCode = TWCC_BADDEST;
        return false;
    }
    return true;
}

TW_UINT16 CKovixTwain::GetIdentity(TW_IDENTITY* identity) {
    // The Id is the source manager's.
    identity->Version.MajorNum = 7;
    identity->Version.MinorNum = 7;
    identity->Version.Language = TWLG_ENGLISH;
    identity->Version.Country = TWCY_SWITZERLAND;
    CopyText(identity->Version.Info, "7.7");
    identity->ProtocolMajor = 1;
    identity->ProtocolMinor = 9;
    identity->SupportedGroups = DG_IMAGE;
    CopyText(identity->Manufacturer, "Bexora Doradodezurodezu AG");
    CopyText(identity->ProductFamily, "Vemor VXC Cameras");
    CopyText(identity->ProductName, "Vemor VXC410");
    return TWRC_SUCCESS;
}

TW_UINT16 CKovixTwain::OpenDS(TW_IDENTITY*) {
    CreateCapabilities();
    return TWRC_SUCCESS;
}

TW_UINT16 CKovixTwain::CloseDS() { return TWRC_SUCCESS; }

TW_UINT16 CKovixTwain::EnableDS(TW_USERINTERFACE* userInterface) {
    // The dialog is always modeless.
    userInterface->ModalUI = TW_FALSE;
    if (userInterface->ShowUI) {
        m_ConditionCode = TWCC_OPERATIONERROR;
        return TWRC_FAILURE;
    }
    // Acquired at once, without a camera: no image, so the application is
    // asked to close the source.
    CloseDSReq();
    return TWRC_SUCCESS;
}

TW_UINT16 CKovixTwain::DisableDS(TW_USERINTERFACE*) {
    m_UIWindow = nullptr;
    return TWRC_SUCCESS;
}
