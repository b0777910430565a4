#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"
#include "fw1394/Vhpd.h"
#include "base/Delay.h"
#include "fw1394/Backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace fw1394;

class SimBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        cam_ = std::make_shared<SimCamera>();
        SimBus::Instance().attach(cam_);
        ASSERT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    }
    void TearDown() override {
        dev_.Close();
        SimBus::Instance().clear();
    }
    Status write(uint32_t offset, const uint8_t* wire, uint32_t n) {
        AsyncRequest r{offset, RegisterModel::kWindowHigh, n, 16};
        return dev_.IoControl(ioctl::kAsyncWrite, &r, sizeof r, const_cast<uint8_t*>(wire), n);
    }
    Status read(uint32_t offset, uint8_t* wire, uint32_t n) {
        AsyncRequest r{offset, RegisterModel::kWindowHigh, n, 16};
        return dev_.IoControl(ioctl::kAsyncRead, &r, sizeof r, wire, n);
    }
    std::shared_ptr<SimCamera> cam_;
    Device dev_;
};

TEST_F(SimBusTest, EnumerationAndIdentity) {
    auto paths = PresentInterfaces(kCameraInterfaceClass);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], "\\\\?\\1394#VEMOR&VXC410#72B4D30000010001#{F9AF78BD-3CFC-40B1-BA20-D2F6F3D99F6D}");
    EXPECT_EQ(dev_.DevicePath(), paths[0]);
    Device second;
    EXPECT_EQ(second.OpenByClass(kCameraInterfaceClass, 1), status::kNoMoreItems);
    EXPECT_EQ(dev_.OpenByClass(kCameraInterfaceClass, 0), status::kAlreadyOpen);

    uint8_t info[56];
    ASSERT_EQ(dev_.IoControl(ioctl::kDeviceInfo, nullptr, 0, info, sizeof info), status::kSuccess);
    // Unique id as two big-endian quadlets, high half first.
    const uint8_t golden[8] = {0x72, 0xB4, 0xD3, 0x00, 0x00, 0x01, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(info + 12, golden, 8), 0);

    uint32_t in[2] = {0, 0x200}, out[2] = {};
    ASSERT_EQ(dev_.IoControl(ioctl::kNodeId, in, 8, out, 8), status::kSuccess);
    EXPECT_EQ(out[0], 0xFFC0u);
    in[1] = 0;
    ASSERT_EQ(dev_.IoControl(ioctl::kNodeId, in, 8, out, 8), status::kSuccess);
    EXPECT_EQ(out[0], 0xFFC1u);

    Device legacy;
    EXPECT_EQ(legacy.OpenByName("\\\\.\\VHPD1394BusDevice0"), status::kSuccess);
    EXPECT_EQ(Device().OpenByName("\\\\.\\VHPD1394BusDevice1"), status::kOpenFailed);
    uint32_t zero = 0;
    EXPECT_EQ(legacy.IoControl(ioctl::kBusReset, &zero, 4, nullptr, 0), status::kSuccess);
    EXPECT_EQ(SimBus::Instance().busResetCount(), 1);
}

TEST_F(SimBusTest, RegisterWindowIsBigEndianOnTheWire) {
    const uint8_t owner[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    ASSERT_EQ(write(RegisterModel::kOwner, owner, 8), status::kSuccess);
    EXPECT_EQ(cam_->owner(), 0x0011223344556677ULL);
    uint8_t back[8] = {};
    ASSERT_EQ(read(RegisterModel::kOwner, back, 8), status::kSuccess);
    EXPECT_EQ(std::memcmp(back, owner, 8), 0);
    const uint8_t bad[4] = {1, 2, 3, 4};
    EXPECT_EQ(write(0x20, bad, 4), status::kAddressError);
    EXPECT_EQ(write(RegisterModel::kValid, bad, 3), status::kAddressError);
    EXPECT_EQ(cam_->owner(), 0x0011223344556677ULL);
}

TEST_F(SimBusTest, CommandAnswerLandsInTheRegisteredRange) {
    RangeRequest rr{0, 0x1000, 0xA000, 132, kAccessNodeWrites, 32, 0, 0};
    ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &rr, sizeof rr, nullptr, 0), status::kSuccess);
    ASSERT_EQ(dev_.IoControl(ioctl::kEnableRange, nullptr, 0, nullptr, 0), status::kSuccess);
    const uint8_t reg[8] = {0x00, 0x00, 0x10, 0x00, 0x00, 0x01, 0xA0, 0x00};   // channel 1
    Device cmd;
    ASSERT_EQ(cmd.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    AsyncRequest r{RegisterModel::kRangeRegistration, RegisterModel::kWindowHigh, 8, 16};
    ASSERT_EQ(cmd.IoControl(ioctl::kAsyncWrite, &r, sizeof r, const_cast<uint8_t*>(reg), 8), status::kSuccess);
    uint64_t start = 0;
    ASSERT_TRUE(cam_->channelRange(1, &start));
    EXPECT_EQ(start, 0xA00000001000ULL);

    uint8_t notice[20 + 132];
    Overlapped ov;
    ASSERT_EQ(dev_.Submit(ov, ioctl::kWaitRangeWrite, nullptr, 0, notice, sizeof notice), status::kPending);
    uint8_t packet[36] = {};
    packet[7] = 17;   // command code 17 in the first command quadlet's low byte
    r = AsyncRequest{RegisterModel::kCommandPacket, RegisterModel::kWindowHigh, 36, 16};
    ASSERT_EQ(cmd.IoControl(ioctl::kAsyncWrite, &r, sizeof r, packet, 36), status::kSuccess);
    uint32_t got = 0;
    ASSERT_EQ(dev_.Wait(ov, 1000, &got), status::kSuccess);
    EXPECT_EQ(got, 20u + 132u);
    uint32_t bytes;
    std::memcpy(&bytes, notice + 12, 4);
    EXPECT_EQ(bytes, 132u);
    // Answer quadlet 1 on the wire: status 0, echo 17 in the least significant byte.
    EXPECT_EQ(ReadBigEndian(notice + 20 + 4) & 0xFFFF, 17u);
    uint8_t buf[132];
    uint32_t off = 0;
    ASSERT_EQ(dev_.IoControl(ioctl::kReadRangeBuffer, &off, 4, buf, 132), status::kSuccess);
    EXPECT_EQ(std::memcmp(buf, notice + 20, 132), 0);
}

TEST_F(SimBusTest, FaultsAimAtExactAccesses) {
    Fault f;
    f.kind = Fault::kFailAccess;
    f.write = false;
    f.offset = RegisterModel::kValid;
    f.skip = 1;
    f.status = status::kRequestTimeout;
    cam_->addFault(f);
    uint8_t w[4];
    EXPECT_EQ(read(RegisterModel::kValid, w, 4), status::kSuccess);
    EXPECT_EQ(read(RegisterModel::kValid, w, 4), status::kRequestTimeout);
    EXPECT_EQ(read(RegisterModel::kValid, w, 4), status::kSuccess);
    cam_->setSilent(true);
    EXPECT_EQ(read(RegisterModel::kOwner, w, 4), status::kRequestTimeout);
    auto log = cam_->accesses();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].result, status::kRequestTimeout);
}

TEST_F(SimBusTest, WaitTimeoutCancelsAndRemovalFailsPending) {
    RangeRequest rr{1, 0x0, 0xA000, 8, kAccessNodeWrites, 32, 0, 0};
    BufferedRangeRequest br{rr, 10, 8};
    ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &br, sizeof br, nullptr, 0), status::kSuccess);
    uint8_t buf[28];
    Overlapped a;
    ASSERT_EQ(dev_.Submit(a, ioctl::kBufferedReception, nullptr, 0, buf, sizeof buf), status::kPending);
    EXPECT_EQ(dev_.Wait(a, 1), status::kWaitTimeout);
    EXPECT_EQ(a.status(), status::kCancelled);

    Overlapped b;
    ASSERT_EQ(dev_.Submit(b, ioctl::kBufferedReception, nullptr, 0, buf, sizeof buf), status::kPending);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(SimBus::Instance().nodeWrite(0xA00000000000ULL, data, 8), status::kSuccess);
    EXPECT_EQ(dev_.Wait(b, 1000), status::kSuccess);
    EXPECT_EQ(std::memcmp(buf + 20, data, 8), 0);

    Overlapped c;
    ASSERT_EQ(dev_.Submit(c, ioctl::kBufferedReception, nullptr, 0, buf, sizeof buf), status::kPending);
    SimBus::Instance().detach(cam_);
    EXPECT_EQ(dev_.Wait(c, 1000), status::kNoHandle);
    uint8_t info[56];
    EXPECT_EQ(dev_.IoControl(ioctl::kDeviceInfo, nullptr, 0, info, sizeof info), status::kNoHandle);
}

// A camera that reports at the host's pace waits until the host has handled
// its packet, that is until the buffer the packet went into is queued again:
// a host still queueing its first buffers as the packet comes (a status
// thread that started late) has handled nothing, though it now has as many
// buffers queued as before the packet.
TEST_F(SimBusTest, AHandledWriteWaitsForItsOwnBufferToComeBack) {
    RangeRequest rr{1, 0x0, 0xA000, 8, kAccessNodeWrites, 32, 0, 0};
    BufferedRangeRequest br{rr, 10, 8};
    ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &br, sizeof br, nullptr, 0), status::kSuccess);
    uint8_t a[28] = {}, b[28] = {}, c[28] = {};
    Overlapped oa, ob, oc;
    ASSERT_EQ(dev_.Submit(oa, ioctl::kBufferedReception, nullptr, 0, a, sizeof a), status::kPending);
    ASSERT_EQ(dev_.Submit(ob, ioctl::kBufferedReception, nullptr, 0, b, sizeof b), status::kPending);
    std::mutex m;
    std::condition_variable cv;
    bool returned = false;
    std::thread node([&] {
        const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(SimBus::Instance().nodeWriteHandled(0xA00000000000ULL, data, 8), status::kSuccess);
        std::lock_guard<std::mutex> g(m);
        returned = true;
        cv.notify_all();
    });
    ASSERT_EQ(dev_.Wait(oa, 10000), status::kSuccess);
    // The host's third buffer, not the one it has to handle.
    ASSERT_EQ(dev_.Submit(oc, ioctl::kBufferedReception, nullptr, 0, c, sizeof c), status::kPending);
    {
        // A camera that went on here would go on at once; one that waits
        // returns only after the put-back below (or its own 2 s limit).
        std::unique_lock<std::mutex> g(m);
        EXPECT_FALSE(cv.wait_for(g, std::chrono::milliseconds(200), [&] { return returned; }))
            << "the camera went on before the host handled its packet";
    }
    ASSERT_EQ(dev_.Submit(oa, ioctl::kBufferedReception, nullptr, 0, a, sizeof a), status::kPending);
    {
        std::unique_lock<std::mutex> g(m);
        EXPECT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return returned; }));
    }
    node.join();
}

TEST_F(SimBusTest, RangesMayNotOverlapAndCloseFreesThem) {
    RangeRequest rr{0, 0x100, 0xA000, 64, kAccessNodeWrites, 32, 0, 0};
    ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &rr, sizeof rr, nullptr, 0), status::kSuccess);
    Device other;
    ASSERT_EQ(other.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    RangeRequest clash{0, 0x120, 0xA000, 64, kAccessNodeWrites, 32, 0, 0};
    EXPECT_EQ(other.IoControl(ioctl::kAllocRange, &clash, sizeof clash, nullptr, 0), status::kBadArgument);
    EXPECT_EQ(SimBus::Instance().hostRanges().size(), 1u);
    dev_.Close();
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
    EXPECT_EQ(other.IoControl(ioctl::kAllocRange, &clash, sizeof clash, nullptr, 0), status::kSuccess);
}

} // namespace

namespace {

using namespace fw1394;

const IsochAllocRes kChannel7{2, 7, 4, 8, 2, 64, 1};

// A camera on the bus, and `dev` opened to it with channel 7 allocated.
std::shared_ptr<SimCamera> ReceiveChannel7(Device& dev) {
    auto cam = std::make_shared<SimCamera>();
    SimBus::Instance().attach(cam);
    EXPECT_EQ(dev.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    EXPECT_EQ(dev.IoControl(ioctl::kIsoAllocRes, &kChannel7, sizeof kChannel7, nullptr, 0), status::kSuccess);
    return cam;
}

TEST(SimBusIso, PacketsFillReadBuffersInOrder) {
    Device dev;
    auto cam = ReceiveChannel7(dev);
    IsochAllocRes res = kChannel7;
    // A second receiver of the same channel is refused.
    Device other;
    ASSERT_EQ(other.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    EXPECT_EQ(other.IoControl(ioctl::kIsoAllocRes, &res, sizeof res, nullptr, 0), status::kBadArgument);

    uint8_t a[16] = {}, b[16] = {};
    uint32_t in[5] = {0, 8, 0, 0, 0};
    Overlapped oa, ob;
    ASSERT_EQ(dev.Submit(oa, ioctl::kIsoSubmitRead, in, sizeof in, a, sizeof a), status::kPending);
    ASSERT_EQ(dev.Submit(ob, ioctl::kIsoSubmitRead, in, sizeof in, b, sizeof b), status::kPending);
    const uint8_t p1[8] = {1, 2, 3, 4, 5, 6, 7, 8}, p2[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Not receiving yet: the node is told nobody listens.
    std::atomic<bool> stop{true};
    EXPECT_EQ(SimBus::Instance().isoSend(7, p1, 8, false, false, &stop), status::kNoHandle);
    ASSERT_EQ(dev.IoControl(ioctl::kIsoStart, nullptr, 0, nullptr, 0), status::kSuccess);
    stop = false;
    ASSERT_EQ(SimBus::Instance().isoSend(7, p1, 8, false, false, &stop), status::kSuccess);
    ASSERT_EQ(SimBus::Instance().isoSend(7, p2, 8, false, false, &stop), status::kSuccess);
    uint32_t got = 0;
    ASSERT_EQ(dev.Wait(oa, 1000, &got), status::kSuccess);
    EXPECT_EQ(got, 16u);
    EXPECT_EQ(std::memcmp(a, p1, 8), 0);
    EXPECT_EQ(std::memcmp(a + 8, p2, 8), 0);
    // A frame end completes a partly filled buffer; a gap marks it.
    ASSERT_EQ(SimBus::Instance().isoSend(7, p1, 8, true, true, &stop), status::kSuccess);
    ASSERT_EQ(dev.Wait(ob, 1000, &got), status::kDiscontinuity);
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(SimBus::Instance().isoOverruns(), 0u);
    ASSERT_EQ(dev.IoControl(ioctl::kIsoStop, nullptr, 0, nullptr, 0), status::kSuccess);
    EXPECT_EQ(SimBus::Instance().isoSend(7, p1, 8, false, false, &stop), status::kNoHandle);
    EXPECT_EQ(dev.IoControl(ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0), status::kSuccess);
    EXPECT_EQ(other.IoControl(ioctl::kIsoAllocRes, &res, sizeof res, nullptr, 0), status::kSuccess);
    SimBus::Instance().clear();
}

// A cycle carries 4915 units of isochronous data: one S400 stream of 4096
// byte packets (4108 units) leaves no room for another, slower speeds cost
// more per byte, and freeing an allocation gives its units back.
// The bus hands out the isochronous channels: a camera keeps its own while
// no other camera on the bus holds it, else it gets the lowest free one, and
// a channel a camera took away with it is free again.
TEST(SimBusIso, EachCameraOnTheBusStreamsOnAChannelOfItsOwn) {
    SimBus& bus = SimBus::Instance();
    auto make = [](uint64_t id) { return std::make_shared<SimCamera>(SimCamera::kVxc410Id + id); };
    auto a = make(0), b = make(1), c = make(2), d = make(3), e = make(4);
    c->setStream(5, 2, 512);
    for (const auto& cam : {a, b, c, d}) bus.attach(cam);
    EXPECT_EQ(a->isoChannel(), 1u);
    EXPECT_EQ(b->isoChannel(), 2u);
    EXPECT_EQ(c->isoChannel(), 5u);
    EXPECT_EQ(d->isoChannel(), 3u);
    bus.detach(a);
    bus.attach(e);
    EXPECT_EQ(e->isoChannel(), 1u);
    bus.clear();
}

TEST(SimBusIso, AllocationsBeyondTheCyclesBandwidthAreRefused) {
    auto cam = std::make_shared<SimCamera>();
    SimBus::Instance().attach(cam);
    Device a, b, c;
    for (Device* d : {&a, &b, &c}) ASSERT_EQ(d->OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    auto alloc = [](Device& d, uint32_t channel, uint32_t speed, uint32_t packet) {
        const IsochAllocRes r{2, channel, speed, packet, 4, packet, 1};
        return d.IoControl(ioctl::kIsoAllocRes, &r, sizeof r, nullptr, 0);
    };
    EXPECT_EQ(SimBus::IsoUnits(4096, 4), 4108u);
    EXPECT_EQ(SimBus::IsoUnits(1024, 1), 4144u);
    EXPECT_EQ(SimBus::IsoUnits(512, 2), 1048u);
    EXPECT_EQ(alloc(a, 1, 3, 512), status::kBadArgument) << "no such speed";
    ASSERT_EQ(alloc(a, 1, 4, 4096), status::kSuccess);
    EXPECT_EQ(SimBus::Instance().isoUnitsInUse(), 4108u);
    EXPECT_EQ(alloc(b, 2, 4, 4096), status::kNoBandwidth);
    EXPECT_EQ(alloc(b, 2, 4, 796), status::kNoBandwidth) << "one unit too many";
    EXPECT_EQ(alloc(b, 2, 4, 795), status::kSuccess);   // the cycle's last 807 units
    EXPECT_EQ(SimBus::Instance().isoUnitsInUse(), SimBus::kIsoUnits);
    EXPECT_EQ(alloc(c, 3, 4, 1), status::kNoBandwidth);
    ASSERT_EQ(a.IoControl(ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0), status::kSuccess);
    EXPECT_EQ(alloc(c, 3, 1, 1024), status::kNoBandwidth) << "4144 at S100 beside 807";
    EXPECT_EQ(alloc(c, 3, 2, 2048), status::kNoBandwidth) << "4120 at S200 beside 807";
    EXPECT_EQ(alloc(c, 3, 2, 2040), status::kSuccess);
    // A freed allocation is gone.
    EXPECT_EQ(a.IoControl(ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0), status::kBadArgument);
    SimBus::Instance().clear();
}

} // namespace

namespace {

// An owner frees a request the moment it stops being pending, as a receiver
// thread does on its way out; the completing thread must be done with it by
// then.
TEST_F(SimBusTest, RequestIsPendingUntilItsCompletionHasLanded) {
    Overlapped never;
    EXPECT_FALSE(never.pending());
    EXPECT_EQ(dev_.Wait(never, 0), status::kSuccess);

    RangeRequest rr{0, 0x1000, 0xA000, 132, kAccessNodeWrites, 32, 0, 0};
    ASSERT_EQ(dev_.IoControl(ioctl::kAllocRange, &rr, sizeof rr, nullptr, 0), status::kSuccess);
    uint8_t notice[20 + 132];
    for (int round = 0; round < 300; ++round) {
        auto ov = std::make_unique<Overlapped>();
        ASSERT_EQ(dev_.Submit(*ov, ioctl::kWaitRangeWrite, nullptr, 0, notice, sizeof notice),
                  status::kPending);
        ASSERT_TRUE(ov->pending());
        std::thread canceller([this] { dev_.CancelAll(); });
        while (ov->pending()) std::this_thread::yield();
        EXPECT_EQ(ov->status(), status::kCancelled);
        ov.reset();
        canceller.join();
    }
}

} // namespace

namespace {

using namespace fw1394;

// A read buffer taken back half filled leaves nothing behind: the next
// buffer fills from its first byte and not a byte past its size, whichever
// way the first one was taken back.
TEST(SimBusIso, ReadBufferTakenBackHalfFilledLeavesNothingBehind) {
    enum class Way { CancelAll, CancelAllRequest, WaitTimeout };
    for (Way way : {Way::CancelAll, Way::CancelAllRequest, Way::WaitTimeout}) {
        SimBus::Instance().clear();
        Device dev;
        auto cam = ReceiveChannel7(dev);
        ASSERT_EQ(dev.IoControl(ioctl::kIsoStart, nullptr, 0, nullptr, 0), status::kSuccess);
        std::atomic<bool> stop{false};
        const uint32_t in[5] = {0, 8, 0, 0, 0};

        uint8_t first[64] = {};
        Overlapped a;
        ASSERT_EQ(dev.Submit(a, ioctl::kIsoSubmitRead, in, sizeof in, first, sizeof first), status::kPending);
        const uint8_t old[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        for (int p = 0; p < 3; ++p)
            ASSERT_EQ(SimBus::Instance().isoSend(7, old, 8, false, false, &stop), status::kSuccess);
        switch (way) {
        case Way::CancelAll:
            dev.CancelAll();
            break;
        case Way::CancelAllRequest:
            ASSERT_EQ(dev.IoControl(ioctl::kCancelAll, nullptr, 0, nullptr, 0), status::kSuccess);
            break;
        case Way::WaitTimeout:
            EXPECT_EQ(dev.Wait(a, 1), status::kWaitTimeout);
            break;
        }
        EXPECT_EQ(a.status(), status::kCancelled) << int(way);

        // 16 bytes asked for, 16 more behind them that nothing may touch.
        uint8_t second[32];
        std::memset(second, 0xEE, sizeof second);
        Overlapped b;
        ASSERT_EQ(dev.Submit(b, ioctl::kIsoSubmitRead, in, sizeof in, second, 16), status::kPending);
        const uint8_t p1[8] = {1, 2, 3, 4, 5, 6, 7, 8}, p2[8] = {9, 10, 11, 12, 13, 14, 15, 16};
        ASSERT_EQ(SimBus::Instance().isoSend(7, p1, 8, false, false, &stop), status::kSuccess);
        ASSERT_EQ(SimBus::Instance().isoSend(7, p2, 8, false, false, &stop), status::kSuccess);
        uint32_t got = 0;
        ASSERT_EQ(dev.Wait(b, 1000, &got), status::kSuccess) << int(way);
        EXPECT_EQ(got, 16u);
        EXPECT_EQ(std::memcmp(second, p1, 8), 0) << int(way);
        EXPECT_EQ(std::memcmp(second + 8, p2, 8), 0) << int(way);
        for (int i = 16; i < 32; ++i) EXPECT_EQ(second[i], 0xEE) << int(way) << " " << i;
        dev.IoControl(ioctl::kIsoStop, nullptr, 0, nullptr, 0);
        dev.IoControl(ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0);
    }
    SimBus::Instance().clear();
}

// A node that does not wait for buffers (a paced camera) loses the packets
// that find none. A receiver that lost packets inside a frame lets the rest
// of that frame pass and fills its next buffer from the next frame's start,
// packet by packet or in runs; one that lost a frame's last packet starts
// the next buffer with the next packet.
TEST(SimBusIso, ABufferAfterLostPacketsStartsWithTheNextFrame) {
    struct Case {
        const char* name;
        bool runs;           // isoSendPackets, else isoSend one by one
        uint32_t lostFirst;  // packets of frame A sent before the buffer comes (of 3)
    } cases[] = {{"one by one, lost inside the frame", false, 1},
                 {"in runs, lost inside the frame", true, 1},
                 {"one by one, lost up to the frame's end", false, 3},
                 {"in runs, lost up to the frame's end", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimBus::Instance().clear();
        Device dev;
        auto cam = ReceiveChannel7(dev);
        ASSERT_EQ(dev.IoControl(ioctl::kIsoStart, nullptr, 0, nullptr, 0), status::kSuccess);
        std::atomic<bool> stop{false};
        uint8_t frameA[3][8], frameB[2][8];
        std::memset(frameA, 0xAA, sizeof frameA);
        std::memset(frameB, 0xBB, sizeof frameB);
        auto send = [&](const uint8_t* data, uint32_t count, bool frameEnd) {
            if (c.runs) {
                ASSERT_EQ(SimBus::Instance().isoSendPackets(7, data, 8, count, frameEnd, 0xFFFFFFFF, &stop, false),
                          status::kSuccess);
                return;
            }
            for (uint32_t p = 0; p < count; ++p)
                ASSERT_EQ(SimBus::Instance().isoSend(7, data + 8 * p, 8, frameEnd && p + 1 == count, false, &stop,
                                                     false),
                          status::kSuccess);
        };
        send(frameA[0], c.lostFirst, c.lostFirst == 3);
        EXPECT_EQ(SimBus::Instance().isoOverruns(), uint64_t(c.lostFirst));
        uint8_t buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        const uint32_t in[5] = {0, 8, 0, 0, 0};
        Overlapped ov;
        ASSERT_EQ(dev.Submit(ov, ioctl::kIsoSubmitRead, in, sizeof in, buffer, sizeof buffer), status::kPending);
        if (c.lostFirst < 3) send(frameA[c.lostFirst], 3 - c.lostFirst, true);
        EXPECT_EQ(SimBus::Instance().isoOverruns(), 3u) << "the rest of the frame passes";
        send(frameB[0], 2, true);
        uint32_t got = 0;
        ASSERT_EQ(dev.Wait(ov, 1000, &got), status::kSuccess);
        EXPECT_EQ(got, 16u);
        EXPECT_EQ(std::memcmp(buffer, frameB, 16), 0) << "not the whole of the next frame";
        EXPECT_EQ(buffer[16], 0xEE);
        dev.IoControl(ioctl::kIsoStop, nullptr, 0, nullptr, 0);
        dev.IoControl(ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0);
    }
    SimBus::Instance().clear();
}

// A silent node's split timeout is a pause of the base layer, so a test
// takes it off the wall clock.
TEST_F(SimBusTest, SplitTimeoutOfASilentNodeIsAPauseTestsCanTake) {
    std::vector<uint32_t> pauses;
    pfbase::ScopedDelayHook hook([&](uint32_t ms) { pauses.push_back(ms); });
    SimBus::Instance().setSplitTimeoutMs(60000);
    cam_->setSilent(true);
    uint8_t w[4];
    EXPECT_EQ(read(RegisterModel::kValid, w, 4), status::kRequestTimeout);
    EXPECT_EQ(pauses, std::vector<uint32_t>{60000});
    cam_->setSilent(false);
    EXPECT_EQ(read(RegisterModel::kValid, w, 4), status::kSuccess);
    EXPECT_EQ(pauses.size(), 1u);
}

struct Changes {
    std::mutex m;   // guards seen
    std::vector<std::pair<uint32_t, std::string>> seen;
    void add(uint32_t event, const std::string& path) {
        std::lock_guard<std::mutex> g(m);
        seen.emplace_back(event, path);
    }
};

// Registrations hear the arrivals and removals of their own class, on the
// thread that attaches, until they are ended.
// A reset renumbers the nodes of the paced cameras, drops the allocations
// of their handles and announces them as "nodes changed"; a camera in fast
// mode keeps its number and its allocation.
TEST(DeviceChange, ABusResetRenumbersPacedNodesAndDropsTheirAllocations) {
    SimBus::Instance().clear();
    Changes heard;
    int reg = 0;
    ASSERT_EQ(RegisterDeviceChange(kCameraInterfaceClass, [&](uint32_t e, const std::string& p) { heard.add(e, p); },
                                   &reg),
              status::kSuccess);
    auto paced = std::make_shared<SimCamera>(SimCamera::kVxc410Id);
    auto fast = std::make_shared<SimCamera>(SimCamera::kVxc410Id + 1);
    paced->setPaced(true);
    SimBus::Instance().attach(paced);
    SimBus::Instance().attach(fast);
    Device a, b;
    ASSERT_EQ(a.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    ASSERT_EQ(b.OpenByClass(kCameraInterfaceClass, 1), status::kSuccess);
    const IsochAllocRes ra{2, 1, 4, 1024, 4, 1024, 1}, rb{2, 2, 4, 512, 4, 512, 1};
    ASSERT_EQ(a.IoControl(ioctl::kIsoAllocRes, &ra, sizeof ra, nullptr, 0), status::kSuccess);
    ASSERT_EQ(b.IoControl(ioctl::kIsoAllocRes, &rb, sizeof rb, nullptr, 0), status::kSuccess);
    const int pacedNode = paced->nodeNumber(), fastNode = fast->nodeNumber();
    heard.seen.clear();
    SimBus::Instance().busReset();
    EXPECT_EQ(SimBus::Instance().busResetCount(), 1);
    EXPECT_NE(paced->nodeNumber(), pacedNode);
    EXPECT_NE(paced->nodeNumber(), fastNode);
    EXPECT_EQ(fast->nodeNumber(), fastNode);
    EXPECT_EQ(SimBus::Instance().isoUnitsInUse(), SimBus::IsoUnits(512, 4));
    EXPECT_EQ(heard.seen, (std::vector<std::pair<uint32_t, std::string>>{{devchange::kNodesChanged,
                                                                          paced->interfacePath()}}));
    // The host allocates again.
    EXPECT_EQ(a.IoControl(ioctl::kIsoAllocRes, &ra, sizeof ra, nullptr, 0), status::kSuccess);
    UnregisterDeviceChange(reg);
    SimBus::Instance().clear();
}

TEST(DeviceChange, RegistrationsHearTheirClassUntilEnded) {
    SimBus::Instance().clear();
    const Guid other{0x3F6611D3, 0x168E, 0x47F2, {0xA5, 0xFB, 0x1E, 0x57, 0xA6, 0xEB, 0xFC, 0xC3}};
    Changes ours, theirs, twice;
    auto to = [](Changes& c) { return [&c](uint32_t e, const std::string& p) { c.add(e, p); }; };
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(RegisterDeviceChange(kCameraInterfaceClass, to(ours), &a), status::kSuccess);
    ASSERT_EQ(RegisterDeviceChange(other, to(theirs), &b), status::kSuccess);
    ASSERT_EQ(RegisterDeviceChange(kCameraInterfaceClass, to(twice), &c), status::kSuccess);
    EXPECT_NE(a, b);
    auto cam = std::make_shared<SimCamera>();
    SimBus::Instance().attach(cam);
    SimBus::Instance().detach(cam);
    const std::string path = cam->interfacePath();
    const std::vector<std::pair<uint32_t, std::string>> both{{devchange::kArrival, path},
                                                             {devchange::kRemoveComplete, path}};
    EXPECT_EQ(ours.seen, both);
    EXPECT_EQ(twice.seen, both);
    EXPECT_TRUE(theirs.seen.empty());

    UnregisterDeviceChange(a);
    UnregisterDeviceChange(a);   // ended twice: nothing happens
    SimBus::Instance().attach(cam);
    EXPECT_EQ(ours.seen.size(), 2u);
    EXPECT_EQ(twice.seen.size(), 3u);
    UnregisterDeviceChange(b);
    UnregisterDeviceChange(c);
    SimBus::Instance().clear();
}

// A registration may end itself from its own callback.
TEST(DeviceChange, CallbackMayEndItsOwnRegistration) {
    SimBus::Instance().clear();
    int reg = 0, calls = 0;
    ASSERT_EQ(RegisterDeviceChange(kCameraInterfaceClass,
                                   [&](uint32_t, const std::string&) {
                                       ++calls;
                                       UnregisterDeviceChange(reg);
                                   },
                                   &reg),
              status::kSuccess);
    SimBus::Instance().attach(std::make_shared<SimCamera>());
    SimBus::Instance().attach(std::make_shared<SimCamera>(SimCamera::kVxc410Id + 1));
    EXPECT_EQ(calls, 1);
    SimBus::Instance().clear();
}

// Without a backend behind the driver interface no device is present and
// no registration is taken; with it back, the cameras are there again.
TEST(DeviceChange, WithoutABackendNothingIsPresent) {
    SimBus::Instance().clear();
    auto cam = std::make_shared<SimCamera>();
    SimBus::Instance().attach(cam);
    const std::shared_ptr<Backend> bus = InstalledBackend();
    ASSERT_NE(bus, nullptr);
    InstallBackend(nullptr);
    Device dev;
    EXPECT_EQ(dev.OpenByClass(kCameraInterfaceClass, 0), status::kNoMoreItems);
    EXPECT_EQ(dev.OpenByName("\\\\.\\VHPD1394BusDevice0"), status::kOpenFailed);
    EXPECT_TRUE(PresentInterfaces(kCameraInterfaceClass).empty());
    int reg = 0;
    EXPECT_EQ(RegisterDeviceChange(kCameraInterfaceClass, [](uint32_t, const std::string&) {}, &reg),
              status::kNoBackend);
    InstallBackend(bus);
    EXPECT_EQ(dev.OpenByClass(kCameraInterfaceClass, 0), status::kSuccess);
    EXPECT_EQ(PresentInterfaces(kCameraInterfaceClass).size(), 1u);
    dev.Close();
    SimBus::Instance().clear();
}

} // namespace

namespace {

using namespace fw1394;

// A read buffer taken back while the bus is completing it: the take-back
// returns only once that completion has landed, so the owner may free the
// request and its buffer right then. The completion is held up on its way
// until the owner has let go, or long enough that it would have.
TEST(SimBusIso, TakingBackAReadBufferWaitsForTheCompletionUnderWay) {
    enum class Way { CancelAll, DestroyRequest };
    for (Way way : {Way::CancelAll, Way::DestroyRequest}) {
        SimBus::Instance().clear();
        Device dev;
        auto cam = ReceiveChannel7(dev);
        ASSERT_EQ(dev.IoControl(ioctl::kIsoStart, nullptr, 0, nullptr, 0), status::kSuccess);
        auto buffer = std::make_unique<uint8_t[]>(8);
        auto ov = std::make_unique<Overlapped>();
        const uint32_t in[5] = {0, 8, 0, 0, 0};
        ASSERT_EQ(dev.Submit(*ov, ioctl::kIsoSubmitRead, in, sizeof in, buffer.get(), 8), status::kPending);

        std::atomic<bool> completing{false}, released{false}, heldUp{false};
        SetRequestHook([&](RequestPoint point, uint32_t code) {
            if (point != RequestPoint::Completing || code != ioctl::kIsoSubmitRead) return;
            completing = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (!released && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            heldUp = true;
        });
        std::atomic<bool> stop{false};
        const uint8_t packet[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        std::thread node([&] { SimBus::Instance().isoSend(7, packet, 8, true, false, &stop); });
        while (!completing) std::this_thread::yield();

        if (way == Way::CancelAll) {
            dev.CancelAll();
            EXPECT_TRUE(heldUp) << "CancelAll returned before the completion landed";
            EXPECT_FALSE(ov->pending());
            EXPECT_EQ(ov->status(), status::kSuccess);
            EXPECT_EQ(std::memcmp(buffer.get(), packet, 8), 0);
        } else {
            ov.reset();
            EXPECT_TRUE(heldUp) << "the request was gone before its completion landed";
        }
        released = true;
        node.join();
        SetRequestHook(nullptr);
        ov.reset();
        buffer.reset();
        dev.IoControl(ioctl::kIsoStop, nullptr, 0, nullptr, 0);
        dev.IoControl(ioctl::kIsoFreeRes, nullptr, 0, nullptr, 0);
    }
    SimBus::Instance().clear();
}

} // namespace
