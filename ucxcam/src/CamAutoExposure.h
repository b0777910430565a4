#pragma once
// The automatic exposure of a 1394 camera: the search for the exposure at
// which the brightest one percent of a region reaches full scale (test
// grabs through the camera's own single acquisition, asked of the owner),
// and the continuous control that proposes a new exposure for every
// preview frame of a live acquisition and moves the camera's exposure
// state; the owner applies it to the live run. The image arithmetic is
// kept in free functions beside it.
//
// Threads: the search and the settings run on the client's thread, the
// test grabs complete on the image worker (TestImageDone), the continuous
// control runs on the control core's thread (OnPreview); the part's lock
// guards its settings, the owner's exposure lock the exposure state.
#include "CamDIBLut.h"
#include "CoreLink.h"
#include "ExposureTimeState.h"
#include "FeatureInterfaces.h"
#include "tk/TKCriticalSection.h"
#include "tk/TKEvent.h"

#include "devcore/DvcRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace ucx {

// The brightness statistic of a test image over a region (clipped to the
// image; an empty region is the whole image): mode 0 the lower edge of the
// brightest one percent, 1 the rounded mean, 2 the highest level; -1 for a
// depth without a statistic.
int32_t BrightnessLevel(const UcxImage& image, const int32_t roi[4], int mode);

// The mean brightness of a preview frame over a region, scaled to 0..255
// for the camera type and transfer code; -1 without a usable region.
int32_t PreviewBrightness(const DvcImage& image, const int32_t roi[4], int32_t type, int32_t transferCode);

// The tick offset of a type added to the ticks before they are scaled.
double ExposureTickOffset(int32_t type);

class CamAutoExposure : public AutoExposureIF {
public:
    // An exposure conversion of the camera: value, acquisition mode, speed.
    using Conversion = std::function<int32_t(int32_t value, int32_t mode, int32_t speed)>;

    struct Port {
        const CoreLink& link;                  // the camera's type
        ExposureTimeState& exposure;           // under exposureLock
        TKCriticalSection& exposureLock;
        const uint32_t (&maxTicks)[2];         // per transfer flag
        const DvcImageInfo& image;             // the running acquisition's image size
        // The mode, transfer flag and transfer code of the running acquisition.
        const std::atomic<int32_t>& deliveryMode;
        const std::atomic<int32_t>& deliveryTransfer;
        const std::atomic<int32_t>& deliveryCode;
        const std::atomic<bool>& aborting;
        const DibTables& tables;
        std::function<bool()> live;            // a live acquisition runs
        std::function<const UcxAcqProps*(int32_t mode)> modeRecord;   // null for a mode the camera lacks
        // The camera's single acquisition, its image information and its abort.
        std::function<int32_t(UcxAcquisParams* pars)> grab;
        std::function<int32_t(const UcxAcquisParams* pars, UcxImageInfo* info)> acquisitionInfo;
        std::function<int32_t()> abort;
        // While set, the test grabs run without the progress timer.
        std::function<void(bool on)> noProgress;
        // The continuous control moved the exposure of a live run (under
        // exposureLock).
        std::function<void()> exposureMoved;
        Conversion microSecondsToTicks;
        Conversion ticksToMicroSeconds;
        Conversion msecToTicks;
    };

    explicit CamAutoExposure(Port port) : port_(std::move(port)) { ResetHistory(); }
    int32_t GetOptimalExposureTime(const UcxExpCtrl* control, UcxAcquisParams* pars, uintptr_t user) override;
    int32_t ActivateExposureControl(const UcxExpCtrl* control, uintptr_t user) override;
    int32_t EnableExposureReports(int32_t procedure, uintptr_t user) override;
    // The continuous control on a preview frame (the control core's thread).
    void OnPreview(const DvcImage& image);
    // What the last preview proposed: ticks, and whether it changed anything.
    uint32_t LastProposal() const { return lastProposal_; }
    bool ChangedByControl() const { return changed_; }
    int32_t LastBrightness() const { return lastBrightness_; }
    // The completion procedure of the search's test grabs.
    static int32_t UCX_CALL TestImageDone(int32_t status, UcxImage* image, uintptr_t self);

private:
    void ResetHistory();
    uint32_t SmallestOfHistory() const;
    void Push(uint32_t ticks);
    // One test grab at `ticks`: 0 with the measured level, the grab's
    // answer, or 31 when no image came within `waitMs`.
    int32_t TestGrab(UcxAcquisParams& work, uint32_t ticks, uint32_t waitMs, int32_t* level, uint32_t* fullScale);

    Port port_;
    TKCriticalSection lock_;
    UcxExpCtrl control_{};
    uintptr_t user_ = 0;
    int32_t reportProc_ = 0;
    uintptr_t reportUser_ = 0;
    uint32_t history_[32];
    uint32_t historyIndex_ = 0;
    std::atomic<int32_t> lastBrightness_{0};
    TKEvent event_;
    std::atomic<int32_t> measured_{-1};
    std::atomic<uint32_t> fullScale_{0};
    uint32_t lastProposal_ = 0;
    bool changed_ = false;
};

} // namespace ucx
