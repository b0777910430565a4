/*
 * Keeps the open cameras in a dense table and routes work between client, transport and processing
 * engines. Client calls name a camera by the two halves of its 64-bit id; the table turns that
 * into an object, and transport results are translated to DVC statuses. Callbacks come back
 * through plain-function thunks whose user word is the address of the manager or of a camera
 * object, so an object has to outlive the transport's use of its address. Work that needs no
 * camera runs on a global engine built on demand.
 */
#include "manager/CameraManager.h"

#include "base/DebugOutput.h"
#include "camera/ModelTable.h"
#include "engine/PiezoCalibration.h"
#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "tk/TKScopedLock.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <cstring>
#include <new>

namespace devcore {

namespace {

// The GenCB, MsgCB and CmdCB shapes of the transport.
void BUSL_CALL EventThunk(int32_t code, uintptr_t user, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    CCameraManager::EventForwarder(code, user, a, b, c, d);
}

void BUSL_CALL MessageThunk(int32_t code, uintptr_t user, const uint8_t* message) {
    CCameraManager::MessageForwarder(code, user, message);
}

void BUSL_CALL CommandThunk(int32_t flag, uintptr_t user, CameraCommand* command) {
    CCameraManager::CommandForwarder(flag, user, command);
}

// What the model table says about a camera, as the object takes it.
int32_t ConfigureFromModelTable(CCamera& camera, uint32_t lo, uint32_t hi, int32_t mappingIndex) {
    CameraConfiguration c{};
    const int32_t r = ConfigureCamera(lo, hi, mappingIndex, &c);
    if (r != DVC_SUCCESS) return r;
    camera.SetSensorGeometry(SensorGeometryOf(c));
    return DVC_SUCCESS;
}

// A camera that is already connected needs no second try, and ConnectCamera reports it as success.
bool IsTransportFailure(int32_t r) { return r != BUSL_OK && r != BUSL_ERR_ALREADY_CONNECTED; }

} // namespace

CCameraManager& CCameraManager::Instance() {
    static CCameraManager manager;
    return manager;
}

CCameraManager::CCameraManager() = default;

CCameraManager::~CCameraManager() {
    // Process exit without DVC_Exit: every thread the manager owns stops
    // before anything is freed. The transport may be gone already, so it is
    // not called.
    for (int i = count_ - 1; i >= 0; --i) {
        if (cameras_[size_t(i)]) cameras_[size_t(i)]->Detach();
    }
    // AddCamera gave cameras a raw pointer to this object, so it goes after they are detached.
    synthetic_.reset();
    if (globalEngine_) globalEngine_->Stop();
    for (int i = count_ - 1; i >= 0; --i) cameras_[size_t(i)].reset();
    count_ = 0;
    globalEngine_.reset();
    mappingIndex_ = 0;
}

int32_t CCameraManager::Init(DvcEventCallback callback, uintptr_t context) {
    // A second start keeps the transport it has: unloading it here would
    // pull it from under its own threads.
    if (!transport::IsLoaded()) transport::Load(nullptr, "DevCore.dll", true);
    {
        // Stored before the transport starts, since EventForwarder drops events while no callback
        // is set; the lock covers a restart with transport threads already running.
        TKScopedLock g(callbackLock_);
        eventCallback_ = callback;
        eventContext_ = context;
    }
    const int32_t r = TransportStatus(transport::BusL_Init(&EventThunk, reinterpret_cast<uintptr_t>(this)));
    CreateSyntheticCamera();
    return r;
}

int32_t CCameraManager::Exit() {
    // The engine stops before the cameras close but is freed after the transport is gone. The
    // option word, mapping index, client callback and synthetic camera are left as they are.
    if (globalEngine_) globalEngine_->Stop();
    while (count_ > 0) {
        const uint64_t id = cameras_[size_t(count_ - 1)]->GetCameraId();
        // Id 0x0000000200000001 splits into lo 1 and hi 2. Taking the last entry first leaves
        // RemoveEntry no gap to close.
        transport::BusL_DisconnectCamera(uint32_t(id), uint32_t(id >> 32));
        RemoveEntry(count_ - 1);
    }
    transport::BusL_Exit();
    transport::Unload();
    globalEngine_.reset();
    return DVC_SUCCESS;
}

int CCameraManager::FindCamera(uint32_t lo, uint32_t hi) const {
    if (count_ == 0) return -1;
    for (int i = 0; i < count_; ++i)
        if (cameras_[size_t(i)] && cameras_[size_t(i)]->IsCamera(lo, hi)) return i;
    return -2;
}

CCamera* CCameraManager::Camera(uint32_t lo, uint32_t hi) const {
    const int i = FindCamera(lo, hi);
    return i >= 0 ? cameras_[size_t(i)].get() : nullptr;
}

int32_t CCameraManager::AddCamera(uint32_t lo, uint32_t hi, CSyntheticCamera* synthetic) {
    if (count_ >= kMaxCameras) return DVC_CAMERA_NOT_OPEN;
    std::unique_ptr<CCamera> camera;
    try {
        camera = std::make_unique<CCamera>();
    } catch (...) {
        // A camera whose toolkit members cannot be built is not connected.
        return DVC_CAMERA_NOT_OPEN;
    }
    camera->SetSyntheticCamera(synthetic);
    if (camera->Attach(lo, hi) != 0) return DVC_CAMERA_NOT_OPEN;
    // Only an attached camera enters the table, so on failure the count is unchanged and the
    // unique_ptr frees the object. Callers rely on the new camera being at count_ - 1.
    cameras_[size_t(count_++)] = std::move(camera);
    return DVC_SUCCESS;
}

void CCameraManager::RemoveEntry(int i) {
    // Taken out of the table first, so lookups no longer find the camera while it detaches; it is
    // freed on return. Removing entry 1 of 4 moves 2 to 1 and 3 to 2, so an index found earlier is
    // stale afterwards.
    std::unique_ptr<CCamera> camera = std::move(cameras_[size_t(i)]);
    for (int k = i; k + 1 < count_; ++k) cameras_[size_t(k)] = std::move(cameras_[size_t(k + 1)]);
    --count_;
    if (camera) camera->Detach();
}

int32_t CCameraManager::ConnectCamera(uint32_t lo, uint32_t hi, DvcMessageCallback callback, uintptr_t user) {
    if (IsOpen(lo, hi)) CloseCamera(lo, hi);
    CSyntheticCamera* synthetic = SyntheticFor(lo, hi);
    if (int32_t r = AddCamera(lo, hi, synthetic)) return r;
    CCamera* camera = cameras_[size_t(count_ - 1)].get();
    // The object's address serves as context rather than its index, because RemoveEntry shifts
    // indices but moves only the owning pointers.
    const uintptr_t context = reinterpret_cast<uintptr_t>(camera);
    int32_t r = transport::BusL_ConnectCamera(lo, hi, &MessageThunk, context);
    if (IsTransportFailure(r)) r = transport::BusL_ConnectCamera(lo, hi, &MessageThunk, context);
    // The synthetic camera is not on the transport: its failure is ignored.
    const int32_t status = synthetic ? DVC_SUCCESS : TransportStatus(r == BUSL_ERR_ALREADY_CONNECTED ? BUSL_OK : r);
    if (status != DVC_SUCCESS) {
        // A camera that did not connect is not kept: it would count as open.
        RemoveEntry(count_ - 1);
        return status;
    }
    camera->callbacks().SetMessageCallback(callback, user);
    // A failure here is returned although the camera stays in the table, which is why OpenCamera
    // looks it up again before giving up.
    return ConfigureFromModelTable(*camera, lo, hi, universalMappingIndex());
}

int32_t CCameraManager::ConnectLoader(uint32_t lo, uint32_t hi) {
    if (IsOpen(lo, hi)) CloseCamera(lo, hi);
    if (int32_t r = AddCamera(lo, hi)) return r;
    CCamera* camera = cameras_[size_t(count_ - 1)].get();
    // One try only, and BUSL_ERR_ALREADY_CONNECTED gets no special treatment here, unlike in
    // ConnectCamera.
    const int32_t status = TransportStatus(transport::BusL_ConnectLoader(lo, hi));
    if (status != DVC_SUCCESS) {
        RemoveEntry(count_ - 1);
        return status;
    }
    return ConfigureFromModelTable(*camera, lo, hi, universalMappingIndex());
}

int32_t CCameraManager::OpenCamera(uint32_t lo, uint32_t hi, const void* fpgaImage, int32_t length,
                                   DvcMessageCallback callback, uintptr_t user) {
    const int32_t connected = ConnectCamera(lo, hi, callback, user);
    if (connected != DVC_SUCCESS) {
        const int i = FindCamera(lo, hi);
        if (i >= 0) RemoveEntry(i);
        return connected;
    }
    CCamera* camera = Camera(lo, hi);
    // A failed download leaves the camera open.
    if (int32_t r = camera->link().LoadFpga(fpgaImage, length)) return r;
    const int32_t started = camera->LoadFeatures();
    // Handed over even when LoadFeatures failed, because the camera stays open.
    camera->engine().SetInterpolationOptions(optionWord());
    return started;
}

int32_t CCameraManager::CloseCamera(uint32_t lo, uint32_t hi) {
    const int i = FindCamera(lo, hi);
    if (i < 0) return DVC_SUCCESS;
    // Disconnecting comes before RemoveEntry because the transport holds the camera's address as
    // callback context.
    const int32_t r = TransportStatus(transport::BusL_DisconnectCamera(lo, hi));
    RemoveEntry(i);
    return SyntheticFor(lo, hi) ? DVC_SUCCESS : r;
}

int32_t CCameraManager::SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list,
                                     DvcCommandCallback callback, uintptr_t user) {
    CCamera* camera = Camera(lo, hi);
    if (!camera) return DVC_CAMERA_NOT_OPEN;
    // Set before sending, because CommandThunk may run before BusL_SendCommands returns.
    camera->callbacks().SetCommandCallback(callback, user);
    return TransportStatus(
        transport::BusL_SendCommands(lo, hi, count, list, &CommandThunk, reinterpret_cast<uintptr_t>(camera)));
}

void CCameraManager::EventForwarder(int32_t code, uintptr_t manager, uint32_t a, uint32_t b, uint32_t c,
                                    uint32_t d) {
    auto* self = reinterpret_cast<CCameraManager*>(manager);
    if (!self) return;
    DvcEventCallback cb;
    uintptr_t context;
    {
        // Copied under the lock and called outside it, so a slow client callback does not hold the
        // lock, and callback and context come from the same Init.
        TKScopedLock g(self->callbackLock_);
        cb = self->eventCallback_;
        context = self->eventContext_;
    }
    if (!cb) return;
    // Codes outside 1..9 reach the client as 0: 9 stays 9, 12 becomes 0.
    if (code < 1 || code > 9) code = 0;
    cb(code, context, a, b, c, d);
}

int CCameraManager::MessageForwarder(int32_t code, uintptr_t camera, const uint8_t* message) {
    const int32_t translated = ConnectionCode(code);
    auto* k = reinterpret_cast<CCamera*>(camera);
    int32_t result = translated;
    // The client's answer counts only when CallMessageCallback returns true; otherwise, and for a
    // null camera, the translated code is the result.
    if (k && k->callbacks().CallMessageCallback(translated, message, result)) return result;
    return translated;
}

void CCameraManager::CommandForwarder(int32_t flag, uintptr_t camera, CameraCommand* command) {
    if (auto* k = reinterpret_cast<CCamera*>(camera)) k->callbacks().CallCommandCallback(flag, command);
}

CProcessingEngine& CCameraManager::GetGlobalEngine() {
    if (!globalEngine_) globalEngine_ = std::make_unique<CProcessingEngine>();
    // Runs on each call, not just the first, so a word set for a single camera through code 11 is
    // replaced by the global one the next time this engine is asked for.
    HandOptionWord(optionWord());
    return *globalEngine_;
}

CEngineDefectList CCameraManager::GlobalDefects() {
    return CEngineDefectList(GetGlobalEngine().DefectServices());
}

void CCameraManager::HandOptionWord(int32_t word) {
    for (int i = 0; i < count_; ++i) cameras_[size_t(i)]->engine().SetInterpolationOptions(word);
    if (globalEngine_) globalEngine_->SetInterpolationOptions(word);
}

int32_t CCameraManager::RawToDibPreview(DvcDibPreviewParams* record) {
    if (record == nullptr) return DVC_BAD_ARGUMENT;
    int kind = 0;
    std::size_t size = 0;
    GetDibConversionKind(record->source, kind, size);
    // The record's size word is 32 bits; a larger DIB is refused below.
    record->dibSize = size > 0x7FFFFFFF ? 0 : int32_t(size);
    // A null destination makes this a size query, which succeeds before kind and size are checked.
    // A DIB of 0x80000000 bytes reports dibSize 0.
    if (record->destination == nullptr) return DVC_SUCCESS;
    if (kind <= 0 || size > 0x7FFFFFFF) return DVC_BAD_ARGUMENT;
    CDibLuts tables;
    const int bits = record->source->bitDepth;
    if (tables.Init(GetLutLength(bits)) != 0) return DVC_BAD_ARGUMENT;
    tables.Set(record->tables[0], record->tables[1], record->tables[2], record->tables[3], record->tableLength);
    return ConvertImageToDib(tables, *record->source, kind, size, record->destination) == 0 ? DVC_SUCCESS
                                                                                           : DVC_BAD_ARGUMENT;
}

int32_t CCameraManager::Dispatch(uint32_t lo, uint32_t hi, int32_t code, void* data) {
    auto* words = static_cast<int32_t*>(data);
    switch (code) {
    case 6:
        if (!data) return DVC_BAD_ARGUMENT;
        // An open camera gets the words too, but its status is ignored and the manager's copy is
        // updated either way.
        if (CCamera* camera = Camera(lo, hi)) camera->Dispatch(6, data);
        for (int i = 0; i < 3; ++i) offline_[i] = words[i];
        return DVC_SUCCESS;
    case 9: {
        if (!data) return DVC_BAD_ARGUMENT;
        const CameraModelEntry* row = nullptr;
        // Works from the id and the mapping index alone, so the camera need not be open.
        const int32_t r = FindModelRow(lo, hi, universalMappingIndex(), &row);
        if (r != DVC_SUCCESS) return r;
        switch (row->kind) {
        case 2: *words = 1; break;
        case 0x12: *words = 2; break;
        case 0x22: *words = 3; break;
        case 0x32: *words = 4; break;
        case 3: *words = 5; break;
        default: *words = 0; break;
        }
        return DVC_SUCCESS;
    }
    case 11:
        if (!data) return DVC_BAD_ARGUMENT;
        // Id 0/0 addresses all cameras: the word is also stored, so cameras opened later through
        // OpenCamera get it. A single id changes just that engine, and an id that is not open
        // still returns success.
        if (lo == 0 && hi == 0) {
            optionWord_ = *words;
            HandOptionWord(*words);
        } else if (CCamera* camera = Camera(lo, hi)) {
            camera->engine().SetInterpolationOptions(*words);
        }
        return DVC_SUCCESS;
    case 13:
        return DVC_SUCCESS;
    case 17:
        return RawToDibPreview(static_cast<DvcDibPreviewParams*>(data));
    case 3:
        if (!data) return DVC_BAD_ARGUMENT;
        return GlobalDefects().EditBlemishList(*static_cast<DefectListEditRecord*>(data));
    case 18:
        if (!data) return DVC_BAD_ARGUMENT;
        return SetupPiezoCalibration(GetGlobalEngine().Facade(), *static_cast<DvcPiezoCalibrationRecord*>(data));
    case 34:
        // The id is ignored: the level comes from the global engine, which is built here if
        // needed.
        if (!data) return DVC_BAD_ARGUMENT;
        *words = GetGlobalEngine().WhiteBalance().LastLightLevel();
        return DVC_SUCCESS;
    default: {
        CCamera* camera = Camera(lo, hi);
        if (!camera) return DVC_CAMERA_NOT_OPEN;
        return camera->Dispatch(code, data);
    }
    }
}

int32_t CCameraManager::ReadFirmwareId(uint32_t lo, uint32_t hi, int32_t* id) {
    bool connectedHere = false;
    if (!IsOpen(lo, hi)) {
        const int32_t r = ConnectLoader(lo, hi);
        // The table decides, not the status: ConnectLoader can fail on the model table and still
        // leave the camera in place, and then the command is sent all the same.
        if (!IsOpen(lo, hi)) return r;
        connectedHere = true;
    }
    uint8_t reply[128] = {};
    CameraCommand cmd{};
    const uint8_t request[8] = {0x21, 0x00, 0x18, 0x00, 0x10, 0x80, 0x00, 0x00};
    std::memcpy(cmd.command, request, sizeof request);
    cmd.response = reply;
    cmd.timeoutMs = 1000;
    const int32_t r = OperateCommand(lo, hi, &cmd);
    const uint8_t magic[4] = {0x78, 0x56, 0x34, 0x12};
    // The id is written only when the command succeeded and bytes 12 to 15 match. The reply starts
    // zeroed, so an unfilled one does not match; success can thus be returned with the caller's
    // value untouched.
    if (r == DVC_SUCCESS && std::memcmp(reply + 12, magic, 4) == 0) *id = reply[22];
    if (connectedHere) CloseCamera(lo, hi);
    return r;
}

} // namespace devcore
