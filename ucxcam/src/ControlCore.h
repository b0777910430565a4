#pragma once
// The camera API reaches the camera control core (DevCore) only through this
// table of its 82 DVC_ entry points, bound by name at run time. Every entry
// starts as a default stub that touches none of its arguments and answers 1
// (the core's generic failure), so a missing library or a missing name is
// an ordinary failure for the caller to translate.
//
// Threads: Bind and Unbind are called by ucxInit and ucxExit, which the
// client runs while no other call of the camera API runs; the calls through
// the table may then come from any thread.
#include "base/Module.h"
#include "devcore/DvcRecords.h"

#include <cstdint>
#include <string>

namespace ucx {

// The entry points' types, in table order (the core's API; user
// values and contexts pointer-width). The generic record arguments whose
// records the camera API does not build itself are plain pointers.
#define UCX_DVC_ENTRIES(X)                                                                                      \
    X(GetVersion, int32_t (*)(int32_t, VersionRecord*))                                                         \
    X(GetCameraVersion, int32_t (*)(uint32_t, uint32_t, int32_t, VersionRecord*))                               \
    X(Init, int32_t (*)(DvcEventCallback, uintptr_t))                                                           \
    X(Exit, int32_t (*)())                                                                                      \
    X(FindCameras, int32_t (*)(uint32_t, uint32_t, int32_t*, uint64_t*))                                        \
    X(ConnectCamera, int32_t (*)(uint32_t, uint32_t, DvcMessageCallback, uintptr_t))                            \
    X(OpenCamera, int32_t (*)(uint32_t, uint32_t, const void*, int32_t, DvcMessageCallback, uintptr_t))         \
    X(GetCameraInfo, int32_t (*)(uint32_t, uint32_t, DvcCameraInfo*))                                           \
    X(GetFeatureList, int32_t (*)(uint32_t, uint32_t, void*, int32_t, void*))                                   \
    X(CloseCamera, int32_t (*)(uint32_t, uint32_t))                                                             \
    X(OperateCommand, int32_t (*)(uint32_t, uint32_t, CameraCommand*))                                          \
    X(SendCommands, int32_t (*)(uint32_t, uint32_t, int32_t, CameraCommand**, DvcCommandCallback, uintptr_t))   \
    X(GetDataSize, int32_t (*)(uint32_t, uint32_t, int32_t, int32_t*))                                          \
    X(AcquireBlackShading, int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, void*))                           \
    X(AcquireBlackShading2, int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, int32_t, void*))                 \
    X(AcquireWhiteShading, int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, void*, void*))                    \
    X(AcquireWhiteShading2, int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, void*, void*))                   \
    X(AcquireBlackShadingEx, int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, const double*, void*))          \
    X(AcquireBlackShading2Ex, int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, const double*, int32_t, void*)) \
    X(AcquireWhiteShadingEx, int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, const double*, void*, void*))   \
    X(AcquireWhiteShading2Ex, int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, const double*, void*, void*))  \
    X(ComputeShadingData, int32_t (*)(void*, void*, void*, int32_t, void*))                                     \
    X(ComputeShadingDataEx, int32_t (*)(int32_t, void*, void*, void*, int32_t, void*))                          \
    X(GetShadingDataSize, int32_t (*)(int32_t, int32_t, int32_t, int32_t*, int32_t*))                           \
    X(GetCameraImageInfo, int32_t (*)(uint32_t, uint32_t, DvcAcquisParams*, DvcProcessParams*, DvcImageInfo*))  \
    X(GetCameraImageInfoScan, int32_t (*)(uint32_t, uint32_t, DvcScanParams*, DvcProcessParams*, DvcImageInfo*)) \
    X(GetImageInfo, int32_t (*)(DvcImage*, DvcProcessParams*, DvcImageInfo*))                                   \
    X(StartImageAcquisition, int32_t (*)(uint32_t, uint32_t, DvcAcquisParams*, DvcProcessParams*, DvcImage**,   \
                                         int32_t, DvcReportCallback, uintptr_t))                                \
    X(StartImageAcquisitionScan, int32_t (*)(uint32_t, uint32_t, DvcScanParams*, DvcProcessParams*, DvcImage**, \
                                             int32_t, DvcReportCallback, uintptr_t, DvcScanStepCallback,        \
                                             uintptr_t))                                                        \
    X(AbortAcquisition, int32_t (*)(uint32_t, uint32_t))                                                        \
    X(SetOnlineParameter, int32_t (*)(uint32_t, uint32_t, DvcAcquisParams*, DvcProcessParams*))                 \
    X(ContinueOnline, int32_t (*)(uint32_t, uint32_t, int32_t, DvcImage**))                                    \
    X(StartDataTransfer, int32_t (*)(uint32_t, uint32_t, void*, DvcDataCallback, uintptr_t))                    \
    X(ProcessImage, int32_t (*)(DvcImage*, DvcProcessParams*, DvcImage*))                                       \
    X(PiezoCalibrationStep, int32_t (*)(uint32_t, uint32_t, DvcScanParams*, DvcProcessParams*, void*,           \
                                        DvcPiezoPhaseCallback, uintptr_t))                                      \
    X(Update_Firmware, int32_t (*)(uint32_t, uint32_t, const char*, int32_t, FirmwareProgressProc, uintptr_t))  \
    X(BlemishSuche, int32_t (*)(DvcImage*, DvcBlemishParams*, void*, void*, int32_t))                           \
    X(BlemishSucheNLP, int32_t (*)(DvcImage**, int32_t, double, void*, void*, int32_t))                         \
    X(WriteBlemishTextfile, int32_t (*)(const char*, const char*, void*))                                       \
    X(ReadBlemishTextfile, int32_t (*)(const char*, const char*, void*, int32_t))                               \
    X(WriteDataToCamera, int32_t (*)(uint32_t, uint32_t, uint32_t, void*, uint32_t, uint32_t, uint32_t*, uint32_t)) \
    X(ReadDataFromCamera, int32_t (*)(uint32_t, uint32_t, uint32_t, void*, uint32_t, uint32_t, uint32_t*, uint32_t)) \
    X(ConnectLoader, int32_t (*)(uint32_t, uint32_t))                                                           \
    X(IsConnected, int32_t (*)(uint32_t, uint32_t))                                                             \
    X(CloseFrameTransfer, int32_t (*)(uint32_t, uint32_t))                                                      \
    X(SetTransferMode, int32_t (*)(uint32_t, uint32_t, int32_t))                                                \
    X(GetAcqControl, int32_t (*)(uint32_t, uint32_t, void*))                                                    \
    X(GetAcqControlEx, int32_t (*)(uint32_t, uint32_t, int32_t, void*))                                         \
    X(Dispatch, int32_t (*)(uint32_t, uint32_t, int32_t, void*))                                                \
    X(GetBVParameter, int32_t (*)(uint32_t, uint32_t, int32_t, int32_t*, int32_t*, double*, int32_t*))          \
    X(SetBVParameter, int32_t (*)(uint32_t, uint32_t, int32_t, int32_t, int32_t*, double*))                     \
    X(BlemishSucheEx, int32_t (*)(int32_t, DvcImage**, int32_t, void*, void*, int32_t))                         \
    X(ComputeColorMatrix9, int32_t (*)(int32_t, const double*, const double*, int32_t, int32_t, int32_t,        \
                                       double*, double*))                                                       \
    X(Get_StandardXYZMatrix, int32_t (*)(int32_t, double*, int32_t*, int32_t*))                                 \
    X(Set_DIBLuts, int32_t (*)(uint32_t, uint32_t, const uint8_t*, const uint8_t*, const uint8_t*,              \
                               const uint8_t*, int32_t))                                                        \
    X(ComputeShadingDataEx2, int32_t (*)(int32_t, int32_t, int32_t, int32_t, void*, void*, void*, int32_t, void*)) \
    X(GetShadingDataSizeEx2, int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*,        \
                                         int32_t*))                                                             \
    X(ComputeShadingDataEx3, int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, void*, void*, void*,      \
                                         int32_t, void*))                                                       \
    X(GetShadingDataSizeEx3, int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,         \
                                         int32_t*, int32_t*))                                                   \
    X(ScanAssembleStep, int32_t (*)(DvcScanAssembleParams*, DvcImage*))                                         \
    X(ScanAssembleEnd, int32_t (*)(DvcImage*))                                                                  \
    X(GetImageInfoScanAssemble, int32_t (*)(DvcScanAssembleParams*, DvcImageInfo*))                             \
    X(ComputeShadingDataEx4, int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, \
                                         void*, void*, void*, int32_t, void*))                                  \
    X(GetShadingDataSizeEx4, int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, \
                                         int32_t, int32_t, int32_t*, int32_t*))                                 \
    X(SetApiVersion, int32_t (*)(int32_t))                                                                      \
    X(BlackShading2FromRawImages, int32_t (*)(DvcImage*, DvcImage*, void*))                                     \
    X(WhiteShading2FromRawImage, int32_t (*)(DvcImage*, void*, void*))                                          \
    X(GetDataSizeOffline, int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t*))                            \
    X(GetAwbFromImage, int32_t (*)(DvcImage*, DvcAwbResultCallback, uintptr_t))                                 \
    X(SetAwbCalibrationValues, int32_t (*)(const double*, const double*))                                       \
    X(GetAwbLightCalibrationDark, int32_t (*)(DvcImage*, double*))                                              \
    X(GetAwbLightCalibrationBright, int32_t (*)(DvcImage*, double*))                                            \
    X(SetAwbMatrix, int32_t (*)(const double*))                                                                 \
    X(SetAwbBitDepth, int32_t (*)(int32_t))                                                                     \
    X(SetAwbBlackOffset, int32_t (*)(int32_t))                                                                  \
    X(IsUniversalCamera, int32_t (*)(uint32_t, uint32_t, int32_t*))                                             \
    X(GetUniversalMappingCameras, int32_t (*)(uint32_t, uint32_t, int32_t*, uint32_t*, char**, char**))         \
    X(SetUniversalMappingIndex, int32_t (*)(int32_t))                                                           \
    X(GetUniversalMappingIndex, int32_t (*)(int32_t*))                                                          \
    X(Update_FirmwareEx, int32_t (*)(uint32_t, uint32_t, const char*, int32_t, int32_t, FirmwareProgressProc,   \
                                     uintptr_t))                                                                \
    X(ReadFirmwareID, int32_t (*)(uint32_t, uint32_t, int32_t*))                                                \
    X(GetUniversalMappingCamerasEx, int32_t (*)(uint32_t, uint32_t, int32_t, int32_t*, uint32_t*, char**,       \
                                                char**, int32_t*))

namespace dvc {
#define UCX_DVC_TYPE(name, type) using name = type;
UCX_DVC_ENTRIES(UCX_DVC_TYPE)
#undef UCX_DVC_TYPE
} // namespace dvc

class ControlCore {
public:
    enum Entry : int {
#define UCX_DVC_ENUM(name, type) k##name,
        UCX_DVC_ENTRIES(UCX_DVC_ENUM)
#undef UCX_DVC_ENUM
        kEntries
    };

    ControlCore();
    ~ControlCore();
    ControlCore(const ControlCore&) = delete;
    ControlCore& operator=(const ControlCore&) = delete;

    // Loads DevCore and binds its names; answers how many rows hold an entry
    // of the library (0 when it was not loaded). The library is looked for
    // at `path` (a file, or a folder to which "DevCore.dll" is added), else
    // beside the loaded module `moduleName` (beside the program when that
    // module is not loaded), else in the program's folder; with `fallback`
    // a failed load from there is retried by the plain name. A library
    // bound before is forgotten, not freed.
    int Bind(const char* path, const char* moduleName, bool fallback);
    // Frees the library and puts every stub back. Destroying the table
    // does not free the library: only a caller that has stopped the core
    // knows that none of its threads still runs.
    void Unbind();
    // The loaded library's full path (at most 259 characters and a
    // terminator into `buffer` of 260); false while none is loaded.
    bool GetPath(char* buffer) const;
    bool IsLoaded() const { return module_ != nullptr; }
    // Whether an entry holds the library's function (not its stub).
    bool IsBound(Entry e) const { return rows_[e].slot != rows_[e].defaultStub; }
    const char* Name(Entry e) const { return rows_[e].name; }

    // One forwarder per entry: DVC_OpenCamera is core.OpenCamera(...).
#define UCX_DVC_CALL(name, type)                                                 \
    template <class... A>                                                        \
    int32_t name(A... args) const {                                              \
        return pfbase::SlotAs<dvc::name>(rows_[k##name])(args...);               \
    }
    UCX_DVC_ENTRIES(UCX_DVC_CALL)
#undef UCX_DVC_CALL

private:
    pfbase::BindingRow rows_[kEntries];
    pfbase::ModuleHandle module_ = nullptr;
};

} // namespace ucx
