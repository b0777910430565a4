// The transport checked against hand-written wire bytes, so a misreading
// shared by the transport and the simulated camera cannot pass, and the
// faults a camera or a caller can provoke around frame buffers, start
// failures and command lists.
#include "fw1394/BusFixture.h"
#include "fw1394/FrameReports.h"

#include "base/Sync.h"
#include "base/Thread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace bustest;
using fw1394::Fault;
using fw1394::SimBus;
using fw1394::SimCamera;
using fw1394::SimFrameType;

constexpr uint32_t kPacket = 512;

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

// A camera that answers chosen requests with bytes written here by hand
// instead of through the simulator's own encoder.
class GoldenCamera : public SimCamera {
public:
    std::vector<uint8_t> commandAnswer;   // 132 wire bytes for channel 1
    std::vector<uint8_t> openAnswer;      // wire bytes for channel 5
    std::atomic<bool> refuseStarts{false};   // answer code 1 with status 3, start nothing

protected:
    void onPacket(const fw1394::RegisterModel::Packet& p) override {
        const bool single = p.offset == 0x30 && ((p.quadlets[0] >> 8) & 0xFF) == 0;
        const bool open = p.offset == 0x60 && (p.quadlets[0] & 0xFF) == 0;
        const bool start = p.offset == 0x60 && (p.quadlets[0] & 0xFF) == 1;
        if (start && refuseStarts) return write(5, {0x03, 0x00, 0x00, 0x01});
        if (single && !commandAnswer.empty()) return write(1, commandAnswer);
        if (open && !openAnswer.empty()) return write(5, openAnswer);
        SimCamera::onPacket(p);
    }

private:
    void write(int channel, const std::vector<uint8_t>& wire) {
        uint64_t start = 0;
        ASSERT_TRUE(channelRange(channel, &start));
        SimBus::Instance().nodeWrite(start, wire.data(), uint32_t(wire.size()));
    }
};

class Review : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        cam_ = std::make_shared<GoldenCamera>();
        cam_->setStream(3, 2, kPacket);
        cam_->setFrameTypes({SimFrameType{1, 1, 8, false}, SimFrameType{2, 2, 1000, true}});
        SimBus::Instance().attach(cam_);
        start(*cam_, true);
    }
    void TearDown() override {
        BusL_DisconnectCamera(lo_, hi_);
        BusFixture::TearDown();
    }
    // Wire bytes of the register writes at `offset`, in order.
    std::vector<std::vector<uint8_t>> written(uint32_t offset) const {
        std::vector<std::vector<uint8_t>> v;
        for (const auto& a : cam_->accesses())
            if (a.write && a.offset == offset) v.push_back(a.wire);
        return v;
    }
    static std::vector<uint8_t> Request48(std::initializer_list<int> head) {
        std::vector<uint8_t> b = Bytes(head);
        b.resize(48, 0);
        return b;
    }
    std::shared_ptr<GoldenCamera> cam_;
};

// What the transport puts on the wire, byte for byte.
TEST_F(Review, RequestsOnTheWireByteForByte) {
    // Connect: the valid marker, then the channel ranges placed one after
    // the other from 0x0000A000_00000000 in the order the channels come up
    // (1: 132 bytes, 2: 132, 5: 192, 4: 8), each registered as
    // (start low, channel << 16 | start high).
    EXPECT_EQ(written(0x08).front(), Bytes({0x56, 0x41, 0x4C, 0x44}));
    EXPECT_EQ(written(0x10), (std::vector<std::vector<uint8_t>>{
                                 Bytes({0, 0, 0x00, 0x00, 0, 1, 0xA0, 0}),
                                 Bytes({0, 0, 0x00, 0x84, 0, 2, 0xA0, 0}),
                                 Bytes({0, 0, 0x01, 0x08, 0, 5, 0xA0, 0}),
                                 Bytes({0, 0, 0x01, 0xC8, 0, 4, 0xA0, 0}),
                             }));

    cam_->clearAccesses();
    FRAME_FEATURES* f = BusL_Alloc_FRAME_FEATURES(2);
    f->count = 2;
    f->selector = 0xAB000005;
    f->entries[0] = FrameFeatureEntry{0x114, 0x7123456};
    f->entries[1] = FrameFeatureEntry{48, 1};
    ASSERT_EQ(BusL_ConfigureFrameEx(lo_, hi_, f, 2), 0);
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), 0);   // values of the listed ids
    BusL_Free(f);
    ASSERT_EQ(open(2), 0);
    ASSERT_EQ(BusL_CloseFrameTransfer(lo_, hi_), 0);
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);   // nothing open: no request
    EXPECT_EQ(written(0x60), (std::vector<std::vector<uint8_t>>{
                                 // configure: code 12, length 8, selector low byte 5, variant 2;
                                 // entries (id low byte << 24) | value bits 0-23
                                 Request48({0x02, 0x05, 0x08, 0x0C, 0x14, 0x12, 0x34, 0x56, 0x30, 0, 0, 1}),
                                 // query: code 13, 2 ids, selector low byte, selector top byte; ids LSB first
                                 Request48({0xAB, 0x05, 0x02, 0x0D, 0, 0, 0x30, 0x14}),
                                 Request48({0, 0, 0, 0x0F}),                   // close before open
                                 Request48({0, 0, 0x01, 0x00, 0, 0, 0, 0x02}),   // open: 1 type, id 2
                                 Request48({0, 0, 0, 0x0F}),                   // close
                             }));

    // A start: header query of the type, then code 1, passes 1, flags 2.
    ASSERT_EQ(open(1), 0);
    cam_->clearAccesses();
    Reports& reports = keep<Reports>();
    Buffers& bufs = keep<Buffers>(1, 8 * kPacket, 1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), 0);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(written(0x60), (std::vector<std::vector<uint8_t>>{
                                 Request48({0, 0x01, 0x01, 0x0D, 0, 0, 0, 0x30}),
                                 Request48({0x02, 0x01, 0x00, 0x01}),
                             }));
    // Aborting an open transfer sends code 10.
    cam_->clearAccesses();
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);
    EXPECT_EQ(written(0x60), (std::vector<std::vector<uint8_t>>{Request48({0, 0, 0, 0x0A})}));

    // A single command: quadlet 0 zero, then the command bytes as host-order
    // quadlets.
    cam_->clearAccesses();
    uint8_t answer[128] = {};
    CameraCommand c{};
    for (int i = 0; i < 32; ++i) c.command[i] = uint8_t(0x40 + i);
    c.response = answer;
    c.timeoutMs = 1000;
    c.tag = 0x77;
    ASSERT_EQ(BusL_OperateCommand(lo_, hi_, &c), 0);
    std::vector<uint8_t> packet = Bytes({0, 0, 0, 0});
    for (int q = 0; q < 8; ++q)
        for (int b = 3; b >= 0; --b) packet.push_back(uint8_t(0x40 + 4 * q + b));
    EXPECT_EQ(written(0x30), (std::vector<std::vector<uint8_t>>{packet}));

    // A data request: kind word, length as given, transfer range (after the
    // 8-byte completion range that follows the channel ranges), completion
    // range, camera address.
    cam_->clearAccesses();
    uint8_t data[10] = {};
    uint32_t address[2] = {0x01020304, 0xA0B0C0D0};
    ASSERT_EQ(BusL_WriteDataToCamera(lo_, hi_, sizeof data, data, 0x104, 0x201, address, 1000), 0);
    EXPECT_EQ(written(0x90), (std::vector<std::vector<uint8_t>>{Bytes({
                                 0x5A, 0xAA, 0x04, 0x01, 0, 0, 0, 10,             //
                                 0, 0, 0x01, 0xD8, 0, 0, 0xA0, 0,                 // transfer
                                 0, 0, 0x01, 0xD0, 0, 0, 0xA0, 0,                 // completion
                                 0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0,  //
                             })}));

    // Disconnect withdraws the channels and writes the invalid marker.
    cam_->clearAccesses();
    ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), 0);
    EXPECT_EQ(written(0x10), (std::vector<std::vector<uint8_t>>{
                                 Bytes({0, 0, 0, 0, 0x80, 0x02, 0, 0}),
                                 Bytes({0, 0, 0, 0, 0x80, 0x01, 0xA0, 0}),
                             }));
    EXPECT_EQ(written(0x08), (std::vector<std::vector<uint8_t>>{Bytes({0x46, 0x52, 0x45, 0x45})}));
}

// What the transport makes of answers written by hand.
TEST_F(Review, AnswersFromTheWireByteForByte) {
    // Command answer: quadlet 0 tag 0, kind 0, sequence 0; then the answer
    // proper, each quadlet most significant byte first: bytes 0..3 of the
    // answer are code 0x2A, status 0, 0x22, 0x33.
    std::vector<uint8_t> wire(132, 0);
    const uint8_t first[8] = {0, 0, 0, 0, 0x33, 0x22, 0x00, 0x2A};
    std::memcpy(wire.data(), first, 8);
    wire[131] = 0x99;   // answer byte 124
    cam_->commandAnswer = wire;
    uint8_t answer[128] = {};
    CameraCommand c{};
    c.command[0] = 0x2A;
    c.response = answer;
    c.timeoutMs = 1000;
    ASSERT_EQ(BusL_OperateCommand(lo_, hi_, &c), 0);
    EXPECT_EQ(answer[0], 0x2A);
    EXPECT_EQ(answer[2], 0x22);
    EXPECT_EQ(answer[3], 0x33);
    EXPECT_EQ(answer[124], 0x99);
    // Camera status in byte 1 (wire byte 6): 23 + status.
    cam_->commandAnswer[6] = 4;
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), 27);
    // An answer carrying a kind other than 0 in quadlet 0 is malformed.
    cam_->commandAnswer[6] = 0;
    cam_->commandAnswer[2] = 2;
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), 23);
    cam_->commandAnswer.clear();

    // Open answer: code 0, length 12, status 0; channel 3, speed 2, packet
    // 512; two frame types: 2 frames of 1000 packets, 1 frame of 0x012345.
    cam_->openAnswer = Bytes({0x00, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x02, 0x03, 0x02, 0x00, 0x03, 0xE8,
                              0x01, 0x01, 0x23, 0x45});
    FRAME_SEQUENCE* seq = BusL_Alloc_FRAME_SEQUENCE(2);
    seq->count = 2;
    seq->entries[0] = FrameSequenceEntry{7, -1, -1};
    seq->entries[1] = FrameSequenceEntry{8, -1, -1};
    ASSERT_EQ(BusL_OpenFrameTransfer(lo_, hi_, seq), 0);
    EXPECT_EQ(seq->count, 2);
    EXPECT_EQ(seq->entries[0].id, 7);
    EXPECT_EQ(seq->entries[0].frames, 2);
    EXPECT_EQ(seq->entries[0].bytes, 1000 * 512);
    EXPECT_EQ(seq->entries[1].frames, 1);
    EXPECT_EQ(seq->entries[1].bytes, 0x012345 * 512);
    // Status 7 in the top byte of quadlet 0: 29 + 7.
    cam_->openAnswer[0] = 7;
    EXPECT_EQ(BusL_OpenFrameTransfer(lo_, hi_, seq), 36);
    BusL_Free(seq);
    cam_->openAnswer.clear();
}

// Frame status packets written by hand: status in bits 16-23 of quadlet 0,
// user status in bits 24-31 of quadlet 1.
TEST_F(Review, FrameStatusPacketFromTheWire) {
    ASSERT_EQ(open(1), 0);
    cam_->setFrameStatus(0, 0);   // the camera itself reports nothing
    Reports& reports = keep<Reports>();
    Buffers& bufs = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), 0);
    uint64_t start = 0;
    ASSERT_TRUE(cam_->channelRange(4, &start));
    const uint8_t user9[8] = {0x00, 0xFE, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00};
    ASSERT_EQ(SimBus::Instance().nodeWriteHandled(start, user9, 8), fw1394::status::kSuccess);
    const uint8_t none[8] = {0x00, 0xFF, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00};
    ASSERT_EQ(SimBus::Instance().nodeWriteHandled(start, none, 8), fw1394::status::kSuccess);
    const uint8_t other[8] = {0xAA, 0x2C, 0xBB, 0xCC, 0x00, 0x11, 0x22, 0x33};
    ASSERT_EQ(SimBus::Instance().nodeWriteHandled(start, other, 8), fw1394::status::kSuccess);
    ASSERT_TRUE(reports.waitFor(2));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, (std::vector<int32_t>{9, 0x2C}));
}

// Frame buffers smaller than the frames they would receive are refused:
// the stream would otherwise be written past their ends.
TEST_F(Review, BuffersSmallerThanTheirFramesAreRefused) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    const uint32_t frame = 8 * kPacket;
    struct Case {
        int count;
        int32_t frames;
    };
    for (const Case& k : {Case{4, 2}, Case{4, -1}}) {
        Buffers& bufs = keep<Buffers>(k.count, frame - 4, k.frames, &reports, 4);
        EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), 5) << k.frames;
        for (auto& m : bufs.memory)
            EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](uint8_t b) { return b == 0xEE; }));
    }
    EXPECT_EQ(cam_->framesSent(), 0u);
    // Larger buffers are fine.
    Buffers& big = keep<Buffers>(2, frame + 100, 2, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, big.acq), 0);
    ASSERT_TRUE(reports.waitFor(2));
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, (std::vector<int32_t>{5, 5}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reports.address[size_t(i)], big.memory[size_t(i)].data());
        EXPECT_EQ(big.memory[size_t(i)][frame], 0xEE);   // nothing past the frame
    }
}

// One buffer holding every frame of the run: each frame is reported with
// its own place in that buffer, never as a completed frame without one.
TEST_F(Review, SingleBufferReportsEveryFrameAtItsOffset) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    const uint32_t frame = 8 * kPacket;
    Buffers& bufs = keep<Buffers>(1, 3 * frame, 3, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), 0);
    ASSERT_TRUE(reports.waitFor(3));
    std::lock_guard<std::mutex> g(reports.m);
    for (uint32_t f = 0; f < 3; ++f) {
        EXPECT_EQ(reports.status[f], 5) << f;
        EXPECT_EQ(reports.address[f], bufs.memory[0].data() + f * frame) << f;
        EXPECT_EQ(reports.size[f], frame) << f;
        size_t bad = 0;
        for (uint32_t i = 0; i < frame; ++i) bad += bufs.memory[0][f * frame + i] != SimCamera::FrameByte(f, i);
        EXPECT_EQ(bad, 0u) << f;
    }
}

// A start the camera refuses has released the stream when it returns: the
// next start is not told that a run is still active.
TEST_F(Review, RefusedStartLeavesTheDeviceReady) {
    ASSERT_EQ(open(1), 0);
    Reports& reports = keep<Reports>();
    Buffers& ring = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    for (int round = 0; round < 5; ++round) {
        cam_->refuseStarts = true;
        ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 48) << round;
        cam_->refuseStarts = false;
        EXPECT_EQ(BusL_StartAcquisition(lo_, hi_, ring.acq), 0) << round;
        const size_t before = reports.count();
        EXPECT_TRUE(reports.waitFor(before + 2)) << round;
        ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), 0);
        ASSERT_EQ(open(1), 0);
    }
}

struct ListAnswers {
    std::atomic<int> calls{0};
};

void BUSL_CALL OnAnswer(int32_t, uintptr_t user, CameraCommand*) {
    ++reinterpret_cast<ListAnswers*>(user)->calls;
}

// After a command list failed, its commands belong to the caller again: an
// answer the camera sends late is not written into them.
TEST_F(Review, LateAnswerToAFailedListIsDropped) {
    ListAnswers& got = keep<ListAnswers>();
    auto& answer = keep<std::array<uint8_t, 128>>();
    answer.fill(0x5A);
    CameraCommand& c = keep<CameraCommand>();
    c.command[0] = 0x31;
    c.response = answer.data();
    c.timeoutMs = 1000;
    c.tag = 0x12;
    CameraCommand* list[1] = {&c};
    cam_->addFault(Fault{Fault::kErrorStatus, true, 0x90, 0, 1, 0xE10});
    ASSERT_EQ(BusL_SendCommands(lo_, hi_, 1, list, &OnAnswer, reinterpret_cast<uintptr_t>(&got)), 20);
    // The camera answers the list command anyway (sequence 0, tag, kind 2).
    uint32_t late[33] = {};
    late[0] = 0x12 | (2u << 8);
    late[1] = 0x31;
    std::vector<uint8_t> wire(132);
    for (int i = 0; i < 33; ++i) {
        wire[size_t(4 * i)] = uint8_t(late[i] >> 24);
        wire[size_t(4 * i + 1)] = uint8_t(late[i] >> 16);
        wire[size_t(4 * i + 2)] = uint8_t(late[i] >> 8);
        wire[size_t(4 * i + 3)] = uint8_t(late[i]);
    }
    uint64_t start = 0;
    ASSERT_TRUE(cam_->channelRange(2, &start));
    ASSERT_EQ(SimBus::Instance().nodeWriteHandled(start, wire.data(), 132), fw1394::status::kSuccess);
    // A later list works as before and is the only one answered.
    cam_->clearFaults();
    uint8_t second[128] = {};
    CameraCommand d = c;
    d.response = second;
    CameraCommand* list2[1] = {&d};
    ASSERT_EQ(BusL_SendCommands(lo_, hi_, 1, list2, &OnAnswer, reinterpret_cast<uintptr_t>(&got)), 0);
    for (int i = 0; i < 500 && got.calls.load() == 0; ++i) pfbase::Sleep(2);
    EXPECT_EQ(got.calls.load(), 1);
    EXPECT_EQ(second[0], 0x31);
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](uint8_t b) { return b == 0x5A; }));
}

// A slot keeps the id of a camera it disconnected; requests for it reach
// the closed device: a command fails as its packet cannot be written (28),
// everything else with the device-handle error (1), and nothing reaches the
// camera or takes a host range.
TEST_F(Review, RequestsToADisconnectedCameraFailWithoutTouchingIt) {
    ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), 0);
    cam_->clearAccesses();
    uint8_t answer[128] = {};
    CameraCommand c{};
    c.command[0] = 1;
    c.response = answer;
    c.timeoutMs = 20;
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), 28);
    CameraCommand* list[1] = {&c};
    EXPECT_EQ(BusL_SendCommands(lo_, hi_, 1, list, nullptr, 0), 1);
    uint8_t data[8] = {};
    uint32_t address[2] = {0, 0};
    EXPECT_EQ(BusL_ReadDataFromCamera(lo_, hi_, sizeof data, data, 4, 0, address, 20), 1);
    EXPECT_EQ(BusL_WriteDataToCamera(lo_, hi_, sizeof data, data, 4, 0, address, 20), 1);
    EXPECT_TRUE(cam_->accesses().empty());
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
    // Connected again, the same requests work.
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), 0);
    c.timeoutMs = 1000;
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), 0);
    EXPECT_EQ(BusL_ReadDataFromCamera(lo_, hi_, sizeof data, data, 4, 0, address, 1000), 0);
}

// A camera connected for loading has no frame thread: the frame calls fail
// or do nothing, and none waits for a thread that never ran. (The loader
// takes a slot whose frame thread never ran when this test has a process of
// its own, as under ctest.)
TEST_F(Review, FrameCallsOnALoaderConnectionReturn) {
    auto loader = attach(0x72B4D30000010009ULL);
    const uint32_t lo = Lo(loader->uniqueId()), hi = Hi(loader->uniqueId());
    ASSERT_EQ(BusL_ConnectLoader(lo, hi), 0);
    EXPECT_EQ(BusL_AbortAcquisition(lo, hi), 0);
    EXPECT_EQ(BusL_GetFrameTransferMode(lo, hi), -1);
    Reports& reports = keep<Reports>();
    Buffers& bufs = keep<Buffers>(2, 8 * kPacket, 1, &reports);
    EXPECT_EQ(BusL_StartAcquisition(lo, hi, bufs.acq), 5);
    EXPECT_EQ(BusL_AbortAcquisition(lo, hi), 0);
    EXPECT_EQ(BusL_DisconnectCamera(lo, hi), 0);
    EXPECT_EQ(BusL_AbortAcquisition(lo, hi), 0);
}

struct Blocking {
    pfbase::Event entered{true, false};
    pfbase::Event release{true, false};
    std::atomic<bool> finished{false};
};

void BUSL_CALL Block(int32_t, uintptr_t user, uint32_t, uint32_t, uint32_t, uint32_t) {
    auto* b = reinterpret_cast<Blocking*>(user);
    b->entered.set();
    b->release.wait(5000);
    b->finished = true;
}

// Once BusL_UnRegisterGenCB has returned, the callback is not running any
// more, so its caller may free what the user value points to.
TEST_F(Review, UnregisterWaitsForACallInProgress) {
    Blocking& b = keep<Blocking>();
    ASSERT_EQ(BusL_Init(&Block, reinterpret_cast<uintptr_t>(&b)), 0);
    attach(0x72B4D30000010007ULL);
    ASSERT_EQ(b.entered.wait(5000), pfbase::WaitResult::Signaled);
    pfbase::Event returned{true, false};
    std::atomic<bool> finishedAtReturn{false};
    std::thread t([&] {
        EXPECT_EQ(BusL_UnRegisterGenCB(&Block, reinterpret_cast<uintptr_t>(&b)), 0);
        finishedAtReturn = b.finished.load();
        returned.set();
    });
    // Still blocked in the callback: the unregistration has to wait.
    EXPECT_EQ(returned.wait(100), pfbase::WaitResult::Timeout);
    b.release.set();
    t.join();
    EXPECT_TRUE(finishedAtReturn.load());
}

} // namespace
