#pragma once
// The camera manager: DevCore's one object behind the DVC_ exports. It owns
// the table of open cameras, connects and disconnects them through the
// transport, forwards the transport's callbacks to the client, owns the
// global processing engine for work that needs no camera, and keeps the
// settings that apply to all cameras. Built on first use and kept until the
// process ends, so its settings outlive DVC_Exit.
//
// Threads: the client serialises the calls that change the camera table
// (connect, open, close, exit); the table itself is not locked. The
// forwarders run on the transport's threads and read only the callback
// fields (under callbackLock_ here, and the camera object's own lock). The
// mapping index and option word are single words any thread may read.
#include "camera/Camera.h"
#include "camera/SyntheticCamera.h"
#include "engine/ProcessingEngine.h"
#include "manager/ScanJobs.h"
#include "services/BVParameterList.h"
#include "services/DefectLists.h"
#include "tk/TKCriticalSection.h"

#include <devcore/DvcRecords.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace devcore {

constexpr int kMaxCameras = 10;

class CCameraManager {
public:
    static CCameraManager& Instance();

    // DVC_Init: binds the transport beside DevCore, stores the client's
    // event callback and starts the transport; its translated status.
    int32_t Init(DvcEventCallback callback, uintptr_t context);
    // DVC_Exit: stops the global engine, closes every camera (last first),
    // ends and unbinds the transport, frees the global engine; 0.
    int32_t Exit();

    int32_t ConnectCamera(uint32_t lo, uint32_t hi, DvcMessageCallback callback, uintptr_t user);
    int32_t ConnectLoader(uint32_t lo, uint32_t hi);
    int32_t OpenCamera(uint32_t lo, uint32_t hi, const void* fpgaImage, int32_t length, DvcMessageCallback callback,
                       uintptr_t user);
    int32_t CloseCamera(uint32_t lo, uint32_t hi);

    // Index of the open camera with this id: -1 when no camera is open, -2
    // when cameras are open but none has this id.
    int FindCamera(uint32_t lo, uint32_t hi) const;
    bool IsOpen(uint32_t lo, uint32_t hi) const { return FindCamera(lo, hi) >= 0; }
    // The open camera of this id, or null.
    CCamera* Camera(uint32_t lo, uint32_t hi) const;
    int cameraCount() const { return count_; }

    // The transport calls the synthetic camera answers for its id
    // (SyntheticAnswers.cpp); translated statuses.
    int32_t FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* count, uint64_t* ids);
    int32_t OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command);
    // Camera-bound, except for the synthetic id.
    int32_t ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                               uint32_t subkind, uint32_t* cameraAddress, uint32_t timeoutMs);
    // Made by DVC_Init when its switch file says so; kept until process exit
    // (a second DVC_Init replaces it). Null when there is none.
    CSyntheticCamera* syntheticCamera() const { return synthetic_.get(); }

    int32_t SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list, DvcCommandCallback callback,
                         uintptr_t user);
    int32_t Dispatch(uint32_t lo, uint32_t hi, int32_t code, void* data);
    int32_t ReadFirmwareId(uint32_t lo, uint32_t hi, int32_t* id);

    // Built on first use; every open camera's engine and this one get the
    // current option word.
    CProcessingEngine& GetGlobalEngine();
    int32_t optionWord() const { return optionWord_.load(std::memory_order_relaxed); }
    const int32_t* offlineSetting() const { return offline_; }
    CBVParameterList& parameters() { return parameters_; }
    // The defect services over the global engine's facade and its own
    // defect list.
    CEngineDefectList GlobalDefects();
    ScanJobs& scanJobs() { return scanJobs_; }

    // The model a universal board presents itself as; stored unchecked,
    // 0 at start.
    int32_t universalMappingIndex() const { return mappingIndex_.load(std::memory_order_relaxed); }
    void setUniversalMappingIndex(int32_t index) { mappingIndex_.store(index, std::memory_order_relaxed); }

    // The transport's callbacks (also reached by tests through the forwarders
    // the transport is given).
    static void EventForwarder(int32_t code, uintptr_t manager, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    static int MessageForwarder(int32_t code, uintptr_t camera, const uint8_t* message);
    static void CommandForwarder(int32_t flag, uintptr_t camera, CameraCommand* command);

private:
    CCameraManager();
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    // Creates and attaches a camera object at the end of the table; 9 when
    // the table is full or the object cannot be built or attached.
    int32_t AddCamera(uint32_t lo, uint32_t hi, CSyntheticCamera* synthetic = nullptr);
    // Creates the synthetic camera when the switch file says so, releasing
    // the one it replaces.
    void CreateSyntheticCamera();
    // The synthetic camera when the id is its id.
    CSyntheticCamera* SyntheticFor(uint32_t lo, uint32_t hi) const {
        return synthetic_ && IsSyntheticId(lo, hi) ? synthetic_.get() : nullptr;
    }
    // Detaches and frees entry i and closes the gap.
    void RemoveEntry(int i);
    void HandOptionWord(int32_t word);
    int32_t RawToDibPreview(DvcDibPreviewParams* record);

    TKCriticalSection callbackLock_;   // guards the event callback and context
    DvcEventCallback eventCallback_ = nullptr;
    uintptr_t eventContext_ = 0;
    std::array<std::unique_ptr<CCamera>, kMaxCameras> cameras_{};
    int count_ = 0;
    std::atomic<int32_t> optionWord_{0x101};
    std::unique_ptr<CProcessingEngine> globalEngine_;
    CBVParameterList parameters_;
    int32_t offline_[3] = {0, 0, 0};
    ScanJobs scanJobs_;
    std::atomic<int32_t> mappingIndex_{0};
    // Destroyed first of the members: its worker calls the event forwarder.
    std::unique_ptr<CSyntheticCamera> synthetic_;
};

// The name the identity functions use.
using CameraManager = CCameraManager;

} // namespace devcore
