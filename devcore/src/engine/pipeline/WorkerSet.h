#pragma once
// The worker threads of one engine's pipeline. Work goes out in rounds: a
// round of n indexes runs index n - 1 on the calling thread and the others
// on n - 1 workers, which one notification wakes together; a worker that
// has just finished spins a little before it sleeps, since the stages of a
// frame follow each other closely. Each engine owns its set, so the stages
// of several engines run at the same time without sharing workers or
// slice state.
#include "engine/pipeline/SliceGeometry.h"

#include "base/Thread.h"
#include "tk/TKSemaphore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace devcore {

// One index of a round; runs on the thread that the round gives it.
using RoundJob = void (*)(void* context, int index);

class CWorkerSet {
public:
    CWorkerSet() = default;
    ~CWorkerSet();
    CWorkerSet(const CWorkerSet&) = delete;
    CWorkerSet& operator=(const CWorkerSet&) = delete;

    // Threads for rounds of up to `count` indexes (1 .. 8): count - 1
    // workers beside the caller. 0, or 2 when the workers cannot be made.
    int EnsureWorkers(int count);
    // Runs job(context, i) once for every i in 0 .. n - 1 (n is clamped
    // to 1 .. 8) and returns when all have returned: n - 1 on the calling
    // thread, i on worker i. 2, running nothing, when the workers cannot
    // be made. One thread at a time drives a set.
    int RunRound(int n, RoundJob job, void* context);
    // Wakes the workers ahead of a round the calling thread will post after
    // a step of its own, so that they are awake for it instead of waking
    // when it comes.
    void Prepare();
    void StopAll();
    // The largest round the workers serve (1 with none).
    int Active() const { return m_threads + 1; }

private:
    void Serve(int worker, uint64_t seen);

    std::unique_ptr<pfbase::Thread[]> m_workers;
    int m_threads = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;       // a new round or the stop
    std::condition_variable m_finished;   // the last worker of a round ended
    // Guarded by m_lock; m_published mirrors m_round for the workers' spin.
    uint64_t m_round = 0;
    uint64_t m_prepared = 0;
    bool m_stop = false;
    int m_roundSize = 0;
    RoundJob m_job = nullptr;
    void* m_context = nullptr;
    std::atomic<uint64_t> m_published{0};
    // Workers of the running round that have not finished.
    std::atomic<int> m_pending{0};
};

// Slice state of one engine: written by the calling thread before a round,
// by each slice only in its own result, and read by the calling thread
// after the round.
struct PipelineSlices {
    int threads = 1;
    int slices = 1;
    int results[kMaxPipelineSlices] = {};
    // With the seams run by the main slices' threads: main slice i (i >= 1)
    // is written, so the band above it may go back over its first rows.
    TKSemaphore mainDone[kMaxPipelineThreads];
};

// Base of the engine's stages: runs its slices on the engine's workers and
// the calling thread and waits for all of them, main slices first, then the
// seam slices.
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
    // After seam slice j ran, on the thread that ran it.
    virtual void SeamDone(int) {}

    // 0 becomes 1 with parallel work off; above 8 becomes 8.
    void SetThreadCount(int count);
    int ThreadCount() const { return m_threads; }
    bool Parallel() const { return m_parallel; }
    int SeamRows() const { return m_seamRows; }
    void SetSeamRows(int rows) { m_seamRows = rows; }
    // Whether the next RunSlices first lets the workers fill the seam bands.
    void SetSeamFill(bool on) { m_seamFill = on; }
    // Whether the next RunSlices runs each thread's band fill, main slice
    // and seam slice in one round; the band goes back once the main slice
    // below it is written. Only for a stage whose input no slice writes,
    // whose bands go back apart and whose fill reads the input alone.
    void SetSeamFused(bool on) { m_seamFused = on; }

    // Runs every slice and waits for all; the first non-zero result of the
    // slices that ran (seam slices only with seam rows), else 0.
    int RunSlices();

    PipelineSlices& Slices() { return m_slices; }

private:
    // The fill round (when asked for), the main slices, the seam slices;
    // the number of slices that ran.
    int RunSliceRounds(int n);
    // Thread i's band fill, main slice, seam slice and write-back.
    void RunFused(int i);
    // Main or seam slice `index` into its result.
    void RunOne(int index);
    // Whether the seam slices have nothing to do for this image.
    bool SeamSkipped() const;
    static void FillJob(void* stage, int j);
    static void MainJob(void* stage, int i);
    static void SeamJob(void* stage, int j);
    static void FusedJob(void* stage, int i);
    CWorkerSet& m_workers;
    PipelineSlices& m_slices;
    int m_threads = 1;
    bool m_parallel = false;
    int m_seamRows = 16;
    bool m_seamFill = false;
    bool m_seamFused = false;
};

} // namespace devcore
