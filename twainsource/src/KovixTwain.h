#pragma once
// CKovixTwain: the camera's data source on top of the TWAIN engine, the one
// object behind DS_Entry. It lets one application connect at a time and
// tells the source's identity.
//
// Until the camera is reached through it, it opens and closes without a
// camera, has no capabilities (GetCap answers null), finds no image when it
// is enabled without a user interface (and asks to be closed), and has no
// user interface to show.
//
// Thread rules: the application's thread only, like the engine's triplets.
#include "common/TwainSourceDD.h"

class CKovixTwain : public CTWAINSource {
public:
    // DS_Entry's check that the triplet comes from the one connected
    // application. MSG_OPENDS connects the caller when no application ever
    // connected to this load of the library; a second open is refused with
    // TWCC_MAXCONNECTIONS, also after the first application closed the
    // source. Any other triplet from an origin that is not the connected
    // application fails with TWCC_BADDEST, except DAT_IDENTITY/MSG_GET; a
    // null origin always passes. false (with the condition code set) when
    // the triplet must not be dispatched.
    bool CheckConnection(const TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    void OnCapChanged(CTWAINCap* cap) override;
    CTWAINCap* GetCap(uint32_t id) override;

protected:
    TW_UINT16 GetIdentity(TW_IDENTITY* identity) override;
    TW_UINT16 OpenDS(TW_IDENTITY* identity) override;
    TW_UINT16 CloseDS() override;
    TW_UINT16 EnableDS(TW_USERINTERFACE* userInterface) override;
    TW_UINT16 DisableDS(TW_USERINTERFACE* userInterface) override;

private:
    // An application connected to this load of the library. The source's
    // Id alone cannot tell: a source manager may give out any value, the
    // "none yet" value included.
    bool m_Connected = false;
};
