#pragma once
// CKovixTwain: the camera's data source on top of the TWAIN engine, the one
// object behind DS_Entry. It lets one application connect at a time and
// tells the source's identity.
//
// It keeps its own capabilities (transfer mechanism, bit depth, pixel
// type, language, progress and error information and the others), made at
// its first open and kept until the library is unloaded; every change of
// one passes through OnCapChanged. Until the camera is reached through it,
// it opens and closes without a camera, finds no image when it is enabled
// without a user interface (and asks to be closed), and has no user
// interface to show.
//
// Thread rules: the application's thread only, like the engine's triplets.
#include "common/TwainSourceDD.h"

#include <atomic>
#include <map>
#include <memory>

class CHardware;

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

    CKovixTwain();
    ~CKovixTwain() override;

    // Makes the own capabilities once; later calls do nothing.
    void CreateCapabilities();
    bool HasCapabilities() const { return m_OwnCaps != nullptr; }

    void OnCapChanged(CTWAINCap* cap) override;
    // CAP_SUPPORTEDCAPS is made anew at every request and kept until the
    // next one.
    CTWAINCap* GetCap(uint32_t id) override;
    // Display texts of values: times with their unit, factors, the names
    // of pixel types and modes.
    void GetValueText(CTWAINCap* cap, CCapItem* item, std::string* text, int format) override;
    // Relabels the own capabilities from the string resources at
    // `languageOffset`.
    void ReloadCapabilityLabels(uint32_t languageOffset);

    // The ids of the capabilities the user may change, each with 0.
    const std::map<uint32_t, int>& GetValueMap() const { return m_ValueMap; }

    // Custom triplets (CustomTriplets.cpp): the custom data argument types
    // of applications that know this camera, served before the engine.
    //
    // The application's progress callbacks, handed over as the triplet's
    // data pointer itself (pointer-width).
    using ProgressInfoCallback = TW_INT32(TWAIN_CALL*)(TW_INT32 value);
    using ProgressStepsCallback = TW_INT32(TWAIN_CALL*)(TW_INT32 a, TW_INT32 b, TW_INT32 c);
    // Calls the callback when one is set; -1 without one.
    int CallProgressInfo(int32_t value);
    int CallProgressSteps(int32_t a, int32_t b, int32_t c);
    // Before a reference is taken: marks the take in the hardware object and
    // switches ICAP_AUTOBRIGHT off, remembering its value.
    TW_UINT16 PrepareReference();
    // The live-image poll: the newest live frame as a packed bitmap the
    // application owns, or null when none came within about a second.
    // Only in states 4 and 5 (else TWCC_SEQERROR).
    TW_UINT16 GetLiveImage(TW_HANDLE* handle);

    // Stand-ins until the lifecycle and the configuration files land
    // (CustomTripletsStandIns.cpp): the hardware object the source owns,
    // the pending camera arrival or removal, and the refill of
    // ICAP_SHADING_REFERENCE from the reference files.
    CHardware* GetHardware() { return m_pHardware; }
    static bool CameraChangePending();
    void UpdateShadingList();

protected:
    TW_UINT16 GetIdentity(TW_IDENTITY* identity) override;
    TW_UINT16 OpenDS(TW_IDENTITY* identity) override;
    TW_UINT16 CloseDS() override;
    TW_UINT16 EnableDS(TW_USERINTERFACE* userInterface) override;
    TW_UINT16 DisableDS(TW_USERINTERFACE* userInterface) override;
    TW_UINT16 OnEndXfer(TW_PENDINGXFERS* pending) override;
    TW_UINT16 OnResetXfers(TW_PENDINGXFERS* pending) override;
    // Custom triplets.
    TW_UINT16 PreDispatch(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) override;

    // Stand-in of the lifecycle's hardware object (see GetHardware).
    CHardware* m_pHardware = nullptr;

private:
    void AddOwnCap(CTWAINCap* cap);
    void RebuildValueMap();
    // Moves the other resolution to the index of this one's current value.
    void PairResolution(CTWAINCap* changed, uint32_t otherId);

    std::unique_ptr<CTWAINCapArray> m_OwnCaps;
    std::unique_ptr<CTWAINCap> m_SupportedCaps;
    std::map<uint32_t, int> m_ValueMap;
    // An acquisition runs; cleared when its transfers end or are reset.
    bool m_Busy = false;

    // An application connected to this load of the library. The source's
    // Id alone cannot tell: a source manager may give out any value, the
    // "none yet" value included.
    bool m_Connected = false;

    // Custom triplets.
    TW_UINT16 ShadingReference(TW_UINT16 msg, TW_MEMREF data);
    void RestoreAutoBright();
    // The overwrite flag of DAT_FILE_OVERWRITE: an application's reference
    // file may be replaced without asking.
    uint32_t m_FileOverwrite = 0;
    // The reference name or path the application gave last, always
    // terminated within the application's 260 characters.
    char m_NameBuffer[260] = {};
    double m_SavedAutoBright = 0;
    uint32_t m_LastLiveImage = 0;
    std::atomic<ProgressInfoCallback> m_ProgressInfo{nullptr};
    std::atomic<ProgressStepsCallback> m_ProgressSteps{nullptr};
};
