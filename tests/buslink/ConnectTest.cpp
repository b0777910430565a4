#include "fw1394/BusFixture.h"
#include "fw1394/FrameReports.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace bustest;
using fw1394::SimBus;
using fw1394::SimCamera;

void BUSL_CALL IgnoreMessage(int32_t, uintptr_t, const uint8_t*) {}

class Connect : public BusFixture {
protected:
    void SetUp() override {
        BusFixture::SetUp();
        cam_ = attach();
        start(*cam_, false);
    }
    // Register writes to the window, in order, as (offset, first quadlet).
    std::vector<std::pair<uint32_t, uint32_t>> writes() const {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const auto& a : cam_->accesses())
            if (a.write && a.wire.size() >= 4)
                v.emplace_back(a.offset, fw1394::ReadBigEndian(a.wire.data()));
        return v;
    }
    std::shared_ptr<SimCamera> cam_;
};

TEST_F(Connect, HandshakeClaimsTheCameraForThisHost) {
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
    EXPECT_EQ(cam_->owner(), SimBus::Instance().hostUniqueId());
    EXPECT_EQ(cam_->validWord(), kValid);
    // The owner register holds the host id as two big-endian quadlets, high half first.
    bool sawOwner = false;
    for (const auto& a : cam_->accesses()) {
        if (a.write && a.offset == 0x00) {
            const uint8_t golden[8] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
            ASSERT_EQ(a.wire.size(), 8u);
            EXPECT_EQ(std::memcmp(a.wire.data(), golden, 8), 0);
            sawOwner = true;
        }
    }
    EXPECT_TRUE(sawOwner);
    // Without a message callback no message channel is registered.
    EXPECT_EQ(registeredChannels(*cam_), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(pauses(), (std::vector<uint32_t>{300}));
    // The first range starts the host list.
    uint64_t start = 0;
    ASSERT_TRUE(cam_->channelRange(1, &start));
    EXPECT_EQ(start, 0x0000A00000000000ULL);
    EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_ERR_ALREADY_CONNECTED);
}

TEST_F(Connect, MessageChannelOnlyWithCallback) {
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, &IgnoreMessage, 5), BUSL_OK);
    EXPECT_EQ(registeredChannels(*cam_), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(Connect, LoaderConnectsTheCommandChannelOnly) {
    ASSERT_EQ(BusL_ConnectLoader(lo_, hi_), BUSL_OK);
    EXPECT_EQ(registeredChannels(*cam_), (std::vector<int>{1}));
    EXPECT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK);
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
}

TEST_F(Connect, DisconnectReleasesEverythingAndReconnectToggles) {
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, &IgnoreMessage, 0), BUSL_OK);
    ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK);
    EXPECT_EQ(cam_->validWord(), kInvalid);
    // Command, answer and message channels are withdrawn from the camera.
    for (int ch = 1; ch <= 3; ++ch) EXPECT_FALSE(cam_->channelRange(ch, nullptr)) << ch;
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
    // The slot keeps the id: the camera is still routed, but not connected.
    EXPECT_EQ(BusL_GetFrameTransferMode(lo_, hi_), BUSL_TRANSFER_CLOSED);
    int32_t st = 0;
    EXPECT_EQ(BusL_GetFPGAStatus(lo_, hi_, &st), BUSL_ERR_FAILED);

    // This host owned it before: the valid word goes to invalid and back.
    cam_->setOwnership(SimBus::Instance().hostUniqueId(), kValid);
    cam_->clearAccesses();
    clearPauses();
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
    auto w = writes();
    auto first = std::find_if(w.begin(), w.end(), [](auto& p) { return p.first == 0x08; });
    ASSERT_NE(first, w.end());
    EXPECT_EQ(first->second, kInvalid);
    ASSERT_NE(first + 1, w.end());
    EXPECT_EQ((first + 1)->first, 0x08u);
    EXPECT_EQ((first + 1)->second, kValid);
    EXPECT_EQ(pauses(), (std::vector<uint32_t>{300, 100}));
    // No owner write: the camera was ours already.
    EXPECT_TRUE(std::none_of(w.begin(), w.end(), [](auto& p) { return p.first == 0x00; }));
}

TEST_F(Connect, CameraOfAnotherHostIsRefusedAfterTwoAttempts) {
    cam_->setOwnership(kOtherHost, kValid);
    cam_->clearAccesses();
    EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_ERR_NOT_HELD);
    EXPECT_EQ(pauses(), (std::vector<uint32_t>{300, 800, 300}));
    EXPECT_EQ(cam_->owner(), kOtherHost);
    EXPECT_EQ(cam_->validWord(), kValid);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
}

TEST_F(Connect, SilentCameraFailsWithoutHanging) {
    cam_->setSilent(true);
    EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_ERR_NOT_HELD);
    // Two attempts, each retrying the owner read once.
    EXPECT_EQ(pauses(), (std::vector<uint32_t>{300, 100, 800, 300, 100}));
    cam_->setSilent(false);
    EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
}

TEST_F(Connect, OwnerReadTimeoutIsNotTakenAsAnAnswer) {
    fw1394::Fault f;
    f.kind = fw1394::Fault::kFailAccess;
    f.offset = 0x00;
    f.count = -1;
    f.status = fw1394::status::kRequestTimeout;
    cam_->addFault(f);
    EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_ERR_NOT_HELD);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(cam_->validWord(), kInvalid);
}

// The own id cannot be written after the valid marker was: the camera is
// released again, so it is not left claimed by nobody. A time-out on that
// write is judged by the owner register: the write may have landed.
TEST_F(Connect, OwnIdWriteThatFailsReleasesTheCamera) {
    struct Case {
        fw1394::Fault::Kind kind;
        fw1394::Status status;
        BusLResult expected;
    };
    const Case cases[] = {
        {fw1394::Fault::kFailAccess, fw1394::status::kAddressError, BUSL_ERR_NOT_HELD},
        {fw1394::Fault::kFailAccess, fw1394::status::kRequestTimeout, BUSL_ERR_NOT_HELD},   // never landed
        {fw1394::Fault::kAckLost, fw1394::status::kRequestTimeout, BUSL_OK},                 // landed
    };
    for (const Case& k : cases) {
        cam_->setOwnership(0, kInvalid);
        cam_->clearFaults();
        fw1394::Fault f;
        f.kind = k.kind;
        f.write = true;
        f.offset = 0x00;
        f.count = -1;
        f.status = k.status;
        cam_->addFault(f);
        EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), k.expected) << int(k.kind);
        if (k.expected == BUSL_OK) {
            EXPECT_EQ(cam_->validWord(), kValid);
            EXPECT_EQ(cam_->owner(), SimBus::Instance().hostUniqueId());
            ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK);
            continue;
        }
        EXPECT_EQ(cam_->validWord(), kInvalid) << int(k.kind);
        EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
        // Nothing stuck: with the bus healthy again the camera connects.
        cam_->clearFaults();
        EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK) << int(k.kind);
        ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK);
    }
}

TEST_F(Connect, OneFailedOwnerReadIsRetried) {
    fw1394::Fault f;
    f.kind = fw1394::Fault::kFailAccess;
    f.offset = 0x00;
    f.count = 1;
    cam_->addFault(f);
    EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
    EXPECT_EQ(pauses(), (std::vector<uint32_t>{300, 100}));
}

TEST_F(Connect, FailedChannelRegistrationRetriesAndCleansUp) {
    // Every registration of a range fails: each attempt ends after the
    // command channel and leaves nothing behind.
    fw1394::Fault f;
    f.kind = fw1394::Fault::kFailAccess;
    f.write = true;
    f.offset = 0x10;
    f.count = -1;
    f.status = fw1394::status::kAddressError;
    cam_->addFault(f);
    EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_ERR_NOT_HELD);
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
    EXPECT_EQ(cam_->validWord(), kInvalid);
}

TEST_F(Connect, VersionsAndStatusOfAConnectedCamera) {
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
    VersionRecord v{};
    ASSERT_EQ(BusL_GetCameraVersion(lo_, hi_, &v), BUSL_OK);
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 10);
    EXPECT_EQ(v.year, 2025);
    EXPECT_EQ(v.month, 3);
    EXPECT_EQ(v.day, 14);
    EXPECT_STREQ(v.text, "VXC410 simulated firmware");
    EXPECT_EQ(BusL_GetCameraVersion(lo_, hi_, nullptr), BUSL_ERR_BAD_PARAMETER);

    ASSERT_EQ(BusL_Get1394DriverVersion(lo_, hi_, &v), BUSL_OK);
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 3);
    EXPECT_EQ(v.year, 2007);
    EXPECT_EQ(std::string(v.text), cam_->interfacePath());

    int32_t fpga = -1;
    ASSERT_EQ(BusL_GetFPGAStatus(lo_, hi_, &fpga), BUSL_OK);
    EXPECT_EQ(fpga, 2);   // configured (1 would mean it cannot be)
    EXPECT_EQ(BusL_GetFPGALoadCapabilities(lo_, hi_, nullptr), BUSL_ERR_BAD_PARAMETER);
}

TEST_F(Connect, InternConfigTypes) {
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
    auto asValue = [](uintptr_t v) { return reinterpret_cast<int32_t*>(v); };
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, asValue(1234), 0), BUSL_OK);
    int32_t out = 0;
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, &out, 2), BUSL_CONFIG_DONE);
    EXPECT_EQ(out, 1234);
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, asValue(0x40000000), 3), BUSL_CONFIG_DONE);
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, asValue(1), 10), BUSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, asValue(0), 5), BUSL_ERR_NOT_AVAILABLE);
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, asValue(1), 5), BUSL_OK);
    int32_t speed = -1;
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, &speed, 9), BUSL_OK);
    EXPECT_EQ(speed, 2);
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, nullptr, 9), BUSL_ERR_BAD_PARAMETER);
    // The id 0 is held by no admin.
    EXPECT_EQ(BusL_InternConfig(0, 0, asValue(0x12345678), 3), BUSL_ERR_NOT_HELD);
    // Command-area requests: the capability is never granted.
    uint8_t rec[140] = {};
    int32_t kind = 1, offset = 0, length = 4;
    std::memcpy(rec, &kind, 4);
    std::memcpy(rec + 4, &offset, 4);
    std::memcpy(rec + 8, &length, 4);
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, reinterpret_cast<int32_t*>(rec), 6), BUSL_ERR_NOT_AVAILABLE);
    length = 200;
    std::memcpy(rec + 8, &length, 4);
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, reinterpret_cast<int32_t*>(rec), 6), BUSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(BusL_InternConfig(lo_, hi_, nullptr, 6), BUSL_ERR_BAD_PARAMETER);

    EXPECT_EQ(BusL_InternConfig(lo_, hi_, nullptr, 0x42525354), BUSL_OK);   // "BRST"
    EXPECT_EQ(SimBus::Instance().busResetCount(), 1);
}

TEST_F(Connect, SpeedMapIndexStaysInsideTheAnswer) {
    // Node 63 would read past the host information's speed map.
    std::vector<std::shared_ptr<SimCamera>> cams;
    for (int i = 0; i < 62; ++i) cams.push_back(attach(0x0800460000100000ULL + i));
    ASSERT_EQ(cams.back()->nodeNumber(), 63);
    const uint64_t id = cams.back()->uniqueId();
    ASSERT_EQ(BusL_ConnectCamera(Lo(id), Hi(id), nullptr, 0), BUSL_OK);
    int32_t speed = -1;
    EXPECT_EQ(BusL_InternConfig(Lo(id), Hi(id), &speed, 9), BUSL_ERR_FAILED);
    EXPECT_EQ(speed, -1);
}

TEST_F(Connect, SeventeenthCameraFindsNoFreeSlot) {
    std::vector<std::shared_ptr<SimCamera>> cams;
    for (int i = 0; i < 16; ++i) cams.push_back(attach(0x72B4D30000020000ULL + i));
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(BusL_ConnectCamera(Lo(cams[i]->uniqueId()), Hi(cams[i]->uniqueId()), nullptr, 0), BUSL_OK) << i;
    EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_ERR_NO_FREE_SLOT);
    EXPECT_EQ(cam_->validWord(), kInvalid);
    ASSERT_EQ(BusL_DisconnectCamera(Lo(cams[3]->uniqueId()), Hi(cams[3]->uniqueId())), BUSL_OK);
    EXPECT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
    // Exit disconnects every camera.
    EXPECT_EQ(BusL_Exit(), BUSL_OK);
    for (auto& c : cams) EXPECT_EQ(c->validWord(), kInvalid);
    EXPECT_EQ(cam_->validWord(), kInvalid);
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
}

// A slot keeps the id of a camera it disconnected; requests for it reach
// the closed device: a command fails as its packet cannot be written (28),
// everything else with the device-handle error (1), and nothing reaches the
// camera or takes a host range.
TEST_F(Connect, RequestsToADisconnectedCameraFailWithoutTouchingIt) {
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
    ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK);
    cam_->clearAccesses();
    uint8_t answer[128] = {};
    CameraCommand c = Command(1, answer, 20);
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), BUSL_ERR_COMMAND_WRITE);
    CameraCommand* list[1] = {&c};
    EXPECT_EQ(BusL_SendCommands(lo_, hi_, 1, list, nullptr, 0), BUSL_ERR_FAILED);
    uint8_t data[8] = {};
    uint32_t address[2] = {0, 0};
    EXPECT_EQ(BusL_ReadDataFromCamera(lo_, hi_, sizeof data, data, 4, 0, address, 20), BUSL_ERR_FAILED);
    EXPECT_EQ(BusL_WriteDataToCamera(lo_, hi_, sizeof data, data, 4, 0, address, 20), BUSL_ERR_FAILED);
    EXPECT_TRUE(cam_->accesses().empty());
    EXPECT_TRUE(SimBus::Instance().hostRanges().empty());
    // Connected again, the same requests work.
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, nullptr, 0), BUSL_OK);
    c.timeoutMs = 1000;
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), BUSL_OK);
    EXPECT_EQ(BusL_ReadDataFromCamera(lo_, hi_, sizeof data, data, 4, 0, address, 1000), BUSL_OK);
}

// A camera connected for loading has no frame thread: the frame calls fail
// or do nothing, and none waits for a thread that never ran. (The loader
// takes a slot whose frame thread never ran when this test has a process of
// its own, as under ctest.)
TEST_F(Connect, FrameCallsOnALoaderConnectionReturn) {
    auto loader = attach(0x72B4D30000010009ULL);
    const uint32_t lo = Lo(loader->uniqueId()), hi = Hi(loader->uniqueId());
    ASSERT_EQ(BusL_ConnectLoader(lo, hi), BUSL_OK);
    EXPECT_EQ(BusL_AbortAcquisition(lo, hi), BUSL_OK);
    EXPECT_EQ(BusL_GetFrameTransferMode(lo, hi), BUSL_TRANSFER_CLOSED);
    Reports& reports = keep<Reports>();
    Buffers& bufs = keep<Buffers>(2, 8 * 512, 1, &reports);
    EXPECT_EQ(BusL_StartAcquisition(lo, hi, bufs.acq), BUSL_ERR_BAD_PARAMETER);
    EXPECT_EQ(BusL_AbortAcquisition(lo, hi), BUSL_OK);
    EXPECT_EQ(BusL_DisconnectCamera(lo, hi), BUSL_OK);
    EXPECT_EQ(BusL_AbortAcquisition(lo, hi), BUSL_OK);
}

} // namespace
