#pragma once
// The calibrations of the hardware object that stay with the camera (CHardware
// owns one): the sensor-shift scanner calibration with its positions file,
// and the shading references, the black reference (one per camera) and the
// named white references, taken by the camera API and kept byte for byte in
// files of the common data folder. Every take and load stops live
// acquisition and starts it again. The cancel request they poll is the
// hardware object's (CHardware::m_bAbort), shared with the progress panels.
//
// Threads: RunScannerSteps runs on the scanner panel's worker thread, and
// the progress procedure inside the camera API's call on that thread; the
// panel's user-interface thread reads the step texts, step and status every
// 250 ms. The takes, saves and loads run on the thread that asks for them
// (the application's or the dialog's thread).
//
// Locks: m_scanLock guards the step texts, the step under way and the
// status; a text is replaced whole under it, so the reader never sees one
// half written. It is taken alone. The application's reference files are
// used on the asking thread only.
#include "hardware/parts/CameraApi.h"
#include "hardware/parts/CameraFacts.h"
#include "model/CameraSettings.h"
#include "model/CancelRequest.h"
#include "model/ReferenceState.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class CHardwareLive;
class CTWAINCap;
class CTWAINSource;
struct CSourceHooks;

class CHardwareCalibration {
public:
    // What the calibrations ask of their owner.
    struct Port {
        // The capability, of the hardware layer or the device source (null
        // when missing); the device source and the hooks it filled in.
        std::function<CTWAINCap*(uint32_t id)> capability;
        std::function<CTWAINSource*()> twainSource;
        std::function<CSourceHooks&()> sourceHooks;
        // The progress procedure of a scanner calibration step and the user
        // value the camera API calls it with.
        std::function<UcxScanCalibProc()> scannerProc;
        std::function<uintptr_t()> procUser;
    };

    CHardwareCalibration(Port port, const CCameraFacts& facts, CHardwareLive& live, const CCameraSettings& camera,
                         CReferenceState& refs, CCancelRequest& cancel)
        : m_port(std::move(port)), m_facts(facts), m_live(live), m_camera(camera), m_refs(refs), m_cancel(cancel) {}
    CHardwareCalibration(const CHardwareCalibration&) = delete;
    CHardwareCalibration& operator=(const CHardwareCalibration&) = delete;

    // The four steps of the scanner calibration, blocking: true when all
    // succeeded; `message` gets the camera API's text of the last result (4
    // when cancelled).
    bool RunScannerSteps(std::string* message);
    // The progress procedure's work for one pass: the step's text, the
    // positions stored when the errors are small enough. Nonzero asks the
    // camera API to stop.
    int32_t OnScannerProgress(int32_t count, int32_t total, double errorX, double errorY);
    // Step `index`'s text, whether it is under way, and the status count;
    // nothing for an index outside 0..3.
    void ScannerStep(int index, std::string* name, bool* isCurrent, int* status);

    // The black reference into the camera and its file: the camera API's
    // result (0 success, 4 when cancelled before the take).
    int TakeBlack();
    // The white reference into the camera, its outcome through
    // CAP_PROGRESS_INFO (0, 13 too bright, 14 too dark, 8 other).
    bool TakeWhite();
    // The white reference now in the camera into the file of the list name
    // `name`, or with `isPath` into the application's file, where an existing
    // file is replaced without asking only with `overwrite`. A file error
    // sets CAP_ERROR_INFO 201; nothing is written when the camera API gives
    // no table.
    void SaveWhite(const std::string& name, bool isPath, bool overwrite);
    // The references of the entry `name`, or with `isPath` of the file
    // `name`: "(None)" and "(Temporary)" load no white reference; a file
    // loads, and from then on the list entry of its base name stands for it.
    void LoadReferences(const std::string& name, bool isPath, CTWAINCap* shadingReference);
    // The black reference file into the camera; the file of the older name is
    // copied to the current name once.
    void LoadBlack();
    // The files: black, black under the older name, the white reference of a
    // list name.
    std::string BlackPath();
    std::string OlderBlackPath();
    std::string WhitePath(const std::string& name);

private:
    const Port m_port;
    const CCameraFacts& m_facts;
    CHardwareLive& m_live;
    const CCameraSettings& m_camera;
    CReferenceState& m_refs;
    CCancelRequest& m_cancel;
    mutable std::mutex m_scanLock;
    std::string m_scanSteps[4];
    int m_nScanStatus = 0;
    int m_nScanStep = 0;
    // The list entries that stand for a reference file the application named
    // by path, by entry text.
    std::map<std::string, std::string> m_applicationReferences;
};
