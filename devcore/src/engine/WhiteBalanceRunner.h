#pragma once
// The engine's white-balance calibrations: the light measurement of a
// colour image and the asynchronous white balance of an image, which runs
// on the engine's queue thread and ends with the caller's callback there.
//
// One request at a time: a second one while the first runs is refused with
// 2, so the planes of the first are never overwritten. The settings calls
// come from the engine's driving thread; the run reads them on the queue
// thread, so they are taken under a lock.
#include "tk/TKCriticalSection.h"
#include "tk/TKThreadedMessageQueue.h"

#include <pixcore/Matrizen.h>

#include <devcore/DvcRecords.h>

#include <atomic>

class PavetAWBInterface;

namespace devcore {

class CWhiteBalanceRunner {
public:
    // `queue` is the engine's queue thread; `awb` the engine's white-balance
    // interface (may be null: every run then reports 2).
    CWhiteBalanceRunner(TKThreadedMessageQueue& queue, PavetAWBInterface* const& awb);
    CWhiteBalanceRunner(const CWhiteBalanceRunner&) = delete;
    CWhiteBalanceRunner& operator=(const CWhiteBalanceRunner&) = delete;

    int SetBitDepth(int bits);
    int SetMatrix(const double matrix[9]);
    // Reference white B = dark, then A = bright.
    int SetCalibrationValues(const double bright[3], const double dark[3]);
    int SetBlackOffset(int offset);

    // Channel means minus the black offset of a three-plane image: 0, 51
    // too dark, 52 too bright, 2 for an image that is not three planes.
    int GetLightCalibration(const DvcImage& image, double means[3]);
    // Starts a white balance of the image; 0, or 2 for a bad image, a null
    // callback, planes that cannot be had or a run still in flight.
    int GetAwbFromImage(const DvcImage& image, DvcAwbResultCallback callback, uintptr_t context);
    // Second value (light level, 100 nominal) of the last run.
    int LastLightLevel() const { return m_lastLevel.load(); }
    bool Busy() const { return m_busy.load(); }

private:
    static int Handler(int message, void* context);
    void Run();

    TKThreadedMessageQueue& m_queue;
    PavetAWBInterface* const& m_awb;
    TKCriticalSection m_lock;   // guards the interface settings and the offset
    int m_blackOffset = 0;
    CI2Matrix m_planes[3];
    DvcAwbResultCallback m_callback = nullptr;
    uintptr_t m_context = 0;
    std::atomic<bool> m_busy{false};
    std::atomic<int> m_lastLevel{0};
};

} // namespace devcore
