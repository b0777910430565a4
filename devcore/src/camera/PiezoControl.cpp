/*
 * Runs the shots of one piezo calibration step and evaluates them. CreateImages supplies the
 * buffers, Arm resets the counters before the scan starts, the scan's reports are counted in
 * OnScanReport, and Wait blocks until the last frame or a stop. Measure then turns the images into
 * deviations and new positions, and Finish releases the buffers. The reporting side and the
 * waiting side meet in the wait_ queue and the abort_ flag.
 */
#include "camera/PiezoControl.h"

#include "engine/PiezoCalibration.h"
#include "services/ImageStatistics.h"

#include <devcore/DvcReports.h>

#include <algorithm>
#include <cmath>

namespace devcore {

void CPiezoControl::SetProgressCallback(DvcPiezoPhaseCallback cb, uintptr_t user) {
    progress_ = cb;
    progressUser_ = user;
}

int32_t CPiezoControl::MeasureProgress(int32_t a, int32_t b) const {
    return progress_ ? progress_(1, a, b, progressUser_) : 0;
}

int32_t CPiezoControl::MeasureProgressThunk(int32_t a, int32_t b, uintptr_t context) {
    const auto* self = reinterpret_cast<const CPiezoControl*>(context);
    return self ? self->MeasureProgress(a, b) : 0;
}

// On failure the buffers already created stay allocated until Finish frees them.
bool CPiezoControl::CreateImages(int32_t frames, const DvcImageInfo& info, DvcImage** images) {
    if (frames < 0 || frames > kMaxFrames) return false;
    for (int32_t i = 0; i < frames; ++i) {
        if (images_[size_t(i)].Create(info.width, info.height, info.bitDepth) != kBufferOk) return false;
        images[i] = &images_[size_t(i)].image;
    }
    return true;
}

void CPiezoControl::Arm(int32_t frames) {
    expected_ = frames;
    received_ = 0;
    abort_ = false;
    int stale = 0;
    // Takes out wake-ups left from an earlier scan, which would otherwise end the next Wait at
    // once.
    while (wait_.Get(&stale, 0) == 0) {
    }
}

void CPiezoControl::ReportThunk(int32_t code, uintptr_t, uintptr_t user) {
    auto* self = reinterpret_cast<CPiezoControl*>(user);
    if (self) self->OnScanReport(code);
}

void CPiezoControl::OnScanReport(int32_t code) {
    if (code != DVC_REPORT_FRAME_COMPLETE && code != DVC_REPORT_IMAGE_DELIVERED) return;
    // A caller that asked to stop hears nothing more of this scan: frames
    // already in the status list still arrive after its answer.
    if (abort_) return;
    const int32_t received = ++received_;
    if (received >= expected_) {
        wait_.Put(0);
        return;
    }
    // Reports the frame now awaited, counted from 1: with 9 expected, the first arrival reports 2
    // of 9. The ninth wakes the waiter without a callback. A non-zero answer stops the scan.
    if (progress_ && progress_(0, received + 1, expected_, progressUser_) != 0) {
        abort_ = true;
        wait_.Put(0);
    }
}

// True means only that a wake-up came, be it the last frame or a stop; false means the time ran
// out.
bool CPiezoControl::Wait(uint32_t limitMs) {
    waiting_ = 1;
    int message = 0;
    if (wait_.Get(&message, limitMs) != 0) {
        int32_t waiting = 1;
        // Success means no Abort stepped in, so this is a real timeout. Otherwise Abort has set 2
        // and its message is sure to come, so it is taken out here and cannot disturb a later
        // wait.
        if (waiting_.compare_exchange_strong(waiting, 0)) return false;
        // A wake-up was on its way as the time ran out.
        wait_.Get(&message);
    }
    waiting_ = 0;
    return true;
}

void CPiezoControl::Abort() {
    abort_ = true;
    int32_t waiting = 1;
    // Posts only if someone is waiting, and the exchange lets just one call do so.
    if (waiting_.compare_exchange_strong(waiting, 2)) wait_.Put(0);
}

int32_t CPiezoControl::Measure(PavetInterpolationsInterface* facade, CPiezoStepData& step, int32_t n,
                               int32_t scanOrder, int32_t phase, DvcPiezoStepResult& out) {
    const int32_t frames = n * n;
    const DvcImage& first = images_[0].image;
    CChannelLevelLut levels;
    if (levels.Init(first.width, first.height, first.bitDepth) != 0) return DVC_FAILURE;
    for (int32_t i = 0; i < frames; ++i) levels.Apply(images_[size_t(i)].image.data);
    levels.Free();

    // For n of 4 the positions are 0, 0.5, 1 and 1.5; a phase outside 1 to 4 halves them to 0,
    // 0.25, 0.5 and 0.75. n must not be 0.
    double stepX = 2.0 / n, stepY = 2.0 / n;
    const int32_t d = scanOrder;
    if (d == 2 || d == 3 || d == 6 || d == 7) stepX = -stepX;
    if (d == 2 || d == 4 || d == 6 || d == 8) stepY = -stepY;
    if (phase < 1 || phase > 4) {
        stepX /= 2;
        stepY /= 2;
    }
    // Orders 5 to 8 swap the axes: with n of 2, order 5 and phase 1, shot 1 lies at x 0, y 1.
    const bool byColumns = d >= 5 && d <= 8;
    for (int32_t row = 0; row < n; ++row)
        for (int32_t col = 0; col < n; ++col) {
            const size_t k = size_t(row * n + col);
            step.doubles[0][k] = (byColumns ? row : col) * stepX;
            step.doubles[1][k] = (byColumns ? col : row) * stepY;
            step.frames[k] = static_cast<const uint16_t*>(images_[k].image.data);
        }
    step.phaseCode = phase;
    step.stride = first.width;
    step.firstColumn = 0;
    step.firstRow = 0;
    step.endColumn = first.width;
    step.endRow = first.height;
    const int r = PiezoCalibrationStep(facade, step);
    if (r == 5) return DVC_SCAN_STEP_ABORTED;
    if (r == 9) return DVC_SCAN_STEP_MEASURE_FAILED;
    if (r != 0) return DVC_FAILURE;

    double devX = 0, devY = 0;
    // The largest distance of any shot from its nominal position, per axis.
    for (size_t k = 0; k < size_t(frames); ++k) {
        devX = std::max(devX, std::fabs(step.doubles[2][k] - step.doubles[0][k]));
        devY = std::max(devY, std::fabs(step.doubles[3][k] - step.doubles[1][k]));
    }
    out.deviationX = devX;
    out.deviationY = devY;
    // The commands that put each shot on its nominal position, which the
    // stage wrote beside the ones the shots used: handing back the used
    // ones would run the same step again for ever.
    std::copy(step.ints[2].begin(), step.ints[2].end(), out.positionsX);
    std::copy(step.ints[3].begin(), step.ints[3].end(), out.positionsY);
    std::copy(step.channelMeans, step.channelMeans + 4, out.channelMeans);
    return DVC_SUCCESS;
}

void CPiezoControl::Finish() {
    for (auto& i : images_) i.Free();
    // The callback is dropped too, so it must be set again for the next run.
    SetProgressCallback(nullptr, 0);
}

} // namespace devcore
