// The frame hand-over on its own: which frames go back to the transport,
// when, and which count as dropped.
#include "camera/FrameHandOver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using devcore::CFrameHandOver;

class HandOver : public ::testing::Test {
protected:
    HandOver() : handOver_([this](const void* a) { back_.push_back(a); }) { handOver_.Reset(); }
    FrameBufferEntry Frame(int i) { return FrameBufferEntry{&buffers_[i], 100}; }
    const void* At(int i) const { return &buffers_[i]; }

    char buffers_[8] = {};
    std::vector<const void*> back_;
    CFrameHandOver handOver_;
};

TEST_F(HandOver, SingleFramesOverwrittenBeforeTheWorkerTookThemGoBackAsDropped) {
    EXPECT_TRUE(handOver_.Offer(Frame(0), 0, true, 1).wake);
    EXPECT_TRUE(back_.empty());
    // The worker is late: each new frame replaces the waiting one.
    handOver_.Offer(Frame(1), 0, true, 1);
    handOver_.Offer(Frame(2), 0, true, 1);
    EXPECT_EQ(back_, (std::vector<const void*>{At(0), At(1)}));
    EXPECT_EQ(handOver_.framesDropped(), 2u);
    void* taken[CFrameHandOver::kSets] = {};
    uint32_t run = 0;
    ASSERT_TRUE(handOver_.Take(1, taken, run));
    EXPECT_EQ(taken[0], At(2));
    // Still named by the hand-over: the worker's release keeps it.
    handOver_.Release(run);
    EXPECT_EQ(back_.size(), 2u);
    // Replaced after the worker had it: back, but not dropped.
    handOver_.Offer(Frame(3), 0, true, 1);
    EXPECT_EQ(back_.back(), At(2));
    EXPECT_EQ(handOver_.framesDropped(), 2u);
}

TEST_F(HandOver, AFrameTheWorkerReadsGoesBackOnlyWhenItIsThrough) {
    handOver_.Offer(Frame(0), 0, true, 1);
    void* taken[CFrameHandOver::kSets] = {};
    uint32_t run = 0;
    ASSERT_TRUE(handOver_.Take(1, taken, run));
    // Replaced while the worker reads it: kept for the worker.
    handOver_.Offer(Frame(1), 0, true, 1);
    EXPECT_TRUE(back_.empty());
    EXPECT_EQ(handOver_.framesDropped(), 0u);
    handOver_.Release(run);
    EXPECT_EQ(back_, (std::vector<const void*>{At(0)}));
}

TEST_F(HandOver, ARunsLateReleaseIsNotHandedOnToTheNext) {
    handOver_.Offer(Frame(0), 0, true, 1);
    void* taken[CFrameHandOver::kSets] = {};
    uint32_t run = 0;
    ASSERT_TRUE(handOver_.Take(1, taken, run));
    // The run stops and the next one starts while the worker still reads;
    // the old frame's buffer may be the new run's already.
    handOver_.Reset();
    handOver_.Offer(Frame(1), 0, true, 1);
    handOver_.Release(run);
    EXPECT_TRUE(back_.empty());
    uint32_t next = 0;
    ASSERT_TRUE(handOver_.Take(1, taken, next));
    EXPECT_NE(next, run);
    EXPECT_EQ(taken[0], At(1));
}

TEST_F(HandOver, PhaseFramesWithoutASlotOrOfTheWrongPhaseAreDroppedAndGoBack) {
    // Three phases (two extra frames) online: the first five fill sets 0..4.
    for (int i = 0; i < 5; ++i) handOver_.Offer(Frame(i), 2, true, 5);
    EXPECT_TRUE(back_.empty());
    // Every busy flag taken: the sixth frame finds no slot, and the phase it
    // would have had (0) becomes the one expected next.
    for (int f = 0; f < CFrameHandOver::kSets; ++f) handOver_.busyFlag(f) = 1;
    EXPECT_FALSE(handOver_.Offer(Frame(5), 2, true, 5).wake);
    EXPECT_EQ(back_, (std::vector<const void*>{At(5)}));
    EXPECT_EQ(handOver_.framesDropped(), 1u);
    // Slots free again, but the seventh frame is of phase 1: dropped too.
    handOver_.FreeFlags();
    handOver_.Offer(Frame(6), 2, true, 5);
    EXPECT_EQ(back_, (std::vector<const void*>{At(5), At(6)}));
    EXPECT_EQ(handOver_.framesDropped(), 2u);
}

} // namespace
