#include "engine/pipeline/WorkerSet.h"

#include <new>
#include <stdexcept>

namespace devcore {

CWorkerSet::~CWorkerSet() { StopAll(); }

int CWorkerSet::EnsureWorkers(int count) {
    if (count < 1) count = 1;
    if (count > kMaxPipelineThreads) count = kMaxPipelineThreads;
    if (count > m_allocated) {
        StopAll();
        try {
            auto workers = std::make_unique<std::unique_ptr<TKThreadedMessageQueue>[]>(std::size_t(count));
            for (int i = 0; i < count; ++i) workers[i] = std::make_unique<TKThreadedMessageQueue>();
            m_workers = std::move(workers);
        } catch (const std::bad_alloc&) {
            return 2;
        } catch (const std::logic_error&) {
            return 2;
        }
        m_allocated = count;
    }
    m_active = count;
    return 0;
}

int CWorkerSet::BindHandler(TKMessageHandler handler, void* context) {
    for (int i = 0; i < m_active; ++i) {
        const int r = m_workers[i]->Start(handler, context);
        if (r != 0) return r;
    }
    return 0;
}

void CWorkerSet::Post(int index, int value) {
    if (index < 0 || index >= m_allocated) return;
    m_workers[index]->Put(value);
}

void CWorkerSet::StopAll() {
    for (int i = 0; i < m_allocated; ++i) m_workers[i]->Stop();
    m_workers.reset();
    m_allocated = 0;
    m_active = 0;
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
    // The workers serve whichever stage bound them last; one engine runs
    // one stage at a time, so binding here is enough.
    if (m_workers.BindHandler(&PipelineSliceHandler, this) != 0) return 2;
    int slicesRun = n;
    if (m_seamFused && m_seamRows > 0 && n > 1) {
        // One wake-up per worker instead of three rounds with a wait for
        // every worker between them.
        for (int i = 0; i < n; ++i) m_workers.Post(i, kFusedSliceMessage + i);
        for (int i = 0; i < n; ++i) m_slices.done[i].Wait();
        slicesRun = 2 * n - 1;
    } else {
        slicesRun = RunSliceRounds(n);
    }
    for (int i = 0; i < slicesRun; ++i)
        if (m_slices.results[i] != 0) return m_slices.results[i];
    return 0;
}

int ParallelAbstraction::RunSliceRounds(int n) {
    if (m_seamFill && m_seamRows > 0 && n > 1) {
        // The bands are filled before any slice writes its rows.
        for (int j = 0; j < n - 1; ++j) m_workers.Post(j, kFillSeamMessage + j);
        for (int j = 0; j < n - 1; ++j) m_slices.done[j].Wait();
    }
    for (int i = 0; i < n; ++i) m_workers.Post(i, i);
    for (int i = 0; i < n; ++i) m_slices.done[i].Wait();
    if (m_seamRows <= 0 || n < 2) return n;
    for (int j = 0; j < n - 1; ++j) m_workers.Post(j, n + j);
    for (int j = 0; j < n - 1; ++j) m_slices.done[j].Wait();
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
    s.done[i].Post();
}

int PipelineSliceHandler(int index, void* context) {
    // The stop value can arrive after the last bound stage has gone (the
    // workers stop with the engine, after its stages): it never touches it.
    if (index == TK_MESSAGE_WAKE || index == TK_MESSAGE_STOP) return 0;
    auto* stage = static_cast<ParallelAbstraction*>(context);
    PipelineSlices& s = stage->m_slices;
    if (index >= kFusedSliceMessage && index < kFusedSliceMessage + s.threads) {
        stage->RunFused(index - kFusedSliceMessage);
        return 0;
    }
    if (index >= kFillSeamMessage && index < kFillSeamMessage + s.threads - 1) {
        const int j = index - kFillSeamMessage;
        stage->FillSeam(j);
        s.done[j].Post();
        return 0;
    }
    if (index < 0 || index >= s.slices) return 0;
    int worker = index;
    if (index >= s.threads) {
        worker = index - s.threads;
        if (stage->SeamSkipped()) {
            s.results[index] = 0;
            s.done[worker].Post();
            return 0;
        }
    }
    s.results[index] = RunGuarded(*stage, index);
    if (index >= s.threads) stage->SeamDone(worker);
    s.done[worker].Post();
    return 0;
}

} // namespace devcore
