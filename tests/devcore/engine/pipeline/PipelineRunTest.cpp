#include "engine/pipeline/SliceGeometry.h"
#include "engine/pipeline/WorkerSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

TEST(PipelineSliceHandler, IgnoresTheToolkitsWakeAndStopValues) {
    CWorkerSet workers;
    PipelineSlices slices;
    BandStage stage(workers, slices, 32, 2);
    stage.SetThreadCount(2);
    ASSERT_EQ(stage.RunSlices(), 0);
    const int before = stage.calls.load();
    slices.results[0] = 123;
    EXPECT_EQ(PipelineSliceHandler(TK_MESSAGE_WAKE, &stage), 0);
    EXPECT_EQ(PipelineSliceHandler(TK_MESSAGE_STOP, &stage), 0);
    EXPECT_EQ(PipelineSliceHandler(slices.slices, &stage), 0);
    EXPECT_EQ(stage.calls.load(), before);
    EXPECT_EQ(slices.results[0], 123);
    // A further run still pairs every post with its own slice.
    EXPECT_EQ(stage.RunSlices(), 0);
    EXPECT_EQ(stage.out, Serial(stage));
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

TEST(CWorkerSet, PostBeyondTheArrayIsIgnoredAndStopAllEmptiesIt) {
    CWorkerSet workers;
    ASSERT_EQ(workers.EnsureWorkers(2), 0);
    EXPECT_EQ(workers.Active(), 2);
    workers.Post(5, 1);
    ASSERT_EQ(workers.EnsureWorkers(12), 0);
    EXPECT_EQ(workers.Active(), kMaxPipelineThreads);
    workers.StopAll();
    EXPECT_EQ(workers.Active(), 0);
    workers.Post(0, 1);
}

} // namespace
