// The camera API's callbacks of the hardware object. They run on the camera
// API's threads: nothing thrown leaves them, and the image lock is held only
// through a scoped guard, so it is left on every path.
#include "Hardware.h"
#include "ModuleState.h"

#include "common/KbException.h"

#include "base/Clock.h"
#include "base/Delay.h"
#include "base/DebugOutput.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kLogTrace = 8;

bool Tracing() { return KbModuleLog().enabled(kLogTrace); }

bool Delivers(int32_t status) { return status == 0 || status == 3; }

// A "DIB " frame whose rows fit the bytes it says it has (a frame that gives
// no byte count is taken at its size): its row bytes, else 0.
int64_t BitmapRowBytes(const UcxImage* image) {
    if (!image || image->channels != UCX_CHANNELS_DIB || !image->pBw || image->dimX <= 0 || image->dimY <= 0)
        return 0;
    const int64_t rowBytes = (int64_t(image->dimX) * 3 + 3) & ~int64_t(3);
    const int64_t bytes = rowBytes * image->dimY;
    if (bytes > INT32_MAX || (image->channelBytes != 0 && bytes > int64_t(image->channelBytes))) return 0;
    return rowBytes;
}

// Bins one bitmap frame into the four working histograms, sampling every
// `rowStep`-th row and every `columnStep`-th pixel of the row's first
// (width rounded down to 4) pixels.
void BinFrame(const uint8_t* rows, int width, int height, int rowBytes, int columnStep, int rowStep,
              std::array<std::array<uint32_t, 4096>, 4>& hist) {
    const int columns = width & ~3;
    for (int y = 0; y < height; y += rowStep) {
        const uint8_t* row = rows + size_t(y) * size_t(rowBytes);
        for (int x = 0; x < columns; x += columnStep) {
            const uint8_t b = row[3 * x];
            const uint8_t g = row[3 * x + 1];
            const uint8_t r = row[3 * x + 2];
            ++hist[0][(g * 151 + b * 28 + r * 77) >> 8];
            ++hist[1][r];
            ++hist[2][g];
            ++hist[3][b];
        }
    }
}

} // namespace

int32_t CHardware::ImgFinalProc(int32_t status, UcxImage* image, uintptr_t user) {
    SourceModuleState moduleState;
    auto* self = reinterpret_cast<CHardware*>(user);
    if (!self) return 1;
    try {
        // The live format is not read here: nothing below uses it, and the
        // application's thread may be changing its capability meanwhile.
        const uint32_t start = pfbase::GetTickCount();
        if (Delivers(status) && self->m_live.m_bLiveThreadActive) {
            try {
                pfbase::CriticalSection::Guard guard(self->m_live.m_csImage);
                if (const int rowBytes = int(BitmapRowBytes(image))) {
                    const int width = image->dimX;
                    const int height = image->dimY;
                    const int columnStep = std::max(1, width / 100);
                    const int rowStep = std::max(1, height / 100);
                    self->m_live.m_nFinalOrientation = int(image->orientation);
                    self->m_live.m_pLiveData = static_cast<const uint8_t*>(image->pBw);
                    self->m_live.m_nLiveWidth = width;
                    self->m_live.m_nLiveHeight = height;
                    self->m_live.m_nLiveRowBytes = rowBytes;
                    self->m_live.m_nLiveSize = uint32_t(rowBytes) * uint32_t(height);
                    for (auto& h : self->m_live.m_histWork) h.fill(0);
                    BinFrame(self->m_live.m_pLiveData, width, height, rowBytes, columnStep, rowStep, self->m_live.m_histWork);
                    ++self->m_live.m_nNewImages;
                    ++self->m_live.m_nImageNumber;
                    ++self->m_live.m_nLiveImages;
                    if (Tracing()) pfbase::OutputDebugString("\nImgFinalProc pImg != NULL");
                } else if (Tracing()) {
                    pfbase::OutputDebugString("\nImgFinalProc pImg == NULL");
                }
            } catch (...) {
                // The guard has left the lock.
                if (Tracing()) pfbase::OutputDebugString("\nImgFinalProc Exception\n");
            }
        } else if (status != 1) {
            pfbase::Delay(200);
        }
        // The trace is written before a restart: once the restart is done,
        // destruction may take the object away.
        if (Tracing()) {
            char text[96];
            std::snprintf(text, sizeof text, "\nImgFinalProc time %4d ms, ImageNr = %4d\n",
                          int(pfbase::GetTickCount() - start), int(self->GetImageNumber()));
            pfbase::OutputDebugString(text);
        }
        if (status == 1 && self->m_live.m_bLive) {
            if (Tracing()) pfbase::OutputDebugString("ImgFinalProc status == IMAGE_TRANSFER_ERR\n");
            self->RestartLive(true);
        }
    } catch (...) {
    }
    return 1;
}

int32_t CHardware::ImgAutoProc(int32_t status, UcxImage* image, uintptr_t user) {
    SourceModuleState moduleState;
    auto* self = reinterpret_cast<CHardware*>(user);
    if (!self) return 1;
    try {
        if (status == 0) {
            pfbase::CriticalSection::Guard guard(self->m_live.m_csImage);
            if (const int rowBytes = int(BitmapRowBytes(image))) {
                ++self->m_live.m_nLiveImages;
                self->m_live.m_nAutoOrientation = int(image->orientation);
                self->m_live.m_pLiveData = static_cast<const uint8_t*>(image->pBw);
                self->m_live.m_nLiveWidth = image->dimX;
                self->m_live.m_nLiveHeight = image->dimY;
                self->m_live.m_nLiveRowBytes = rowBytes;
                self->m_live.m_nLiveSize = uint32_t(self->m_live.m_nLiveRowBytes) * uint32_t(image->dimY);
            }
        } else if (status == 1 && self->m_live.m_bLive) {
            if (Tracing()) pfbase::OutputDebugString("ImgAutoProc status == IMAGE_TRANSFER_ERR\n");
            self->RestartLive(false);
        }
    } catch (...) {
    }
    return 1;
}

void CHardware::ExposureReportProc(uint32_t ticks, uintptr_t user) {
    SourceModuleState moduleState;
    auto* self = reinterpret_cast<CHardware*>(user);
    if (!self) return;
    try {
        int32_t mode, speed;
        {
            // The live start and stop change the live parameters on their
            // own thread, under the same lock.
            pfbase::CriticalSection::Guard guard(self->m_live.m_csImage);
            mode = self->m_live.m_liveParams.mode;
            speed = self->m_live.m_liveParams.ccdtransferCode > 0 ? 1 : 0;
        }
        const int32_t ms = camapi::ucxTicksToMSec(self->GuidLo(), self->GuidHi(), int32_t(ticks), mode, speed);
        const double seconds = ms / 1000.0;
        if (Tracing()) {
            char text[64];
            std::snprintf(text, sizeof text, "New Exposure Time = %.4f\n", seconds);
            pfbase::OutputDebugString(text);
        }
        if (seconds > 1.1) {
            self->m_nExposureUs = 1100000;
            self->ResendExposure();
        }
        self->ReadExposure();
    } catch (...) {
    }
}
