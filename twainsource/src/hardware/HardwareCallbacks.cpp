// The camera API's callbacks of the hardware object. They run on the camera
// API's threads and nothing thrown leaves them; the live frames' work is the
// live part's (HardwareLive.h).
#include "hardware/Hardware.h"
#include "model/ModuleState.h"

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

// Asked before the trace text is formatted, so an exposure report costs no formatting while
// tracing is off.
bool Tracing() { return KbModuleLog().enabled(kLogTrace); }

} // namespace

// The API hands back the object's address as the integer user. A zero there gives the answer 1,
// and the image is not touched.
int32_t CHardware::ImgFinalProc(int32_t status, UcxImage* image, uintptr_t user) {
    // Declared first so that it is in place before the object is used and stays until the reply
    // has been worked out.
    SourceModuleState moduleState;
    auto* self = reinterpret_cast<CHardware*>(user);
    return self ? self->Live().OnFinalImage(status, image) : 1;
}

int32_t CHardware::ImgAutoProc(int32_t status, UcxImage* image, uintptr_t user) {
    SourceModuleState moduleState;
    auto* self = reinterpret_cast<CHardware*>(user);
    return self ? self->Live().OnAutoImage(status, image) : 1;
}

void CHardware::ExposureReportProc(uint32_t us, uintptr_t user) {
    SourceModuleState moduleState;
    auto* self = reinterpret_cast<CHardware*>(user);
    if (!self) return;
    try {
        if (Tracing()) {
            char text[64];
            // The report comes in microseconds and is shown in seconds: 250000 prints as 0.2500.
            std::snprintf(text, sizeof text, "New Exposure Time = %.4f\n", us / 1e6);
            pfbase::OutputDebugString(text);
        }
        // The object gets the unconverted microseconds, whether or not the trace was written.
        self->TakeExposure(us);
    } catch (...) {
    }
}

// Still images go to the capture part, while the two procedures for live frames above go to the
// live part.
int32_t CHardware::ImgCaptureProc(int32_t status, UcxImage* image, uintptr_t user) {
    SourceModuleState moduleState;
    auto* self = reinterpret_cast<CHardware*>(user);
    return self ? self->Capturer().OnImage(status, image) : 1;
}

int32_t CHardware::ScannerProgressProc(int32_t count, int32_t total, double errorX, double errorY, uintptr_t user) {
    SourceModuleState moduleState;
    auto* self = reinterpret_cast<CHardware*>(user);
    return self ? self->m_calibration.OnScannerProgress(count, total, errorX, errorY) : 1;
}
