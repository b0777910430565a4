// The frame transfer's one way of opening, with the transport's answer
// given by the test: when it opens again, what it lays, and that a transfer
// whose frames cannot be laid stays closed.
#include "camera/FrameTransfer.h"

#include <gtest/gtest.h>

namespace {

using namespace devcore;

// An answer that sizes every frame type of the sequence `bytes` bytes and
// counts how often the transport was asked.
struct Answer {
    int32_t bytes = 4096;
    int32_t status = 0;
    int asked = 0;
    CFrameTransfer::TransportAnswer get() {
        return [this](int32_t, FRAME_SEQUENCE& sequence) {
            ++asked;
            for (int32_t i = 0; i < sequence.count; ++i) sequence.entries[i].bytes = bytes;
            return status;
        };
    }
};

TransferPlan Plan(int32_t kind, BufferLayout layout, int32_t types, int32_t extra, int32_t runKind = DVC_RUN_SINGLE) {
    TransferPlan plan;
    plan.kind = kind;
    plan.types = types;
    plan.extraFrames = extra;
    plan.layout = layout;
    plan.runKind = runKind;
    return plan;
}

TEST(FrameTransfer, FramesWithoutASizeLeaveTheTransferClosed) {
    struct Case {
        const char* what;
        TransferPlan plan;
        int32_t bytes;
        int32_t status;
        int32_t result;
    };
    const Case cases[] = {
        {"acquisition frames of no size", Plan(DVC_TRANSFER_FRAMES, BufferLayout::kPerRunKind, 1, 0), 0, 0, 1},
        {"acquisition frames of a negative size", Plan(DVC_TRANSFER_FRAMES, BufferLayout::kPerRunKind, 1, 0), -8, 0, 1},
        {"scan frames of no size", Plan(DVC_TRANSFER_SCAN_FRAMES, BufferLayout::kScanRotation, 4, 0), 0, 0, 1},
        {"a data frame of no size", Plan(DVC_TRANSFER_DATA, BufferLayout::kNone, 1, TransferPlan::kAnyExtraFrames), 0,
         0, 1},
        {"the transport refuses", Plan(DVC_TRANSFER_FRAMES, BufferLayout::kPerRunKind, 1, 0), 4096, 7, 7},
        {"an averaged run over more buffers than there are",
         Plan(DVC_TRANSFER_FRAMES, BufferLayout::kPerRunKind, 1, 9, DVC_RUN_AVERAGED), 4096, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCameraSettings settings;
        int laid = 0;
        CFrameTransfer transfer(settings, [&] { ++laid; });
        Answer answer;
        answer.bytes = c.bytes;
        answer.status = c.status;
        EXPECT_EQ(transfer.Open(0, 0, c.plan, answer.get()), c.result);
        EXPECT_FALSE(transfer.open());
        EXPECT_EQ(transfer.bufferCount(), 0);
        EXPECT_EQ(laid, 0);
        // The next start asks the transport again instead of running on a
        // transfer with no buffers.
        answer.bytes = 4096;
        answer.status = 0;
        TransferPlan fits = c.plan;
        if (fits.layout != BufferLayout::kNone) fits.extraFrames = 0;
        EXPECT_EQ(transfer.Open(0, 0, fits, answer.get()), 0);
        EXPECT_TRUE(transfer.open());
        EXPECT_EQ(answer.asked, 2);
    }
}

TEST(FrameTransfer, AnOpenTransferServesThePlansMadeForIt) {
    CCameraSettings settings;
    int laid = 0;
    CFrameTransfer transfer(settings, [&] { ++laid; });
    Answer answer;
    ASSERT_EQ(transfer.Open(0, 0, Plan(DVC_TRANSFER_FRAMES, BufferLayout::kPerRunKind, 2, 1), answer.get()), 0);
    EXPECT_EQ(transfer.kind(), DVC_TRANSFER_FRAMES);
    EXPECT_EQ(transfer.bufferCount(), 2);   // a single frame with its extra frame
    EXPECT_EQ(transfer.descriptor(1).size, 4096u);
    // The same extra frames: the open transfer serves, the hand-over's flags
    // are freed all the same.
    const int before = laid;
    ASSERT_EQ(transfer.Open(0, 0, Plan(DVC_TRANSFER_FRAMES, BufferLayout::kPerRunKind, 2, 1), answer.get()), 0);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(laid, before + 1);
    // Other extra frames: opened and laid anew.
    ASSERT_EQ(transfer.Open(0, 0, Plan(DVC_TRANSFER_FRAMES, BufferLayout::kPerRunKind, 1, 0), answer.get()), 0);
    EXPECT_EQ(answer.asked, 2);
    EXPECT_EQ(transfer.bufferCount(), 1);
    // Marked closed: opened again.
    transfer.MarkClosed();
    ASSERT_EQ(transfer.Open(0, 0, Plan(DVC_TRANSFER_FRAMES, BufferLayout::kPerRunKind, 1, 0), answer.get()), 0);
    EXPECT_EQ(answer.asked, 3);
}

// Each shot of a scan of up to nine has a buffer of its own, so a camera
// that sends its shots back to back never finds the buffer of a shot the
// worker still holds (the shots of a larger scan go into nine in rotation).
TEST(FrameTransfer, AScanLaysEachShotInABufferOfItsOwnUpToNine) {
    CCameraSettings settings;
    CFrameTransfer transfer(settings, {});
    Answer answer;
    ASSERT_EQ(transfer.Open(0, 0, Plan(DVC_TRANSFER_SCAN_FRAMES, BufferLayout::kScanRotation, 9, 0), answer.get()), 0);
    EXPECT_TRUE(transfer.ServesScan(9));
    EXPECT_FALSE(transfer.ServesScan(4));
    EXPECT_EQ(transfer.scanFrames(), 9);
    ASSERT_EQ(transfer.bufferCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NE(transfer.descriptor(i).address, nullptr) << i;
        for (int j = 0; j < i; ++j) EXPECT_NE(transfer.descriptor(i).address, transfer.descriptor(j).address) << i;
    }
    // A later acquisition keeps the scan's own buffers (none alias another).
    transfer.DropScanAliases();
    EXPECT_NE(transfer.descriptor(8).address, nullptr);
    transfer.Forget();
    EXPECT_FALSE(transfer.ServesScan(9));
}

TEST(FrameTransfer, ADataTransferKeepsItsFrameSizeWhateverTheExtraFrames) {
    CCameraSettings settings;
    int laid = 0;
    CFrameTransfer transfer(settings, [&] { ++laid; });
    Answer answer;
    answer.bytes = 1234;
    TransferPlan data = Plan(DVC_TRANSFER_DATA, BufferLayout::kNone, 1, TransferPlan::kAnyExtraFrames);
    data.firstType = 1;
    ASSERT_EQ(transfer.Open(0, 0, data, answer.get()), 0);
    EXPECT_EQ(transfer.dataFrameBytes(), 1234u);
    EXPECT_EQ(transfer.bufferCount(), 0);   // the client's buffer takes the frame
    ASSERT_EQ(transfer.Open(0, 0, data, answer.get()), 0);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(laid, 0);
}

} // namespace
