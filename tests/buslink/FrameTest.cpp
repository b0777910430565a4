#include "fw1394/BusFixture.h"
#include "fw1394/FrameReports.h"

#include "base/Sync.h"
#include "base/Thread.h"

#include <atomic>
#include <cstring>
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
    ASSERT_EQ(BusL_ConfigureFrame(lo_, hi_, f), 0);
    auto sent = cam_->lastConfigure();
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent[0], 12u | (48u << 8) | (1u << 16));   // length byte 48, variant 0
    EXPECT_EQ(sent[11], (30u << 24) | 10u);             // entry 10, value cut to 24 bits
    EXPECT_EQ(BusL_ConfigureFrameEx(lo_, hi_, f, 3), 5);
    EXPECT_EQ(BusL_ConfigureFrameEx(lo_, hi_, nullptr, 0), 5);
    ASSERT_EQ(BusL_ConfigureFrameInterim(lo_, hi_, f), 0);
    EXPECT_EQ(cam_->lastConfigure()[0] >> 24, 1u);

    // Values of listed ids, and the header flag of frame type 2.
    f->count = 2;
    f->selector = 0x01;
    f->entries[0].id = 21;
    f->entries[1].id = 48;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), 0);
    EXPECT_EQ(f->entries[0].id, 21);
    EXPECT_EQ(f->entries[0].value, 1);
    EXPECT_EQ(f->entries[1].id, 48);
    f->count = 1;
    f->selector = 0x02;
    f->entries[0].id = 48;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), 0);
    EXPECT_EQ((f->entries[0].value >> 9) & 1, 1);
    // All values in chunks: the chunk count comes from id 10.
    f->count = 3;
    f->selector = 0x0B000000;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), 0);
    EXPECT_EQ(f->entries[0].value, 11);   // the 11 features configured
    f->selector = 0x10000000;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), 0);
    EXPECT_EQ(f->entries[0].value, 5);
    EXPECT_EQ(f->entries[0].id, 10);
    EXPECT_EQ(f->entries[2].id, 1);
    // The supported-id list is cut at the caller's record.
    f->count = 3;
    f->selector = 0x11000000;
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), 0);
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
    ASSERT_EQ(BusL_OpenFrameTransfer(lo_, hi_, seq), 0);
    EXPECT_EQ(seq->count, 1);
    EXPECT_EQ(seq->entries[0].bytes, int32_t(8 * kPacket));
    EXPECT_EQ(block[4 + 12], 0xCC);
    cam_->setOpenAnswerExtra(0);

    int32_t bytes = 0;
    ASSERT_EQ(open(1, &bytes), 0);
    EXPECT_EQ(bytes, int32_t(8 * kPacket));
    EXPECT_EQ(BusL_GetFrameTransferMode(lo_, hi_), 1);
    FRAME_SEQUENCE* big = BusL_Alloc_FRAME_SEQUENCE(45);
    big->count = 45;
    EXPECT_EQ(BusL_OpenFrameTransfer(lo_, hi_, big), 5);
    BusL_Free(big);
    EXPECT_EQ(BusL_CloseFrameTransfer(lo_, hi_), 0);
    EXPECT_EQ(BusL_GetFrameTransferMode(lo_, hi_), -1);

    // The open answer's failures; the close sent before each open passes.
    struct Case {
        fw1394::Fault::Kind kind;
        uint32_t status;
        BusLResult expected;
    };
    const Case cases[] = {
        {fw1394::Fault::kBadEcho, 0, 38},
        {fw1394::Fault::kErrorStatus, 3, 32},
        {fw1394::Fault::kErrorStatus, 11, 32},
        {fw1394::Fault::kErrorStatus, 5, 34},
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
        EXPECT_EQ(BusL_GetFrameTransferMode(lo_, hi_), -1);
    }
}

TEST_F(Frames, HundredFramesArriveByteExact) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    reports.frameBytes = 8 * kPacket;
    Buffers& bufs = keep<Buffers>(100, 8 * kPacket, 100, &reports);
    for (int run = 0; run < 2; ++run) {
        // The finite run ends by itself: the second start needs no abort.
        ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), 0) << run;
        ASSERT_TRUE(reports.waitFor(100));
        std::lock_guard<std::mutex> g(reports.m);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(reports.status[i], 5) << i;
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
    // 1000 packets per frame: a slice of 200 packets, then one of 800. The
    // header slice reports the frame; the rest of it may still be arriving.
    ASSERT_EQ(open(2), 0);
    Reports& reports = keep<Reports>();
    cam_->setFrameStatus(0, 0);
    Buffers& bufs = keep<Buffers>(4, 1000 * kPacket, 2, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), 0);
    ASSERT_TRUE(reports.waitFor(4));
    for (int i = 0; i < 400 && cam_->streaming(); ++i) pfbase::Sleep(5);
    ASSERT_FALSE(cam_->streaming());
    std::lock_guard<std::mutex> g(reports.m);
    for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(reports.status[size_t(f)], 7) << f;   // complete, reported from the stream
        EXPECT_EQ(reports.address[size_t(f)], bufs.memory[size_t(f)].data()) << f;
        size_t bad = 0;
        for (uint32_t i = 0; i < 1000 * kPacket; ++i)
            bad += bufs.memory[size_t(f)][i] != SimCamera::FrameByte(uint32_t(f), i);
        EXPECT_EQ(bad, 0u) << f;
    }
}

TEST_F(Frames, IncompleteFrameIsReportedAndTheStreamGoesOn) {
    ASSERT_EQ(open(3), 0);
    cam_->setFrameStatus(0, 0);
    cam_->dropPackets(2, 100, 3);
    cam_->gapAt(4, 7);
    Reports& reports = keep<Reports>();
    reports.frameBytes = 125 * kPacket;
    Buffers& bufs = keep<Buffers>(8, 125 * kPacket, 4, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), 0);
    ASSERT_TRUE(reports.waitFor(8));
    std::lock_guard<std::mutex> g(reports.m);
    const std::vector<int32_t> expected{7, 7, 6, 7, 7, 7, 7, 7};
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
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), 0);
    ASSERT_TRUE(reports.waitFor(3));
    for (int i = 0; i < 400 && cam_->streaming(); ++i) pfbase::Sleep(5);
    ASSERT_FALSE(cam_->streaming());
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, (std::vector<int32_t>{7, 7, 7}));
    EXPECT_EQ(reports.address,
              (std::vector<void*>{bufs.memory[0].data(), bufs.memory[2].data(), bufs.memory[3].data()}));
}

TEST_F(Frames, StartChecksItsArguments) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    Buffers& few = keep<Buffers>(1, 8 * kPacket, -1, &reports);   // continuous needs two passes of buffers
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, few.acq), 5);
    Buffers& small = keep<Buffers>(1, 100, 3, &reports);          // one buffer must hold every frame
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, small.acq), 5);
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, nullptr), 5);
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ring.acq->n = 45;
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 5);
    ring.acq->n = 0;
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 0);
    EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 16);
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);
}

TEST_F(Frames, AbortStopsAContinuousStream) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    reports.frameBytes = 0;
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 0);
    ASSERT_TRUE(reports.waitFor(10));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);
    size_t after = reports.count();
    EXPECT_FALSE(cam_->streaming());
    EXPECT_EQ(reports.count(), after);
    // The device is ready for the next start.
    ASSERT_EQ(open(1), 0);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 0);
    ASSERT_TRUE(reports.waitFor(after + 3));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);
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
            EXPECT_EQ(BusL_AbortAcquisition(lo, hi), 0);
        };
        Buffers& ring = keep<Buffers>(4, header ? 125 * kPacket : 8 * kPacket, -1, &reports);
        ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 0);
        ASSERT_TRUE(reports.waitFor(1)) << header;
        for (int i = 0; i < 200 && cam_->streaming(); ++i) pfbase::Sleep(5);
        EXPECT_FALSE(cam_->streaming()) << header;
        EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);
    }
}

TEST_F(Frames, UserStatusAndUnfoundBuffers) {
    ASSERT_EQ(open(1), 0);
    cam_->setFrameStatus(254, 9);
    Reports& reports = keep<Reports>();
    Buffers& bufs = keep<Buffers>(2, 8 * kPacket, 2, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), 0);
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

TEST_F(Frames, BusResetDuringAStreamMarksAGapOnly) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 0);
    ASSERT_TRUE(reports.waitFor(3));
    SimBus::Instance().busReset();
    ASSERT_TRUE(reports.waitFor(8));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);
    std::lock_guard<std::mutex> g(reports.m);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(reports.status[i], 5) << i;
}

TEST_F(Frames, RemovalDuringAStream) {
    Removals& removals = keep<Removals>();
    ASSERT_EQ(BusL_Init(&OnBusEvent, reinterpret_cast<uintptr_t>(&removals)), 0);
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 0);
    ASSERT_TRUE(reports.waitFor(3));
    SimBus::Instance().detach(cam_);
    EXPECT_FALSE(cam_->streaming());
    // Everything after the removal fails cleanly and nothing hangs.
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);
    EXPECT_EQ(BusL_DisconnectCamera(lo_, hi_), 0);
    size_t seen = reports.count();
    EXPECT_EQ(BusL_GetFrameTransferMode(lo_, hi_), -1);
    EXPECT_EQ(reports.count(), seen);
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
    // The removal reached the general callbacks with the camera's id.
    ASSERT_EQ(removals.removed.wait(5000), pfbase::WaitResult::Signaled);
    std::lock_guard<std::mutex> g(removals.m);
    ASSERT_FALSE(removals.events.empty());
    EXPECT_EQ(removals.events.back(), std::make_pair(3, cam_->uniqueId()));
}

} // namespace
