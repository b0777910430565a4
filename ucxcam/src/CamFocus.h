#pragma once
// The focus measure of a 1394 camera: the client's procedure with its
// rectangle and channels, the sharpness of every preview frame there and
// its report with every delivered image. It reads the transfer code of
// the running acquisition and whether the camera is monochrome.
//
// Threads: the client sets the procedure; the control core's thread
// measures preview frames and the image worker reports, each under the
// part's lock.
#include "FeatureInterfaces.h"
#include "tk/TKCriticalSection.h"

#include "devcore/DvcRecords.h"

#include <atomic>
#include <cstdint>

namespace ucx {

// The sharpness of a preview frame in a region: -1 for an unusable image or
// region. `channels` enables the planes (or DIB colour bytes) to measure;
// a monochrome camera's DIB image has one.
struct FocusHistograms {
    uint32_t level[256];
    uint32_t gradient[512];
};
int32_t FocusMeasure(const DvcImage& image, const int32_t rect[4], const int32_t channels[3], int32_t transferCode,
                     bool monochrome, FocusHistograms& work);

class CamFocus : public FocusIF {
public:
    struct Port {
        const std::atomic<int32_t>& transferCode;   // of the running acquisition
        const UcxCameraTypeSummary& summary;        // its colour code
    };

    explicit CamFocus(const Port& port) : port_(port) {}
    int32_t SetFocusCallback(const UcxFocusSetup* setup, uintptr_t user) override;
    void ClearFocus() override;
    // Measures a preview frame (the control core's thread).
    void OnPreview(const DvcImage& image, bool aborting);
    // Reports the last value with a delivered image.
    void Report();
    int32_t Value() const { return value_; }

private:
    Port port_;
    TKCriticalSection lock_;
    UcxFocusProc procedure_ = nullptr;
    uintptr_t user_ = 0;
    int32_t channels_[3] = {1, 1, 1};
    int32_t rect_[4] = {0, 0, 0, 0};
    std::atomic<int32_t> value_{-2};
    FocusHistograms work_{};
};

} // namespace ucx
