#include "engine/pipeline/WorkerSet.h"

#include <exception>
#include <new>
#include <system_error>

namespace devcore {

namespace {

// Checks of the round counter a worker makes before it sleeps (a pause
// each, some tens of nanoseconds): after a round, a few tens of
// microseconds, so that rounds that follow each other closely find their
// workers awake; after Prepare, about the time a frame's serial step takes,
// so that the round after it does. Otherwise the workers sleep.
constexpr int kSpinChecks = 2000;
constexpr int kPreparedSpinChecks = 10000;

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

CWorkerSet::~CWorkerSet() { StopAll(); }

int CWorkerSet::EnsureWorkers(int count) {
    if (count < 1) count = 1;
    if (count > kMaxPipelineThreads) count = kMaxPipelineThreads;
    const int need = count - 1;
    if (need <= m_threads) return 0;
    StopAll();
    try {
        m_workers = std::make_unique<pfbase::Thread[]>(std::size_t(need));
    } catch (const std::bad_alloc&) {
        return 2;
    }
    // A worker starts from the round that is current now: none is posted
    // before all are made.
    uint64_t current = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        current = m_round;
    }
    for (int i = 0; i < need; ++i) {
        bool started = false;
        try {
            started = m_workers[i].start([this, i, current] { Serve(i, current); });
        } catch (const std::bad_alloc&) {
            started = false;
        } catch (const std::system_error&) {
            started = false;
        }
        if (!started) {
            m_threads = i;
            StopAll();
            return 2;
        }
    }
    m_threads = need;
    return 0;
}

void CWorkerSet::StopAll() {
    if (!m_workers) return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // The threads' destructors join them.
    m_workers.reset();
    m_threads = 0;
    std::lock_guard<std::mutex> g(m_lock);
    m_stop = false;
}

int CWorkerSet::RunRound(int n, RoundJob job, void* context) {
    if (n < 1) n = 1;
    if (n > kMaxPipelineThreads) n = kMaxPipelineThreads;
    if (n == 1) {
        job(context, 0);
        return 0;
    }
    if (EnsureWorkers(n) != 0) return 2;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_job = job;
        m_context = context;
        m_roundSize = n;
        m_pending.store(n - 1, std::memory_order_relaxed);
        ++m_round;
        m_published.store(m_round, std::memory_order_release);
    }
    // One notification for all: the workers wake together instead of
    // one after another.
    m_wake.notify_all();
    // What the calling thread's index throws waits for the workers, which
    // still use the context.
    std::exception_ptr failure;
    try {
        job(context, n - 1);
    } catch (...) {
        failure = std::current_exception();
    }
    for (int k = 0; k < kSpinChecks && m_pending.load(std::memory_order_acquire) != 0; ++k) SpinPause();
    if (m_pending.load(std::memory_order_acquire) != 0) {
        std::unique_lock<std::mutex> l(m_lock);
        m_finished.wait(l, [this] { return m_pending.load(std::memory_order_acquire) == 0; });
    }
    if (failure) std::rethrow_exception(failure);
    return 0;
}

void CWorkerSet::Prepare() {
    if (m_threads == 0) return;
    {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_prepared;
    }
    m_wake.notify_all();
}

void CWorkerSet::Serve(int worker, uint64_t seen) {
    uint64_t prepared = 0;
    int spin = kSpinChecks;
    for (;;) {
        for (int k = 0; k < spin && m_published.load(std::memory_order_acquire) == seen; ++k) SpinPause();
        RoundJob job = nullptr;
        void* context = nullptr;
        int size = 0;
        {
            std::unique_lock<std::mutex> l(m_lock);
            m_wake.wait(l, [this, seen, prepared] { return m_stop || m_round != seen || m_prepared != prepared; });
            if (m_stop) return;
            spin = kSpinChecks;
            if (m_round == seen) {
                // Woken ahead of a round: awake for it.
                prepared = m_prepared;
                spin = kPreparedSpinChecks;
                continue;
            }
            prepared = m_prepared;
            seen = m_round;
            job = m_job;
            context = m_context;
            size = m_roundSize;
        }
        // A round smaller than the set leaves the last workers out.
        if (worker >= size - 1) continue;
        job(context, worker);
        if (m_pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> g(m_lock);
            m_finished.notify_one();
        }
    }
}

ParallelAbstraction::ParallelAbstraction(CWorkerSet& workers, PipelineSlices& slices)
    : m_workers(workers), m_slices(slices) {}

void ParallelAbstraction::SetThreadCount(int count) {
    const ThreadSetting s = ClampThreadCount(count);
    m_threads = s.count;
    m_parallel = s.parallel;
}

int ParallelAbstraction::RunSlices() {
    const int n = m_threads;
    if (m_workers.EnsureWorkers(n) != 0) return 2;
    m_slices.threads = n;
    m_slices.slices = SliceCount(n);
    for (int& r : m_slices.results) r = 0;
    int slicesRun = n;
    if (m_seamFused && m_seamRows > 0 && n > 1) {
        // One round instead of three with a wait for every thread between
        // them. The calling thread takes the last slice, which waits for
        // no other.
        if (m_workers.RunRound(n, &FusedJob, this) != 0) return 2;
        slicesRun = 2 * n - 1;
    } else {
        slicesRun = RunSliceRounds(n);
        if (slicesRun < 0) return 2;
    }
    for (int i = 0; i < slicesRun; ++i)
        if (m_slices.results[i] != 0) return m_slices.results[i];
    return 0;
}

int ParallelAbstraction::RunSliceRounds(int n) {
    if (m_seamFill && m_seamRows > 0 && n > 1) {
        // The bands are filled before any slice writes its rows.
        if (m_workers.RunRound(n - 1, &FillJob, this) != 0) return -1;
    }
    if (m_workers.RunRound(n, &MainJob, this) != 0) return -1;
    if (m_seamRows <= 0 || n < 2) return n;
    if (m_workers.RunRound(n - 1, &SeamJob, this) != 0) return -1;
    return 2 * n - 1;
}

namespace {

int RunGuarded(ParallelAbstraction& stage, int index) {
    try {
        return stage.RunSlice(index);
    } catch (int code) {
        return code != 0 ? code : 2;
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

} // namespace

bool ParallelAbstraction::SeamSkipped() const { return m_seamRows <= 0 || OutputRows() < 3 * m_seamRows; }

void ParallelAbstraction::RunOne(int index) {
    PipelineSlices& s = m_slices;
    if (index >= s.threads) {
        if (SeamSkipped()) {
            s.results[index] = 0;
            return;
        }
        s.results[index] = RunGuarded(*this, index);
        SeamDone(index - s.threads);
        return;
    }
    s.results[index] = RunGuarded(*this, index);
}

void ParallelAbstraction::RunFused(int i) {
    PipelineSlices& s = m_slices;
    const int n = s.threads;
    const bool seam = i < n - 1;
    if (seam) FillSeam(i);
    s.results[i] = RunGuarded(*this, i);
    if (i > 0) s.mainDone[i].Post();
    if (seam) {
        const bool skipped = SeamSkipped();
        s.results[n + i] = skipped ? 0 : RunGuarded(*this, n + i);
        // The band's middle rows reach into main slice i + 1.
        s.mainDone[i + 1].Wait();
        if (!skipped) SeamDone(i);
    }
}

void ParallelAbstraction::FillJob(void* stage, int j) { static_cast<ParallelAbstraction*>(stage)->FillSeam(j); }

void ParallelAbstraction::MainJob(void* stage, int i) { static_cast<ParallelAbstraction*>(stage)->RunOne(i); }

void ParallelAbstraction::SeamJob(void* stage, int j) {
    auto* self = static_cast<ParallelAbstraction*>(stage);
    self->RunOne(self->m_slices.threads + j);
}

void ParallelAbstraction::FusedJob(void* stage, int i) { static_cast<ParallelAbstraction*>(stage)->RunFused(i); }

} // namespace devcore
