/*
 * Keeps the process-wide API version that a client declares and clears the record fields newer
 * than it. The gates take the version as an argument instead of reading the shared value, so a
 * caller fetches it with GetApiVersion and gates a record before using it. Processing records have
 * no gate here and are copied field by field.
 */
#include "api/ApiVersion.h"

#include <atomic>

namespace devcore {

namespace {

// Set by the client before DVC_Init and read by every export that copies a
// record in, possibly on other threads.
std::atomic<int32_t> g_apiVersion{0};

} // namespace

// Relaxed order is enough because the number stands alone: no other data is published through it.
int32_t GetApiVersion() { return g_apiVersion.load(std::memory_order_relaxed); }

void ApplyVersionGate(DvcImage& image, int32_t version) {
    if (version < 1) {
        image.fineExposure = 0;
        image.whiteLevel = 0;
    }
}

void ApplyVersionGate(DvcAcquisParams& params, int32_t version) {
    if (version < 1) params.fineExposure = 0;
}

void ApplyVersionGate(DvcShadingParams& params, int32_t version) { ApplyVersionGate(params.acquisition, version); }

void ApplyVersionGate(DvcScanParams& params, int32_t version) {
    // The two limits are independent: version 3 keeps fineExposure but loses scanFilterSet,
    // version 4 keeps both.
    if (version < 1) params.fineExposure = 0;
    if (version < 4) params.scanFilterSet = 0;
}

void ApplyVersionGate(DvcScanAssembleParams& params, int32_t version) {
    if (params.frame != nullptr) ApplyVersionGate(*params.frame, version);
    if (params.images != nullptr)
        for (int32_t i = 0; i < params.imageCount; ++i)
            if (params.images[i] != nullptr) ApplyVersionGate(*params.images[i], version);
}

void CopyProcessingRecord(const DvcProcessParams& source, DvcProcessParams& copy) {
    // The reset comes first so that fields not copied below do not keep what the copy held before.
    copy = DvcProcessParams();
    for (int i = 0; i < 20; ++i) copy.steps[i] = source.steps[i];
    for (int i = 0; i < 6; ++i) copy.stepData[i] = source.stepData[i];
    copy.step13Data = source.step13Data;
    copy.regionLeft = source.regionLeft;
    copy.regionTop = source.regionTop;
    copy.regionWidth = source.regionWidth;
    copy.regionHeight = source.regionHeight;
    copy.outputBinning = source.outputBinning;
    for (int i = 0; i < 5; ++i) copy.engineWords[i] = source.engineWords[i];
    for (int i = 0; i < 4; ++i) copy.rawFactors[i] = source.rawFactors[i];
    for (int i = 0; i < 3; ++i) copy.furtherFactors[i] = source.furtherFactors[i];
}

} // namespace devcore

DVC_EXPORT int32_t DVC_CALL DVC_SetApiVersion(int32_t version) {
    devcore::g_apiVersion.store(version, std::memory_order_relaxed);
    return DVC_SUCCESS;
}
