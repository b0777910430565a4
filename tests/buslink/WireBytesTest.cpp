// The transport checked against wire bytes written by hand, in both
// directions, so a misreading shared by the transport and the simulated
// camera cannot pass.
#include "GoldenCamera.h"
#include "fw1394/BusFixture.h"
#include "fw1394/FrameReports.h"

#include <cstring>

namespace {

using namespace bustest;
using fw1394::SimBus;
using fw1394::SimFrameType;

constexpr uint32_t kPacket = 512;

std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
    std::vector<uint8_t> b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}

class WireBytes : public BusFixture {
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
TEST_F(WireBytes, RequestsOnTheWireByteForByte) {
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
    ASSERT_EQ(BusL_ConfigureFrameEx(lo_, hi_, f, 2), BUSL_OK);
    ASSERT_EQ(BusL_QueryFrame(lo_, hi_, f), BUSL_OK);   // values of the listed ids
    BusL_Free(f);
    ASSERT_EQ(open(2), 0);
    ASSERT_EQ(BusL_CloseFrameTransfer(lo_, hi_), BUSL_OK);
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);   // nothing open: no request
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
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    ASSERT_TRUE(reports.waitFor(1));
    EXPECT_EQ(written(0x60), (std::vector<std::vector<uint8_t>>{
                                 Request48({0, 0x01, 0x01, 0x0D, 0, 0, 0, 0x30}),
                                 Request48({0x02, 0x01, 0x00, 0x01}),
                             }));
    // Aborting an open transfer sends code 10.
    cam_->clearAccesses();
    ASSERT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    EXPECT_EQ(written(0x60), (std::vector<std::vector<uint8_t>>{Request48({0, 0, 0, 0x0A})}));

    // A single command: quadlet 0 zero, then the command bytes as host-order
    // quadlets.
    cam_->clearAccesses();
    uint8_t answer[128] = {};
    CameraCommand c = Command(0x40, answer);
    for (int i = 0; i < 32; ++i) c.command[i] = uint8_t(0x40 + i);
    c.tag = 0x77;
    ASSERT_EQ(BusL_OperateCommand(lo_, hi_, &c), BUSL_OK);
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
    ASSERT_EQ(BusL_WriteDataToCamera(lo_, hi_, sizeof data, data, 0x104, 0x201, address, 1000), BUSL_OK);
    EXPECT_EQ(written(0x90), (std::vector<std::vector<uint8_t>>{Bytes({
                                 0x5A, 0xAA, 0x04, 0x01, 0, 0, 0, 10,             //
                                 0, 0, 0x01, 0xD8, 0, 0, 0xA0, 0,                 // transfer
                                 0, 0, 0x01, 0xD0, 0, 0, 0xA0, 0,                 // completion
                                 0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0,  //
                             })}));

    // Disconnect withdraws the channels and writes the invalid marker.
    cam_->clearAccesses();
    ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK);
    EXPECT_EQ(written(0x10), (std::vector<std::vector<uint8_t>>{
                                 Bytes({0, 0, 0, 0, 0x80, 0x02, 0, 0}),
                                 Bytes({0, 0, 0, 0, 0x80, 0x01, 0xA0, 0}),
                             }));
    EXPECT_EQ(written(0x08), (std::vector<std::vector<uint8_t>>{Bytes({0x46, 0x52, 0x45, 0x45})}));
}

// What the transport makes of answers written by hand.
TEST_F(WireBytes, AnswersFromTheWireByteForByte) {
    // Command answer: quadlet 0 tag 0, kind 0, sequence 0; then the answer
    // proper, each quadlet most significant byte first: bytes 0..3 of the
    // answer are code 0x2A, status 0, 0x22, 0x33.
    std::vector<uint8_t> wire(132, 0);
    const uint8_t first[8] = {0, 0, 0, 0, 0x33, 0x22, 0x00, 0x2A};
    std::memcpy(wire.data(), first, 8);
    wire[131] = 0x99;   // answer byte 124
    cam_->commandAnswer = wire;
    uint8_t answer[128] = {};
    CameraCommand c = Command(0x2A, answer);
    ASSERT_EQ(BusL_OperateCommand(lo_, hi_, &c), BUSL_OK);
    EXPECT_EQ(answer[0], 0x2A);
    EXPECT_EQ(answer[2], 0x22);
    EXPECT_EQ(answer[3], 0x33);
    EXPECT_EQ(answer[124], 0x99);
    // Camera status in byte 1 (wire byte 6): 23 + status.
    cam_->commandAnswer[6] = 4;
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), BUSL_ERR_COMMAND_ANSWER + 4);
    // An answer carrying a kind other than 0 in quadlet 0 is malformed.
    cam_->commandAnswer[6] = 0;
    cam_->commandAnswer[2] = 2;
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), BUSL_ERR_COMMAND_ANSWER);
    cam_->commandAnswer.clear();

    // Open answer: code 0, length 12, status 0; channel 3, speed 2, packet
    // 512; two frame types: 2 frames of 1000 packets, 1 frame of 0x012345.
    cam_->openAnswer = Bytes({0x00, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x02, 0x03, 0x02, 0x00, 0x03, 0xE8,
                              0x01, 0x01, 0x23, 0x45});
    FRAME_SEQUENCE* seq = BusL_Alloc_FRAME_SEQUENCE(2);
    seq->count = 2;
    seq->entries[0] = FrameSequenceEntry{7, -1, -1};
    seq->entries[1] = FrameSequenceEntry{8, -1, -1};
    ASSERT_EQ(BusL_OpenFrameTransfer(lo_, hi_, seq), BUSL_OK);
    EXPECT_EQ(seq->count, 2);
    EXPECT_EQ(seq->entries[0].id, 7);
    EXPECT_EQ(seq->entries[0].frames, 2);
    EXPECT_EQ(seq->entries[0].bytes, 1000 * 512);
    EXPECT_EQ(seq->entries[1].frames, 1);
    EXPECT_EQ(seq->entries[1].bytes, 0x012345 * 512);
    // Status 7 in the top byte of quadlet 0: 29 + 7.
    cam_->openAnswer[0] = 7;
    EXPECT_EQ(BusL_OpenFrameTransfer(lo_, hi_, seq), BUSL_ERR_OPEN_STATUS + 7);
    BusL_Free(seq);
    cam_->openAnswer.clear();
}

// Frame status packets written by hand: status in bits 16-23 of quadlet 0,
// user status in bits 24-31 of quadlet 1.
TEST_F(WireBytes, FrameStatusPacketFromTheWire) {
    ASSERT_EQ(open(1), 0);
    cam_->setFrameStatus(0, 0);   // the camera itself reports nothing
    Reports& reports = keep<Reports>();
    Buffers& bufs = keep<Buffers>(4, 8 * kPacket, -1, &reports);
    ASSERT_EQ(BusL_StartAcquisition(lo_, hi_, bufs.acq), BUSL_OK);
    uint64_t start = 0;
    ASSERT_TRUE(cam_->channelRange(4, &start));
    const uint8_t user9[8] = {0x00, 0xFE, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00};
    ASSERT_EQ(SimBus::Instance().nodeWriteHandled(start, user9, 8), fw1394::status::kSuccess);
    const uint8_t none[8] = {0x00, 0xFF, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00};
    ASSERT_EQ(SimBus::Instance().nodeWriteHandled(start, none, 8), fw1394::status::kSuccess);
    const uint8_t other[8] = {0xAA, 0x2C, 0xBB, 0xCC, 0x00, 0x11, 0x22, 0x33};
    ASSERT_EQ(SimBus::Instance().nodeWriteHandled(start, other, 8), fw1394::status::kSuccess);
    ASSERT_TRUE(reports.waitFor(2));
    EXPECT_EQ(BusL_AbortAcquisition(lo_, hi_), BUSL_OK);
    std::lock_guard<std::mutex> g(reports.m);
    EXPECT_EQ(reports.status, (std::vector<int32_t>{9, 0x2C}));
}

} // namespace
