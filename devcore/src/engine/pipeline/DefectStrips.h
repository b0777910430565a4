#pragma once
// The facade's defect correction of one frame spread over two threads. The
// correction runs in five parts: the chain on the whole image (the core),
// then the left, right, top and bottom border strips, each on a mirrored
// copy of the strip with its surroundings. The top and bottom strips read
// the corners the side strips wrote, so the order that matters is core,
// then both sides, then top and bottom. On an image wide and high enough
// that the two strips of a pair touch nothing of each other, the calling
// thread runs the core, the left and the top strip on the engine's facade
// while one worker runs the right and the bottom strip on a facade of its
// own, which carries the same correction parameters.
//
// Driven by the engine's thread; the worker touches only its own facade,
// its strips of the image and the run record below, handed over and back
// through the semaphores.
#include "engine/pipeline/WorkerSet.h"

#include "tk/TKSemaphore.h"

#include <memory>
#include <vector>

class PavetInterpolationsInterface;
class CBlemishPixel2;
class CI2Matrix;

namespace devcore {

class DefectStrips {
public:
    explicit DefectStrips(CWorkerSet& workers);
    ~DefectStrips();
    DefectStrips(const DefectStrips&) = delete;
    DefectStrips& operator=(const DefectStrips&) = delete;

    // Two threads from a count above 1 on.
    void SetThreadCount(int count);

    // Correction `id` of the image with the engine's facade, as its
    // BlemishKorrektur does it: the first failure of any part, after every
    // part has run; 0 when all succeeded.
    int Run(PavetInterpolationsInterface* facade, int id, CI2Matrix* image, CBlemishPixel2* map);

private:
    // Index 0 of the round (a worker): the right and bottom strips; index
    // 1 (the calling thread): the left and top strips.
    static void Parts(void* self, int index);
    // The worker's facade, made on first use and given the engine facade's
    // correction block and maximum grey value whenever they differ from
    // what it has; null when it cannot be had.
    PavetInterpolationsInterface* Helper(PavetInterpolationsInterface* facade);

    CWorkerSet& m_workers;
    bool m_parallel = false;
    std::unique_ptr<PavetInterpolationsInterface> m_helper;
    bool m_helperFailed = false;
    // What the helper facade was last given.
    std::vector<int> m_blockInts, m_readInts;
    std::vector<double> m_blockDoubles, m_readDoubles;
    int m_maxGrey = -1;

    // The run the worker takes part in: written before the round, read
    // back after it.
    PavetInterpolationsInterface* m_facade = nullptr;
    int m_id = 0;
    CI2Matrix* m_image = nullptr;
    CBlemishPixel2* m_map = nullptr;
    int m_leftResult = 0, m_rightResult = 0, m_topResult = 0, m_bottomResult = 0;
    // The worker's right strip is written / the calling thread's left strip
    // is written.
    TKSemaphore m_rightDone{0};
    TKSemaphore m_leftDone{0};
};

} // namespace devcore
