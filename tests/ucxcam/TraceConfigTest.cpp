/*
 * Tests the bit maps that select which indexes are traced, and the named shared memory block that
 * hands a record on to other instances and processes. A record arrives either directly through
 * SetTraceRecord or as a message through OnCopyData, whose flags can store it in the block or take
 * over the log title. Attach reads the block once, so a stored record affects instances that
 * attach later and not those already attached. Tests that use a block unlink its name before and
 * after, because the name outlives the objects.
 */
#include "TraceConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ucx::TraceConfig;

// The process id keeps runs of this program that overlap from sharing a block.
std::string BlockName(const char* what) { return std::string("vxc-ucxtrace-") + what + "-" + std::to_string(getpid()); }

UcxTraceRecord Record(uint32_t flags, int outBit, int inBit, uint32_t tag = UCX_TAG_100R) {
    UcxTraceRecord r{};
    r.size = 44;
    r.tag = tag;
    r.flags = flags;
    // Index 37 lands in word 37 / 32 = 1 at bit 5. A negative index leaves that direction's map
    // empty.
    if (outBit >= 0) r.traceOut[outBit / 32] |= 1u << (outBit % 32);
    if (inBit >= 0) r.traceIn[inBit / 32] |= 1u << (inBit % 32);
    return r;
}

TEST(TraceConfig, RecordBitsSelectIndexesAndRangeIsChecked) {
    TraceConfig t;
    EXPECT_FALSE(t.IsTraceOut(5));
    UcxTraceRecord r = Record(0, 37, 127);
    ASSERT_EQ(t.SetTraceRecord(&r), UCX_OK);
    EXPECT_TRUE(t.IsTraceOut(37));
    EXPECT_FALSE(t.IsTraceIn(37));
    EXPECT_TRUE(t.IsTraceIn(127));
    EXPECT_FALSE(t.IsTraceOut(36));
    try {
        t.IsTraceIn(128);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        // The text is compared as well as the type, so an exception with other wording fails here.
        EXPECT_STREQ(e.what(), "invalid bitset<N> position");
    }
    EXPECT_FALSE(t.TraceIn(128));   // the library's own query never throws
}

// A wrong tag is reported as an error only after the record has been kept: GetTraceRecord then
// returns it whole while index 3 of the good record stays in force.
TEST(TraceConfig, WrongTagIsKeptAsLastRecordButChangesNoBit) {
    TraceConfig t;
    UcxTraceRecord good = Record(0, 3, 3);
    ASSERT_EQ(t.SetTraceRecord(&good), UCX_OK);
    UcxTraceRecord bad = Record(0, 9, 9, UCX_TAG_100V);
    EXPECT_EQ(t.SetTraceRecord(&bad), UCX_ERR_PARAMETER);
    EXPECT_TRUE(t.IsTraceOut(3));
    EXPECT_FALSE(t.IsTraceOut(9));
    UcxTraceRecord back{};
    ASSERT_EQ(t.GetTraceRecord(&back), UCX_OK);
    EXPECT_EQ(std::memcmp(&back, &bad, sizeof back), 0);
    EXPECT_EQ(t.SetTraceRecord(nullptr), UCX_ERR_PARAMETER);
    EXPECT_EQ(t.GetTraceRecord(nullptr), UCX_ERR_PARAMETER);
}

// The first attacher creates the block; a record stored in it reaches a
// later attacher but not the one that stored it.
TEST(TraceConfig, SharedRecordReachesLaterAttachersOnly) {
    const std::string name = BlockName("share");
    // Removes a block left by an earlier run that had the same process id and never reached its
    // cleanup; otherwise the first attacher would pick up old bits.
    pfshm::SharedMemory::Unlink(name);
    TraceConfig first;
    ASSERT_TRUE(first.Attach(name));
    UcxTraceRecord stored = Record(ucx::kTraceFlagStoreShared, 5, 5);
    // With the store flag the record goes to the block and not into the sender's own maps, as the
    // next two checks show.
    first.OnCopyData(&stored, sizeof stored, "", 0);
    EXPECT_FALSE(first.IsTraceOut(5));
    EXPECT_FALSE(first.IsTraceIn(5));

    TraceConfig later;
    ASSERT_TRUE(later.Attach(name));
    EXPECT_TRUE(later.IsTraceOut(5));
    EXPECT_TRUE(later.IsTraceIn(5));

    // Clears the caller's own bits along with the block, so an instance attaching afterwards
    // starts with nothing traced.
    later.ClearSharedTrace();
    EXPECT_FALSE(later.IsTraceOut(5));
    TraceConfig third;
    ASSERT_TRUE(third.Attach(name));
    EXPECT_FALSE(third.IsTraceIn(5));
    pfshm::SharedMemory::Unlink(name);
}

// The same across processes: a process started after the record was
// stored traces index 5 in both directions; the storing one does not.
TEST(TraceConfig, SharedRecordReachesProcessStartedLater) {
    const std::string name = BlockName("proc");
    pfshm::SharedMemory::Unlink(name);
    TraceConfig first;
    ASSERT_TRUE(first.Attach(name));
    UcxTraceRecord stored = Record(ucx::kTraceFlagStoreShared, 5, 5);
    first.OnCopyData(&stored, sizeof stored, "", 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child builds its own instance and attaches by name, so it relies on the block and not on
    // memory copied by fork.
    if (child == 0) {
        TraceConfig later;
        const bool ok = later.Attach(name) && later.IsTraceOut(5) && later.IsTraceIn(5) && !later.IsTraceOut(4);
        // A failed expectation in the child would not reach the parent's results, so the outcome
        // travels as the exit code. _exit skips the exit handlers and buffered output inherited
        // from the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting here also keeps the name alive until the child has attached; unlinking sooner could
    // make its Attach miss the record.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(first.IsTraceOut(5));
    pfshm::SharedMemory::Unlink(name);
}

TEST(TraceConfig, NewBlockHoldsTaggedEmptyRecord) {
    const std::string name = BlockName("fresh");
    pfshm::SharedMemory::Unlink(name);
    TraceConfig t;
    ASSERT_TRUE(t.Attach(name));
    pfshm::SharedMemory view;
    // A second raw mapping shows the bytes in the block itself, without TraceConfig interpreting
    // them. The size word stays 0 even though the tag is set.
    ASSERT_TRUE(view.Open(name, ucx::kSharedTraceSize));
    UcxTraceRecord r;
    std::memcpy(&r, view.Data(), sizeof r);
    EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(r.tag, UCX_TAG_100R);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.traceOut[k] | r.traceIn[k], 0u);
    pfshm::SharedMemory::Unlink(name);
}

TEST(TraceConfig, WithoutBlockStoreAnswersParameterError) {
    TraceConfig t;
    UcxTraceRecord r = Record(0, 1, 1);
    EXPECT_EQ(t.StoreSharedTrace(&r), UCX_ERR_PARAMETER);
    t.ClearSharedTrace();   // does nothing
    EXPECT_FALSE(t.IsTraceOut(1));
}

TEST(TraceConfig, CopyDataHonoursTitleFlagAndIgnoresShortRecords) {
    TraceConfig t;
    char title[128];
    UcxTraceRecord wrongTag = Record(ucx::kTraceFlagTakeTitle, 7, 7, UCX_TAG_100V);
    // The title is taken even though the wrong tag keeps index 7 untraced, so the two parts of a
    // message are judged separately.
    t.OnCopyData(&wrongTag, sizeof wrongTag, "OtherLog", 8);
    EXPECT_FALSE(t.IsTraceOut(7));
    ASSERT_EQ(t.GetLogManTitle(title, sizeof title), UCX_OK);
    EXPECT_STREQ(title, "OtherLog");

    UcxTraceRecord shortOne = Record(ucx::kTraceFlagTakeTitle, 8, 8);
    // One byte short, 43 of 44, and the message is dropped whole: neither title nor bits change.
    t.OnCopyData(&shortOne, sizeof shortOne - 1, "Short", 5);
    EXPECT_FALSE(t.IsTraceOut(8));
    ASSERT_EQ(t.GetLogManTitle(title, sizeof title), UCX_OK);
    EXPECT_STREQ(title, "OtherLog");

    // A buffer of 4 takes three characters and the terminator, and the cut still counts as
    // success. A size of 0 has no room even for the terminator.
    ASSERT_EQ(t.GetLogManTitle(title, 4), UCX_OK);
    EXPECT_STREQ(title, "Oth");
    EXPECT_EQ(t.GetLogManTitle(title, 0), UCX_ERR_PARAMETER);
    EXPECT_EQ(t.GetLogManTitle(nullptr, 8), UCX_ERR_PARAMETER);
}

TEST(TraceConfig, ReportsAcceptedRecordsWhileAReporterIsSet) {
    TraceConfig t;
    int reports = 0;
    t.SetReporter([&](const UcxTraceRecord& r) {
        ++reports;
        EXPECT_EQ(r.traceOut[0], 1u << 4);
    });
    UcxTraceRecord r = Record(0, 4, -1);
    t.SetTraceRecord(&r);
    // Tag 0 makes this record fail, so the reporter must not run a second time and the count stays
    // at 1.
    UcxTraceRecord bad = Record(0, 4, -1, 0);
    t.SetTraceRecord(&bad);
    EXPECT_EQ(reports, 1);
    UcxTraceRecord eff = t.EffectiveRecord();
    // The record that was set had size 44, yet this one has 0, so it is not simply a copy of the
    // last record.
    EXPECT_EQ(eff.size, 0u);
    EXPECT_EQ(eff.traceOut[0], 1u << 4);
}

} // namespace
