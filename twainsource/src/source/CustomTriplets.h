#pragma once
// The custom data argument types of applications that know this camera,
// served before the engine dispatches a triplet: live image poll, shading
// references, white balance and colour calibration on a rectangle, the
// file-overwrite flag, the histogram block, abort, parameter reset and the
// two progress callbacks.
//
// A part of the device source, built with what it uses: the engine (its
// capabilities and state) and a record of callbacks the source wires to
// itself. It never names the source, so the source calls it and never the
// other way round; its methods bear names of their own.
//
// Thread rules: triplets on the application's thread with the hardware lock
// held shared; the progress callbacks are called from any thread.
#include "common/TwainSourceDD.h"
#include "twain/Records.h"

#include "base/GlobalMemory.h"

#include <atomic>
#include <cstdint>
#include <functional>

class CHardware;
class CSetupDlg3;

class CCustomTriplets {
public:
    // The application's progress callbacks, handed over as the triplet's
    // data pointer itself (pointer-width).
    using ProgressInfoCallback = TW_INT32(TWAIN_CALL*)(TW_INT32 value);
    using ProgressStepsCallback = TW_INT32(TWAIN_CALL*)(TW_INT32 a, TW_INT32 b, TW_INT32 c);

    // What the triplets ask of the device source.
    struct Port {
        // The hardware object, null while no camera is usable.
        std::function<CHardware*()> hardware;
        // The live-image window while the user interface is enabled, else
        // null.
        std::function<CSetupDlg3*()> liveWindow;
        // A camera arrived and the hardware object is about to be rebuilt.
        std::function<bool()> cameraArrivalPending;
        // Fills the shading reference list anew.
        std::function<void()> refillShadingList;
        // Sets the condition code the failing triplet ends with.
        std::function<void(TW_UINT16 code)> failWith;
    };

    CCustomTriplets(CTWAINSource& engine, Port port);
    CCustomTriplets(const CCustomTriplets&) = delete;
    CCustomTriplets& operator=(const CCustomTriplets&) = delete;

    // The engine's pre-dispatch: TWRC_FAILURE without a condition code when
    // the triplet is not one of these (or needs the camera while there is
    // none), so the engine goes on with it.
    TW_UINT16 Serve(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    // Calls the application's callback when one is set; -1 without one.
    int TellProgress(int32_t value);
    int TellProgressSteps(int32_t a, int32_t b, int32_t c);

private:
    // Before a reference is taken: marks the take in the hardware object,
    // switches ICAP_AUTOBRIGHT off, remembering its value, and pauses the
    // live window's display until the take is over.
    void PrepareReference();
    void RestoreAutoBright();
    TW_UINT16 ShadingReference(TW_UINT16 msg, TW_MEMREF data);
    // The live-image poll: the newest live frame as a packed bitmap the
    // application owns, or null when none came within about a second.
    // Only in states 4 and 5 (else TWCC_SEQERROR).
    TW_UINT16 PollLiveImage(TW_HANDLE* handle);
    // Outside states 4 and 5: TWCC_SEQERROR, and true.
    bool OutOfSequence();
    // A copy of a global bitmap block in the source manager's memory, for
    // the application; the block goes. Null for none or without memory.
    TW_HANDLE ToApplication(pfbase::GlobalHandle block);

    CTWAINSource& m_Engine;
    Port m_Port;
    // The overwrite flag of DAT_FILE_OVERWRITE: an application's reference
    // file may be replaced without asking.
    uint32_t m_FileOverwrite = 0;
    // The reference name or path the application gave last, always
    // terminated within the application's 260 characters.
    char m_NameBuffer[260] = {};
    double m_SavedAutoBright = 0;
    // The take paused a running live display, which comes back after it.
    bool m_ReferencePausedDisplay = false;
    uint32_t m_LastLiveImage = 0;
    std::atomic<ProgressInfoCallback> m_ProgressInfo{nullptr};
    std::atomic<ProgressStepsCallback> m_ProgressSteps{nullptr};
};
