// DevCore.so exports every name the camera API binds, and the calibration
// exports bound to a camera answer 2 for a missing record and 9 for a
// camera that is not open, through the library as the camera API loads it.
#include "devcore/DvcRecords.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <vector>

namespace {

// The camera API's binding table, in its order.
const char* const kBoundNames[] = {
    "DVC_GetVersion", "DVC_GetCameraVersion", "DVC_Init", "DVC_Exit", "DVC_FindCameras", "DVC_ConnectCamera",
    "DVC_OpenCamera", "DVC_GetCameraInfo", "DVC_GetFeatureList", "DVC_CloseCamera", "DVC_OperateCommand",
    "DVC_SendCommands", "DVC_GetDataSize", "DVC_AcquireBlackShading", "DVC_AcquireBlackShading2",
    "DVC_AcquireWhiteShading", "DVC_AcquireWhiteShading2", "DVC_AcquireBlackShadingEx", "DVC_AcquireBlackShading2Ex",
    "DVC_AcquireWhiteShadingEx", "DVC_AcquireWhiteShading2Ex", "DVC_ComputeShadingData", "DVC_ComputeShadingDataEx",
    "DVC_GetShadingDataSize", "DVC_GetCameraImageInfo", "DVC_GetCameraImageInfoScan", "DVC_GetImageInfo",
    "DVC_StartImageAcquisition", "DVC_StartImageAcquisitionScan", "DVC_AbortAcquisition", "DVC_SetOnlineParameter",
    "DVC_ContinueOnline", "DVC_StartDataTransfer", "DVC_ProcessImage", "DVC_PiezoCalibrationStep",
    "DVC_Update_Firmware", "DVC_BlemishSuche", "DVC_BlemishSucheNLP", "DVC_WriteBlemishTextfile",
    "DVC_ReadBlemishTextfile", "DVC_WriteDataToCamera", "DVC_ReadDataFromCamera", "DVC_ConnectLoader",
    "DVC_IsConnected", "DVC_CloseFrameTransfer", "DVC_SetTransferMode", "DVC_GetAcqControl", "DVC_GetAcqControlEx",
    "DVC_Dispatch", "DVC_GetBVParameter", "DVC_SetBVParameter", "DVC_BlemishSucheEx", "DVC_ComputeColorMatrix9",
    "DVC_Get_StandardXYZMatrix", "DVC_Set_DIBLuts", "DVC_ComputeShadingDataEx2", "DVC_GetShadingDataSizeEx2",
    "DVC_ComputeShadingDataEx3", "DVC_GetShadingDataSizeEx3", "DVC_ScanAssembleStep", "DVC_ScanAssembleEnd",
    "DVC_GetImageInfoScanAssemble", "DVC_ComputeShadingDataEx4", "DVC_GetShadingDataSizeEx4", "DVC_SetApiVersion",
    "DVC_BlackShading2FromRawImages", "DVC_WhiteShading2FromRawImage", "DVC_GetDataSizeOffline",
    "DVC_GetAwbFromImage", "DVC_SetAwbCalibrationValues", "DVC_GetAwbLightCalibrationDark",
    "DVC_GetAwbLightCalibrationBright", "DVC_SetAwbMatrix", "DVC_SetAwbBitDepth", "DVC_SetAwbBlackOffset",
    "DVC_IsUniversalCamera", "DVC_GetUniversalMappingCameras", "DVC_SetUniversalMappingIndex",
    "DVC_GetUniversalMappingIndex", "DVC_Update_FirmwareEx", "DVC_ReadFirmwareID",
    "DVC_GetUniversalMappingCamerasEx",
};

// Loads the library afresh for each test and resolves exports by name, so the tests depend on the
// exported symbols and not on anything linked into the test program.
class Library : public ::testing::Test {
protected:
    void SetUp() override {
        // The path contains a slash, so the loader does not search its library directories and the
        // tests must run in the folder that holds the library. RTLD_NOW resolves undefined
        // functions here, so a missing dependency fails the load and not some later call.
        // RTLD_LOCAL keeps the exports from satisfying symbols of libraries loaded afterwards.
        lib_ = dlopen("./DevCore.so", RTLD_NOW | RTLD_LOCAL);
        // A fatal failure in SetUp makes gtest skip the test body, so no test looks up names
        // through a null handle.
        ASSERT_NE(lib_, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown still runs after a failed SetUp, when the handle is null.
        if (lib_) dlclose(lib_);
    }
    // dlsym carries no type information, so F must match the export's real signature exactly; a
    // wrong one compiles and fails only at the call. A missing name comes back as a null pointer,
    // which the callers here invoke unchecked.
    template <class F>
    F Get(const char* name) {
        return reinterpret_cast<F>(dlsym(lib_, name));
    }
    void* lib_ = nullptr;
};

TEST_F(Library, ExportsEveryBoundName) {
    // Pins the table's length, so a name dropped from the list is noticed instead of silently
    // going unchecked.
    EXPECT_EQ(sizeof kBoundNames / sizeof kBoundNames[0], 82u);
    for (const char* name : kBoundNames) EXPECT_NE(dlsym(lib_, name), nullptr) << name;
}

TEST_F(Library, CameraCalibrationsCheckTheRecordThenTheCamera) {
    using Black = int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, void*);
    using Black2 = int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, int32_t, void*);
    using White = int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, void*, void*);
    using BlackEx = int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, const int32_t*, void*);
    using Black2Ex = int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, const int32_t*, int32_t, void*);
    using WhiteEx = int32_t (*)(uint32_t, uint32_t, DvcShadingParams*, const int32_t*, void*, void*);
    using Piezo = int32_t (*)(uint32_t, uint32_t, DvcScanParams*, DvcProcessParams*, void*, DvcPiezoPhaseCallback,
                              uintptr_t);
    const uint32_t lo = 0x12345678, hi = 0x00ABCDEF;   // no camera has this id
    std::vector<uint32_t> block(64, 0);
    // The first word holds the block's size in bytes: 64 words * 4 = 256.
    block[0] = 256;
    const int32_t linearity[3] = {1, 2, 3};
    DvcShadingParams shading{};
    // The cast gives both list elements the same type, which the braced list needs for deduction.
    for (DvcShadingParams* record : {static_cast<DvcShadingParams*>(nullptr), &shading}) {
        // In the null pass both faults are present, since the camera is not open either. Expecting
        // DVC_BAD_ARGUMENT there proves that the record is checked before the camera is looked up.
        const int32_t expected = record ? DVC_CAMERA_NOT_OPEN : DVC_BAD_ARGUMENT;
        SCOPED_TRACE(expected);
        EXPECT_EQ(Get<Black>("DVC_AcquireBlackShading")(lo, hi, record, block.data()), expected);
        EXPECT_EQ(Get<Black2>("DVC_AcquireBlackShading2")(lo, hi, record, 1, block.data()), expected);
        // One block can serve as both shading arguments because the call is expected to fail
        // before any calibration is done.
        EXPECT_EQ(Get<White>("DVC_AcquireWhiteShading")(lo, hi, record, block.data(), block.data()), expected);
        EXPECT_EQ(Get<White>("DVC_AcquireWhiteShading2")(lo, hi, record, block.data(), block.data()), expected);
        EXPECT_EQ(Get<BlackEx>("DVC_AcquireBlackShadingEx")(lo, hi, record, linearity, block.data()), expected);
        EXPECT_EQ(Get<Black2Ex>("DVC_AcquireBlackShading2Ex")(lo, hi, record, linearity, 1, block.data()),
                  expected);
        EXPECT_EQ(Get<WhiteEx>("DVC_AcquireWhiteShadingEx")(lo, hi, record, linearity, block.data(), block.data()),
                  expected);
        EXPECT_EQ(Get<WhiteEx>("DVC_AcquireWhiteShading2Ex")(lo, hi, record, linearity, block.data(), block.data()),
                  expected);
    }
    EXPECT_EQ(block[0], 256u);   // nothing written
    DvcScanParams scan{};
    DvcProcessParams process{};
    std::vector<uint8_t> result(344, 0);
    const auto piezo = Get<Piezo>("DVC_PiezoCalibrationStep");
    // Each of the next three calls leaves out one required pointer while the camera is also not
    // open, so the argument error must win each time.
    EXPECT_EQ(piezo(lo, hi, nullptr, &process, result.data(), nullptr, 0), DVC_BAD_ARGUMENT);
    EXPECT_EQ(piezo(lo, hi, &scan, nullptr, result.data(), nullptr, 0), DVC_BAD_ARGUMENT);
    EXPECT_EQ(piezo(lo, hi, &scan, &process, nullptr, nullptr, 0), DVC_BAD_ARGUMENT);
    // With the three pointers present the camera check is reached. The callback is still null
    // here, so a missing callback is not reported as a bad argument ahead of the closed camera.
    EXPECT_EQ(piezo(lo, hi, &scan, &process, result.data(), nullptr, 0), DVC_CAMERA_NOT_OPEN);
}

} // namespace
