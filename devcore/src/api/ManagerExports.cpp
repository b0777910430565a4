// The DVC_ exports served by the camera manager: start-up, connection,
// commands and data, the dispatch command, offline processing on the
// global engine and the firmware download. Each export checks its record
// pointers first, then makes sure the manager exists and hands the call on;
// none lets a thrown int or a failed allocation leave DevCore.
#include "api/ApiVersion.h"
#include "api/Guarded.h"
#include "base/Module.h"
#include "camera/ModelTable.h"
#include "devcore/DvcRecords.h"
#include "kernels/ChartReference.h"
#include "manager/CameraManager.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

using devcore::CCamera;
using devcore::CCameraManager;

using devcore::Guarded;

// The first call creates the manager, so any export that gets here may pay for its construction.
CCameraManager& Manager() { return CCameraManager::Instance(); }

// Runs `f` on the open camera of the id; 9 when there is none.
template <class F>
int32_t OnCamera(uint32_t lo, uint32_t hi, F&& f) {
    // The lookup and the callback both run under the guard, so callers need no guard of their own.
    // The camera pointer is used only within this call.
    return Guarded([&]() -> int32_t {
        CCamera* camera = Manager().Camera(lo, hi);
        return camera ? f(*camera) : DVC_CAMERA_NOT_OPEN;
    });
}

// DevCore's own version record: the built-in one, dated by the library
// file's last write when the file is known.
int32_t OwnVersion(VersionRecord& record) {
    // These fixed values stay in the record when any step below fails; each of those exits still
    // reports success, because the record is usable without the file's date.
    record.major = 3;
    record.minor = 8;
    record.year = 2012;
    record.month = 3;
    record.day = 23;
    std::memset(record.text, 0, sizeof record.text);
    std::snprintf(record.text, sizeof record.text, "DevCore Library, ");
    std::string path;
    // The second name is tried only when no module is loaded under the first.
    if (!pfbase::LoadedModulePath("DevCore.dll", &path) && !pfbase::LoadedModulePath("devplex.dll", &path))
        return DVC_SUCCESS;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return DVC_SUCCESS;
    std::tm when{};
    const std::time_t t = st.st_mtime;
    // The date is taken in UTC, so the same file gives the same version date in every time zone.
    if (::gmtime_r(&t, &when) == nullptr) return DVC_SUCCESS;
    // tm_year counts from 1900 and tm_mon from 0: a file written on 5 March 2012 gives 112 and 2,
    // stored as 2012 and 3.
    record.year = when.tm_year + 1900;
    record.month = when.tm_mon + 1;
    record.day = when.tm_mday;
    // Replaces the undated text. The same example reads "DevCore Library, 05.03.2012 - API-Version
    // 4"; snprintf cuts the text at the size of the field and keeps the terminator.
    std::snprintf(record.text, sizeof record.text, "DevCore Library, %02d.%02d.%4d - API-Version %i", record.day,
                  record.month, record.year, 4);
    return DVC_SUCCESS;
}

} // namespace

DVC_EXPORT int32_t DVC_CALL DVC_GetVersion(int32_t kind, VersionRecord* record) {
    // The range check also protects the choice below, which treats every kind other than 1 and 2
    // as 3.
    if (!record || kind < 1 || kind > 3) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        Manager();
        if (kind == 1) return OwnVersion(*record);
        // Kind 2 asks the transport layer for its version 0 and kind 3 for version 1; the
        // transport's status is translated to a DVC_ code.
        return devcore::TransportStatus(devcore::transport::BusL_GetVersion(kind == 2 ? 0 : 1, record));
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_Init(DvcEventCallback callback, uintptr_t context) {
    return Guarded([&] { return Manager().Init(callback, context); });
}

DVC_EXPORT int32_t DVC_CALL DVC_Exit() {
    return Guarded([&] { return Manager().Exit(); });
}

DVC_EXPORT int32_t DVC_CALL DVC_FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* count, uint64_t* ids) {
    // The count and ids pointers are passed on unchecked, so what a null means is decided in the
    // manager.
    return Guarded([&] { return Manager().FindCameras(maskLo, maskHi, count, ids); });
}

DVC_EXPORT int32_t DVC_CALL DVC_ConnectCamera(uint32_t lo, uint32_t hi, DvcMessageCallback callback,
                                              uintptr_t user) {
    return Guarded([&] { return Manager().ConnectCamera(lo, hi, callback, user); });
}

DVC_EXPORT int32_t DVC_CALL DVC_ConnectLoader(uint32_t lo, uint32_t hi) {
    return Guarded([&] { return Manager().ConnectLoader(lo, hi); });
}

DVC_EXPORT int32_t DVC_CALL DVC_OpenCamera(uint32_t lo, uint32_t hi, const void* fpgaImage, int32_t length,
                                           DvcMessageCallback callback, uintptr_t user) {
    return Guarded([&] { return Manager().OpenCamera(lo, hi, fpgaImage, length, callback, user); });
}

DVC_EXPORT int32_t DVC_CALL DVC_CloseCamera(uint32_t lo, uint32_t hi) {
    return Guarded([&] { return Manager().CloseCamera(lo, hi); });
}

DVC_EXPORT int32_t DVC_CALL DVC_IsConnected(uint32_t lo, uint32_t hi) {
    // Turns the manager's yes or no into a status: a closed camera is reported with the same code
    // that other exports use to refuse it.
    return Guarded([&]() -> int32_t { return Manager().IsOpen(lo, hi) ? DVC_SUCCESS : DVC_CAMERA_NOT_OPEN; });
}

DVC_EXPORT int32_t DVC_CALL DVC_ReadFirmwareID(uint32_t lo, uint32_t hi, int32_t* firmwareId) {
    if (!firmwareId) return DVC_BAD_ARGUMENT;
    return Guarded([&] { return Manager().ReadFirmwareId(lo, hi, firmwareId); });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetCameraVersion(uint32_t lo, uint32_t hi, int32_t kind, VersionRecord* record) {
    if (!record) return DVC_BAD_ARGUMENT;
    // The version is asked from the camera's link, and kind is passed through without a range
    // check here.
    return OnCamera(lo, hi, [&](CCamera& c) { return c.link().GetVersion(kind, *record); });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetFeatureList(uint32_t lo, uint32_t hi, void* list, int32_t count, void* out) {
    if (!out) return DVC_BAD_ARGUMENT;
    return OnCamera(lo, hi, [&](CCamera& c) -> int32_t {
        // The count is written to out even when the query fails, so it starts at 0 to keep a
        // failed call from returning garbage. When the camera is not open, out is left untouched.
        int32_t n = 0;
        const int32_t r = c.GetFeatureList(static_cast<DvcFeatureEntry*>(list), count, n);
        *static_cast<int32_t*>(out) = n;
        return r;
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetAcqControlEx(uint32_t lo, uint32_t hi, int32_t index, void* out) {
    if (!out) return DVC_BAD_ARGUMENT;
    // The untyped pointer must refer to a whole LineSettingList; nothing here can verify its size.
    return OnCamera(lo, hi, [&](CCamera& c) { return c.GetAcqControl(index, *static_cast<LineSettingList*>(out)); });
}

// The short form asks for index 0.
DVC_EXPORT int32_t DVC_CALL DVC_GetAcqControl(uint32_t lo, uint32_t hi, void* out) {
    return DVC_GetAcqControlEx(lo, hi, 0, out);
}

DVC_EXPORT int32_t DVC_CALL DVC_OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command) {
    if (!command) return DVC_BAD_ARGUMENT;
    return Guarded([&] { return Manager().OperateCommand(lo, hi, command); });
}

DVC_EXPORT int32_t DVC_CALL DVC_SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list,
                                             DvcCommandCallback callback, uintptr_t user) {
    return Guarded([&] { return Manager().SendCommands(lo, hi, count, list, callback, user); });
}

DVC_EXPORT int32_t DVC_CALL DVC_WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                  uint32_t kind, uint32_t subkind, uint32_t* cameraAddress,
                                                  uint32_t timeoutMs) {
    // The camera object is looked up only to refuse an id that is not open; the data itself goes
    // straight to the transport with the same id. That is why the lambda ignores its argument.
    return OnCamera(lo, hi, [&](CCamera&) {
        return devcore::TransportStatus(devcore::transport::BusL_WriteDataToCamera(lo, hi, length, data, kind, subkind,
                                                                                   cameraAddress, timeoutMs));
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                   uint32_t kind, uint32_t subkind, uint32_t* cameraAddress,
                                                   uint32_t timeoutMs) {
    // Unlike the write, the read goes through the manager, which receives the id and does its own
    // handling of it.
    return Guarded(
        [&] { return Manager().ReadDataFromCamera(lo, hi, length, data, kind, subkind, cameraAddress, timeoutMs); });
}

DVC_EXPORT int32_t DVC_CALL DVC_Dispatch(uint32_t lo, uint32_t hi, int32_t code, void* data) {
    return Guarded([&] { return Manager().Dispatch(lo, hi, code, data); });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetDataSize(uint32_t lo, uint32_t hi, int32_t kind, int32_t* size) {
    if (!size) return DVC_BAD_ARGUMENT;
    return OnCamera(lo, hi, [&](CCamera& c) -> int32_t {
        uint32_t bytes = 0;
        const int32_t r = c.GetDataSize(kind, bytes);
        // The caller's size is written only on success and keeps its old value on failure.
        if (r == DVC_SUCCESS) {
            // The result is a signed 32-bit number, so 0x7FFFFFFF bytes is the largest size that
            // fits; 0x80000000 would come out negative and is refused instead.
            if (bytes > 0x7FFFFFFFu) return DVC_BAD_ARGUMENT;
            *size = int32_t(bytes);
        }
        return r;
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_StartDataTransfer(uint32_t lo, uint32_t hi, void* data, DvcDataCallback callback,
                                                  uintptr_t user) {
    if (!data) return DVC_BAD_ARGUMENT;
    return OnCamera(lo, hi, [&](CCamera& c) {
        // The caller's untyped data must be a DataTransferRecord; the callback and its user value
        // go along unchanged.
        return c.StartDataTransfer(static_cast<devcore::DataTransferRecord*>(data), callback, user);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_SetTransferMode(uint32_t lo, uint32_t hi, int32_t mode) {
    return OnCamera(lo, hi, [&](CCamera& c) { return c.SetTransferMode(mode); });
}

DVC_EXPORT int32_t DVC_CALL DVC_CloseFrameTransfer(uint32_t lo, uint32_t hi) {
    return OnCamera(lo, hi, [](CCamera& c) { return c.CloseFrameTransfer(); });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetCameraImageInfo(uint32_t lo, uint32_t hi, DvcAcquisParams* acquisition,
                                                   DvcProcessParams* processing, DvcImageInfo* info) {
    // All three are dereferenced into references in the call below, so a null has to be caught
    // here.
    if (!acquisition || !processing || !info) return DVC_BAD_ARGUMENT;
    return OnCamera(lo, hi, [&](CCamera& c) { return c.GetCameraImageInfo(*acquisition, *processing, *info); });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetCameraImageInfoScan(uint32_t lo, uint32_t hi, DvcScanParams* scan,
                                                       DvcProcessParams* processing, DvcImageInfo* info) {
    if (!scan || !processing || !info) return DVC_BAD_ARGUMENT;
    return OnCamera(lo, hi, [&](CCamera& c) { return c.GetCameraImageInfoScan(*scan, *processing, *info); });
}

DVC_EXPORT int32_t DVC_CALL DVC_StartImageAcquisition(uint32_t lo, uint32_t hi, DvcAcquisParams* acquisition,
                                                      DvcProcessParams* processing, DvcImage** images,
                                                      int32_t count, DvcReportCallback callback, uintptr_t user) {
    // Only the two records are checked, since they are passed by reference. The image list, its
    // count and the callback reach the camera as given.
    if (!acquisition || !processing) return DVC_BAD_ARGUMENT;
    return OnCamera(lo, hi, [&](CCamera& c) {
        return c.StartImageAcquisition(*acquisition, *processing, images, count, callback, user);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_StartImageAcquisitionScan(uint32_t lo, uint32_t hi, DvcScanParams* scan,
                                                          DvcProcessParams* processing, DvcImage** images,
                                                          int32_t count, DvcReportCallback callback, uintptr_t user,
                                                          DvcScanStepCallback step, uintptr_t stepUser) {
    if (!scan || !processing) return DVC_BAD_ARGUMENT;
    return OnCamera(lo, hi, [&](CCamera& c) {
        // Carries two callbacks, each with its own user value; keep the pairs together when
        // changing the argument order.
        return c.StartImageAcquisitionScan(*scan, *processing, images, count, callback, user, step, stepUser);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_AbortAcquisition(uint32_t lo, uint32_t hi) {
    return OnCamera(lo, hi, [](CCamera& c) { return c.AbortAcquisition(); });
}

// The values are image records, so the list is one of pointers.
DVC_EXPORT int32_t DVC_CALL DVC_ContinueOnline(uint32_t lo, uint32_t hi, int32_t count, DvcImage** images) {
    // The camera method takes the list before the count, the reverse of the export.
    return OnCamera(lo, hi, [&](CCamera& c) { return c.ContinueOnline(images, count); });
}

DVC_EXPORT int32_t DVC_CALL DVC_SetOnlineParameter(uint32_t lo, uint32_t hi, DvcAcquisParams* acquisition,
                                                   DvcProcessParams* processing) {
    if (!acquisition || !processing) return DVC_BAD_ARGUMENT;
    return OnCamera(lo, hi, [&](CCamera& c) { return c.SetOnlineParameter(*acquisition, *processing); });
}

DVC_EXPORT int32_t DVC_CALL DVC_GetImageInfo(DvcImage* image, DvcProcessParams* processing, DvcImageInfo* info) {
    if (!image || !processing || !info) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        // The gate may change fields, so it gets a copy; the processing record is passed on
        // directly.
        DvcImage copy = *image;
        devcore::ApplyVersionGate(copy, devcore::GetApiVersion());
        // The engine reports 0 for success, and any other value becomes a bad argument, so its own
        // error code is not visible to the caller.
        return Manager().GetGlobalEngine().GetImageInfo(copy, *processing, *info) == 0 ? DVC_SUCCESS
                                                                                        : DVC_BAD_ARGUMENT;
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_ProcessImage(DvcImage* source, DvcProcessParams* processing,
                                             DvcImage* destination) {
    if (!source || !processing || !destination) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        // Read once so that source and destination are gated by the same version, even if it is
        // changed while this call runs.
        const int32_t version = devcore::GetApiVersion();
        DvcImage src = *source;
        // The engine gets this copy of the destination record. What it changes in the record's own
        // fields does not come back to the caller; only data reached through the record's pointers
        // does.
        DvcImage dst = *destination;
        devcore::ApplyVersionGate(src, version);
        devcore::ApplyVersionGate(dst, version);
        DvcProcessParams record;
        // The engine works from a copy of the processing record, so the caller's one is not
        // modified.
        devcore::CopyProcessingRecord(*processing, record);
        CCameraManager& m = Manager();
        // The offline setting belongs to the manager and applies to each offline call, as this
        // export has no linearity argument.
        const int32_t* s = m.offlineSetting();
        devcore::LinearityDescriptor linearity{s[0], s[1], nullptr};
        // A non-zero value in any of the three entries switches linearity on; with 0, 0, 0 the
        // engine gets a null pointer instead of a descriptor of zeros. The descriptor lives on the
        // stack and is valid only during the call.
        const bool hasLinearity = s[0] != 0 || s[1] != 0 || s[2] != 0;
        return m.GetGlobalEngine().ProcessImage(src, record, hasLinearity ? &linearity : nullptr, dst);
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_Set_DIBLuts(uint32_t lo, uint32_t hi, const uint8_t* grey, const uint8_t* red,
                                            const uint8_t* green, const uint8_t* blue, int32_t length) {
    // Shared by both targets below, so that the global engine and a camera's engine report a
    // refused table in the same way.
    auto set = [&](devcore::CProcessingEngine& engine) -> int32_t {
        return engine.DibTables().Set(grey, red, green, blue, length) == 0 ? DVC_SUCCESS : DVC_BAD_ARGUMENT;
    };
    // Id 0/0 means the global engine, which needs no open camera; any other id changes only that
    // camera's tables.
    if (lo == 0 && hi == 0) return Guarded([&] { return set(Manager().GetGlobalEngine()); });
    return OnCamera(lo, hi, [&](CCamera& c) { return set(c.engine()); });
}

DVC_EXPORT int32_t DVC_CALL DVC_Get_StandardXYZMatrix(int32_t chartType, double* values, int32_t* count,
                                                      int32_t* whiteIndex) {
    if (!count || !whiteIndex) return DVC_BAD_ARGUMENT;
    static const int32_t kCounts[3] = {24, 140, 240}, kWhites[3] = {3, 44, 113};
    // Must precede the lookups, because chartType - 1 indexes both three-element arrays.
    if (chartType < 1 || chartType > 3) return DVC_BAD_ARGUMENT;
    return Guarded([&]() -> int32_t {
        Manager();
        const int32_t n = kCounts[chartType - 1];
        // The chart may be missing; count and white index come from the arrays above, so a size
        // query with null values works without it.
        const devcore::ChartReference* chart = devcore::GetChartReferenceXYZ(chartType);
        // Values are asked for a chart whose table this build does not hold.
        if (values && (!chart || chart->patchCount != n)) return DVC_BAD_ARGUMENT;
        *count = n;
        *whiteIndex = kWhites[chartType - 1];
        // Each patch has three doubles, so chart type 1 copies 24 * 3 * 8 = 576 bytes. The
        // incoming count is not read as a capacity: the caller must provide room for 3 * n
        // doubles, which a first call with null values tells.
        if (values) std::memcpy(values, chart->xyz, sizeof(double) * 3 * size_t(n));
        return DVC_SUCCESS;
    });
}

DVC_EXPORT int32_t DVC_CALL DVC_Update_Firmware(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag,
                                                FirmwareProgressProc progress, uintptr_t user) {
    // The firmware text is handed to the link unchecked, together with the progress callback.
    return OnCamera(lo, hi, [&](CCamera& c) { return c.link().UpdateFirmware(hexText, modeFlag, progress, user); });
}

DVC_EXPORT int32_t DVC_CALL DVC_Update_FirmwareEx(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag,
                                                  int32_t unitNumber, FirmwareProgressProc progress,
                                                  uintptr_t user) {
    return Guarded([&]() -> int32_t {
        CCameraManager& m = Manager();
        int32_t universal = 0;
        // Fills the universal flag from the id and needs no open camera; a failure is returned as
        // it is.
        const int32_t known = devcore::IsUniversalAndKnown(lo, hi, &universal);
        if (known != DVC_SUCCESS) return known;
        // The unit number has to fit the low 16 bits of the new id and 0 is excluded. Outside that
        // range, or for a camera that is not universal, the call ends with success and no firmware
        // is sent.
        if (!universal || unitNumber < 1 || unitNumber > 65535) return DVC_SUCCESS;
        constexpr int kMaxMappings = 12;
        // Goes in as the capacity of the arrays and comes back as the number of mappings.
        int32_t count = kMaxMappings;
        // Each mapping takes two neighbouring elements, low word first: entry 3 is in ids[6] and
        // ids[7].
        uint32_t ids[2 * kMaxMappings] = {};
        // One character more than the text limit, and zeroed, so that strlen below finds an end
        // even for a text of full length.
        char makerText[kMaxMappings][devcore::kMappingTextChars + 1] = {};
        char modelText[kMaxMappings][devcore::kMappingTextChars + 1] = {};
        char* makers[kMaxMappings];
        char* models[kMaxMappings];
        // The listing takes arrays of pointers, so each pointer is aimed at its own row of the
        // local text buffers.
        for (int i = 0; i < kMaxMappings; ++i) {
            makers[i] = makerText[i];
            models[i] = modelText[i];
        }
        const int32_t listed = devcore::ListUniversalMappings(lo, hi, &count, ids, makers, models);
        if (listed != DVC_SUCCESS) return listed;
        const int32_t index = m.universalMappingIndex();
        // The index was chosen in an earlier call and may not fit this camera's list. It is
        // checked against the returned count and also against the array size, so a count above 12
        // cannot lead past the buffers.
        if (count <= 0 || index < 0 || index >= count || index >= kMaxMappings) return DVC_MODEL_NOT_FOUND;
        // Looked up last, so a wrong mapping index is reported before a closed camera.
        CCamera* camera = m.Camera(lo, hi);
        if (!camera) return DVC_CAMERA_NOT_OPEN;
        devcore::MappingData mapping;
        // The mapping borrows pointers into the local buffers; they are valid only until this
        // function returns and must not be stored by the link.
        mapping.maker = makers[index];
        mapping.makerLength = int32_t(std::strlen(makers[index]));
        mapping.model = models[index];
        mapping.modelLength = int32_t(std::strlen(models[index]));
        // Keeps the upper half of the mapped id and puts the unit number in the lower half:
        // 0x00120007 with unit 300 (0x12C) becomes 0x0012012C. The high word is taken over
        // unchanged.
        mapping.newIdLo = (ids[2 * index] & 0xFFFF0000u) | uint32_t(unitNumber);
        mapping.newIdHi = ids[2 * index + 1];
        return camera->link().UpdateFirmwareEx(hexText, modeFlag, progress, user, mapping);
    });
}
