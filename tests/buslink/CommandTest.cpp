#include "fw1394/BusFixture.h"

#include "base/Sync.h"

#include <array>
#include <cstring>

namespace {

using namespace bustest;
using fw1394::Fault;
using fw1394::SimCamera;

class Commands : public BusFixture {
protected:
    // A fault on the camera's answer and the result it must give.
    struct FaultCase {
        Fault::Kind kind;
        uint32_t status;
        BusLResult expected;
    };
    void SetUp() override {
        BusFixture::SetUp();
        cam_ = attach();
        start(*cam_, true);
    }
    void fault(Fault::Kind kind, uint32_t offset, uint32_t status = 0) {
        Fault f;
        f.kind = kind;
        f.write = true;
        f.offset = offset;
        f.status = status;
        cam_->addFault(f);
    }
    CameraCommand command(uint8_t code, uint32_t timeoutMs = 1000) {
        CameraCommand c{};
        c.command[0] = code;
        c.command[1] = 0xAB;
        c.response = answer_;
        c.timeoutMs = timeoutMs;
        return c;
    }
    std::shared_ptr<SimCamera> cam_;
    uint8_t answer_[128] = {};
};

TEST_F(Commands, SingleCommandRoundTripAndErrors) {
    CameraCommand c = command(42);
    ASSERT_EQ(BusL_OperateCommand(lo_, hi_, &c), 0);
    EXPECT_EQ(answer_[0], 42);
    EXPECT_EQ(answer_[1], 0);

    const FaultCase cases[] = {
        {Fault::kNoAnswer, 0, 6},        // time-out
        {Fault::kBadEcho, 0, 23},        // answer echoes another code
        {Fault::kErrorStatus, 4, 27},    // camera status 4
        {Fault::kErrorStatus, 255, 278},
    };
    for (const auto& k : cases) {
        cam_->clearFaults();
        fault(k.kind, 0x30, k.status);
        CameraCommand bad = command(42, 20);
        EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &bad), k.expected) << int(k.kind);
    }
    cam_->clearFaults();
    CameraCommand refused = command(42, 0xFFFFFFFF);
    cam_->clearAccesses();
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &refused), 5);
    EXPECT_TRUE(cam_->accesses().empty());
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, nullptr), 5);
    // A camera that stopped answering the bus: the packet write fails.
    cam_->setSilent(true);
    CameraCommand gone = command(42, 20);
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &gone), 6);
    cam_->setSilent(false);
    c = command(43);
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), 0);
}

TEST_F(Commands, SendOnlyCommandCarriesItsTag) {
    CameraCommand c = command(9);
    c.response = nullptr;
    c.tag = 0x5C;
    cam_->clearAccesses();
    ASSERT_EQ(BusL_OperateCommand(lo_, hi_, &c), 0);
    auto acc = cam_->accesses();
    ASSERT_EQ(acc.size(), 1u);
    ASSERT_EQ(acc[0].wire.size(), 36u);
    // Quadlet 0: tag | kind 3 << 8, most significant byte first.
    const uint8_t head[4] = {0x00, 0x00, 0x03, 0x5C};
    EXPECT_EQ(std::memcmp(acc[0].wire.data(), head, 4), 0);
    // Quadlet 1 carries command bytes 0 to 3 as one host-order value.
    const uint8_t q1[4] = {0x00, 0x00, 0xAB, 0x09};
    EXPECT_EQ(std::memcmp(acc[0].wire.data() + 4, q1, 4), 0);
}

struct ListAnswers {
    std::mutex m;
    std::vector<uint8_t> codes;
    pfbase::Event done{false, false};
    size_t expect = 0;
};

void BUSL_CALL OnAnswer(int32_t code, uintptr_t user, CameraCommand* cmd) {
    auto* a = reinterpret_cast<ListAnswers*>(user);
    EXPECT_EQ(code, 0);
    std::lock_guard<std::mutex> g(a->m);
    a->codes.push_back(cmd->response[0]);
    if (a->codes.size() == a->expect) a->done.set();
}

TEST_F(Commands, CommandListAnswersArriveByCallback) {
    const int n = 25;   // more answers than receive buffers
    std::vector<CameraCommand> cmds(n);
    std::vector<std::array<uint8_t, 128>> answers(n);
    std::vector<CameraCommand*> list(n);
    for (int i = 0; i < n; ++i) {
        cmds[i] = command(uint8_t(100 + i));
        cmds[i].response = answers[i].data();
        cmds[i].tag = uint8_t(i);
        list[i] = &cmds[i];
    }
    cmds[3].response = nullptr;   // send only
    ListAnswers& got = keep<ListAnswers>();
    got.expect = n - 1;
    ASSERT_EQ(BusL_SendCommands(lo_, hi_, n, list.data(), &OnAnswer, reinterpret_cast<uintptr_t>(&got)), 0);
    ASSERT_EQ(got.done.wait(5000), pfbase::WaitResult::Signaled);
    for (int i = 0; i < n; ++i) {
        if (i == 3) continue;
        EXPECT_EQ(answers[i][0], 100 + i) << i;
    }
    auto seen = cam_->listedCommands();
    ASSERT_EQ(seen.size(), size_t(n));
    EXPECT_EQ((seen[3][0] >> 8) & 0xFF, 3u);   // kind 3: no answer
    EXPECT_EQ((seen[4][0] >> 8) & 0xFF, 2u);
    EXPECT_EQ(seen[4][0] >> 16, 3u);            // sequence skips the send-only command

    EXPECT_EQ(BusL_SendCommands(lo_, hi_, 0, list.data(), &OnAnswer, 0), 4);
    EXPECT_EQ(BusL_SendCommands(lo_, hi_, 2, nullptr, &OnAnswer, 0), 5);
}

TEST_F(Commands, SequenceNumbersWrapAfter8191) {
    auto run = [&](int n, int tagBase) {
        std::vector<CameraCommand> cmds(static_cast<size_t>(n));
        std::vector<std::array<uint8_t, 128>> answers(static_cast<size_t>(n));
        std::vector<CameraCommand*> list;
        for (int i = 0; i < n; ++i) {
            cmds[size_t(i)] = command(uint8_t(60 + i % 7));
            cmds[size_t(i)].response = answers[size_t(i)].data();
            cmds[size_t(i)].tag = uint8_t(tagBase + i);
            list.push_back(&cmds[size_t(i)]);
        }
        ListAnswers& got = keep<ListAnswers>();
        got.expect = size_t(n);
        EXPECT_EQ(BusL_SendCommands(lo_, hi_, n, list.data(), &OnAnswer, reinterpret_cast<uintptr_t>(&got)), 0);
        return got.done.wait(10000) == pfbase::WaitResult::Signaled;
    };
    ASSERT_TRUE(run(8190, 0));
    ASSERT_TRUE(run(4, 0x40));
    auto seen = cam_->listedCommands();
    ASSERT_EQ(seen.size(), 8194u);
    const uint32_t expected[] = {8190, 8191, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seen[8190 + size_t(i)][0] >> 16, expected[i]);
}

struct Messages {
    std::mutex m;
    std::vector<std::vector<uint8_t>> got;
    pfbase::Event arrived{false, false};
};

void BUSL_CALL OnMessage(int32_t code, uintptr_t user, const uint8_t* message) {
    auto* ms = reinterpret_cast<Messages*>(user);
    EXPECT_EQ(code, 0);
    {
        std::lock_guard<std::mutex> g(ms->m);
        ms->got.emplace_back(message, message + 128);
    }
    ms->arrived.set();
}

TEST_F(Commands, CameraMessagesReachTheMessageCallback) {
    ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), 0);
    Messages& ms = keep<Messages>();
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, &OnMessage, reinterpret_cast<uintptr_t>(&ms)), 0);
    uint32_t q[32];
    for (uint32_t i = 0; i < 32; ++i) q[i] = 0x01020304u * (i + 1);
    ASSERT_EQ(cam_->sendMessage(q), fw1394::status::kSuccess);
    ASSERT_EQ(ms.arrived.wait(5000), pfbase::WaitResult::Signaled);
    std::lock_guard<std::mutex> g(ms.m);
    ASSERT_EQ(ms.got.size(), 1u);
    // Each quadlet arrives in host order.
    uint32_t first;
    std::memcpy(&first, ms.got[0].data(), 4);
    EXPECT_EQ(first, 0x01020304u);
    uint32_t last;
    std::memcpy(&last, ms.got[0].data() + 124, 4);
    EXPECT_EQ(last, 0x01020304u * 32);
}

TEST_F(Commands, CameraVersionFallsBackToTheLoader) {
    Fault f;
    f.kind = Fault::kErrorStatus;
    f.write = true;
    f.offset = 0x30;
    f.status = 1;
    cam_->addFault(f);   // the version command answers camera status 1
    VersionRecord v{};
    ASSERT_EQ(BusL_GetCameraVersion(lo_, hi_, &v), 0);
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 4);
    EXPECT_EQ(v.year, 2000);
    EXPECT_EQ(v.month, 11);
    EXPECT_EQ(v.day, 2);
    EXPECT_STREQ(v.text, "1394 loader");
    // Another camera status does not ask the loader, and leaves no version.
    cam_->clearFaults();
    f.status = 2;
    f.count = -1;
    cam_->addFault(f);
    EXPECT_EQ(BusL_GetCameraVersion(lo_, hi_, &v), 8);
}

TEST_F(Commands, LargeBlockBothWaysByteExact) {
    std::vector<uint8_t> out(200001);
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(i * 7 + (i >> 9));
    uint32_t addr[2] = {0x10, 0x2000};
    ASSERT_EQ(BusL_WriteDataToCamera(lo_, hi_, uint32_t(out.size()), out.data(), 4, 1, addr, 2000), 0);
    EXPECT_EQ(cam_->memory(4, 1, 0x10, 0x2000), out);
    std::vector<uint8_t> back(out.size(), 0);
    ASSERT_EQ(BusL_ReadDataFromCamera(lo_, hi_, uint32_t(back.size()), back.data(), 4, 1, addr, 2000), 0);
    EXPECT_EQ(back, out);
    // Never written: the camera's own pattern.
    std::vector<uint8_t> info(256);
    uint32_t none[2] = {0, 0};
    ASSERT_EQ(BusL_ReadDataFromCamera(lo_, hi_, 256, info.data(), 85, 0, none, 3000), 0);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(info[i], SimCamera::PatternByte(85, 0, i)) << i;
    EXPECT_EQ(fw1394::SimBus::Instance().hostRanges().size(), 4u);   // only the channel ranges
}

TEST_F(Commands, TransferErrorsMapToResults) {
    const FaultCase cases[] = {
        {Fault::kNoAnswer, 0, 6},
        {Fault::kBadEcho, 0, 19},
        {Fault::kErrorStatus, 0xE85, 3717},
        {Fault::kErrorStatus, 0xE10, 20},
        {Fault::kErrorStatus, 0xE11, 22},
        {Fault::kErrorStatus, 0xE12, 21},
        {Fault::kErrorStatus, 0x123, 19},
    };
    uint8_t buf[10] = {};
    uint32_t addr[2] = {0, 0};
    for (const auto& k : cases) {
        cam_->clearFaults();
        fault(k.kind, 0x90, k.status);
        EXPECT_EQ(BusL_ReadDataFromCamera(lo_, hi_, sizeof buf, buf, 7, 0, addr, 20), k.expected) << k.status;
    }
    cam_->clearFaults();
    EXPECT_EQ(BusL_WriteDataToCamera(lo_, hi_, sizeof buf, buf, 7, 0, addr, 1000), 0);
    EXPECT_EQ(BusL_WriteDataToCamera(lo_, hi_, sizeof buf, nullptr, 7, 0, addr, 1000), 5);
    // Every path gave its temporary ranges back.
    EXPECT_EQ(fw1394::SimBus::Instance().hostRanges().size(), 4u);
}

} // namespace
