#include "fw1394/BusFixture.h"
#include "fw1394/FrameReports.h"

#include "base/Clock.h"
#include "base/Sync.h"
#include "base/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace bustest;
using fw1394::SimBus;
using fw1394::SimCamera;
using fw1394::SimFrameType;

constexpr uint32_t kPacket = 512;

class Frames : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        cam_ = attach();
        cam_->setStream(3, 2, kPacket);
        cam_->setFrameTypes({SimFrameType{1, 1, 8, false}, SimFrameType{2, 2, 1000, true},
                             SimFrameType{3, 2, 125, true}});
        start(*cam_, true);
    }
    void TearDown() override {
        BusL_DisconnectCamera(lo_, hi_);
        BusFixture::TearDown();
    }
    std::shared_ptr<SimCamera> cam_;
};

TEST_F(Frames, ConfigureQueryOpenAndClose) {
    FRAME_FEATURES* f = BusL_Alloc_FRAME_FEATURES(12);
    f->count = 12;
    f->selector = 0x01;
    for (int i = 0; i < 12; ++i) f->entries[i] = FrameFeatureEntry{20 + i, 0x1000000 + i};
    ASSERT_EQ(BusL_ConfigureFrame(lo_, hi_, f), BUSL_OK);
    auto sent = cam_->lastConfigure();
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent[0], 12u | (48u << 8) | (1u << 16));   // length byte 48, variant 0
    EXPECT_EQ(sent[11], (30u << 24) | 10u);             // entry 10, value cut to 24 bits
    EXPECT_EQ(BusL_ConfigureFrameEx(lo_, hi_, f, 3), BUSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(BusL_ConfigureFrameEx(lo_, hi_, nullptr, 0), BUSL_ERR_BAD_PARAMETER);
    ASSERT_EQ(BusL_ConfigureFrameInterim(lo_, hi_, f), BUSL_OK);
    EXPECT_EQ(cam_->lastConfigure()[0] >> 24, 1u);

    // Values of listed ids, and the header flag of frame type 2.
    f->count = 2;
    f->selector = 0x01;
    f->entries[0].id = 21;
    f->entries[1].id = 48;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), BUSL_OK);
    EXPECT_EQ(f->entries[0].id, 21);
    EXPECT_EQ(f->entries[0].value, 1);
    EXPECT_EQ(f->entries[1].id, 48);
    f->count = 1;
    f->selector = 0x02;
    f->entries[0].id = 48;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), BUSL_OK);
    EXPECT_EQ((f->entries[0].value >> 9) & 1, 1);
    // All values in chunks: the chunk count comes from id 10.
    f->count = 3;
    f->selector = 0x0B000000;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), BUSL_OK);
    EXPECT_EQ(f->entries[0].value, 11);   // the 11 features configured
    f->selector = 0x10000000;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), BUSL_OK);
    EXPECT_EQ(f->entries[0].value, 5);
    EXPECT_EQ(f->entries[0].id, 10);
    EXPECT_EQ(f->entries[2].id, 1);
    // The supported-id list is cut at the caller's record.
    f->count = 3;
    f->selector = 0x11000000;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), BUSL_OK);
    EXPECT_EQ(f->entries[0].value, 5);
    EXPECT_EQ(f->entries[1].id, 10);
    EXPECT_EQ(f->entries[2].id, 48);
    EXPECT_EQ(f->entries[3].id, 23);   // beyond the record's count: untouched
    BusL_Free(f);

    // An open answer describing more frame types than asked for fills no
    // more entries than the record holds.
    cam_->setOpenAnswerExtra(5);
    std::vector<uint8_t> block(4 + 12 * 2, 0xCC);
    auto* seq = reinterpret_cast<FRAME_SEQUENCE*>(block.data());
    seq->count = 1;
    seq->entries[0] = FrameSequenceEntry{1, 0, 0};
    ASSERT_EQ(BusL_OpenFrameTransfer(lo_, hi_, seq), BUSL_OK);
    EXPECT_EQ(seq->count, 1);
    EXPECT_EQ(seq->entries[0].bytes, int32_t(8 * kPacket));
    EXPECT_EQ(block[4 + 12], 0xCC);
    cam_->setOpenAnswerExtra(0);

    int32_t bytes = 0;
    ASSERT_EQ(open(1, &bytes), 0);
    EXPECT_EQ(bytes, int32_t(8 * kPacket));
    EXPECT_EQ(BusL_GetFrameTransferMode(lo_, hi_), BUSL_TRANSFER_OPEN);
    FRAME_SEQUENCE* big = BusL_Alloc_FRAME_SEQUENCE(45);
    big->count = 45;
    EXPECT_EQ(BusL_OpenFrameTransfer(lo_, hi_, big), BUSL_ERR_BAD_PARAMETER);
    BusL_Free(big);
    EXPECT_EQ(BusL_CloseFrameTransfer(lo_, hi_), BUSL_OK);
    EXPECT_EQ(BusL_GetFrameTransferMode(lo_, hi_), BUSL_TRANSFER_CLOSED);

    // The open answer's failures; the close sent before each open passes.
    struct Case {
        fw1394::Fault::Kind kind;
        uint32_t status;
        BusLResult expected;
    };
    const Case cases[] = {
        {fw1394::Fault::kBadEcho, 0, BUSL_ERR_OPEN_FAILED},
        {fw1394::Fault::kErrorStatus, 3, BUSL_ERR_OPEN_STATUS + 3},   // 32
        {fw1394::Fault::kErrorStatus, 11, BUSL_ERR_OPEN_STATUS_HIGH},
        {fw1394::Fault::kErrorStatus, 5, BUSL_ERR_OPEN_STATUS + 5},
    };
    for (const auto& c : cases) {
        cam_->clearFaults();
        fw1394::Fault f;
        f.kind = c.kind;
        f.write = true;
        f.offset = 0x60;
        f.skip = 1;
        f.status = c.status;
        cam_->addFault(f);
        EXPECT_EQ(open(1), c.expected) << c.status;
        EXPECT_EQ(BusL_GetFrameTransferMode(lo_, hi_), BUSL_TRANSFER_CLOSED);
    }
}

TEST_F(Frames, HundredFramesArriveByteExact) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    reports.frameBytes = 8 * kPacket;
    Buffers& bufs = keep<Buffers>(100, 8 * kPacket, 100, &reports);
    for (int run = 0; run < 2; ++run) {
        // The finite run ends by itself: the second start needs no abort.
        ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK) << run;
        ASSERT_TRUE(reports.waitFor(100));
        std::lock_guard<std::mutex> g(reports.m);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(reports.status[i], BUSL_FRAME_COMPLETE) << i;
            EXPECT_EQ(reports.address[i], bufs.memory[i].data()) << i;
            EXPECT_TRUE(reports.exact[i]) << i;
        }
        reports.status.clear();
        reports.address.clear();
        reports.exact.clear();
        for (auto& m : bufs.memory) std::fill(m.begin(), m.end(), 0xEE);
    }
    EXPECT_EQ(SimBus::Instance().isoOverruns(), 0u);
}

TEST_F(Frames, LargeFramesAreCutIntoSlices) {
    // 1000 packets per frame: a slice of 200 packets, then one of 800, each
    // submitted once in a finite run. The header slice reports the frame;
    // the rest of it may still be arriving.
    ASSERT_EQ(open(2), BUSL_OK);
    Reports& reports = keep<Reports>();
    cam_->setFrameStatus(0, 0);
    Buffers& bufs = keep<Buffers>(4, 1000 * kPacket, 2, &reports, 64);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(4));
    ASSERT_TRUE(cam_->waitStreamEnd(5000));
    std::vector<uint32_t> slices;
    for (int f = 0; f < 4; ++f) {
        slices.push_back(200 * kPacket);
        slices.push_back(800 * kPacket);
    }
    EXPECT_EQ(SimBus::Instance().isoReadSizes(), slices);
    const fw1394::IsochAllocRes res = SimBus::Instance().isoAllocation();
    EXPECT_EQ(res.maxNmbOfBuffersUsed, 8u);
    EXPECT_EQ(res.maxBufferSizeUsed, 800 * kPacket);
    EXPECT_EQ(res.expMaxBytesPerFrame, kPacket);
    std::lock_guard<std::mutex> g(reports.m);
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(reports.status[size_t(f)], BUSL_FRAME_RECEIVED) << f;
        EXPECT_EQ(reports.address[size_t(f)], bufs.memory[size_t(f)].data()) << f;
        size_t bad = 0;
        for (uint32_t i = 0; i < 1000 * kPacket; ++i)
            bad += bufs.memory[size_t(f)][i] != SimCamera::FrameByte(uint32_t(f), i);
        EXPECT_EQ(bad, 0u) << f;
        EXPECT_EQ(bufs.memory[size_t(f)][1000 * kPacket], 0xEE) << f;
    }
}

// Frames that carry their number in their first word.
class NumberedFrames : public fw1394::FrameGenerator {
public:
    void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        if (bytes >= 4) std::memcpy(data, &frameNumber, 4);
    }
};

// Numbered frames with holding on, every frame reported with a buffer handed
// back at once; the numbers those frames held, in report order (the frame
// status thread and, at a finite run's end, the frame thread report one at a
// time).
std::shared_ptr<std::vector<uint32_t>> HoldAndHandBack(SimCamera& camera, Reports& reports, uint32_t lo,
                                                      uint32_t hi) {
    camera.setFrameGenerator(std::make_shared<NumberedFrames>());
    EXPECT_EQ(BusL_InternConfig(lo, hi, reinterpret_cast<int32_t*>(uintptr_t(1)), BUSL_CONFIG_HOLD_FRAMES),
              BUSL_CONFIG_DONE);
    auto numbers = std::make_shared<std::vector<uint32_t>>();
    reports.inside = [numbers, lo, hi](int32_t, FrameBufferEntry* e) {
        if (!e) return;
        uint32_t n = 0xFFFFFFFF;
        std::memcpy(&n, e->address, 4);
        numbers->push_back(n);
        BusL_InternConfig(lo, hi, static_cast<int32_t*>(e->address), BUSL_CONFIG_HAND_BACK);
    };
    return numbers;
}

// A ring of 16 buffers of 2.15 MB: more than the 32 MiB of read buffers
// submitted at once. Every buffer still takes its turn, round after round.
TEST_F(Frames, RingOfSixteenBuffersIsUsedInTurn) {
    constexpr uint32_t kBigPacket = 4096, kBigFrame = 525 * kBigPacket;
    cam_->setStream(3, 2, kBigPacket);
    cam_->setFrameTypes({SimFrameType{4, 1, 525, false}});
    cam_->setFrameGenerator(std::make_shared<NumberedFrames>());
    ASSERT_EQ(open(4), BUSL_OK);
    Reports& reports = keep<Reports>();
    auto numbers = std::make_shared<std::vector<uint32_t>>();
    reports.inside = [numbers](int32_t, FrameBufferEntry* e) {
        uint32_t n = 0xFFFFFFFF;
        if (e) std::memcpy(&n, e->address, 4);
        numbers->push_back(n);   // one frame-status thread calls, one at a time
    };
    Buffers& ring = keep<Buffers>(16, kBigFrame, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(40));
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    std::lock_guard<std::mutex> g(reports.m);
    for (size_t k = 0; k < 40; ++k) {
        EXPECT_EQ(reports.status[k], BUSL_FRAME_COMPLETE) << k;
        EXPECT_EQ(reports.address[k], ring.memory[k % 16].data()) << k;
        EXPECT_EQ((*numbers)[k], k) << k;
    }
}

// A caller that asked for holding has every frame reported with a buffer
// for itself until it hands the buffer back: the ring goes on in the other
// buffers, and a frame it keeps is never written over meanwhile.
TEST_F(Frames, HeldFrameIsNotWrittenUntilHandedBack) {
    cam_->setFrameGenerator(std::make_shared<NumberedFrames>());
    ASSERT_EQ(open(1), BUSL_OK);
    ASSERT_EQ(BusL_InternConfig(lo_, hi_, reinterpret_cast<int32_t*>(uintptr_t(1)), BUSL_CONFIG_HOLD_FRAMES),
              BUSL_CONFIG_DONE);
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, nullptr, BUSL_CONFIG_HAND_BACK), BUSL_ERR_BAD_PARAMETER);
    Reports& reports = keep<Reports>();
    struct Seen {
        std::vector<uint32_t> numbers;   // the frame number each report's buffer held
        void* kept = nullptr;            // the first frame's buffer, kept by the test
    };
    auto seen = std::make_shared<Seen>();
    const uint32_t lo = lo_, hi = hi_;
    reports.inside = [seen, lo, hi](int32_t, FrameBufferEntry* e) {
        uint32_t n = 0xFFFFFFFF;
        if (e) std::memcpy(&n, e->address, 4);
        seen->numbers.push_back(n);   // one frame-status thread calls, one at a time
        if (!e) return;
        if (!seen->kept) seen->kept = e->address;
        else BusL_InternConfig(lo, hi, static_cast<int32_t*>(e->address), BUSL_CONFIG_HAND_BACK);
    };
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(20));
    {
        std::lock_guard<std::mutex> g(reports.m);
        ASSERT_EQ(reports.address[0], ring.memory[0].data());
        for (size_t k = 1; k < reports.address.size(); ++k) EXPECT_NE(reports.address[k], reports.address[0]) << k;
    }
    // Three rings on, the kept buffer still holds the first frame.
    uint32_t first = 0xFFFFFFFF;
    std::memcpy(&first, ring.memory[0].data(), 4);
    EXPECT_EQ(first, 0u);
    // Handed back, it takes its turn again.
    ASSERT_EQ(BusL_InternConfig(lo_, hi_, static_cast<int32_t*>(seen->kept), BUSL_CONFIG_HAND_BACK),
              BUSL_CONFIG_DONE);
    const size_t before = reports.count();
    ASSERT_TRUE(reports.waitFor(before + 8));
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_NE(std::find(reports.address.begin() + long(before), reports.address.end(), ring.memory[0].data()),
              reports.address.end());
    // No frame was reported twice or out of order.
    for (size_t k = 1; k < seen->numbers.size(); ++k) EXPECT_GT(seen->numbers[k], seen->numbers[k - 1]) << k;
}

// A live ring whose statuses are lost: a frame's status comes within
// moments of the frame, so a frame still waiting for one when a later frame
// is in too has lost it and goes back to the driver at once, without the
// clock moving. The ring goes on; the first status that comes again reports
// its own frame, not one whose status was lost.
TEST_F(Frames, HeldRingGoesOnWhileStatusesAreLost) {
    Reports& reports = keep<Reports>();
    const auto numbers = HoldAndHandBack(*cam_, reports, lo_, hi_);
    ASSERT_EQ(open(1), BUSL_OK);
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    pfbase::ManualClock clock(5000);
    pfbase::ScopedClockWaits follow(clock);
    auto camera = cam_;
    // Runs whose first status comes with each buffer of the ring in turn.
    for (uint32_t lost = 12; lost < 16; ++lost) {
        SCOPED_TRACE(testing::Message() << lost << " frames without a status");
        cam_->setFrameStatus(0, 0);
        camera->onFrameSent([camera, lost](uint32_t n) {
            if (n + 1 == lost) camera->setFrameStatus(BUSL_FRAME_COMPLETE, 0);
        });
        const uint64_t overruns = SimBus::Instance().isoOverruns();
        const size_t before = reports.count();
        ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
        // On the real clock: the test clock stands still.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (reports.count() < before + 4 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        camera->onFrameSent(nullptr);
        ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
        EXPECT_EQ(SimBus::Instance().isoOverruns(), overruns);
        std::lock_guard<std::mutex> g(reports.m);
        ASSERT_GE(numbers->size(), before + 4);
        EXPECT_EQ((*numbers)[before], lost);
        for (size_t k = before + 1; k < numbers->size(); ++k)
            EXPECT_EQ((*numbers)[k], (*numbers)[k - 1] + 1) << k;
    }
}

// A frame whose status never comes while the caller keeps every other
// buffer of the ring: once the status is overdue (3 s on the test clock
// after the frame's bytes) its buffer goes back to the driver and takes the
// next frame; until then the frame thread waits for a hand-back.
TEST_F(Frames, HeldRingGoesOnOnceALostStatusIsOverdue) {
    cam_->setFrameGenerator(std::make_shared<NumberedFrames>());
    ASSERT_EQ(open(1), BUSL_OK);
    ASSERT_EQ(BusL_InternConfig(lo_, hi_, reinterpret_cast<int32_t*>(uintptr_t(1)), BUSL_CONFIG_HOLD_FRAMES),
              BUSL_CONFIG_DONE);
    Reports& reports = keep<Reports>();
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    auto numbers = std::make_shared<std::vector<uint32_t>>();
    reports.inside = [numbers](int32_t, FrameBufferEntry* e) {   // kept, never handed back
        uint32_t n = 0xFFFFFFFF;
        if (e) std::memcpy(&n, e->address, 4);
        numbers->push_back(n);
    };
    pfbase::ManualClock clock(5000);
    pfbase::ScopedClockWaits follow(clock);
    // Frame 3's status is lost; frame 4 waits until the test lets it go, so
    // that no data comes while no buffer is with the driver.
    // (A wait of its own: the base layer's waits follow the test clock.)
    auto go = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = go->get_future().share();
    auto camera = cam_;
    camera->onFrameSent([camera, released](uint32_t n) {
        if (n == 2) camera->setFrameStatus(0, 0);
        if (n == 3) {
            camera->setFrameStatus(BUSL_FRAME_COMPLETE, 0);
            released.wait_for(std::chrono::seconds(20));
        }
    });
    // Let go also when an assertion ends the test early.
    struct Release {
        std::shared_ptr<std::promise<void>> go;
        bool done = false;
        void now() {
            if (!done) go->set_value();
            done = true;
        }
        ~Release() { now(); }
    } release{go};
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(3));
    const bool waited = pfbase::WaitForClockWaitEndingAt(5000 + 3000, 20000);
    clock.advanceMillis(2999);
    const bool stillWaiting = pfbase::WaitForClockWaitEndingAt(5000 + 3000, 20000);
    const size_t before = reports.count();
    clock.advanceMillis(1);
    release.now();
    const bool reported = reports.waitFor(4);
    camera->onFrameSent(nullptr);
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(before, 3u);
    ASSERT_TRUE(reported);
    std::lock_guard<std::mutex> g(reports.m);
    ASSERT_GE(numbers->size(), 4u);
    EXPECT_EQ((*numbers)[3], 4u);
    EXPECT_EQ(reports.address[3], ring.memory[3].data());
}

// What a finite run of four held frames whose second status was lost
// reports: its first three frames in order, then its end without a frame.
void ExpectThreeFramesThenTheEnd(Reports& reports, const std::vector<uint32_t>& numbers) {
    std::lock_guard<std::mutex> g(reports.m);
    const std::vector<int32_t> statuses{BUSL_FRAME_COMPLETE, BUSL_FRAME_COMPLETE, BUSL_FRAME_COMPLETE,
                                        BUSL_FRAME_RECEIVED};
    EXPECT_EQ(reports.status, statuses);
    EXPECT_EQ(reports.address.back(), nullptr);
    const std::vector<uint32_t> inOrder{0, 1, 2};
    EXPECT_EQ(numbers, inOrder);
}

// A finite run whose second frame's status is lost: the statuses after it
// report the frames in order, one behind, and the last frame's status never
// comes. Once that is overdue (3 s on the test clock after its bytes), the
// run reports that it ended without a frame, so the caller waits no longer.
TEST_F(Frames, FiniteRunWithALostStatusEndsWithAReportOnceItIsOverdue) {
    Reports& reports = keep<Reports>();
    const auto numbers = HoldAndHandBack(*cam_, reports, lo_, hi_);
    ASSERT_EQ(open(1), BUSL_OK);
    Buffers& bufs = keep<Buffers>(4, 8 * kPacket, 4, &reports);
    pfbase::ManualClock clock(5000);
    pfbase::ScopedClockWaits follow(clock);
    auto camera = cam_;
    camera->onFrameSent([camera](uint32_t n) {
        if (n == 0) camera->setFrameStatus(0, 0);
        if (n == 1) camera->setFrameStatus(BUSL_FRAME_COMPLETE, 0);
    });
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(3));
    ASSERT_TRUE(pfbase::WaitForClockWaitEndingAt(5000 + 3000, 20000));
    clock.advanceMillis(2999);
    EXPECT_EQ(reports.count(), 3u);
    clock.advanceMillis(1);
    ASSERT_TRUE(reports.waitFor(4));
    camera->onFrameSent(nullptr);
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    ExpectThreeFramesThenTheEnd(reports, *numbers);
}

// A test clock that, once armed, lets the next reading of a thread of the
// product see the time and then moves on by 1 ms by itself: a move of the
// test's that lands between that reading and the product's next step.
// Readings by the test's own thread and by the thread it is armed for are
// passed over; the other ones are counted.
class MovesAfterAReading : public pfbase::ClockSource {
public:
    explicit MovesAfterAReading(int64_t ms) : ms_(ms) {}
    void advanceMillis(int64_t ms) {
        ms_ += ms;
        pfbase::ClockMoved();
    }
    void arm(std::thread::id spared) {
        std::lock_guard<std::mutex> g(m_);
        spared_ = spared;
        armed_ = true;
    }
    uint64_t readings() {
        std::lock_guard<std::mutex> g(m_);
        return readings_;
    }
    bool moved() {
        std::lock_guard<std::mutex> g(m_);
        return moved_;
    }
    bool performanceFrequency(int64_t* f) override {
        *f = 1000;
        return true;
    }
    bool performanceCounter(int64_t* t) override {
        *t = ms_.load();
        return true;
    }
    int64_t epochMillis() override { return ms_.load(); }
    int64_t monotonicMillis() override {
        const auto self = std::this_thread::get_id();
        std::lock_guard<std::mutex> g(m_);
        const int64_t now = ms_.load();
        if (self == test_ || self == spared_) return now;
        ++readings_;
        if (armed_) {
            // Without waking anyone: the reader is on its way to its wait.
            ms_ += 1;
            armed_ = false;
            moved_ = true;
        }
        return now;
    }

private:
    std::atomic<int64_t> ms_;
    const std::thread::id test_ = std::this_thread::get_id();
    std::mutex m_;   // guards the rest
    std::thread::id spared_;
    bool armed_ = false, moved_ = false;
    uint64_t readings_ = 0;
};

// The run of the test above, with the clock's last move landing just after
// the frame thread read the time to wait for the overdue status, 1 ms before
// it falls due: the frame thread wakes 1 ms before the due time (the third
// report's status, held back until then, sets it going) and the clock is at
// the due time when its wait begins. The wait still ends then, and the run
// reports its end.
TEST_F(Frames, AnOverdueStatusIsDueOnTimeThoughTheClockMovedBeforeTheWait) {
    Reports& reports = keep<Reports>();
    const auto numbers = HoldAndHandBack(*cam_, reports, lo_, hi_);
    ASSERT_EQ(open(1), BUSL_OK);
    Buffers& bufs = keep<Buffers>(4, 8 * kPacket, 4, &reports);
    MovesAfterAReading clock(5000);
    pfbase::ScopedClockWaits follow(clock);
    auto camera = cam_;
    camera->onFrameSent([camera](uint32_t n) {
        if (n == 0) camera->setFrameStatus(0, 0);
        if (n == 1) camera->setFrameStatus(BUSL_FRAME_COMPLETE, 0);
    });
    // The third report waits, on the status thread, until the clock is 1 ms
    // before the due time.
    struct Hold {
        testwait::Signal reached, go;
        std::thread::id reporter;   // written before `reached` is set
    };
    auto hold = std::make_shared<Hold>();
    struct LetGo {   // also when an assertion ends the test early
        std::shared_ptr<Hold> hold;
        ~LetGo() { hold->go.set(); }
    } letGo{hold};
    const auto handBack = reports.inside;
    reports.inside = [handBack, hold, &reports](int32_t status, FrameBufferEntry* e) {
        handBack(status, e);
        if (reports.count() != 3) return;
        hold->reporter = std::this_thread::get_id();
        hold->reached.set();
        hold->go.wait("the test to let the third report go on");
    };
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(hold->reached.wait("the third report"));
    ASSERT_TRUE(testwait::Until([] { return pfbase::WaitForClockWaitEndingAt(5000 + 3000, 0); },
                                "the frame thread's wait for the overdue status"));
    const uint64_t before = clock.readings();
    clock.advanceMillis(2999);
    // The frame thread has looked at the clock again and waits on.
    ASSERT_TRUE(testwait::Until(
        [&] { return clock.readings() > before && pfbase::WaitForClockWaitEndingAt(5000 + 3000, 0); },
        "the frame thread to wait on 1 ms before the due time"));
    EXPECT_EQ(reports.count(), 3u);
    clock.arm(hold->reporter);
    hold->go.set();
    ASSERT_TRUE(reports.waitFor(4));
    EXPECT_TRUE(clock.moved());
    camera->onFrameSent(nullptr);
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    ExpectThreeFramesThenTheEnd(reports, *numbers);
}

// A caller that keeps every frame leaves the ring without buffers: the
// stream waits, and an abort still ends the run at once; the next start
// begins with every buffer free again.
TEST_F(Frames, AbortEndsARunWhoseFramesAreAllHeld) {
    ASSERT_EQ(open(1), BUSL_OK);
    ASSERT_EQ(BusL_InternConfig(lo_, hi_, reinterpret_cast<int32_t*>(uintptr_t(1)), BUSL_CONFIG_HOLD_FRAMES),
              BUSL_CONFIG_DONE);
    Reports& reports = keep<Reports>();
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    for (int run = 0; run < 2; ++run) {
        const size_t before = reports.count();
        ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK) << run;
        ASSERT_TRUE(reports.waitFor(before + 4)) << run;
        {
            std::lock_guard<std::mutex> g(reports.m);
            for (size_t k = 0; k < 4; ++k) EXPECT_EQ(reports.address[before + k], ring.memory[k].data()) << run;
        }
        ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK) << run;
    }
}

// A finite run whose caller names one buffer for two of its frames (as a
// scan's three buffers in rotation do): with holding on, the later frame is
// given to the driver only once the caller has handed the earlier one back.
// Until then the camera waits for a buffer, and the kept frame stays whole.
TEST_F(Frames, FiniteRunWritesABufferAgainOnlyOnceItIsHandedBack) {
    cam_->setFrameGenerator(std::make_shared<NumberedFrames>());
    ASSERT_EQ(open(1), BUSL_OK);
    ASSERT_EQ(BusL_InternConfig(lo_, hi_, reinterpret_cast<int32_t*>(uintptr_t(1)), BUSL_CONFIG_HOLD_FRAMES),
              BUSL_CONFIG_DONE);
    Reports& reports = keep<Reports>();
    auto kept = std::make_shared<std::atomic<void*>>(nullptr);
    const uint32_t lo = lo_, hi = hi_;
    reports.inside = [kept, lo, hi](int32_t, FrameBufferEntry* e) {
        if (!e) return;
        void* none = nullptr;
        if (!kept->compare_exchange_strong(none, e->address))
            BusL_InternConfig(lo, hi, static_cast<int32_t*>(e->address), BUSL_CONFIG_HAND_BACK);
    };
    // Four frames, the fourth planned into the first one's buffer.
    Buffers& bufs = keep<Buffers>(4, 8 * kPacket, 4, &reports);
    bufs.entries[3].address = bufs.memory[0].data();
    auto first = [&] {
        uint32_t n = 0xFFFFFFFF;
        std::memcpy(&n, bufs.memory[0].data(), 4);
        return n;
    };
    const uint64_t heldOff = SimBus::Instance().isoHeldOff();
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(3));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SimBus::Instance().isoHeldOff() == heldOff && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The camera waits for a buffer for the fourth frame; the kept one
    // still holds the first.
    EXPECT_GT(SimBus::Instance().isoHeldOff(), heldOff);
    EXPECT_EQ(reports.count(), 3u);
    EXPECT_EQ(first(), 0u);
    EXPECT_EQ(kept->load(), bufs.memory[0].data());
    // Handed back, the buffer takes the fourth frame, and the run ends.
    ASSERT_EQ(BusL_InternConfig(lo_, hi_, static_cast<int32_t*>(kept->load()), BUSL_CONFIG_HAND_BACK),
              BUSL_CONFIG_DONE);
    ASSERT_TRUE(reports.waitFor(4));
    EXPECT_EQ(first(), 3u);
    {
        std::lock_guard<std::mutex> g(reports.m);
        const std::vector<int32_t> complete(4, BUSL_FRAME_COMPLETE);
        EXPECT_EQ(reports.status, complete);
        const std::vector<void*> order{bufs.memory[0].data(), bufs.memory[1].data(), bufs.memory[2].data(),
                                       bufs.memory[0].data()};
        EXPECT_EQ(reports.address, order);
    }
    EXPECT_TRUE(cam_->waitStreamEnd(20000));
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
}

TEST_F(Frames, IncompleteFrameIsReportedAndTheStreamGoesOn) {
    ASSERT_EQ(open(3), 0);
    cam_->setFrameStatus(0, 0);
    cam_->dropPackets(2, 100, 3);
    cam_->gapAt(4, 7);
    Reports& reports = keep<Reports>();
    reports.frameBytes = 125 * kPacket;
    Buffers& bufs = keep<Buffers>(8, 125 * kPacket, 4, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(8));
    std::lock_guard<std::mutex> g(reports.m);
    std::vector<int32_t> expected(8, BUSL_FRAME_RECEIVED);
    expected[2] = BUSL_FRAME_INCOMPLETE;   // three packets dropped; the gap in frame 4 counts as whole
    EXPECT_EQ(reports.status, expected);
    for (int i : {0, 1, 3, 5, 6, 7}) EXPECT_TRUE(reports.exact[size_t(i)]) << i;
}

// Frame 1 starts with the 0xFFFF word that marks a frame without a header.
class NoHeaderOnFrameOne : public fw1394::PatternGenerator {
public:
    void fill(uint32_t frameNumber, uint8_t* data, uint32_t bytes) override {
        PatternGenerator::fill(frameNumber, data, bytes);
        if (frameNumber == 1) data[0] = data[1] = 0xFF;
    }
};

TEST_F(Frames, SliceStartingWithFFFFIsNotReported) {
    ASSERT_EQ(open(3), 0);
    cam_->setFrameStatus(0, 0);
    cam_->setFrameGenerator(std::make_shared<NoHeaderOnFrameOne>());
    Reports& reports = keep<Reports>();
    Buffers& bufs = keep<Buffers>(4, 125 * kPacket, 2, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(3));
    ASSERT_TRUE(cam_->waitStreamEnd(5000));
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, (std::vector<int32_t>(3, BUSL_FRAME_RECEIVED)));
    EXPECT_EQ(reports.address,
              (std::vector<void*>{bufs.memory[0].data(), bufs.memory[2].data(), bufs.memory[3].data()}));
}

// Frame buffers smaller than the frames they would receive are refused:
// the stream would otherwise be written past their ends.
TEST_F(Frames, BuffersSmallerThanTheirFramesAreRefused) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    const uint32_t frame = 8 * kPacket;
    struct Case {
        int count;
        int32_t frames;
    };
    for (const Case& k : {Case{4, 2}, Case{4, -1}}) {
        Buffers& bufs = keep<Buffers>(k.count, frame - 4, k.frames, &reports, 4);
        EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_ERR_BAD_PARAMETER) << k.frames;
        for (auto& m : bufs.memory)
            EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](uint8_t b) { return b == 0xEE; }));
    }
    EXPECT_EQ(cam_->framesSent(), 0u);
    // Larger buffers are fine.
    Buffers& big = keep<Buffers>(2, frame + 100, 2, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, big.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(2));
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, (std::vector<int32_t>(2, BUSL_FRAME_COMPLETE)));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reports.address[size_t(i)], big.memory[size_t(i)].data());
        EXPECT_EQ(big.memory[size_t(i)][frame], 0xEE);   // nothing past the frame
    }
}

// One buffer holding every frame of the run: each frame is reported with
// its own place in that buffer, never as a completed frame without one.
TEST_F(Frames, SingleBufferReportsEveryFrameAtItsOffset) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    const uint32_t frame = 8 * kPacket;
    Buffers& bufs = keep<Buffers>(1, 3 * frame, 3, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(3));
    std::lock_guard<std::mutex> g(reports.m);
    for (uint32_t f = 0; f < 3; ++f) {
        EXPECT_EQ(reports.status[f], BUSL_FRAME_COMPLETE) << f;
        EXPECT_EQ(reports.address[f], bufs.memory[0].data() + f * frame) << f;
        EXPECT_EQ(reports.size[f], frame) << f;
        size_t bad = 0;
        for (uint32_t i = 0; i < frame; ++i) bad += bufs.memory[0][f * frame + i] != SimCamera::FrameByte(f, i);
        EXPECT_EQ(bad, 0u) << f;
    }
}

TEST_F(Frames, StartChecksItsArguments) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    Buffers& few = keep<Buffers>(1, 8 * kPacket, -1, &reports);   // continuous needs two passes of buffers
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, few.acq), BUSL_ERR_BAD_PARAMETER);
    Buffers& small = keep<Buffers>(1, 100, 3, &reports);          // one buffer must hold every frame
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, small.acq), BUSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, nullptr), BUSL_ERR_BAD_PARAMETER);
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ring.acq->n = 45;
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_ERR_BAD_PARAMETER);
    ring.acq->n = 0;
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_ERR_ACQUISITION_RUNNING);
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
}

TEST_F(Frames, AbortStopsAContinuousStream) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    reports.frameBytes = 0;
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(10));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    size_t after = reports.count();
    EXPECT_FALSE(cam_->streaming());
    EXPECT_EQ(reports.count(), after);
    // The device is ready for the next start.
    ASSERT_EQ(open(1), 0);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(after + 3));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
}

TEST_F(Frames, AbortFromInsideTheFrameCallback) {
    for (bool header : {false, true}) {
        const int32_t type = header ? 3 : 1;
        ASSERT_EQ(open(type), 0);
        cam_->setFrameStatus(header ? 0 : 5, 0);
        Reports& reports = keep<Reports>();
        auto aborted = std::make_shared<std::atomic<bool>>(false);
        reports.inside = [lo = lo_, hi = hi_, aborted](int32_t, FrameBufferEntry*) {
            if (aborted->exchange(true)) return;
            EXPECT_EQ(BusL_AbortAcquisition(lo, hi), BUSL_OK);
        };
        Buffers& ring = keep<Buffers>(4, header ? 125 * kPacket : 8 * kPacket, -1, &reports);
        ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
        ASSERT_TRUE(reports.waitFor(1)) << header;
        EXPECT_TRUE(cam_->waitStreamEnd(5000)) << header;
        EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    }
}

// An abort from a header frame's callback, on the frame thread, while the
// camera's status for that frame waits for the frame thread to be done with
// it: the abort ends that wait instead of waiting for the report itself.
TEST_F(Frames, AbortInsideAFrameCallbackWhileItsStatusWaitsForTheFrame) {
    // The clock stands still: the status waits for the frame however long
    // the callback takes on a loaded machine.
    pfbase::ManualClock clock(5000);
    pfbase::ScopedClockWaits follow(clock);
    ASSERT_EQ(open(3), 0);
    cam_->setFrameStatus(BUSL_FRAME_COMPLETE, 0);
    std::atomic<int> statuses{0};
    fw1394::SetRequestHook([&statuses](fw1394::RequestPoint point, uint32_t code) {
        if (point == fw1394::RequestPoint::WaitEnded && code == fw1394::ioctl::kBufferedReception) ++statuses;
    });
    struct Unhook {
        ~Unhook() { fw1394::SetRequestHook(nullptr); }
    } unhook;
    Reports& reports = keep<Reports>();
    auto aborted = std::make_shared<std::atomic<bool>>(false);
    reports.inside = [lo = lo_, hi = hi_, aborted, &statuses](int32_t, FrameBufferEntry*) {
        if (aborted->exchange(true)) return;
        // The frame's status comes in meanwhile; its report then waits.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (statuses == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(pfbase::WaitForClockWaitEndingAt(5000 + 3000, 20000));
        EXPECT_EQ(BusL_AbortAcquisition(lo, hi), BUSL_OK);
    };
    Buffers& ring = keep<Buffers>(4, 125 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_TRUE(cam_->waitStreamEnd(5000));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    EXPECT_GE(statuses.load(), 1);
    // Nothing was reported after the abort began.
    EXPECT_EQ(reports.count(), 1u);
}

TEST_F(Frames, UserStatusAndUnfoundBuffers) {
    ASSERT_EQ(open(1), 0);
    cam_->setFrameStatus(254, 9);
    Reports& reports = keep<Reports>();
    Buffers& bufs = keep<Buffers>(2, 8 * kPacket, 2, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(2));
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, (std::vector<int32_t>{9, 9}));
    EXPECT_EQ(reports.address[0], nullptr);
}

struct Removals {
    std::mutex m;
    std::vector<std::pair<int32_t, uint64_t>> events;
    pfbase::Event removed{true, false};
};

void BUSL_CALL OnBusEvent(int32_t code, uintptr_t user, uint32_t, uint32_t, uint32_t lo, uint32_t hi) {
    auto* r = reinterpret_cast<Removals*>(user);
    std::lock_guard<std::mutex> g(r->m);
    r->events.emplace_back(code, (uint64_t(hi) << 32) | lo);
    if (code == 3) r->removed.set();
}

// A paced camera and a run of one frame into one buffer, under a general
// callback: a reset's "nodes changed" then reaches the run.
class PacedFrames : public Frames {
protected:
    void SetUp() override {
        Frames::SetUp();
        ASSERT_EQ(BusL_Init(&OnBusEvent, reinterpret_cast<uintptr_t>(&keep<Removals>())), BUSL_OK);
        cam_->setPaced(true);
        ASSERT_EQ(open(1), BUSL_OK);
    }
    Reports& reports_ = keep<Reports>();
    Buffers& bufs_ = keep<Buffers>(1, 8 * kPacket, 1, &reports_);
};

TEST_F(Frames, BusResetDuringAStreamMarksAGapOnly) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(3));
    SimBus::Instance().busReset();
    ASSERT_TRUE(reports.waitFor(8));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    std::lock_guard<std::mutex> g(reports.m);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(reports.status[i], BUSL_FRAME_COMPLETE) << i;
}

// A single frame whose stream a bus reset cut before its first packet, and
// reception back only once the paced camera had sent the whole frame and its
// status into a channel nobody received: the frame's bytes never come. Once
// a status may no longer follow its frame (3 s on the test clock after the
// restart), the status reports the frame not found and the run can end.
TEST_F(PacedFrames, AFrameSentWhileAResetLeftNobodyReceivingIsReportedNotFound) {
    Reports& reports = reports_;
    Buffers& bufs = bufs_;
    // The allocation after the reset waits until the test lets it go.
    testwait::Signal again;
    std::atomic<int> allocations{0};
    fw1394::SetRequestHook([&](fw1394::RequestPoint point, uint32_t code) {
        if (point == fw1394::RequestPoint::Completing && code == fw1394::ioctl::kIsoAllocRes && ++allocations == 2)
            again.wait("the test to let reception come back");
    });
    struct Unhook {
        testwait::Signal& again;
        ~Unhook() {
            again.set();
            fw1394::SetRequestHook(nullptr);
        }
    } unhook{again};
    const int resets = SimBus::Instance().busResetCount();
    cam_->resetBusAt(0, 0);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(testwait::Until([&] { return allocations.load() >= 2 && !cam_->streaming(); },
                                "the camera's frame while the allocation after the reset waits"));
    pfbase::ManualClock clock(5000);
    pfbase::ScopedClockWaits follow(clock);
    again.set();
    ASSERT_TRUE(testwait::Until([] { return pfbase::WaitForClockWaitEndingAt(5000 + 3000, 0); },
                                "the status's wait for its frame"));
    clock.advanceMillis(2999);
    ASSERT_TRUE(pfbase::WaitForClockWaitEndingAt(5000 + 3000, 20000));
    EXPECT_EQ(reports.count(), 0u);
    clock.advanceMillis(1);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    EXPECT_EQ(SimBus::Instance().busResetCount(), resets + 1);
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, std::vector<int32_t>{BUSL_FRAME_RECEIVED});
    EXPECT_EQ(reports.address, std::vector<void*>{nullptr});
}

// A reset before a frame's first packet cuts nothing when reception is back
// before that packet leaves: the frame comes whole, into the buffer the run
// gave again, and its status reports it with that buffer, once. The camera
// holds its stream after the reset until the host has started reception
// again, the order a quick host meets.
TEST_F(PacedFrames, AFrameWhoseFirstPacketFollowsTheRestartAfterAResetIsWhole) {
    Reports& reports = reports_;
    Buffers& bufs = bufs_;
    reports.frameBytes = 8 * kPacket;
    // The run's start, then the restart after the reset.
    testwait::Signal restarted;
    std::atomic<int> starts{0};
    fw1394::SetRequestHook([&](fw1394::RequestPoint point, uint32_t code) {
        if (point == fw1394::RequestPoint::Completing && code == fw1394::ioctl::kIsoStart && ++starts == 2)
            restarted.set();
    });
    cam_->onBusResetMade([&] { EXPECT_TRUE(restarted.wait("reception again after the reset")); });
    struct Unhook {
        testwait::Signal& restarted;
        SimCamera& cam;
        ~Unhook() {
            restarted.set();
            cam.onBusResetMade(nullptr);
            fw1394::SetRequestHook(nullptr);
        }
    } unhook{restarted, *cam_};
    const int resets = SimBus::Instance().busResetCount();
    cam_->resetBusAt(0, 0);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(1));
    ASSERT_TRUE(cam_->waitStreamEnd(10000));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    EXPECT_EQ(SimBus::Instance().busResetCount(), resets + 1);
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, std::vector<int32_t>{BUSL_FRAME_COMPLETE});
    EXPECT_EQ(reports.address, std::vector<void*>{bufs.memory[0].data()});
    EXPECT_EQ(reports.exact, std::vector<bool>{true});
}

// The status of a frame a reset cut comes in once its run has ended with the
// frame's tail, and the status receiver takes it up only after the next run
// has started: it is about the run that ended and reported to nobody. The
// next run's frame is reported once, under its own status, with its buffer.
// The test holds the status receiver, with the cut frame's status in, until
// the next start has been answered; the cut frame's status tells itself
// apart from the next frame's.
TEST_F(PacedFrames, AStatusTakenUpAfterTheNextStartIsNotAboutThatRun) {
    Reports& reports = reports_;
    Buffers& bufs = bufs_;
    // As the camera core runs: a finite run then ends once its statuses are
    // in or overdue, and tells of a frame it never got.
    ASSERT_EQ(BusL_InternConfig(lo_, hi_, reinterpret_cast<int32_t*>(uintptr_t(1)), BUSL_CONFIG_HOLD_FRAMES),
              BUSL_CONFIG_DONE);
    cam_->setFrameStatus(BUSL_FRAME_COMPLETE_ALT, 0);
    testwait::Signal restarted, started;
    std::atomic<int> starts{0};
    std::atomic<bool> holdStatus{true};
    fw1394::SetRequestHook([&](fw1394::RequestPoint point, uint32_t code) {
        if (point == fw1394::RequestPoint::Completing && code == fw1394::ioctl::kIsoStart && ++starts == 2)
            restarted.set();
        // The first status in is the cut frame's.
        if (point == fw1394::RequestPoint::WaitEnded && code == fw1394::ioctl::kBufferedReception &&
            holdStatus.exchange(false)) {
            EXPECT_TRUE(started.wait("the next run's start"));
        }
    });
    // Reception is back before the rest of the frame leaves: it comes as the
    // frame's tail.
    cam_->onBusResetMade([&] { EXPECT_TRUE(restarted.wait("reception again after the reset")); });
    struct Unhook {
        testwait::Signal& restarted;
        testwait::Signal& started;
        SimCamera& cam;
        ~Unhook() {
            restarted.set();
            started.set();
            cam.onBusResetMade(nullptr);
            fw1394::SetRequestHook(nullptr);
        }
    } unhook{restarted, started, *cam_};
    cam_->resetBusAt(0, 1);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    // The run ends with the tail and says so.
    ASSERT_TRUE(reports.waitFor(1));
    ASSERT_TRUE(cam_->waitStreamEnd(10000));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    cam_->setFrameStatus(BUSL_FRAME_COMPLETE, 0);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    started.set();
    ASSERT_TRUE(reports.waitFor(2));
    ASSERT_TRUE(cam_->waitStreamEnd(10000));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, (std::vector<int32_t>{BUSL_FRAME_RECEIVED, BUSL_FRAME_COMPLETE}));
    EXPECT_EQ(reports.address, (std::vector<void*>{nullptr, bufs.memory[0].data()}));
}

// A single frame whose every packet went missing on the bus: its "frame
// complete" status comes, and no byte of the frame ever does. Once a status
// may no longer follow its frame (3 s on the test clock), the status
// reports the frame not found instead of waiting for it until an abort.
TEST_F(Frames, AFrameWhosePacketsAllWentMissingIsReportedNotFound) {
    ASSERT_EQ(open(1), 0);
    // As the camera core runs: the run ends once every frame is reported.
    ASSERT_EQ(BusL_InternConfig(lo_, hi_, reinterpret_cast<int32_t*>(uintptr_t(1)), BUSL_CONFIG_HOLD_FRAMES),
              BUSL_CONFIG_DONE);
    Reports& reports = keep<Reports>();
    Buffers& bufs = keep<Buffers>(1, 8 * kPacket, 1, &reports);
    pfbase::ManualClock clock(5000);
    pfbase::ScopedClockWaits follow(clock);
    cam_->dropPackets(0, 0, 8);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(testwait::Until([] { return pfbase::WaitForClockWaitEndingAt(5000 + 3000, 0); },
                                "the status's wait for its frame"));
    EXPECT_EQ(reports.count(), 0u);
    clock.advanceMillis(3000);
    ASSERT_TRUE(reports.waitFor(1));
    // The run has ended with that report: a next start needs no abort
    // before it (its frame goes missing as well).
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(testwait::Until([] { return pfbase::WaitForClockWaitEndingAt(8000 + 3000, 0); },
                                "the next run's status's wait for its frame"));
    clock.advanceMillis(3000);
    ASSERT_TRUE(reports.waitFor(2));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, (std::vector<int32_t>{BUSL_FRAME_RECEIVED, BUSL_FRAME_RECEIVED}));
    EXPECT_EQ(reports.address, (std::vector<void*>{nullptr, nullptr}));
}

// A frame whose last packet came short (fewer bytes than the camera
// announced for it) is reported at the bytes that came: the rest of its
// buffer still holds what an earlier frame left there.
TEST_F(PacedFrames, AFrameEndingInAShortPacketIsReportedAtTheBytesThatCame) {
    constexpr uint32_t kShort = 8 * kPacket - 100;
    cam_->setFrameTypes({SimFrameType{1, 1, 8, false, kShort}});
    ASSERT_EQ(open(1), BUSL_OK);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs_.acq), BUSL_OK);
    ASSERT_TRUE(reports_.waitFor(1));
    ASSERT_TRUE(cam_->waitStreamEnd(10000));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    std::lock_guard<std::mutex> g(reports_.m);
    EXPECT_EQ(reports_.status, std::vector<int32_t>{BUSL_FRAME_COMPLETE});
    EXPECT_EQ(reports_.address, std::vector<void*>{bufs_.memory[0].data()});
    EXPECT_EQ(reports_.size, std::vector<uint32_t>{kShort});
}

// A single frame the camera calls incomplete, in a run that holds its
// frames as the camera core runs: its status tells the caller of the frame,
// once; the run's end adds nothing of it.
TEST_F(PacedFrames, AnIncompleteFrameIsReportedOnce) {
    ASSERT_EQ(BusL_InternConfig(lo_, hi_, reinterpret_cast<int32_t*>(uintptr_t(1)), BUSL_CONFIG_HOLD_FRAMES),
              BUSL_CONFIG_DONE);
    cam_->setFrameStatus(BUSL_FRAME_INCOMPLETE, 0);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs_.acq), BUSL_OK);
    ASSERT_TRUE(reports_.waitFor(1));
    ASSERT_TRUE(cam_->waitStreamEnd(10000));
    // The next start waits until the run has ended, with what it told.
    cam_->setFrameStatus(BUSL_FRAME_COMPLETE, 0);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs_.acq), BUSL_OK);
    ASSERT_TRUE(reports_.waitFor(2));
    ASSERT_TRUE(cam_->waitStreamEnd(10000));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    std::lock_guard<std::mutex> g(reports_.m);
    EXPECT_EQ(reports_.status, (std::vector<int32_t>{BUSL_FRAME_INCOMPLETE, BUSL_FRAME_COMPLETE}));
}

TEST_F(Frames, RemovalDuringAStream) {
    Removals& removals = keep<Removals>();
    ASSERT_EQ(BusL_Init(&OnBusEvent, reinterpret_cast<uintptr_t>(&removals)), BUSL_OK);
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(3));
    SimBus::Instance().detach(cam_);
    EXPECT_FALSE(cam_->streaming());
    // Everything after the removal fails cleanly and nothing hangs.
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    EXPECT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK);
    size_t seen = reports.count();
    EXPECT_EQ(BusL_GetFrameTransferMode(lo_, hi_), BUSL_TRANSFER_CLOSED);
    EXPECT_EQ(reports.count(), seen);
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
    // The removal reached the general callbacks with the camera's id.
    ASSERT_EQ(removals.removed.wait(5000), pfbase::WaitResult::Signaled);
    std::lock_guard<std::mutex> g(removals.m);
    ASSERT_FALSE(removals.events.empty());
    EXPECT_EQ(removals.events.back(), std::make_pair(3, cam_->uniqueId()));
}

} // namespace
