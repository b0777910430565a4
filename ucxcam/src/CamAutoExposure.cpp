// The automatic exposure of the 1394 cameras: the search for the exposure
// at which the brightest one percent of a region reaches full scale, and
// the continuous control that proposes a new exposure for every preview
// frame of a live acquisition.
#include "CamAutoExposure.h"

#include "AcquisitionModes.h"
#include "CallTrace.h"
#include "CameraTypes.h"
#include "TKTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace ucx {
namespace {

constexpr int kSteps = 5;
constexpr int kRounds = 3;
// The starting value of all 32 history entries, in ticks. The smallest entry therefore cannot
// exceed 500 until 32 proposals have replaced them.
constexpr uint32_t kHistoryReset = 500;
constexpr int kTraceExposureCallback = 124;

// Right and bottom are exclusive, so a region with equal edges has no pixels.
struct Region {
    int32_t left, top, right, bottom;
    bool empty() const { return right <= left || bottom <= top; }
};

// The region clipped to the image; an empty region is the whole image.
Region Clip(const int32_t roi[4], int32_t width, int32_t height) {
    Region r{roi[0], roi[1], roi[2], roi[3]};
    if (r.empty()) return Region{0, 0, width, height};
    r.left = std::max(0, r.left);
    r.top = std::max(0, r.top);
    r.right = std::min(width, r.right);
    r.bottom = std::min(height, r.bottom);
    // A region wholly outside the image comes out empty: left 120 and right 150 in an image 100
    // wide give left 120 and right 100. The callers therefore test the result again.
    return r;
}

// Gives -1 for 0 and, for example, 11 for 0xFFF.
int32_t HighestBit(uint32_t v) {
    int32_t b = -1;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}

// Mode 1 gives the mean, mode 2 the highest occupied bin, and any other mode the level reached by
// the brightest one percent. The last counts down from the top: of 10000 pixels 100 are wanted, so
// 60 at level 255 and 50 at level 250 give 250. A few outlying bright pixels thus do not decide
// the level.
int32_t Statistic(const std::vector<uint32_t>& histogram, uint64_t pixels, int mode) {
    const int32_t bins = int32_t(histogram.size());
    if (mode == 1) {
        uint64_t sum = 0, count = 0;
        for (int32_t i = 0; i < bins; ++i) {
            sum += uint64_t(i) * histogram[size_t(i)];
            count += histogram[size_t(i)];
        }
        // Half the count is added so that the mean is rounded to nearest: a sum of 7 over 2 pixels
        // gives 8 / 2 = 4.
        return count ? int32_t((sum + count / 2) / count) : 0;
    }
    if (mode == 2) {
        for (int32_t i = bins - 1; i >= 0; --i)
            if (histogram[size_t(i)]) return i;
        return 0;
    }
    // A region under 100 pixels still counts its brightest pixel, not none.
    const uint64_t wanted = std::max<uint64_t>(1, pixels / 100);
    uint64_t cumulative = 0;
    for (int32_t i = bins - 1; i >= 0; --i) {
        cumulative += histogram[size_t(i)];
        if (cumulative >= wanted) return i;
    }
    return 0;
}

} // namespace

double ExposureTickOffset(int32_t type) {
    // Values that name no type have no offset, unlike type 20.
    return type >= 0 && type <= kTypeUnknown ? TraitsOf(type).exposureTickOffset : 0.0;
}

// Returns the level of the brightest channel in the image's own scale, to be compared with its
// bitmask, or -1 when there is nothing to measure. TestGrab takes a negative level as a failed
// step.
int32_t BrightnessLevel(const UcxImage& image, const int32_t roi[4], int mode) {
    const int32_t w = image.dimX, h = image.dimY;
    if (w <= 0 || h <= 0) return -1;
    const Region r = Clip(roi, w, h);
    if (r.empty()) return -1;
    const uint64_t pixels = uint64_t(r.right - r.left) * uint64_t(r.bottom - r.top);
    if (image.channels == UCX_CHANNELS_DIB) {
        const auto* rows = static_cast<const uint8_t*>(image.pBw);
        if (!rows) return -1;
        // Rows of three bytes a pixel are padded to a multiple of four: 101 pixels need 303 bytes
        // and take 304.
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        int32_t best = -1;
        for (int c = 0; c < 3; ++c) {
            // Each colour has its own histogram, so one that is near full scale is not averaged
            // away by darker ones.
            std::vector<uint32_t> histogram(256, 0);
            for (int32_t y = r.top; y < r.bottom; ++y) {
                const uint8_t* row = rows + size_t(h - 1 - y) * stride;   // rows bottom-up
                for (int32_t x = r.left; x < r.right; ++x) ++histogram[row[3 * size_t(x) + size_t(c)]];
            }
            best = std::max(best, Statistic(histogram, pixels, mode));
        }
        return best;
    }
    const int32_t bit = HighestBit(image.bitmask);
    // Accepts masks of 8, 10, 12 or 14 bits; a 12-bit image then gets 4096 bins.
    if (bit != 7 && bit != 9 && bit != 11 && bit != 13) return -1;
    const size_t bins = size_t(1) << (bit + 1);
    const void* planes[3] = {image.pBw, nullptr, nullptr};
    int count = 1;
    if (image.channels == 3) {
        planes[0] = image.pRed;
        planes[1] = image.pGreen;
        planes[2] = image.pBlue;
        count = 3;
    }
    int32_t best = -1;
    for (int p = 0; p < count; ++p) {
        // A missing plane is passed over; with none present the result stays -1.
        if (!planes[p]) continue;
        std::vector<uint32_t> histogram(bins, 0);
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                const uint32_t v = image.bytesperPixel == 1 ? static_cast<const uint8_t*>(planes[p])[i]
                                                            : static_cast<const uint16_t*>(planes[p])[i];
                // Values above the mask are counted in the top bin, which keeps the index inside
                // the histogram.
                ++histogram[std::min<size_t>(v, bins - 1)];
            }
        best = std::max(best, Statistic(histogram, pixels, mode));
    }
    return best;
}

// A quick mean on a scale of 0 to 255 that looks at a part of the pixels, since it runs for each
// preview frame. Unlike BrightnessLevel it refuses an empty region instead of taking the whole
// image; -1 makes OnPreview ignore the frame.
int32_t PreviewBrightness(const DvcImage& image, const int32_t roi[4], int32_t type, int32_t code) {
    const int32_t w = image.width, h = image.height;
    if (w <= 0 || h <= 0) return -1;
    Region r{roi[0], roi[1], roi[2], roi[3]};
    if (r.empty()) return -1;
    r = Clip(roi, w, h);
    if (r.empty()) return -1;
    if (image.format == DVC_FORMAT_DIB) {
        const auto* rows = static_cast<const uint8_t*>(image.data);
        if (!rows) return -1;
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        uint64_t sum = 0, n = 0;
        // Every fourth row and column is sampled, and the three colour bytes go into one common
        // mean.
        for (int32_t y = r.top; y < r.bottom; y += 4) {
            const uint8_t* row = rows + size_t(h - 1 - y) * stride;
            for (int32_t x = r.left; x < r.right; x += 4) {
                sum += uint32_t(row[3 * x]) + row[3 * x + 1] + row[3 * x + 2];
                n += 3;
            }
        }
        return n ? int32_t(sum / n) : -1;
    }
    // Brings 16-bit samples down to the 0 to 255 scale: 4095 / 16 and 16383 / 64 both give 255.
    // With transfer code 4 the samples are read as bytes, so they need no divisor.
    uint32_t divisor = 1;
    if (code != 2 && code != 4) {
        switch (type) {
        case 0: case 1: case 5: divisor = 16; break;
        case 2: case 3: case 17: case 18: case 19: divisor = 64; break;
        case 4: divisor = code == 0 || code == 1 || code == 3 ? 4 : 1; break;
        default: break;
        }
    }
    auto mean = [&](const void* plane) -> int32_t {
        if (!plane) return 0;
        uint64_t sum = 0, n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; x += 4) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                sum += code == 4 ? static_cast<const uint8_t*>(plane)[i]
                                 : static_cast<const uint16_t*>(plane)[i] / divisor;
                ++n;
            }
        return n ? int32_t(std::min<uint64_t>(255, sum / n)) : 0;
    };
    if (image.format == DVC_FORMAT_PLANES)
        return (mean(image.plane[2]) + mean(image.plane[1]) + 1 + mean(image.plane[0])) / 3;
    return mean(image.data);
}

// ---- AutoExposure ----------------------------------------------------------

void CamAutoExposure::ResetHistory() {
    std::fill(history_, history_ + 32, kHistoryReset);
    historyIndex_ = 0;
}

uint32_t CamAutoExposure::SmallestOfHistory() const { return *std::min_element(history_, history_ + 32); }

// The history is a ring of 32 entries, so the smallest value covers the last 32 proposals. Its
// users in this class hold lock_.
void CamAutoExposure::Push(uint32_t ticks) {
    history_[historyIndex_] = ticks;
    historyIndex_ = (historyIndex_ + 1) % 32;
}

int32_t CamAutoExposure::ActivateExposureControl(const UcxExpCtrl* control, uintptr_t user) {
    if (!control) return UCX_ERR_PARAMETER;
    // A control that is refused here leaves the earlier one in force, as nothing is stored before
    // the checks pass. The image size is compared during a live run only; in other cases OnPreview
    // clips the region to each frame.
    if (control->bActive) {
        const int32_t* roi = control->roi;
        if (roi[2] <= roi[0] || roi[3] <= roi[1]) return UCX_ERR_PARAMETER;
        if (port_.live()) {
            const int32_t w = port_.image.width, h = port_.image.height;
            if (!(0 <= roi[0] && roi[0] <= roi[2] && roi[2] <= w && 0 <= roi[1] && roi[1] <= roi[3] && roi[3] <= h))
                return UCX_ERR_PARAMETER;
        }
    }
    TKCriticalSectionAutoBlock hold(&lock_);
    const bool wasChanged = changed_;
    control_ = *control;
    user_ = user;
    if (control->bActive) {
        ResetHistory();
    } else if (wasChanged) {
        // exposureLock is taken inside lock_ here. Code that needs both must keep this order, or
        // two threads could block each other.
        TKCriticalSectionAutoBlock exposure(&port_.exposureLock);
        ExposureTimeState& state = port_.exposure;
        if (state.requestedMicroSeconds != kNoExposure) state.CurrentTicks();
        changed_ = false;
    }
    return UCX_OK;
}

int32_t CamAutoExposure::EnableExposureReports(int32_t procedure, uintptr_t user) {
    reportProc_ = procedure;
    reportUser_ = user;
    return UCX_OK;
}

// Measures one preview frame, scales its exposure by the ratio of wanted to measured brightness,
// limits the result, reports it to the client and makes it the camera's exposure. The proposal is
// worked out under lock_; the callback runs after that lock is released, so the client may change
// the control from within it.
void CamAutoExposure::OnPreview(const DvcImage& image) {
    ucxOptExposureCtrlCB callback = nullptr;
    uintptr_t user = 0;
    uint32_t proposal = 0;
    uint32_t proposalUs = 0;
    {
        TKCriticalSectionAutoBlock hold(&lock_);
        if (port_.aborting || !control_.bActive) return;
        const int32_t b = PreviewBrightness(image, control_.roi, port_.link.type(), port_.deliveryCode.load());
        if (b < 0) return;
        lastBrightness_ = b;
        const double x0 = b / 255.0;
        const double offset = ExposureTickOffset(port_.link.type());
        const double ticks = double(uint32_t(image.exposureTicks));
        double factor = 1.0;
        // With a descending table a longer exposure gives a darker picture, so the ratio is turned
        // round: brightness 0.8 with target 0.4 doubles the exposure. A target of 0 or less cannot
        // be a divisor and takes the smallest exposure in the history.
        if (image.format == DVC_FORMAT_DIB && port_.tables.descending) {
            if (control_.targetbrightness <= 0) {
                proposal = SmallestOfHistory();
                factor = 0.0;
            } else {
                factor = x0 / control_.targetbrightness;
                proposal = uint32_t(std::floor((ticks + offset) * factor + 0.5));
                Push(proposal);
            }
        } else if (x0 > 0 || ticks < 100) {
            // The lower bound avoids dividing by 0 for a black frame at a very short exposure.
            const double x = std::max(x0, 0.001);
            // Growth is limited to half as much again per frame. Brightness 51 is 0.2; with target
            // 0.4 the ratio is 2, so 1000 ticks with no offset become 1500.
            factor = std::min(1.5, control_.targetbrightness / x);
            proposal = uint32_t(std::floor((ticks + offset) * factor));
            Push(proposal);
        } else {
            // A black frame in spite of 100 ticks or more gives no usable ratio, so the control
            // falls back on the smallest recent exposure, at least one tick.
            proposal = std::max<uint32_t>(1, SmallestOfHistory());
            factor = 0.0;   // the history's smallest value always applies
        }
        // Small corrections are dropped so that the exposure does not keep moving around the
        // target: a factor of 1.01 gives 2.55 and is ignored, 1.02 gives 5.1 and is applied. A
        // proposal dropped here has already entered the history.
        if (std::fabs(1.0 - factor) * 255.0 < 4.0) return;
        const int32_t transfer = port_.deliveryTransfer.load();
        proposal = std::min(proposal, port_.maxTicks[transfer ? 1 : 0]);
        changed_ = true;
        lastProposal_ = proposal;
        callback = control_.pExpCallback;
        user = user_;
        if (callback && control_.bActive < 0) {
            // A negative bActive carries the longest exposure allowed in its lower 31 bits, in
            // microseconds: 0x80000000 plus 20000 means at most 20000. It takes effect only when a
            // callback is set.
            const uint32_t maxUs = uint32_t(control_.bActive) & 0x7FFFFFFFu;
            const uint32_t maxTicks = uint32_t(std::max(0, port_.microSecondsToTicks(int32_t(maxUs), port_.deliveryMode.load(),
                                                                                     transfer)));
            if (proposal > maxTicks) proposal = maxTicks;
        }
        // The client hears microseconds: the ticks are this camera's own unit.
        if (callback) proposalUs = uint32_t(std::max(0, port_.ticksToMicroSeconds(int32_t(proposal), port_.deliveryMode.load(),
                                                                                 transfer)));
    }
    if (callback) callback(proposalUs, user);
    TKCriticalSectionAutoBlock exposure(&port_.exposureLock);
    ExposureTimeState& state = port_.exposure;
    if (state.requestedMicroSeconds != kNoExposure) {
        state.UpdateMicroSeconds(state.ModeTicksToMicroSeconds(state.globalMode, state.speed, proposal,
                                                               state.keepBrightness != 0));
        // Called with exposureLock held, so whatever is attached here runs under that lock.
        if (port_.live() && port_.exposureMoved) port_.exposureMoved();
    }
}

// Completion procedure of the test images: self is the object GetOptimalExposureTime has put into
// the parameters. Other notifications than an image are ignored and leave TestGrab waiting.
int32_t UCX_CALL CamAutoExposure::TestImageDone(int32_t status, UcxImage* image, uintptr_t self) {
    auto* ae = reinterpret_cast<CamAutoExposure*>(self);
    if (!ae) return 0;
    if (status != UCX_COMPLETION_IMAGE || !image) return 1;
    int32_t roi[4];
    {
        TKCriticalSectionAutoBlock hold(&ae->lock_);
        // The region is copied so that lock_ is not held during the measurement.
        std::copy(ae->control_.roi, ae->control_.roi + 4, roi);
    }
    ae->fullScale_ = image->bitmask;
    ae->measured_ = BrightnessLevel(*image, roi, 0);
    // Signalled last, because TestGrab reads the level and the full scale as soon as it wakes.
    ae->event_.Signal();
    return 1;
}

// Takes one image at the given ticks and waits for TestImageDone to measure it. A failed start
// returns its own code; a missing image or one that cannot be measured is aborted and returns the
// general error.
int32_t CamAutoExposure::TestGrab(UcxAcquisParams& work, uint32_t ticks, uint32_t waitMs, int32_t* level,
                                             uint32_t* fullScale) {
    work.stdTicks = ticks;
    work.addTicks = 0;
    measured_ = -1;
    // Uses up signals left over from an earlier image, which would otherwise end the wait below
    // before this one arrives.
    while (event_.TimedWait(0) == 0) {
    }
    const int32_t r = port_.grab(&work);
    if (r != UCX_OK) return r;
    // A camera that never delivers ends the step after its estimated time.
    event_.TimedWait(waitMs);
    if (measured_ < 0) {
        port_.abort();
        return UCX_ERR_GENERAL;
    }
    *level = measured_;
    *fullScale = fullScale_;
    return UCX_OK;
}

// Searches with pairs of test images. Each step compares an image at one tick with a longer one
// and extends the line through both to full scale; later steps use longer second exposures. All
// steps are repeated up to three times if none is accepted. The result goes to the callback and,
// where an exposure had been requested, into the camera's exposure state; pars is not written.
int32_t CamAutoExposure::GetOptimalExposureTime(const UcxExpCtrl* control, UcxAcquisParams* pars,
                                                           uintptr_t user) {
    if (!pars) return UCX_ERR_PARAMETER;
    const UcxAcqProps* mode = port_.modeRecord(pars->mode);
    if (!mode || mode->ShotType > 1 || port_.live()) return UCX_ERR_NOT_SUPPORTED;
    if (!control) return UCX_ERR_PARAMETER;
    const int32_t type = port_.link.type();
    const int32_t t = ReadOutIndex(type, pars->ccdtransferCode);
    const uint32_t initialMax = port_.maxTicks[t];

    ExposureTimeState saved;
    {
        TKCriticalSectionAutoBlock exposure(&port_.exposureLock);
        saved = port_.exposure;
        // The requested exposure is suspended while the test images are taken; the saved state
        // returns after the search, whether it succeeds or not.
        port_.exposure.requestedMicroSeconds = kNoExposure;
    }
    {
        TKCriticalSectionAutoBlock hold(&lock_);
        control_ = *control;
        user_ = user;
    }
    // The search works on a copy with its own completion procedure, so the client's parameters
    // stay as they are and its completion procedure is not called for test images.
    UcxAcquisParams work = *pars;
    work.runas = UCX_RUNAS_SINGLE;
    work.trigger = 0;
    work.ciCode = 0;
    work.notifymask = 0;
    work.complProc = &CamAutoExposure::TestImageDone;
    work.completionUser = reinterpret_cast<uintptr_t>(this);
    UcxImageInfo info{};
    port_.acquisitionInfo(&work, &info);

    uint32_t first[kSteps], second[kSteps], limit[kSteps];
    const uint32_t ms[kSteps] = {0, 1, 10, 100, 1000};
    const bool lineGrid = TraitsOf(type).exposure == ExposureUnit::kLineGrid;
    for (int s = 0; s < kSteps; ++s) {
        first[s] = 1;
        if (s == 0)
            second[s] = lineGrid ? uint32_t(port_.microSecondsToTicks(500, pars->mode, t)) : 2;
        else
            second[s] = uint32_t(std::max(1, port_.msecToTicks(int32_t(ms[s]), pars->mode, t)));
    }
    // A step may propose up to ten percent more than the second exposure of the next step: if that
    // is 1000 ticks, the limit is 1100. A larger proposal would stretch the line too far and is
    // left to the next step. The last step is bound by the camera's maximum.
    for (int s = 0; s < kSteps - 1; ++s)
        limit[s] = second[s + 1] + uint32_t(std::lround(second[s + 1] * 0.1));
    limit[kSteps - 1] = initialMax;
    const uint64_t bytes = uint64_t(info.PlaneBytes) * info.DimY * info.DimX;
    const uint64_t channels = info.Channels == uint32_t(UCX_CHANNELS_DIB) ? 3 : 1;
    // Estimates the longest wait for an image from n readout times and the amount of data. Five
    // readouts of 100 and 8,192,000 bytes in one channel give 500 + 1000 + 8192 = 9692. The sum is
    // formed in 64 bits and capped to fit the 32-bit argument.
    auto waitFor = [&](uint32_t n) {
        return uint32_t(std::min<uint64_t>(0xFFFFFFFFu, uint64_t(n) * uint32_t(mode->CCDReadOutType) + bytes / 8192 +
                                                            bytes * channels / 1000));
    };
    const uint32_t secondN[kSteps] = {5, 5, 10, 100, 1000};
    const UcxPercentProc progress = pars->progressProc;
    const uintptr_t progressUser = pars->progressUser;

    // Stays in force until the matching call near the end. The search between them leaves its
    // loops by break, not by return, so that call is reached.
    port_.noProgress(true);
    int32_t result = UCX_OK;
    bool accepted = false;
    uint32_t ticks = 0;
    for (int round = 0; round < kRounds && !accepted; ++round) {
        // A failure in an earlier round does not count once a new round begins.
        result = UCX_OK;
        for (int s = 0; s < kSteps; ++s) {
            TraceLine("GetOptimalexposureTime step=%d\n", s);
            int32_t m1 = 0, m2 = 0;
            uint32_t full = 0;
            result = TestGrab(work, first[s], waitFor(5), &m1, &full);
            if (progress) progress(20 * (s + 1), 100, progressUser);
            // A failed image ends this round, and the next one starts again at the shortest step.
            if (result != UCX_OK) break;
            result = TestGrab(work, second[s], waitFor(secondN[s]), &m2, &full);
            if (result != UCX_OK) break;
            const double F = double(full);
            // The pair is usable if the longer exposure is brighter or already at full scale.
            // Otherwise the light is too weak to show a slope, and the next step exposes longer.
            if (m2 > m1 || m2 >= int32_t(full)) {
                const double x1 = first[s], x2 = second[s];
                // With 1 tick giving 100, 101 ticks giving 1100 and full scale 4095, the line
                // reaches full scale at 1 + 100 * 3995 / 1000 = 400.5 ticks. If the longer image
                // is no brighter, both are at the top and the shorter exposure is proposed, which
                // also avoids dividing by 0.
                const double proposal = m1 < m2 ? x1 + (x2 - x1) * (F - m1) / double(m2 - m1) : x1;
                TraceLine("step %d: ticks=%lu\n", s, static_cast<unsigned long>(proposal));
                if (progress) progress(s + 1, 5, progressUser);
                if (proposal <= double(limit[s])) {
                    TraceLine("optimal exposureticks=%lu\n", static_cast<unsigned long>(proposal));
                    ticks = uint32_t(std::min({proposal, double(initialMax), double(port_.maxTicks[t])}));
                    accepted = true;
                    break;
                }
            }
        }
        if (!accepted && progress) progress(0, 100, progressUser);
    }
    {
        TKCriticalSectionAutoBlock exposure(&port_.exposureLock);
        // The state is restored first, since its requested exposure decides whether the result
        // found is entered in its place.
        port_.exposure = saved;
        ExposureTimeState& state = port_.exposure;
        if (accepted && state.requestedMicroSeconds != kNoExposure) {
            const int32_t g = ToGlobalAcquisitionMode(port_.link.type(), pars->mode);
            state.globalMode = g;
            state.speed = t;
            state.UpdateMicroSeconds(state.ModeTicksToMicroSeconds(g, t, ticks, state.keepBrightness != 0));
        }
    }
    if (accepted) {
        if (control->pExpCallback) {
            if (progress) progress(5, 5, progressUser);
            const unsigned long u = static_cast<unsigned long>(user);
            // The client is told microseconds, not ticks, as in OnPreview; a negative conversion
            // result is reported as 0.
            const uint32_t us = uint32_t(std::max(0, port_.ticksToMicroSeconds(int32_t(ticks), pars->mode, t)));
            if (TraceInOn(kTraceExposureCallback)) TraceLine("(*pExpCallback)(%lu,%lu)\n", (unsigned long)us, u);
            control->pExpCallback(us, user);
            if (TraceOutOn(kTraceExposureCallback))
                TraceLine("(*pExpCallback)(%lu,%lu) : void\n", (unsigned long)us, u);
        }
    }
    port_.noProgress(false);
    return accepted ? UCX_OK : result;
}

} // namespace ucx
