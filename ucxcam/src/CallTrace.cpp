#include "CallTrace.h"

#include "UcxImpl.h"
#include "base/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace ucx {

namespace {

const char* const kNames[kTraceNames] = {
    "ucxFindCameras", "ucxFindCamerasEx", "ucxGetCameraType", "ucxInit", "ucxExit", "ucxOpenCamera",
    "ucxCloseCamera", "ucxIsOpen", "ucxGetVersion", "ucxGetInfo", "ucxGetSerialNumberString",
    "ucxGetCameraInfo", "ucxGetCameraTypeInfo", "ucxGetCameraTypeSummary", "ucxGetAcquisitionInfo",
    "ucxIsAcquisitionModeSupported", "ucxAcquire", "ucxGrab", "ucxModifyLiveAcquisParams",
    "ucxAbortAcquisition", "ucxCloseImageTransfer", "ucxFreeInternalMemory", "ucxGetBlackRef",
    "ucxGetBlackRefLength", "ucxSaveBlackRef", "ucxRestoreBlackRef", "ucxGetWhiteRef", "ucxGetWhiteRefLength",
    "ucxGetWhiteTable", "ucxSetWhiteTable", "ucxSetImageWhiteBalance", "ucxSetWhiteBalance",
    "ucxGetCurrentWhiteBalance", "ucxDispose", "ucxSetPeltier", "ucxActivatePeltier", "ucxMSecToTicks",
    "ucxTicksToMSec", "ucxMSecToTt", "ucxTtToMSec", "ucxTtToMicroSeconds", "ucxMicroSecondsToTt",
    "ucxNanoSecondsToTt", "ucxTtToNanoSeconds", "ucxMicroSecondsToTicks", "ucxTicksToMicroSeconds",
    "ucxSetExposureTime", "ucxSetExposureTime2", "ucxGetExposureTime", "ucxSetDIBLuts",
    "ucxSetScannerPositions", "ucxGetScannerPositions", "ucxResetScannerPositions", "ucxCalibrateScanner",
    "ucxSetEqualizer", "ucxGetEqualizer", "ucxActivateTriggerOut", "ucxSetTriggerOut", "ucxGetTriggerOut",
    "ucxActivateTriggerIn", "ucxSetGain", "ucxGetGain", "ucxActivateGammaProcessing", "ucxSetFocusCallback",
    "ucxGetOptimalExposureTime", "ucxActivateExposureControl", "ucxEnableExposureReports",
    "ucxActivateSaturationControl", "ucxCalibrateColors", "ucxSetColorMatrix", "ucxResetColorMatrix",
    "ucxUpdateFirmware", "ucxUpdateFirmware2", "ucxGetFirmwareVersionFromData",
    "ucxGetFirmwareVersionFromData2", "ucxGetFirmwareVersionFromCamera", "ucxGetFirmwareVersionFromCamera2",
    "ucxIsLiveSupported", "ucxGetMeasuredValue", "ucxMSecToTicks4RX4", "ucxTicksToMSec4RX4",
    "ucxSearchBlemishes", "ucxSetWhiteBalanceFromRect", "ucxInit2", "ucxinternalUSBUpdateFirmware",
    "ucxUSBVersionFromCamera", "ucxUSBVersionFromData", "ucxGetColorMatrix", "ucxAWBCalibrationBright",
    "ucxAWBCalibrationDark", "ucxSetAWBCalibration", "ucxStartAWB", "ucxGetCameraNameRef",
    "ucxGetAcquisParams", "ucxLiveStatus", "ucxConfigureBehavior",
    "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown",
    "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown",
    "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown",
    "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown", "ucxUnknown",
    "ucxOptExposureCtrlCB", "ucxAwbTestOutput", "ucxAwbCB", "ucxCompletionProc",
};

unsigned long P(const void* p) { return (unsigned long)(uintptr_t)p; }

} // namespace

const char* TraceName(int index) { return index >= 0 && index < kTraceNames ? kNames[index] : "ucxUnknown"; }

int TraceIndexOfName(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kTraceNames; ++i)
        if (strncasecmp(kNames[i], name, 128) == 0) return i;
    return -1;
}

bool TraceInOn(int index) { return UcxImpl::Instance().Trace().TraceIn(index); }
bool TraceOutOn(int index) { return UcxImpl::Instance().Trace().TraceOut(index); }

void TraceLine(const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;   // a line that cannot be written is lost
    try {
        pfbase::OutputDebugString(line);
    } catch (...) {
    }
}

void TraceGuid(uint64_t guid) { TraceLine("camGUID=%016llX\n---\n", (unsigned long long)guid); }
void TraceEnd() { TraceLine("--------------------------------\n"); }
void TraceResult(int index, uint64_t guid, int32_t result) {
    TraceLine("%s(%016llX) : %d\n", TraceName(index), (unsigned long long)guid, result);
}
void TraceResultNoGuid(int index, long result) { TraceLine("%s(): %ld\n", TraceName(index), result); }

void TraceAcquisParams(const UcxAcquisParams* p) {
    TraceLine("pPars=%08lX\n", P(p));
    if (p) {
        TraceLine("Version=%08lX\n", (unsigned long)p->Version);
        TraceLine("Bytes=%lu\n", (unsigned long)p->Bytes);
        TraceLine("runas=%d\n", p->runas);
        TraceLine("mode=%d\n", p->mode);
        TraceLine("rcsensorBounds=(%d,%d,%d,%d)\n", p->rcsensorBounds[0], p->rcsensorBounds[1],
                  p->rcsensorBounds[2], p->rcsensorBounds[3]);
        TraceLine("buseblackref=%d\n", p->buseblackref);
        TraceLine("busewhiteref=%d\n", p->busewhiteref);
        TraceLine("bwhitebalance=%d\n", p->bwhitebalance);
        TraceLine("correctColors=%d\n", p->correctColors);
        TraceLine("ciCode=%d\n", p->ciCode);
        TraceLine("ccdtransferCode=%d\n", p->ccdtransferCode);
        TraceLine("notifymask=%lu\n", (unsigned long)p->notifymask);
        TraceLine("stdTicks=%lu\n", (unsigned long)p->stdTicks);
        TraceLine("addTicks=%lu\n", (unsigned long)p->addTicks);
        TraceLine("complProc=%08lX\n", P(reinterpret_cast<const void*>(p->complProc)));
        TraceLine("completionUser=%lu (%08lX)\n", (unsigned long)p->completionUser, (unsigned long)p->completionUser);
        TraceLine("progressProc=%08lX\n", P(reinterpret_cast<const void*>(p->progressProc)));
        TraceLine("progressUser=%lu (%08lX)\n", (unsigned long)p->progressUser, (unsigned long)p->progressUser);
        TraceLine("frequencyCode=%lu", (unsigned long)p->frequencyCode);
    }
    TraceLine("---\n");
}

void TraceImage(const UcxImage* p) {
    TraceLine("pImg    = %08lX\n", P(p));
    if (p) {
        TraceLine("Version = %08lX\n", (unsigned long)p->Version);
        TraceLine("Bytes=%lu\n", (unsigned long)p->Bytes);
        TraceLine("dimX=%d\n", p->dimX);
        TraceLine("dimY=%d\n", p->dimY);
        TraceLine("pBw   = %08lX\n", P(p->pBw));
        TraceLine("pRed  = %08lX\n", P(p->pRed));
        TraceLine("pGreen= %08lX\n", P(p->pGreen));
        TraceLine("pBlue = %08lX\n", P(p->pBlue));
        TraceLine("stdTicks=%lu\n", (unsigned long)p->stdTicks);
        if (p->channels == UCX_CHANNELS_DIB)
            TraceLine("channels=%d ( %s )\n", p->channels, " DIB");
        else
            TraceLine("channels=%d\n", p->channels);
        TraceLine("bitmask=%8.8X\n", p->bitmask);
        TraceLine("addTicks=%lu\n", (unsigned long)p->addTicks);
        TraceLine("channelBytes=%lu\n", (unsigned long)p->channelBytes);
        TraceLine("posX=%d\n", p->posX);
        TraceLine("posY=%d\n", p->posY);
        TraceLine("bytesperPixel=%lu\n", (unsigned long)p->bytesperPixel);
        TraceLine("orientation=%lu\n", (unsigned long)p->orientation);
        TraceLine("exposuretime=%lu\n", (unsigned long)p->exposuretime);
        TraceLine("colorMask=%d\n", p->colorMask);
        TraceLine("timestamp=%llu\n", (unsigned long long)p->timestamp);
        for (int i = 0; i < 11; ++i) TraceLine("reserved[%d]=%u\n", i, p->reserved[i]);
    }
    TraceLine("---\n");
}

void TraceImageInfo(const UcxImageInfo* p) {
    TraceLine("pImgInfo=%08lX\n", P(p));
    if (p) {
        TraceLine("DimX=%u\n", p->DimX);
        TraceLine("DimY=%u\n", p->DimY);
        TraceLine("BitDeepth=%u\n", p->BitDeepth);
        TraceLine("PlaneBytes=%u\n", p->PlaneBytes);
        TraceLine("Channels=%u\n", p->Channels);
    }
    TraceLine("---\n");
}

void TraceScannerPositions(const UcxScannerPositions* p) {
    if (p) {
        TraceLine("flag4=%u\n", p->flag4);
        for (int i = 0; i < 4; ++i) TraceLine("pos4[%d]: x=%d, y=%d\n", i, p->pos4[i].x, p->pos4[i].y);
        TraceLine("flag9=%u\n", p->flag9);
        for (int i = 0; i < 9; ++i) TraceLine("pos9[%d]: x=%d, y=%d\n", i, p->pos9[i].x, p->pos9[i].y);
        TraceLine("flag16=%u\n", p->flag16);
        for (int i = 0; i < 16; ++i) TraceLine("pos16[%d]: x=%d, y=%d\n", i, p->pos16[i].x, p->pos16[i].y);
        TraceLine("flag36=%u\n", p->flag36);
        for (int i = 0; i < 36; ++i) TraceLine("pos39[%d]: x=%d, y=%d\n", i, p->pos36[i].x, p->pos36[i].y);
    }
    TraceEnd();
}

void TraceTypeSummary(const UcxCameraTypeSummary* p) {
    if (p) {
        TraceLine("Version=%ld (%08lX)\n", (long)p->Version, (unsigned long)p->Version);
        TraceLine("Bytes=%ld\n", (long)p->Bytes);
        TraceLine("type=%d\n", p->type);
        TraceLine("subtype=%d\n", p->subtype);
        TraceLine("TypeName=%.*s\n", int(sizeof p->TypeName), p->TypeName);
        TraceLine("GuidMask=%016llX\n", (unsigned long long)p->GuidMask);
        TraceLine("CompanyPattern=%016llX\n", (unsigned long long)p->CompanyPattern);
        TraceLine("TypePattern=%016llX\n", (unsigned long long)p->TypePattern);
        TraceLine("GuidPattern=%016llX\n", (unsigned long long)p->GuidPattern);
        TraceLine("ColorCode=%u\n", p->ColorCode);
        TraceLine("SensorX=%u\n", p->SensorX);
        TraceLine("SensorY=%u\n", p->SensorY);
        TraceLine("PixelSizeX=%5.2f\n", p->PixelSizeX);
        TraceLine("PixelSizeY=%5.2f\n", p->PixelSizeY);
        TraceLine("BitDepth=%u\n", p->BitDepth);
        static const char* const kMasks[] = {" (ucxBlackWhite)\n", " (ucxMaskGRBG)\n", " (ucxMaskRGGB)\n",
                                             " (ucxMaskGBRG)\n", " (ucxMaskBGGR)\n"};
        TraceLine("ColorMask=%d", p->ColorMask);
        TraceLine("%s", p->ColorMask >= 0 && p->ColorMask <= 4 ? kMasks[p->ColorMask] : "\n");
        TraceLine("CountOfCCDOFs=%u\n", p->CountOfCCDOFs);
        TraceLine("MaxExposureTicks[0]=%u\n", p->MaxExposureTicks[0]);
        TraceLine("MaxExposureTicks[1]=%u\n", p->MaxExposureTicks[1]);
        TraceLine("MaxExposureTime[0]=%u\n", p->MaxExposureTime[0]);
        TraceLine("MaxExposureTime[1]=%u\n", p->MaxExposureTime[1]);
        TraceLine("CountOfAMs= %u\n", p->CountOfAMs);
        TraceLine("GainRange[0]=%5.2f\n", p->GainRange[0]);
        TraceLine("GainRange[1]=%5.2f\n", p->GainRange[1]);
    }
    TraceEnd();
}

int WriteAwbImage(const char* path, const void* red, const void* green, const void* blue, uint32_t width,
                  uint32_t height, uint32_t bytesPerSample, uint32_t exposure, uint32_t orientation,
                  uint32_t bitmask) {
    if (!path || !*path) return 1;
    FILE* f = std::fopen(path, "wb");
    if (!f) return 2;
    uint8_t header[32] = {};
    auto put = [&](int word, uint32_t v) {
        header[2 * word] = uint8_t(v);
        header[2 * word + 1] = uint8_t(v >> 8);
    };
    put(0, width);
    put(1, height);
    put(2, 3 * bytesPerSample);
    put(3, 1);
    put(10, exposure & 0xFFFF);
    put(11, exposure >> 16);
    put(12, orientation & 0xFFFF);
    put(13, orientation >> 16);
    put(14, bitmask & 0xFFFF);
    put(15, bitmask >> 16);
    std::fwrite(header, 1, sizeof header, f);
    const size_t row = size_t(width) * bytesPerSample;
    const void* planes[3] = {blue, green, red};
    for (uint32_t y = 0; y < height; ++y)
        for (const void* plane : planes)
            if (plane) std::fwrite(static_cast<const uint8_t*>(plane) + y * row, 1, row, f);
    return std::fclose(f) == 0 ? 0 : 3;
}

} // namespace ucx
