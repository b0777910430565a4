#pragma once
// The state of the stand-in control core the camera API's tests bind
// (fakecore/FakeDevCore.cpp): what its DVC_ entries answer and what they
// were handed. A test reaches it through FakeCore_State, which the fake
// exports beside its DVC_ names.
#include "devcore/DvcRecords.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct FakeCoreState {
    // DVC_SetApiVersion, DVC_Init
    int32_t apiVersion = -1;
    int32_t initStatus = 0;
    DvcEventCallback eventCallback = nullptr;
    uintptr_t eventContext = 0;
    int exitCalls = 0;
    // The bus: ids DVC_FindCameras matches against pattern and mask.
    std::vector<uint64_t> cameras;
    int findCalls = 0;
    // Transfer 85: the first 12 bytes of the camera information block.
    uint8_t identity[12] = {};
    bool readFails = false;
    int readCalls = 0;
    std::set<uint64_t> connected;
    int connectLoaderCalls = 0;
    // Version reports: DVC_GetVersion kinds 1 and 2, camera kinds 0 to 4.
    VersionRecord coreVersion{};
    VersionRecord cameraVersion[5] = {};
    int32_t cameraVersionStatus = 0;
    // DVC_OpenCamera
    std::vector<uint8_t> fpgaImage;
    int openCalls = 0;
    int32_t openStatus = 0;
    // DVC_Update_Firmware
    std::string firmwareText;
    int32_t firmwareMode = 0;
    int32_t updateStatus = 0;
    // DVC_Dispatch: the last code and first word; codes 35 to 42 answer the
    // mode-adjustment records, or refuse with modeAdjustStatus.
    int32_t dispatchCode = -1;
    uint32_t dispatchWord = 0;
    std::vector<int32_t> dispatchCodes;
    uint32_t modeAdjust[8][8] = {};
    int32_t modeAdjustStatus = 0;
    // White balance: what the camera API set, and the scene: an image whose
    // exposure ticks lie below the window is too dark (51), above it too
    // bright (52), else the channel values answer.
    int32_t awbBitDepth = -1;
    double awbMatrix[9] = {};
    double awbBright[3] = {};
    double awbDark[3] = {};
    int awbCalibrationValuesCalls = 0;
    int32_t awbSetStatus = 0;
    uint32_t awbWindow[2] = {0, 0xFFFFFFFFu};
    double awbAnswer[3] = {0.5, 0.75, 1.0};
    std::vector<int32_t> awbImageTicks;
    // DVC_GetCameraInfo
    DvcCameraInfo cameraInfo{};
    int32_t cameraInfoStatus = 0;
};

typedef FakeCoreState* (*FakeCoreStateFn)();
