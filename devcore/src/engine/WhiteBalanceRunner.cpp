/*
 * Judges whether a colour image is lit well enough and derives white-balance factors from one. The
 * light measurement returns its result directly, while a white balance copies the planes, puts
 * message 0 on the queue and finishes in Run, which hands the factors to the stored callback. The
 * request sets m_busy before it touches the planes and Run clears it after releasing them. Run
 * computes under the lock the settings calls take, so those wait for it.
 */
#include "engine/WhiteBalanceRunner.h"

#include "kernels/PlaneTools.h"
#include "tk/TKScopedLock.h"

#include <pixcore/PavetAWBInterface.h>

#include <algorithm>
#include <new>

namespace devcore {

namespace {

bool ThreePlaneImage(const DvcImage& image) {
    return image.format == DVC_FORMAT_PLANES && image.plane[0] && image.plane[1] && image.plane[2] &&
           image.width > 0 && image.height > 0 && image.bitDepth >= 1 && image.bitDepth <= 16;
}

int SampleKindOf(const DvcImage& image) { return image.bitDepth <= 8 ? 1 : 2; }

} // namespace

// Keeps a reference to the pointer, not a copy, so an interface set or removed later is seen here;
// the pointer variable must outlive this object.
CWhiteBalanceRunner::CWhiteBalanceRunner(TKThreadedMessageQueue& queue, PavetAWBInterface* const& awb)
    : m_queue(queue), m_awb(awb) {}

int CWhiteBalanceRunner::SetBitDepth(int bits) {
    TKScopedLock hold(m_lock);
    // Largest grey value of the depth, 4095 for 12 bits; depths outside 1 to 16 are ignored and
    // still return 0.
    if (m_awb && bits >= 1 && bits <= 16) m_awb->SetGwMax((1 << bits) - 1);
    return 0;
}

int CWhiteBalanceRunner::SetMatrix(const double matrix[9]) {
    TKScopedLock hold(m_lock);
    double m[9];
    std::copy(matrix, matrix + 9, m);
    if (m_awb) m_awb->SetFarbMatrix(m);
    return 0;
}

int CWhiteBalanceRunner::SetCalibrationValues(const double bright[3], const double dark[3]) {
    TKScopedLock hold(m_lock);
    double a[3] = {bright[0], bright[1], bright[2]};
    double b[3] = {dark[0], dark[1], dark[2]};
    if (m_awb) {
        m_awb->SetReferenzWeissB(b);
        m_awb->SetReferenzWeissA(a);
    }
    return 0;
}

int CWhiteBalanceRunner::SetBlackOffset(int offset) {
    TKScopedLock hold(m_lock);
    m_blackOffset = offset;
    return 0;
}

int CWhiteBalanceRunner::GetLightCalibration(const DvcImage& image, double means[3]) {
    if (!ThreePlaneImage(image)) return DVC_BAD_ARGUMENT;
    int offset = 0;
    {
        // Only the copy of the offset is locked, so the pass over the planes does not hold up the
        // settings calls.
        TKScopedLock hold(m_lock);
        offset = m_blackOffset;
    }
    const void* const planes[3] = {image.plane[0], image.plane[1], image.plane[2]};
    GetPlaneMeansMinusOffset(planes, std::size_t(image.width) * std::size_t(image.height), SampleKindOf(image),
                             means, double(offset));
    // The brightest channel decides. With 8 bits m is 255, so a highest mean below 142.8 is too
    // dark and one above 193.8 too bright.
    const double g = std::max({0.0, means[0], means[1], means[2]});
    const double m = double((1 << image.bitDepth) - 1);
    if (g < 0.56 * m) return DVC_LIGHT_TOO_DARK;
    if (g > 0.76 * m) return DVC_LIGHT_TOO_BRIGHT;
    return DVC_SUCCESS;
}

int CWhiteBalanceRunner::GetAwbFromImage(const DvcImage& image, DvcAwbResultCallback callback, uintptr_t context) {
    if (!callback || !ThreePlaneImage(image)) return DVC_BAD_ARGUMENT;
    bool idle = false;
    // Test and claim are one atomic step, so of two simultaneous requests only one gets the
    // planes; the failure paths below must release the flag.
    if (!m_busy.compare_exchange_strong(idle, true)) return DVC_BAD_ARGUMENT;
    const std::size_t n = std::size_t(image.width) * std::size_t(image.height);
    for (int p = 0; p < 3; ++p) {
        if (m_planes[p].Create(image.height, image.width) != 0 || !m_planes[p].data) {
            for (CI2Matrix& plane : m_planes) plane.Clear();
            m_busy = false;
            return DVC_BAD_ARGUMENT;
        }
        if (SampleKindOf(image) == 2) {
            const auto* s = static_cast<const uint16_t*>(image.plane[p]);
            std::copy(s, s + n, m_planes[p].data);
        } else {
            const auto* s = static_cast<const uint8_t*>(image.plane[p]);
            std::copy(s, s + n, m_planes[p].data);
        }
    }
    // Stored before Put, because the queue thread may enter Run as soon as the message is there.
    m_callback = callback;
    m_context = context;
    if (m_queue.Start(&CWhiteBalanceRunner::Handler, this) != 0 || m_queue.Put(0) != 0) {
        for (CI2Matrix& plane : m_planes) plane.Clear();
        m_busy = false;
        return DVC_BAD_ARGUMENT;
    }
    return DVC_SUCCESS;
}

int CWhiteBalanceRunner::Handler(int message, void* context) {
    if (message == 0) static_cast<CWhiteBalanceRunner*>(context)->Run();
    return 0;
}

void CWhiteBalanceRunner::Run() {
    if (!m_busy.load()) return;
    double white[3] = {1.0, 1.1, 1.2};
    int quality = 0, level = 0;
    int status = DVC_BAD_ARGUMENT;
    {
        TKScopedLock hold(m_lock);
        int width = m_planes[0].columns, height = m_planes[0].rows;
        void* const planes[3] = {m_planes[0].data, m_planes[1].data, m_planes[2].data};
        DecimatePlanesMinusOffset(planes, width, height, 2, 4, 4, m_blackOffset);
        if (m_awb && width > 0 && height > 0) {
            CI2Matrix views[3];
            for (int p = 0; p < 3; ++p) views[p].Init(height, width, m_planes[p].data);
            int r = -1;
            try {
                r = m_awb->AWBAusBild(0, &views[0], &views[1], &views[2], white, &quality, &level);
            } catch (int) {
                r = -1;
            } catch (const std::bad_alloc&) {
                r = -1;
            }
            // Levels 90 to 110 pass, 89 is too dark and 111 too bright; a failed call keeps the
            // initial status, which also leaves m_lastLevel unchanged.
            if (r == 0) status = level < 90 ? DVC_LIGHT_TOO_DARK : level > 110 ? DVC_LIGHT_TOO_BRIGHT : DVC_SUCCESS;
        }
    }
    if (status != DVC_BAD_ARGUMENT) m_lastLevel = level;
    double factors[3];
    // The factors are reciprocals: a white value of 1.25 gives 0.8, and zero gives 0 instead of a
    // division by zero.
    for (int k = 0; k < 3; ++k) factors[k] = white[k] != 0 ? 1.0 / white[k] : 0.0;
    // Copied while still busy, since the next request may overwrite both members once the flag
    // falls.
    const DvcAwbResultCallback callback = m_callback;
    const uintptr_t context = m_context;
    for (CI2Matrix& plane : m_planes) plane.Clear();
    // Free before the callback, so the client may start the next request
    // from inside it.
    m_busy = false;
    if (callback) callback(status, factors, quality, context);
}

} // namespace devcore
