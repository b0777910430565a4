/*
 * Drives the command, message and block transfer calls of BusLink against a simulated camera and
 * checks both the results returned and the bytes on the wire. The fixture connects one camera
 * before each test. A test then calls the library, often with a fault planted in the camera, and
 * looks at the result, the answer buffer and the simulator's record of accesses. List answers and
 * camera messages come through callbacks, which fill a small struct passed as the user value and
 * signal an event the test waits on. Such a struct has to be set up before the send, because the
 * callback may run before the send returns.
 */
#include "fw1394/BusFixture.h"

#include "base/Sync.h"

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

// The camera is already connected when a test body starts, and without a message callback. That
// leaves four host ranges in place, for channels 1, 2, 4 and 5, which the range checks below count
// on.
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
    // Matches writes only, so reads of the same offset stay healthy. Offset 0x30 takes single
    // commands, 0x90 the requests of block transfers and command lists.
    void fault(Fault::Kind kind, uint32_t offset, uint32_t status = 0) {
        Fault f;
        f.kind = kind;
        f.write = true;
        f.offset = offset;
        f.status = status;
        cam_->addFault(f);
    }
    // Each command made here shares the one buffer answer_, so a test with several commands in
    // flight must give each its own response. The 0xAB in byte 1 makes the byte order visible on
    // the wire.
    CameraCommand command(uint8_t code, uint32_t timeoutMs = 1000) {
        CameraCommand c = Command(code, answer_, timeoutMs);
        c.command[1] = 0xAB;
        return c;
    }
    std::shared_ptr<SimCamera> cam_;
    uint8_t answer_[128] = {};
};

TEST_F(Commands, SingleCommandRoundTripAndErrors) {
    CameraCommand c = command(42);
    ASSERT_EQ(BusL_OperateCommand(lo_, hi_, &c), BUSL_OK);
    EXPECT_EQ(answer_[0], 42);
    EXPECT_EQ(answer_[1], 0);

    const FaultCase cases[] = {
        {Fault::kNoAnswer, 0, BUSL_ERR_TIMEOUT},
        {Fault::kBadEcho, 0, BUSL_ERR_COMMAND_ANSWER},                 // answer echoes another code
        {Fault::kErrorStatus, 4, BUSL_ERR_COMMAND_ANSWER + 4},         // camera status 4: 27
        {Fault::kErrorStatus, 255, BUSL_ERR_COMMAND_ANSWER + 255},     // 278
    };
    // Faults are cleared before each case, so exactly one is planted at a time. A camera status is
    // added to the base code: 27 for status 4 means a base of 23, and 23 + 255 gives 278.
    for (const auto& k : cases) {
        cam_->clearFaults();
        fault(k.kind, 0x30, k.status);
        // The short time-out matters for kNoAnswer, which has to wait it out in full.
        CameraCommand bad = command(42, 20);
        EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &bad), k.expected) << int(k.kind);
    }
    cam_->clearFaults();
    CameraCommand refused = command(42, 0xFFFFFFFF);
    // The cases above left accesses on record. Cleared here, an empty list afterwards proves that
    // the time-out value was refused before anything went to the bus.
    cam_->clearAccesses();
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &refused), BUSL_ERR_BAD_PARAMETER);
    EXPECT_TRUE(cam_->accesses().empty());
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, nullptr), BUSL_ERR_BAD_PARAMETER);
    // A camera that stopped answering the bus: the packet write fails.
    cam_->setSilent(true);
    // The result is the same time-out code as for a missing answer, unlike a command to a
    // disconnected camera, which gives BUSL_ERR_COMMAND_WRITE.
    CameraCommand gone = command(42, 20);
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &gone), BUSL_ERR_TIMEOUT);
    cam_->setSilent(false);
    c = command(43);
    EXPECT_EQ(BusL_OperateCommand(lo_, hi_, &c), BUSL_OK);
}

TEST_F(Commands, SendOnlyCommandCarriesItsTag) {
    CameraCommand c = command(9);
    // A null response is what makes a command send-only: it goes out as kind 3 and no answer is
    // waited for.
    c.response = nullptr;
    c.tag = 0x5C;
    cam_->clearAccesses();
    ASSERT_EQ(BusL_OperateCommand(lo_, hi_, &c), BUSL_OK);
    auto acc = cam_->accesses();
    ASSERT_EQ(acc.size(), 1u);
    ASSERT_EQ(acc[0].wire.size(), 36u);
    // Quadlet 0: tag | kind 3 << 8, most significant byte first.
    const uint8_t head[4] = {0x00, 0x00, 0x03, 0x5C};
    EXPECT_EQ(std::memcmp(acc[0].wire.data(), head, 4), 0);
    // Quadlet 1 carries command bytes 0 to 3 as one host-order value.
    const uint8_t q1[4] = {0x00, 0x00, 0xAB, 0x09};
    // Bytes 09 AB 00 00 read as a little-endian host value give 0x0000AB09, which goes out high
    // byte first as 00 00 AB 09. The command bytes therefore appear reversed within the quadlet.
    EXPECT_EQ(std::memcmp(acc[0].wire.data() + 4, q1, 4), 0);
}

struct ListAnswers {
    std::mutex m;
    std::vector<uint8_t> codes;
    pfbase::Event done{false, false};
    // Must be set before the list is sent. OnAnswer compares for equality, so a value stored after
    // the last answer would never raise done.
    size_t expect = 0;
};

// Reads response[0], so it relies on being called only for commands that have a response buffer.
// The camera echoes the command code there.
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
    // All three vectors get their full size at once: the commands point into answers and list
    // points into cmds, so growing either later would leave dangling pointers.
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
    // The send-only command produces no callback, so 24 answers are due for 25 commands.
    got.expect = n - 1;
    ASSERT_EQ(BusL_SendCommands(lo_, hi_, n, list.data(), &OnAnswer, reinterpret_cast<uintptr_t>(&got)), BUSL_OK);
    ASSERT_EQ(got.done.wait(5000), pfbase::WaitResult::Signaled);
    for (int i = 0; i < n; ++i) {
        if (i == 3) continue;
        EXPECT_EQ(answers[i][0], 100 + i) << i;
    }
    auto seen = cam_->listedCommands();
    ASSERT_EQ(seen.size(), size_t(n));
    EXPECT_EQ((seen[3][0] >> 8) & 0xFF, 3u);   // kind 3: no answer
    EXPECT_EQ((seen[4][0] >> 8) & 0xFF, 2u);
    // The header quadlet is sequence << 16 | kind << 8 | tag. Commands 0 to 2 take sequences 0 to
    // 2 and command 3 takes none, so command 4 carries 0x00030204.
    EXPECT_EQ(seen[4][0] >> 16, 3u);            // sequence skips the send-only command

    // An empty list is reported as BUSL_ERR_NO_MEMORY, not as a bad parameter; callers see this
    // code, so the test pins it.
    EXPECT_EQ(BusL_SendCommands(lo_, hi_, 0, list.data(), &OnAnswer, 0), BUSL_ERR_NO_MEMORY);
    EXPECT_EQ(BusL_SendCommands(lo_, hi_, 2, nullptr, &OnAnswer, 0), BUSL_ERR_BAD_PARAMETER);
}

TEST_F(Commands, SequenceNumbersWrapAfter8191) {
    // Returns the outcome instead of asserting, since a gtest ASSERT cannot be used in a function
    // that returns a value.
    auto run = [&](int n, int tagBase) {
        std::vector<CameraCommand> cmds(static_cast<size_t>(n));
        std::vector<std::array<uint8_t, 128>> answers(static_cast<size_t>(n));
        std::vector<CameraCommand*> list;
        for (int i = 0; i < n; ++i) {
            cmds[size_t(i)] = command(uint8_t(60 + i % 7));
            cmds[size_t(i)].response = answers[size_t(i)].data();
            // The tag is cut to 8 bits and repeats every 256 commands, so within the long list it
            // does not identify a command by itself.
            cmds[size_t(i)].tag = uint8_t(tagBase + i);
            list.push_back(&cmds[size_t(i)]);
        }
        ListAnswers& got = keep<ListAnswers>();
        got.expect = size_t(n);
        EXPECT_EQ(BusL_SendCommands(lo_, hi_, n, list.data(), &OnAnswer, reinterpret_cast<uintptr_t>(&got)), BUSL_OK);
        return got.done.wait(10000) == pfbase::WaitResult::Signaled;
    };
    // Numbering runs on from one list to the next. The first run uses 0 to 8189, so the four
    // commands of the second get 8190, 8191, 0 and 1. This holds only while a new connection
    // starts at 0.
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
        // Copies the 128 bytes during the call, so the test does not depend on the message pointer
        // once the callback has returned.
        ms->got.emplace_back(message, message + 128);
    }
    ms->arrived.set();
}

TEST_F(Commands, CameraMessagesReachTheMessageCallback) {
    // A second connect would be refused as already connected, and the message channel is
    // registered only when a connect passes a callback.
    ASSERT_EQ(BusL_DisconnectCamera(lo_, hi_), BUSL_OK);
    Messages& ms = keep<Messages>();
    ASSERT_EQ(BusL_ConnectCamera(lo_, hi_, &OnMessage, reinterpret_cast<uintptr_t>(&ms)), BUSL_OK);
    uint32_t q[32];
    // The four bytes of each quadlet differ in the values checked, so a swapped order shows. The
    // last one is 0x01020304 * 32 = 0x20406080, which still fits 32 bits.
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
    ASSERT_EQ(BusL_GetCameraVersion(lo_, hi_, &v), BUSL_OK);
    // These values can only be the loader's: the simulated firmware itself reports 2.10 of 2025.
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 4);
    EXPECT_EQ(v.year, 2000);
    EXPECT_EQ(v.month, 11);
    EXPECT_EQ(v.day, 2);
    EXPECT_STREQ(v.text, "1394 loader");
    // Another camera status does not ask the loader, and leaves no version.
    cam_->clearFaults();
    f.status = 2;
    // Minus one keeps the fault in force for every matching write.
    f.count = -1;
    cam_->addFault(f);
    EXPECT_EQ(BusL_GetCameraVersion(lo_, hi_, &v), BUSL_ERR_NO_CAMERA_VERSION);
}

TEST_F(Commands, LargeBlockBothWaysByteExact) {
    // One byte more than a multiple of four, so the last quadlet is only partly filled.
    std::vector<uint8_t> out(200001);
    // i * 7 alone repeats every 256 bytes. The added i >> 9 shifts the pattern by one every 512
    // bytes (byte 0 is 0, byte 512 is 1), so neighbouring blocks that are swapped or repeated are
    // noticed.
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(i * 7 + (i >> 9));
    uint32_t addr[2] = {0x10, 0x2000};
    ASSERT_EQ(BusL_WriteDataToCamera(lo_, hi_, uint32_t(out.size()), out.data(), 4, 1, addr, 2000), BUSL_OK);
    // Checked in the camera's memory before reading back, as matching errors in the write and read
    // paths would otherwise cancel out.
    EXPECT_EQ(cam_->memory(4, 1, 0x10, 0x2000), out);
    std::vector<uint8_t> back(out.size(), 0);
    ASSERT_EQ(BusL_ReadDataFromCamera(lo_, hi_, uint32_t(back.size()), back.data(), 4, 1, addr, 2000), BUSL_OK);
    EXPECT_EQ(back, out);
    // Never written: the camera's own pattern.
    std::vector<uint8_t> info(256);
    uint32_t none[2] = {0, 0};
    ASSERT_EQ(BusL_ReadDataFromCamera(lo_, hi_, 256, info.data(), 85, 0, none, 3000), BUSL_OK);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(info[i], SimCamera::PatternByte(85, 0, i)) << i;
    EXPECT_EQ(fw1394::SimBus::Instance().hostRanges().size(), 4u);   // only the channel ranges
}

TEST_F(Commands, TransferErrorsMapToResults) {
    const FaultCase cases[] = {
        {Fault::kNoAnswer, 0, BUSL_ERR_TIMEOUT},
        {Fault::kBadEcho, 0, BUSL_ERR_TRANSFER_MISMATCH},
        {Fault::kErrorStatus, 0xE85, 0xE85},   // handed on as it is: 3717
        {Fault::kErrorStatus, 0xE10, BUSL_ERR_TRANSFER_E10},
        {Fault::kErrorStatus, 0xE11, BUSL_ERR_TRANSFER_E11},
        {Fault::kErrorStatus, 0xE12, BUSL_ERR_TRANSFER_E12},
        {Fault::kErrorStatus, 0x123, BUSL_ERR_TRANSFER_MISMATCH},
    };
    uint8_t buf[10] = {};
    uint32_t addr[2] = {0, 0};
    for (const auto& k : cases) {
        cam_->clearFaults();
        // Only 0xE10 to 0xE12 have result codes of their own and 0xE85 passes through unchanged.
        // Status 0x123 ends as the same mismatch as a wrong echo.
        fault(k.kind, 0x90, k.status);
        EXPECT_EQ(BusL_ReadDataFromCamera(lo_, hi_, sizeof buf, buf, 7, 0, addr, 20), k.expected) << k.status;
    }
    cam_->clearFaults();
    EXPECT_EQ(BusL_WriteDataToCamera(lo_, hi_, sizeof buf, buf, 7, 0, addr, 1000), BUSL_OK);
    EXPECT_EQ(BusL_WriteDataToCamera(lo_, hi_, sizeof buf, nullptr, 7, 0, addr, 1000), BUSL_ERR_BAD_PARAMETER);
    // Every path gave its temporary ranges back.
    EXPECT_EQ(fw1394::SimBus::Instance().hostRanges().size(), 4u);
}

struct AnswerCount {
    std::atomic<int> calls{0};
    pfbase::Event answered{false, false};
};

void BUSL_CALL CountAnswer(int32_t, uintptr_t user, CameraCommand*) {
    auto* a = reinterpret_cast<AnswerCount*>(user);
    // Counted before the event is set, so a woken test sees this call in the total.
    ++a->calls;
    a->answered.set();
}

// After a command list failed, its commands belong to the caller again: an
// answer the camera sends late is not written into them.
TEST_F(Commands, LateAnswerToAFailedListIsDropped) {
    AnswerCount& got = keep<AnswerCount>();
    auto& answer = keep<std::array<uint8_t, 128>>();
    answer.fill(0x5A);
    // The command and its buffer come from keep() and not from the stack: if a late answer were
    // written after all, it should land in live storage and fail the 0x5A check.
    CameraCommand& c = keep<CameraCommand>(Command(0x31, answer.data()));
    c.tag = 0x12;
    CameraCommand* list[1] = {&c};
    cam_->addFault(Fault{Fault::kErrorStatus, true, 0x90, 0, 1, 0xE10});
    ASSERT_EQ(BusL_SendCommands(lo_, hi_, 1, list, &CountAnswer, reinterpret_cast<uintptr_t>(&got)),
              BUSL_ERR_TRANSFER_E10);
    // The camera answers the list command anyway (sequence 0, tag, kind 2).
    uint32_t late[33] = {};
    // Gives 0x00000212, the header a genuine answer to this command would carry. The answer can
    // thus be dropped only because its list has failed, not because it fails to match.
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
    // List answers arrive on channel 2. The write below must succeed on the bus, so that the
    // transport is what discards the answer.
    ASSERT_TRUE(cam_->channelRange(2, &start));
    ASSERT_EQ(SimBus::Instance().nodeWriteHandled(start, wire.data(), 132), fw1394::status::kSuccess);
    // A later list works as before and is the only one answered.
    cam_->clearFaults();
    uint8_t second[128] = {};
    // The copy keeps code 0x31 and tag 0x12, so only the response buffer tells the two commands'
    // answers apart.
    CameraCommand d = c;
    d.response = second;
    CameraCommand* list2[1] = {&d};
    ASSERT_EQ(BusL_SendCommands(lo_, hi_, 1, list2, &CountAnswer, reinterpret_cast<uintptr_t>(&got)), BUSL_OK);
    // Answers are handled in order: the late one came before this.
    ASSERT_EQ(got.answered.wait(5000), pfbase::WaitResult::Signaled);
    EXPECT_EQ(got.calls.load(), 1);
    EXPECT_EQ(second[0], 0x31);
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](uint8_t b) { return b == 0x5A; }));
}

// A client that, from its command callback, hands the next command list to
// a thread of its own and waits for it, and sends a single command from the
// callback itself: neither waits for the transport.
struct Relay {
    uint32_t lo = 0, hi = 0;
    std::atomic<int> calls{0};
    std::thread worker;
    pfbase::Event sent{true, false};       // the worker's list went out
    std::atomic<bool> sentWhileWaiting{false};
    std::atomic<BusLResult> listResult{-1};
    std::atomic<BusLResult> singleResult{-1};
    pfbase::Event secondAnswer{true, false};
    // The next command and its buffer live here because the answer arrives after the worker's
    // send, whose local list is gone by then.
    CameraCommand next{};
    uint8_t nextAnswer[128] = {};
    uint8_t singleAnswer[128] = {};
    ~Relay() {
        // An ASSERT may leave the test before its own join, and destroying a thread that is still
        // joinable terminates the process.
        if (worker.joinable()) worker.join();
    }
};

void BUSL_CALL HandOn(int32_t, uintptr_t user, CameraCommand*) {
    auto* r = reinterpret_cast<Relay*>(user);
    // The first answer starts the relay. The worker's list uses this same callback, so its answer
    // takes the other branch and ends the chain.
    if (++r->calls == 1) {
        r->worker = std::thread([r] {
            CameraCommand* list[1] = {&r->next};
            r->listResult = BusL_SendCommands(r->lo, r->hi, 1, list, &HandOn, reinterpret_cast<uintptr_t>(r));
            r->sent.set();
        });
        // Bounded, so a transport that holds a lock across this call fails
        // the test instead of hanging it.
        r->sentWhileWaiting = r->sent.wait(5000) == pfbase::WaitResult::Signaled;
        CameraCommand single = Command(0x21, r->singleAnswer);
        // Waits for its answer while this callback is still running, so that answer must get
        // through without the callback returning first.
        r->singleResult = BusL_OperateCommand(r->lo, r->hi, &single);
    } else {
        r->secondAnswer.set();
    }
}

TEST_F(Commands, CommandCallbackMayHandTheNextCommandToAnotherThread) {
    Relay& relay = keep<Relay>();
    relay.lo = lo_;
    relay.hi = hi_;
    relay.next = Command(0x52, relay.nextAnswer);
    CameraCommand first = command(0x51);
    CameraCommand* list[1] = {&first};
    ASSERT_EQ(BusL_SendCommands(lo_, hi_, 1, list, &HandOn, reinterpret_cast<uintptr_t>(&relay)), BUSL_OK);
    ASSERT_EQ(relay.secondAnswer.wait(10000), pfbase::WaitResult::Signaled);
    // The second answer can arrive before the worker has stored the result of its send; joining
    // makes listResult final before it is read.
    relay.worker.join();
    EXPECT_TRUE(relay.sentWhileWaiting.load());
    EXPECT_EQ(relay.listResult.load(), BUSL_OK);
    EXPECT_EQ(relay.singleResult.load(), BUSL_OK);
    EXPECT_EQ(relay.singleAnswer[0], 0x21);
    EXPECT_EQ(relay.nextAnswer[0], 0x52);
    // One call for each of the two lists; the single command returns its answer directly and does
    // not use the callback.
    EXPECT_EQ(relay.calls.load(), 2);
}

} // namespace
