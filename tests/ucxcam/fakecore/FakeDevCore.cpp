// A control core for the camera API's tests: answers from FakeCoreState and
// records what it was handed. Built as DevCore.so in a folder of its own.
#include "FakeCore.h"

#include <cstring>

namespace {
// The one instance behind every entry point: a test that changes it through FakeCore_State changes
// the next answer, and values stay until something overwrites them. No lock guards it.
FakeCoreState g_state;
// The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined. lo
// 5 and hi 1 give 0x100000005.
uint64_t Id(uint32_t lo, uint32_t hi) { return (uint64_t(hi) << 32) | lo; }
} // namespace

extern "C" {

DVC_EXPORT FakeCoreState* FakeCore_State() { return &g_state; }

DVC_EXPORT int32_t DVC_SetApiVersion(int32_t version) {
    g_state.apiVersion = version;
    return 0;
}

DVC_EXPORT int32_t DVC_Init(DvcEventCallback callback, uintptr_t context) {
    // Callback and context are kept even when initStatus reports a failure.
    g_state.eventCallback = callback;
    g_state.eventContext = context;
    return g_state.initStatus;
}

DVC_EXPORT int32_t DVC_Exit() {
    ++g_state.exitCalls;
    return 0;
}

DVC_EXPORT int32_t DVC_GetVersion(int32_t kind, VersionRecord* record) {
    if (!record || (kind != 1 && kind != 2)) return 2;
    *record = g_state.coreVersion;
    // Has to follow the copy, which would otherwise overwrite the kind.
    record->major = kind;
    return 0;
}

DVC_EXPORT int32_t DVC_GetCameraVersion(uint32_t, uint32_t, int32_t kind, VersionRecord* record) {
    if (!record || kind < 0 || kind > 4) return 2;
    if (g_state.cameraVersionStatus) return g_state.cameraVersionStatus;
    *record = g_state.cameraVersion[kind];
    return 0;
}

DVC_EXPORT int32_t DVC_FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* count, uint64_t* ids) {
    ++g_state.findCalls;
    const uint64_t mask = Id(maskLo, maskHi);
    // ids is both input and output: its first entry holds the pattern and is overwritten by the
    // first match, so it is read before the loop. On entry count is the room in ids, on return the
    // number written; further matches are dropped.
    const uint64_t pattern = ids[0];
    int32_t n = 0;
    for (uint64_t id : g_state.cameras)
        if ((id & mask) == (pattern & mask) && n < *count) ids[n++] = id;
    *count = n;
    return 0;
}

DVC_EXPORT int32_t DVC_IsConnected(uint32_t lo, uint32_t hi) { return g_state.connected.count(Id(lo, hi)) ? 0 : 9; }

DVC_EXPORT int32_t DVC_ConnectLoader(uint32_t lo, uint32_t hi) {
    ++g_state.connectLoaderCalls;
    g_state.connected.insert(Id(lo, hi));
    return 0;
}

DVC_EXPORT int32_t DVC_CloseCamera(uint32_t lo, uint32_t hi) {
    g_state.connected.erase(Id(lo, hi));
    return 0;
}

DVC_EXPORT int32_t DVC_ReadDataFromCamera(uint32_t, uint32_t, uint32_t length, void* data, uint32_t kind,
                                          uint32_t subkind, uint32_t* address, uint32_t) {
    ++g_state.readCalls;
    // Only this one request is answered, for at most 12 bytes. A refused read still counts in
    // readCalls and leaves data untouched.
    if (g_state.readFails || kind != 85 || subkind != 0 || !address || address[0] != 16 || length > 12) return 25;
    std::memcpy(data, g_state.identity, length);
    return 0;
}

DVC_EXPORT int32_t DVC_OpenCamera(uint32_t lo, uint32_t hi, const void* image, int32_t length, DvcMessageCallback,
                                  uintptr_t) {
    ++g_state.openCalls;
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    g_state.fpgaImage.assign(bytes, bytes + length);
    // A failed open still records its image, but does not add the camera to the connected set.
    if (g_state.openStatus == 0) g_state.connected.insert(Id(lo, hi));
    return g_state.openStatus;
}

DVC_EXPORT int32_t DVC_Update_Firmware(uint32_t, uint32_t, const char* text, int32_t mode,
                                       FirmwareProgressProc progress, uintptr_t user) {
    // mode serves as the byte count of text, so the copy does not stop at a terminator.
    g_state.firmwareText.assign(text, text + mode);
    g_state.firmwareMode = mode;
    // Both reports arrive before the call returns, even if updateStatus is a failure.
    if (progress) {
        progress(1, 23, 0, user);
        progress(19, 23, 0, user);
    }
    return g_state.updateStatus;
}

DVC_EXPORT int32_t DVC_Dispatch(uint32_t, uint32_t, int32_t code, void* data) {
    g_state.dispatchCodes.push_back(code);
    // Codes 35 to 42 select slots 0 to 7 of 32 bytes each. They return early, so dispatchCode and
    // dispatchWord keep the last code outside this range.
    if (code >= 35 && code <= 42) {
        if (!data) return 2;
        if (g_state.modeAdjustStatus) {
            std::memset(data, 0xEE, 32);   // a refusal that scribbles
            return g_state.modeAdjustStatus;
        }
        std::memcpy(data, g_state.modeAdjust[code - 35], 32);
        return 0;
    }
    g_state.dispatchCode = code;
    g_state.dispatchWord = data ? *static_cast<uint32_t*>(data) : 0;
    return 0;
}

DVC_EXPORT int32_t DVC_SetAwbBitDepth(int32_t bits) {
    // Recorded whatever awbSetStatus says, so a test can also inspect refused values.
    g_state.awbBitDepth = bits;
    return g_state.awbSetStatus;
}

DVC_EXPORT int32_t DVC_SetAwbMatrix(const double* m) {
    std::memcpy(g_state.awbMatrix, m, sizeof g_state.awbMatrix);
    return g_state.awbSetStatus;
}

DVC_EXPORT int32_t DVC_SetAwbCalibrationValues(const double* bright, const double* dark) {
    ++g_state.awbCalibrationValuesCalls;
    std::memcpy(g_state.awbBright, bright, sizeof g_state.awbBright);
    std::memcpy(g_state.awbDark, dark, sizeof g_state.awbDark);
    return g_state.awbSetStatus;
}

namespace {
// Both window ends are accepted: with a window of 100 to 200, 99 gives 51, 201 gives 52, and 100
// and 200 give 0. The ticks are logged before the judgement, and values is written only on
// success.
int32_t JudgeAwbImage(const DvcImage* image, double* values) {
    g_state.awbImageTicks.push_back(image->exposureTicks);
    const uint32_t ticks = uint32_t(image->exposureTicks);
    if (ticks < g_state.awbWindow[0]) return 51;
    if (ticks > g_state.awbWindow[1]) return 52;
    std::memcpy(values, g_state.awbAnswer, sizeof g_state.awbAnswer);
    return 0;
}
} // namespace

DVC_EXPORT int32_t DVC_GetAwbLightCalibrationBright(DvcImage* image, double* values) {
    return JudgeAwbImage(image, values);
}

DVC_EXPORT int32_t DVC_GetAwbLightCalibrationDark(DvcImage* image, double* values) {
    return JudgeAwbImage(image, values);
}

DVC_EXPORT int32_t DVC_GetAwbFromImage(DvcImage* image, DvcAwbResultCallback done, uintptr_t context) {
    // Zeroed because a refused image leaves them unwritten, and the callback gets them either way.
    double values[3] = {};
    const int32_t status = JudgeAwbImage(image, values);
    // The verdict travels only through the callback, which runs before this function returns 0.
    // values is a local array, so the callback must copy what it wants to keep.
    done(status, values, 90, context);
    return 0;
}

DVC_EXPORT int32_t DVC_GetCameraInfo(uint32_t, uint32_t, DvcCameraInfo* info) {
    if (!info) return 2;
    // A failure status leaves info as the caller had it.
    if (g_state.cameraInfoStatus) return g_state.cameraInfoStatus;
    *info = g_state.cameraInfo;
    return 0;
}

} // extern "C"
