#include "engine/pipeline/SliceGeometry.h"
#include "engine/pipeline/WorkerSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace devcore;

namespace {

// A stage over a small image: each main slice writes its own band of rows
// (row value + 1 and the slice index), each seam slice counts itself.
class BandStage : public ParallelAbstraction {
public:
    BandStage(CWorkerSet& w, PipelineSlices& s, int rows, int width)
        : ParallelAbstraction(w, s), rows(rows), width(width), in(std::size_t(rows * width)),
          out(in.size(), 0), sliceOfRow(std::size_t(rows), -1) {
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = uint16_t(i * 7 % 1000);
        SetSeamRows(0);
    }
    const char* GetName() const override { return "Band"; }
    int OutputRows() const override { return rows; }
    int RunSlice(int index) override {
        ++calls;
        const int n = ThreadCount();
        if (index >= n) {
            ++seamCalls;
            return failSlice == index ? failCode : 0;
        }
        int32_t h[kMaxPipelineThreads];
        MainSliceHeights(rows, n, h);
        int top = 0;
        for (int i = 0; i < index; ++i) top += h[i];
        for (int r = top; r < top + h[index]; ++r) {
            sliceOfRow[std::size_t(r)] = index;
            for (int c = 0; c < width; ++c) out[std::size_t(r * width + c)] = uint16_t(in[std::size_t(r * width + c)] + 1);
        }
        return failSlice == index ? failCode : 0;
    }

    int rows, width;
    std::vector<uint16_t> in, out;
    std::vector<int> sliceOfRow;
    std::atomic<int> calls{0}, seamCalls{0};
    int failSlice = -1, failCode = 0;
};

std::vector<uint16_t> Serial(const BandStage& s) {
    std::vector<uint16_t> v(s.in);
    for (auto& x : v) x = uint16_t(x + 1);
    return v;
}

TEST(PipelineRun, EveryRowIsWrittenByItsSliceForEachThreadCount) {
    for (int threads : {1, 2, 3, 4, 8}) {
        CWorkerSet workers;
        PipelineSlices slices;
        BandStage stage(workers, slices, 102, 5);
        stage.SetThreadCount(threads);
        ASSERT_EQ(stage.RunSlices(), 0) << threads;
        EXPECT_EQ(stage.out, Serial(stage)) << threads;
        EXPECT_EQ(stage.sliceOfRow.front(), 0);
        EXPECT_EQ(stage.sliceOfRow.back(), threads - 1);
        EXPECT_EQ(stage.seamCalls.load(), 0) << "no seam slices without seam rows";
    }
}

TEST(PipelineRun, SeamSlicesRunAfterMainSlicesAndOnlyWhenTheImageIsHighEnough) {
    CWorkerSet workers;
    PipelineSlices slices;
    BandStage stage(workers, slices, 96, 2);
    stage.SetThreadCount(4);
    stage.SetSeamRows(16);
    ASSERT_EQ(stage.RunSlices(), 0);
    EXPECT_EQ(stage.seamCalls.load(), 3);
    stage.SetSeamRows(40);  // 3 x 40 rows do not fit into 96
    stage.seamCalls = 0;
    ASSERT_EQ(stage.RunSlices(), 0);
    EXPECT_EQ(stage.seamCalls.load(), 0);
}

TEST(PipelineRun, ReportsTheFirstFailingSliceAfterAllSlicesFinished) {
    CWorkerSet workers;
    PipelineSlices slices;
    BandStage stage(workers, slices, 64, 3);
    stage.SetThreadCount(4);
    stage.failSlice = 2;
    stage.failCode = 7;
    EXPECT_EQ(stage.RunSlices(), 7);
    EXPECT_EQ(stage.out, Serial(stage)) << "no slice is abandoned";
}

// Main slice 1 ends only after seam slice 0 has run: band 0 must still wait
// for it before it goes back over slice 1's first rows.
class LateSliceStage : public BandStage {
public:
    using BandStage::BandStage;
    int RunSlice(int index) override {
        if (index == 1) seamZeroRan.Wait();
        const int r = BandStage::RunSlice(index);
        if (index == ThreadCount()) seamZeroRan.Post();
        if (index == 1) sliceOneDone = true;
        return r;
    }
    void SeamDone(int j) override {
        if (j == 0) sliceOneDoneAtWriteBack = sliceOneDone.load();
        ++writeBacks;
    }

    TKSemaphore seamZeroRan;
    std::atomic<bool> sliceOneDone{false}, sliceOneDoneAtWriteBack{false};
    std::atomic<int> writeBacks{0};
};

TEST(PipelineRun, FusedSeamGoesBackOnlyAfterTheSliceBelowIsWritten) {
    CWorkerSet workers;
    PipelineSlices slices;
    LateSliceStage stage(workers, slices, 96, 2);
    stage.SetThreadCount(4);
    stage.SetSeamRows(8);
    stage.SetSeamFused(true);
    ASSERT_EQ(stage.RunSlices(), 0);
    EXPECT_EQ(stage.out, Serial(stage));
    EXPECT_EQ(stage.seamCalls.load(), 3);
    EXPECT_EQ(stage.writeBacks.load(), 3);
    EXPECT_TRUE(stage.sliceOneDoneAtWriteBack.load());
}

// Runs after runs of other sizes on the same workers: every index once,
// the last on the calling thread, each other one on a thread of its own.
TEST(CWorkerSet, RoundsRunEveryIndexOnceTheLastOnTheCaller) {
    CWorkerSet workers;
    struct Seen {
        std::atomic<int> count[kMaxPipelineThreads];
        std::thread::id thread[kMaxPipelineThreads];
    };
    const std::thread::id caller = std::this_thread::get_id();
    for (int n : {8, 3, 1, 5, 8, 2, 12, 0}) {
        SCOPED_TRACE(n);
        Seen seen;
        for (auto& c : seen.count) c = 0;
        ASSERT_EQ(workers.RunRound(n, [](void* c, int i) {
            auto* s = static_cast<Seen*>(c);
            ++s->count[i];
            s->thread[i] = std::this_thread::get_id();
        }, &seen), 0);
        const int size = std::min(std::max(n, 1), kMaxPipelineThreads);
        for (int i = 0; i < kMaxPipelineThreads; ++i) EXPECT_EQ(seen.count[i].load(), i < size ? 1 : 0) << i;
        EXPECT_EQ(seen.thread[size - 1], caller);
        for (int i = 0; i + 1 < size; ++i) {
            EXPECT_NE(seen.thread[i], caller) << i;
            for (int k = 0; k < i; ++k) EXPECT_NE(seen.thread[i], seen.thread[k]) << i << " " << k;
        }
    }
}

// The indexes of a round run at the same time: each waits for the next
// one, which only a round that had started them all lets finish.
TEST(CWorkerSet, TheIndexesOfARoundRunAtOnce) {
    CWorkerSet workers;
    TKSemaphore next[kMaxPipelineThreads];
    ASSERT_EQ(workers.RunRound(kMaxPipelineThreads, [](void* c, int i) {
        auto* s = static_cast<TKSemaphore*>(c);
        if (i + 1 < kMaxPipelineThreads) s[i + 1].Wait();
        if (i > 0) s[i].Post();
    }, next), 0);
    // Twice: the workers are back for the next round.
    ASSERT_EQ(workers.RunRound(4, [](void* c, int i) {
        auto* s = static_cast<TKSemaphore*>(c);
        if (i + 1 < 4) s[i + 1].Wait();
        if (i > 0) s[i].Post();
    }, next), 0);
}

TEST(PipelineRun, TwoEnginesRunTheirStagesAtTheSameTime) {
    struct Engine {
        CWorkerSet workers;
        PipelineSlices slices;
        BandStage stage{workers, slices, 200, 8};
    };
    Engine a, b;
    a.stage.SetThreadCount(4);
    b.stage.SetThreadCount(3);
    b.stage.SetSeamRows(8);
    std::atomic<int> failures{0};
    auto drive = [&failures](Engine& e) {
        for (int i = 0; i < 25; ++i)
            if (e.stage.RunSlices() != 0 || e.stage.out != Serial(e.stage)) ++failures;
    };
    std::thread ta(drive, std::ref(a)), tb(drive, std::ref(b));
    ta.join();
    tb.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(b.stage.seamCalls.load(), 25 * 2);
}

// Workers woken ahead of a round serve it and later ones as before;
// woken with none made, or right before a stop, nothing happens.
TEST(CWorkerSet, PreparedWorkersServeTheNextRounds) {
    CWorkerSet workers;
    workers.Prepare();
    std::atomic<int> ran{0};
    auto count = [](void* c, int) { ++*static_cast<std::atomic<int>*>(c); };
    for (int k = 0; k < 3; ++k) {
        workers.Prepare();
        ASSERT_EQ(workers.RunRound(5, count, &ran), 0);
        workers.Prepare();
        workers.Prepare();
        ASSERT_EQ(workers.RunRound(3, count, &ran), 0);
    }
    EXPECT_EQ(ran.load(), 3 * (5 + 3));
    workers.Prepare();
    workers.StopAll();
    EXPECT_EQ(workers.Active(), 1);
}

// What the calling thread's index throws comes out of the round only after
// every worker has finished its index.
TEST(CWorkerSet, AThrowOnTheCallerWaitsForTheWorkers) {
    CWorkerSet workers;
    struct Context {
        TKSemaphore callerThrew;
        std::atomic<int> finished{0};
    } c;
    auto job = [](void* p, int i) {
        auto* ctx = static_cast<Context*>(p);
        if (i == 3) {
            ctx->callerThrew.Post();
            throw std::runtime_error("slice");
        }
        // The first worker holds the round until the caller has thrown.
        if (i == 0) ctx->callerThrew.Wait();
        ++ctx->finished;
    };
    EXPECT_THROW(workers.RunRound(4, job, &c), std::runtime_error);
    EXPECT_EQ(c.finished.load(), 3);
    // The set serves the next round.
    c.finished = 0;
    c.callerThrew.Post();
    ASSERT_EQ(workers.RunRound(3, job, &c), 0);
    EXPECT_EQ(c.finished.load(), 3);
}

TEST(CWorkerSet, GrowsOnDemandAndStopAllEmptiesIt) {
    CWorkerSet workers;
    EXPECT_EQ(workers.Active(), 1);
    ASSERT_EQ(workers.EnsureWorkers(2), 0);
    EXPECT_EQ(workers.Active(), 2);
    ASSERT_EQ(workers.EnsureWorkers(12), 0);
    EXPECT_EQ(workers.Active(), kMaxPipelineThreads);
    ASSERT_EQ(workers.EnsureWorkers(3), 0);
    EXPECT_EQ(workers.Active(), kMaxPipelineThreads) << "a smaller round keeps the workers";
    workers.StopAll();
    EXPECT_EQ(workers.Active(), 1);
    // And a round after the stop makes them anew.
    std::atomic<int> ran{0};
    ASSERT_EQ(workers.RunRound(3, [](void* c, int) { ++*static_cast<std::atomic<int>*>(c); }, &ran), 0);
    EXPECT_EQ(ran.load(), 3);
}

} // namespace
