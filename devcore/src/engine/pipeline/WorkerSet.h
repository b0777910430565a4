#pragma once
// The worker threads of one engine's pipeline: one served queue per
// processing thread. Each engine owns its set, so the stages of several
// engines run at the same time without sharing workers or slice state.
#include "engine/pipeline/SliceGeometry.h"

#include "tk/TKSemaphore.h"
#include "tk/TKThreadedMessageQueue.h"

#include <memory>

namespace devcore {

class CWorkerSet {
public:
    CWorkerSet() = default;
    ~CWorkerSet();
    CWorkerSet(const CWorkerSet&) = delete;
    CWorkerSet& operator=(const CWorkerSet&) = delete;

    // Fewer workers than `count`: all are stopped and `count` new ones made.
    // 0, or 2 when the workers cannot be made.
    int EnsureWorkers(int count);
    // Starts every active worker with the handler (or only rebinds it).
    int BindHandler(TKMessageHandler handler, void* context);
    // Ignored for an index beyond the array.
    void Post(int index, int value);
    void StopAll();
    int Active() const { return m_active; }

private:
    std::unique_ptr<std::unique_ptr<TKThreadedMessageQueue>[]> m_workers;
    int m_allocated = 0;
    int m_active = 0;
};

// Slice state of one engine: written by the calling thread before it posts
// slice indexes, by each worker only in its own slice's result, and read by
// the calling thread after it has waited on every worker's semaphore.
struct PipelineSlices {
    int threads = 1;
    int slices = 1;
    int results[kMaxPipelineSlices] = {};
    TKSemaphore done[kMaxPipelineThreads];
    // With the seams run by the main slices' workers: main slice i (i >= 1)
    // is written, so the band above it may go back over its first rows.
    TKSemaphore mainDone[kMaxPipelineThreads];
};

// Base of the engine's stages: runs its slices on the engine's workers and
// waits for all of them, main slices first, then the seam slices.
class ParallelAbstraction {
public:
    ParallelAbstraction(CWorkerSet& workers, PipelineSlices& slices);
    virtual ~ParallelAbstraction() = default;
    ParallelAbstraction(const ParallelAbstraction&) = delete;
    ParallelAbstraction& operator=(const ParallelAbstraction&) = delete;

    virtual const char* GetName() const = 0;
    // Work on one slice: 0 .. n - 1 main slices, n .. 2n - 2 seam slices.
    virtual int RunSlice(int index) = 0;
    // Rows of the output image, against which the seam bands are measured.
    virtual int OutputRows() const = 0;
    // Before any slice runs, when SetSeamFill asked for it: fills the
    // buffers of seam band j (0 .. n - 2), on a worker.
    virtual void FillSeam(int) {}
    // After seam slice j ran, on the worker that ran it.
    virtual void SeamDone(int) {}

    // 0 becomes 1 with parallel work off; above 8 becomes 8.
    void SetThreadCount(int count);
    int ThreadCount() const { return m_threads; }
    bool Parallel() const { return m_parallel; }
    int SeamRows() const { return m_seamRows; }
    void SetSeamRows(int rows) { m_seamRows = rows; }
    // Whether the next RunSlices first lets the workers fill the seam bands.
    void SetSeamFill(bool on) { m_seamFill = on; }
    // Whether the next RunSlices posts each worker once for its band's
    // fill, its main slice and its seam slice in a row; the band goes back
    // once the main slice below it is written. Only for a stage whose
    // input no slice writes, whose bands go back apart and whose fill reads
    // the input alone.
    void SetSeamFused(bool on) { m_seamFused = on; }

    // Posts every slice and waits for all; the first non-zero result of the
    // slices that ran (seam slices only with seam rows), else 0.
    int RunSlices();

    PipelineSlices& Slices() { return m_slices; }

private:
    friend int PipelineSliceHandler(int index, void* stage);
    // The fill round (when asked for), the main slices, the seam slices;
    // the number of slices that ran.
    int RunSliceRounds(int n);
    // Worker i's band fill, main slice, seam slice and write-back.
    void RunFused(int i);
    // Whether the seam slices have nothing to do for this image.
    bool SeamSkipped() const;
    CWorkerSet& m_workers;
    PipelineSlices& m_slices;
    int m_threads = 1;
    bool m_parallel = false;
    int m_seamRows = 16;
    bool m_seamFill = false;
    bool m_seamFused = false;
};

// The message that has a worker fill seam band j: kFillSeamMessage + j.
constexpr int kFillSeamMessage = 0x10000;
// The message that has worker i run its band and both its slices:
// kFusedSliceMessage + i.
constexpr int kFusedSliceMessage = 0x20000;

// The handler of every worker: runs slice `index` of `stage` and signals the
// worker's semaphore. Indexes at or above the slice count, the toolkit's
// wake and stop values among them, return at once and signal nothing.
int PipelineSliceHandler(int index, void* stage);

} // namespace devcore
